// The view's shaded modes: the model drawn by the core's rasterizer into an image that goes
// onto the window in one piece; coarser while the view turns a very large model.
#include "document/CMeshwrightDoc.h"
#include "platform/PainterSurface.h"
#include "view/MeshwrightView.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

namespace
{
// After the last move of a drag this long, the full picture is drawn.
constexpr int kSettleMilliseconds = 150;
// A coarse picture has a pixel for this many of the window's, across and down.
constexpr int kCoarseStep = 2;
} // namespace

void CMeshwrightView::SetShadeMode(CShadeMode mode)
{
    if (mode == CShadeMode::kFlat)
        mode = CShadeMode::kSmooth; // the window's Shaded is smooth
    if (mode == m_shadeMode)
        return;
    m_shadeMode = mode;
    update();
}

void CMeshwrightView::CycleShadeMode()
{
    switch (m_shadeMode)
    {
    case CShadeMode::kWireframe:
        SetShadeMode(CShadeMode::kSmooth);
        break;
    case CShadeMode::kFlat:
    case CShadeMode::kSmooth:
        SetShadeMode(CShadeMode::kSmoothWithEdges);
        break;
    case CShadeMode::kSmoothWithEdges:
        SetShadeMode(CShadeMode::kWireframe);
        break;
    }
}

bool CMeshwrightView::DrawsCoarsely() const
{
    return m_viewMoving && m_shadeMode != CShadeMode::kWireframe &&
           Model().PolygonCount() > m_coarsePolygons;
}

void CMeshwrightView::NoteViewMoving()
{
    m_viewMoving = true;
    if (!m_settle)
    {
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        connect(m_settle, &QTimer::timeout, this,
                [this]
                {
                    const bool wasCoarse = DrawsCoarsely();
                    m_viewMoving = false;
                    if (wasCoarse)
                        update();
                });
    }
    m_settle->start(kSettleMilliseconds);
}

void CMeshwrightView::PaintShaded(QPainter& painter, const CDrawFrame& frame)
{
    const int step = DrawsCoarsely() ? kCoarseStep : 1;
    CShadeOptions options;
    // The coarse picture leaves the edges out: at that size they would cover the surface.
    options.mode = step > 1 ? CShadeMode::kSmooth : m_shadeMode;
    options.draw = DrawOptions();
    options.sceneTurn = OrbitTurn(m_yaw, m_pitch); // the light turns with the orbit alone
    options.draw.zoomPixels = m_zoomPixels / step;
    options.originX = frame.originX / step;
    options.originY = frame.originY / step;
    const int across = (width() + step - 1) / step, down = (height() + step - 1) / step;
    CRaster raster(across, down);
    ShadeModel(Model(), options, raster);
    QImage image(across, down, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < down; ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint32_t* colors = raster.ColorRow(y);
        const float* depth = raster.DepthRow(y);
        for (int x = 0; x < across; ++x)
            line[x] = depth[x] > 0.0f ? colors[x] : 0u; // what is not covered stays white
    }
    painter.drawImage(QRect(0, 0, across * step, down * step), image);
    if (m_drawNormals)
    {
        CPainterSurface surface(painter, frame.originX, frame.originY);
        CDrawOptions normals = options.draw;
        normals.zoomPixels = m_zoomPixels;
        DrawVertexNormals(Model(), normals, surface);
    }
}
