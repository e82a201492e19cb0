#pragma once

#include "document/Document.h"
#include "document/UndoStack.h"
#include "wireframe/Shading.h"
#include "wireframe/Wireframe.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class CMeshwrightDoc;
class CRenderWindow;
struct CPovView;
class QPainter;
class QPrinter;
class QTimer;

// The wireframe of the document's model. Every paint, print page and preview page is drawn
// anew through OnPrepareDC and OnDraw; nothing is cached.
class CMeshwrightView : public QWidget, public CDocumentView
{
    Q_OBJECT

public:
    explicit CMeshwrightView(CMeshwrightDoc& document, QWidget* parent = nullptr);
    ~CMeshwrightView() override;

    CMeshwrightDoc* GetDocument() const { return m_document; }

    // Any change of the model: invalidate with erasing; the next paint redraws.
    void OnUpdate(CDocumentView* sender) override;
    void OnInitialUpdate();
    // The frame of a window paint (printer null) or of a printer page; recomputes
    // m_zoomPixels from the surface width.
    CDrawFrame OnPrepareDC(const QPrinter* printer);
    void OnDraw(QPainter& painter, const CDrawFrame& frame);

    // Printing: one page at the page width.
    void SetPrinter(QPrinter* printer) { m_printer = printer; }
    bool OnPreparePrinting(QPrinter& printer);
    void OnPrint(QPainter& painter, QPrinter& printer);
    void OnFilePrint();
    // Runs the preview; the page count (1 or 2) is the one shown at the start and kept at the end.
    void OnFilePrintPreview(int& previewPages);

    // Commands of the Object and Backgrounds menus and of File > Preferences.
    void OnZoomIn();
    void OnZoomOut();
    void OnMirrorX();
    void OnMirrorY();
    void OnMirrorZ();
    void OnRotate();
    void OnColors();
    bool CanPrepare() const; // Repair and Simplify: a model with polygons
    void OnRepair();
    void OnSimplify();
    bool CanColors() const; // only while the model has groups
    void OnInformation();
    void OnFloor();
    void OnSky();
    void OnDxfPrefs();
    void OnViewPrefs();
    void OnOutputPrefs();
    // Renders the model with POV-Ray in a window of its own, at the size of the view; the
    // window, null when none was opened.
    CRenderWindow* OnRender();
    QString m_povrayPath; // the POV-Ray program; empty for povray on the PATH

    // The viewer's own: a turn of the picture by dragging with the left button (or the arrow
    // keys), a pan by dragging with the middle button or Shift and the left one, the wheel
    // zooming about the pointer, Fit (also a double click), Reset View and the up axis. None
    // of it changes the model. Each model read is shown upright, fitted, from the front.
    void OnFit();
    void OnResetView();
    void SetOrbit(float yawDegrees, float pitchDegrees);
    void OnOrbitStep(float yawDegrees, float pitchDegrees);
    float Yaw() const { return m_yaw; }
    float Pitch() const { return m_pitch; }
    // Z up: the model stands on its z axis, seen from -y, as the formats made for it mean.
    void SetUpAxisZ(bool zUp);
    bool UpAxisZ() const { return m_upZ; }
    static bool IsZUpFormat(const std::string& format);
    void PanBy(QPoint pixels);
    QPoint Pan() const { return m_pan; }
    // Zooms by the factor's step, keeping the model point under `at` (view pixels) in place.
    void ZoomAbout(QPoint at, double factor);
    // The model's frame carried into the drawing's: up axis, the right-handed mirror, orbit.
    CViewTurn ViewTurn() const;
    // How the window draws the model: its turn, culling, normals and pens.
    CDrawOptions DrawOptions() const;
    // The POV-Ray camera that sees what the window shows.
    CPovView PovView() const;

    // Edit > Undo and Redo over rotate, mirror, zoom and the group edits.
    void OnUndo();
    void OnRedo();
    bool CanUndo() const { return m_undo.CanUndo(); }
    bool CanRedo() const { return m_undo.CanRedo(); }

    // How the window shows the model: the wireframe (the default), the smooth shaded surface,
    // or the surface with its edges (View menu; W cycles them). Printing draws the wireframe.
    CShadeMode ShadeMode() const { return m_shadeMode; }
    void SetShadeMode(CShadeMode mode); // flat is taken as smooth
    void CycleShadeMode();
    // True while a drag turns a model too large to shade in full at every move: one of more
    // than m_coarsePolygons polygons.
    bool DrawsCoarsely() const;
    long long m_coarsePolygons = kCoarseShadingPolygons;

    int m_zoomPixels = 0;
    short m_drawNormals = 0;
    short m_cullBackfaces = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    void keyPressEvent(QKeyEvent* event) override;

private:
    void Zoom(double factor);
    // ViewShading.cpp: the shaded picture, and the coarse one while the view moves.
    void PaintShaded(QPainter& painter, const CDrawFrame& frame);
    void NoteViewMoving();
    CShadeMode m_shadeMode = CShadeMode::kWireframe;
    bool m_viewMoving = false;
    QTimer* m_settle = nullptr;

    void Invalidate(bool needed);
    // A model newly read or a new document: upright by its format, orbit and pan reset,
    // fitted, nothing to undo.
    void ShowNewModel();
    // ShowNewModel when the document read a model since the view last looked.
    void CatchUp();
    void DrawAxes(QPainter& painter) const;
    // Runs an edit of the model, keeping what it changes for Undo; `changed` tells whether the
    // edit did anything (a dialog may be cancelled).
    template <typename Edit> bool Edited(Edit edit, bool movesVertices = true);
    // The document's model, which the view draws and its edits change.
    C3dModel& Model() const;

    CMeshwrightDoc* m_document;
    QPrinter* m_printer = nullptr;
    float m_yaw = 0.0f, m_pitch = 0.0f; // degrees
    bool m_upZ = false;
    QPoint m_pan; // of the picture's centre from the window's, in pixels
    int m_readsShown = -1;
    CUndoStack m_undo;
    QPointer<CRenderWindow> m_render;
    bool m_dragging = false;
    bool m_panning = false;
    QPoint m_dragFrom;
    int m_wheelEighths = 0; // of a degree, kept until a whole step
};
