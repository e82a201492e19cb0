#pragma once

#include "document/Document.h"
#include "wireframe/Shading.h"
#include "wireframe/Wireframe.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class CMeshwrightDoc;
class CRenderWindow;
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

    // The viewer's own: a turn of the picture by dragging with the left button, the wheel in
    // zoom steps, Fit (also a double click) and Reset View. None of it changes the model.
    void OnFit();
    void OnResetView();
    void SetOrbit(float yawDegrees, float pitchDegrees);
    float Yaw() const { return m_yaw; }
    float Pitch() const { return m_pitch; }

    // How the window shows the model: the wireframe (the default), the smooth shaded surface,
    // or the surface with its edges (View menu; W cycles them). Printing draws the wireframe.
    CShadeMode ShadeMode() const { return m_shadeMode; }
    void SetShadeMode(CShadeMode mode); // flat is taken as smooth
    void CycleShadeMode();
    // True while a drag turns a model too large to shade in full at every move.
    bool DrawsCoarsely() const;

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

private:
    void Zoom(double factor);
    // ViewShading.cpp: the shaded picture, and the coarse one while the view moves.
    void PaintShaded(QPainter& painter, const CDrawFrame& frame);
    void NoteViewMoving();
    CShadeMode m_shadeMode = CShadeMode::kWireframe;
    bool m_viewMoving = false;
    QTimer* m_settle = nullptr;

    void Invalidate(bool needed);

    CMeshwrightDoc* m_document;
    QPrinter* m_printer = nullptr;
    float m_yaw = 0.0f, m_pitch = 0.0f; // degrees
    bool m_dragging = false;
    QPoint m_dragFrom;
    int m_wheelEighths = 0; // of a degree, kept until a whole step
};
