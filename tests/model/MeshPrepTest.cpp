#include "TestSupport.h"
#include "model/MeshPlacement.h"
#include "model/MeshRepair.h"
#include "model/MeshSimplify.h"
#include "model/MeshTopology.h"
#include "model/MeshWeld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace
{
struct CTri
{
    int a, b, c;
};

// The unit cube's corners and its twelve triangles, counter-clockwise seen from outside.
const C3dPoint kCube[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<CTri> kCubeFaces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                      {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                      {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// A model as a reader leaves it. `shared`: the triangles name one list of corners; otherwise
// every triangle has three vertices of its own, as an STL file has them.
void Build(C3dModel& model, const std::vector<C3dPoint>& points, const std::vector<CTri>& tris,
           bool shared = true)
{
    model.SetGroup("mesh", 0, 0);
    if (shared)
        for (const C3dPoint& p : points)
            model.m_vertices.Add(C3dVertex(p));
    for (const CTri& t : tris)
    {
        int i[3] = {t.a, t.b, t.c};
        if (!shared)
            for (int& k : i)
                k = model.m_vertices.Add(C3dVertex(points[static_cast<std::size_t>(k)]));
        model.AddPolygon(C3dPolygon(&model, i[0] + 1, i[1] + 1, i[2] + 1));
    }
    model.FinishRead();
}

std::vector<C3dPoint> CubePoints()
{
    return {std::begin(kCube), std::end(kCube)};
}

CMeshStats Stats(const C3dModel& model)
{
    return ComputeMeshStats(model);
}

double Volume(const C3dModel& model)
{
    const double s = model.m_outputScale;
    return Stats(model).volume * s * s * s;
}

// A torus about z: nu segments around the ring of radius R, nv around the tube of radius r.
void BuildTorus(C3dModel& model, int nu, int nv, double R, double r)
{
    std::vector<C3dPoint> points;
    std::vector<CTri> tris;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const double th = 2 * M_PI * i / nu, ph = 2 * M_PI * j / nv, w = R + r * std::cos(ph);
            points.emplace_back(static_cast<float>(w * std::cos(th)),
                                static_cast<float>(w * std::sin(th)),
                                static_cast<float>(r * std::sin(ph)));
            const int a = i * nv + j, b = (i + 1) % nu * nv + j,
                      c = (i + 1) % nu * nv + (j + 1) % nv, d = i * nv + (j + 1) % nv;
            tris.push_back({a, b, c});
            tris.push_back({a, c, d});
        }
    Build(model, points, tris);
}

// The distance from p to the triangle abc.
double PointTriangle(const double p[3], const double a[3], const double b[3], const double c[3])
{
    auto sub = [](const double* x, const double* y, double* out)
    {
        for (int k = 0; k < 3; ++k)
            out[k] = x[k] - y[k];
    };
    auto dot = [](const double* x, const double* y)
    { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    double ab[3], ac[3], ap[3], bp[3], cp[3];
    sub(b, a, ab);
    sub(c, a, ac);
    sub(p, a, ap);
    // The nearest point by the Voronoi regions of the corners, sides and face.
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    double q[3];
    auto at = [&](double v, double w)
    {
        for (int k = 0; k < 3; ++k)
            q[k] = a[k] + v * ab[k] + w * ac[k];
    };
    sub(p, b, bp);
    sub(p, c, cp);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp), d5 = dot(ab, cp), d6 = dot(ac, cp);
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d1 <= 0 && d2 <= 0)
        at(0, 0);
    else if (d3 >= 0 && d4 <= d3)
        at(1, 0);
    else if (d6 >= 0 && d5 <= d6)
        at(0, 1);
    else if (vc <= 0 && d1 >= 0 && d3 <= 0)
        at(d1 / (d1 - d3), 0);
    else if (vb <= 0 && d2 >= 0 && d6 <= 0)
        at(0, d2 / (d2 - d6));
    else if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        at(1 - w, w);
    }
    else
    {
        const double denom = 1 / (va + vb + vc);
        at(vb * denom, vc * denom);
    }
    double d[3];
    sub(p, q, d);
    return std::sqrt(dot(d, d));
}

// The largest distance from a sample of points to the nearest triangle of a mesh, both in the
// model's coordinates; the mesh's triangles are sorted into cells of `cell` for the search.
double FarthestFrom(const std::vector<std::array<double, 3>>& samples,
                    const std::vector<std::array<double, 9>>& triangles, double cell)
{
    struct CHash
    {
        std::size_t operator()(const std::array<long, 3>& c) const
        {
            return static_cast<std::size_t>(c[0] * 73856093L ^ c[1] * 19349663L ^ c[2] * 83492791L);
        }
    };
    std::unordered_map<std::array<long, 3>, std::vector<std::size_t>, CHash> cells;
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
        long lo[3], hi[3];
        for (int k = 0; k < 3; ++k)
        {
            const double* v = triangles[t].data();
            lo[k] = static_cast<long>(std::floor(std::min({v[k], v[3 + k], v[6 + k]}) / cell));
            hi[k] = static_cast<long>(std::floor(std::max({v[k], v[3 + k], v[6 + k]}) / cell));
        }
        for (long x = lo[0]; x <= hi[0]; ++x)
            for (long y = lo[1]; y <= hi[1]; ++y)
                for (long z = lo[2]; z <= hi[2]; ++z)
                    cells[{x, y, z}].push_back(t);
    }
    double farthest = 0;
    for (const auto& p : samples)
    {
        double nearest = 1e300;
        const long c[3] = {static_cast<long>(std::floor(p[0] / cell)),
                           static_cast<long>(std::floor(p[1] / cell)),
                           static_cast<long>(std::floor(p[2] / cell))};
        // The cells around the point: a triangle within one cell's width lies in one of them.
        for (long x = c[0] - 1; x <= c[0] + 1; ++x)
            for (long y = c[1] - 1; y <= c[1] + 1; ++y)
                for (long z = c[2] - 1; z <= c[2] + 1; ++z)
                    if (const auto found = cells.find({x, y, z}); found != cells.end())
                        for (const std::size_t t : found->second)
                        {
                            const double* v = triangles[t].data();
                            nearest = std::min(nearest, PointTriangle(p.data(), v, v + 3, v + 6));
                        }
        farthest = std::max(farthest, std::min(nearest, cell));
    }
    return farthest;
}

