#include "importers/EarClipper.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

namespace
{
constexpr float kThird = 0.33333334f;
constexpr float kPiApprox = 3.14159f;
// Farther from an edge than this part of its length, the edge's float term is sure of its
// sign and close to its angle, so the float sum gives the winding number's answer.
constexpr double kNear = 1e-6;
// Nearer than this part, a point lies on the edge.
constexpr double kOn = 1e-9;
constexpr int kFloatSumPoints = 5000;

float VectorLength(const C3dPoint& v)
{
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return 0.0f;
    return static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
}

float AngleBetween(const C3dPoint& u, const C3dPoint& v)
{
    const float lengths = VectorLength(u) * VectorLength(v);
    if (lengths == 0.0f)
        return 0.0f;
    const float cosine = (u.x * v.x + u.y * v.y + u.z * v.z) / lengths;
    if (!(cosine > -1.0f))
        return kPiApprox;
    if (cosine >= 1.0f)
        return 0.0f;
    return static_cast<float>(std::acos(static_cast<double>(cosine)));
}

// One signed angle of the winding sum, added to s: the unit normal of (from - p, to - p)
// times their angle. Written out, in the float steps of the point arithmetic.
void AddWinding(C3dPoint& s, const C3dPoint& from, const C3dPoint& to, const C3dPoint& p)
{
    const C3dPoint u(from.x - p.x, from.y - p.y, from.z - p.z);
    const C3dPoint v(to.x - p.x, to.y - p.y, to.z - p.z);
    C3dPoint w(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float length = VectorLength(w);
    if (length > 0.0f)
        w = C3dPoint(w.x / length, w.y / length, w.z / length);
    const float angle = AngleBetween(u, v);
    s = C3dPoint(s.x + w.x * angle, s.y + w.y * angle, s.z + w.z * angle);
}

bool InsideTriangle(const C3dPoint& a, const C3dPoint& b, const C3dPoint& c, const C3dPoint& p)
{
    C3dPoint s;
    AddWinding(s, a, b, p);
    AddWinding(s, b, c, p);
    AddWinding(s, c, a, p);
    return VectorLength(s) > kPiApprox;
}

// Each corner keeps why it is no ear, and is tested again only when a cut can change that:
// - a point inside its triangle keeps it from being an ear until that point is cut off;
// - a centroid outside the outline stays outside, because a cut takes away only the inside of
//   the cut triangle; corners whose centroid lies near that triangle are tested again.
// The corners whose triangle a cut changes (the cut corner's two neighbours) are tested again
// too. Tested in outline order, the first ear found is the one a scan from the first corner
// would find. The winding sum is taken as a winding number in double precision (a float sum
// loses the many small angles of a large outline); near the outline, where the sum is about
// pi, the float sum decides as before.
class CEarClipper
{
public:
    CEarClipper(const C3dPoint* points, int count);
    std::vector<CEarTriangle> Run();

private:
    enum class State : std::uint8_t
    {
        Untested,
        Blocked, // a point lies inside the triangle
        Outside, // the centroid lies outside the outline
    };

    bool IsEar(int corner);
    int FindPointInside(int a, int b, int c) const;
    bool CentroidInside(const C3dPoint& p);
    void AddEdge(int from, int to);
    bool FloatSumInside(const C3dPoint& p) const;
    void Queue(int corner);
    void Cut(int a, int b, int c);
    int CellU(double u) const;
    int CellV(double v) const;
    double U(const C3dPoint& p) const { return m_axisU == 0 ? p.x : p.y; }
    double V(const C3dPoint& p) const { return m_axisV == 1 ? p.y : p.z; }
    template <typename Visit>
    void VisitCells(int a, int b, int c, double margin, Visit visit) const;

    const C3dPoint* m_points;
    int m_count;
    int m_left;
    int m_head = 0;
    std::vector<int> m_next, m_prev;
    std::vector<bool> m_removed;

    // The plane the outline is seen in: the two axes other than its normal's largest.
    int m_axisU = 0, m_axisV = 1;
    std::vector<double> m_u, m_v;
    double m_minU = 0, m_minV = 0, m_cellU = 1, m_cellV = 1;
    int m_grid = 1;
    double m_near = 0;       // a small distance for the outline: 1e-5 of its extent
    bool m_floatOnly = true; // coordinates too large, too small or not finite for the shortcuts

    // Points by grid cell, fixed; cut points are skipped.
    std::vector<int> m_cellStart, m_cellPoints;
    // Corners whose centroid lay outside, by the centroid's cell; stale entries are skipped.
    struct CCentroid
    {
        int corner;
        std::uint32_t tested;
        double u, v;
    };
    std::vector<std::vector<CCentroid>> m_centroids;
    // Edges (from, to) by the grid rows they span, widened by kOn; cut edges are skipped.
    std::vector<std::vector<std::pair<int, int>>> m_rows;

    std::vector<State> m_state;
    std::vector<std::uint32_t> m_tested; // how often each corner was tested
    std::vector<int> m_blocker;
    std::vector<std::vector<int>> m_blocks; // corners each point was found inside
    std::vector<bool> m_queued;
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_queue;
};

CEarClipper::CEarClipper(const C3dPoint* points, int count)
    : m_points(points), m_count(count), m_left(count), m_next(static_cast<std::size_t>(count)),
      m_prev(static_cast<std::size_t>(count)), m_removed(static_cast<std::size_t>(count)),
      m_state(static_cast<std::size_t>(count), State::Untested),
      m_tested(static_cast<std::size_t>(count)), m_blocker(static_cast<std::size_t>(count), -1),
      m_blocks(static_cast<std::size_t>(count)), m_queued(static_cast<std::size_t>(count), true)
{
    const std::size_t n = static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i)
    {
        m_next[static_cast<std::size_t>(i)] = i + 1 < count ? i + 1 : 0;
        m_prev[static_cast<std::size_t>(i)] = i > 0 ? i - 1 : count - 1;
        m_queue.push(i);
    }

    // Newell's normal picks the plane.
    double normal[3] = {0, 0, 0};
    bool finite = true;
    for (int i = 0; i < count; ++i)
    {
        const C3dPoint& p = points[i];
        const C3dPoint& q = points[i + 1 < count ? i + 1 : 0];
        normal[0] += (double(p.y) - q.y) * (double(p.z) + q.z);
        normal[1] += (double(p.z) - q.z) * (double(p.x) + q.x);
        normal[2] += (double(p.x) - q.x) * (double(p.y) + q.y);
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    const double ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    if (ax > ay && ax > az)
        m_axisU = 1, m_axisV = 2;
    else if (ay > az && ay >= ax)
        m_axisU = 0, m_axisV = 2;
    m_u.resize(n);
    m_v.resize(n);
    double maxU = 0, maxV = 0;
    for (int i = 0; i < count; ++i)
    {
        const std::size_t k = static_cast<std::size_t>(i);
        m_u[k] = U(points[i]);
        m_v[k] = V(points[i]);
        if (i == 0 || m_u[k] < m_minU)
            m_minU = m_u[k];
        if (i == 0 || m_u[k] > maxU)
            maxU = m_u[k];
        if (i == 0 || m_v[k] < m_minV)
            m_minV = m_v[k];
        if (i == 0 || m_v[k] > maxV)
            maxV = m_v[k];
    }
    const double extent = std::max(maxU - m_minU, maxV - m_minV);
    const double magnitude =
        std::max(std::max(std::fabs(m_minU), std::fabs(maxU)),
                 std::max(std::max(std::fabs(m_minV), std::fabs(maxV)), extent));
    // Squares of differences must stay normal floats for the float sum to be trusted far out.
    m_floatOnly = !(finite && extent > 1e-8 && magnitude < 1e9);
    if (m_floatOnly)
        return;
    m_near = extent * 1e-5;

    m_grid = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(count))));
    m_cellU = std::max(maxU - m_minU, extent * 1e-9) / m_grid;
    m_cellV = std::max(maxV - m_minV, extent * 1e-9) / m_grid;
    const std::size_t cells = static_cast<std::size_t>(m_grid) * static_cast<std::size_t>(m_grid);
    m_cellStart.assign(cells + 1, 0);
    std::vector<int> cellOf(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        cellOf[k] = CellV(m_v[k]) * m_grid + CellU(m_u[k]);
        ++m_cellStart[static_cast<std::size_t>(cellOf[k]) + 1];
    }
    for (std::size_t c = 0; c < cells; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    m_cellPoints.resize(n);
    std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (std::size_t k = 0; k < n; ++k)
        m_cellPoints[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[k])]++)] =
            static_cast<int>(k);
    m_centroids.resize(cells);
    m_rows.resize(static_cast<std::size_t>(m_grid));
    for (int i = 0; i < count; ++i)
        AddEdge(i, m_next[static_cast<std::size_t>(i)]);
}

