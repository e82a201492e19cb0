/*
 * Paints the toolbar pictures and the program icon with QPainter instead of loading image files.
 * ToolbarPicture prepares a transparent pixmap for one pixel ratio and draws the chosen picture in
 * logical units, with the helpers in the unnamed namespace drawing the shapes that several
 * pictures share. ToolbarIcon calls it for several ratios and gathers the results in one icon.
 * Pens, brushes and fonts set by a helper stay set on the painter, so code that draws after one
 * must set its own.
 */
#include "app/ToolbarPictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRadialGradient>
#include <QScreen>
#include <cmath>

namespace
{
// QColor needs no running application, so these can be built at static initialisation; a QPixmap
// could not.
const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kYellow(255, 255, 0);
const QColor kDarkYellow(128, 128, 0);
const QColor kGrey(128, 128, 128);
const QColor kBlue(0, 0, 128);
const QColor kCyan(0, 128, 128);

// Draws a sheet with its top right corner folded over 4 units, so w and h must be larger than
// that. The outline includes both ends: x 2 and w 11 reach column 13, and y 0 and h 14 reach row
// 14, the last of 15.
void Page(QPainter& p, int x, int y, int w, int h)
{
    const QPolygon outline({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4),
                            QPoint(x + w, y + h), QPoint(x, y + h)});
    p.setBrush(kPaper);
    p.setPen(kInk);
    p.drawPolygon(outline);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

void Magnifier(QPainter& p, bool plus)
{
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawEllipse(1, 1, 9, 9);
    p.setPen(QPen(kInk, 2));
    p.drawLine(9, 9, 14, 14);
    // Back to a thin pen, or the sign in the glass would be as thick as the handle.
    p.setPen(kInk);
    p.drawLine(3, 5, 8, 5);
    if (plus)
        p.drawLine(5, 3, 5, 8);
}

// The size is in pixels, not points, so the text scales with the painter's units and not with the
// screen's font resolution.
void Letter(QPainter& p, const QRect& box, const QString& text, int pixelSize, QColor color)
{
    QFont font("Sans");
    font.setPixelSize(pixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
}

// The letter is centred in columns 0 to 8, left of the dashed line at 9, and the arrow takes the
// columns to the right.
void Mirror(QPainter& p, const QString& axis)
{
    p.setPen(QPen(kGrey, 1, Qt::DashLine));
    p.drawLine(9, 0, 9, 14);
    Letter(p, QRect(0, 1, 9, 13), axis, 11, kInk);
    p.setPen(kBlue);
    p.drawLine(11, 7, 15, 7);
    p.drawLine(13, 5, 15, 7);
    p.drawLine(13, 9, 15, 7);
}
} // namespace

QPixmap ToolbarPicture(CToolPicture picture, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up so that no part row is lost: at ratio 1.5 the size is 24 x 23, from 24 x 22.5.
    QPixmap pixmap(static_cast<int>(std::ceil(kToolPictureWidth * ratio)),
                   static_cast<int>(std::ceil(kToolPictureHeight * ratio)));
    // Must come before the painter is opened, which takes its scale from the pixmap at that
    // moment.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap); // in the picture's 16 x 15 units whatever the ratio
    switch (picture)
    {
    case CToolPicture::kNew:
        Page(p, 2, 0, 11, 14);
        break;
    case CToolPicture::kOpen:
        p.setPen(kInk);
        p.setBrush(kDarkYellow);
        p.drawRect(0, 3, 12, 10);
        p.setBrush(kYellow);
        p.drawPolygon(QPolygon({QPoint(2, 7), QPoint(15, 7), QPoint(12, 13), QPoint(0, 13)}));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
        // the upper half of the ellipse.
        p.drawArc(8, 0, 6, 5, 0, 180 * 16);
        break;
    case CToolPicture::kSave:
        p.setPen(kInk);
        p.setBrush(kCyan);
        p.drawRect(1, 0, 13, 14);
        p.setBrush(kPaper);
        p.drawRect(3, 0, 9, 6);
        p.setBrush(kGrey);
        p.drawRect(4, 9, 7, 5);
        break;
    case CToolPicture::kCut:
        p.setPen(kInk);
        p.drawLine(5, 0, 9, 8);
        p.drawLine(10, 0, 6, 8);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(2, 8, 4, 5);
        p.drawEllipse(9, 8, 4, 5);
        break;
    case CToolPicture::kCopy:
        Page(p, 0, 0, 8, 9);
        // Drawn second so that its white fill hides the corner of the first sheet.
        Page(p, 6, 5, 8, 9);
        break;
    case CToolPicture::kPaste:
        p.setPen(kInk);
        p.setBrush(kDarkYellow);
        p.drawRect(1, 1, 10, 13);
        p.setBrush(kGrey);
        p.drawRect(4, 0, 4, 2);
        Page(p, 6, 5, 8, 9);
        break;
    case CToolPicture::kZoomIn:
        Magnifier(p, true);
        break;
    case CToolPicture::kZoomOut:
        Magnifier(p, false);
        break;
    case CToolPicture::kRotate:
        p.setPen(QPen(kBlue, 2));
        // From 60 degrees through 280 the arc ends at 340, leaving an 80 degree gap on the right;
        // the arrowhead sits at the 60 degree end.
        p.drawArc(2, 2, 11, 11, 60 * 16, 280 * 16);
        p.setPen(kBlue);
        p.setBrush(kBlue);
        p.drawPolygon(QPolygon({QPoint(9, 0), QPoint(13, 3), QPoint(9, 5)}));
        break;
    case CToolPicture::kMirrorX:
        Mirror(p, "x");
        break;
    case CToolPicture::kMirrorY:
        Mirror(p, "y");
        break;
    case CToolPicture::kMirrorZ:
        Mirror(p, "z");
        break;
    case CToolPicture::kInformation:
        p.setPen(kBlue);
        p.setBrush(kPaper);
        p.drawEllipse(1, 0, 13, 13);
        Letter(p, QRect(1, 0, 14, 14), "i", 11, kBlue);
        break;
    case CToolPicture::kColors:
    {
        const QColor bands[] = {Qt::red, QColor(255, 128, 0), Qt::yellow, Qt::green, Qt::blue};
        // Each band moves in by 1 and shrinks by 2, so all stay centred on (8, 8): the first is 14
        // wide, the last 6. The limit must match the length of bands.
        for (int i = 0; i < 5; ++i)
        {
            p.setPen(QPen(bands[i], 1));
            p.drawArc(1 + i, 1 + i, 14 - 2 * i, 14 - 2 * i, 0, 180 * 16);
        }
        Letter(p, QRect(0, 9, 16, 6), "color", 6, kInk);
        break;
    }
    case CToolPicture::kFloor:
        p.setPen(kInk);
        p.drawLine(7, 0, 7, 5);
        p.drawLine(5, 3, 7, 5);
        p.drawLine(9, 3, 7, 5);
        p.drawLine(1, 7, 14, 7);
        Letter(p, QRect(0, 8, 16, 7), "floor", 6, kInk);
        break;
    case CToolPicture::kSky:
        p.setPen(kDarkYellow);
        p.setBrush(kYellow);
        p.drawEllipse(5, 0, 6, 6);
        p.drawLine(3, 3, 4, 3);
        p.drawLine(12, 3, 13, 3);
        Letter(p, QRect(0, 8, 16, 7), "sky", 7, kBlue);
        break;
    case CToolPicture::kPrint:
        Page(p, 4, 0, 7, 6);
        p.setPen(kInk);
        p.setBrush(kGrey);
        p.drawRect(0, 6, 15, 6);
        p.setBrush(kPaper);
        p.drawRect(3, 10, 9, 4);
        break;
    case CToolPicture::kAbout:
        Letter(p, QRect(0, 0, 16, 15), "?", 14, kBlue);
        break;
    case CToolPicture::kRender:
    {
        // A shaded ball: what a render makes of a wireframe.
        QRadialGradient light(QPointF(5.5, 4.5), 9.0);
        // The light's centre lies up and left of the ball's centre at (8, 7.5), which puts the
        // highlight there. Beyond the radius of 9 the last colour simply continues.
        light.setColorAt(0.0, kPaper);
        light.setColorAt(1.0, kBlue);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(kInk);
        p.setBrush(light);
        p.drawEllipse(QRectF(1.5, 1.0, 13.0, 13.0));
        break;
    }
    case CToolPicture::kShading:
    {
        // A cube, half wire and half shaded: the view's modes in turn.
        p.setPen(kInk);
        p.setBrush(kGrey);
        // The three faces share the corner (10, 4); the top and side are the front's edges moved
        // by 4 right and 4 up.
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(10, 4), QPoint(10, 14), QPoint(1, 14)}));
        p.setBrush(kPaper);
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(5, 0), QPoint(14, 0), QPoint(10, 4)}));
        p.setBrush(kCyan);
        p.drawPolygon(QPolygon({QPoint(10, 4), QPoint(14, 0), QPoint(14, 10), QPoint(10, 14)}));
        break;
    }
    }
    return pixmap;
}

