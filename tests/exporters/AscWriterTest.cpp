/*
 * Builds small models in memory, captures what WriteAsc prints and compares it with a golden file
 * or with expected lines. The cases cover how corners are merged within a group, which groups and
 * polygons are left out, and what the status and error lists say about it. WriteAsc returns 1 on
 * success and 0 when nothing is left to write.
 */
#include "TestSupport.h"

#include <string>

TEST(AscWriter, EachObjectMergesItsCornersAndCountsFromZero)
{
    CRecordingModel m;
    m.SetGroup("quad", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    m.SetGroup("pair", FindColorIndex("Blue"), FindTextureIndex("Metal"));
    // AddVertex gives an index from zero while polygons count vertices from one, hence the + 1.
    const int a = m.AddVertex({0, 0, 1}) + 1;
    const int b = m.AddVertex({1, 0, 1}) + 1;
    m.AddPolygon(new C3dPolygon(&m, a, a, b)); // degenerate: neither face nor vertices
    m.AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    m.AddTriangle({1, 0, 1}, {1, 1, 1}, {0, 1, 1}); // shares an edge: four vertices, not six
    m.SetGroup("flat", FindColorIndex("Red"), 0);
    m.AddPolygon(new C3dPolygon(&m, a, a, a));
    m.SetGroup("empty", FindColorIndex("Red"), 0);
    m.SetGroup("ignored", FindColorIndex("Red"), 0)->m_active = 0;
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    EXPECT_TRUE(MatchesGolden("asc/merged_objects_scale2.asc",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteAsc(f, 2.0), 1); })));
    EXPECT_EQ(m.m_waitDepth, 0);
    // The flat group is announced though its one polygon is degenerate; the empty and the inactive
    // group are not.
    const std::vector<std::string> status = {"Saving Polygons", "Saving Group quad",
                                             "Saving Group pair", "Saving Group flat",
                                             "File Saved"};
    EXPECT_EQ(m.m_status, status); // nothing of the scratch model shows
    EXPECT_TRUE(m.m_errors.empty());
}

TEST(AscWriter, MergingDoesNotDependOnTheScale)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0);
    // Stored apart, though vertex 4 equals vertex 1 unscaled (and differs at scale 1e6).
    for (const C3dPoint& p :
         {C3dPoint(0, 0, 0), C3dPoint(1, 0, 0), C3dPoint(0, 1, 0), C3dPoint(0.0000004f, 0, 0)})
        m.m_vertices.Add(new C3dVertex(p));
    m.AddPolygon(new C3dPolygon(&m, 1, 2, 3));
    m.AddPolygon(new C3dPolygon(&m, 4, 2, 3));
    // At 1e6 the fourth vertex lies 0.4 from the first, but merging looks at the unscaled gap of
    // 4e-7, so both faces use vertices 0, 1 and 2.
    const std::string text = CaptureOutput([&](FILE* f) { m.WriteAsc(f, 1e6); });
    EXPECT_NE(text.find("Tri-mesh, Vertices: 3 Faces: 2\n"), std::string::npos);
    EXPECT_NE(text.find("Face 1: A: 0 B: 1 C: 2 Mtl:"), std::string::npos);
}

// An empty file is no success: the writer fails, saying what it left out.
TEST(AscWriter, NothingExportedIsAFailure)
{
    CRecordingModel m;
    m.SetGroup("off", FindColorIndex("Red"), 0)->m_active = 0;
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteAsc(f, 1.0), 0); }), "");
    EXPECT_EQ(m.m_errors, std::vector<std::string>{"nothing to write: every polygon was dropped "
                                                   "(0 degenerate, 1 in ignored groups)"});
}
