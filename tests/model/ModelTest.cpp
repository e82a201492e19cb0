#include "TestSupport.h"
#include "model/ModelInline.h"
#include "model/Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
int Count(const CPagedPtrArray<int>& a)
{
    return a.GetSize();
}

C3dGroup* AddGroupWithTriangle(C3dModel& m, const char* name, C3dPoint a, C3dPoint b, C3dPoint c)
{
    C3dGroup* g = m.SetGroup(name, 96, 5);
    m.AddTriangle(a, b, c);
    return g;
}
} // namespace

TEST(PagedArray, RemoveAtShiftsDownAndBlocksAreAllocatedOnDemand)
{
    int values[6] = {0, 1, 2, 3, 4, 5};
    CPagedPtrArray<int> a;
    for (int& v : values)
        a.Add(&v);
    a.RemoveAt(2, 1);
    ASSERT_EQ(Count(a), 5);
    EXPECT_EQ(*a.GetAt(2), 3);
    EXPECT_EQ(*a.GetAt(4), 5);
    EXPECT_EQ(a.GetAt(5), nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
}

// Lists once ended at 102,000 elements; now only memory limits them.
TEST(PagedArray, ListsGrowPastTheOldCapacityAndElementsStayInPlace)
{
    static int values[3];
    CPagedPtrArray<int> a;
    CPagedArray<C3dPoint> points;
    const C3dPoint* first = nullptr;
    for (int i = 0; i < 250000; ++i)
    {
        ASSERT_EQ(a.Add(&values[i % 3]), i);
        ASSERT_EQ(points.Add(C3dPoint(static_cast<float>(i), 0, 0)), i);
        if (i == 0)
            first = points.GetAt(0);
    }
    EXPECT_EQ(a.GetAt(102000), &values[0]);
    EXPECT_EQ(a.GetAt(249999), &values[0]);
    EXPECT_EQ(a.GetAt(250000), nullptr);
    EXPECT_EQ(points.GetAt(0), first); // appending never moved an element
    EXPECT_EQ(points.GetAt(249999)->x, 249999.0f);
    EXPECT_EQ(points.GetAt(250000), nullptr);
    a.RemoveAt(0, 1);
    EXPECT_EQ(a.GetAt(0), &values[1]);
    EXPECT_EQ(a.GetAt(4095), &values[1]); // moved across a block boundary
    EXPECT_EQ(a.GetAt(249999), nullptr);
    points.RemoveAll();
    EXPECT_EQ(points.GetSize(), 0);
    EXPECT_EQ(points.GetAt(0), nullptr);
}

// A block made ahead is taken only where the next element needs a new block, and holds the
// elements that follow.
TEST(PagedArray, ABlockMadeAheadHoldsTheNextElements)
{
    using Points = CPagedArray<C3dPoint>;
    Points points;
    Points::Block block = Points::MakeBlock();
    ASSERT_NE(block, nullptr);
    const void* memory = block.get();
    points.Adopt(block);
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(points.Add(C3dPoint(1, 2, 3)), 0);
    EXPECT_EQ(static_cast<const void*>(points.GetAt(0)), memory);

    block = Points::MakeBlock();
    points.Adopt(block); // element 1 has its block: the caller keeps this one
    ASSERT_NE(block, nullptr);
    for (int i = 1; i < Points::kBlockSize; ++i)
        ASSERT_EQ(points.Add(C3dPoint(static_cast<float>(i), 0, 0)), i);
    memory = block.get();
    points.Adopt(block);
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(points.Add(C3dPoint(7, 8, 9)), Points::kBlockSize);
    EXPECT_EQ(static_cast<const void*>(points.GetAt(Points::kBlockSize)), memory);
    EXPECT_EQ(points.GetAt(Points::kBlockSize)->z, 9.0f);
    EXPECT_EQ(points.GetAt(0)->y, 2.0f);
}

TEST(Model, VerticesMergeWithinTheTolerance)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    EXPECT_EQ(m.AddVertex({1, 2, 3}), 0);
    EXPECT_EQ(m.AddVertex({1, 2, 3}), 0);
    EXPECT_EQ(m.AddVertex({0, 0, 0}), 1);
    EXPECT_EQ(m.AddVertex({5e-7f, 0, 0}), 1); // same bucket, within 1e-6
    EXPECT_EQ(m.AddVertex({2e-6f, 0, 0}), 2);
    EXPECT_EQ(m.VertexCount(), 3);
    m.ReleaseVertexHash();
    EXPECT_EQ(m.FindVertex({1, 2, 3}), -1); // the hash forgets, the vertices stay
    EXPECT_EQ(m.VertexCount(), 3);
}

