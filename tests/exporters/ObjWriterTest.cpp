#include "TestSupport.h"

#include <string>

// Without attributes: five decimals and no materials, as before they were kept.
TEST(ObjWriter, EveryVertexAndPolygonsWhole)
{
    CRecordingModel m;
    m.m_writeOptions.attributes = 0;
    for (const C3dPoint& p :
         {C3dPoint(1, -0.5f, 2), C3dPoint(0, 0, 0), C3dPoint(1, 0, 0), C3dPoint(1, 1, 0),
          C3dPoint(9, 9, 9), C3dPoint(8, 9, 9), C3dPoint(9, 8, 9)})
        m.AddVertex(p);
    m.SetGroup("box", FindColorIndex("Red"), 0);
    m.AddPolygon(new C3dPolygon(&m, 1, 2, 3));
    m.AddPolygon(new C3dPolygon(&m, 1, 2, 3, 4));
    // Naming no vertex, a corner is left out, and a face of fewer than three with it: as "-1"
    // it would name the last vertex.
    m.AddPolygon(new C3dPolygon(&m, 2, 99, 4));
    m.AddPolygon(new C3dPolygon(&m, 2, 99, 4, 1));
    m.SetGroup("empty", FindColorIndex("Red"), 0);
    m.SetGroup("ignored", FindColorIndex("Red"), 0)->m_active = 0;
    m.AddPolygon(new C3dPolygon(&m, 5, 6, 7)); // its vertices are still written
    EXPECT_TRUE(MatchesGolden("obj/groups_scale2.obj",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteObj(f, 2.0), 1); })));
    EXPECT_EQ(m.m_waitDepth, 0);
    EXPECT_EQ(m.m_status.back(), "File Saved");
}

TEST(ObjWriter, ModelWithoutGroupsWritesVerticesOnly)
{
    CRecordingModel m;
    m.m_writeOptions.attributes = 0;
    m.AddVertex({1, -0.5f, 2});
    EXPECT_EQ(CaptureOutput([&](FILE* f) { m.WriteObj(f, 1.0); }), "v 1.00000 -0.50000 2.00000\n");
}
