/*
 * Builds small models in memory, writes them with WriteRaw and WriteTpoly, and compares the text
 * with golden files or literal strings. The writers return 1 on success and 0 on failure; messages
 * for the user collect in the model's m_status and m_errors. Groups must be set before their
 * polygons are added, and write options before the write they are meant for.
 */
#include "TestSupport.h"

namespace
{
// One triangle (0,0,0) (1,0,0) (0,1,0) in group "g", coordinates kept as given.
void OneTriangle(CRecordingModel& m)
{
    m.SetGroup("g", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
}
} // namespace

TEST(RawWriter, GoldenOutput)
{
    CRecordingModel m;
    OneTriangle(m);
    EXPECT_TRUE(MatchesGolden("raw/one_triangle.raw",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteRaw(f, 1.0), 1); })));
    EXPECT_TRUE(MatchesGolden("tpo/one_triangle.tpo",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteTpoly(f, 1.0), 1); })));
    // Set only now, so that the two captures above run with the option's default.
    m.m_writeOptions.rawGroups = 0;
    EXPECT_TRUE(MatchesGolden("raw/one_triangle_no_groups.raw",
                              CaptureOutput([&](FILE* f) { m.WriteRaw(f, 1.0); })));
    EXPECT_EQ(m.m_status.back(), "File Saved");
    EXPECT_TRUE(m.m_errors.empty());
}

TEST(RawWriter, QuadsFanAroundCornerZeroAndGroupsFollowTheRules)
{
    CRecordingModel m;
    m.SetGroup("quad", 96, 5);
    m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    m.SetGroup("empty", 96, 5); // active without polygons: a name line only
    C3dGroup* ignored = m.SetGroup("ignored", 96, 5);
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    ignored->m_active = 0;
    EXPECT_TRUE(MatchesGolden("raw/quad_scaled_and_empty_group.raw",
                              CaptureOutput([&](FILE* f) { m.WriteRaw(f, 2.0); })));
    const std::string tpoly = CaptureOutput([&](FILE* f) { m.WriteTpoly(f, 1.0); });
    // Each triangle takes four lines, a "3" and its three corners. The quad gives two triangles,
    // so 2 * 4 = 8 newlines; the inactive group would make it 12.
    EXPECT_EQ(tpoly.substr(0, 2), "3\n");
    EXPECT_EQ(std::count(tpoly.begin(), tpoly.end(), '\n'), 8); // two triangles, nothing else
}

TEST(RawWriter, MissingCornersSkipTheirTriangle)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddVertex({0, 0, 0});
    m.AddVertex({1, 0, 0});
    m.AddVertex({0, 1, 0});
    // Corner numbers are 1-based and only three vertices exist, so 7 is missing. The fan is
    // (1,7,2) and (1,2,3); just the second is written.
    m.AddPolygon(new C3dPolygon(&m, 1, 7, 2, 3)); // the first fan lacks a corner
    m.m_writeOptions.rawGroups = 0;
    EXPECT_EQ(CaptureOutput([&](FILE* f) { m.WriteRaw(f, 1.0); }),
              "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000\n");
}

TEST(RawWriter, AFullDiskIsReported)
{
    for (bool tpoly : {false, true})
    {
        CRecordingModel m;
        OneTriangle(m);
        // Opening this Linux device succeeds, but writes to it fail for lack of space. One
        // triangle fits in the stdio buffer, so the writer has to flush before it returns, or it
        // could not report the failure.
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(tpoly ? m.WriteTpoly(full, 1.0) : m.WriteRaw(full, 1.0), 0);
        std::fclose(full);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], "Write Error: Out of Disk Space?");
    }
}
