#include "wireframe/Shading.h"

#include "model/C3dModel.h"
#include "model/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kEyeDistance = 2.0; // the wireframe's eye, at z = -2
// Light: a little everywhere, most from the eye, the rest from above left and in front of the
// model as the view starts (in the drawing's frame: x right, y up, z away from the eye), turning
// with the model as the view orbits.
constexpr float kAmbient = 0.12f;
constexpr float kHeadlight = 0.6f;
constexpr float kSceneLight = 0.3f;
const C3dPoint kSceneLightFrom = Normalize(C3dPoint(-0.45f, 0.75f, -0.5f));
// The edges drawn over the surface: its colour at this light.
constexpr float kEdgeLight = 0.2f;
// Rows per band of the picture that a thread draws at a time.
constexpr int kBandRows = 16;
// The vertices and polygons are cut into this many chunks per thread, taken in turn.
constexpr unsigned kChunksPerThread = 8;
// A vertex without a normal of its own is lit as its polygon.
constexpr float kNoLight = -1.0f;

// Where a vertex lands and, for smooth shading, the light on the side of it turned to the eye:
// a vertex normal is seen from whichever side faces the eye, so that a file wound both ways is
// lit alike.
struct CShadedVertex
{
    int x = 0, y = 0;
    float w = 0;
    float light = kNoLight;
    C3dPoint normal; // in the model's frame, beside the rest: a polygon reads one line of each
    bool usable = false;
};

// A polygon ready to draw: its corners (-1 where one cannot be drawn), its colour and the light
// on it as a whole (flat shading, and vertices without a normal).
struct CReadyPolygon
{
    int v[4];
    float light;
    std::uint32_t group; // of the active groups, in order: a model may have very many
    std::uint8_t count;
    std::uint8_t flat; // bit k: corner k is lit as the polygon, not by its vertex normal
};

