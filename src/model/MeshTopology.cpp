/*
 * Turns a model's polygons into plain faces of 0-based corners, finds which faces share each edge,
 * and measures the mesh from that: edge counts, connected surfaces, area, signed volume and
 * bounding box. FaceCornersOf cleans one polygon and CollectFaces gathers the usable ones;
 * CEdgeTable then sorts their sides so that those of one edge lie together, and ComputeMeshStats
 * walks these runs, joining faces in a CUnion, before it sums over the faces. ComputeAllMeshStats
 * reaches the same figures for the whole model and each group in one pass, with its own sort of
 * the sides. MeshChanged is the step to run after an edit of the polygons, since it discards and
 * rebuilds what the model derived from them.
 */
#include "model/MeshTopology.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

// Polygon indices are 1-based and the face's are 0-based. Corners out of range or equal to the one
// before are skipped, so indices 5, 5, 7, 9 give the triangle 4, 6, 8. Two equal corners across a
// quad's diagonal, as in 1, 2, 1, 3, are not neighbours and stay.
CFaceCorners FaceCornersOf(const C3dModel& model, const C3dPolygon& polygon)
{
    CFaceCorners face;
    if (polygon.m_model != &model)
        return face; // another model's vertices: no surface of this one
    // Four corners at most: the side keys built from these faces keep the corner number in two
    // bits.
    const int corners = std::min(polygon.m_count, 4);
    const int limit = model.m_vertices.GetSize();
    for (int k = 0; k < corners; ++k)
    {
        const int index = polygon.m_index[k];
        if (index < 1 || index > limit)
            continue;
        if (face.count > 0 && face.vertex[face.count - 1] == index - 1)
            continue;
        face.vertex[face.count++] = index - 1;
    }
    // The loop compares each corner with the one before it, so a last corner equal to the first is
    // still there. One removal is enough, because the corner before it was already known to
    // differ.
    if (face.count > 1 && face.vertex[face.count - 1] == face.vertex[0])
        --face.count;
    // Fewer than three corners enclose no area. A count of 0 is the one sign of an unusable
    // polygon, and such a face adds no sides to an edge table.
    if (face.count < 3)
        face.count = 0;
    return face;
}

namespace
{
// One vertex's sides in order. A vertex has a handful of sides as a rule: those are put in
// order by insertion.
template <typename It> void SortSides(It first, It last)
{
    // Beyond 16 sides, as at the hub of a large fan, insertion would cost the square of the count,
    // so std::sort takes over. The keys hold face and corner and are thus distinct, so both ways
    // give the same order. In the insertion branch, first + (first != last) keeps the start from
    // passing the end of an empty run.
    if (last - first > 16)
        std::sort(first, last);
    else
        for (auto p = first + (first != last); p < last; ++p)
            for (auto q = p; q > first && q[-1] > *q; --q)
                std::swap(q[-1], *q);
}
} // namespace

