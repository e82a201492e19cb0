#include "view/MeshwrightView.h"

#include "document/CMeshwrightDoc.h"
#include "platform/PainterSurface.h"
#include "platform/QtUserInterface.h"
#include "view/RenderWindow.h"
#include "view/ViewCommands.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

CMeshwrightView::CMeshwrightView(CMeshwrightDoc& document, QWidget* parent)
    : QWidget(parent), m_document(&document)
{
    // The window background erases the client area before a paint after an invalidation.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);
    setAutoFillBackground(true);
    m_document->AddView(this);
}

CMeshwrightView::~CMeshwrightView()
{
    m_document->RemoveView(this);
}

void CMeshwrightView::OnUpdate(CDocumentView*)
{
    update();
}

void CMeshwrightView::OnInitialUpdate()
{
    m_zoomPixels = ZoomPixels(width(), m_document->GetZoom());
}

CDrawFrame CMeshwrightView::OnPrepareDC(const QPrinter* printer)
{
    const CDrawFrame frame =
        printer ? PrintFrame(printer->width(), printer->height(), m_document->GetZoom())
                : WindowFrame(width(), height(), m_document->GetZoom());
    m_zoomPixels = frame.zoomPixels;
    return frame;
}

void CMeshwrightView::OnDraw(QPainter& painter, const CDrawFrame& frame)
{
    CPainterSurface surface(painter, frame.originX, frame.originY);
    CDrawOptions options;
    options.zoomPixels = m_zoomPixels;
    options.cullBackfaces = m_cullBackfaces != 0;
    options.drawNormals = m_drawNormals != 0;
    options.turn = OrbitTurn(m_yaw, m_pitch);
    DrawModel(*m_document, options, surface);
}

void CMeshwrightView::paintEvent(QPaintEvent*)
{
    const CPaintScope painting;
    QPainter painter(this);
    const CDrawFrame frame = OnPrepareDC(nullptr);
    if (m_shadeMode == CShadeMode::kWireframe)
        OnDraw(painter, frame);
    else
        PaintShaded(painter, frame);
}

// ---- the viewer's own -------------------------------------------------------------------

namespace
{
constexpr float kDegreesPerPixel = 0.5f;
constexpr int kWheelStep = 120; // eighths of a degree: one notch of a common wheel
} // namespace

void CMeshwrightView::SetOrbit(float yawDegrees, float pitchDegrees)
{
    m_yaw = std::remainder(yawDegrees, 360.0f);
    m_pitch = std::clamp(pitchDegrees, -90.0f, 90.0f);
    update();
}

void CMeshwrightView::OnResetView()
{
    m_document->SetZoom(kStartZoom);
    m_zoomPixels = ZoomPixels(width(), m_document->GetZoom());
    SetOrbit(0.0f, 0.0f);
}

void CMeshwrightView::OnFit()
{
    m_document->SetZoom(
        FitZoom(*m_document, OrbitTurn(m_yaw, m_pitch), width(), height(), m_document->GetZoom()));
    m_zoomPixels = ZoomPixels(width(), m_document->GetZoom());
    Invalidate(true);
}

void CMeshwrightView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_dragFrom = event->position().toPoint();
    event->accept();
}

void CMeshwrightView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - m_dragFrom;
    m_dragFrom = at;
    NoteViewMoving();
    SetOrbit(m_yaw + moved.x() * kDegreesPerPixel, m_pitch + moved.y() * kDegreesPerPixel);
    event->accept();
}

void CMeshwrightView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CMeshwrightView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    m_dragging = false;
    OnFit();
    event->accept();
}

void CMeshwrightView::wheelEvent(QWheelEvent* event)
{
    // Away from the user zooms in, toward the user out, a Zoom In or Zoom Out per notch; the
    // picture stays centred on the window, as every zoom does.
    m_wheelEighths += event->angleDelta().y();
    while (m_wheelEighths >= kWheelStep)
    {
        m_wheelEighths -= kWheelStep;
        OnZoomIn();
    }
    while (m_wheelEighths <= -kWheelStep)
    {
        m_wheelEighths += kWheelStep;
        OnZoomOut();
    }
    event->accept();
}

