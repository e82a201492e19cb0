// The wireframe arithmetic, drawn on a surface that records every line.
#include "wireframe/Wireframe.h"

#include "TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
struct CSegment
{
    int x1, y1, x2, y2;
    CRgb pen;
    bool operator==(const CSegment&) const = default;
};

class CRecordingSurface : public CLineSurface
{
public:
    CRgb SelectPen(CRgb color) override
    {
        const CRgb previous = m_pen;
        m_pen = color;
        return previous;
    }
    void MoveTo(int x, int y) override
    {
        m_x = x;
        m_y = y;
    }
    void LineTo(int x, int y) override
    {
        m_lines.push_back({m_x, m_y, x, y, m_pen});
        m_x = x;
        m_y = y;
    }
    int CountPen(CRgb pen) const
    {
        int n = 0;
        for (const CSegment& s : m_lines)
            n += s.pen == pen;
        return n;
    }

    std::vector<CSegment> m_lines;
    CRgb m_pen{-1, -1, -1}; // the surface's own pen before the drawing
    int m_x = 0, m_y = 0;
};

CDrawOptions Options(int zoomPixels, bool cull = false, bool normals = false)
{
    CDrawOptions options;
    options.zoomPixels = zoomPixels;
    options.cullBackfaces = cull;
    options.drawNormals = normals;
    return options;
}

// An axis-aligned cube of side 1 around the origin, faces wound outward, normals set.
void AddCube(C3dModel& model)
{
    const float h = 0.5f;
    struct Face
    {
        C3dPoint a, b, c, d, normal;
    };
    const Face faces[] = {
        {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1}}, // toward the eye
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1}},      // far face
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0}},
        {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0}},
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0}},
        {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0}},
    };
    model.SetGroup("Cube", FindColorIndex("Red"), 0);
    for (const Face& f : faces)
    {
        model.AddQuad(f.a, f.b, f.c, f.d);
        C3dGroup* group = model.m_currentGroup;
        group->m_polygons.GetAt(group->m_polygons.GetSize() - 1)->m_normal = f.normal;
    }
}
} // namespace

TEST(WireframeProjection, FourHundredPixelWindowExamples)
{
    const CDrawFrame frame = WindowFrame(400, 301, 0.75f);
    EXPECT_EQ(frame.zoomPixels, 300);
    EXPECT_EQ(frame.originX, 200);
    EXPECT_EQ(frame.originY, 150);

    struct Case
    {
        C3dPoint point;
        int x, y;
    };
    const Case cases[] = {
        {{1, 1, 0}, 150, -150}, // 150 right of and above the centre
        {{1, 1, 1}, 100, -100}, // farther away, smaller
        {{-1, -0.5f, 0}, -150, 75},
        {{0.001f, -0.001f, 0}, 0, 0}, // truncated toward zero on both sides
    };
    for (const Case& c : cases)
    {
        int x = 7, y = 7;
        ASSERT_TRUE(ProjectPoint(c.point, frame.zoomPixels, x, y));
        EXPECT_EQ(x, c.x) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(y, c.y) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

TEST(WireframeProjection, PointsAtTheEyeOrOffTheDeviceAreSkippedWithTheirEdges)
{
    int x = 0, y = 0;
    EXPECT_FALSE(ProjectPoint({1, 1, -2}, 300, x, y));   // d = 0
    EXPECT_FALSE(ProjectPoint({1, 1, -3}, 300, x, y));   // behind the eye
    EXPECT_FALSE(ProjectPoint({1000, 0, 0}, 300, x, y)); // 150000 pixels out
    EXPECT_TRUE(ProjectPoint({218, 0, 0}, 300, x, y));
    EXPECT_EQ(x, 32700);

    CRecordingSurface surface;
    DrawEdge({0, 0, 0}, {0, 0, -2}, 300, surface);
    DrawEdge({0, 0, 0}, {1000, 0, 0}, 300, surface);
    EXPECT_TRUE(surface.m_lines.empty());
}

TEST(WireframeZoom, StepsStayWithinTheBoundsAndPixelsWithinAnInt)
{
    float zoom = 0.75f;
    for (int i = 0; i < 200; ++i)
        zoom = ZoomStep(zoom, 1.25);
    EXPECT_EQ(zoom, kMaxZoom);
    for (int i = 0; i < 200; ++i)
        zoom = ZoomStep(zoom, 0.75);
    EXPECT_EQ(zoom, kMinZoom);
    EXPECT_FLOAT_EQ(ZoomStep(0.75f, 1.25), 0.9375f); // within the bounds: the plain product

    const struct
    {
        int width;
        float zoom;
        int pixels;
    } cases[] = {{400, 0.75f, 300},     {4000, 1e9f, 1 << 30}, {4000, -1e9f, -(1 << 30)},
                 {400, 1e30f, 1 << 30}, {0, 1e30f, 0},         {401, 0.5f, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoomPixels(c.width, c.zoom), c.pixels) << c.width << " x " << c.zoom;
}

TEST(WireframeOrbit, TurnsFollowTheDragAndLeaveTheModel)
{
    const struct
    {
        float yaw, pitch;
        C3dPoint in, out;
    } cases[] = {
        {90, 0, {0, 0, -1}, {1, 0, 0}},  // the side facing the eye goes right
        {0, 90, {0, 0, -1}, {0, -1, 0}}, // and down
        {90, 90, {0, 0, -1}, {1, 0, 0}}, // yaw first: then the pitch turns about x only
        {0, 0, {0.25f, 0.5f, 1}, {0.25f, 0.5f, 1}},
    };
    for (const auto& c : cases)
    {
        const C3dPoint p = OrbitTurn(c.yaw, c.pitch).Apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-6) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(p.y, c.out.y, 1e-6) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(p.z, c.out.z, 1e-6) << c.yaw << " " << c.pitch;
    }
    EXPECT_TRUE(OrbitTurn(0, 0).IsIdentity());

    CRecordingModel model; // a quad from (-1, -1) to (1, 1) at z = 0
    model.SetGroup("g", 96, 5);
    model.AddQuad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0});
    CRecordingSurface plain, turned;
    DrawModel(model, Options(300), plain);
    CDrawOptions options = Options(300);
    options.turn = OrbitTurn(90, 0); // edge on: both sides at x = 0
    DrawModel(model, options, turned);
    ASSERT_EQ(turned.m_lines.size(), 4u);
    for (const CSegment& s : turned.m_lines)
        EXPECT_TRUE(s.x1 == 0 && s.x2 == 0) << s.x1 << " " << s.x2;
    EXPECT_NE(plain.m_lines, turned.m_lines);
    EXPECT_EQ(model.m_vertices.GetAt(0)->x, -1.0f);
}