TEST(Model, HashBucketStaysInRangeForAnyCoordinates)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const C3dPoint kPoints[] = {{0, 0, 0},        {3e38f, 3e38f, 3e38f}, {-3e38f, 0, 0},
                                {inf, 0, 0},      {0, -inf, 0},          {nan, 1, 2},
                                {1e10f, 1e9f, 0}, {-1, -2, -3}};
    for (const C3dPoint& p : kPoints)
    {
        const int bucket = C3dModel::HashPoint(p);
        EXPECT_GE(bucket, 0);
        EXPECT_LE(bucket, 1000);
    }
    EXPECT_EQ(C3dModel::HashPoint({5e-7f, 0, 0}), 0);
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    EXPECT_EQ(m.AddVertex({nan, 0, 0}), 0);
    EXPECT_EQ(m.AddVertex({inf, 0, 0}), 1);
}

TEST(Model, TrianglesShareVerticesAndDegenerateOnesAddNothing)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.AddTriangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(m.PolygonCount(), 2);
    m.AddTriangle({5, 5, 5}, {6, 6, 6}, {5, 5, 5}); // p1 equals p3
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(m.PolygonCount(), 2);
    m.AddQuad({0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}); // quads are not tested
    EXPECT_EQ(m.PolygonCount(), 3);
    const C3dPolygon* quad = m.m_currentGroup->m_polygons.GetAt(2);
    EXPECT_EQ(quad->GetCount(), 4);
    EXPECT_EQ(quad->GetVertexIndex(0), quad->GetVertexIndex(1));
}

TEST(Model, SetGroupSelectsByNameOrByColour)
{
    CRecordingModel m;
    C3dGroup* a = m.SetGroup("part", 3, 5);
    C3dGroup* again = m.SetGroup("part", 7, 1);
    EXPECT_EQ(a, again);
    EXPECT_EQ(m.GroupCount(), 1);
    EXPECT_EQ(a->m_colorIndex, 3);
    EXPECT_EQ(a->m_textureIndex, 5);
    EXPECT_EQ(a->m_drawInColor, 1);
    EXPECT_EQ(m.m_currentGroup, a);

    C3dGroup* red = m.SetGroup(nullptr, 96, 5);
    EXPECT_EQ(red->m_name, "Red");
    EXPECT_EQ(m.SetGroup(nullptr, 96, 2), red); // texture is not looked at
    EXPECT_EQ(m.GroupCount(), 2);
}

TEST(Model, PolygonCornersOutsideTheVertexListNameNoVertex)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddVertex({0, 0, 0});
    m.AddVertex({1, 0, 0});
    m.AddPolygon(new C3dPolygon(&m, 0, 1, 2));
    m.AddPolygon(new C3dPolygon(&m, 1, 2, 9));
    const C3dPolygon* p = m.m_currentGroup->m_polygons.GetAt(0);
    EXPECT_EQ(p->GetVertexIndex(0), -1);
    EXPECT_EQ(p->GetVertex(0), nullptr);
    EXPECT_EQ(p->GetVertexIndex(3), -1); // beyond the corner count
    EXPECT_EQ(m.m_currentGroup->m_polygons.GetAt(1)->GetVertex(2), nullptr);
    m.BuildVertexPolygonXRef();
    EXPECT_EQ(m.m_vertexPolygons.GetAt(0)->m_count, 2);
    EXPECT_EQ(m.m_vertexPolygons.GetAt(1)->m_count, 2);
    m.CalculateNormals(); // never reads through the missing corners
    EXPECT_EQ(Length(p->GetNormal()), 0.0f);
}

