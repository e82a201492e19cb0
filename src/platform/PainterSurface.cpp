/*
 * Draws wireframe lines either into a private pixel layer or directly through the painter, a
 * choice the constructor makes once and a null layer records. SelectPen keeps the pen and the
 * pixel value in step for both ways. In layer mode no line reaches the painter until the
 * destructor, so the painter must still be active then, and whatever is drawn on it meanwhile ends
 * up beneath the lines.
 */
#include "platform/PainterSurface.h"

#include "wireframe/LinePixels.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPen>
#include <cmath>

namespace
{
QPen SolidPen(CRgb color)
{
    QPen pen(QColor(color.red, color.green, color.blue));
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(0); // cosmetic: one device pixel on screen and on paper
    return pen;
}

quint32 OpaquePixel(CRgb color)
{
    // qRgb sets alpha to 255, so the value is also valid in the layer's premultiplied format
    // without scaling.
    return qRgb(color.red, color.green, color.blue);
}

// A line from (x1, y1) to (x2, y2), both ends included, in an ARGB32 image.
void SetPixels(QImage& image, int x1, int y1, int x2, int y2, quint32 pixel)
{
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    // Counted in pixels, because bits is indexed by pixel and each takes 4 bytes.
    const qsizetype stride = image.bytesPerLine() / 4;
    ForEachLinePixel(x1, y1, x2, y2, image.width(), image.height(),
                     [&](int x, int y) { bits[y * stride + x] = pixel; });
}
} // namespace

CPainterSurface::CPainterSurface(QPainter& painter, int originX, int originY)
    : m_painter(painter), m_origin(originX, originY)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(SolidPen(m_pen));
    QPaintDevice* device = m_painter.device();
    // Lines set into the layer skip the painter's transform, so a painter that has one draws them
    // itself.
    const bool raster = device && m_painter.paintEngine() &&
                        m_painter.paintEngine()->type() == QPaintEngine::Raster &&
                        m_painter.worldTransform().isIdentity();
    if (raster)
    {
        m_scale = device->devicePixelRatioF();
        m_layer = QImage(static_cast<int>(std::ceil(device->width() * m_scale)),
                         static_cast<int>(std::ceil(device->height() * m_scale)),
                         QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(m_scale);
        m_layer.fill(Qt::transparent);
        m_pixel = OpaquePixel(m_pen);
    }
}

CPainterSurface::~CPainterSurface()
{
    if (!m_layer.isNull())
        m_painter.drawImage(QPoint(0, 0), m_layer);
}

CRgb CPainterSurface::SelectPen(CRgb color)
{
    const CRgb previous = m_pen;
    m_pen = color;
    m_pixel = OpaquePixel(color);
    m_painter.setPen(SolidPen(color));
    return previous;
}

void CPainterSurface::MoveTo(int x, int y)
{
    m_current = m_origin + QPoint(x, y);
}

void CPainterSurface::LineTo(int x, int y)
{
    const QPoint end = m_origin + QPoint(x, y);
    if (m_layer.isNull())
        m_painter.drawLine(m_current, end);
    else
        SetLine(m_current.x(), m_current.y(), end.x(), end.y());
    m_current = end;
}

void CPainterSurface::SetLine(int x1, int y1, int x2, int y2)
{
    if (m_scale == 1.0)
    {
        SetPixels(m_layer, x1, y1, x2, y2, m_pixel);
        return;
    }
    // Only the endpoints are scaled: at a ratio of 1.5, x = 3 becomes 4.5 and rounds to 5.
    auto device = [this](int v) { return static_cast<int>(std::lround(v * m_scale)); };
    SetPixels(m_layer, device(x1), device(y1), device(x2), device(y2), m_pixel);
}

// Leaves the current point of MoveTo and LineTo unchanged.
void CPainterSurface::DrawLines(const CScreenLine* lines, int count)
{
    if (count <= 0)
        return;
    const int ox = m_origin.x(), oy = m_origin.y();
    if (!m_layer.isNull())
    {
        for (int i = 0; i < count; ++i)
            SetLine(lines[i].x1 + ox, lines[i].y1 + oy, lines[i].x2 + ox, lines[i].y2 + oy);
        return;
    }
    // m_batch is a member, so later calls can reuse its memory.
    m_batch.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_batch[static_cast<size_t>(i)] =
            QLine(lines[i].x1 + ox, lines[i].y1 + oy, lines[i].x2 + ox, lines[i].y2 + oy);
    m_painter.drawLines(m_batch.data(), count);
}
