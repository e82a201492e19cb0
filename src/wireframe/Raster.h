#pragma once

#include <cstdint>
#include <vector>

// The triangle rasterizer under the shaded view: triangles with a depth buffer into a picture
// of its own, which the caller copies onto its surface. It knows nothing of models: the shaded
// view (Shading.h) makes its triangles, and anything else may give it triangles directly.

// A shaded picture: 0xAARRGGBB pixels and, for each, 1 / distance from the eye of what covers
// it; 0 where nothing does (the caller's background stays there).
class CRaster
{
public:
    CRaster(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t* ColorRow(int y)
    {
        return m_color.data() + static_cast<std::size_t>(y) * m_width;
    }
    const std::uint32_t* ColorRow(int y) const
    {
        return m_color.data() + static_cast<std::size_t>(y) * m_width;
    }
    float* DepthRow(int y) { return m_depth.data() + static_cast<std::size_t>(y) * m_width; }
    const float* DepthRow(int y) const
    {
        return m_depth.data() + static_cast<std::size_t>(y) * m_width;
    }
    bool Covered(int x, int y) const { return DepthRow(y)[x] > 0.0f; }
    std::uint32_t Pixel(int x, int y) const { return ColorRow(y)[x]; }

private:
    int m_width, m_height;
    std::vector<std::uint32_t> m_color;
    std::vector<float> m_depth;
};

// A texture: rows of 0xAARRGGBB texels, top row first. Texture coordinates (0, 0) are the top
// left corner of the top left texel, (1, 1) the bottom right corner of the last; sampled
// bilinearly, repeating past the edges or held at them.
struct CTexture
{
    int width = 0, height = 0;
    const std::uint32_t* texels = nullptr;
    bool repeat = true;
};

// One corner of a triangle as the rasterizer takes it: where it lands in device pixels (x
// right, y down; the pixel (i, j) is sampled at exactly (i, j)), 1 / its distance from the eye
// (larger is nearer), the light on it (0 to 1), its colour (0xRRGGBB) and texture coordinates.
struct CRasterCorner
{
    float x = 0, y = 0, w = 1;
    float light = 1;
    std::uint32_t color = 0xFFFFFF;
    float u = 0, v = 0;
};

// How the corners' values are spread over the triangle, cheapest first.
enum class CRasterFill
{
    kFlat,    // the first corner's colour times its light, everywhere
    kGouraud, // the first corner's colour times the light interpolated between the corners
    kBlended, // colours and light interpolated, times the texture where one is given
};

// Sets the pixels of the triangle that lie in rows [top, bottom) and are nearer than what is
// there: those whose sample point is inside, or on an edge that is a top or left edge, so that
// two triangles sharing an edge set each of its pixels once. Either winding is drawn. Depth and
// texture coordinates are interpolated with perspective; colours and light linearly on screen.
void RasterTriangle(CRaster& raster, const CRasterCorner (&corners)[3], CRasterFill fill,
                    const CTexture* texture, int top, int bottom);

// A one-pixel line between two corners (their x and y taken as whole pixels: the pixels of
// the wireframe's line), in `color` wherever it is not behind the surface already drawn; it
// leaves the depth as it is. Only rows [top, bottom).
void RasterLine(CRaster& raster, const CRasterCorner& a, const CRasterCorner& b,
                std::uint32_t color, int top, int bottom);

// The colour (0xRRGGBB) times a light of 0 to 1, each channel rounded.
std::uint32_t LitColor(std::uint32_t color, float light);
