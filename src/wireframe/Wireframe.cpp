/*
 * Turns a model into lines on a surface, and works out the turns, zooms and pen colours this
 * takes. DrawModel first projects all vertices into one table, then goes group by group: it culls
 * polygons, collects the edges of the rest from the table and hands them over in one batch per
 * active group. ProjectPoint holds the projection, with the eye at z = -2; it knows no turn, so
 * points are turned before they reach it. Vertex normals, where wanted, are drawn last, over the
 * edges.
 */
#include "wireframe/Wireframe.h"

#include "model/C3dModel.h"
#include "model/Tables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kEyeDistance = 2.0;
constexpr double kDeviceMin = -32768.0;
constexpr double kDeviceMax = 32767.0;

// Whether the polygon, seen through the turn, faces the culling eye; a polygon without corner 0
// has no direction and is drawn.
bool FacesEye(const C3dPolygon& polygon, const CDrawOptions& options)
{
    const C3dVertex* first = polygon.GetVertex(0);
    if (!first)
        return true;
    if (options.cullByOutwardNormal)
    {
        // The eye at z = -2 of the drawing's frame, taken back into the model's: the turn is a
        // rotation, perhaps with a mirror, so its transpose undoes it.
        const CViewTurn& t = options.turn;
        // Row 2 of the turn times -2 is the transpose applied to (0, 0, -2). With no turn the row
        // is (0, 0, 1) and the eye is (0, 0, -2).
        const C3dPoint eye(-static_cast<float>(kEyeDistance) * t.m[2][0],
                           -static_cast<float>(kEyeDistance) * t.m[2][1],
                           -static_cast<float>(kEyeDistance) * t.m[2][2]);
        const C3dModel* model = polygon.m_model;
        // The sign flips the stored normal for a model with its normals in order. With the eye at
        // (0, 0, -2), corner (0, 0, -0.5) and normal (0, 0, -1) the dot product is -1.5: drawn at
        // sign 1, culled at -1. Edge on gives 0 and is drawn.
        const float outward = model && model->m_normalsInOrder ? -1.0f : 1.0f;
        return outward * Dot(polygon.GetNormal(), *first - eye) <= 0.0f;
    }
    // This test looks from the positive z side, so its comparison runs the other way. With 400
    // zoom pixels the point is (0, 0, 800); a normal of (0, 0, -1) at the origin points along the
    // sight line, gives 1 and is kept.
    const C3dPoint eye(0.0f, 0.0f, static_cast<float>(kEyeDistance * options.zoomPixels));
    if (options.turn.IsIdentity())
        return Dot(polygon.GetNormal(), Normalize(*first - eye)) >= 0.0f;
    const C3dPoint direction = Normalize(options.turn.Apply(*first) - eye);
    return Dot(options.turn.Apply(polygon.GetNormal()), direction) >= 0.0f;
}

// Where each vertex lands, by its 1-based number; unusable where it cannot be drawn.
struct CProjected
{
    int x = 0, y = 0;
    bool usable = false;
};

// Entry 0 stays unusable, since vertex numbers start at 1, and so does the entry of a null vertex.
// The turn is applied here, once per vertex, however many polygons share it.
std::vector<CProjected> ProjectVertices(const C3dModel& model, const CDrawOptions& options)
{
    const int count = model.m_vertices.GetSize();
    std::vector<CProjected> projected(static_cast<size_t>(count) + 1);
    const bool turned = !options.turn.IsIdentity();
    for (int i = 0; i < count; ++i)
        if (const C3dVertex* v = model.m_vertices.GetAt(i))
        {
            CProjected& p = projected[static_cast<size_t>(i) + 1];
            p.usable = ProjectPoint(turned ? options.turn.Apply(*v) : C3dPoint(*v),
                                    options.zoomPixels, p.x, p.y);
        }
    return projected;
}

void AddPolygonEdges(const C3dPolygon& polygon, const std::vector<CProjected>& projected,
                     std::vector<CScreenLine>& lines)
{
    const int count = polygon.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const int a = polygon.GetVertexIndex(i);
        // The last corner joins back to the first: four corners give 0-1, 1-2, 2-3 and 3-0.
        const int b = polygon.GetVertexIndex(i + 1 < count ? i + 1 : 0);
        // A missing corner costs only the edges that touch it; the polygon's other edges are still
        // drawn.
        if (a < 0 || b < 0)
            continue;
        const CProjected& pa = projected[static_cast<size_t>(a)];
        const CProjected& pb = projected[static_cast<size_t>(b)];
        if (pa.usable && pb.usable)
            lines.push_back({pa.x, pa.y, pb.x, pb.y});
    }
}
} // namespace

int ZoomPixels(int surfaceWidth, float zoom)
{
    const float pixels = static_cast<float>(surfaceWidth) * zoom;
    // Converting a float outside int's range is undefined; a picture this large shows nothing.
    constexpr float kMaxPixels = 1 << 30;
    // Negated so that a NaN, which fails every comparison, also ends up here instead of in the
    // cast.
    if (!(pixels > -kMaxPixels))
        return pixels < 0.0f ? -(1 << 30) : 0; // NaN draws nothing
    return pixels < kMaxPixels ? static_cast<int>(pixels) : 1 << 30;
}