std::vector<std::array<double, 9>> Triangles(const C3dModel& model)
{
    std::vector<std::array<double, 9>> out;
    for (const CFaceCorners& face : CollectFaces(model, -1))
        for (int k = 1; k + 1 < face.count; ++k)
        {
            std::array<double, 9> t{};
            const int corners[3] = {face.vertex[0], face.vertex[k], face.vertex[k + 1]};
            for (int i = 0; i < 3; ++i)
            {
                const C3dVertex& v = model.m_vertices.At(corners[i]);
                t[3 * i] = v.x;
                t[3 * i + 1] = v.y;
                t[3 * i + 2] = v.z;
            }
            out.push_back(t);
        }
    return out;
}

// Points over a mesh's triangles: the corners and centre of each, and the middle of each side.
std::vector<std::array<double, 3>> Samples(const std::vector<std::array<double, 9>>& triangles)
{
    std::vector<std::array<double, 3>> out;
    for (const auto& t : triangles)
    {
        const double w[7][3] = {{1, 0, 0},   {0, 1, 0},   {0, 0, 1},  {1. / 3, 1. / 3, 1. / 3},
                                {.5, .5, 0}, {0, .5, .5}, {.5, 0, .5}};
        for (const auto& b : w)
            out.push_back({b[0] * t[0] + b[1] * t[3] + b[2] * t[6],
                           b[0] * t[1] + b[1] * t[4] + b[2] * t[7],
                           b[0] * t[2] + b[1] * t[5] + b[2] * t[8]});
    }
    return out;
}
} // namespace

