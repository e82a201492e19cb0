#include "platform/PainterSurface.h"

#include <QPen>

namespace
{
QPen SolidPen(CRgb color)
{
    QPen pen(QColor(color.red, color.green, color.blue));
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(0); // cosmetic: one device pixel on screen and on paper
    return pen;
}
} // namespace

CPainterSurface::CPainterSurface(QPainter& painter, int originX, int originY)
    : m_painter(painter), m_origin(originX, originY)
{
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(SolidPen(m_pen));
}

CRgb CPainterSurface::SelectPen(CRgb color)
{
    const CRgb previous = m_pen;
    m_pen = color;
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
    m_painter.drawLine(m_current, end);
    m_current = end;
}
