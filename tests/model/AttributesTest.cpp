/*
 * Tests that the data given to polygon corners (texture coordinates, normals, colours) and to
 * groups (materials) survive the operations that rework a mesh. The cube tests build a mesh whose
 * corner data are computed from each corner's position, run a weld, repair or group removal on it,
 * then compute the data again from the final positions and compare. That shows any mix-up without
 * a record of the state before. The other tests set a few entries by hand and check lookups,
 * turns, group colours, sRGB conversion and the sharing of vertices for writers.
 */
#include "TestSupport.h"
#include "model/CornerVertices.h"
#include "model/MeshEdit.h"
#include "model/MeshRepair.h"
#include "model/MeshSimplify.h"
#include "model/MeshWeld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const C3dPoint kCube[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Indices count from 0 here and are raised by one when a polygon is made. Each triangle runs
// counter-clockwise seen from outside: 0, 2, 1 has its normal along -z. The repair test relies on
// this, as only the faces it turns on purpose may be counted as flipped.
const int kCubeFaces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                               {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// The texture coordinates, normal and colour a corner at this place is given: a function of
// the place, so that a corner whose data went to another corner shows it.
C3dTexCoord UvAt(const C3dPoint& p)
{
    // All eight corners get different values: x + 2y is 0, 1, 3 and 2 around the square and z
    // tells bottom from top, so (1, 1, 0) gives (3, 0). If two corners had the same value,
    // swapping their data would go unnoticed.
    return {p.x + 2 * p.y, p.z};
}
C3dRgba ColorAt(const C3dPoint& p)
{
    return {p.x, p.y, p.z, 0.5f};
}

// A cube of triangles in one group; with `own` every corner a vertex of its own, as STL has
// them. Every corner has texture coordinates and a colour of its own entry.
void BuildCube(C3dModel& model, bool own, const std::vector<int>& turned = {})
{
    model.SetGroup("cube", 0, 0);
    if (!own)
        for (const C3dPoint& p : kCube)
            model.m_vertices.Add(C3dVertex(p));
    for (int f = 0; f < 12; ++f)
    {
        int v[3] = {kCubeFaces[f][0], kCubeFaces[f][1], kCubeFaces[f][2]};
        // The swap comes before the data are looked up, so a turned face still has the right data
        // at each place. Face 3 becomes 4, 7, 6, and a repair that turns it back must swap the
        // corner data together with the indices.
        if (std::find(turned.begin(), turned.end(), f) != turned.end())
            std::swap(v[1], v[2]);
        CCornerRefs uv, color;
        int index[3];
        for (int k = 0; k < 3; ++k)
        {
            const C3dPoint& p = kCube[v[k]];
            // Add returns an index from 0, while polygons name vertices from 1, hence the + 1 in
            // both cases.
            index[k] = own ? model.m_vertices.Add(C3dVertex(p)) + 1 : v[k] + 1;
            uv.at[k] = model.AddTexCoord(UvAt(p));
            color.at[k] = model.AddCornerColor(ColorAt(p));
        }
        // The references are passed in the order texture coordinates, normal, colour; null leaves
        // a kind out. A failed ASSERT leaves only this function, and the calling test goes on.
        ASSERT_GE(model.AddPolygon(C3dPolygon(&model, index[0], index[1], index[2]),
                                   {&uv, nullptr, &color}),
                  0);
    }
    model.CalculateNormals(); // not centred: the data stay a function of the places
}

// Every corner's data is still that of its place.
void ExpectDataFollowsCorners(const C3dModel& model)
{
    for (int g = 0; g < model.GroupCount(); ++g)
    {
        const C3dGroup& group = *model.m_groups.GetAt(g);
        for (int p = 0; p < group.m_polygons.GetSize(); ++p)
            for (int k = 0; k < group.m_polygons.At(p).m_count; ++k)
            {
                const C3dPoint& at = *group.m_polygons.At(p).GetVertex(k);
                const C3dTexCoord* uv = model.TexCoordAt(group, p, k);
                const C3dRgba* color = model.CornerColorAt(group, p, k);
                // Stops before a missing entry is dereferenced. The comparisons below can be exact
                // because both sides come from the same function on unchanged coordinates.
                ASSERT_TRUE(uv && color) << "polygon " << p << " corner " << k;
                EXPECT_EQ(*uv, UvAt(at)) << "polygon " << p << " corner " << k;
                EXPECT_EQ(*color, ColorAt(at)) << "polygon " << p << " corner " << k;
            }
    }
}
} // namespace