// ---- printing ---------------------------------------------------------------------------

bool CMeshwrightView::OnPreparePrinting(QPrinter& printer)
{
    if (IsNonInteractive())
    {
        std::fprintf(stderr, "%s: Print dialog cancelled: no one to answer it\n", kProgramName);
        return false;
    }
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 1); // one page only
    dialog.setFromTo(1, 1);
    return dialog.exec() == QDialog::Accepted;
}

void CMeshwrightView::OnPrint(QPainter& painter, QPrinter& printer)
{
    const CDrawFrame frame = OnPrepareDC(&printer);
    OnDraw(painter, frame);
}

void CMeshwrightView::OnFilePrint()
{
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter& printer = m_printer ? *m_printer : fallback;
    if (!OnPreparePrinting(printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    OnPrint(painter, printer);
    painter.end();
}

void CMeshwrightView::OnFilePrintPreview(int& previewPages)
{
    if (IsNonInteractive())
        return;
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter& printer = m_printer ? *m_printer : fallback;
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target)
            {
                QPainter painter(target);
                OnPrint(painter, *target);
            });
    QPrintPreviewWidget* pages = preview.findChild<QPrintPreviewWidget*>();
    if (pages && previewPages == 2)
        pages->setViewMode(QPrintPreviewWidget::FacingPagesView);
    preview.exec();
    if (pages)
        previewPages = pages->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2 : 1;
}

// ---- commands ---------------------------------------------------------------------------

void CMeshwrightView::Invalidate(bool needed)
{
    if (needed)
        update();
}

void CMeshwrightView::Zoom(double factor)
{
    m_document->SetZoom(ZoomStep(m_document->GetZoom(), factor));
    m_zoomPixels = ZoomPixels(width(), m_document->GetZoom());
    Invalidate(true);
}

void CMeshwrightView::OnZoomIn()
{
    Zoom(1.25);
}

void CMeshwrightView::OnZoomOut()
{
    Zoom(0.75);
}

void CMeshwrightView::OnMirrorX()
{
    m_document->MirrorX(true);
}

void CMeshwrightView::OnMirrorY()
{
    m_document->MirrorY(true);
}

void CMeshwrightView::OnMirrorZ()
{
    m_document->MirrorZ(true);
}

void CMeshwrightView::OnRotate()
{
    Invalidate(DoRotateCommand(*m_document, this));
}

bool CMeshwrightView::CanColors() const
{
    return m_document->GroupCount() > 0;
}

void CMeshwrightView::OnColors()
{
    if (CanColors())
        Invalidate(DoColorsCommand(*m_document, this));
}

void CMeshwrightView::OnInformation()
{
    DoInformationCommand(*m_document);
}

void CMeshwrightView::OnFloor()
{
    Invalidate(DoFloorCommand(*m_document, this));
}

void CMeshwrightView::OnSky()
{
    Invalidate(DoSkyCommand(*m_document, this));
}

void CMeshwrightView::OnDxfPrefs()
{
    Invalidate(DoDxfPrefsCommand(*m_document, this));
}

void CMeshwrightView::OnViewPrefs()
{
    Invalidate(
        DoViewPrefsCommand(*m_document, m_cullBackfaces, m_drawNormals, this, &m_povrayPath));
}

CRenderWindow* CMeshwrightView::OnRender()
{
    auto* window = new CRenderWindow(*m_document, m_povrayPath, width(), height(), this);
    window->show();
    window->Start();
    return window;
}

void CMeshwrightView::OnOutputPrefs()
{
    Invalidate(DoOutputPrefsCommand(*m_document, this));
}