TEST(Model, ClearResetsViewSettingsAndKeepsUserSettings)
{
    CRecordingModel m;
    m.m_zoom = 3;
    m.m_outputScale = 7;
    m.m_smoothingAngle = 30;
    m.m_normalsInOrder = 0;
    AddGroupWithTriangle(m, "g", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.FinishRead();
    m.Clear(true);
    EXPECT_EQ(m.VertexCount(), 0);
    EXPECT_EQ(m.GroupCount(), 0);
    EXPECT_EQ(m.m_vertexNormals.GetSize(), 0);
    EXPECT_EQ(m.m_currentGroup, nullptr);
    EXPECT_EQ(m.m_zoom, 0.75f);
    EXPECT_EQ(m.m_normalsValid, 0);
    EXPECT_EQ(m.m_smoothingAngle, 30);
    EXPECT_EQ(m.m_normalsInOrder, 0);
    EXPECT_EQ(m.m_status.back(), "Clear Data Complete");
    EXPECT_GT(m.m_updates, 0);
}

TEST(Model, RemoveEmptyGroupsLeavesOnlyGroupsWithPolygons)
{
    CRecordingModel m;
    m.SetGroup("empty", 96, 5);
    EXPECT_EQ(m.GroupCount(), 1);
    m.RemoveEmptyGroups();
    EXPECT_EQ(m.GroupCount(), 0);
    EXPECT_EQ(m.m_currentGroup, nullptr);
}

// The hash grows with the model; what it merges, and with which vertex, must stay what the
// 1001 buckets of HashPoint give: the newest equal vertex of the point's own bucket.
TEST(Model, VertexMergingMatchesThe1001BucketRuleAsTheHashGrows)
{
    struct CReference
    {
        std::vector<C3dPoint> vertices;
        std::vector<std::vector<int>> buckets = std::vector<std::vector<int>>(1001);
        int Add(const C3dPoint& p)
        {
            std::vector<int>& bucket = buckets[C3dModel::HashPoint(p)];
            for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
                if (vertices[*it] == p)
                    return *it;
            vertices.push_back(p);
            bucket.push_back(static_cast<int>(vertices.size()) - 1);
            return bucket.back();
        }
    };
    CReference reference;
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    // A grid with points 0.7e-6 apart along x: neighbours merge or not depending on what came
    // first, points near 1e-6 apart test the tolerance, and far points the wide keys.
    std::mt19937 next(12345);
    for (int i = 0; i < 300000; ++i)
    {
        const unsigned r = next();
        auto jitter = [&next]
        { return static_cast<float>(static_cast<int>(next() % 5) - 2) * 7e-7f; };
        C3dPoint p(static_cast<float>(r % 64) * 0.125f + jitter(),
                   static_cast<float>(next() % 128) * 0.25f + jitter(),
                   static_cast<float>(next() % 32));
        if (i % 1000 == 0)
            p = C3dPoint(1e9f + static_cast<float>(r % 7) * 64.0f, -3e8f, 2e7f);
        ASSERT_EQ(m.AddVertex(p), reference.Add(p)) << "point " << i;
    }
    EXPECT_EQ(m.VertexCount(), static_cast<int>(reference.vertices.size()));
    EXPECT_GT(m.VertexCount(), 102000); // once the old capacity, now no limit
    EXPECT_TRUE(m.m_errors.empty());

    // Vertices moved while the hash holds them: buckets stay those of the points as added,
    // equality is that of the vertices as they are now.
    m.MirrorX(false);
    for (C3dPoint& v : reference.vertices)
        v.x = -v.x;
    for (int i = 0; i < 2000; ++i)
    {
        const C3dPoint p = i % 2 ? reference.vertices[next() % reference.vertices.size()]
                                 : C3dPoint(static_cast<float>(next() % 64) * -0.125f, 0, 1);
        ASSERT_EQ(m.AddVertex(p), reference.Add(p)) << "moved, point " << i;
    }

    // Equal to both; the newer one wins.
    CRecordingModel two;
    two.SetGroup("g", 96, 5);
    EXPECT_EQ(two.AddVertex({0, 0, 0}), 0);
    EXPECT_EQ(two.AddVertex({1.5e-6f, 0, 0}), 1);
    EXPECT_EQ(two.FindVertex({8e-7f, 0, 0}), 1);
}

// One vertex in 40,000 triangles: its list once stopped at 32,767 and every polygon joined
// it by copying the whole list.
TEST(Model, AVertexSharedByManyPolygonsListsThemAllInOrder)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    constexpr int kFan = 40000;
    for (int k = 0; k < kFan; ++k)
    {
        const float a = static_cast<float>(k) * 1e-4f, b = static_cast<float>(k + 1) * 1e-4f;
        m.AddTriangle({0, 0, 0}, {std::cos(a), std::sin(a), 0}, {std::cos(b), std::sin(b), 0});
    }
    m.AddQuad({5, 5, 5}, {6, 5, 5}, {5, 5, 5}, {5, 6, 5}); // a corner twice: listed once
    m.BuildVertexPolygonXRef();
    const C3dVertexPolygons* centre = m.m_vertexPolygons.GetAt(0);
    ASSERT_EQ(centre->m_count, kFan);
    EXPECT_EQ(centre->m_polygons[0], m.m_currentGroup->m_polygons.GetAt(0));
    EXPECT_EQ(centre->m_polygons[kFan - 1], m.m_currentGroup->m_polygons.GetAt(kFan - 1));
    const int quadCorner = m.m_currentGroup->m_polygons.GetAt(kFan)->GetVertexIndex(0);
    EXPECT_EQ(m.m_vertexPolygons.GetAt(quadCorner - 1)->m_count, 1);
    m.CalculateNormals();
    const C3dPoint n = *m.m_vertexNormals.GetAt(0);
    EXPECT_NEAR(n.z, -1.0f, 1e-6f);
}