// Builds the table with a counting sort by lower vertex and a small sort within each vertex's run,
// which avoids hashing. Corners must lie in [0, vertices), since they index the counts directly.
// Edges come out numbered by lower vertex, then by higher vertex.
CEdgeTable::CEdgeTable(const std::vector<CFaceCorners>& faces, int vertices)
{
    const std::size_t n = faces.size();
    // Side k of face f has the number m_faceFirst[f] + k. The extra last entry holds the total, so
    // the sides of f end where those of f + 1 begin, and a face of count 0 has an empty range.
    m_faceFirst.resize(n + 1);
    std::size_t sides = 0;
    for (std::size_t f = 0; f < n; ++f)
    {
        m_faceFirst[f] = static_cast<int>(sides);
        sides += static_cast<std::size_t>(faces[f].count);
    }
    m_faceFirst[n] = static_cast<int>(sides);

    // Sides counted by their lower vertex, then placed: each vertex's sides in one run.
    std::vector<int> start(static_cast<std::size_t>(vertices) + 1, 0);
    auto ends = [&](std::size_t f, int k)
    {
        const CFaceCorners& face = faces[f];
        const int a = face.vertex[k], b = face.vertex[(k + 1) % face.count];
        return std::pair<int, int>(a, b);
    };
    for (std::size_t f = 0; f < n; ++f)
        for (int k = 0; k < faces[f].count; ++k)
        {
            const auto [a, b] = ends(f, k);
            // Counted one place up, so that after the partial sum start[v] is where the run of v
            // begins and start[v + 1] where it ends. Counts of 2, 0 and 3 for vertices 0 to 2
            // become 0, 2, 2, 5.
            ++start[static_cast<std::size_t>(std::min(a, b)) + 1];
        }
    std::partial_sum(start.begin(), start.end(), start.begin());
    // Each place: the higher vertex above, the face and corner below, so that sorting a run by
    // it sorts by the higher vertex and keeps the sides of one edge in face order.
    std::vector<std::uint64_t> placed(sides);
    {
        // A copy moves forward as places are filled; start itself must stay unchanged, for it
        // bounds the runs again below.
        std::vector<int> next(start.begin(), start.end() - 1);
        for (std::size_t f = 0; f < n; ++f)
            for (int k = 0; k < faces[f].count; ++k)
            {
                const auto [a, b] = ends(f, k);
                // Face and corner share the low 32 bits, which leaves 30 bits for the face. Corner
                // 2 of face 5, running from vertex 9 to vertex 3, is placed in the run of vertex 3
                // as 9 << 32 | 22; later 22 >> 2 gives back face 5 and 22 & 3 corner 2.
                const auto side = static_cast<std::uint64_t>(f) << 2 | static_cast<unsigned>(k);
                placed[static_cast<std::size_t>(next[static_cast<std::size_t>(std::min(a, b))]++)] =
                    static_cast<std::uint64_t>(std::max(a, b)) << 32 | side;
            }
    }
    m_sideEdge.assign(sides, -1);
    m_sides.resize(sides);
    std::vector<int> useSide(sides); // the side of each use, for the partners below
    // A closed mesh has half as many edges as sides, plus the closing entry. With open borders
    // there are more, and the vector grows.
    m_edgeFirst.reserve(sides / 2 + 2);
    std::size_t at = 0;
    for (int v = 0; v < vertices; ++v)
    {
        const auto first = placed.begin() + start[static_cast<std::size_t>(v)];
        const auto last = placed.begin() + start[static_cast<std::size_t>(v) + 1];
        SortSides(first, last);
        for (auto p = first; p != last; ++p)
        {
            // Within the run of v the lower vertex is fixed, so a change of the higher vertex is
            // where the next edge starts.
            if (p == first || (*p >> 32) != (p[-1] >> 32))
                m_edgeFirst.push_back(static_cast<int>(at));
            const auto face = static_cast<std::size_t>((*p & 0xffffffffu) >> 2);
            const int k = static_cast<int>(*p & 3u);
            const int side = m_faceFirst[face] + k;
            // The side starts at its lower vertex, so it runs up the edge. Two neighbours turned
            // the same way run along their common edge in opposite directions, one up and one
            // down; the orientation tests rest on this.
            const bool upward = faces[face].vertex[k] == v;
            useSide[at] = side;
            m_sides[at++] = static_cast<std::int64_t>(face) << 1 | (upward ? 1 : 0);
            m_sideEdge[static_cast<std::size_t>(side)] = static_cast<int>(m_edgeFirst.size()) - 1;
        }
    }
    // The closing entry gives the last edge an end, as the start of the next edge does for the
    // others.
    m_edgeFirst.push_back(static_cast<int>(at));
    // A side has a partner just where its edge has exactly two uses. On a border, or where three
    // or more faces meet, there is no single neighbour and -1 stays.
    m_partner.assign(sides, -1);
    for (int e = 0; e < EdgeCount(); ++e)
        if (Uses(e) == 2)
        {
            const int first = m_edgeFirst[e];
            // The low bit is 1 when the two sides run opposite ways, which means the faces agree;
            // the bits above hold the neighbouring face. Each of the two sides gets the other's
            // face with the same bit.
            const int agree = UpwardUse(e, 0) != UpwardUse(e, 1);
            m_partner[static_cast<std::size_t>(useSide[first])] = FaceOfUse(e, 1) << 1 | agree;
            m_partner[static_cast<std::size_t>(useSide[first + 1])] = FaceOfUse(e, 0) << 1 | agree;
        }
}

