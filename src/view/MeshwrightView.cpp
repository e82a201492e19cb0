/*
 * Shows a document's model in a Qt widget and turns mouse, keys and menu commands into changes of
 * the view or the model. A paint first calls CatchUp, which resets the view if the document has
 * read another model, then OnPrepareDC for the frame, then draws wireframe or shaded. Yaw, pitch
 * and pan are kept here but the zoom is kept in the model, so m_zoomPixels is worked out again
 * whenever the zoom is set. Zoom, mirror and rotate commands run through Edited, which records a
 * snapshot for undo. Printing shares the wireframe drawing but leaves out the pan.
 */
#include "view/MeshwrightView.h"

#include "document/CMeshwrightDoc.h"
#include "platform/PainterSurface.h"
#include "platform/QtUserInterface.h"
#include "view/RenderWindow.h"
#include "view/ViewCommands.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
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
    setFocusPolicy(Qt::StrongFocus); // the arrow keys and + and - reach the view
    m_document->AddView(this);
}

CMeshwrightView::~CMeshwrightView()
{
    // The document holds a pointer to this view from the constructor on, so it must still exist
    // here and must drop that pointer now.
    m_document->RemoveView(this);
}

C3dModel& CMeshwrightView::Model() const
{
    return m_document->Model();
}

void CMeshwrightView::OnUpdate(CDocumentView*)
{
    // Only asks for a repaint; a newly read model is noticed by CatchUp when that paint comes.
    update();
}

void CMeshwrightView::OnInitialUpdate()
{
    // Gives the pixel scale a value before the first paint works it out.
    m_zoomPixels = ZoomPixels(width(), Model().GetZoom());
}

// Must run before OnDraw, because DrawOptions takes m_zoomPixels from here. After printing it
// holds the page's scale until the next paint or zoom sets it again.
CDrawFrame CMeshwrightView::OnPrepareDC(const QPrinter* printer)
{
    CDrawFrame frame = printer ? PrintFrame(printer->width(), printer->height(), Model().GetZoom())
                               : WindowFrame(width(), height(), Model().GetZoom());
    if (!printer) // a page shows the model centred
    {
        frame.originX += m_pan.x();
        frame.originY += m_pan.y();
    }
    m_zoomPixels = frame.zoomPixels;
    return frame;
}

namespace
{
// The farthest vertex from the origin: the model's radius, 1 after a read.
float ModelRadius(const C3dModel& model)
{
    float radius = 0.0f;
    for (int i = 0; i < model.m_vertices.GetSize(); ++i)
        if (const C3dVertex* v = model.m_vertices.GetAt(i))
            radius = std::max(radius, Length(*v));
    // A model with no vertices, or with all of them at the origin, gets 1, so the normals drawn
    // from it still have a length: 1 / 10 = 0.1.
    return radius > 0.0f ? radius : 1.0f;
}
} // namespace

CDrawOptions CMeshwrightView::DrawOptions() const
{
    CDrawOptions options;
    options.zoomPixels = m_zoomPixels;
    options.cullBackfaces = m_cullBackfaces != 0;
    options.drawNormals = m_drawNormals != 0;
    options.turn = ViewTurn();
    options.cullByOutwardNormal = true;
    options.legiblePens = true;
    // Finding the radius walks all the vertices, so it is done only when normals are drawn.
    if (options.drawNormals)
        options.normalLength = ModelRadius(Model()) / 10;
    return options;
}

void CMeshwrightView::OnDraw(QPainter& painter, const CDrawFrame& frame)
{
    CPainterSurface surface(painter, frame.originX, frame.originY);
    DrawModel(Model(), DrawOptions(), surface);
}

void CMeshwrightView::paintEvent(QPaintEvent*)
{
    const CPaintScope painting;
    // Has to come before the frame is prepared, since it may change the zoom and the pan that the
    // frame is made from.
    CatchUp();
    QPainter painter(this);
    const CDrawFrame frame = OnPrepareDC(nullptr);
    if (m_shadeMode == CShadeMode::kWireframe)
        OnDraw(painter, frame);
    else
        PaintShaded(painter, frame);
    // Painted last so that the axes lie over the model. Printing does not come through here and
    // shows no axes.
    DrawAxes(painter);
}

