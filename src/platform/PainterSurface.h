#pragma once

#include "wireframe/LineSurface.h"

#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPoint>
#include <vector>

// The line surface on a QPainter: solid cosmetic pens of one pixel, logical coordinates
// offset by the frame's origin. On a raster device (a window, an image) the lines are set into
// a layer of device pixels of their own, which goes onto the painter as one image when the
// surface ends: a large model's hundreds of thousands of short lines cost far less that way.
// Printers and previews get every line through the painter, as vectors.
class CPainterSurface : public CLineSurface
{
public:
    CPainterSurface(QPainter& painter, int originX, int originY);
    ~CPainterSurface() override;
    CPainterSurface(const CPainterSurface&) = delete;
    CPainterSurface& operator=(const CPainterSurface&) = delete;

    CRgb SelectPen(CRgb color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void DrawLines(const CScreenLine* lines, int count) override;

private:
    void SetLine(int x1, int y1, int x2, int y2); // logical coordinates, into the layer

    QPainter& m_painter;
    QPoint m_origin;
    QPoint m_current;
    CRgb m_pen;
    std::vector<QLine> m_batch;
    QImage m_layer; // null when the painter draws every line itself
    qreal m_scale = 1.0;
    quint32 m_pixel = 0;
};