TEST(Model, LongMessagesAreCutAt255Characters)
{
    struct CCapture : CStderrMessages
    {
        std::string last;
        void Error(const char* text) override { last = text; }
    } m;
    const std::string name(1000, 'n');
    m.ErrorMessage("%s", name.c_str());
    EXPECT_EQ(m.last.size(), 255u);
}

TEST(Geometry, CenterAndUnitizeGiveTheStatedFigures)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddTriangle({1, 2, 3}, {3, 6, 9}, {2, 2, 3});
    m.m_outputScale = 2;
    m.Center(false);
    const C3dVertex* a = m.m_vertices.GetAt(0);
    const C3dVertex* b = m.m_vertices.GetAt(1);
    EXPECT_FLOAT_EQ(a->x, -2);
    EXPECT_FLOAT_EQ(a->y, -4);
    EXPECT_FLOAT_EQ(a->z, -6);
    EXPECT_FLOAT_EQ(b->x, 2);
    EXPECT_FLOAT_EQ(b->z, 6);
    EXPECT_EQ(m.m_outputScale, 1.0f);
    m.Unitize(true, false);
    EXPECT_FLOAT_EQ(m.m_outputScale, std::sqrt(56.0f));
    EXPECT_FLOAT_EQ(Length(*a), 1.0f);
    EXPECT_TRUE(m.m_modified);
}

// The scale is the model's own size, however large or small: the writers give back the model
// as it was read. Past the float range it is kept in double.
TEST(Geometry, UnitizeKeepsTheModelsOwnSizeAsItsScale)
{
    const struct
    {
        float size;
        double scale;
    } kCases[] = {{1000, 1000}, {0.00001f, 0.00001f}, {3, 3}, {3e38f, 3e38f}};
    for (const auto& c : kCases)
    {
        CRecordingModel m;
        m.SetGroup("g", 96, 5);
        m.AddTriangle({c.size, c.size, 0}, {0, c.size, 0}, {c.size, 0, 0});
        m.Unitize(true, false);
        EXPECT_NEAR(m.m_outputScale / (c.scale * std::sqrt(2.0)), 1.0, 1e-6) << c.size;
        EXPECT_FLOAT_EQ(Length(*m.m_vertices.GetAt(0)), 1.0f);
    }
}

// A range is found from the first point on, not from +-1e20; centred in double where a float
// overflows, in float elsewhere (the same bits as always).
TEST(Geometry, RangeAndCentreOfModelsPastTheFloatRange)
{
    CRecordingModel far;
    far.SetGroup("g", 96, 5);
    far.AddTriangle({5e20f, 5e20f, 5e20f}, {6e20f, 5e20f, 5e20f}, {5e20f, 6e20f, 5e20f});
    far.ComputeRange();
    EXPECT_EQ(far.m_minX, 5e20f);
    EXPECT_EQ(far.m_maxX, 6e20f);
    EXPECT_EQ(far.m_minZ, 5e20f);
    EXPECT_EQ(far.m_maxZ, 5e20f);

    CRecordingModel wide;
    wide.SetGroup("g", 96, 5);
    wide.AddTriangle({-3e38f, 0, 0}, {3e38f, 0, 0}, {0, 3e38f, 0});
    wide.FinishRead();
    EXPECT_TRUE(wide.m_errors.empty());
    EXPECT_NEAR(wide.m_outputScale / std::sqrt(11.25e76), 1.0, 1e-6);
    for (int i = 0; i < wide.VertexCount(); ++i)
    {
        const C3dVertex& v = *wide.m_vertices.GetAt(i);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
    }
    // Centred on (0, 1.5e38, 0).
    EXPECT_NEAR(wide.m_vertices.GetAt(1)->x * wide.m_outputScale / 3e38, 1.0, 1e-6);
    EXPECT_NEAR(wide.m_vertices.GetAt(2)->y * wide.m_outputScale / 1.5e38, 1.0, 1e-6);
}