// The model's own Dot and Normalize live in another file; these are taken for every vertex.
inline float DotOf(const C3dPoint& a, const C3dPoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline C3dPoint Unit(const C3dPoint& p)
{
    const float squared = DotOf(p, p);
    if (!(squared > 0.0f))
        return p;
    const float k = 1.0f / std::sqrt(squared);
    return C3dPoint(p.x * k, p.y * k, p.z * k);
}

float LightOn(const C3dPoint& normal, const C3dPoint& toEye, const C3dPoint& scene)
{
    const float light = kAmbient + kHeadlight * std::max(0.0f, DotOf(normal, toEye)) +
                        kSceneLight * std::max(0.0f, DotOf(normal, scene));
    return std::min(light, 1.0f);
}

C3dPoint Negated(const C3dPoint& p)
{
    return C3dPoint(-p.x, -p.y, -p.z);
}

C3dPoint ToEye(const C3dPoint& view)
{
    return Unit(C3dPoint(-view.x, -view.y, static_cast<float>(-kEyeDistance) - view.z));
}

struct CActiveGroup
{
    const C3dGroup* group;
    long long start; // of its polygons in the list of all active polygons
};

// What a drawing keeps between its steps. Kept by each thread that draws, from one drawing to
// the next, so that a view turning a large model does not take and give back its memory (and
// the pages' first touches) at every picture.
struct CShadeScratch
{
    std::vector<CShadedVertex> vertices; // by 1-based number
    std::vector<std::vector<CReadyPolygon>> bins;
};

CShadeScratch& Scratch()
{
    thread_local CShadeScratch scratch;
    return scratch;
}

class CShader
{
public:
    CShader(const C3dModel& model, const CShadeOptions& options, CRaster& raster)
        : m_model(model), m_options(options), m_raster(raster),
          m_turned(!options.draw.turn.IsIdentity()),
          m_scene(Normalize(options.sceneTurn.Apply(kSceneLightFrom))),
          m_smooth(options.mode != CShadeMode::kFlat),
          m_edges(options.mode == CShadeMode::kSmoothWithEdges),
          m_joins(static_cast<float>(
              std::cos(std::clamp(static_cast<double>(model.m_smoothingAngle), 0.0, 180.0) *
                       3.14159265358979323846 / 180.0)))
    {
        for (int g = 0; g < model.m_groups.GetSize(); ++g)
        {
            const C3dGroup* group = model.m_groups.GetAt(g);
            if (!group || !group->m_active || group->m_polygons.GetSize() == 0)
                continue;
            m_groups.push_back({group, m_polygons});
            m_polygons += group->m_polygons.GetSize();
            const CRgb pen = GroupPenColor(group->m_colorIndex);
            const std::uint32_t color = static_cast<std::uint32_t>(pen.red) << 16 |
                                        static_cast<std::uint32_t>(pen.green) << 8 |
                                        static_cast<std::uint32_t>(pen.blue);
            m_colors.push_back(color);
            m_edgeColors.push_back(LitColor(color, kEdgeLight) & 0xFFFFFFu);
        }
    }

    void Draw()
    {
        if (m_raster.Width() == 0 || m_raster.Height() == 0 || m_groups.empty())
            return;
        unsigned parts = m_options.threads > 0 ? m_options.threads : PartsFor(m_polygons);
        parts = static_cast<unsigned>(std::max<long long>(1, std::min<long long>(parts, 64)));
        ProjectVertices(parts);
        if (parts == 1)
            DrawInOnePass();
        else
            DrawInBands(parts);
    }

private:
    void ProjectVertices(unsigned parts)
    {
        const int count = m_model.m_vertices.GetSize();
        const int normals = m_smooth ? m_model.m_vertexNormals.GetSize() : 0;
        // The polygon's own light is wanted by flat shading and by vertices without a normal.
        m_faceLight = !m_smooth || normals < count;
        // Every entry is written below: what the last drawing left there is not cleared first.
        m_vertices.resize(static_cast<std::size_t>(count) + 1);
        m_vertices[0] = CShadedVertex();
        ForEachChunk(parts, count,
                     [&](unsigned, long long begin, long long end)
                     {
                         for (int i = static_cast<int>(begin); i < end; ++i)
                             ProjectVertex(i, i < normals);
                     });
    }

    // work(chunk, begin, end) over the chunks of [0, count), each chunk taken by whichever of
    // the threads is free first: a thread that the system holds back delays only its chunk.
    static unsigned ChunksFor(unsigned parts) { return parts > 1 ? parts * kChunksPerThread : 1; }
    template <typename Work> static void ForEachChunk(unsigned parts, long long count, Work work)
    {
        const unsigned chunks = ChunksFor(parts);
        std::atomic<unsigned> next{0};
        ForEachPart(parts,
                    [&](unsigned)
                    {
                        for (unsigned chunk; (chunk = next.fetch_add(1)) < chunks;)
                            work(chunk, PartStart(count, chunk, chunks),
                                 PartStart(count, chunk + 1, chunks));
                    });
    }

    void ProjectVertex(int i, bool withNormal)
    {
        CShadedVertex& s = m_vertices[static_cast<std::size_t>(i) + 1];
        s = CShadedVertex();
        const C3dVertex* vertex = m_model.m_vertices.GetAt(i);
        if (!vertex)
            return;
        const C3dPoint view = m_turned ? Turned(*vertex) : C3dPoint(*vertex);
        // ProjectPoint's arithmetic, inline: the same pixels as the wireframe's.
        const double d = static_cast<double>(view.z) + kEyeDistance;
        if (!(d > 0.0))
            return;
        const double zoom = m_options.draw.zoomPixels;
        const double px = static_cast<double>(view.x) * zoom / d;
        const double py = -(static_cast<double>(view.y) * zoom / d);
        // Truncated toward zero within -32768 to 32767, the device's range; a NaN fails.
        if (!(px > -32769.0 && px < 32768.0 && py > -32769.0 && py < 32768.0))
            return;
        s.usable = true;
        s.x = static_cast<int>(px) + m_options.originX;
        s.y = static_cast<int>(py) + m_options.originY;
        s.w = static_cast<float>(1.0 / d);
        if (!withNormal)
            return;
        const C3dPoint& normal = m_model.m_vertexNormals.At(i);
        s.normal = normal;
        C3dPoint n = m_turned ? Turned(normal) : normal;
        const C3dPoint toEye = ToEye(view);
        if (DotOf(n, toEye) < 0.0f)
            n = Negated(n);
        s.light = LightOn(n, toEye, m_scene);
    }

    // The view's turn, as CViewTurn::Apply works it out, inline.
    C3dPoint Turned(const C3dPoint& p) const
    {
        const float(&m)[3][3] = m_options.draw.turn.m;
        return C3dPoint(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z,
                        m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                        m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z);
    }

    // The polygon made ready, or false when nothing of it can show in the picture.
    bool Ready(const C3dPolygon& polygon, std::uint32_t group, CReadyPolygon& ready, int& top,
               int& bottom) const
    {
        if (m_options.draw.cullBackfaces && !PolygonFacesEye(polygon, m_options.draw))
            return false;
        const int count = std::min(polygon.GetCount(), 4);
        int usable = 0, left = 1 << 30, right = -(1 << 30);
        top = 1 << 30;
        bottom = -(1 << 30);
        for (int k = 0; k < 4; ++k)
        {
            ready.v[k] = k < count ? polygon.GetVertexIndex(k) : -1;
            if (ready.v[k] < 0)
                continue;
            const CShadedVertex& s = m_vertices[static_cast<std::size_t>(ready.v[k])];
            if (!s.usable)
            {
                ready.v[k] = -1;
                continue;
            }
            ++usable;
            left = std::min(left, s.x);
            right = std::max(right, s.x);
            top = std::min(top, s.y);
            bottom = std::max(bottom, s.y);
        }
        // Lines need two corners, surfaces three.
        if (usable < (m_edges ? 2 : 3) || right < 0 || left >= m_raster.Width() || bottom < 0 ||
            top >= m_raster.Height())
            return false;
        ready.group = group;
        ready.count = static_cast<std::uint8_t>(count);
        // Smooth shading takes a corner's vertex normal where it is within the smoothing angle
        // of the polygon's, from either side; past it (a sharp edge: the vertex's one normal
        // belongs to another face) the corner is lit as the polygon.
        ready.flat = 0;
        const C3dPoint& own = polygon.GetNormal();
        if (m_smooth && !m_faceLight && DotOf(own, own) > 0.0f)
            for (int k = 0; k < 4; ++k)
                if (ready.v[k] >= 0 &&
                    std::fabs(DotOf(m_vertices[static_cast<std::size_t>(ready.v[k])].normal, own)) <
                        m_joins)
                    ready.flat |= static_cast<std::uint8_t>(1 << k);
        ready.light = m_faceLight || ready.flat ? FaceLight(polygon, ready, usable) : 0.0f;
        return true;
    }

    // The light on the polygon as a whole, on the side the eye sees.
    float FaceLight(const C3dPolygon& polygon, const CReadyPolygon& ready, int usable) const
    {
        C3dPoint centre;
        for (int k = 0; k < 4; ++k)
            if (ready.v[k] >= 0)
                centre = centre + View(ready.v[k]);
        const float part = 1.0f / static_cast<float>(usable);
        centre = C3dPoint(centre.x * part, centre.y * part, centre.z * part);
        C3dPoint normal = polygon.GetNormal();
        if (m_turned)
            normal = m_options.draw.turn.Apply(normal);
        if (DotOf(normal, normal) == 0.0f)
            normal = OwnNormal(ready);
        normal = Unit(normal);
        const C3dPoint toEye = ToEye(centre);
        return LightOn(DotOf(normal, toEye) < 0.0f ? Negated(normal) : normal, toEye, m_scene);
    }

    // Vertex v (1-based) after the turn.
    C3dPoint View(int v) const
    {
        const C3dVertex& vertex = m_model.m_vertices.At(v - 1);
        return m_turned ? Turned(vertex) : C3dPoint(vertex);
    }

    // Of the first three drawable corners, where the polygon's own normal is missing.
    C3dPoint OwnNormal(const CReadyPolygon& ready) const
    {
        C3dPoint p[3];
        int n = 0;
        for (int k = 0; k < 4 && n < 3; ++k)
            if (ready.v[k] >= 0)
                p[n++] = View(ready.v[k]);
        return n == 3 ? Cross(p[1] - p[0], p[2] - p[0]) : C3dPoint();
    }

    CRasterCorner Corner(const CReadyPolygon& ready, int k) const
    {
        const CShadedVertex& s = m_vertices[static_cast<std::size_t>(ready.v[k])];
        CRasterCorner corner;
        corner.x = static_cast<float>(s.x);
        corner.y = static_cast<float>(s.y);
        corner.w = s.w;
        corner.light =
            m_smooth && s.light != kNoLight && !(ready.flat >> k & 1) ? s.light : ready.light;
        corner.color = m_colors[ready.group];
        return corner;
    }

    // A corner's pixel, where it is nearer than what is there.
    void Dot(const CReadyPolygon& ready, int k, int top, int bottom)
    {
        const CShadedVertex& s = m_vertices[static_cast<std::size_t>(ready.v[k])];
        if (s.y < std::max(top, 0) || s.y >= std::min(bottom, m_raster.Height()) || s.x < 0 ||
            s.x >= m_raster.Width())
            return;
        float& depth = m_raster.DepthRow(s.y)[s.x];
        if (!(s.w > depth))
            return;
        depth = s.w;
        const float light =
            m_smooth && s.light != kNoLight && !(ready.flat >> k & 1) ? s.light : ready.light;
        m_raster.ColorRow(s.y)[s.x] = LitColor(m_colors[ready.group], light);
    }

    void Fill(const CReadyPolygon& ready, int top, int bottom)
    {
        // Triangles (0, 1, 2) and (0, 2, 3), as the writers split a quadrilateral.
        for (int t = 0; t + 2 < ready.count; ++t)
        {
            const int a = 0, b = t + 1, c = t + 2;
            if (ready.v[a] < 0 || ready.v[b] < 0 || ready.v[c] < 0)
                continue;
            const CShadedVertex& pa = m_vertices[static_cast<std::size_t>(ready.v[a])];
            const CShadedVertex& pb = m_vertices[static_cast<std::size_t>(ready.v[b])];
            const CShadedVertex& pc = m_vertices[static_cast<std::size_t>(ready.v[c])];
            const int wide = std::max({pa.x, pb.x, pc.x}) - std::min({pa.x, pb.x, pc.x});
            const int high = std::max({pa.y, pb.y, pc.y}) - std::min({pa.y, pb.y, pc.y});
            if (wide <= 1 && high <= 1)
            {
                // Within a pixel's reach: no pixel centre lies inside but its corners, and a
                // dense model has many of these.
                Dot(ready, a, top, bottom);
                Dot(ready, b, top, bottom);
                Dot(ready, c, top, bottom);
                continue;
            }
            const CRasterCorner corners[3] = {Corner(ready, a), Corner(ready, b), Corner(ready, c)};
            const long long area = static_cast<long long>(pb.x - pa.x) * (pc.y - pa.y) -
                                   static_cast<long long>(pb.y - pa.y) * (pc.x - pa.x);
            if (area != 0)
            {
                RasterTriangle(m_raster, corners,
                               m_smooth ? CRasterFill::kGouraud : CRasterFill::kFlat, nullptr, top,
                               bottom);
                continue;
            }
            // Seen edge on, a polygon is a line, its longest edge over the other two: it shows
            // as the wireframe shows it.
            const std::uint32_t color = LitColor(corners[0].color, corners[0].light) & 0xFFFFFFu;
            auto span = [&](int i, int j) {
                return std::max(std::abs(corners[i].x - corners[j].x),
                                std::abs(corners[i].y - corners[j].y));
            };
            const int from = span(0, 1) >= span(1, 2) && span(0, 1) >= span(2, 0) ? 0
                             : span(1, 2) >= span(2, 0)                           ? 1
                                                                                  : 2;
            RasterLine(m_raster, corners[from], corners[(from + 1) % 3], color, top, bottom);
        }
    }

    void Outline(const CReadyPolygon& ready, int top, int bottom)
    {
        for (int k = 0; k < ready.count; ++k)
        {
            const int a = k, b = k + 1 < ready.count ? k + 1 : 0;
            if (ready.v[a] < 0 || ready.v[b] < 0)
                continue;
            RasterLine(m_raster, Corner(ready, a), Corner(ready, b), m_edgeColors[ready.group], top,
                       bottom);
        }
    }

    template <typename Visit> void ForEachPolygon(long long begin, long long end, Visit visit)
    {
        for (std::size_t g = 0; g < m_groups.size(); ++g)
        {
            const CPagedArray<C3dPolygon>& polygons = m_groups[g].group->m_polygons;
            const long long start = m_groups[g].start;
            const long long from = std::max(begin, start);
            const long long to = std::min(end, start + polygons.GetSize());
            for (long long p = from; p < to; ++p)
                visit(polygons.At(static_cast<int>(p - start)), static_cast<std::uint32_t>(g));
        }
    }

    void DrawInOnePass()
    {
        const int rows = m_raster.Height();
        ForEachPolygon(0, m_polygons,
                       [&](const C3dPolygon& polygon, std::uint32_t group)
                       {
                           CReadyPolygon ready;
                           int top = 0, bottom = 0;
                           if (Ready(polygon, group, ready, top, bottom))
                               Fill(ready, 0, rows);
                       });
        if (!m_edges)
            return;
        ForEachPolygon(0, m_polygons,
                       [&](const C3dPolygon& polygon, std::uint32_t group)
                       {
                           CReadyPolygon ready;
                           int top = 0, bottom = 0;
                           if (Ready(polygon, group, ready, top, bottom))
                               Outline(ready, 0, rows);
                       });
    }

    // The polygons sorted into bands of rows, chunk by chunk in their order; then each band drawn
    // by whichever thread takes it, the chunks in order, so every pixel sees the polygons in the
    // order of the one-pass drawing.
    void DrawInBands(unsigned parts)
    {
        const int bands = (m_raster.Height() + kBandRows - 1) / kBandRows;
        std::vector<std::vector<CReadyPolygon>>& bins = Scratch().bins;
        const unsigned chunks = ChunksFor(parts);
        bins.resize(std::max(bins.size(), static_cast<std::size_t>(chunks) * bands));
        for (std::vector<CReadyPolygon>& bin : bins)
            bin.clear();
        ForEachChunk(parts, m_polygons,
                     [&](unsigned chunk, long long begin, long long end)
                     {
                         std::vector<CReadyPolygon>* mine =
                             &bins[static_cast<std::size_t>(chunk) * bands];
                         ForEachPolygon(begin, end,
                                        [&](const C3dPolygon& polygon, std::uint32_t group)
                                        {
                                            CReadyPolygon ready;
                                            int top = 0, bottom = 0;
                                            if (!Ready(polygon, group, ready, top, bottom))
                                                return;
                                            const int first = std::max(top, 0) / kBandRows;
                                            const int last =
                                                std::min(bottom, m_raster.Height() - 1) / kBandRows;
                                            for (int b = first; b <= last; ++b)
                                                mine[b].push_back(ready);
                                        });
                     });
        std::atomic<int> next{0};
        ForEachPart(parts,
                    [&](unsigned)
                    {
                        for (int band; (band = next.fetch_add(1)) < bands;)
                        {
                            const int top = band * kBandRows;
                            const int bottom = std::min(top + kBandRows, m_raster.Height());
                            for (unsigned chunk = 0; chunk < chunks; ++chunk)
                                for (const CReadyPolygon& ready :
                                     bins[static_cast<std::size_t>(chunk) * bands + band])
                                    Fill(ready, top, bottom);
                            if (!m_edges)
                                continue;
                            for (unsigned chunk = 0; chunk < chunks; ++chunk)
                                for (const CReadyPolygon& ready :
                                     bins[static_cast<std::size_t>(chunk) * bands + band])
                                    Outline(ready, top, bottom);
                        }
                    });
    }

    const C3dModel& m_model;
    const CShadeOptions& m_options;
    CRaster& m_raster;
    const bool m_turned;
    const C3dPoint m_scene;
    const bool m_smooth, m_edges;
    // The cosine of the model's smoothing angle: a vertex normal nearer its polygon's is used.
    const float m_joins;
    std::vector<CActiveGroup> m_groups;
    std::vector<std::uint32_t> m_colors, m_edgeColors;
    long long m_polygons = 0;
    std::vector<CShadedVertex>& m_vertices = Scratch().vertices;
    bool m_faceLight = true;
};
} // namespace

const char* ShadeModeName(CShadeMode mode)
{
    switch (mode)
    {
    case CShadeMode::kWireframe:
        return "wireframe";
    case CShadeMode::kFlat:
        return "flat";
    case CShadeMode::kSmooth:
        return "smooth";
    case CShadeMode::kSmoothWithEdges:
        return "edges";
    }
    return "smooth";
}

bool ShadeModeFromName(const std::string& name, CShadeMode& mode)
{
    for (CShadeMode m : {CShadeMode::kWireframe, CShadeMode::kFlat, CShadeMode::kSmooth,
                         CShadeMode::kSmoothWithEdges})
        if (name == ShadeModeName(m))
        {
            mode = m;
            return true;
        }
    return false;
}

void ShadeModel(const C3dModel& model, const CShadeOptions& options, CRaster& raster)
{
    CShader(model, options, raster).Draw();
}
