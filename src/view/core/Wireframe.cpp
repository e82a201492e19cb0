/*
 * Draws the model as lines in perspective, seen from z = -2 along the z axis. DrawModel walks the
 * groups, picks a pen for each and passes the edges of the visible polygons to DrawEdge, which
 * projects both ends to whole pixels and sends the surface a move and a line. Projected
 * coordinates are relative to the picture's centre; WindowFrame and PrintFrame supply that centre
 * and the scale in pixels. Pens are put back after use, so the caller's pen is selected again at
 * the end.
 */
#include "view/core/Wireframe.h"

#include "model/C3dModel.h"
#include "model/Tables.h"

#include <cmath>

namespace
{
constexpr double kEyeDistance = 2.0;
// Projected coordinates must fit a signed 16-bit integer; ProjectPoint rejects a point beyond
// that.
constexpr double kDeviceMin = -32768.0;
constexpr double kDeviceMax = 32767.0;

// Whether the polygon faces the culling eye; a polygon without corner 0 has no direction
// and is drawn.
bool FacesEye(const C3dPolygon& polygon, int zoomPixels)
{
    const C3dVertex* first = polygon.GetVertex(0);
    if (!first)
        return true;
    // This eye is not the one ProjectPoint uses: with 400 zoom pixels it lies at z = 800. From so
    // far away the direction to a corner is almost straight down the z axis, so polygons whose
    // normal has a negative z, towards the viewer at z = -2, are kept. A dot product of zero
    // counts as facing.
    const C3dPoint eye(0.0f, 0.0f, static_cast<float>(kEyeDistance * zoomPixels));
    const C3dPoint direction = Normalize(*first - eye);
    return Dot(polygon.GetNormal(), direction) >= 0.0f;
}

void DrawPolygon(const C3dPolygon& polygon, int zoomPixels, CLineSurface& surface)
{
    const int count = polygon.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const C3dVertex* a = polygon.GetVertex(i);
        // The last corner joins back to the first. A missing corner drops both edges that touch
        // it: of four corners with number 2 missing, 0-1 and 3-0 are still drawn.
        const C3dVertex* b = polygon.GetVertex(i + 1 < count ? i + 1 : 0);
        if (a && b)
            DrawEdge(*a, *b, zoomPixels, surface);
    }
}
} // namespace

int ZoomPixels(int surfaceWidth, float zoom)
{
    const float pixels = static_cast<float>(surfaceWidth) * zoom;
    // Converting a float outside int's range is undefined; a picture this large shows nothing.
    constexpr float kMaxPixels = 1 << 30;
    if (!(pixels > -kMaxPixels))
        return pixels < 0.0f ? -(1 << 30) : 0; // NaN draws nothing
    return pixels < kMaxPixels ? static_cast<int>(pixels) : 1 << 30;
}

float ZoomStep(float zoom, double factor)
{
    // The product is formed in double and clamped before it is narrowed, so a huge factor cannot
    // overflow the float.
    const double next = static_cast<double>(zoom) * factor;
    if (!(next >= kMinZoom)) // also a NaN
        return kMinZoom;
    return next > kMaxZoom ? kMaxZoom : static_cast<float>(next);
}

CDrawFrame WindowFrame(int clientWidth, int clientHeight, float zoom)
{
    // Only the width sets the scale; a lower window shows less of the picture instead of a smaller
    // one.
    return {clientWidth / 2, clientHeight / 2, ZoomPixels(clientWidth, zoom)};
}

CDrawFrame PrintFrame(int horzRes, int vertRes, float zoom)
{
    // The window origin goes to (-HORZRES / 2, -VERTRES / 2): logical (0, 0) is the page centre.
    return {horzRes / 2, vertRes / 2, ZoomPixels(horzRes, zoom)};
}

bool ProjectPoint(const C3dPoint& point, int zoomPixels, int& x, int& y)
{
    // The depth seen from the eye. At 400 zoom pixels the point (1, 0.5, 0) has depth 2 and lands
    // on (200, -100); y is negated because device y grows downwards. A point level with the eye or
    // behind it has no projection, and x and y are then left untouched.
    const double d = static_cast<double>(point.z) + kEyeDistance;
    if (!(d > 0.0))
        return false;
    const double px = std::trunc(static_cast<double>(point.x) * zoomPixels / d);
    const double py = std::trunc(-(static_cast<double>(point.y) * zoomPixels / d));
    // Tested before the casts, as converting a double outside int's range is undefined. Written as
    // a negation so that a NaN is rejected too.
    if (!(px >= kDeviceMin && px <= kDeviceMax && py >= kDeviceMin && py <= kDeviceMax))
        return false;
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    return true;
}

CRgb GroupPenColor(short colorIndex)
{
    if (colorIndex < 0 || colorIndex >= kColorCount)
        return kBlackPen;
    const NamedColor& row = ColorTable[colorIndex];
    // Adding 0.5 before the cast rounds to the nearest step: 0.5 gives 127.5 and so 128.
    auto channel = [](float value) { return static_cast<int>(value * 255.0 + 0.5); };
    return {channel(row.red), channel(row.green), channel(row.blue)};
}

void DrawEdge(const C3dPoint& a, const C3dPoint& b, int zoomPixels, CLineSurface& surface)
{
    int ax = 0, ay = 0, bx = 0, by = 0;
    // An edge with one end that cannot be projected is left out whole, not clipped.
    if (!ProjectPoint(a, zoomPixels, ax, ay) || !ProjectPoint(b, zoomPixels, bx, by))
        return;
    surface.MoveTo(ax, ay);
    surface.LineTo(bx, by);
}

void DrawModel(C3dModel& model, const CDrawOptions& options, CLineSurface& surface)
{
    const CRgb before = surface.SelectPen(kBlackPen);
    model.StatusMessage("Drawing");
    model.BeginWait();
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!group)
            continue;
        const bool ownPen = group->m_drawInColor != 0;
        // Without a colour of its own the group is drawn in the black pen already selected; the
        // kBlackPen here only fills the variable and is not selected again.
        const CRgb previous =
            ownPen ? surface.SelectPen(GroupPenColor(group->m_colorIndex)) : kBlackPen;
        if (group->m_active)
        {
            for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            {
                const C3dPolygon* polygon = group->m_polygons.GetAt(p);
                if (!polygon)
                    continue;
                if (!options.cullBackfaces || FacesEye(*polygon, options.zoomPixels))
                    DrawPolygon(*polygon, options.zoomPixels, surface);
            }
        }
        if (ownPen)
            surface.SelectPen(previous);
    }
    if (options.drawNormals)
    {
        const CRgb previous = surface.SelectPen(kNormalPen);
        // Normal i belongs to vertex i. This pass goes over the vertices and not the groups, so it
        // includes vertices of ignored groups and takes no notice of culling.
        for (int i = 0; i < model.m_vertexNormals.GetSize(); ++i)
        {
            const C3dPoint* normal = model.m_vertexNormals.GetAt(i);
            const C3dVertex* vertex =
                i < model.m_vertices.GetSize() ? model.m_vertices.GetAt(i) : nullptr;
            if (normal && vertex)
                DrawEdge(*vertex, *vertex + *normal, options.zoomPixels, surface);
        }
        surface.SelectPen(previous);
    }
    model.EndWait();
    surface.SelectPen(before);
    model.StatusMessage("Ready");
}