TEST(WireframeOrbit, FitFillsTheNarrowerSideOfTheWindow)
{
    CRecordingModel model; // x from -1 to 1, y from -0.5 to 0.5, at z = 0 (d = 2)
    model.SetGroup("g", 96, 5);
    model.AddQuad({-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0});
    const struct
    {
        int width, height;
        float zoom;
    } cases[] = {
        {400, 400, 0.95f},   // the width decides: 0.5 x zoomPixels = 0.95 x 200
        {400, 100, 0.475f},  // the height decides: 0.25 x zoomPixels = 0.95 x 50
        {400, 10000, 0.95f}, // a tall window: the width still
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FitZoom(model, CViewTurn(), c.width, c.height, 0.75f), c.zoom)
            << c.width << " x " << c.height;
    CRecordingModel empty;
    EXPECT_EQ(FitZoom(empty, CViewTurn(), 400, 300, 0.6f), 0.6f);
}

TEST(WireframePens, ColourTableRowsRoundToBytes)
{
    EXPECT_EQ(GroupPenColor(FindColorIndex("Orange")), (CRgb{255, 128, 0}));
    EXPECT_EQ(GroupPenColor(FindColorIndex("Red")), (CRgb{255, 0, 0}));
    EXPECT_EQ(GroupPenColor(-1), kBlackPen);
    EXPECT_EQ(GroupPenColor(kColorCount), kBlackPen);
}

TEST(WireframeDraw, EmptyModelDrawsNothingAndReportsDrawingThenReady)
{
    CRecordingModel model;
    CRecordingSurface surface;
    DrawModel(model, Options(300, true, true), surface);
    EXPECT_TRUE(surface.m_lines.empty());
    ASSERT_EQ(model.m_status.size(), 2u);
    EXPECT_EQ(model.m_status[0], "Drawing");
    EXPECT_EQ(model.m_status[1], "Ready");
    EXPECT_EQ(model.m_waitDepth, 0);
    EXPECT_EQ(surface.m_pen, (CRgb{-1, -1, -1})); // the surface's pen is given back
}