TEST(Attributes, APositionsOnlyModelHasNone)
{
    CRecordingModel model;
    model.SetGroup("g", 0, 0);
    model.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const C3dGroup& group = *model.m_groups.GetAt(0);
    EXPECT_FALSE(model.HasAttributes());
    EXPECT_FALSE(group.Has(CCornerData::texCoord));
    // Reference 0 means no entry, as entries are numbered from 1.
    EXPECT_EQ(group.CornerRef(CCornerData::normal, 0, 0), 0);
    EXPECT_EQ(model.TexCoordAt(group, 0, 0), nullptr);
    EXPECT_EQ(model.MaterialOf(group), nullptr);
}

TEST(Attributes, CornersOfOnlySomePolygonsAndKinds)
{
    CRecordingModel model;
    model.SetGroup("g", 0, 0);
    model.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    model.AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    C3dGroup& group = *model.m_groups.GetAt(0);
    const int n = model.AddCornerNormal({0, 0, 1});
    // Only the last corner of the second polygon gets a normal. The group then has normals as a
    // whole, yet every other corner must still read as null, in the same polygon and in the one
    // before it.
    EXPECT_TRUE(group.SetCornerRef(CCornerData::normal, 1, 2, n));
    EXPECT_FALSE(group.SetCornerRef(CCornerData::normal, 2, 0, n)); // no such polygon
    EXPECT_TRUE(group.Has(CCornerData::normal));
    EXPECT_FALSE(group.Has(CCornerData::color));
    EXPECT_EQ(model.CornerNormalAt(group, 0, 2), nullptr);
    ASSERT_NE(model.CornerNormalAt(group, 1, 2), nullptr);
    EXPECT_EQ(model.CornerNormalAt(group, 1, 2)->z, 1.0f);
    EXPECT_EQ(model.CornerNormalAt(group, 1, 1), nullptr);
    EXPECT_TRUE(model.HasCornerData(CCornerData::normal));
}

TEST(Attributes, WeldRepairAndEmptyGroupsKeepEachCornersData)
{
    {
        SCOPED_TRACE("weld of corners of their own");
        CRecordingModel model;
        BuildCube(model, true);
        // Twelve triangles with three vertices each make 36; 8 places remain, so 28 are merged
        // even at tolerance 0, as the copies are exactly equal.
        EXPECT_EQ(WeldVertices(model, 0).merged, 28);
        ExpectDataFollowsCorners(model);
    }
    {
        SCOPED_TRACE("repair turning faces");
        CRecordingModel model;
        BuildCube(model, false, {3, 7});
        EXPECT_EQ(RepairMesh(model).flipped, 2);
        ExpectDataFollowsCorners(model);
    }
    {
        SCOPED_TRACE("repair dropping a duplicate, weld making a triangle of a quad");
        CRecordingModel model;
        BuildCube(model, false);
        model.m_currentGroup = model.m_groups.GetAt(0);
        // The first face again, and a quad that names corner 4 twice.
        for (const std::vector<int>& face : {std::vector<int>{0, 2, 1}, {4, 5, 6, 4}})
        {
            CCornerRefs uv, color;
            int v[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < face.size(); ++k)
            {
                v[k] = face[k] + 1;
                uv.at[k] = model.AddTexCoord(UvAt(kCube[face[k]]));
                color.at[k] = model.AddCornerColor(ColorAt(kCube[face[k]]));
            }
            const C3dPolygon polygon = face.size() == 3
                                           ? C3dPolygon(&model, v[0], v[1], v[2])
                                           : C3dPolygon(&model, v[0], v[1], v[2], v[3]);
            ASSERT_GE(model.AddPolygon(polygon, {&uv, nullptr, &color}), 0);
        }
        EXPECT_EQ(WeldVertices(model, 0).madeTriangles, 1);
        const CRepairReport report = RepairMesh(model);
        EXPECT_GE(report.duplicates, 1);
        ExpectDataFollowsCorners(model);
    }
    {
        SCOPED_TRACE("an empty group removed before a group with data");
        CRecordingModel model;
        model.SetGroup("empty", 0, 0);
        BuildCube(model, false);
        // The cube's group moves from index 1 to index 0, and its corner data must move with it.
        model.RemoveEmptyGroups();
        ASSERT_EQ(model.GroupCount(), 1);
        ExpectDataFollowsCorners(model);
    }
}

