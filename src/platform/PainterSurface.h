#pragma once

#include "view/core/LineSurface.h"

#include <QPainter>
#include <QPoint>

// The line surface on a QPainter: solid cosmetic pens of one pixel, logical coordinates
// offset by the frame's origin.
class CPainterSurface : public CLineSurface
{
public:
    CPainterSurface(QPainter& painter, int originX, int originY);

    CRgb SelectPen(CRgb color) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;

private:
    QPainter& m_painter;
    QPoint m_origin;
    QPoint m_current;
    CRgb m_pen;
};
