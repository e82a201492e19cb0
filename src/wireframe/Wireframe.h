#pragma once

#include "wireframe/LineSurface.h"

class C3dModel;
struct C3dPoint;

// Where the logical origin sits on the device and how many pixels a model unit at z = 0
// spans: a point at x = 1 lands zoomPixels / 2 right of the origin.
struct CDrawFrame
{
    int originX = 0, originY = 0;
    int zoomPixels = 0;
};

// The surface width times the model's zoom, truncated toward zero and held within what an int
// and the projection can take.
int ZoomPixels(int surfaceWidth, float zoom);

// The zoom of a model just loaded (the model's Clear sets it), to which Reset View returns.
constexpr float kStartZoom = 0.75f;
// The zoom commands stay within these factors: past them the picture is a dot or a few edges.
constexpr float kMinZoom = 0.01f;
constexpr float kMaxZoom = 16.0f;
// The zoom times a step (1.25 in, 0.75 out), in double precision, held within the bounds.
float ZoomStep(float zoom, double factor);
// A window: origin at the centre of the client area.
CDrawFrame WindowFrame(int clientWidth, int clientHeight, float zoom);
// A printer page of HORZRES x VERTRES device pixels: origin at the centre of the page.
CDrawFrame PrintFrame(int horzRes, int vertRes, float zoom);

// Perspective projection from the eye at z = -2. False when the point cannot be drawn: at or
// behind the eye, or outside the 16-bit device range.
bool ProjectPoint(const C3dPoint& point, int zoomPixels, int& x, int& y);

// The pen colour of a colour table row, each channel rounded from 0..1 to 0..255; black for
// a row outside the table.
CRgb GroupPenColor(short colorIndex);

constexpr CRgb kBlackPen{0, 0, 0};
constexpr CRgb kNormalPen{0, 255, 0};

// A turn of the picture about the model's origin: the orbit of the view. It changes only where
// points are drawn, never the model.
struct CViewTurn
{
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    bool IsIdentity() const;
    C3dPoint Apply(const C3dPoint& p) const;
};
// Turned by `yaw` degrees about the screen's vertical axis, then `pitch` about its horizontal one.
CViewTurn OrbitTurn(float yawDegrees, float pitchDegrees);

// The turn that first applies `inner`, then `outer`.
CViewTurn Compose(const CViewTurn& outer, const CViewTurn& inner);
// Carries a right-handed model into the drawing's frame (x right, y up, z away from the eye),
// standing on its y axis, or on its z axis (seen from -y): a mirror, so the model is drawn as
// its own frame defines it and not mirrored front to back.
CViewTurn RightHandedTurn(bool zUp);

// The pen a group's colour is drawn in on a white background: the colour itself, or where its
// contrast ratio with white (by WCAG's formula) is under 1.5, the same hue darkened until the
// ratio is 3.
CRgb LegiblePen(CRgb color);
// WCAG's contrast ratio of a colour with white, 1 to 21.
double ContrastWithWhite(CRgb color);

struct CDrawOptions
{
    int zoomPixels = 0;
    bool cullBackfaces = false;
    bool drawNormals = false;
    CViewTurn turn;
    // Culling by the outward normal (the right-hand rule over the corners, as the glTF writer
    // writes it) seen from the eye in the model's own frame, instead of the fixed test of the
    // plain wireframe.
    bool cullByOutwardNormal = false;
    // How long the vertex normals are drawn, in model units.
    float normalLength = 1.0f;
    // Pale group colours darkened where they would vanish on the white background.
    bool legiblePens = false;
};

// Whether the polygon, seen through the turn, faces the eye: what culling keeps. The shaded
// view culls by it too.
class C3dPolygon;
bool PolygonFacesEye(const C3dPolygon& polygon, const CDrawOptions& options);

// The zoom that makes the active groups, seen through the turn, fill a surface of this size:
// as much as fits both the width and the height, within the zoom bounds. The given zoom when
// there is nothing to fit.
float FitZoom(const C3dModel& model, const CViewTurn& turn, int width, int height, float zoom);

// One edge: MoveTo the projection of a, LineTo the projection of b; nothing when either end
// cannot be projected.
void DrawEdge(const C3dPoint& a, const C3dPoint& b, int zoomPixels, CLineSurface& surface);

// The whole wireframe: every edge of every polygon of the active groups in the group's pen
// (black unless the group draws in its colour), then the vertex normals in green. Reports
// "Drawing" and "Ready" and holds the wait cursor through the model. Each vertex is projected
// once per drawing and each group's edges go to the surface as one batch.
void DrawModel(C3dModel& model, const CDrawOptions& options, CLineSurface& surface);
// The vertex normals alone, in green: what DrawModel draws after the edges.
void DrawVertexNormals(const C3dModel& model, const CDrawOptions& options, CLineSurface& surface);