void CMeshwrightView::DrawAxes(QPainter& painter) const
{
    // X red, Y green, Z blue, from a corner, as the view turns them; the farthest first.
    constexpr int kLength = 24;
    // 24 + 12 = 36 pixels in from the left and bottom edges; in a window 400 high the axes meet at
    // y = 364.
    const QPoint origin(kLength + 12, height() - kLength - 12);
    const CViewTurn turn = ViewTurn();
    struct CAxis
    {
        C3dPoint tip;
        QColor color;
        const char* name;
    };
    CAxis axes[3] = {{turn.Apply({1, 0, 0}), QColor(220, 0, 0), "X"},
                     {turn.Apply({0, 1, 0}), QColor(0, 160, 0), "Y"},
                     {turn.Apply({0, 0, 1}), QColor(0, 0, 230), "Z"}};
    // z grows away from the viewer, so the largest z is drawn first and nearer axes cover it.
    std::sort(std::begin(axes), std::end(axes),
              [](const CAxis& a, const CAxis& b) { return a.tip.z > b.tip.z; });
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const CAxis& axis : axes)
    {
        // Screen y runs downward, so the model's y is subtracted. An axis pointing at the viewer
        // shrinks to a point.
        const QPointF end(origin.x() + axis.tip.x * kLength, origin.y() - axis.tip.y * kLength);
        painter.setPen(QPen(axis.color, 2));
        painter.drawLine(QPointF(origin), end);
        // The letter stands 8 pixels beyond the tip. drawText starts at the left end of the
        // baseline, so 4 left and 5 down roughly centre it there.
        const QPointF label(origin.x() + axis.tip.x * (kLength + 8) - 4,
                            origin.y() - axis.tip.y * (kLength + 8) + 5);
        painter.drawText(label, axis.name);
    }
    painter.restore();
}

// ---- the viewer's own -------------------------------------------------------------------

namespace
{
// A drag of 180 pixels turns the model by 90 degrees.
constexpr float kDegreesPerPixel = 0.5f;
constexpr int kWheelStep = 120; // eighths of a degree: one notch of a common wheel
} // namespace

void CMeshwrightView::SetOrbit(float yawDegrees, float pitchDegrees)
{
    // Without this, a model read since the last paint would reset the angles at the next paint,
    // just after they were set here.
    CatchUp();
    // Yaw wraps into -180 to 180, so 190 becomes -170; pitch stops at straight up or down instead
    // of wrapping.
    m_yaw = std::remainder(yawDegrees, 360.0f);
    m_pitch = std::clamp(pitchDegrees, -90.0f, 90.0f);
    update();
}

void CMeshwrightView::OnOrbitStep(float yawDegrees, float pitchDegrees)
{
    SetOrbit(m_yaw + yawDegrees, m_pitch + pitchDegrees);
}

bool CMeshwrightView::IsZUpFormat(const std::string& format)
{
    // The comparison is exact, so only these lower-case names match.
    return format == "3ds" || format == "dxf" || format == "3mf";
}

void CMeshwrightView::SetUpAxisZ(bool zUp)
{
    CatchUp();
    // Set before the reset, because the fit measures the model through ViewTurn, which depends on
    // it.
    m_upZ = zUp;
    OnResetView();
}

CViewTurn CMeshwrightView::ViewTurn() const
{
    // Worked out from the three fields on each call, so there is no stored matrix to keep in step.
    // Pan and zoom are not part of it.
    return Compose(OrbitTurn(m_yaw, m_pitch), RightHandedTurn(m_upZ));
}

CPovView CMeshwrightView::PovView() const
{
    CPovView view;
    const CViewTurn turn = ViewTurn();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            view.turn[r][c] = turn.m[r][c];
    // A point at x / (z + 2) = a lands a x zoomPixels right of the picture's centre, which is
    // the pan right of the window's.
    const double pixels = std::max(1, ZoomPixels(width(), Model().GetZoom()));
    // The window's size in the picture's own units: 800 pixels wide at 400 zoom pixels gives 2.
    // The lower limit of 1 above keeps the division from dividing by zero.
    view.right = width() / pixels;
    view.up = height() / pixels;
    // The picture moves against the pan: 100 pixels to the right at 400 zoom pixels gives -0.25.
    // The pan's y grows downward and the picture's upward, so the second sign is the opposite.
    view.shiftX = -m_pan.x() / pixels;
    view.shiftY = m_pan.y() / pixels;
    return view;
}

// Input handlers and commands call this before they use the view's state, since a read may have
// happened with no paint since. While the count is unchanged it does nothing.
void CMeshwrightView::CatchUp()
{
    if (m_readsShown != m_document->ReadCount())
        ShowNewModel();
}