void CEarClipper::AddEdge(int from, int to)
{
    const std::size_t a = static_cast<std::size_t>(from), b = static_cast<std::size_t>(to);
    const double margin = kOn * std::hypot(m_u[b] - m_u[a], m_v[b] - m_v[a]);
    const int last = CellV(std::max(m_v[a], m_v[b]) + margin);
    for (int row = CellV(std::min(m_v[a], m_v[b]) - margin); row <= last; ++row)
        m_rows[static_cast<std::size_t>(row)].emplace_back(from, to);
}

int CEarClipper::CellU(double u) const
{
    const double c = (u - m_minU) / m_cellU;
    return c <= 0 ? 0 : c >= m_grid - 1 ? m_grid - 1 : static_cast<int>(c);
}

int CEarClipper::CellV(double v) const
{
    const double c = (v - m_minV) / m_cellV;
    return c <= 0 ? 0 : c >= m_grid - 1 ? m_grid - 1 : static_cast<int>(c);
}

// Calls visit(cell) for every grid cell that the triangle's box, widened by margin, touches.
template <typename Visit>
void CEarClipper::VisitCells(int a, int b, int c, double margin, Visit visit) const
{
    const std::size_t ka = static_cast<std::size_t>(a), kb = static_cast<std::size_t>(b),
                      kc = static_cast<std::size_t>(c);
    const int u0 = CellU(std::min({m_u[ka], m_u[kb], m_u[kc]}) - margin);
    const int u1 = CellU(std::max({m_u[ka], m_u[kb], m_u[kc]}) + margin);
    const int v0 = CellV(std::min({m_v[ka], m_v[kb], m_v[kc]}) - margin);
    const int v1 = CellV(std::max({m_v[ka], m_v[kb], m_v[kc]}) + margin);
    for (int v = v0; v <= v1; ++v)
        for (int u = u0; u <= u1; ++u)
            visit(static_cast<std::size_t>(v * m_grid + u));
}