TEST(Attributes, SimplifyDropsTheCornersItRemakes)
{
    CRecordingModel model;
    BuildCube(model, false);
    CSimplifyOptions options;
    options.ratio = 0.5;
    SimplifyMesh(model, options);
    const C3dGroup& group = *model.m_groups.GetAt(0);
    // Corner data are dropped for the whole group, including the kinds every corner had before.
    EXPECT_FALSE(group.HasCornerData());
}

TEST(Attributes, TurnsAndMirrorsTakeTheFilesNormalsAlong)
{
    CRecordingModel model;
    model.SetGroup("g", 0, 0);
    model.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    C3dGroup& group = *model.m_groups.GetAt(0);
    group.SetCornerRef(CCornerData::normal, 0, 0, model.AddCornerNormal({0, 0, 1}));
    // This turn takes +z to +y, the opposite of the right-hand rule about x, so the normal's
    // expected sign follows from the model's own convention. The second vertex lies on the axis
    // and keeps x = 1.
    model.RotateX(90, false);
    // As the vertices turn: (0, 0, 1) to (0, 1, 0).
    const C3dPoint turned = *model.CornerNormalAt(group, 0, 0);
    EXPECT_NEAR(turned.y, 1, 1e-5);
    EXPECT_NEAR(turned.z, 0, 1e-5);
    EXPECT_NEAR(model.m_vertices.GetAt(1)->x, 1, 1e-6);
    model.MirrorY(false);
    EXPECT_NEAR(model.CornerNormalAt(group, 0, 0)->y, -turned.y, 1e-6);
}

TEST(Attributes, AChosenPaletteColourIsTheGroupsTrueColour)
{
    CRecordingModel model;
    C3dMaterial shared;
    shared.name = "paint";
    shared.baseColor[0] = 0.8;
    shared.baseColor[3] = 0.25;
    shared.hasBaseColor = true;
    const int m = model.AddMaterial(shared);
    // The three pointers are used after further groups have been added, so the test relies on
    // groups staying where they are in memory.
    C3dGroup* a = model.SetGroup("a", 0, 0);
    C3dGroup* b = model.SetGroup("b", 0, 0);
    C3dGroup* plain = model.SetGroup("plain", 0, 0);
    a->m_material = b->m_material = m;
    const short steelBlue = FindColorIndex("SteelBlue");
    model.SetGroupColor(*a, steelBlue);
    model.SetGroupColor(*plain, steelBlue);
    EXPECT_EQ(a->m_colorIndex, steelBlue);
    // Another group kept the shared material; a copy took the colour, alpha kept.
    EXPECT_EQ(model.MaterialOf(*b)->baseColor[0], 0.8);
    // Had the colour been written into the shared material, group b would have changed too; a's
    // index must therefore point to a new material.
    ASSERT_NE(a->m_material, m);
    const C3dMaterial& made = *model.MaterialOf(*a);
    EXPECT_EQ(made.name, "paint");
    // Materials hold linear colour and the palette holds sRGB, so the blue component is converted
    // back before comparing, with a small tolerance for the round trip.
    EXPECT_NEAR(LinearToSrgb(made.baseColor[2]), ColorTable[steelBlue].blue, 1e-12);
    EXPECT_EQ(made.baseColor[3], 0.25);
    // A group without a material gets a new one named after the palette colour, whereas the copy
    // above keeps the name of its source.
    ASSERT_NE(model.MaterialOf(*plain), nullptr);
    EXPECT_EQ(model.MaterialOf(*plain)->name, "SteelBlue");
    EXPECT_EQ(model.MaterialOf(*plain)->baseColor[0], made.baseColor[0]);
}

