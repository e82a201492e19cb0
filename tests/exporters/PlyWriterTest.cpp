#include "TestSupport.h"

namespace
{
// A red triangle and a blue quad that share the corner (1, 0, 0), and an ignored group.
void TwoColours(CRecordingModel& m)
{
    m.SetGroup("tri", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.SetGroup("quad", 3, 0);
    m.AddQuad({1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0});
    C3dGroup* ignored = m.SetGroup("ignored", 3, 0);
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    ignored->m_active = 0;
}
} // namespace

// A vertex used by groups of two colours is written once per colour.
TEST(PlyWriter, GoldenOutput)
{
    CRecordingModel m;
    TwoColours(m);
    EXPECT_TRUE(MatchesGolden("ply/two_colours_scale2_binary.ply",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePly(f, 2.0), 1); })));
    m.m_writeOptions.plyAscii = 1;
    EXPECT_TRUE(MatchesGolden("ply/two_colours_scale2.ply",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePly(f, 2.0), 1); })));
    EXPECT_EQ(m.m_status.back(), "File Saved");
    EXPECT_TRUE(m.m_errors.empty());
}

TEST(PlyWriter, BothFormsReadBackWithPolygonsAndColours)
{
    for (short ascii : {0, 1})
    {
        SCOPED_TRACE(ascii ? "ASCII" : "binary");
        CRecordingModel m;
        TwoColours(m);
        m.m_writeOptions.plyAscii = ascii;
        CTextFixture in(CaptureOutput([&](FILE* f) { m.WritePly(f, 1.0); }));
        CRecordingModel back;
        back.ReadPly(in, "/x/back.ply");
        EXPECT_TRUE(back.m_errors.empty());
        ASSERT_EQ(back.GroupCount(), 2);
        EXPECT_EQ(back.m_groups.GetAt(0)->m_name, "Red");
        EXPECT_EQ(back.m_groups.GetAt(1)->m_name, "Blue");
        EXPECT_EQ(back.m_groups.GetAt(1)->m_polygons.GetAt(0)->GetCount(), 4);
        EXPECT_EQ(back.VertexCount(), 6); // the shared corner merges again
    }
}

namespace
{
// A triangle and a quad sharing the corner (1, 0, 0), whose corners carry colours, texture
// coordinates and normals; the shared corner has different colours in the two.
void WithCornerData(CRecordingModel& m)
{
    TwoColours(m);
    const C3dRgba colours[] = {
        {1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1},
    };
    int refs[5];
    for (int i = 0; i < 5; ++i)
        refs[i] = m.AddCornerColor(colours[i]);
    const int uv = m.AddTexCoord({0.25f, 0.75f});
    const int normal = m.AddCornerNormal({0, 0, 1});
    C3dGroup* tri = m.m_groups.GetAt(0);
    C3dGroup* quad = m.m_groups.GetAt(1);
    tri->SetCornerRefs(CCornerData::color, 0, {{refs[0], refs[1], refs[2], 0}});
    quad->SetCornerRefs(CCornerData::color, 0, {{refs[3], refs[3], refs[4], refs[4]}});
    quad->SetCornerRefs(CCornerData::texCoord, 0, {{uv, uv, uv, uv}});
    tri->SetCornerRefs(CCornerData::normal, 0, {{normal, normal, normal, 0}});
}
} // namespace

// Corner data written per vertex; a vertex is split only where its corners' data differ, and
// without attributes the model is written as before.
TEST(PlyWriter, CornerDataGoldenAndAttributesOff)
{
    CRecordingModel m;
    WithCornerData(m);
    m.m_writeOptions.plyAscii = 1;
    EXPECT_TRUE(MatchesGolden("ply/corner_data.ply",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePly(f, 1.0), 1); })));
    CRecordingModel plain;
    TwoColours(plain);
    plain.m_writeOptions.plyAscii = m.m_writeOptions.plyAscii = 0;
    m.m_writeOptions.attributes = 0;
    EXPECT_EQ(CaptureOutput([&](FILE* f) { m.WritePly(f, 1.0); }),
              CaptureOutput([&](FILE* f) { plain.WritePly(f, 1.0); }));
}