void CMeshwrightView::ShowNewModel()
{
    m_readsShown = m_document->ReadCount();
    m_upZ = IsZUpFormat(m_document->ReadFormat());
    // The snapshots belong to the model that was there before and must not be put back over this
    // one.
    m_undo.Clear();
    m_yaw = m_pitch = 0.0f;
    m_pan = QPoint();
    // The up axis and the angles must be set by now, because the fit depends on the turn they
    // give.
    Model().SetZoom(FitZoom(Model(), ViewTurn(), width(), height(), kStartZoom));
    m_zoomPixels = ZoomPixels(width(), Model().GetZoom());
}

// Puts the angles back to zero and fits the model again; the up axis stays as chosen.
void CMeshwrightView::OnResetView()
{
    CatchUp();
    m_yaw = m_pitch = 0.0f;
    OnFit();
}

void CMeshwrightView::OnFit()
{
    // Keeps the angles and changes only pan and zoom, to fit the model as it is now turned.
    CatchUp();
    m_pan = QPoint();
    Model().SetZoom(FitZoom(Model(), ViewTurn(), width(), height(), Model().GetZoom()));
    m_zoomPixels = ZoomPixels(width(), Model().GetZoom());
    Invalidate(true);
}

void CMeshwrightView::PanBy(QPoint pixels)
{
    // The pan is in window pixels, so a drag moves the model by the same distance at any zoom.
    m_pan += pixels;
    update();
}

void CMeshwrightView::ZoomAbout(QPoint at, double factor)
{
    const QPoint centre(width() / 2, height() / 2);
    // Must be read before Zoom changes it; at least 1 because it divides below.
    const int before = std::max(1, ZoomPixels(width(), Model().GetZoom()));
    Zoom(factor);
    const int after = ZoomPixels(width(), Model().GetZoom());
    // The point under `at` sits (at - origin) / before model units from the origin.
    const QPointF fromOrigin = QPointF(at - centre - m_pan) * (static_cast<double>(after) / before);
    // Sets the pan so that the point under the pointer stays there. With no pan, the pointer 100
    // pixels right of the centre and the scale going from 400 to 500, the point would move to 125,
    // so the pan becomes 100 - 125 = -25. Rounding to whole pixels can shift it slightly.
    m_pan = (QPointF(at - centre) - fromOrigin).toPoint();
    update();
}

void CMeshwrightView::mousePressEvent(QMouseEvent* event)
{
    CatchUp();
    // The middle button, or the left one with Shift, pans; the left one alone turns the model.
    // Other buttons go to the base class.
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier);
    if (event->button() != Qt::LeftButton && !pan)
        return QWidget::mousePressEvent(event);
    m_dragging = !pan;
    m_panning = pan;
    m_dragFrom = event->position().toPoint();
    event->accept();
}

void CMeshwrightView::mouseMoveEvent(QMouseEvent* event)
{
    // The buttons are checked as well as the flags, so a flag left standing does not move the view
    // when nothing is pressed.
    const bool held = event->buttons() & (Qt::LeftButton | Qt::MiddleButton);
    if (!(m_dragging || m_panning) || !held)
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QPoint moved = at - m_dragFrom;
    // The start point follows the pointer, so each event adds only its own movement: 10 pixels to
    // the right add 5 degrees of yaw.
    m_dragFrom = at;
    NoteViewMoving();
    if (m_panning)
        PanBy(moved);
    else
        SetOrbit(m_yaw + moved.x() * kDegreesPerPixel, m_pitch + moved.y() * kDegreesPerPixel);
    event->accept();
}

void CMeshwrightView::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of either button ends both kinds of drag, even if the other is still down.
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        m_dragging = m_panning = false;
    QWidget::mouseReleaseEvent(event);
}

void CMeshwrightView::keyPressEvent(QKeyEvent* event)
{
    CatchUp();
    constexpr float kStep = 10.0f; // degrees per press
    switch (event->key())
    {
    case Qt::Key_Left:
        return OnOrbitStep(-kStep, 0.0f);
    case Qt::Key_Right:
        return OnOrbitStep(kStep, 0.0f);
    case Qt::Key_Up:
        // Up lowers the pitch, the same direction as dragging upward, where the pixel difference
        // is negative.
        return OnOrbitStep(0.0f, -kStep);
    case Qt::Key_Down:
        return OnOrbitStep(0.0f, kStep);
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so both zoom in.
    case Qt::Key_Equal:
        return OnZoomIn();
    case Qt::Key_Minus:
        return OnZoomOut();
    default:
        QWidget::keyPressEvent(event);
    }
}

