/*
 * Writes models as PovSB text and checks that the triangle count announced in the file agrees with
 * the triangle lines after it. The tests cover a scale that ignores the caller's, fan triangles
 * that lack a corner, a model with nothing to write, and the largest count the format can hold.
 * Helpers capture the text and cut away its fixed opening, so that comparisons can start at the
 * count.
 */
#include "TestSupport.h"

#include <string>

namespace
{
std::string Psb(CRecordingModel& m, double scale)
{
    return CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePsb(f, scale), 1); });
}

// The text after the fixed part: the count line on.
std::string AfterFixedPart(const std::string& text)
{
    // These lines close the fixed part; if they are not found the result is empty and the
    // comparison fails.
    const std::string last = "0.000000 0.000000 0.000000\n1\n0.000000\n";
    const std::size_t at = text.find(last);
    return at == std::string::npos ? std::string() : text.substr(at + last.size());
}
} // namespace

TEST(PsbWriter, FixedScaleWhateverTheOutputScale)
{
    for (double scale : {1.0, 10.0})
    {
        SCOPED_TRACE(scale);
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex("Red"), 0);
        m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
        // Both scales are compared with the same golden, which proves that the argument has no
        // effect.
        EXPECT_TRUE(MatchesGolden("psb/one_quad.psb", Psb(m, scale)));
        EXPECT_EQ(m.m_waitDepth, 0);
    }
}

TEST(PsbWriter, CountMatchesTheTriangleLines)
{
    {
        CRecordingModel m;
        m.SetGroup("off", FindColorIndex("Red"), 0)->m_active = 0;
        m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePsb(f, 1.0), 0); }); // nothing to write
        EXPECT_EQ(m.m_errors.size(), 1u);
    }
    {
        // A fan triangle with a missing corner is neither counted nor written.
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex("Red"), 0);
        m.AddVertex({1, 0, 0});
        m.AddVertex({0, 1, 0});
        m.AddVertex({0, 0, 1});
        // The fan gives (1, 9, 2) and (1, 2, 3). Only four of the corners' names matter here:
        // vertex 9 doesn't exist, so just the second triangle remains.
        m.AddPolygon(new C3dPolygon(&m, 1, 9, 2, 3));
        m.AddPolygon(new C3dPolygon(&m, 1, 1, 1)); // coinciding corners are still written
        // The count of 2 is that triangle plus the coinciding one. A coordinate of 1 is written as
        // 5 although the scale passed is 1.
        EXPECT_EQ(AfterFixedPart(Psb(m, 1)),
                  "2\n"
                  "5.000000 0.000000 0.000000 0.000000 5.000000 0.000000 0.000000 0.000000 "
                  "5.000000\n"
                  "5.000000 0.000000 0.000000 5.000000 0.000000 0.000000 5.000000 0.000000 "
                  "0.000000\n"
                  "[END_POVSB]\n")
            << "the first fan triangle (1, 9, 2) lacks a corner";
    }
}

// The count is a 16-bit field: past 32767 triangles the writer says so and fails, writing
// nothing, rather than leave a count that reads wrapped.
TEST(PsbWriter, CountsPastSixteenBitsAreRefused)
{
    // The two values are the largest count that fits and the first that doesn't.
    for (const int triangles : {32767, 32768})
    {
        SCOPED_TRACE(triangles);
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex("Red"), 0);
        for (int i = 0; i < triangles; ++i)
            m.AddVertex({static_cast<float>(i), 0, 0});
        // Each polygon is one triangle, and i + 1 stays within the vertices made above. The first
        // two repeat a corner but still count.
        for (int i = 0; i < triangles; ++i)
            m.AddPolygon(new C3dPolygon(&m, 1, 2, i + 1));
        // Starts at a value the writer isn't expected to return, so both outcomes below have to
        // come from the call.
        int result = -1;
        const std::string text = CaptureOutput([&](FILE* f) { result = m.WritePsb(f, 1.0); });
        EXPECT_EQ(m.m_waitDepth, 0);
        if (triangles == 32767)
        {
            EXPECT_EQ(result, 1);
            const std::string tail = AfterFixedPart(text);
            EXPECT_EQ(tail.substr(0, 6), "32767\n");
            // One count line, 32767 triangle lines and the end mark make 32769.
            EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 32769);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(m.m_errors, std::vector<std::string>{"PovSB holds at most 32767 triangles; "
                                                       "this model has 32768"});
    }
}