// The comparison is exact: a turn that is off by one rounding counts as a turn and takes the path
// through Apply.
bool CViewTurn::IsIdentity() const
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

C3dPoint CViewTurn::Apply(const C3dPoint& p) const
{
    return C3dPoint(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                    m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                    m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z);
}

// The result applies inner first, then outer. Each entry is summed in double and rounded to float
// once.
CViewTurn Compose(const CViewTurn& outer, const CViewTurn& inner)
{
    CViewTurn result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += static_cast<double>(outer.m[r][k]) * inner.m[k][c];
            result.m[r][c] = static_cast<float>(sum);
        }
    return result;
}

// Both turns are mirrors, not pure rotations: (1, 2, 3) becomes (1, 3, 2) with zUp and (1, 2, -3)
// without.
CViewTurn RightHandedTurn(bool zUp)
{
    CViewTurn turn;
    if (zUp) // x stays, model z goes up, model -y toward the eye
        turn.m[1][1] = 0.0f, turn.m[1][2] = 1.0f, turn.m[2][1] = 1.0f, turn.m[2][2] = 0.0f;
    else
        turn.m[2][2] = -1.0f;
    return turn;
}

namespace
{
// Channels of 0 to 255 are made linear by the sRGB curve before weighting; the weights add up to
// 1, so white gives 1 and black 0.
double RelativeLuminance(CRgb color)
{
    auto linear = [](int channel)
    {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}
} // namespace

// Runs from 1 for white itself to 21 for black.
double ContrastWithWhite(CRgb color)
{
    return 1.05 / (RelativeLuminance(color) + 0.05);
}

CRgb LegiblePen(CRgb color)
{
    // Two limits on purpose of the code's flow: a colour at 1.5 or more is returned untouched,
    // even below 3, while a paler one is darkened until it reaches 3.
    if (ContrastWithWhite(color) >= 1.5)
        return color;
    // Darker by steps of the same hue until the contrast is that of a line meant to be seen.
    CRgb pen = color;
    // Each step scales the original colour, so rounding does not build up. Yellow (255, 255, 0)
    // starts at about 1.07 and stops at 60 percent, (153, 153, 0), with about 3.04.
    for (int percent = 95; percent >= 0 && ContrastWithWhite(pen) < 3.0; percent -= 5)
        pen = {color.red * percent / 100, color.green * percent / 100, color.blue * percent / 100};
    return pen;
}

CViewTurn OrbitTurn(float yawDegrees, float pitchDegrees)
{
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double cy = std::cos(yawDegrees * kRadians), sy = std::sin(yawDegrees * kRadians);
    const double cp = std::cos(pitchDegrees * kRadians), sp = std::sin(pitchDegrees * kRadians);
    // Pitch (about x) times yaw (about y): a positive yaw carries the side facing the eye to
    // the right, a positive pitch carries it down, as the drag that makes them.
    const double turn[3][3] = {{cy, 0.0, -sy}, {sp * sy, cp, sp * cy}, {cp * sy, -sp, cp * cy}};
    CViewTurn result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = static_cast<float>(turn[r][c]);
    // Only exact zeros count: at 360 degrees the sine comes out tiny but not 0, so that turn is
    // not the identity.
    if (yawDegrees == 0.0f && pitchDegrees == 0.0f)
        result = CViewTurn();
    return result;
}

float FitZoom(const C3dModel& model, const CViewTurn& turn, int width, int height, float zoom)
{
    if (width <= 0 || height <= 0)
        return zoom;
    // The largest |x| / d and |y| / d over the active corners: the projection is their product
    // with the zoom in pixels.
    double across = 0.0, up = 0.0;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!group || !group->m_active)
            continue;
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            if (const C3dPolygon* polygon = group->m_polygons.GetAt(p))
                for (int c = 0; c < polygon->GetCount(); ++c)
                    if (const C3dVertex* v = polygon->GetVertex(c))
                    {
                        const C3dPoint t = turn.Apply(*v);
                        const double d = static_cast<double>(t.z) + kEyeDistance;
                        // A corner level with the eye or behind it has no projection and must not
                        // enter the maxima.
                        if (!(d > 0.0))
                            continue;
                        across = std::max(across, std::fabs(t.x) / d);
                        up = std::max(up, std::fabs(t.y) / d);
                    }
    }
    if (across <= 0.0 && up <= 0.0)
        return zoom;
    constexpr double kMargin = 0.95; // a little white around the model
    double pixels = 1e30;
    if (across > 0.0)
        pixels = std::min(pixels, width / 2.0 / across);
    if (up > 0.0)
        pixels = std::min(pixels, height / 2.0 / up);
    // ZoomPixels multiplies by the width, so the width is divided out even when the height sets
    // the limit. For 800 by 600 with both maxima 0.25, the limits are 1600 and 1200; 1200 * 0.95 /
    // 800 gives 1.425. ZoomStep from 1 serves only to clamp it.
    return ZoomStep(1.0f, pixels * kMargin / width);
}

