/*
 * Merges vertices that are identical or lie within a tolerance, then mends the polygons that lost
 * a corner by it. WeldVertices picks one of two searches; each fills a map from old vertex index
 * to new number and returns how many vertices stay. New numbers are handed out in order of first
 * appearance, so a map without merges is the identity. Renumbering has to come before the pass
 * over the polygons, which finds collapsed ones by their equal indices.
 */
#include "model/MeshWeld.h"

#include "model/MeshEdit.h"
#include "model/MeshTopology.h"
#include "model/MixHash.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// The bits of a coordinate, with -0 as 0, so that equal numbers have equal keys.
std::uint32_t Bits(float f)
{
    return f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f);
}

// Vertices with an infinite or NaN coordinate take no part in either search: they have no usable
// cell or distance, so each keeps a number of its own.
bool Finite(const C3dVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A power of two, so that `& mask` wraps a probe, and at least twice the vertices, so that a free
// slot remains to end every search: 9 vertices give 32 slots.
std::size_t TableSize(int vertices)
{
    std::size_t size = 16;
    while (size < static_cast<std::size_t>(vertices) * 2)
        size <<= 1;
    return size;
}

// Each vertex mapped to the first identical one (open addressing on the coordinates' bits);
// the number of distinct vertices.
int ExactRepresentatives(const C3dModel& model, std::vector<int>& map)
{
    const int n = model.m_vertices.GetSize();
    const std::size_t mask = TableSize(n) - 1;
    std::vector<int> slots(mask + 1, -1);
    int count = 0;
    for (int v = 0; v < n; ++v)
    {
        const C3dVertex& p = model.m_vertices.At(v);
        if (!Finite(p))
        {
            map[static_cast<std::size_t>(v)] = count++;
            continue;
        }
        const std::uint32_t x = Bits(p.x), y = Bits(p.y), z = Bits(p.z);
        std::size_t at = Mix((static_cast<std::uint64_t>(x) << 32 | y) ^ Mix(z)) & mask;
        for (;; at = (at + 1) & mask)
        {
            const int other = slots[at];
            if (other < 0)
            {
                slots[at] = v;
                map[static_cast<std::size_t>(v)] = count++;
                break;
            }
            const C3dVertex& q = model.m_vertices.At(other);
            if (Bits(q.x) == x && Bits(q.y) == y && Bits(q.z) == z)
            {
                // `other` was numbered when it took the slot, so its new number is copied, not its
                // index.
                map[static_cast<std::size_t>(v)] = map[static_cast<std::size_t>(other)];
                break;
            }
        }
    }
    return count;
}

// Each vertex mapped to the nearest vertex kept before it within `tolerance`, looked for in
// its cell and the 26 around it; the first of a cluster is the one kept.
int NearRepresentatives(const C3dModel& model, double tolerance, std::vector<int>& map)
{
    const int n = model.m_vertices.GetSize();
    const std::size_t mask = TableSize(n) - 1;
    struct CCell
    {
        std::int64_t x, y, z;
        int head; // the newest vertex kept in the cell, -1 for a free slot
    };
    std::vector<CCell> cells(mask + 1, CCell{0, 0, 0, -1});
    std::vector<int> next(static_cast<std::size_t>(n), -1); // the chain of kept vertices
    auto slotOf = [&](std::int64_t x, std::int64_t y, std::int64_t z)
    {
        std::size_t at = Mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                             Mix(static_cast<std::uint64_t>(y)) ^
                             Mix(static_cast<std::uint64_t>(z) + 0x632BE59BD9B4E019ull)) &
                         mask;
        // Stops at the cell's own slot or at the first free one, which means the cell holds
        // nothing yet; `head` tells the two apart.
        while (cells[at].head >= 0 && (cells[at].x != x || cells[at].y != y || cells[at].z != z))
            at = (at + 1) & mask;
        return at;
    };
    const double limit = tolerance * tolerance;
    int count = 0;
    for (int v = 0; v < n; ++v)
    {
        const C3dVertex& p = model.m_vertices.At(v);
        if (!Finite(p))
        {
            map[static_cast<std::size_t>(v)] = count++;
            continue;
        }
        // Rounding down, not toward zero, keeps the cells equally wide across the origin: with
        // tolerance 1, -0.5 lies in cell -1 and 0.5 in cell 0.
        const std::int64_t cx = static_cast<std::int64_t>(std::floor(p.x / tolerance));
        const std::int64_t cy = static_cast<std::int64_t>(std::floor(p.y / tolerance));
        const std::int64_t cz = static_cast<std::int64_t>(std::floor(p.z / tolerance));
        int best = -1;
        double bestDistance = limit;
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                for (std::int64_t dz = -1; dz <= 1; ++dz)
                {
                    const std::size_t at = slotOf(cx + dx, cy + dy, cz + dz);
                    for (int k = cells[at].head; k >= 0; k = next[static_cast<std::size_t>(k)])
                    {
                        const C3dVertex& q = model.m_vertices.At(k);
                        const double ex = static_cast<double>(q.x) - p.x;
                        const double ey = static_cast<double>(q.y) - p.y;
                        const double ez = static_cast<double>(q.z) - p.z;
                        const double d = ex * ex + ey * ey + ez * ez;
                        // A distance equal to the tolerance still welds. On a tie the lower index
                        // wins, so the result does not depend on the order in which cells and
                        // chains are walked.
                        if (d <= bestDistance && (best < 0 || d < bestDistance || k < best))
                        {
                            best = k;
                            bestDistance = d;
                        }
                    }
                }
        // Only kept vertices are in the cells, so merges do not creep along a row: at 0, 0.8 and
        // 1.6 with tolerance 1, the second joins the first, and the third, 1.6 from it, is kept.
        if (best >= 0)
        {
            map[static_cast<std::size_t>(v)] = map[static_cast<std::size_t>(best)];
            continue;
        }
        const std::size_t at = slotOf(cx, cy, cz);
        cells[at].x = cx;
        cells[at].y = cy;
        cells[at].z = cz;
        next[static_cast<std::size_t>(v)] = cells[at].head;
        cells[at].head = v;
        map[static_cast<std::size_t>(v)] = count++;
    }
    return count;
}

} // namespace

