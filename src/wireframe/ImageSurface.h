#pragma once

#include "wireframe/LineSurface.h"
#include "wireframe/Shading.h"
#include "wireframe/Wireframe.h"

#include <cstdint>
#include <vector>

class C3dModel;

// A picture in memory: rows of red, green, blue and alpha bytes, top row first. As a line
// surface it sets the pixels of one-pixel lines (both ends included) in the current pen, fully
// opaque, the logical origin at the frame's origin; what falls outside is left out.
class CImageSurface : public CLineSurface
{
public:
    CImageSurface(int width, int height, int originX, int originY);

    // Every pixel this colour, with this alpha (0 is transparent).
    void Fill(CRgb color, int alpha);
    // The pixels the raster covers, opaque; the rest as they were. The raster is `scale` times
    // smaller (a coarse picture): each of its pixels becomes a square of scale x scale.
    void Paint(const CRaster& raster, int scale = 1);

    CRgb SelectPen(CRgb color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void DrawLines(const CScreenLine* lines, int count) override;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::uint8_t* Row(int y) const { return m_pixels.data() + Stride() * y; }
    const std::uint8_t* Pixel(int x, int y) const { return Row(y) + 4 * x; }

private:
    std::size_t Stride() const { return static_cast<std::size_t>(m_width) * 4; }
    void SetLine(int x1, int y1, int x2, int y2); // device pixels

    int m_width, m_height, m_originX, m_originY;
    int m_x = 0, m_y = 0;
    CRgb m_pen;
    std::vector<std::uint8_t> m_pixels;
};

// How to draw a model into a picture.
struct CPictureOptions
{
    int width = 800, height = 600;
    bool cullBackfaces = false;
    bool drawNormals = false;
    float yaw = 0, pitch = 0;
    // Fit the model to the picture (a thumbnail) instead of the model's zoom, and leave the
    // background transparent instead of white.
    bool fit = false;
    bool transparent = false;
    // The wireframe (as the window shows it), or the shaded surface.
    CShadeMode shade = CShadeMode::kWireframe;
    CRgb background{255, 255, 255};
};

// The model as the desktop program's window of this size shows it: the same frame,
// projection, culling and pens, on the window's white (or the background asked for).
CImageSurface DrawPicture(C3dModel& model, const CPictureOptions& options);
