// The shaded view's pixels: the rasterizer on triangles given to it, and the model shaded as the
// wireframe projects it.
#include "wireframe/Shading.h"

#include "TestSupport.h"
#include "wireframe/ImageSurface.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace
{
// A cube of side 1 around the origin, faces wound and normals set outward.
void AddCube(C3dModel& model, const char* color = "Red")
{
    const float h = 0.5f;
    struct Face
    {
        C3dPoint a, b, c, d, normal;
    };
    const Face faces[] = {
        {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1}}, // toward the eye
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1}},
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0}},
        {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0}},
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0}},
        {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0}},
    };
    model.SetGroup("Cube", FindColorIndex(color), 0);
    for (const Face& f : faces)
    {
        model.AddQuad(f.a, f.b, f.c, f.d);
        C3dGroup* group = model.m_currentGroup;
        group->m_polygons.GetAt(group->m_polygons.GetSize() - 1)->m_normal = f.normal;
    }
}

// A torus of quads, with the model's own polygon and vertex normals.
void AddTorus(C3dModel& model, int around, int tube)
{
    model.SetGroup("Torus", FindColorIndex("Red"), 0);
    auto point = [&](int i, int j)
    {
        const double u = 6.283185307179586 * i / around, v = 6.283185307179586 * j / tube;
        return C3dPoint(static_cast<float>((0.7 + 0.25 * std::cos(v)) * std::cos(u)),
                        static_cast<float>(0.25 * std::sin(v)),
                        static_cast<float>((0.7 + 0.25 * std::cos(v)) * std::sin(u)));
    };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
            model.AddQuad(point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1));
    model.BuildVertexPolygonXRef();
    model.CalculateNormals();
}

CShadeOptions Options(int width, int height, int zoomPixels, CShadeMode mode)
{
    CShadeOptions options;
    options.mode = mode;
    options.draw.zoomPixels = zoomPixels;
    options.originX = width / 2;
    options.originY = height / 2;
    return options;
}

struct CBox
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

CBox CoveredBox(const CRaster& raster)
{
    CBox box;
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            if (raster.Covered(x, y))
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

std::set<std::uint32_t> Colours(const CRaster& raster)
{
    std::set<std::uint32_t> colours;
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x)
            if (raster.Covered(x, y))
                colours.insert(raster.Pixel(x, y));
    return colours;
}

CRasterCorner At(float x, float y, float w, std::uint32_t color, float u = 0, float v = 0)
{
    CRasterCorner corner;
    corner.x = x;
    corner.y = y;
    corner.w = w;
    corner.color = color;
    corner.u = u;
    corner.v = v;
    return corner;
}
} // namespace

// Face on, the cube shows its near face: 0.5 / 1.5 of the zoom on each side of the centre,
// every pixel of it filled, nothing outside.
TEST(Shading, CubeFaceOnFillsItsRectangle)
{
    CRecordingModel model;
    AddCube(model);
    for (const CShadeMode mode : {CShadeMode::kFlat, CShadeMode::kSmooth})
    {
        CRaster raster(400, 300);
        ShadeModel(model, Options(400, 300, 300, mode), raster);
        const CBox box = CoveredBox(raster);
        EXPECT_NEAR(box.left, 200 - 100, 1);
        EXPECT_NEAR(box.right, 200 + 100, 1);
        EXPECT_NEAR(box.top, 150 - 100, 1);
        EXPECT_NEAR(box.bottom, 150 + 100, 1);
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                ASSERT_TRUE(raster.Covered(x, y)) << x << ", " << y;
        // Flat: the near face's one shade, lit head on.
        if (mode == CShadeMode::kFlat)
        {
            EXPECT_EQ(Colours(raster).size(), 1u);
        }
    }
}