float ZoomStep(float zoom, double factor)
{
    const double next = static_cast<double>(zoom) * factor;
    if (!(next >= kMinZoom)) // also a NaN
        return kMinZoom;
    // Clamped while still a double, so a huge factor never reaches the cast to float.
    return next > kMaxZoom ? kMaxZoom : static_cast<float>(next);
}

CDrawFrame WindowFrame(int clientWidth, int clientHeight, float zoom)
{
    return {clientWidth / 2, clientHeight / 2, ZoomPixels(clientWidth, zoom)};
}

CDrawFrame PrintFrame(int horzRes, int vertRes, float zoom)
{
    // The window origin goes to (-HORZRES / 2, -VERTRES / 2): logical (0, 0) is the page centre.
    return {horzRes / 2, vertRes / 2, ZoomPixels(horzRes, zoom)};
}

// x and y are written only on success. At 800 zoom pixels (0.5, 0.25, 0) has d = 2 and lands on
// (200, -100). CShader::ProjectVertex repeats this arithmetic, so both must change together or the
// two views part.
bool ProjectPoint(const C3dPoint& point, int zoomPixels, int& x, int& y)
{
    const double d = static_cast<double>(point.z) + kEyeDistance;
    if (!(d > 0.0))
        return false;
    const double px = std::trunc(static_cast<double>(point.x) * zoomPixels / d);
    const double py = std::trunc(-(static_cast<double>(point.y) * zoomPixels / d));
    // Tested after truncation, so -32768.9 still passes as -32768; a NaN fails.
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
    // Rounds to nearest: 0.5 becomes 128.
    auto channel = [](float value) { return static_cast<int>(value * 255.0 + 0.5); };
    return {channel(row.red), channel(row.green), channel(row.blue)};
}

void DrawEdge(const C3dPoint& a, const C3dPoint& b, int zoomPixels, CLineSurface& surface)
{
    int ax = 0, ay = 0, bx = 0, by = 0;
    // Both ends are projected before the pen moves. Nothing is clipped: one end that cannot be
    // projected drops the whole line.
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
    const std::vector<CProjected> projected = ProjectVertices(model, options);
    std::vector<CScreenLine> lines;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!group)
            continue;
        const bool ownPen = group->m_drawInColor != 0;
        const CRgb own = ownPen ? GroupPenColor(group->m_colorIndex) : kBlackPen;
        // The earlier pen is kept only for a group with its own; the others go on in the black
        // selected at the start, which is why each own pen is put back after its group.
        const CRgb previous =
            ownPen ? surface.SelectPen(options.legiblePens ? LegiblePen(own) : own) : kBlackPen;
        if (group->m_active)
        {
            // Clearing keeps the memory, so one buffer serves all groups.
            lines.clear();
            lines.reserve(static_cast<size_t>(group->m_polygons.GetSize()) * 4);
            for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            {
                const C3dPolygon* polygon = group->m_polygons.GetAt(p);
                if (!polygon)
                    continue;
                if (!options.cullBackfaces || FacesEye(*polygon, options))
                    AddPolygonEdges(*polygon, projected, lines);
            }
            surface.DrawLines(lines.data(), static_cast<int>(lines.size()));
        }
        if (ownPen)
            surface.SelectPen(previous);
    }
    if (options.drawNormals)
        DrawVertexNormals(model, options, surface);
    model.EndWait();
    surface.SelectPen(before);
    model.StatusMessage("Ready");
}

// Goes by vertex, not by polygon, so culling and inactive groups do not hide a normal.
void DrawVertexNormals(const C3dModel& model, const CDrawOptions& options, CLineSurface& surface)
{
    const bool turned = !options.turn.IsIdentity();
    const CRgb previous = surface.SelectPen(kNormalPen);
    for (int i = 0; i < model.m_vertexNormals.GetSize(); ++i)
    {
        const C3dPoint* normal = model.m_vertexNormals.GetAt(i);
        const C3dVertex* vertex =
            i < model.m_vertices.GetSize() ? model.m_vertices.GetAt(i) : nullptr;
        if (!normal || !vertex)
            continue;
        // The tip is found in the model's frame and turned with its vertex, so the normal turns
        // with the model.
        const C3dPoint tip = options.normalLength == 1.0f
                                 ? *vertex + *normal
                                 : *vertex + C3dPoint(normal->x * options.normalLength,
                                                      normal->y * options.normalLength,
                                                      normal->z * options.normalLength);
        if (turned)
            DrawEdge(options.turn.Apply(*vertex), options.turn.Apply(tip), options.zoomPixels,
                     surface);
        else
            DrawEdge(*vertex, tip, options.zoomPixels, surface);
    }
    surface.SelectPen(previous);
}

// Gives the shaded view the same culling test, so both views drop the same polygons.
bool PolygonFacesEye(const C3dPolygon& polygon, const CDrawOptions& options)
{
    return FacesEye(polygon, options);
}