int CEarClipper::FindPointInside(int a, int b, int c) const
{
    const C3dPoint& pa = m_points[a];
    const C3dPoint& pb = m_points[b];
    const C3dPoint& pc = m_points[c];
    auto test = [&](int q)
    {
        return q != a && q != b && q != c && !m_removed[static_cast<std::size_t>(q)] &&
               InsideTriangle(pa, pb, pc, m_points[q]);
    };
    if (m_floatOnly)
    {
        for (int q = m_head, k = 0; k < m_left; q = m_next[static_cast<std::size_t>(q)], ++k)
            if (test(q))
                return q;
        return -1;
    }
    // Points clearly inside or outside get the float test's answer from double precision;
    // only the points on or very near the triangle's sides are left to the float test.
    const std::size_t ka = static_cast<std::size_t>(a), kb = static_cast<std::size_t>(b),
                      kc = static_cast<std::size_t>(c);
    const double u[3] = {m_u[ka], m_u[kb], m_u[kc]}, v[3] = {m_v[ka], m_v[kb], m_v[kc]};
    double length[3];
    double size = 0;
    for (int i = 0; i < 3; ++i)
    {
        length[i] = std::hypot(u[(i + 1) % 3] - u[i], v[(i + 1) % 3] - v[i]);
        size = std::max(size, length[i]);
    }
    const double area2 = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
    const bool tiny = size < 1e-8; // too small for the float terms to keep their angles
    const double turn = area2 > 0 ? 1.0 : -1.0;
    const double margin = kNear * size;
    int found = -1;
    VisitCells(a, b, c, 2 * margin,
               [&](std::size_t cell)
               {
                   for (int k = m_cellStart[cell]; found < 0 && k < m_cellStart[cell + 1]; ++k)
                   {
                       const int q = m_cellPoints[static_cast<std::size_t>(k)];
                       const std::size_t kq = static_cast<std::size_t>(q);
                       if (q == a || q == b || q == c || m_removed[kq])
                           continue;
                       bool inside = true, sure = !tiny;
                       for (int i = 0; i < 3 && sure; ++i)
                       {
                           const int j = (i + 1) % 3;
                           const double side = turn *
                                               ((u[j] - u[i]) * (m_v[kq] - v[i]) -
                                                (v[j] - v[i]) * (m_u[kq] - u[i])) /
                                               length[i];
                           if (side < -margin)
                               inside = false;
                           else if (side <= margin)
                               sure = false;
                       }
                       if (!inside)
                           continue;
                       if (sure || InsideTriangle(pa, pb, pc, m_points[q]))
                           found = q;
                   }
               });
    return found;
}