namespace
{
// Sets of faces, joined one pair at a time.
struct CUnion
{
    std::vector<int> parent;
    explicit CUnion(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    // Follows parents up to the root and points each visited face at its grandparent on the way,
    // so that long chains shorten and later searches stay quick.
    int Find(int a)
    {
        while (parent[static_cast<std::size_t>(a)] != a)
        {
            int& up = parent[static_cast<std::size_t>(a)];
            up = parent[static_cast<std::size_t>(up)];
            a = up;
        }
        return a;
    }
    // The lower root becomes the parent, so the root of a set is its lowest face. Parents never
    // have a higher number than their children, so no cycle can form.
    void Join(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
};

// Coordinates are widened to double before any subtraction or product, so that sums over many
// faces lose less than they would in float.
struct CTriple
{
    double x, y, z;
};

CTriple At(const C3dModel& model, int vertex)
{
    const C3dVertex& v = model.m_vertices.At(vertex);
    return {v.x, v.y, v.z};
}

CTriple Minus(const CTriple& a, const CTriple& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

CTriple CrossOf(const CTriple& a, const CTriple& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

// Six times the signed volume between the face and the origin, summed over a fan of triangles from
// corner 0; a null origin means (0, 0, 0). For the corners (1,0,0), (0,1,0), (0,0,1) the result is
// 1, a volume of 1/6, and the reverse turn gives -1. The face needs a valid corner 0, which is
// read before the loop.
double FaceVolume6(const C3dModel& model, const CFaceCorners& face, const double* origin)
{
    const CTriple o = origin ? CTriple{origin[0], origin[1], origin[2]} : CTriple{0, 0, 0};
    double sum = 0;
    const CTriple a = Minus(At(model, face.vertex[0]), o);
    for (int k = 1; k + 1 < face.count; ++k)
    {
        const CTriple c =
            CrossOf(Minus(At(model, face.vertex[k]), o), Minus(At(model, face.vertex[k + 1]), o));
        sum += a.x * c.x + a.y * c.y + a.z * c.z;
    }
    return sum;
}

// Half the length of the cross product for each triangle of the fan from corner 0, so a unit
// square gives 1/2 + 1/2. A quad that is not flat is measured as folded along the diagonal from
// corner 0, the same split that FaceVolume6 uses.
double FaceArea(const C3dModel& model, const CFaceCorners& face)
{
    double sum = 0;
    const CTriple a = At(model, face.vertex[0]);
    for (int k = 1; k + 1 < face.count; ++k)
    {
        const CTriple c =
            CrossOf(Minus(At(model, face.vertex[k]), a), Minus(At(model, face.vertex[k + 1]), a));
        sum += std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) / 2;
    }
    return sum;
}

// A negative group takes the active groups together; otherwise the group of that index is taken
// whether active or not, and an index past the end gives an empty list. Polygons without three
// usable corners are left out and counted in skipped, which may be null.
std::vector<CFaceCorners> CollectFaces(const C3dModel& model, int group, long long* skipped)
{
    std::vector<CFaceCorners> faces;
    long long none = 0;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* each = model.m_groups.GetAt(g);
        if (!each || (group < 0 ? !each->m_active : g != group))
            continue;
        faces.reserve(faces.size() + static_cast<std::size_t>(each->m_polygons.GetSize()));
        each->m_polygons.ForEach(
            [&](const C3dPolygon& polygon)
            {
                const CFaceCorners face = FaceCornersOf(model, polygon);
                if (face.count >= 3)
                    faces.push_back(face);
                else
                    ++none;
            });
    }
    if (skipped)
        *skipped = none;
    return faces;
}

// Expects faces as CollectFaces returns them: at least three corners each, with indices into this
// model's vertices.
CMeshStats ComputeMeshStats(const C3dModel& model, const std::vector<CFaceCorners>& faces)
{
    CMeshStats stats;
    stats.faces = static_cast<long long>(faces.size());
    const CEdgeTable edges(faces, model.m_vertices.GetSize());
    CUnion sets(faces.size());
    bool oriented = true;
    for (int e = 0; e < edges.EdgeCount(); ++e)
    {
        const int uses = edges.Uses(e);
        if (uses == 1)
            ++stats.boundaryEdges;
        else if (uses > 2)
            ++stats.nonManifoldEdges;
        int upward = 0;
        for (int i = 0; i < uses; ++i)
        {
            upward += edges.UpwardUse(e, i);
            // Faces are joined across borders of three or more faces as well as two. Parts that
            // touch at a single vertex share no edge and remain separate surfaces.
            if (i > 0)
                sets.Join(edges.FaceOfUse(e, 0), edges.FaceOfUse(e, i));
        }
        // Equal numbers must run up and down. Four faces on an edge, two each way, still pass
        // although the edge is non-manifold; three can never balance. A border edge has one use
        // and says nothing about orientation.
        if (uses >= 2 && upward * 2 != uses)
            oriented = false;
    }
    // Against the file's origin: the same for a closed surface, and for any other surface
    // what the file's own numbers give, wherever the model was moved.
    const double origin[3] = {-model.m_fileOrigin[0] / model.m_fileScale,
                              -model.m_fileOrigin[1] / model.m_fileScale,
                              -model.m_fileOrigin[2] / model.m_fileScale};
    // The first corner sets both ends of the box. Without a face the box stays at zero.
    bool any = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (std::size_t f = 0; f < faces.size(); ++f)
    {
        const CFaceCorners& face = faces[f];
        stats.triangles += face.count - 2;
        // Each set has one face that is its own root, so counting roots counts the connected
        // surfaces.
        if (sets.Find(static_cast<int>(f)) == static_cast<int>(f))
            ++stats.surfaces;
        stats.area += FaceArea(model, face);
        stats.volume += FaceVolume6(model, face, origin);
        for (int k = 0; k < face.count; ++k)
        {
            const C3dVertex& v = model.m_vertices.At(face.vertex[k]);
            const float c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = any ? std::min(lo[a], c[a]) : c[a];
                hi[a] = any ? std::max(hi[a], c[a]) : c[a];
            }
            any = true;
        }
    }
    stats.volume /= 6;
    std::copy(lo, lo + 3, stats.min);
    std::copy(hi, hi + 3, stats.max);
    // With no edge of one use and none above two, each edge joins exactly two uses. An empty mesh
    // would pass that test too, hence the check on faces.
    stats.closed = stats.faces > 0 && stats.boundaryEdges == 0 && stats.nonManifoldEdges == 0;
    stats.oriented = stats.faces > 0 && oriented;
    return stats;
}

// The polygons left out are known just to CollectFaces, so their number is added after the other
// overload has measured the faces.
CMeshStats ComputeMeshStats(const C3dModel& model, int group)
{
    long long skipped = 0;
    CMeshStats stats = ComputeMeshStats(model, CollectFaces(model, group, &skipped));
    stats.skipped = skipped;
    return stats;
}

std::string MeshInformationText(const C3dModel& model)
{
    return MeshInformationText(model, ComputeMeshStats(model));
}

// A volume has meaning only when the surface is closed and turned one way; otherwise "-" is shown.
// Area takes the square of the output scale and volume its cube: at a scale of 2 they grow by 4
// and 8.
std::string MeshInformationText(const C3dModel& model, const CMeshStats& m)
{
    const double s = model.m_outputScale;
    char volume[64] = "-";
    if (m.closed && m.oriented)
        std::snprintf(volume, sizeof volume,
                      m.volume < 0 ? "%.6g (its faces point inward)" : "%.6g",
                      m.volume * s * s * s);
    char text[512];
    std::snprintf(text, sizeof text,
                  "triangles = %lld\nsurfaces = %lld\nboundary edges = %lld\nnon-manifold edges = "
                  "%lld\nclosed = %s\noriented = %s\narea = %.6g\nvolume = %s",
                  m.triangles, m.surfaces, m.boundaryEdges, m.nonManifoldEdges,
                  m.closed ? "yes" : "no", m.oriented ? "yes" : "no", m.area * s * s, volume);
    return text;
}

// For use once the polygons and vertices are final; SimplifyMesh calls it after dropping unused
// vertices. The old lookups and normals are released first, and the cross reference, where normals
// are wanted, is built again before CalculateNormals runs.
void MeshChanged(C3dModel& model)
{
    model.RemoveEmptyGroups(); // as a read leaves them
    model.ReleaseVertexHash();
    model.ReleaseVertexPolygonXRef();
    model.m_vertexNormals.RemoveAll();
    model.m_normalsValid = 0;
    if (model.m_normalsWanted)
        model.BuildVertexPolygonXRef();
    model.CalculateNormals();
}

// Entry g of groups belongs to group g of the model, and a null group keeps the default figures.
// Inactive groups get figures of their own but add nothing to whole.
void ComputeAllMeshStats(const C3dModel& model, CMeshStats& whole, std::vector<CMeshStats>& groups)
{
    // Every group's faces in one list, group after group: the sides of one edge, sorted by
    // face, come group by group, so one pass over the edges counts the whole model (its active
    // groups) and each group as ComputeMeshStats does for each alone.
    const int groupCount = model.m_groups.GetSize();
    groups.assign(static_cast<std::size_t>(groupCount), CMeshStats());
    whole = CMeshStats();
    std::vector<CFaceCorners> faces;
    // Runs parallel to faces. Its values never decrease, which is why sides in face order are also
    // in group order.
    std::vector<int> faceGroup;
    std::vector<char> active(static_cast<std::size_t>(groupCount), 0);
    long long wholeSkipped = 0;
    for (int g = 0; g < groupCount; ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!group)
            continue;
        active[static_cast<std::size_t>(g)] = group->m_active ? 1 : 0;
        long long skipped = 0;
        faces.reserve(faces.size() + static_cast<std::size_t>(group->m_polygons.GetSize()));
        group->m_polygons.ForEach(
            [&](const C3dPolygon& polygon)
            {
                const CFaceCorners face = FaceCornersOf(model, polygon);
                if (face.count >= 3)
                {
                    faces.push_back(face);
                    faceGroup.push_back(g);
                }
                else
                    ++skipped;
            });
        groups[static_cast<std::size_t>(g)].skipped = skipped;
        if (group->m_active)
            wholeSkipped += skipped;
    }
    const std::size_t n = faces.size();
    const int vertices = model.m_vertices.GetSize();