void CMeshwrightView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Keeps a small movement before the button is let go from turning the view just fitted.
    m_dragging = false;
    OnFit();
    event->accept();
}

void CMeshwrightView::wheelEvent(QWheelEvent* event)
{
    CatchUp();
    // Away from the user zooms in, toward the user out, a Zoom In or Zoom Out step per notch,
    // about the point under the pointer.
    m_wheelEighths += event->angleDelta().y();
    const QPoint at = event->position().toPoint();
    while (m_wheelEighths >= kWheelStep)
    {
        // Only a full notch is taken off and the rest is kept for the next event. Fine wheels send
        // small parts: three events of 50 make 150, which is one step with 30 left over.
        m_wheelEighths -= kWheelStep;
        Edited(
            [&]
            {
                ZoomAbout(at, 1.25);
                return true;
            },
            false);
    }
    while (m_wheelEighths <= -kWheelStep)
    {
        // The same for the other direction, with the sum below zero. Each step has its own entry
        // in the undo history.
        m_wheelEighths += kWheelStep;
        Edited(
            [&]
            {
                ZoomAbout(at, 0.75);
                return true;
            },
            false);
    }
    event->accept();
}

// ---- printing ---------------------------------------------------------------------------

bool CMeshwrightView::OnPreparePrinting(QPrinter& printer)
{
    // With no one to answer, a dialog would wait forever, so the print is refused and the reason
    // goes to stderr.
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
    // The frame is sized from the printer and not the window. OnDraw is called directly, so the
    // page is a wireframe whatever the shade mode.
    const CDrawFrame frame = OnPrepareDC(&printer);
    OnDraw(painter, frame);
}

void CMeshwrightView::OnFilePrint()
{
    // Used only when no printer has been set up; it must live until the painter has finished with
    // it.
    QPrinter fallback(QPrinter::HighResolution);
    QPrinter& printer = m_printer ? *m_printer : fallback;
    if (!OnPreparePrinting(printer))
        return;
    QPainter painter;
    // A printer that cannot be started ends the command with nothing drawn.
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
    // The dialog can ask for the page more than once, for example after a change of settings, so
    // each request makes its own painter, which ends with the lambda.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target)
            {
                QPainter painter(target);
                OnPrint(painter, *target);
            });
    // The dialog's inner widget is looked up by type and may not be found; both uses below check
    // for null.
    QPrintPreviewWidget* pages = preview.findChild<QPrintPreviewWidget*>();
    if (pages && previewPages == 2)
        pages->setViewMode(QPrintPreviewWidget::FacingPagesView);
    preview.exec();
    // Hands the caller the mode the user left the preview in, 2 for facing pages and 1 otherwise,
    // to be passed in again next time.
    if (pages)
        previewPages = pages->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2 : 1;
}

// ---- commands ---------------------------------------------------------------------------

void CMeshwrightView::Invalidate(bool needed)
{
    if (needed)
        update();
}

// Records nothing for undo by itself; OnZoomIn, OnZoomOut and the wheel wrap it in Edited.
void CMeshwrightView::Zoom(double factor)
{
    CatchUp();
    Model().SetZoom(ZoomStep(Model().GetZoom(), factor));
    m_zoomPixels = ZoomPixels(width(), Model().GetZoom());
    Invalidate(true);
}

template <typename Edit> bool CMeshwrightView::Edited(Edit edit, bool movesVertices)
{
    // Taken before the edit runs, together with the document's modified flag. Zoom steps pass
    // false for movesVertices, as they leave the vertices alone. An edit that returns false drops
    // the snapshot, so a cancelled command adds no undo entry.
    CModelSnapshot before = CModelSnapshot::Take(Model(), m_document->IsModified(), movesVertices);
    const bool changed = edit();
    if (changed)
        m_undo.Push(std::move(before));
    return changed;
}

void CMeshwrightView::OnUndo()
{
    CatchUp(); // a model read since the last paint has nothing to undo
    bool modified = m_document->IsModified();
    // `modified` goes in as the present state and, after a successful undo, is what the document's
    // flag is set to.
    if (m_undo.Undo(Model(), modified))
    {
        m_document->SetModifiedFlag(true); // the file's bytes are not the model's any more
        m_document->SetModifiedFlag(modified);
        // The zoom may have come back with the snapshot, so the pixel scale must follow it.
        m_zoomPixels = ZoomPixels(width(), Model().GetZoom());
        update();
    }
}