TEST(Geometry, InactiveGroupsDoNotCountButAreMoved)
{
    CRecordingModel m;
    AddGroupWithTriangle(m, "a", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    C3dGroup* ignored = AddGroupWithTriangle(m, "b", {10, 10, 10}, {11, 10, 10}, {10, 11, 10});
    ignored->m_active = 0;
    m.ComputeRange();
    EXPECT_EQ(m.m_maxX, 1);
    m.Center(false);
    EXPECT_FLOAT_EQ(m.m_vertices.GetAt(3)->x, 9.5f);
}

// A read finds Unitize's radius while centring: the same figures as the two steps one after the
// other, with the farthest vertex in an inactive group, a vertex no polygon names and a corner
// past the vertex list.
TEST(Geometry, FinishReadCentresAndSizesAsCenterThenUnitize)
{
    auto build = [](C3dModel& m)
    {
        AddGroupWithTriangle(m, "a", {0, -0.0f, 1}, {3, 0, 0.5f}, {0, 2, -1});
        m.AddQuad({1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1});
        m.m_currentGroup->m_polygons.GetAt(1)->m_index[3] = 99;
        m.AddVertex({-7, 5, 5});
        AddGroupWithTriangle(m, "b", {40, 40, 40}, {41, 40, 40}, {40, 41, 40})->m_active = 0;
    };
    CRecordingModel read, stepped;
    build(read);
    build(stepped);
    read.m_outputScale = stepped.m_outputScale = 3;
    read.FinishRead();
    stepped.m_outputScale = 1;
    stepped.Center(false);
    stepped.Unitize(true, false);
    ASSERT_EQ(read.VertexCount(), stepped.VertexCount());
    for (int i = 0; i < read.VertexCount(); ++i)
        EXPECT_EQ(
            std::memcmp(read.m_vertices.GetAt(i), stepped.m_vertices.GetAt(i), sizeof(C3dVertex)),
            0)
            << i;
    EXPECT_EQ(read.m_outputScale, stepped.m_outputScale);
    EXPECT_NE(read.m_outputScale, 1.0f);
}

// A least or greatest that is zero in both signs has the sign of the first corner with it, in
// the corners' order, whatever order the vertices were added in.
TEST(Geometry, RangeKeepsTheSignOfTheFirstCornersZero)
{
    for (const bool minusFirst : {true, false})
    {
        CRecordingModel m;
        m.SetGroup("g", 96, 5);
        m.AddVertex({0.0f, 0.0f, 5});
        m.AddVertex({-0.0f, -0.0f, 6});
        m.AddVertex({-3, 4, 7});
        m.AddPolygon(minusFirst ? C3dPolygon(&m, 2, 1, 3) : C3dPolygon(&m, 1, 2, 3));
        m.ComputeRange();
        EXPECT_EQ(std::signbit(m.m_maxX), minusFirst);
        EXPECT_EQ(std::signbit(m.m_minY), minusFirst);
        EXPECT_EQ(m.m_minX, -3);
        EXPECT_EQ(m.m_maxZ, 7);
    }
}

TEST(Geometry, RangeOfAnEmptyModelIsZero)
{
    CRecordingModel m;
    m.ComputeRange();
    EXPECT_EQ(m.m_minX, 0);
    EXPECT_EQ(m.m_maxZ, 0);
}

TEST(Geometry, PositiveAnglesTurnClockwiseSeenFromTheAxis)
{
    const struct
    {
        char axis;
        C3dPoint from, to;
    } kCases[] = {
        {'x', {0, 1, 0}, {0, 0, -1}}, {'y', {1, 0, 0}, {0, 0, 1}}, {'z', {1, 0, 0}, {0, -1, 0}}};
    for (const auto& c : kCases)
    {
        CRecordingModel m;
        m.SetGroup("g", 96, 5);
        m.AddVertex(c.from);
        if (c.axis == 'x')
            m.RotateX(90, false);
        else if (c.axis == 'y')
            m.RotateY(90, false);
        else
            m.RotateZ(90, false);
        const C3dVertex* v = m.m_vertices.GetAt(0);
        EXPECT_NEAR(v->x, c.to.x, 1e-5) << c.axis;
        EXPECT_NEAR(v->y, c.to.y, 1e-5) << c.axis;
        EXPECT_NEAR(v->z, c.to.z, 1e-5) << c.axis;
    }
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddVertex({1, 2, 3});
    m.RotateX(0, false);
    EXPECT_EQ(m.m_vertices.GetAt(0)->y, 2);
    EXPECT_TRUE(m.m_modified);
    EXPECT_EQ(m.m_status[0], "Rotating Object 0.00 Degrees on the X Axis");
    m.MirrorY(false);
    EXPECT_EQ(m.m_vertices.GetAt(0)->y, -2);
}

TEST(Geometry, DegreesBecomeRadiansThroughOneFactor)
{
    // t = a * (3.14159 / 180); taking a * 3.14159 first and then / 180 rounds this angle's
    // cosine to the neighbouring float.
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddVertex({1, 0, 0});
    m.RotateZ(90.0258102f, false);
    EXPECT_EQ(m.m_vertices.GetAt(0)->x, -0x1.d6f6d8p-12f);
}

TEST(Geometry, AngleBetweenPoints)
{
    EXPECT_EQ(Angle({0, 0, 0}, {1, 2, 3}), 0);
    EXPECT_EQ(Angle({1, 2, 3}, {-1, -2, -3}), 180);
    EXPECT_NEAR(Angle({1, 0, 0}, {0, 1, 0}), 90, 1e-3);
}

// The smoothing test answers as Angle(a, b) < limit does, also for the pairs whose angle is
// within a few float steps of the limit and for vectors that are empty, huge, tiny or not
// finite.
TEST(Geometry, AngleBelowAnswersAsTheAngleDoes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float kLimits[] = {0,  1e-30f, 0.01f,   1,   45,  69.99f, 70,
                             90, 120,    179.99f, 180, 200, -5,     nan};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-1, 1);
    for (const float limit : kLimits)
    {
        const CAngleBelow below(limit);
        int wrong = 0;
        auto check = [&](const C3dPoint& a, const C3dPoint& b)
        { wrong += below(a, b) != (Angle(a, b) < limit); };
        // Around the limit: b turned from a by the limit, float step by float step.
        const double turn = (std::isnan(limit) ? 45.0 : limit) * (kPi / 180);
        float c = static_cast<float>(std::cos(turn));
        for (int step = 0; step < 400; ++step)
            c = std::nextafter(c, -2.0f);
        for (int step = 0; step < 800; ++step, c = std::nextafter(c, 2.0f))
        {
            const float s = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - double(c) * c)));
            check({1, 0, 0}, {c, s, 0});
            check({2.5f, 0, 0}, {c * 0.3f, s * 0.3f, 0});
        }
        for (int i = 0; i < 20000; ++i)
            check({any(random), any(random), any(random)}, {any(random), any(random), any(random)});
        const C3dPoint kOdd[] = {
            {0, 0, 0},   {1e30f, -2e30f, 3e30f}, {1e-30f, 2e-30f, 0}, {1e-45f, 0, 0}, {inf, 0, 0},
            {nan, 1, 0}, {-1, -1e-8f, 0},        {1, 1e-8f, 0}};
        for (const C3dPoint& a : kOdd)
            for (const C3dPoint& b : kOdd)
                check(a, b);
        EXPECT_EQ(wrong, 0) << limit;
    }
}