TEST(MeshStats, WhatTellsWhetherASurfacePrints)
{
    std::vector<CTri> flipped = kCubeFaces;
    std::swap(flipped[3].b, flipped[3].c);
    const std::vector<CTri> open(kCubeFaces.begin() + 2, kCubeFaces.end());
    // Two cubes that share the edge from (1, 1, 0) to (1, 1, 1): four faces meet there.
    std::vector<C3dPoint> twoPoints = CubePoints();
    for (const C3dPoint& p : kCube)
        twoPoints.emplace_back(p.x + 1, p.y + 1, p.z);
    std::vector<CTri> two = kCubeFaces;
    for (const CTri& t : kCubeFaces)
        two.push_back({t.a + 8, t.b + 8, t.c + 8});
    for (CTri& t : two)
        for (int* k : {&t.a, &t.b, &t.c})
            *k = *k == 8 ? 2 : *k == 12 ? 6 : *k; // the second cube's corners 0 and 4 are 2 and 6
    const struct
    {
        const char* name;
        std::vector<C3dPoint> points;
        std::vector<CTri> tris;
        long long surfaces, boundary, nonManifold;
        bool closed, oriented;
        double area, volume;
    } kCases[] = {
        {"the cube", CubePoints(), kCubeFaces, 1, 0, 0, true, true, 6, 1},
        {"one face flipped", CubePoints(), flipped, 1, 0, 0, true, false, 6, 0},
        {"inside out", CubePoints(), {}, 1, 0, 0, true, true, 6, -1},
        {"an open box", CubePoints(), open, 1, 4, 0, false, true, 5, 0},
        {"two cubes on one edge", twoPoints, two, 1, 0, 1, false, true, 12, 2},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<CTri> tris = c.tris;
        if (tris.empty())
            for (const CTri& t : kCubeFaces)
                tris.push_back({t.a, t.c, t.b});
        CRecordingModel model;
        Build(model, c.points, tris);
        const CMeshStats m = Stats(model);
        const double s = model.m_outputScale;
        EXPECT_EQ(m.triangles, static_cast<long long>(tris.size()));
        EXPECT_EQ(m.surfaces, c.surfaces);
        EXPECT_EQ(m.boundaryEdges, c.boundary);
        EXPECT_EQ(m.nonManifoldEdges, c.nonManifold);
        EXPECT_EQ(m.closed, c.closed);
        EXPECT_EQ(m.oriented, c.oriented);
        EXPECT_NEAR(m.area * s * s, c.area, 1e-5);
        if (c.oriented && c.nonManifold == 0 && c.closed)
        {
            EXPECT_NEAR(m.volume * s * s * s, c.volume, 1e-5);
        }
    }
}

TEST(MeshWeld, UnsharedCornersBecomeOneVertexEach)
{
    CRecordingModel model;
    Build(model, CubePoints(), kCubeFaces, false);
    ASSERT_EQ(model.VertexCount(), 36);
    EXPECT_FALSE(Stats(model).closed); // every edge a border of its own triangle
    const CWeldReport report = WeldVertices(model, 0);
    EXPECT_EQ(report.merged, 28);
    EXPECT_EQ(report.dropped, 0);
    EXPECT_EQ(model.VertexCount(), 8);
    const CMeshStats m = Stats(model);
    EXPECT_TRUE(m.closed);
    EXPECT_TRUE(m.oriented);
    EXPECT_EQ(m.surfaces, 1);
    EXPECT_NEAR(Volume(model), 1, 1e-5);
    // The normals are there for the vertices as they are now.
    EXPECT_EQ(model.m_vertexNormals.GetSize(), 8);
}

