/*
 * Fills triangles and draws lines into a raster of colours and depths, where the depth is w, the 1
 * / d of the surface, and the larger value wins. RasterTriangle snaps the corners to a fixed-point
 * grid, walks their bounding box with three integer edge tests and blends corner values by the
 * weights those tests give. RasterLine compares itself with the depths already stored, so a
 * surface that should hide a line has to be drawn first. Both touch only rows from top up to, but
 * not including, bottom.
 */
#include "wireframe/Raster.h"

#include "wireframe/LinePixels.h"

#include <algorithm>
#include <cmath>

namespace
{
// Corners are placed to a sixteenth of a pixel, so that the edge tests are exact in integers.
constexpr int kSubBits = 4;
constexpr float kSub = 1 << kSubBits;
// An edge pixel is drawn unless the surface there is nearer by more than this part of its 1 / d:
// the line and the surface it bounds are sampled a little apart.
constexpr float kLineBias = 0.005f;

// ceil(v / 16) for a fixed-point v of either sign.
int CeilPixel(long long v)
{
    // The shift rounds down, so negating before and after rounds up: 17 gives 2 and -17 gives -1.
    return static_cast<int>(-((-v) >> kSubBits));
}

int FloorPixel(long long v)
{
    // Division would round towards zero; the shift takes -1 to -1, not 0.
    return static_cast<int>(v >> kSubBits);
}

// Rounded half away from zero, as lround, without the call: the value is within the device.
long long Nearest(float v)
{
    return static_cast<long long>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

std::uint32_t Channel(std::uint32_t color, int shift)
{
    return (color >> shift) & 0xFFu;
}

std::uint32_t Pack(float r, float g, float b)
{
    // Clamping comes first so that no channel spills into its neighbour; 255 + 0.5 still truncates
    // to 255.
    auto channel = [](float v)
    { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// One edge's test, E(p) = (q - p0) x (p - p0) on the sixteenth grid, >= 0 on the inside once
// biased: the pixels on an edge that is neither top nor left belong to the other triangle.
struct CEdge
{
    long long stepX, stepY, atOrigin;
    CEdge(long long px, long long py, long long qx, long long qy)
    {
        const long long dx = qx - px, dy = qy - py;
        // At() takes whole pixels while the edge is in sixteenths, so one pixel's step is sixteen
        // grid units.
        stepX = -dy * static_cast<long long>(kSub);
        stepY = dx * static_cast<long long>(kSub);
        // With positive area and y downwards, left edges run up and top edges run right. Other
        // edges lose 1, so a pixel exactly on them gets -1 and fails. Two triangles on either side
        // of a shared edge walk it in opposite directions, so just one of them draws its pixels.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        atOrigin = dy * px - dx * py - (topLeft ? 0 : 1); // E at (0, 0)
    }
    long long At(int x, int y) const { return atOrigin + stepX * x + stepY * y; }
};

// The texel colour at (u, v), bilinear between the four nearest texels.
void Sample(const CTexture& texture, float u, float v, float (&rgb)[3])
{
    // Texel centres lie at half positions: with a width of 4, u = 0.125 gives 0, texel 0 alone,
    // and u = 0.25 gives 0.5, an even mix of texels 0 and 1.
    const float fx = u * static_cast<float>(texture.width) - 0.5f;
    const float fy = v * static_cast<float>(texture.height) - 0.5f;
    // Such values could not be turned into a texel index. White leaves the lit colour unchanged
    // when the caller multiplies by it.
    if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e8f || std::fabs(fy) > 1e8f)
    {
        rgb[0] = rgb[1] = rgb[2] = 255.0f;
        return;
    }
    const float x0f = std::floor(fx), y0f = std::floor(fy);
    const float ax = fx - x0f, ay = fy - y0f;
    auto wrap = [&texture](long long i, int n)
    {
        // The remainder keeps the sign of i, hence the second step: for n = 4, -1 becomes -1, then
        // 3, and 5 becomes 1.
        if (texture.repeat)
            return static_cast<int>(((i % n) + n) % n);
        return static_cast<int>(std::clamp<long long>(i, 0, n - 1));
    };
    const long long x0 = static_cast<long long>(x0f), y0 = static_cast<long long>(y0f);
    const int xs[2] = {wrap(x0, texture.width), wrap(x0 + 1, texture.width)};
    const int ys[2] = {wrap(y0, texture.height), wrap(y0 + 1, texture.height)};
    // The order must match the loop below: k % 2 picks the column and k / 2 the row. The weights
    // add up to 1.
    const float weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const std::uint32_t texel =
            texture.texels[static_cast<std::size_t>(ys[k / 2]) * texture.width + xs[k % 2]];
        rgb[0] += weights[k] * static_cast<float>(Channel(texel, 16));
        rgb[1] += weights[k] * static_cast<float>(Channel(texel, 8));
        rgb[2] += weights[k] * static_cast<float>(Channel(texel, 0));
    }
}
} // namespace

// A depth of 0 stands for the background, infinitely far in terms of 1 / d, so any positive w
// beats it.
CRaster::CRaster(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_color(static_cast<std::size_t>(m_width) * m_height, 0),
      m_depth(static_cast<std::size_t>(m_width) * m_height, 0.0f)
{
}

std::uint32_t LitColor(std::uint32_t color, float light)
{
    return Pack(static_cast<float>(Channel(color, 16)) * light,
                static_cast<float>(Channel(color, 8)) * light,
                static_cast<float>(Channel(color, 0)) * light);
}

void RasterTriangle(CRaster& raster, const CRasterCorner (&corners)[3], CRasterFill fill,
                    const CTexture* texture, int top, int bottom)
{
    const CRasterCorner* c[3] = {&corners[0], &corners[1], &corners[2]};
    long long fx[3], fy[3];
    for (int k = 0; k < 3; ++k)
    {
        // Off the 16-bit device or not a number: nothing to draw.
        if (!(std::fabs(c[k]->x) <= 65536.0f && std::fabs(c[k]->y) <= 65536.0f))
            return;
        // The limit above keeps grid values within 2^20, so the products in the area and the edges
        // fit easily in 64 bits.
        fx[k] = Nearest(c[k]->x * kSub);
        fy[k] = Nearest(c[k]->y * kSub);
    }
    // Twice the signed area in grid units: corners (0, 0), (4, 0), (0, 4) give 64 * 64 = 4096.
    // Zero means the snapped corners lie on one line.
    long long area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fy[1] - fy[0]) * (fx[2] - fx[0]);
    if (area == 0)
        return;
    if (area < 0)
    {
        // Both windings are drawn, since the edge tests need a positive area. The corner pointers
        // swap along with the coordinates, or the weights would go to the wrong corners. Corner 0
        // stays put, as the flat and Gouraud fills take their colour from it.
        std::swap(c[1], c[2]);
        std::swap(fx[1], fx[2]);
        std::swap(fy[1], fy[2]);
        area = -area;
    }
    // Pixels are sampled at whole coordinates, so the left side rounds up and the right side down:
    // a span from 1.25 to 3.75 covers pixels 2 and 3.
    const int x0 = std::max(CeilPixel(std::min({fx[0], fx[1], fx[2]})), 0);
    const int x1 = std::min(FloorPixel(std::max({fx[0], fx[1], fx[2]})), raster.Width() - 1);
    const int y0 = std::max({CeilPixel(std::min({fy[0], fy[1], fy[2]})), top, 0});
    const int y1 =
        std::min({FloorPixel(std::max({fy[0], fy[1], fy[2]})), bottom - 1, raster.Height() - 1});
    if (x0 > x1 || y0 > y1)
        return;
    // Weights of corners 0, 1 and 2: the edges opposite them.
    const CEdge e0(fx[1], fy[1], fx[2], fy[2]), e1(fx[2], fy[2], fx[0], fy[0]),
        e2(fx[0], fy[0], fx[1], fy[1]);
    // The three unbiased edge values add up to the area, so dividing by it turns them into weights
    // that add up to 1.
    const float inverse = 1.0f / static_cast<float>(area);
    const float w0 = c[0]->w, dw1 = c[1]->w - w0, dw2 = c[2]->w - w0;
    const float l0 = c[0]->light, dl1 = c[1]->light - l0, dl2 = c[2]->light - l0;
    const std::uint32_t flat = LitColor(c[0]->color, c[0]->light);
    const float base[3] = {static_cast<float>(Channel(c[0]->color, 16)),
                           static_cast<float>(Channel(c[0]->color, 8)),
                           static_cast<float>(Channel(c[0]->color, 0))};
    float lit[3][3]; // each corner's colour times its light
    for (int k = 0; k < 3 && fill == CRasterFill::kBlended; ++k)
        for (int ch = 0; ch < 3; ++ch)
            lit[k][ch] = static_cast<float>(Channel(c[k]->color, 16 - 8 * ch)) * c[k]->light;
    // The size checks also keep Sample from taking a remainder by zero.
    const bool textured = fill == CRasterFill::kBlended && texture && texture->texels &&
                          texture->width > 0 && texture->height > 0;
    for (int y = y0; y <= y1; ++y)
    {
        long long a0 = e0.At(x0, y), a1 = e1.At(x0, y), a2 = e2.At(x0, y);
        std::uint32_t* color = raster.ColorRow(y);
        float* depth = raster.DepthRow(y);
        for (int x = x0; x <= x1; ++x, a0 += e0.stepX, a1 += e1.stepX, a2 += e2.stepX)
        {
            // The sign bit of the combined value is set if any of the three is negative, so one
            // test covers all the edges.
            if ((a0 | a1 | a2) < 0)
                continue;
            const float b1 = static_cast<float>(a1) * inverse,
                        b2 = static_cast<float>(a2) * inverse;
            const float w = w0 + b1 * dw1 + b2 * dw2;
            // At equal depth the triangle drawn first stays. A w that is zero, negative or not a
            // number is rejected too.
            if (!(w > depth[x]))
                continue;
            depth[x] = w;
            if (fill == CRasterFill::kFlat)
                color[x] = flat;
            else if (fill == CRasterFill::kGouraud)
            {
                // The light is within 0 to 1 at the corners, and so between them.
                const float light = std::clamp(l0 + b1 * dl1 + b2 * dl2, 0.0f, 1.0f);
                // With base at most 255 and light at most 1, each rounded channel stays within its
                // byte without a clamp.
                color[x] = 0xFF000000u | static_cast<std::uint32_t>(base[0] * light + 0.5f) << 16 |
                           static_cast<std::uint32_t>(base[1] * light + 0.5f) << 8 |
                           static_cast<std::uint32_t>(base[2] * light + 0.5f);
            }
            else
            {
                // Taken as the remainder rather than from a0, so the weights add up to 1 despite
                // the edge bias.
                const float b0 = 1.0f - b1 - b2;
                float rgb[3];
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = b0 * lit[0][ch] + b1 * lit[1][ch] + b2 * lit[2][ch];
                if (textured)
                {
                    // Perspective: u / d and v / d are linear on the screen.
                    const float u =
                        (b0 * c[0]->u * c[0]->w + b1 * c[1]->u * c[1]->w + b2 * c[2]->u * c[2]->w) /
                        w;
                    const float v =
                        (b0 * c[0]->v * c[0]->w + b1 * c[1]->v * c[1]->w + b2 * c[2]->v * c[2]->w) /
                        w;
                    float texel[3];
                    Sample(*texture, u, v, texel);
                    for (int ch = 0; ch < 3; ++ch)
                        rgb[ch] *= texel[ch] / 255.0f;
                }
                color[x] = Pack(rgb[0], rgb[1], rgb[2]);
            }
        }
    }
}

void RasterLine(CRaster& raster, const CRasterCorner& a, const CRasterCorner& b,
                std::uint32_t color, int top, int bottom)
{
    if (!(std::fabs(a.x) <= 65536.0f && std::fabs(a.y) <= 65536.0f && std::fabs(b.x) <= 65536.0f &&
          std::fabs(b.y) <= 65536.0f))
        return;
    const int ax = static_cast<int>(Nearest(a.x)), ay = static_cast<int>(Nearest(a.y));
    const int bx = static_cast<int>(Nearest(b.x)), by = static_cast<int>(Nearest(b.y));
    top = std::max(top, 0);
    bottom = std::min(bottom, raster.Height());
    if ((ay < top && by < top) || (ay >= bottom && by >= bottom))
        return;
    // Depth is measured along the longer axis, which moves at every step of the line. The span
    // keeps its sign, so from 10 to 4, pixel 7 is -3 / -6, halfway. It is zero only when both ends
    // share a pixel.
    const bool alongX = std::abs(bx - ax) >= std::abs(by - ay);
    const int span = alongX ? bx - ax : by - ay;
    const float dw = span != 0 ? (b.w - a.w) / static_cast<float>(span) : 0.0f;
    const std::uint32_t pixel = 0xFF000000u | color;
    ForEachLinePixel(ax, ay, bx, by, raster.Width(), raster.Height(),
                     [&](int x, int y)
                     {
                         // The whole line is traced and rows outside the band are skipped here;
                         // cutting the line to the band first could shift its pixels.
                         if (y < top || y >= bottom)
                             return;
                         const float w = a.w + dw * static_cast<float>(alongX ? x - ax : y - ay);
                         float& depth = raster.DepthRow(y)[x];
                         // Over a surface at 0.5, a line shows from 0.4975 upwards.
                         if (w >= depth * (1.0f - kLineBias))
                         {
                             raster.ColorRow(y)[x] = pixel;
                             if (depth == 0.0f)
                                 depth = w; // a line over the background covers it
                         }
                     });
}