TEST(Normals, DirectionFollowsCornerOrderAndTheSetting)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.BuildVertexPolygonXRef();
    m.CalculateNormals();
    const C3dPolygon* p = m.m_currentGroup->m_polygons.GetAt(0);
    EXPECT_EQ(p->GetNormal().z, -1);
    EXPECT_EQ(p->GetVertexNormal(0)->z, -1);
    m.m_normalsInOrder = 0;
    m.CalculateNormals();
    EXPECT_EQ(p->GetNormal().z, 1);
    EXPECT_EQ(p->GetVertexNormal(2)->z, 1);
    EXPECT_EQ(m.m_vertexNormals.GetSize(), 3); // reused, not appended again
}

TEST(Normals, SmoothingAngleDecidesWhichPolygonsJoin)
{
    // Two triangles at 90 degrees along the edge (0,0,0)-(1,0,0).
    const struct
    {
        float angle;
        float expectY, expectZ; // normal of the shared vertex 0
    } kCases[] = {{70, 0, -1},
                  {100, static_cast<float>(-M_SQRT1_2), static_cast<float>(-M_SQRT1_2)},
                  {0, 0, 0}};
    for (const auto& c : kCases)
    {
        CRecordingModel m;
        m.m_smoothingAngle = c.angle;
        m.SetGroup("g", 96, 5);
        m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); // normal (0, 0, -1)
        m.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}); // normal (0, -1, 0)
        m.BuildVertexPolygonXRef();
        m.CalculateNormals();
        const C3dPoint* n = m.m_vertexNormals.GetAt(0);
        EXPECT_NEAR(n->y, c.expectY, 1e-6) << c.angle;
        EXPECT_NEAR(n->z, c.expectZ, 1e-6) << c.angle;
        EXPECT_EQ(Length(m.m_currentGroup->m_polygons.GetAt(1)->GetNormal()), 1.0f);
    }
}