TEST(WireframeDraw, GroupPensAndEdgeCounts)
{
    CRecordingModel model;
    model.SetGroup("Lit", FindColorIndex("Orange"), 0);
    model.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    C3dGroup* plain = model.SetGroup("Plain", FindColorIndex("Orange"), 0);
    plain->m_drawInColor = 0;
    model.AddQuad({0, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0.5f, 0.5f});
    model.m_groups.GetAt(0)->m_drawInColor = 1;

    CRecordingSurface surface;
    DrawModel(model, Options(300), surface);
    ASSERT_EQ(surface.m_lines.size(), 7u); // a triangle gives three edges, a quad four
    EXPECT_EQ(surface.CountPen({255, 128, 0}), 3);
    EXPECT_EQ(surface.CountPen(kBlackPen), 4); // without "Draw w/Selected Color": black
    // The triangle closes back on corner 0: (0,0,0) -> (1,0,0) -> (0,1,0) -> (0,0,0).
    EXPECT_EQ(surface.m_lines[0], (CSegment{0, 0, 150, 0, {255, 128, 0}}));
    EXPECT_EQ(surface.m_lines[1], (CSegment{150, 0, 0, -150, {255, 128, 0}}));
    EXPECT_EQ(surface.m_lines[2], (CSegment{0, -150, 0, 0, {255, 128, 0}}));
}

TEST(WireframeDraw, CornerNamingNoVertexLeavesOutOnlyItsEdges)
{
    CRecordingModel model;
    model.SetGroup("G", 0, 0);
    model.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    model.AddPolygon(new C3dPolygon(&model, 1, 2, 99)); // corner 2 names no vertex
    model.AddPolygon(new C3dPolygon(&model, 99, 1, 2)); // nor corner 0: drawn while culling
    CRecordingSurface surface;
    DrawModel(model, Options(300, true), surface);
    // 3 + 1 + 1 edges; the polygon normals are (0,0,0), so culling keeps them all.
    EXPECT_EQ(surface.m_lines.size(), 5u);
}

TEST(WireframeDraw, InactiveGroupIsNotDrawnButItsNormalsAre)
{
    CRecordingModel model;
    model.SetGroup("Hidden", 0, 0);
    model.AddTriangle({0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0});
    model.FinishRead();
    model.m_groups.GetAt(0)->m_active = 0;
    ASSERT_EQ(model.m_vertexNormals.GetSize(), 3);

    CRecordingSurface surface;
    DrawModel(model, Options(300, false, true), surface);
    ASSERT_EQ(surface.m_lines.size(), 3u);
    EXPECT_EQ(surface.CountPen(kNormalPen), 3);
    // A unit normal from the vertex, not scaled.
    const C3dPoint v = *model.m_vertices.GetAt(0);
    const C3dPoint n = *model.m_vertexNormals.GetAt(0);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(ProjectPoint(v, 300, x1, y1));
    ASSERT_TRUE(ProjectPoint(v + n, 300, x2, y2));
    EXPECT_EQ(surface.m_lines[0], (CSegment{x1, y1, x2, y2, kNormalPen}));

    CRecordingSurface without;
    DrawModel(model, Options(300, false, false), without);
    EXPECT_TRUE(without.m_lines.empty());
}

TEST(WireframeDraw, CullingLeavesOutOnlyTheFarCubeFace)
{
    CRecordingModel model;
    AddCube(model);
    CRecordingSurface all;
    DrawModel(model, Options(300, false), all);
    EXPECT_EQ(all.m_lines.size(), 24u);

    CRecordingSurface culled;
    DrawModel(model, Options(300, true), culled);
    ASSERT_EQ(culled.m_lines.size(), 20u);
    // The far face alone starts an edge at its corner 0 (-0.5, -0.5, 0.5) and goes to
    // (0.5, -0.5, 0.5); no side face has that edge in that direction.
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ProjectPoint({-0.5f, -0.5f, 0.5f}, 300, x1, y1);
    ProjectPoint({0.5f, -0.5f, 0.5f}, 300, x2, y2);
    const CSegment farEdge{x1, y1, x2, y2, {255, 0, 0}};
    EXPECT_NE(std::find(all.m_lines.begin(), all.m_lines.end(), farEdge), all.m_lines.end());
    EXPECT_EQ(std::find(culled.m_lines.begin(), culled.m_lines.end(), farEdge),
              culled.m_lines.end());
}

TEST(WireframePrint, PageWidthSetsTheScale)
{
    const CDrawFrame frame = PrintFrame(2400, 3001, 0.75f);
    EXPECT_EQ(frame.zoomPixels, 1800);
    EXPECT_EQ(frame.originX, 1200);
    EXPECT_EQ(frame.originY, 1500);

    CRecordingModel model;
    model.SetGroup("Bar", 0, 0);
    model.AddTriangle({-1, 0, 0}, {1, 0, 0}, {0, 0, 0});
    CRecordingSurface surface;
    DrawModel(model, Options(frame.zoomPixels), surface);
    ASSERT_FALSE(surface.m_lines.empty());
    // From x = -1 to x = 1 at z = 0: 1800 pixels across, centred on the page.
    EXPECT_EQ(surface.m_lines[0].x1 + frame.originX, 300);
    EXPECT_EQ(surface.m_lines[0].x2 + frame.originX, 2100);
}