TEST(Attributes, SrgbBytesAndFloatsSurviveTheTripToLinear)
{
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(LinearToSrgbByte(SrgbByteToLinear(static_cast<unsigned char>(c))), c);
    // 0.04045 is where the sRGB curve changes from its straight part to its power part, so the
    // values cover both parts and the join. Rounding to float takes off the small error of the
    // trip, which allows an exact comparison.
    for (const float f : {0.0f, 0.0001f, 0.04045f, 0.2f, 0.8f, 0.123456789f, 1.0f})
        EXPECT_EQ(static_cast<float>(LinearToSrgb(SrgbToLinear(f))), f);
}

TEST(Attributes, WritersVerticesAreSharedOnlyWhereTheCornersDataAreEqual)
{
    CRecordingModel model;
    model.SetGroup("g", 0, 0);
    for (const C3dPoint& p :
         {C3dPoint(0, 0, 0), C3dPoint(1, 0, 0), C3dPoint(1, 1, 0), C3dPoint(0, 1, 0)})
        model.m_vertices.Add(C3dVertex(p));
    // Two triangles share the edge 1-3; at vertex 1 their texture coordinates are equal but
    // separate entries, at vertex 3 they differ (a seam). No corner has a colour.
    CCornerRefs a, b;
    a.at[0] = model.AddTexCoord({0, 0});
    a.at[1] = model.AddTexCoord({1, 0});
    a.at[2] = model.AddTexCoord({1, 1});
    b.at[0] = model.AddTexCoord({0, 0});
    b.at[1] = model.AddTexCoord({0.5f, 1});
    b.at[2] = model.AddTexCoord({0, 1});
    model.AddPolygon(C3dPolygon(&model, 1, 2, 3), {&a, nullptr, nullptr});
    model.AddPolygon(C3dPolygon(&model, 1, 3, 4), {&b, nullptr, nullptr});
    const C3dGroup* group = model.m_groups.GetAt(0);
    const CCornerVertices shared(model, {group});
    // Vertices 1, 2 and 4 give one each and vertex 3 gives two, for (1, 1) and (0.5, 1), making 5.
    // Vertex 1 stays single although its two references differ, so it is the values that are
    // compared, not the entry numbers.
    EXPECT_EQ(shared.Count(), 5);
    EXPECT_EQ(shared.Of(0, 0, 0), shared.Of(0, 1, 0));
    EXPECT_NE(shared.Of(0, 0, 2), shared.Of(0, 1, 1));
    EXPECT_EQ(shared.At(shared.Of(0, 1, 1)).vertex, 3);
    // Slot 0 of refs is the texture coordinate's reference, counted from 1, so one is taken off
    // for GetAt.
    EXPECT_EQ(*model.m_texCoords.GetAt(shared.At(shared.Of(0, 1, 1)).refs[0] - 1),
              (C3dTexCoord{0.5f, 1}));
    EXPECT_EQ(shared.Of(0, 0, 3), -1); // a triangle has no fourth corner
    // Texture coordinates left aside: one vertex per vertex.
    EXPECT_EQ(CCornerVertices(model, {group}, CCornerVertices::Bit(CCornerData::color)).Count(), 4);
}