TEST(MeshWeld, TheToleranceDecidesAndCollapsedPolygonsGo)
{
    // Corners off by up to 1e-4 of the unit cube's side.
    std::vector<C3dPoint> points;
    std::vector<CTri> tris;
    for (std::size_t t = 0; t < kCubeFaces.size(); ++t)
    {
        const int corners[3] = {kCubeFaces[t].a, kCubeFaces[t].b, kCubeFaces[t].c};
        for (int k = 0; k < 3; ++k)
        {
            const C3dPoint& p = kCube[corners[k]];
            const float jitter =
                1e-4f * static_cast<float>((t * 3 + static_cast<std::size_t>(k)) % 5) / 4;
            points.emplace_back(p.x + jitter, p.y - jitter, p.z);
        }
        tris.push_back(
            {static_cast<int>(3 * t), static_cast<int>(3 * t + 1), static_cast<int>(3 * t + 2)});
    }
    for (const double tolerance : {1e-5, 1e-3})
    {
        SCOPED_TRACE(tolerance);
        CRecordingModel model;
        Build(model, points, tris);
        // The tolerance is in the file's units; the model's coordinates are sized to radius 1.
        WeldVertices(model, tolerance / model.m_fileScale);
        EXPECT_EQ(model.VertexCount() == 8, tolerance > 1e-4) << model.VertexCount();
        EXPECT_EQ(Stats(model).closed, tolerance > 1e-4);
    }

    // A triangle whose corners meet goes; a quad with two that meet keeps three.
    CRecordingModel model;
    model.SetGroup("g", 0, 0);
    for (const C3dPoint& p : {C3dPoint(0, 0, 0), C3dPoint(1, 0, 0), C3dPoint(1, 1, 0),
                              C3dPoint(1, 1, 0.0001f), C3dPoint(0, 1, 0)})
        model.m_vertices.Add(C3dVertex(p));
    model.AddPolygon(C3dPolygon(&model, 3, 4, 5));
    model.AddPolygon(C3dPolygon(&model, 1, 2, 3, 4));
    model.FinishRead();
    const CWeldReport report = WeldVertices(model, 0.001 / model.m_fileScale);
    EXPECT_EQ(report.merged, 1);
    EXPECT_EQ(report.dropped, 1);
    EXPECT_EQ(report.madeTriangles, 1);
    ASSERT_EQ(model.PolygonCount(), 1);
    const C3dPolygon& left = *model.m_groups.GetAt(0)->m_polygons.GetAt(0);
    EXPECT_EQ(left.m_count, 3);
    EXPECT_EQ(std::vector<int>(left.m_index, left.m_index + 3), (std::vector<int>{1, 2, 3}));
}

