/*
 * Turns a small two-group model into POV-Ray scenes, renders each with the installed povray and
 * fails when the picture holds a single colour. One test runs the converter program, the other
 * fills a model in process and writes the scene itself; both then hand their .pov to Render, which
 * passes the picture's bytes to HasTwoColours. The renderer is looked up before each test. Scenes
 * and pictures share the fixture's temporary folder, so each case needs a name of its own.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// An octahedron whose smooth normals point outwards, and a square in front of it.
const char* const kSampleRaw = "Body\n"
                               "1 0 0 0 1 0 0 0 1\n"
                               "0 1 0 -1 0 0 0 0 1\n"
                               "-1 0 0 0 -1 0 0 0 1\n"
                               "0 -1 0 1 0 0 0 0 1\n"
                               "0 1 0 1 0 0 0 0 -1\n"
                               "-1 0 0 0 1 0 0 0 -1\n"
                               "0 -1 0 -1 0 0 0 0 -1\n"
                               "1 0 0 0 -1 0 0 0 -1\n"
                               "Pane\n"
                               "-0.5 -0.5 -1 0.5 -0.5 -1 0.5 0.5 -1\n"
                               "-0.5 -0.5 -1 0.5 0.5 -1 -0.5 0.5 -1\n";

// Tries the PATH folders in order and returns the first executable match, or an empty string when
// there is none, which SetUp reports as a failure.
std::string FindPovray()
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
    {
        const std::string exe = dir + "/povray";
        if (!dir.empty() && access(exe.c_str(), X_OK) == 0)
            return exe;
    }
    return std::string();
}

// True when the binary PPM (P6, maxval below 256) holds at least two different pixels.
::testing::AssertionResult HasTwoColours(const std::string& ppm)
{
    std::istringstream in(ppm);
    std::string magic;
    in >> magic;
    if (magic != "P6")
        return ::testing::AssertionFailure() << "not a binary PPM";
    long fields[3];
    for (long& field : fields)
    {
        // A PPM header may hold # comments between its numbers. std::ws has to run first, or peek
        // would see the line end and miss the comment after it.
        while (in >> std::ws && in.peek() == '#')
        {
            std::string comment;
            std::getline(in, comment);
        }
        in >> field;
    }
    in.get(); // the one white-space byte before the pixels
    const long bytes = fields[0] * fields[1] * 3;
    // On a failed stream tellg gives -1, which the cast turns into a huge offset; the condition
    // below tests the stream first, so that offset is not used.
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    if (!in || fields[2] > 255 || ppm.size() < start + static_cast<std::size_t>(bytes))
        return ::testing::AssertionFailure() << "cut or unexpected PPM header";
    // Compares each byte with the same channel of the first pixel: i = 7 is the green of the third
    // pixel and is held against byte 7 % 3 = 1.
    for (long i = 3; i < bytes; ++i)
        if (ppm[start + i] != ppm[start + i % 3])
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the image is a single colour";
}

class PovrayRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_povray = FindPovray();
        // A fatal failure here keeps the test body from running, so a missing renderer fails the
        // test and does not skip it.
        ASSERT_FALSE(m_povray.empty())
            << "povray is not installed: this test needs the renderer (Debian package povray)";
    }

    // Renders the scene at 160 x 120 and checks the result.
    void Render(const std::string& pov, const std::string& label)
    {
        SCOPED_TRACE(label);
        const std::string ppm = pov + ".ppm";
        const CCommandResult r = RunProgram({m_povray, "+MV2.2", "-D", "+W160", "+H120", "+I" + pov,
                                             "+O" + ppm, "+FP", "+L/usr/share/povray-3.7/include"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(HasTwoColours(ReadFileBytes(ppm)));
    }

    std::string m_povray;
    CTempDir m_dir;
};
} // namespace

TEST_F(PovrayRender, ConvertedScenesWithEverySkyAndFloor)
{
    const std::string raw = m_dir.Path("sample.raw");
    WriteFileBytes(raw, kSampleRaw);
    for (int sky = 1; sky <= 3; ++sky)
        for (int floor = 1; floor <= 6; ++floor)
        {
            const std::string name = "sky" + std::to_string(sky) + "floor" + std::to_string(floor);
            const std::string pov = m_dir.Path(name + ".pov");
            const CCommandResult c =
                RunProgram({ConvertExe(), "--smooth-all", "--sky", std::to_string(sky), "--floor",
                            std::to_string(floor), raw, pov});
            ASSERT_EQ(c.status, 0) << c.err;
            // Flat triangles would also render in two colours, so the effect of --smooth-all is
            // checked in the scene's text.
            ASSERT_NE(ReadFileBytes(pov).find("smooth_triangle {"), std::string::npos);
            Render(pov, name);
        }
}

TEST_F(PovrayRender, GlassAndSmoothGroupsUnderEachSkyAndFloor)
{
    // Readers give every group the "Shiny" finish, so the glass group is set here.
    CRecordingModel m;
    CTextFixture raw(kSampleRaw);
    ASSERT_EQ(m.ReadRaw(raw), 1);
    // The GetAt(0) and GetAt(1) calls below rely on both groups being there, Body first and Pane
    // second.
    ASSERT_EQ(m.GroupCount(), 2);
    m.m_groups.GetAt(0)->m_smooth = 1;
    m.m_groups.GetAt(1)->m_textureIndex = kGlassFinishTexture;
    m.m_groups.GetAt(1)->m_colorIndex = FindColorIndex("Blue");
    m.m_writeOptions.floorOffset = -1;
    for (short floor = 1; floor <= 6; ++floor)
    {
        // Floors 1 to 6 get skies 1, 2, 3, 1, 2, 3: six scenes, each sky with two floors, not all
        // 18 pairs.
        m.m_writeOptions.skyType = static_cast<short>(1 + (floor - 1) % 3);
        m.m_writeOptions.floorType = floor;
        const std::string name = "glass_sky" + std::to_string(m.m_writeOptions.skyType) + "floor" +
                                 std::to_string(floor);
        const std::string pov = m_dir.Path(name + ".pov");
        FILE* out = std::fopen(pov.c_str(), "w");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(m.WritePov(out, m.m_outputScale), 1);
        // Closing flushes the buffered text; until then ReadFileBytes and povray could see a scene
        // cut short.
        std::fclose(out);
        const std::string text = ReadFileBytes(pov);
        ASSERT_NE(text.find("filter 0.5} finish {Glass_Finish}"), std::string::npos);
        ASSERT_NE(text.find("smooth_triangle {"), std::string::npos);
        Render(pov, name);
    }
}