void CMeshwrightView::OnRedo()
{
    CatchUp(); // a model read since the last paint has nothing to undo
    bool modified = m_document->IsModified();
    if (m_undo.Redo(Model(), modified))
    {
        m_document->SetModifiedFlag(true);
        m_document->SetModifiedFlag(modified);
        m_zoomPixels = ZoomPixels(width(), Model().GetZoom());
        update();
    }
}

void CMeshwrightView::OnZoomIn()
{
    Edited(
        [&]
        {
            Zoom(1.25);
            return true;
        },
        false);
}

void CMeshwrightView::OnZoomOut()
{
    Edited(
        [&]
        {
            Zoom(0.75);
            return true;
        },
        false);
}

void CMeshwrightView::OnMirrorX()
{
    Edited(
        [&]
        {
            Model().MirrorX(true);
            return true;
        });
}

void CMeshwrightView::OnMirrorY()
{
    Edited(
        [&]
        {
            Model().MirrorY(true);
            return true;
        });
}

void CMeshwrightView::OnMirrorZ()
{
    Edited(
        [&]
        {
            Model().MirrorZ(true);
            return true;
        });
}

void CMeshwrightView::OnRotate()
{
    Edited(
        [&]
        {
            // False, as when the command changed nothing, means neither a repaint nor an undo
            // entry.
            const bool turned = DoRotateCommand(*m_document, this);
            Invalidate(turned);
            return turned;
        });
}

bool CMeshwrightView::CanColors() const
{
    return Model().GroupCount() > 0;
}

void CMeshwrightView::OnColors()
{
    if (!CanColors())
        return;
    // Edited is not used here: whether something changed is judged by comparing the groups' looks
    // before and after, not by what the command returns.
    CModelSnapshot before = CModelSnapshot::Take(Model(), m_document->IsModified());
    Invalidate(DoColorsCommand(*m_document, this));
    // A group's new look is a change of the model, to be saved and undone like any other.
    if (before.SameGroupLooks(CModelSnapshot::Take(Model(), false, false)))
        return;
    // Reached only when some group looks different; otherwise the document stays unmodified and
    // the history as it was.
    m_document->SetModifiedFlag(true);
    m_undo.Push(std::move(before));
}

bool CMeshwrightView::CanPrepare() const
{
    return Model().PolygonCount() > 0;
}

// Repair and Simplify change the polygons, which no snapshot holds: what came before them
// cannot be put back over them.
void CMeshwrightView::OnRepair()
{
    // The command runs only if there are polygons, and the history is dropped only if it reports a
    // change.
    if (CanPrepare() && DoRepairCommand(*m_document))
    {
        m_undo.Clear();
        Invalidate(true);
    }
}

void CMeshwrightView::OnSimplify()
{
    if (CanPrepare() && DoSimplifyCommand(*m_document, this))
    {
        m_undo.Clear();
        Invalidate(true);
    }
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
    // Gets the address of m_povrayPath so that it can set the path, which OnRender hands to the
    // next render window.
    Invalidate(
        DoViewPrefsCommand(*m_document, m_cullBackfaces, m_drawNormals, this, &m_povrayPath));
}

CRenderWindow* CMeshwrightView::OnRender()
{
    CatchUp();
    // One render at a time: a new one takes the place of the last.
    QRect place;
    if (m_render)
    {
        // Read before closing, so that the new window opens where the user had put the last one.
        place = m_render->geometry();
        m_render->close();
    }
    auto* window = new CRenderWindow(*m_document, m_povrayPath, width(), height(), this);
    m_render = window;
    // The size must be settled before it is used to place the window.
    window->adjustSize();
    if (place.isNull())
    {
        // Over the main window, within the screen it is on.
        const QScreen* on = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect screenArea = on ? on->availableGeometry() : QRect(0, 0, 1024, 768);
        // Reached only with no earlier window to follow. The size is cut to the screen's, the
        // rectangle centred on the main window and then pushed back inside the screen's free area.
        place = QRect(QPoint(0, 0), window->size().boundedTo(screenArea.size()));
        place.moveCenter(window->parentWidget()->window()->frameGeometry().center());
        place.moveLeft(
            std::clamp(place.left(), screenArea.left(), screenArea.right() - place.width()));
        place.moveTop(
            std::clamp(place.top(), screenArea.top(), screenArea.bottom() - place.height()));
    }
    window->move(place.topLeft());
    window->show();
    // Taken from the present turn, pan, zoom and window size, so the render shows what the view
    // shows.
    const CPovView view = PovView();
    window->Start(&view);
    return window;
}

void CMeshwrightView::OnOutputPrefs()
{
    Invalidate(DoOutputPrefsCommand(*m_document, this));
}