TEST(MeshRepair, FlippedFacesTurnBackAndClosedSurfacesFaceOutward)
{
    std::vector<CTri> flipped = kCubeFaces;
    std::swap(flipped[3].b, flipped[3].c);
    std::vector<CTri> insideOut;
    for (const CTri& t : kCubeFaces)
        insideOut.push_back({t.a, t.c, t.b});
    const std::vector<CTri> allInsideOut = insideOut;
    std::swap(insideOut[7].b, insideOut[7].c); // and one of them the right way
    const std::vector<CTri> open(kCubeFaces.begin() + 2, kCubeFaces.end());
    std::vector<CTri> openFlipped = open;
    std::swap(openFlipped[0].b, openFlipped[0].c);
    const struct
    {
        const char* name;
        std::vector<CTri> tris;
        long long flipped, outward;
        double volume; // 0: open
    } kCases[] = {
        {"one face flipped", flipped, 1, 0, 1},
        {"inside out but one", insideOut, 11, 1, 1},
        {"inside out", allInsideOut, 12, 1, 1},
        {"an open box with one face flipped keeps the way of most", openFlipped, 1, 0, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel model;
        Build(model, CubePoints(), c.tris);
        const CRepairReport report = RepairMesh(model);
        EXPECT_EQ(report.flipped, c.flipped);
        EXPECT_EQ(report.turnedOutward, c.outward);
        EXPECT_EQ(report.surfaces, 1);
        const CMeshStats m = Stats(model);
        EXPECT_TRUE(m.oriented);
        if (c.volume != 0)
            EXPECT_NEAR(Volume(model), c.volume, 1e-5);
        else
        {
            // The box stays open upward: its bottom is turned as the most of it was.
            CRecordingModel plain;
            Build(plain, CubePoints(), open);
            EXPECT_EQ(CaptureOutput([&](std::FILE* f) { model.WriteRaw(f, 1); }),
                      CaptureOutput([&](std::FILE* f) { plain.WriteRaw(f, 1); }));
        }
    }
}

TEST(MeshRepair, DuplicateAndZeroAreaPolygonsGo)
{
    std::vector<C3dPoint> points = CubePoints();
    points.emplace_back(0.5f, 0, 0); // on the bottom edge from corner 0 to corner 1
    std::vector<CTri> tris = kCubeFaces;
    tris.push_back({2, 0, 3}); // the second face again, turned and in another order
    tris.push_back({1, 0, 8}); // three corners on one line
    tris.push_back({4, 6, 5}); // the third face again, the other way round
    CRecordingModel model;
    Build(model, points, tris);
    EXPECT_FALSE(Stats(model).closed);
    const CRepairReport report = RepairMesh(model);
    EXPECT_EQ(report.duplicates, 2);
    EXPECT_EQ(report.degenerate, 1);
    EXPECT_EQ(model.PolygonCount(), 12);
    const CMeshStats m = Stats(model);
    EXPECT_TRUE(m.closed);
    EXPECT_TRUE(m.oriented);
    EXPECT_NEAR(Volume(model), 1, 1e-5);

    // A sound model comes out as it went in.
    CRecordingModel sound, again;
    Build(sound, CubePoints(), kCubeFaces);
    Build(again, CubePoints(), kCubeFaces);
    const CRepairReport none = RepairMesh(again);
    EXPECT_EQ(none.flipped + none.duplicates + none.degenerate + none.shortened, 0);
    EXPECT_EQ(CaptureOutput([&](std::FILE* f) { sound.WriteObj(f, 1); }),
              CaptureOutput([&](std::FILE* f) { again.WriteObj(f, 1); }));
}

TEST(MeshStats, TorusVolumeAndAreaAsItsTessellationHasThem)
{
    constexpr double R = 3, r = 1;
    CRecordingModel model;
    BuildTorus(model, 128, 64, R, r);
    const CMeshStats m = Stats(model);
    EXPECT_EQ(m.surfaces, 1);
    EXPECT_TRUE(m.closed);
    EXPECT_TRUE(m.oriented);
    const double s = model.m_outputScale;
    EXPECT_NEAR(m.volume * s * s * s / (2 * M_PI * M_PI * R * r * r), 1, 0.005);
    EXPECT_NEAR(m.area * s * s / (4 * M_PI * M_PI * R * r), 1, 0.005);
}

TEST(MeshSimplify, LargeTorusToATenthStaysClosedAndNear)
{
    constexpr double R = 100, r = 35;
    CRecordingModel original, model;
    BuildTorus(original, 400, 250, R, r);
    BuildTorus(model, 400, 250, R, r);
    ASSERT_EQ(Stats(model).triangles, 200000);
    CSimplifyOptions options;
    options.ratio = 0.1;
    const CSimplifyReport report = SimplifyMesh(model, options);
    EXPECT_EQ(report.before, 200000);
    const CMeshStats m = Stats(model);
    EXPECT_NEAR(static_cast<double>(m.triangles), 20000, 200);
    EXPECT_EQ(report.after, m.triangles);
    EXPECT_TRUE(m.closed);
    EXPECT_TRUE(m.oriented);
    EXPECT_EQ(m.surfaces, 1);
    // Unused vertices went with the triangles.
    EXPECT_LT(model.VertexCount(), 11000);

    // The sampled Hausdorff distance, both ways, within a hundredth of the tube's radius; the
    // model's coordinates are the file's over its scale.
    const double unit = model.m_fileScale;
    const double cell = 0.02 * r / unit;
    const auto simplified = Triangles(model), full = Triangles(original);
    const double there = FarthestFrom(Samples(simplified), full, cell);
    std::vector<std::array<double, 3>> corners;
    original.m_vertices.ForEach([&](const C3dVertex& v) { corners.push_back({v.x, v.y, v.z}); });
    const double back = FarthestFrom(corners, simplified, cell);
    EXPECT_LT(std::max(there, back) * unit, 0.01 * r);
    // The error the simplifier reports bounds what was measured, give or take its measure.
    EXPECT_GT(report.error, 0);
    EXPECT_LT(report.error * report.extent * unit, 0.01 * r);
}

TEST(MeshSimplify, GroupsKeepTheBorderTheyShare)
{
    // A torus in two groups, the columns of each half of the ring.
    constexpr int nu = 120, nv = 60;
    CRecordingModel model;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const double th = 2 * M_PI * i / nu, ph = 2 * M_PI * j / nv, w = 3 + std::cos(ph);
            model.m_vertices.Add(C3dVertex(C3dPoint(static_cast<float>(w * std::cos(th)),
                                                    static_cast<float>(w * std::sin(th)),
                                                    static_cast<float>(std::sin(ph)))));
        }
    for (const char* half : {"A", "B"})
    {
        model.SetGroup(half, 0, 0);
        for (int i = half[0] == 'A' ? 0 : nu / 2; i < (half[0] == 'A' ? nu / 2 : nu); ++i)
            for (int j = 0; j < nv; ++j)
            {
                const int a = i * nv + j + 1, b = (i + 1) % nu * nv + j + 1,
                          c = (i + 1) % nu * nv + (j + 1) % nv + 1, d = i * nv + (j + 1) % nv + 1;
                model.AddPolygon(C3dPolygon(&model, a, b, c));
                model.AddPolygon(C3dPolygon(&model, a, c, d));
            }
    }
    model.FinishRead();
    CSimplifyOptions options;
    options.ratio = 0.2;
    const CSimplifyReport report = SimplifyMesh(model, options);
    EXPECT_LT(report.after, report.before / 4);
    // No crack between the halves: the whole is closed, each half open along both cuts.
    const CMeshStats whole = ComputeMeshStats(model);
    EXPECT_TRUE(whole.closed);
    EXPECT_TRUE(whole.oriented);
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(ComputeMeshStats(model, g).boundaryEdges, 2 * nv) << g;
}

