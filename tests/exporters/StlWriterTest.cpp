#include "TestSupport.h"

#include <cmath>

namespace
{
// A triangle in group "tri", a clockwise quad in "quad", and an ignored group.
void TwoGroups(CRecordingModel& m)
{
    m.SetGroup("tri", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.SetGroup("quad", 3, 0);
    m.AddQuad({0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1});
    C3dGroup* ignored = m.SetGroup("ignored", 3, 0);
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    ignored->m_active = 0;
}
} // namespace

TEST(StlWriter, GoldenOutput)
{
    CRecordingModel m;
    TwoGroups(m);
    EXPECT_TRUE(MatchesGolden("stl/two_groups_scale2_binary.stl",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteStl(f, 2.0), 1); })));
    m.m_stlAscii = 1;
    EXPECT_TRUE(MatchesGolden("stl/two_groups_scale2.stl",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteStl(f, 2.0), 1); })));
    EXPECT_EQ(m.m_status.back(), "File Saved");
    EXPECT_TRUE(m.m_errors.empty());
}

TEST(StlWriter, BothFormsReadBackAsWritten)
{
    for (short ascii : {0, 1})
    {
        SCOPED_TRACE(ascii ? "ASCII" : "binary");
        CRecordingModel m;
        TwoGroups(m);
        m.m_stlAscii = ascii;
        CTextFixture in(CaptureOutput([&](FILE* f) { m.WriteStl(f, 3.0); }));
        CRecordingModel back;
        back.ReadStl(in, "/x/back.stl");
        EXPECT_TRUE(back.m_errors.empty());
        EXPECT_EQ(back.PolygonCount(), 3);
        EXPECT_EQ(back.VertexCount(), 7);
        EXPECT_NEAR(back.m_outputScale, 1.5 * std::sqrt(3.0), 1e-5); // the corner of a 3-cube
        EXPECT_EQ(back.GroupCount(), ascii ? 2 : 1);
        EXPECT_EQ(back.m_groups.GetAt(0)->m_name, ascii ? "tri" : "back");
    }
}