QPixmap ProgramIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    const QRect front(4, 10, 18, 18);
    const QRect back(10, 4, 18, 18);
    p.drawRect(back);
    // The front square is drawn after the back one, so red covers blue where they cross.
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawRect(front);
    p.drawLine(front.topLeft(), back.topLeft());
    // QRect's right is left + width - 1, so this starts at x 21 while drawRect puts the edge at
    // 22; the 2-wide pen bridges the step.
    p.drawLine(front.topRight(), back.topRight());
    p.drawLine(front.bottomLeft(), back.bottomLeft());
    p.drawLine(front.bottomRight(), back.bottomRight());
    return pixmap;
}

QIcon ToolbarIcon(CToolPicture picture)
{
    QIcon icon(ToolbarPicture(picture));
    // Ratio 2 is included whatever screens are present. With screens at 1.0 and 1.5 the list
    // becomes 2.0, 1.0, 1.5, and the loop below skips 1.0 because the icon was created with that
    // picture.
    QList<qreal> ratios = {2.0};
    for (const QScreen* screen : QGuiApplication::screens())
        if (!ratios.contains(screen->devicePixelRatio()))
            ratios << screen->devicePixelRatio();
    for (const qreal ratio : ratios)
        if (ratio != 1.0)
            icon.addPixmap(ToolbarPicture(picture, ratio));
    return icon;
}