    // Sides counted by their lower vertex, then placed: each vertex's sides in one run, the
    // higher vertex above, the face and corner below.
    std::vector<int> start(static_cast<std::size_t>(vertices) + 1, 0);
    std::size_t sides = 0;
    for (std::size_t f = 0; f < n; ++f)
    {
        const CFaceCorners& face = faces[f];
        for (int k = 0; k < face.count; ++k)
        {
            const int a = face.vertex[k], b = face.vertex[(k + 1) % face.count];
            ++start[static_cast<std::size_t>(std::min(a, b)) + 1];
        }
        sides += static_cast<std::size_t>(face.count);
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::uint64_t> placed(sides);
    {
        std::vector<int> next(start.begin(), start.end() - 1);
        for (std::size_t f = 0; f < n; ++f)
        {
            const CFaceCorners& face = faces[f];
            for (int k = 0; k < face.count; ++k)
            {
                const int a = face.vertex[k], b = face.vertex[(k + 1) % face.count];
                const auto side = static_cast<std::uint64_t>(f) << 2 | static_cast<unsigned>(k);
                placed[static_cast<std::size_t>(next[static_cast<std::size_t>(std::min(a, b))]++)] =
                    static_cast<std::uint64_t>(std::max(a, b)) << 32 | side;
            }
        }
    }

    // Two separate joinings: one across edges shared by active groups, one within each group. Two
    // active groups that meet along an edge are thus one surface of the whole but at least one
    // surface each on their own.
    CUnion wholeSets(n), groupSets(n);
    bool wholeOriented = true;
    std::vector<char> groupOriented(static_cast<std::size_t>(groupCount), 1);
    struct CEdgeUses
    {
        int uses = 0, upward = 0, firstFace = -1;
    };
    // Enters one finished edge into a set of figures, by the same rules as the edge loop of
    // ComputeMeshStats.
    auto close = [](const CEdgeUses& e, CMeshStats& stats, bool& oriented)
    {
        if (e.uses == 1)
            ++stats.boundaryEdges;
        else if (e.uses > 2)
            ++stats.nonManifoldEdges;
        if (e.uses >= 2 && e.upward * 2 != e.uses)
            oriented = false;
    };
    for (int v = 0; v < vertices; ++v)
    {
        const auto first = placed.begin() + start[static_cast<std::size_t>(v)];
        const auto last = placed.begin() + start[static_cast<std::size_t>(v) + 1];
        SortSides(first, last);
        for (auto p = first; p != last;)
        {
            const std::uint64_t higher = *p >> 32;
            // The same run is counted twice over. If two faces of group 0 and one of group 1 share
            // an edge and both are active, group 0 sees a normal edge, group 1 a boundary edge,
            // and the whole a non-manifold one.
            CEdgeUses all, own;
            int ownGroup = -1;
            for (; p != last && (*p >> 32) == higher; ++p)
            {
                const auto face = static_cast<int>((*p & 0xffffffffu) >> 2);
                const int k = static_cast<int>(*p & 3u);
                const int up = faces[static_cast<std::size_t>(face)].vertex[k] == v ? 1 : 0;
                const int g = faceGroup[static_cast<std::size_t>(face)];
                // A new group number means the previous group has no further side on this edge, so
                // its count can be closed and a new one begun.
                if (g != ownGroup)
                {
                    if (ownGroup >= 0)
                    {
                        // The flags are stored as char, to which a bool reference cannot bind, so
                        // the value goes out to a local and back.
                        bool oriented = groupOriented[static_cast<std::size_t>(ownGroup)] != 0;
                        close(own, groups[static_cast<std::size_t>(ownGroup)], oriented);
                        groupOriented[static_cast<std::size_t>(ownGroup)] = oriented ? 1 : 0;
                    }
                    own = CEdgeUses();
                    ownGroup = g;
                }
                ++own.uses;
                own.upward += up;
                if (own.firstFace < 0)
                    own.firstFace = face;
                else
                    groupSets.Join(own.firstFace, face);
                if (active[static_cast<std::size_t>(g)])
                {
                    ++all.uses;
                    all.upward += up;
                    if (all.firstFace < 0)
                        all.firstFace = face;
                    else
                        wholeSets.Join(all.firstFace, face);
                }
            }
            // The last group on the edge has no successor to close its count inside the loop.
            if (ownGroup >= 0)
            {
                bool oriented = groupOriented[static_cast<std::size_t>(ownGroup)] != 0;
                close(own, groups[static_cast<std::size_t>(ownGroup)], oriented);
                groupOriented[static_cast<std::size_t>(ownGroup)] = oriented ? 1 : 0;
            }
            if (all.uses > 0)
                close(all, whole, wholeOriented);
        }
    }

    // The faces in order, each summed into its group and, when active, into the whole, as the
    // separate counts sum them.
    const double origin[3] = {-model.m_fileOrigin[0] / model.m_fileScale,
                              -model.m_fileOrigin[1] / model.m_fileScale,
                              -model.m_fileOrigin[2] / model.m_fileScale};
    struct CBox
    {
        bool any = false;
        float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        void Add(const C3dVertex& v)
        {
            const float c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = any ? std::min(lo[a], c[a]) : c[a];
                hi[a] = any ? std::max(hi[a], c[a]) : c[a];
            }
            any = true;
        }
    };
    CBox wholeBox;
    std::vector<CBox> groupBoxes(static_cast<std::size_t>(groupCount));
    for (std::size_t f = 0; f < n; ++f)
    {
        const CFaceCorners& face = faces[f];
        const auto g = static_cast<std::size_t>(faceGroup[f]);
        const bool inWhole = active[g] != 0;
        // Worked out once and added to both sums. Faces come in the order CollectFaces gives them,
        // so the rounding matches that of separate counts.
        const double area = FaceArea(model, face);
        const double volume = FaceVolume6(model, face, origin);
        CMeshStats& own = groups[g];
        ++own.faces;
        own.triangles += face.count - 2;
        own.area += area;
        own.volume += volume;
        if (groupSets.Find(static_cast<int>(f)) == static_cast<int>(f))
            ++own.surfaces;
        if (inWhole)
        {
            ++whole.faces;
            whole.triangles += face.count - 2;
            whole.area += area;
            whole.volume += volume;
            // Faces of inactive groups were never joined in wholeSets and are their own roots
            // there, so they must not reach this test.
            if (wholeSets.Find(static_cast<int>(f)) == static_cast<int>(f))
                ++whole.surfaces;
        }
        for (int k = 0; k < face.count; ++k)
        {
            const C3dVertex& v = model.m_vertices.At(face.vertex[k]);
            groupBoxes[g].Add(v);
            if (inWhole)
                wholeBox.Add(v);
        }
    }
    // To be run once for each set of figures, since it divides the summed volume by six in place.
    auto finish = [](CMeshStats& stats, const CBox& box, bool oriented)
    {
        stats.volume /= 6;
        std::copy(box.lo, box.lo + 3, stats.min);
        std::copy(box.hi, box.hi + 3, stats.max);
        stats.closed = stats.faces > 0 && stats.boundaryEdges == 0 && stats.nonManifoldEdges == 0;
        stats.oriented = stats.faces > 0 && oriented;
    };
    for (int g = 0; g < groupCount; ++g)
        finish(groups[static_cast<std::size_t>(g)], groupBoxes[static_cast<std::size_t>(g)],
               groupOriented[static_cast<std::size_t>(g)] != 0);
    finish(whole, wholeBox, wholeOriented);
    whole.skipped = wholeSkipped;
}