bool CEarClipper::FloatSumInside(const C3dPoint& p) const
{
    C3dPoint s;
    for (int i = m_head, k = 0; k < m_left; i = m_next[static_cast<std::size_t>(i)], ++k)
        AddWinding(s, m_points[i], m_points[m_next[static_cast<std::size_t>(i)]], p);
    return VectorLength(s) > kPiApprox;
}

// A ray from p along u crosses the edges of p's row only; only they can be near p too.
bool CEarClipper::CentroidInside(const C3dPoint& p)
{
    if (m_floatOnly)
        return FloatSumInside(p);
    const double pu = U(p), pv = V(p);
    int winding = 0;
    int onEdges = 0;    // edges p lies on
    bool onEnd = false; // ... at one of their ends
    auto& edges = m_rows[static_cast<std::size_t>(CellV(pv))];
    std::size_t kept = 0;
    for (const auto& edge : edges)
    {
        const std::size_t from = static_cast<std::size_t>(edge.first);
        if (m_removed[from] || m_next[from] != edge.second)
            continue;
        edges[kept++] = edge;
        const std::size_t to = static_cast<std::size_t>(edge.second);
        const double u1 = m_u[from], v1 = m_v[from], u2 = m_u[to], v2 = m_v[to];
        if ((v1 > pv) != (v2 > pv))
        {
            const double crossing = u1 + (pv - v1) / (v2 - v1) * (u2 - u1);
            if (crossing > pu)
                winding += v2 > v1 ? 1 : -1;
        }
        const double du = u2 - u1, dv = v2 - v1;
        const double margin = kOn * (std::fabs(du) + std::fabs(dv));
        if (pv >= std::min(v1, v2) - margin && pv <= std::max(v1, v2) + margin &&
            pu >= std::min(u1, u2) - margin && pu <= std::max(u1, u2) + margin)
        {
            const double length2 = du * du + dv * dv;
            double t = length2 > 0 ? ((pu - u1) * du + (pv - v1) * dv) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double eu = u1 + t * du - pu, ev = v1 + t * dv - pv;
            if (eu * eu + ev * ev <= kOn * kOn * length2)
            {
                ++onEdges;
                onEnd = onEnd || t <= kOn || t >= 1 - kOn;
            }
        }
    }
    edges.resize(kept);
    if (onEdges == 0)
        return winding != 0;
    // Outlines of up to kFloatSumPoints keep the float sum's answer; for larger ones it would
    // cost a sum over the outline for every such corner. On one edge, away from its ends,
    // that edge's term is 0 without rounding and the others sum to an odd multiple of pi:
    // inside. At a corner, the winding number decides.
    if (m_count > kFloatSumPoints)
        return (onEdges == 1 && !onEnd) || winding != 0;
    return FloatSumInside(p);
}

void CEarClipper::Queue(int corner)
{
    const std::size_t k = static_cast<std::size_t>(corner);
    if (m_removed[k] || m_queued[k])
        return;
    m_queued[k] = true;
    m_queue.push(corner);
}

bool CEarClipper::IsEar(int corner)
{
    const std::size_t k = static_cast<std::size_t>(corner);
    const int b = m_next[k];
    const int c = m_next[static_cast<std::size_t>(b)];
    ++m_tested[k];
    const int blocker = FindPointInside(corner, b, c);
    if (blocker >= 0)
    {
        m_state[k] = State::Blocked;
        m_blocker[k] = blocker;
        m_blocks[static_cast<std::size_t>(blocker)].push_back(corner);
        return false;
    }
    const C3dPoint sum = m_points[corner] + m_points[b] + m_points[c];
    const C3dPoint centroid(sum.x * kThird, sum.y * kThird, sum.z * kThird);
    if (CentroidInside(centroid))
        return true;
    m_state[k] = State::Outside;
    if (!m_floatOnly)
        m_centroids[static_cast<std::size_t>(CellV(V(centroid)) * m_grid + CellU(U(centroid)))]
            .push_back({corner, m_tested[k], U(centroid), V(centroid)});
    return false;
}