// Whichever comes first, the nearer triangle is what shows where the two overlap.
TEST(Shading, NearerTriangleHidesTheFartherInEitherOrder)
{
    const CRasterCorner nearer[3] = {At(10, 10, 0.8f, 0x00FF00), At(60, 10, 0.8f, 0x00FF00),
                                     At(10, 60, 0.8f, 0x00FF00)};
    const CRasterCorner farther[3] = {At(30, 30, 0.4f, 0x0000FF), At(90, 30, 0.4f, 0x0000FF),
                                      At(30, 90, 0.4f, 0x0000FF)};
    for (const bool nearFirst : {true, false})
    {
        CRaster raster(100, 100);
        RasterTriangle(raster, nearFirst ? nearer : farther, CRasterFill::kFlat, nullptr, 0, 100);
        RasterTriangle(raster, nearFirst ? farther : nearer, CRasterFill::kFlat, nullptr, 0, 100);
        EXPECT_EQ(raster.Pixel(33, 33), 0xFF00FF00u) << nearFirst; // in both
        EXPECT_EQ(raster.Pixel(15, 15), 0xFF00FF00u) << nearFirst; // the near one's alone
        EXPECT_EQ(raster.Pixel(70, 40), 0xFF0000FFu) << nearFirst; // the far one's alone
        EXPECT_FALSE(raster.Covered(90, 90));
    }
}

// Two triangles sharing an edge set each pixel once: none is left out between them.
TEST(Shading, SharedEdgesLeaveNoGap)
{
    CRaster raster(64, 64);
    const CRasterCorner a[3] = {At(3.3f, 2.7f, 1, 0xFF0000), At(60.1f, 5.2f, 1, 0xFF0000),
                                At(7.9f, 61.4f, 1, 0xFF0000)};
    const CRasterCorner b[3] = {At(60.1f, 5.2f, 1, 0x0000FF), At(58.6f, 59.9f, 1, 0x0000FF),
                                At(7.9f, 61.4f, 1, 0x0000FF)};
    RasterTriangle(raster, a, CRasterFill::kFlat, nullptr, 0, 64);
    RasterTriangle(raster, b, CRasterFill::kFlat, nullptr, 0, 64);
    // Along the diagonal, every pixel between the two is covered.
    for (int y = 10; y < 55; ++y)
    {
        int first = -1, last = -1;
        for (int x = 0; x < 64; ++x)
            if (raster.Covered(x, y))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        for (int x = first; x <= last; ++x)
            ASSERT_TRUE(raster.Covered(x, y)) << x << ", " << y;
    }
}

// Turned to show three faces: flat shading gives each face one shade, three in all; smooth
// shading blends between the corners' normals, a gradient of many shades. A face turned away
// and not culled is lit from the side the eye sees, never black.
TEST(Shading, FlatIsOneShadePerFaceSmoothAGradient)
{
    CRecordingModel model;
    AddCube(model, "White");
    model.BuildVertexPolygonXRef();
    model.m_smoothingAngle = 180.0f; // the corners' normals blend all three faces
    model.CalculateNormals();
    CShadeOptions flat = Options(200, 200, 150, CShadeMode::kFlat);
    flat.draw.turn = OrbitTurn(35, 30);
    CRaster flatRaster(200, 200);
    ShadeModel(model, flat, flatRaster);
    EXPECT_EQ(Colours(flatRaster).size(), 3u);

    CShadeOptions smooth = flat;
    smooth.mode = CShadeMode::kSmooth;
    CRaster smoothRaster(200, 200);
    ShadeModel(model, smooth, smoothRaster);
    EXPECT_GT(Colours(smoothRaster).size(), 30u);

    CRecordingModel away; // one quad whose normal points away from the eye
    away.SetGroup("Back", FindColorIndex("White"), 0);
    away.AddQuad({-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0});
    away.m_currentGroup->m_polygons.GetAt(0)->m_normal = {0, 0, 1};
    CRaster back(100, 100);
    ShadeModel(away, Options(100, 100, 60, CShadeMode::kFlat), back);
    ASSERT_TRUE(back.Covered(50, 50));
    EXPECT_GT(back.Pixel(50, 50) & 0xFF, 200u);
}