TEST(MeshPlacement, UnitsFitAndCentring)
{
    // The cube from (10, 20, 30) to (11, 21, 31) in millimetres.
    std::vector<C3dPoint> points;
    for (const C3dPoint& p : kCube)
        points.emplace_back(p.x + 10, p.y + 20, p.z + 30);
    auto range = [](C3dModel& model)
    {
        model.ComputeRange();
        const float s = model.m_outputScale;
        return std::vector<double>{model.m_minX * s, model.m_minY * s, model.m_minZ * s,
                                   model.m_maxX * s, model.m_maxY * s, model.m_maxZ * s};
    };
    const struct
    {
        const char* name;
        CPlacementOptions options;
        std::vector<double> range;
    } kCases[] = {
        {"as read: centred", {}, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5}},
        {"in metres", {.unitFactor = 0.001}, {-5e-4, -5e-4, -5e-4, 5e-4, 5e-4, 5e-4}},
        {"where the file put it", {.center = CCentering::none}, {10, 20, 30, 11, 21, 31}},
        {"there, in centimetres",
         {.unitFactor = 0.1, .center = CCentering::none},
         {1, 2, 3, 1.1, 2.1, 3.1}},
        {"on the bed, fitted", {.fit = 50, .center = CCentering::origin}, {0, 0, 0, 50, 50, 50}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel model;
        Build(model, points, kCubeFaces);
        model.RotateY(90, false);
        model.RotateY(-90, false); // a turn there and back keeps the file's origin
        PlaceModel(model, c.options);
        const std::vector<double> got = range(model);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], c.range[k], 1e-5 * std::max(1.0, std::fabs(c.range[k]))) << k;
    }
}