void CEarClipper::Cut(int a, int b, int c)
{
    const std::size_t kb = static_cast<std::size_t>(b);
    m_removed[kb] = true;
    m_next[static_cast<std::size_t>(a)] = c;
    m_prev[static_cast<std::size_t>(c)] = a;
    if (m_head == b)
        m_head = c;
    --m_left;

    Queue(m_prev[static_cast<std::size_t>(a)]);
    Queue(a);
    for (int corner : m_blocks[kb])
    {
        const std::size_t k = static_cast<std::size_t>(corner);
        if (m_state[k] == State::Blocked && m_blocker[k] == b)
            Queue(corner);
    }
    m_blocks[kb].clear();
    m_blocks[kb].shrink_to_fit();
    if (m_floatOnly)
        return; // a centroid outside a simple outline stays outside
    AddEdge(a, c);
    const std::size_t ka = static_cast<std::size_t>(a), kc = static_cast<std::size_t>(c);
    const double u0 = std::min({m_u[ka], m_u[kb], m_u[kc]}) - m_near;
    const double u1 = std::max({m_u[ka], m_u[kb], m_u[kc]}) + m_near;
    const double v0 = std::min({m_v[ka], m_v[kb], m_v[kc]}) - m_near;
    const double v1 = std::max({m_v[ka], m_v[kb], m_v[kc]}) + m_near;
    VisitCells(a, b, c, m_near,
               [&](std::size_t cell)
               {
                   auto& entries = m_centroids[cell];
                   std::size_t kept = 0;
                   for (const CCentroid& e : entries)
                   {
                       const std::size_t k = static_cast<std::size_t>(e.corner);
                       if (m_removed[k] || m_state[k] != State::Outside || m_tested[k] != e.tested)
                           continue;
                       if (e.u >= u0 && e.u <= u1 && e.v >= v0 && e.v <= v1)
                           Queue(e.corner); // tested again, so this entry goes
                       else
                           entries[kept++] = e;
                   }
                   entries.resize(kept);
               });
}

std::vector<CEarTriangle> CEarClipper::Run()
{
    std::vector<CEarTriangle> triangles;
    if (m_count < 3)
        return triangles;
    triangles.reserve(static_cast<std::size_t>(m_count - 2));
    // Each test costs at most one look at every point and edge. A simple outline needs about
    // one test per corner (three at most in the tests and the corpus); one whose points lie on
    // each other again and again (a fuzzer's) can ask for a test per corner and cut. Past this
    // many the rest is left unfilled, as where no corner is an ear: quadratic at worst.
    long long tests = 8LL * m_count + 256;
    while (m_left > 3)
    {
        int ear = -1;
        while (!m_queue.empty())
        {
            const int corner = m_queue.top();
            m_queue.pop();
            const std::size_t k = static_cast<std::size_t>(corner);
            m_queued[k] = false;
            if (m_removed[k])
                continue;
            if (--tests < 0)
                return triangles;
            if (IsEar(corner))
            {
                ear = corner;
                break;
            }
        }
        if (ear < 0)
            return triangles;
        const int b = m_next[static_cast<std::size_t>(ear)];
        const int c = m_next[static_cast<std::size_t>(b)];
        triangles.push_back({ear, b, c});
        m_state[static_cast<std::size_t>(ear)] = State::Untested;
        Cut(ear, b, c);
    }
    const int b = m_next[static_cast<std::size_t>(m_head)];
    triangles.push_back({m_head, b, m_next[static_cast<std::size_t>(b)]});
    return triangles;
}
} // namespace

bool PointInPolygon(const C3dPoint* points, int count, const C3dPoint& p)
{
    C3dPoint s;
    for (int i = 0; i < count; ++i)
        AddWinding(s, points[i], points[(i + 1) % count], p);
    return VectorLength(s) > kPiApprox;
}

namespace
{
bool SamePoint(const C3dPoint& a, const C3dPoint& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

std::vector<CEarTriangle> ClipEars(const C3dPoint* points, int count)
{
    // A corner equal to the one before it (an edge of no length, the closing edge too) adds
    // only triangles without area, and every repeat of a point sits on the triangles around
    // it, so that each cut tests the others again: a square whose corners repeat 4,000 times
    // took seconds. Such corners are dropped first; the triangles name the corners kept.
    std::vector<int> kept;
    kept.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (kept.empty() || !SamePoint(points[i], points[kept.back()]))
            kept.push_back(i);
    while (kept.size() > 1 && SamePoint(points[kept.back()], points[kept.front()]))
        kept.pop_back();
    if (static_cast<int>(kept.size()) == count)
        return CEarClipper(points, count).Run();
    std::vector<C3dPoint> outline;
    outline.reserve(kept.size());
    for (int i : kept)
        outline.push_back(points[i]);
    std::vector<CEarTriangle> triangles =
        CEarClipper(outline.data(), static_cast<int>(outline.size())).Run();
    for (CEarTriangle& t : triangles)
        for (int& corner : t)
            corner = kept[static_cast<std::size_t>(corner)];
    return triangles;
}
