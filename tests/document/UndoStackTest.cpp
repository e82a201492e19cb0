/*
 * Edits a model between snapshots and checks that stepping back and forth through the stack
 * restores what it held. A snapshot is pushed before an edit, tagged with the modified mark of
 * that moment; Undo and Redo then change the model in place and hand the mark back through a bool.
 * Positions are compared with ==, so a step that turned the vertices back by calculation instead
 * of restoring them would be caught.
 */
#include "document/UndoStack.h"

#include "TestSupport.h"

namespace
{
std::vector<C3dPoint> Positions(const C3dModel& m)
{
    std::vector<C3dPoint> points;
    for (int i = 0; i < m.m_vertices.GetSize(); ++i)
        points.push_back(*m.m_vertices.GetAt(i));
    return points;
}

bool SamePositions(const std::vector<C3dPoint>& a, const std::vector<C3dPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) // the very same floats
            return false;
    return true;
}
} // namespace

TEST(UndoStack, UndoAndRedoGiveBackVerticesGroupsZoomAndTheModifiedMark)
{
    CRecordingModel m;
    m.SetGroup("a", FindColorIndex("Red"), 0);
    m.AddTriangle({0.1f, 0.2f, 0.3f}, {1, 0, 0}, {0, 1, 0});
    const std::vector<C3dPoint> start = Positions(m);
    CUndoStack undo;

    undo.Push(CModelSnapshot::Take(m, false));
    m.RotateY(33, false); // not exact in float: only the snapshot gives the start back
    undo.Push(CModelSnapshot::Take(m, true));
    // The reference is read again after the undos, so the test also relies on the group object
    // being restored in place, not replaced.
    C3dGroup& group = *m.m_groups.GetAt(0);
    group.m_colorIndex = FindColorIndex("Blue");
    group.m_name = "renamed";
    group.m_smooth = 1;
    group.m_active = 0;
    undo.Push(CModelSnapshot::Take(m, true, false)); // a zoom keeps no vertices
    m.m_zoom = 3.0f;
    const std::vector<C3dPoint> turned = Positions(m);

    // Starts as true so that the false expected after the third undo has to come from the first
    // snapshot.
    bool modified = true;
    ASSERT_TRUE(undo.Undo(m, modified));
    EXPECT_EQ(m.m_zoom, 0.75f);
    ASSERT_TRUE(undo.Undo(m, modified));
    EXPECT_EQ(group.m_colorIndex, FindColorIndex("Red"));
    EXPECT_EQ(group.m_name, "a");
    EXPECT_EQ(group.m_smooth, 0);
    EXPECT_EQ(group.m_active, 1);
    EXPECT_TRUE(SamePositions(Positions(m), turned));
    ASSERT_TRUE(undo.Undo(m, modified));
    EXPECT_TRUE(SamePositions(Positions(m), start));
    EXPECT_FALSE(modified); // as it was before the first edit
    EXPECT_FALSE(undo.Undo(m, modified));

    ASSERT_TRUE(undo.Redo(m, modified));
    EXPECT_TRUE(SamePositions(Positions(m), turned));
    EXPECT_TRUE(modified);
    // A new edit drops what could be redone.
    undo.Push(CModelSnapshot::Take(m, modified));
    EXPECT_FALSE(undo.CanRedo());
}

TEST(UndoStack, KeepsTheLastStepsOnlyAndRefusesAModelOfAnotherShape)
{
    CRecordingModel m;
    m.SetGroup("a", 0, 0);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    CUndoStack undo;
    // Five pushes more than the stack holds, so the five oldest snapshots must be dropped and the
    // loop below counts kDepth undos. Mirroring changes positions but no counts, which keeps the
    // model acceptable to Undo.
    for (std::size_t i = 0; i < CUndoStack::kDepth + 5; ++i)
    {
        undo.Push(CModelSnapshot::Take(m, true));
        m.MirrorX(false);
    }
    bool modified = true;
    std::size_t steps = 0;
    while (undo.Undo(m, modified))
        ++steps;
    EXPECT_EQ(steps, CUndoStack::kDepth);
    EXPECT_GE(CUndoStack::kDepth, 10u);

    undo.Push(CModelSnapshot::Take(m, true));
    m.AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1}); // a read or a repair changed the model
    // The snapshot holds one triangle and the model now has two, so Undo refuses.
    EXPECT_FALSE(undo.Undo(m, modified));
}

TEST(UndoStack, AColourAndATurnComeBackWithTheTrueColourAndTheFilesNormals)
{
    CRecordingModel m;
    C3dMaterial paint;
    paint.name = "paint";
    paint.baseColor[0] = 0.8;
    paint.hasBaseColor = true;
    C3dGroup* group = m.SetGroup("a", FindColorIndex("Red"), 0);
    group->m_material = m.AddMaterial(paint);
    m.AddTriangle({0.1f, 0.2f, 0.3f}, {1, 0, 0}, {0, 1, 0});
    group->SetCornerRef(CCornerData::normal, 0, 0, m.AddCornerNormal({0, 0, 1}));
    CUndoStack undo;
    undo.Push(CModelSnapshot::Take(m, false));
    m.SetGroupColor(*group, FindColorIndex("Blue"));
    undo.Push(CModelSnapshot::Take(m, true));
    // A quarter turn about x would leave the z of a (0, 0, 1) normal near 0; exactly 1 after the
    // first undo means the stored normal came back.
    m.RotateX(90, false);
    bool modified = true;
    ASSERT_TRUE(undo.Undo(m, modified));
    EXPECT_EQ(m.CornerNormalAt(*group, 0, 0)->z, 1.0f);
    ASSERT_TRUE(undo.Undo(m, modified));
    EXPECT_EQ(group->m_colorIndex, FindColorIndex("Red"));
    EXPECT_EQ(m.MaterialOf(*group)->baseColor[0], 0.8);
}
