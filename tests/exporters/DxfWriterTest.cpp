/*
 * Runs WriteDxf on small models and checks the captured text: the faces a quad gives, the colour
 * numbers, and which groups and polygons are left out. With nothing to export the frame of
 * sections is still written, unlike an ASC file, which stays empty. Models are built fresh per
 * test, so no state passes between them.
 */
#include "TestSupport.h"

#include <string>

TEST(DxfWriter, QuadBecomesTwoFacesAtScale)
{
    CRecordingModel m;
    m.SetGroup("quad", FindColorIndex("Red"), 0);
    m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_TRUE(MatchesGolden("dxf/red_quad_scale10.dxf",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteDxf(f, 10.0), 1); })));
    EXPECT_EQ(m.m_waitDepth, 0);
    EXPECT_EQ(m.m_status.back(), "File Saved");
}

TEST(DxfWriter, NothingExportedLeavesHeaderAndEnd)
{
    CRecordingModel m;
    m.SetGroup("off", FindColorIndex("Red"), 0)->m_active = 0;
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.SetGroup("empty", FindColorIndex("Red"), 0);
    EXPECT_EQ(CaptureOutput([&](FILE* f) { m.WriteDxf(f, 1.0); }),
              "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

TEST(DxfWriter, GroupColoursMapToPaletteNumbers)
{
    struct Case
    {
        const char* color;
        const char* number;
    };
    const Case cases[] = {
        {"Red", "1"}, {"White", "7"}, {"Black", "0"}, {"Blue", "5"}, {"Gray50", "45"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.color);
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex(c.color), 0);
        m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        const std::string text = CaptureOutput([&](FILE* f) { m.WriteDxf(f, 1.0); });
        // Matches from the start of the face through its colour to the first coordinate code, so
        // the number is checked as a whole line: "5" does not pass for "45".
        EXPECT_NE(text.find("0\n3DFACE\n8\n0\n  62\n" + std::string(c.number) + "\n10\n"),
                  std::string::npos);
    }
}

TEST(DxfWriter, CoincidingCornersAreWrittenMissingOnesAreNot)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0);
    m.AddVertex({1, 2, 3});
    m.AddPolygon(new C3dPolygon(&m, 1, 1, 1));
    // The model has one vertex, so corner 5 does not exist and this polygon is dropped.
    m.AddPolygon(new C3dPolygon(&m, 1, 1, 5));
    const std::string text = CaptureOutput([&](FILE* f) { m.WriteDxf(f, 1.0); });
    std::size_t faces = 0;
    for (std::size_t at = text.find("3DFACE"); at != std::string::npos;
         at = text.find("3DFACE", at + 1))
        ++faces;
    EXPECT_EQ(faces, 1u);
    // Codes 13, 23 and 33 are a 3DFACE's fourth corner, which repeats the third for a triangle;
    // ENDSEC right behind shows that no face follows.
    EXPECT_NE(text.find("13\n1.000000\n23\n2.000000\n33\n3.000000\n0\nENDSEC\n"),
              std::string::npos);
}