// Large enough for the cross reference and the normals to be worked on several threads: each
// vertex lists its polygons in the one order, each polygon's normal is what its own calculation
// gives, each vertex's what a walk over its polygons gives, bit for bit.
TEST(Normals, ALargeModelGetsTheListsAndNormalsOfOnePolygonAndVertexAtATime)
{
    CRecordingModel m;
    m.SetGroup("a", 96, 5);
    constexpr int kSide = 160;
    auto at = [](int i, int j)
    {
        const float h =
            4.0f * std::sin(static_cast<float>(i) * 1.1f) * std::cos(static_cast<float>(j) * 0.7f);
        return C3dPoint(static_cast<float>(i), h, static_cast<float>(j));
    };
    for (int i = 0; i < kSide; ++i)
    {
        if (i == kSide / 2)
            m.SetGroup("b", 96, 5);
        for (int j = 0; j < kSide; ++j)
            if ((i + j) % 3 != 0)
                m.AddQuad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            else
            {
                m.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                m.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
    }
    m.BuildVertexPolygonXRef();
    // Each vertex lists its polygons last group first, each polygon once.
    std::vector<std::vector<const C3dPolygon*>> lists(static_cast<std::size_t>(m.VertexCount()));
    for (int g = m.GroupCount() - 1; g >= 0; --g)
        for (int p = 0; p < m.m_groups.GetAt(g)->m_polygons.GetSize(); ++p)
        {
            const C3dPolygon* polygon = m.m_groups.GetAt(g)->m_polygons.GetAt(p);
            for (int corner = 0; corner < polygon->GetCount(); ++corner)
            {
                auto& list = lists[static_cast<std::size_t>(polygon->GetVertexIndex(corner) - 1)];
                if (list.empty() || list.back() != polygon)
                    list.push_back(polygon);
            }
        }
    int misplaced = 0;
    for (int i = 0; i < m.VertexCount(); ++i)
    {
        const C3dVertexPolygons* record = m.m_vertexPolygons.GetAt(i);
        misplaced += !std::equal(lists[static_cast<std::size_t>(i)].begin(),
                                 lists[static_cast<std::size_t>(i)].end(), record->m_polygons,
                                 record->m_polygons + record->m_count);
    }
    EXPECT_EQ(misplaced, 0);
    auto same = [](const C3dPoint& a, const C3dPoint& b)
    { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const float angle : {70.0f, 20.0f}) // the second pass writes over the first
    {
        m.m_smoothingAngle = angle;
        m.m_normalsInOrder = angle > 50.0f;
        m.CalculateNormals();
        int wrong = 0, joined = 0, apart = 0;
        for (int g = 0; g < m.GroupCount(); ++g)
            for (int p = 0; p < m.m_groups.GetAt(g)->m_polygons.GetSize(); ++p)
            {
                const C3dPolygon* polygon = m.m_groups.GetAt(g)->m_polygons.GetAt(p);
                C3dPolygon alone = *polygon;
                alone.CalculateNormal(m.m_normalsInOrder != 0);
                wrong += !same(alone.GetNormal(), polygon->GetNormal());
            }
        for (int i = 0; i < m.VertexCount(); ++i)
        {
            const C3dVertexPolygons* record = m.m_vertexPolygons.GetAt(i);
            C3dPoint sum;
            for (int k = 0; k < record->m_count; ++k)
            {
                const C3dPoint& normal = record->m_polygons[k]->GetNormal();
                const bool join = Angle(sum, normal) < angle;
                (join ? joined : apart) += k > 0;
                if (join)
                    sum = sum + normal;
            }
            wrong += !same(Normalize(sum), *m.m_vertexNormals.GetAt(i));
        }
        EXPECT_EQ(wrong, 0) << angle;
        EXPECT_GT(joined, 0) << angle;
        EXPECT_GT(apart, 0) << angle;
    }
    EXPECT_EQ(m.m_vertexNormals.GetSize(), m.VertexCount());
}

TEST(Normals, FinishReadCentresScalesAndMarksUnmodified)
{
    CRecordingModel m;
    m.SetGroup("empty", 96, 5);
    AddGroupWithTriangle(m, "g", {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    m.m_modified = true;
    m.FinishRead();
    EXPECT_EQ(m.GroupCount(), 1);
    EXPECT_EQ(m.m_normalsValid, 1);
    EXPECT_FLOAT_EQ(m.m_outputScale, std::sqrt(8.0f));
    EXPECT_FALSE(m.m_modified);
    EXPECT_EQ(m.m_status.back(), "File Read Finished");
    EXPECT_EQ(m.m_waitDepth, -1); // FinishRead ends the wait the reader began
}

TEST(Model, MergingComparesWithWhereVerticesAreNow)
{
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    m.AddTriangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    m.Center(false); // (0,0,0) is now (-1,-1,0): its old coordinates name nothing any more
    EXPECT_EQ(m.AddVertex({0, 0, 0}), 3);
    EXPECT_EQ(m.VertexCount(), 4);
}

// Two points closer than 1e-6 merge wherever they lie against the cells of the hash: an
// equal pair once stayed two vertices where the older lay just below a cell's edge.
TEST(Model, EqualPointsMergeOnEitherSideOfACellEdge)
{
    for (const float base : {1.0f, 0.0f, -1.0f, 0.5f, 3.0f, 1.0f / 1024, 100.0f / 1024})
        for (int a = -40; a <= 40; ++a)
            for (const float apart : {0.3e-6f, 0.8e-6f, 0.95e-6f, -0.8e-6f})
            {
                const C3dPoint p(base + static_cast<float>(a) * 1e-7f, 5.25f, -0.0f);
                const C3dPoint q(p.x + apart, p.y, p.z);
                CRecordingModel m;
                m.SetGroup("g", 96, 5);
                ASSERT_EQ(m.AddVertex(p), 0);
                const bool merges = p == q && C3dModel::HashPoint(p) == C3dModel::HashPoint(q);
                ASSERT_EQ(m.AddVertex(q), merges ? 0 : 1)
                    << "base " << base << " a " << a << " apart " << apart;
            }
}

TEST(Model, MergingPicksTheNewestMatchInTheBucket)
{
    // Reference: of the vertices hashed to the query's bucket, the newest one within 1e-6.
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    std::vector<C3dPoint> added;
    std::vector<int> buckets;
    unsigned seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % 64;
    };
    for (int i = 0; i < 20000; ++i)
    {
        // Points on a coarse grid with offsets near the tolerance, so matches chain and overlap.
        const float step = 1e-6f * 0.6f;
        const C3dPoint p(static_cast<float>(next() % 4) + step * static_cast<float>(next() % 5),
                         static_cast<float>(next() % 3),
                         -0.0f + step * static_cast<float>(next() % 3));
        const int bucket = C3dModel::HashPoint(p);
        int expected = -1;
        for (int k = static_cast<int>(added.size()) - 1; k >= 0 && expected < 0; --k)
            if (buckets[k] == bucket && added[k] == p)
                expected = k;
        const int got = m.AddVertex(p);
        if (expected >= 0)
        {
            ASSERT_EQ(got, expected) << i;
        }
        else
        {
            ASSERT_EQ(got, static_cast<int>(added.size())) << i;
            added.push_back(p);
            buckets.push_back(bucket);
        }
    }
    EXPECT_GT(added.size(), 20u);
}

TEST(Utf8Text, BytesThatAreNotUtf8AreTakenAsLatin1)
{
    const struct
    {
        std::string in, out;
    } kCases[] = {
        {"plain", "plain"},
        {"W\xc3\xbcrfel", "W\xc3\xbcrfel"},                       // UTF-8 already
        {"W\xfcrfel", "W\xc3\xbcrfel"},                           // Latin-1
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                         // an overlong form
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},             // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"}, // past U+10FFFF
        {"\xe2\x82", "\xc3\xa2\xc2\x82"},                         // cut short
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                 // four bytes, kept
    };
    for (const auto& c : kCases)
    {
        EXPECT_EQ(Utf8OrLatin1(c.in), c.out) << c.in;
        EXPECT_TRUE(IsUtf8(Utf8OrLatin1(c.in)));
    }
}

// Readers refuse what is not finite; a model that still holds it when the read ends (made by
// a transform of finite numbers) is refused as a whole rather than centred into NaN.
TEST(Geometry, AReadWhoseExtentIsNotFiniteIsRefused)
{
    for (const float bad :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        CRecordingModel m;
        m.SetGroup("g", 96, 5);
        const int a = m.AddNewVertex({0, 0, 0}) + 1, b = m.AddNewVertex({1, 0, 0}) + 1,
                  c = m.AddNewVertex({0, bad, 0}) + 1;
        m.AddPolygon(C3dPolygon(&m, a, b, c));
        m.FinishRead();
        EXPECT_EQ(m.m_errors,
                  std::vector<std::string>{"the model's extent is not a finite number"});
        EXPECT_EQ(m.VertexCount(), 0);
        EXPECT_EQ(m.PolygonCount(), 0);
    }
}
