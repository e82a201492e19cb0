/*
 * Writes a small model as OBJ and as NFF text, reads that text into a second, empty model and
 * compares the two. Both tests start from the same two groups, so they show what each format
 * keeps: OBJ keeps the quad, the group names and the corner indices, while NFF splits the quad but
 * keeps the smooth flag. The captured text passes from writer to reader as a string.
 */
#include "TestSupport.h"

namespace
{
// Two groups sharing an edge: a quad and a triangle, read as a file would be.
void BuildTwoGroups(CRecordingModel& m)
{
    m.SetGroup("left", FindColorIndex("Green"), 5);
    m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    m.SetGroup("right", FindColorIndex("Blue"), 5);
    // Two corners, (1,0,0) and (1,1,0), repeat points of the quad, so the two polygons have five
    // distinct points between them.
    m.AddTriangle({1, 0, 0}, {2, 0, 0}, {1, 1, 0});
    m.FinishRead();
}

std::vector<std::string> GroupNames(const C3dModel& m)
{
    std::vector<std::string> names;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        names.push_back(m.m_groups.GetAt(g)->m_name);
    return names;
}
} // namespace

TEST(ReaderWriterRoundTrip, ObjKeepsVerticesGroupsAndCorners)
{
    CRecordingModel original;
    BuildTwoGroups(original);
    const std::string text = CaptureOutput([&](FILE* f) { original.WriteObj(f, 1.0); });
    CRecordingModel again;
    CTextFixture in(text);
    ASSERT_EQ(again.ReadObj(in), 1) << text;
    EXPECT_TRUE(again.m_errors.empty());
    EXPECT_EQ(again.VertexCount(), original.VertexCount());
    EXPECT_EQ(GroupNames(again), GroupNames(original));
    for (int g = 0; g < original.GroupCount(); ++g)
    {
        const C3dGroup* a = original.m_groups.GetAt(g);
        const C3dGroup* b = again.m_groups.GetAt(g);
        ASSERT_EQ(b->m_polygons.GetSize(), a->m_polygons.GetSize());
        for (int p = 0; p < a->m_polygons.GetSize(); ++p)
        {
            const C3dPolygon* pa = a->m_polygons.GetAt(p);
            const C3dPolygon* pb = b->m_polygons.GetAt(p);
            ASSERT_EQ(pb->GetCount(), pa->GetCount()); // the quad stays a quad
            // Corners are compared by index, so the reader must number vertices in the original
            // order and start each polygon at the same corner.
            for (int k = 0; k < pa->GetCount(); ++k)
                EXPECT_EQ(pb->GetVertexIndex(k), pa->GetVertexIndex(k)) << g << " " << p;
        }
    }
}

TEST(ReaderWriterRoundTrip, NffKeepsTrianglesAndSmoothGroups)
{
    CRecordingModel original;
    BuildTwoGroups(original);
    original.m_groups.GetAt(0)->m_smooth = 1;
    const std::string text = CaptureOutput([&](FILE* f) { original.WriteNff(f, 1.0); });
    CRecordingModel again;
    CTextFixture in(text);
    ASSERT_EQ(again.ReadNff(in), 1);
    EXPECT_TRUE(again.m_errors.empty());
    EXPECT_EQ(again.PolygonCount(), 3); // the quad is written as two triangles
    ASSERT_EQ(again.GroupCount(), 2);
    int smooth = 0;
    for (int g = 0; g < again.GroupCount(); ++g)
    {
        const C3dGroup* group = again.m_groups.GetAt(g);
        smooth += group->m_smooth;
        // Groups are told apart by size: the split quad gives two triangles and must be smooth,
        // the other group holds one.
        EXPECT_EQ(group->m_smooth, group->m_polygons.GetSize() == 2 ? 1 : 0) << group->m_name;
    }
    EXPECT_EQ(smooth, 1);
}