// A quad whose texture has four quadrants of colour shows each in its own corner, the right
// way up and round, whether the quad is seen face on or leaning away.
TEST(Shading, TexturedQuadShowsItsQuadrantsInTheirCorners)
{
    constexpr int kSide = 16;
    std::vector<std::uint32_t> texels(kSide * kSide);
    const std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            texels[y * kSide + x] =
                y < kSide / 2 ? (x < kSide / 2 ? red : green) : (x < kSide / 2 ? blue : white);
    CTexture texture;
    texture.width = texture.height = kSide;
    texture.texels = texels.data();
    // The near edge at the bottom (w 1), the top leaning away (w 0.5) in the second case.
    for (const float farW : {1.0f, 0.5f})
    {
        CRaster raster(100, 100);
        const CRasterCorner tl = At(10, 10, farW, 0xFFFFFF, 0, 0),
                            tr = At(90, 10, farW, 0xFFFFFF, 1, 0),
                            br = At(90, 90, 1, 0xFFFFFF, 1, 1), bl = At(10, 90, 1, 0xFFFFFF, 0, 1);
        const CRasterCorner first[3] = {tl, tr, br}, second[3] = {tl, br, bl};
        RasterTriangle(raster, first, CRasterFill::kBlended, &texture, 0, 100);
        RasterTriangle(raster, second, CRasterFill::kBlended, &texture, 0, 100);
        EXPECT_EQ(raster.Pixel(20, 20), red) << farW;
        EXPECT_EQ(raster.Pixel(80, 20), green) << farW;
        EXPECT_EQ(raster.Pixel(20, 80), blue) << farW;
        EXPECT_EQ(raster.Pixel(80, 80), white) << farW;
    }
}

// The shaded picture and the wireframe of the same model share their outline: every line pixel
// lies on the surface or next to it, and every pixel at the surface's border next to a line.
TEST(Shading, ShadedAndWireframeShareTheirSilhouette)
{
    CRecordingModel model;
    AddTorus(model, 48, 16);
    for (const CShadeMode mode : {CShadeMode::kSmooth, CShadeMode::kFlat})
        for (const float yaw : {0.0f, 40.0f})
        {
            CPictureOptions options;
            options.width = 240;
            options.height = 180;
            options.yaw = yaw;
            options.pitch = 25;
            const CImageSurface wire = DrawPicture(model, options);
            options.shade = mode;
            const CImageSurface shaded = DrawPicture(model, options);
            auto drawn = [](const CImageSurface& picture, int x, int y)
            {
                if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height())
                    return false;
                const std::uint8_t* p = picture.Pixel(x, y);
                return !(p[0] == 255 && p[1] == 255 && p[2] == 255);
            };
            auto near = [&](const CImageSurface& picture, int x, int y)
            {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (drawn(picture, x + dx, y + dy))
                            return true;
                return false;
            };
            int border = 0;
            for (int y = 0; y < wire.Height(); ++y)
                for (int x = 0; x < wire.Width(); ++x)
                {
                    if (drawn(wire, x, y))
                    {
                        ASSERT_TRUE(near(shaded, x, y))
                            << "line off the surface at " << x << ", " << y << " yaw " << yaw;
                    }
                    const bool edge = drawn(shaded, x, y) &&
                                      (!drawn(shaded, x - 1, y) || !drawn(shaded, x + 1, y) ||
                                       !drawn(shaded, x, y - 1) || !drawn(shaded, x, y + 1));
                    border += edge;
                    if (edge)
                    {
                        ASSERT_TRUE(near(wire, x, y))
                            << "no line at the border at " << x << ", " << y << " yaw " << yaw;
                    }
                }
            EXPECT_GT(border, 400);
        }
}