// The figures of the whole model and of every group from one edge table: each the same, bit
// for bit, as counted alone. Groups share vertices and an edge, one is hidden, one is empty.
TEST(MeshStats, AllGroupsAtOnceGiveWhatEachGivesAlone)
{
    CRecordingModel model;
    Build(model, CubePoints(), kCubeFaces);
    // The cube's faces split into three groups: a face of one group joins the others across
    // the edges they share; a fourth group adds a fin on an edge of the cube.
    model.SetGroup("sides", 0, 0);
    C3dGroup* mesh = model.m_groups.GetAt(0);
    C3dGroup* sides = model.m_groups.GetAt(1);
    for (int k = 0; k < 4; ++k)
    {
        sides->m_polygons.Add(*mesh->m_polygons.GetAt(4 + k));
    }
    model.SetGroup("hidden", 0, 0)->m_active = 0;
    C3dGroup* hidden = model.m_groups.GetAt(2);
    for (int k = 0; k < 4; ++k)
        hidden->m_polygons.Add(*mesh->m_polygons.GetAt(8 + k));
    CPagedArray<C3dPolygon> kept;
    for (int k = 0; k < 4; ++k)
        kept.Add(*mesh->m_polygons.GetAt(k));
    mesh->m_polygons.RemoveAll();
    for (int k = 0; k < 4; ++k)
        mesh->m_polygons.Add(*kept.GetAt(k));
    const int fin = model.AddNewVertex({2, 2, 0.5f}) + 1;
    model.SetGroup("fin", 0, 0);
    model.AddPolygon(C3dPolygon(&model, 2 + 1, 6 + 1, fin));
    model.AddPolygon(C3dPolygon(&model, 1, 1, 2)); // fewer than three corners
    model.SetGroup("empty", 0, 0);

    CMeshStats whole;
    std::vector<CMeshStats> groups;
    ComputeAllMeshStats(model, whole, groups);
    ASSERT_EQ(groups.size(), 5u);
    auto same = [](const CMeshStats& a, const CMeshStats& b)
    {
        EXPECT_EQ(a.faces, b.faces);
        EXPECT_EQ(a.triangles, b.triangles);
        EXPECT_EQ(a.skipped, b.skipped);
        EXPECT_EQ(a.surfaces, b.surfaces);
        EXPECT_EQ(a.boundaryEdges, b.boundaryEdges);
        EXPECT_EQ(a.nonManifoldEdges, b.nonManifoldEdges);
        EXPECT_EQ(a.closed, b.closed);
        EXPECT_EQ(a.oriented, b.oriented);
        EXPECT_EQ(a.area, b.area);
        EXPECT_EQ(a.volume, b.volume);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(a.min[k], b.min[k]);
            EXPECT_EQ(a.max[k], b.max[k]);
        }
    };
    {
        SCOPED_TRACE("whole");
        same(whole, ComputeMeshStats(model));
    }
    for (int g = 0; g < 5; ++g)
    {
        SCOPED_TRACE(g);
        same(groups[static_cast<std::size_t>(g)], ComputeMeshStats(model, g));
    }
    EXPECT_EQ(groups[1].boundaryEdges, 6); // two sides of the cube alone: their outline
    EXPECT_EQ(whole.nonManifoldEdges, 0);  // the fin's edge has a hidden face on it
    EXPECT_EQ(groups[3].skipped, 1);
}
