/*
 * Draws a model into a buffer of RGBA bytes, either as lines or as a shaded surface. DrawPicture
 * works out the turn, zoom and frame once and fills the background; then it draws the wireframe
 * straight into the picture, or shades into a raster that Paint copies over. The line calls work
 * in logical coordinates, add the origin only on drawing, and end in SetLine, which relies on
 * ForEachLinePixel for clipping.
 */
#include "wireframe/ImageSurface.h"

#include "model/C3dModel.h"
#include "wireframe/LinePixels.h"

#include <algorithm>

// Stride() reads m_width while m_pixels is being built, so m_width and m_height must stay declared
// before m_pixels. A negative size gives an empty buffer.
CImageSurface::CImageSurface(int width, int height, int originX, int originY)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_originX(originX),
      m_originY(originY), m_pixels(Stride() * static_cast<std::size_t>(m_height), 0)
{
}

void CImageSurface::Fill(CRgb color, int alpha)
{
    const std::uint8_t pixel[4] = {
        static_cast<std::uint8_t>(color.red), static_cast<std::uint8_t>(color.green),
        static_cast<std::uint8_t>(color.blue), static_cast<std::uint8_t>(alpha)};
    for (std::size_t i = 0; i < m_pixels.size(); i += 4)
        std::copy(pixel, pixel + 4, m_pixels.begin() + static_cast<std::ptrdiff_t>(i));
}

void CImageSurface::Paint(const CRaster& raster, int scale)
{
    scale = std::max(scale, 1);
    for (int y = 0; y < m_height; ++y)
    {
        const int ry = y / scale;
        if (ry >= raster.Height())
            break;
        std::uint8_t* row = m_pixels.data() + Stride() * static_cast<std::size_t>(y);
        const std::uint32_t* colors = raster.ColorRow(ry);
        const float* depth = raster.DepthRow(ry);
        // The scaled raster may be wider than the picture: 267 columns at scale 3 make 801 pixels,
        // cut here to a width of 800.
        const int width = std::min(m_width, raster.Width() * scale);
        for (int x = 0; x < width; ++x)
        {
            const int rx = x / scale;
            // Zero depth marks a pixel nothing was drawn on, so the background shows through
            // there.
            if (!(depth[rx] > 0.0f))
                continue;
            const std::uint32_t pixel = colors[rx];
            std::uint8_t* at = row + 4 * static_cast<std::size_t>(x);
            // Raster colours hold red in bits 16 to 23: 0xFF102030 is stored as bytes 0x10, 0x20,
            // 0x30.
            at[0] = static_cast<std::uint8_t>(pixel >> 16);
            at[1] = static_cast<std::uint8_t>(pixel >> 8);
            at[2] = static_cast<std::uint8_t>(pixel);
            at[3] = 255;
        }
    }
}

CRgb CImageSurface::SelectPen(CRgb color)
{
    const CRgb previous = m_pen;
    m_pen = color;
    return previous;
}

void CImageSurface::MoveTo(int x, int y)
{
    m_x = x;
    m_y = y;
}

void CImageSurface::LineTo(int x, int y)
{
    SetLine(m_x + m_originX, m_y + m_originY, x + m_originX, y + m_originY);
    m_x = x;
    m_y = y;
}

void CImageSurface::DrawLines(const CScreenLine* lines, int count)
{
    // The current position stays where it was, unlike in the base class, which leaves it at the
    // end of the last line.
    for (int i = 0; i < count; ++i)
        SetLine(lines[i].x1 + m_originX, lines[i].y1 + m_originY, lines[i].x2 + m_originX,
                lines[i].y2 + m_originY);
}

void CImageSurface::SetLine(int x1, int y1, int x2, int y2)
{
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(m_pen.red),
                                   static_cast<std::uint8_t>(m_pen.green),
                                   static_cast<std::uint8_t>(m_pen.blue), 255};
    std::uint8_t* bits = m_pixels.data();
    const std::size_t stride = Stride();
    // Only pixels within width and height are handed over, so the write below needs no bounds
    // check.
    ForEachLinePixel(x1, y1, x2, y2, m_width, m_height,
                     [&](int x, int y)
                     {
                         std::uint8_t* at = bits + stride * static_cast<std::size_t>(y) +
                                            4 * static_cast<std::size_t>(x);
                         at[0] = pixel[0];
                         at[1] = pixel[1];
                         at[2] = pixel[2];
                         at[3] = pixel[3];
                     });
}

CImageSurface DrawPicture(C3dModel& model, const CPictureOptions& options)
{
    CDrawOptions draw;
    draw.cullBackfaces = options.cullBackfaces;
    draw.drawNormals = options.drawNormals;
    draw.turn = OrbitTurn(options.yaw, options.pitch);
    const float zoom =
        options.fit ? FitZoom(model, draw.turn, options.width, options.height, model.GetZoom())
                    : model.GetZoom();
    const CDrawFrame frame = WindowFrame(options.width, options.height, zoom);
    draw.zoomPixels = frame.zoomPixels;
    CImageSurface picture(options.width, options.height, frame.originX, frame.originY);
    picture.Fill(options.background, options.transparent ? 0 : 255);
    if (options.shade == CShadeMode::kWireframe)
    {
        DrawModel(model, draw, picture);
        return picture;
    }
    CShadeOptions shade;
    shade.mode = options.shade;
    // This is a copy, so zoomPixels and the turn must already be set in draw.
    shade.draw = draw;
    shade.sceneTurn = draw.turn;
    shade.originX = frame.originX;
    shade.originY = frame.originY;
    CRaster raster(options.width, options.height);
    ShadeModel(model, shade, raster);
    picture.Paint(raster);
    // Paint overwrites covered pixels, so the normals come after it; SetLine has no depth test, so
    // they also show where the surface is nearer.
    if (options.drawNormals) // over the surface, as the wireframe draws them
        DrawVertexNormals(model, draw, picture);
    return picture;
}