// Culling leaves out what the wireframe leaves out; the edges over the surface are darker,
// and those behind it stay hidden.
TEST(Shading, CullingAndEdgesFollowTheSurface)
{
    CRecordingModel model;
    AddCube(model);
    CShadeOptions options = Options(400, 300, 300, CShadeMode::kSmoothWithEdges);
    CRaster raster(400, 300);
    ShadeModel(model, options, raster);
    const std::uint32_t face = raster.Pixel(200, 150);
    const std::uint32_t edge = raster.Pixel(200, 150 - 100); // the near face's top edge
    EXPECT_LT(edge & 0xFF0000, face & 0xFF0000);
    // The far face's edges (0.5 / 2.5 of the zoom out) are behind the near face.
    EXPECT_EQ(raster.Pixel(200, 150 - 60), face);
    EXPECT_EQ(raster.Pixel(200 - 60, 150), face);

    // Culling by the wireframe's rule: the picture is made of the polygons it keeps.
    options.mode = CShadeMode::kFlat;
    options.draw.cullBackfaces = true;
    CRaster culled(400, 300);
    ShadeModel(model, options, culled);
    CRecordingModel kept;
    kept.SetGroup("Cube", FindColorIndex("Red"), 0);
    for (int p = 0; p < model.m_groups.GetAt(0)->m_polygons.GetSize(); ++p)
    {
        const C3dPolygon& polygon = *model.m_groups.GetAt(0)->m_polygons.GetAt(p);
        if (!PolygonFacesEye(polygon, options.draw))
            continue;
        kept.AddQuad(*polygon.GetVertex(0), *polygon.GetVertex(1), *polygon.GetVertex(2),
                     *polygon.GetVertex(3));
        kept.m_currentGroup->m_polygons.GetAt(kept.m_currentGroup->m_polygons.GetSize() - 1)
            ->m_normal = polygon.GetNormal();
    }
    options.draw.cullBackfaces = false;
    CRaster expected(400, 300);
    ShadeModel(kept, options, expected);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ(culled.Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
}

// Drawn on one thread or in bands on several, the picture is the same to the pixel.
TEST(Shading, SamePictureOnAnyNumberOfThreads)
{
    CRecordingModel model;
    AddTorus(model, 120, 40);
    for (const CShadeMode mode :
         {CShadeMode::kFlat, CShadeMode::kSmooth, CShadeMode::kSmoothWithEdges})
    {
        CShadeOptions options = Options(320, 240, 240, mode);
        options.draw.turn = OrbitTurn(20, 35);
        options.threads = 1;
        CRaster one(320, 240);
        ShadeModel(model, options, one);
        EXPECT_GT(Colours(one).size(), 20u);
        for (const unsigned threads : {3u, 8u})
        {
            options.threads = threads;
            CRaster many(320, 240);
            ShadeModel(model, options, many);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    ASSERT_EQ(one.Pixel(x, y), many.Pixel(x, y))
                        << threads << " threads at " << x << ", " << y;
        }
    }
}

// Polygons smaller than a pixel across the picture's last band of rows, which the picture's
// height cuts short: nothing is set below the picture (a fault the address sanitizer sees).
TEST(Shading, DotsBelowThePictureStayOutOfIt)
{
    CRecordingModel model;
    model.SetGroup("Dust", FindColorIndex("Red"), 0);
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 40; ++j)
        {
            // Rows 18 to 22, many with one corner in the picture's last row and one below.
            const float x = -0.3f + 0.01f * i, y = -0.08f - 0.001f * j;
            model.AddTriangle({x, y, 0}, {x + 0.004f, y, 0}, {x, y - 0.004f, 0});
        }
    for (const unsigned threads : {1u, 4u})
    {
        CShadeOptions options = Options(64, 20, 200, CShadeMode::kSmooth);
        options.threads = threads;
        CRaster raster(64, 20);
        ShadeModel(model, options, raster);
        EXPECT_TRUE(raster.Covered(32, 19)) << threads;
        EXPECT_FALSE(raster.Covered(32, 15)) << threads;
    }
}
