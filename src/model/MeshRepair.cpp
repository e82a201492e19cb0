#include "model/MeshRepair.h"

#include "model/MeshEdit.h"
#include "model/MeshTopology.h"
#include "model/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// Coordinates are floats: a face narrower than this share of the model's reach has no width
// that its numbers can hold.
constexpr double kFlatShare = 1e-7;

double LongestSide(const C3dModel& model, const CFaceCorners& face)
{
    double longest = 0;
    for (int k = 0; k < face.count; ++k)
    {
        const C3dVertex& a = model.m_vertices.At(face.vertex[k]);
        const C3dVertex& b = model.m_vertices.At(face.vertex[(k + 1) % face.count]);
        const double x = static_cast<double>(a.x) - b.x, y = static_cast<double>(a.y) - b.y,
                     z = static_cast<double>(a.z) - b.z;
        longest = std::fmax(longest, std::sqrt(x * x + y * y + z * z));
    }
    return longest;
}

// The corners in ascending order, for telling duplicates whatever their turn.
struct CCornerSet
{
    int count;
    int vertex[4];
    explicit CCornerSet(const CFaceCorners& face) : count(face.count)
    {
        std::copy(face.vertex, face.vertex + 4, vertex);
        for (int k = 1; k < count; ++k)
            for (int j = k; j > 0 && vertex[j - 1] > vertex[j]; --j)
                std::swap(vertex[j - 1], vertex[j]);
    }
    bool operator==(const CCornerSet& other) const
    {
        return count == other.count && std::equal(vertex, vertex + count, other.vertex);
    }
    std::uint64_t Hash() const
    {
        std::uint64_t h = static_cast<std::uint64_t>(count);
        for (int k = 0; k < count; ++k)
            h = (h ^ static_cast<std::uint64_t>(vertex[k])) * 0x100000001B3ull +
                0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
};

long long CornerSum(const CFaceCorners& face)
{
    long long sum = 0;
    for (int k = 0; k < face.count; ++k)
        sum += face.vertex[k];
    return sum;
}

// Marks each face that repeats an earlier face's corners; how many. Such faces share every
// edge, so only the faces on one edge are compared.
long long MarkDuplicates(const std::vector<CFaceCorners>& faces, const CEdgeTable& edges,
                         std::vector<char>& drop)
{
    long long found = 0;
    for (int e = 0; e < edges.EdgeCount(); ++e)
    {
        const int uses = edges.Uses(e);
        for (int i = 1; i < uses; ++i)
        {
            const int f = edges.FaceOfUse(e, i);
            if (drop[static_cast<std::size_t>(f)])
                continue;
            const CFaceCorners& mine = faces[static_cast<std::size_t>(f)];
            for (int j = 0; j < i; ++j)
            {
                const int g = edges.FaceOfUse(e, j);
                const CFaceCorners& other = faces[static_cast<std::size_t>(g)];
                // Faces of other sizes or corner sums differ: most pairs end here.
                if (g == f || drop[static_cast<std::size_t>(g)] || other.count != mine.count ||
                    CornerSum(other) != CornerSum(mine))
                    continue;
                if (CCornerSet(other) == CCornerSet(mine))
                {
                    // The later face goes: the sides of one edge are in face order.
                    drop[static_cast<std::size_t>(f)] = 1;
                    ++found;
                    break;
                }
            }
        }
    }
    return found;
}

// The polygons of the active groups of this model, and their faces, in order.
struct CFaceList
{
    std::vector<C3dPolygon*> polygons;
    std::vector<CFaceCorners> faces;
};

CFaceList ActiveFaces(C3dModel& model)
{
    CFaceList list;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (C3dGroup* group = model.m_groups.GetAt(g); group && group->m_active)
            group->m_polygons.ForEach(
                [&](C3dPolygon& polygon)
                {
                    if (polygon.m_model != &model)
                        return;
                    list.polygons.push_back(&polygon);
                    list.faces.push_back(FaceCornersOf(model, polygon));
                });
    return list;
}

// Where every edge of two faces has them agree, as in most files, the surfaces are found by
// joining the faces edge by edge, without a flood, and only a closed one facing inward turns.
// False, doing nothing, where two faces disagree.
bool OrientAgreeing(C3dModel& /*model*/, const CFaceList& list, const CEdgeTable& edges,
                    const std::vector<double>& volumes, CRepairReport& report)
{
    const std::vector<CFaceCorners>& faces = list.faces;
    const std::size_t n = faces.size();
    const int sides = n > 0 ? edges.FirstSide(static_cast<int>(n - 1)) + faces[n - 1].count : 0;
    for (int side = 0; side < sides; ++side)
        if (const int partner = edges.PartnerOfSide(side); partner >= 0 && (partner & 1) == 0)
            return false;
    std::vector<int> parent(n);
    for (std::size_t f = 0; f < n; ++f)
        parent[f] = static_cast<int>(f);
    auto find = [&](int a)
    {
        while (parent[static_cast<std::size_t>(a)] != a)
        {
            int& up = parent[static_cast<std::size_t>(a)];
            up = parent[static_cast<std::size_t>(up)];
            a = up;
        }
        return a;
    };
    for (std::size_t f = 0; f < n; ++f)
        for (int k = 0; k < faces[f].count; ++k)
            if (const int partner = edges.PartnerOfSide(edges.FirstSide(static_cast<int>(f)) + k);
                partner >= 0)
            {
                const int a = find(static_cast<int>(f)), b = find(partner >> 1);
                if (a != b)
                    parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
    // Each surface's volume and whether an edge of it is a border or of three faces or more.
    std::vector<double> volume(n, 0);
    std::vector<char> open(n, 0);
    for (std::size_t f = 0; f < n; ++f)
    {
        const auto root = static_cast<std::size_t>(find(static_cast<int>(f)));
        parent[f] = static_cast<int>(root); // a root is never above its faces
        report.surfaces += root == f;
        volume[root] += volumes[f];
        for (int k = 0; k < faces[f].count && !open[root]; ++k)
            open[root] = edges.PartnerOfSide(edges.FirstSide(static_cast<int>(f)) + k) < 0;
    }
    for (std::size_t f = 0; f < n; ++f)
    {
        const auto root = static_cast<std::size_t>(parent[f]);
        if (open[root] || !(volume[root] < 0))
            continue;
        report.turnedOutward += root == f;
        FlipPolygon(*list.polygons[f]);
        ++report.flipped;
    }
    return true;
}

// Turns every surface one way; fills the report's figures of the turns.
void Orient(C3dModel& model, const CFaceList& list, const CEdgeTable& edges, CRepairReport& report)
{
    const std::vector<CFaceCorners>& faces = list.faces;
    const std::size_t n = faces.size();
    // Each face's term of the volume, worked out side by side; summed surface by surface.
    std::vector<double> volumes(n);
    ForEachSlice(static_cast<long long>(n),
                 [&](long long begin, long long end)
                 {
                     for (auto f = static_cast<std::size_t>(begin);
                          f < static_cast<std::size_t>(end); ++f)
                         volumes[f] = FaceVolume6(model, faces[f]);
                 });
    if (OrientAgreeing(model, list, edges, volumes, report))
        return;
    std::vector<int> surface(n, -1);
    std::vector<char> turn(n, 0);
    std::vector<int> queue;
    for (std::size_t seed = 0; seed < n; ++seed)
    {
        if (surface[seed] >= 0)
            continue;
        const int id = static_cast<int>(report.surfaces++);
        bool open = false, conflict = false;
        queue.assign(1, static_cast<int>(seed));
        surface[seed] = id;
        for (std::size_t q = 0; q < queue.size(); ++q)
        {
            const int f = queue[q];
            const int first = edges.FirstSide(f);
            for (int k = 0; k < faces[static_cast<std::size_t>(f)].count; ++k)
            {
                const int partner = edges.PartnerOfSide(first + k);
                if (partner < 0)
                {
                    open = true; // a border, or an edge of three faces or more
                    continue;
                }
                const int g = partner >> 1;
                if (g == f)
                    continue;
                // Two faces agree when they run along their edge in opposite directions.
                const bool agree = (partner & 1) != 0;
                const char wanted = static_cast<char>(turn[static_cast<std::size_t>(f)] ^ !agree);
                if (surface[static_cast<std::size_t>(g)] < 0)
                {
                    surface[static_cast<std::size_t>(g)] = id;
                    turn[static_cast<std::size_t>(g)] = wanted;
                    queue.push_back(g);
                }
                else if (turn[static_cast<std::size_t>(g)] != wanted)
                    conflict = true;
            }
        }
        std::size_t turned = 0;
        double volume = 0;
        for (const int f : queue)
        {
            const double v = volumes[static_cast<std::size_t>(f)];
            turned += turn[static_cast<std::size_t>(f)] != 0;
            volume += turn[static_cast<std::size_t>(f)] ? -v : v;
        }
        if (conflict)
            ++report.unorientable;
        // A closed surface faces outward; an open one keeps the way most of it had.
        const bool closed = !open && !conflict;
        const bool invert = closed ? volume < 0 : turned * 2 > queue.size();
        if (closed && invert)
            ++report.turnedOutward;
        if (invert)
            for (const int f : queue)
                turn[static_cast<std::size_t>(f)] ^= 1;
    }
    for (std::size_t f = 0; f < n; ++f)
        if (turn[f])
        {
            FlipPolygon(*list.polygons[f]);
            ++report.flipped;
        }
}
} // namespace

CRepairReport RepairMesh(C3dModel& model)
{
    CRepairReport report;
    model.StatusMessage("Repairing Polygons");
    model.BeginWait();
    const double flat = kFlatShare * LargestCoordinate(model);
    CFaceList list = ActiveFaces(model);
    CCornerSnapshot shortening(model); // corner data follow the corners rewritten in place
    std::vector<char> drop(list.faces.size(), 0);
    ForEachSlice(static_cast<long long>(list.faces.size()),
                 [&](long long begin, long long end)
                 {
                     for (auto f = static_cast<std::size_t>(begin);
                          f < static_cast<std::size_t>(end); ++f)
                     {
                         const CFaceCorners& face = list.faces[f];
                         drop[f] = face.count < 3 ||
                                   FaceArea(model, face) <= 0.5 * flat * LongestSide(model, face);
                     }
                 });
    for (std::size_t f = 0; f < list.faces.size(); ++f)
    {
        CFaceCorners& face = list.faces[f];
        C3dPolygon& polygon = *list.polygons[f];
        if (drop[f])
        {
            face.count = 0; // no sides for the edges
            ++report.degenerate;
            continue;
        }
        if (face.count != polygon.m_count ||
            !std::equal(face.vertex, face.vertex + face.count, polygon.m_index,
                        [](int v, int index) { return v + 1 == index; }))
        {
            polygon = face.count == 3 ? C3dPolygon(&model, face.vertex[0] + 1, face.vertex[1] + 1,
                                                   face.vertex[2] + 1)
                                      : C3dPolygon(&model, face.vertex[0] + 1, face.vertex[1] + 1,
                                                   face.vertex[2] + 1, face.vertex[3] + 1);
            ++report.shortened;
        }
    }
    if (report.shortened > 0)
        shortening.Remap();
    {
        std::unique_ptr<CEdgeTable> edges =
            std::make_unique<CEdgeTable>(list.faces, model.m_vertices.GetSize());
        report.duplicates = MarkDuplicates(list.faces, *edges, drop);
        if (report.degenerate + report.duplicates > 0)
        {
            // The polygons of the list in their groups' order: a walk in step with it.
            std::size_t at = 0;
            for (int g = 0; g < model.m_groups.GetSize(); ++g)
                if (C3dGroup* group = model.m_groups.GetAt(g); group && group->m_active)
                    KeepPolygons(*group, [&](const C3dPolygon& polygon)
                                 { return polygon.m_model != &model || !drop[at++]; });
            edges.reset();
            list = ActiveFaces(model);
            edges = std::make_unique<CEdgeTable>(list.faces, model.m_vertices.GetSize());
        }
        else
        {
            // The same polygons, rewritten in place where a corner repeated.
            for (std::size_t f = 0; f < list.faces.size(); ++f)
                list.faces[f] = FaceCornersOf(model, *list.polygons[f]);
        }
        CCornerSnapshot turning(model);
        Orient(model, list, *edges, report);
        if (report.flipped > 0)
            turning.Remap();
    }
    if (report.degenerate + report.duplicates + report.shortened + report.flipped > 0)
        MeshChanged(model);
    model.EndWait();
    model.StatusMessage("Repair: %lld Degenerate and %lld Duplicate Polygons Dropped, %lld "
                        "Turned",
                        report.degenerate, report.duplicates, report.flipped);
    return report;
}
