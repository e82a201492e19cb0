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

// The shared corner is written once; the faces carry their colours since the groups differ.
TEST(OffWriter, GoldenOutput)
{
    CRecordingModel m;
    TwoColours(m);
    EXPECT_TRUE(MatchesGolden("off/two_colours_scale2.off",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteOff(f, 2.0), 1); })));
    EXPECT_EQ(m.m_status.back(), "File Saved");
    EXPECT_TRUE(m.m_errors.empty());
    CRecordingModel one;
    one.SetGroup("tri", 96, 5);
    one.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(CaptureOutput([&](FILE* f) { one.WriteOff(f, 1.0); }),
              "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"); // one colour: the plain form
}

TEST(OffWriter, ReadsBackWithPolygonsColoursAndEveryDigit)
{
    CRecordingModel m;
    TwoColours(m);
    // Numbers that need every digit of a float (the model's own merge is left aside).
    m.SetGroup("fine", FindColorIndex("White"), 0);
    const C3dPoint fine[3] = {{0.1f, 1e-7f, -3.3333333f}, {1.2345678f, 7e-8f, 0}, {0, 1, 1e9f}};
    int numbers[3];
    for (int k = 0; k < 3; ++k)
        numbers[k] = m.AddNewVertex(fine[k]) + 1;
    m.AddPolygon(C3dPolygon(&m, numbers[0], numbers[1], numbers[2]));
    CTextFixture in(CaptureOutput([&](FILE* f) { m.WriteOff(f, 1.0); }));
    CRecordingModel back;
    back.ReadOff(in, "/x/back.off");
    EXPECT_TRUE(back.m_errors.empty());
    ASSERT_EQ(back.GroupCount(), 3);
    EXPECT_EQ(back.m_groups.GetAt(0)->m_name, "Red");
    EXPECT_EQ(back.m_groups.GetAt(1)->m_name, "Blue");
    EXPECT_EQ(back.m_groups.GetAt(1)->m_polygons.GetAt(0)->GetCount(), 4);
    EXPECT_EQ(back.VertexCount(), 9); // the ignored group's are not written, none merge
}

// OFF and 3MF keep one palette colour per group: once, they say what of the model they drop.
TEST(OffWriter, OffAnd3mfTellOnceOfVertexColoursAndTexturesTheyDoNotKeep)
{
    CRecordingModel m;
    TwoColours(m);
    const int red = m.AddCornerColor({1, 0, 0, 1});
    m.m_groups.GetAt(0)->SetCornerRefs(CCornerData::color, 0, {{red, red, red, 0}});
    C3dMaterial wood;
    wood.baseColorTexture.path = "wood.png";
    m.m_groups.GetAt(1)->m_material = m.AddMaterial(wood);
    CRecordingModel plain;
    TwoColours(plain);
    for (const auto write : {&CRecordingModel::WriteOff, &CRecordingModel::Write3mf})
    {
        m.m_infos.clear();
        CaptureOutput([&](FILE* f) { EXPECT_EQ((m.*write)(f, 1.0), 1); });
        ASSERT_EQ(m.m_infos.size(), 1u);
        EXPECT_NE(m.m_infos[0].find("keeps one palette colour per group: the model's vertex "
                                    "colours and textures are not written"),
                  std::string::npos)
            << m.m_infos[0];
        CaptureOutput([&](FILE* f) { (plain.*write)(f, 1.0); });
        EXPECT_TRUE(plain.m_infos.empty()); // nothing dropped, nothing said
    }
}