CWeldReport WeldVertices(C3dModel& model, double tolerance)
{
    CWeldReport report;
    const int n = model.m_vertices.GetSize();
    model.StatusMessage("Welding Vertices");
    model.BeginWait();
    std::vector<int> map(static_cast<std::size_t>(n));
    // A tolerance below what the coordinates can tell apart welds only identical vertices.
    const bool exact = !(tolerance > 0) || LargestCoordinate(model) / tolerance > 0x1p52;
    const int count =
        exact ? ExactRepresentatives(model, map) : NearRepresentatives(model, tolerance, map);
    report.merged = n - count;
    if (report.merged > 0)
        RenumberVertices(model, map, count);

    // Runs even when nothing merged, so polygons that already named a vertex twice are reduced or
    // dropped too.
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (C3dGroup* group = model.m_groups.GetAt(g))
            report.dropped +=
                KeepPolygons(*group,
                             [&](C3dPolygon& polygon)
                             {
                                 if (polygon.m_model != &model)
                                     return true;
                                 bool twice = false;
                                 for (int a = 0; a < polygon.m_count; ++a)
                                     for (int b = a + 1; b < polygon.m_count; ++b)
                                         twice |= polygon.m_index[a] == polygon.m_index[b];
                                 if (!twice)
                                     return true;
                                 const CFaceCorners face = FaceCornersOf(model, polygon);
                                 // Corners 5 6 7 7 come down to 5 6 7 and stay as a triangle. 5 6
                                 // 5 7 has no equal neighbours, keeps four corners and is dropped,
                                 // as is a triangle 5 5 6 with two left.
                                 if (face.count != 3)
                                     return false;
                                 polygon = C3dPolygon(&model, face.vertex[0] + 1,
                                                      face.vertex[1] + 1, face.vertex[2] + 1);
                                 ++report.madeTriangles;
                                 return true;
                             });
    if (report.merged > 0 || report.dropped > 0 || report.madeTriangles > 0)
        MeshChanged(model);
    model.EndWait();
    model.StatusMessage("Welded %lld Vertices, %lld Polygons Dropped", report.merged,
                        report.dropped);
    return report;
}
