/*
 * Numbers the distinct combinations of position and corner data that a set of polygon groups uses.
 * The constructor does all the work: it first maps each texture coordinate, normal and colour to
 * the lowest entry with the same bytes, then walks the corners and looks each combination up in a
 * hash table. A combination not met before is appended to m_vertices, so vertices are numbered in
 * order of first use. m_corners records the number for each corner, found again through the
 * group's offset in m_starts.
 */
#include "model/CornerVertices.h"

#include "model/MixHash.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{
// For each entry of a list (1-based), the first entry with the same bytes: data equal by value
// are one, whatever entry a corner names.
template <typename T> std::vector<int> FirstEqual(const CPagedArray<T>& list)
{
    const int n = list.GetSize();
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    auto bytes = [&](int i) { return reinterpret_cast<const unsigned char*>(&list.At(i)); };
    // Comparing bytes gives NaNs a consistent order too, but keeps 0.0 and -0.0 apart.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return std::memcmp(bytes(a), bytes(b), sizeof(T)) < 0; });
    // Entry 0 stays 0 for "no reference". A list A, B, A gives {0, 1, 2, 1}.
    std::vector<int> first(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t k = 0; k < order.size();)
    {
        std::size_t end = k + 1;
        while (end < order.size() &&
               std::memcmp(bytes(order[k]), bytes(order[end]), sizeof(T)) == 0)
            ++end;
        const int lowest = order[k]; // stable: the lowest index of the run comes first
        for (; k < end; ++k)
            first[static_cast<std::size_t>(order[k]) + 1] = lowest + 1;
    }
    return first;
}

} // namespace

CCornerVertices::CCornerVertices(const C3dModel& model, const std::vector<const C3dGroup*>& groups,
                                 unsigned kinds)
{
    // Indexed by the value of CCornerData. A kind not asked for keeps an empty vector, which turns
    // its references into 0 below.
    std::vector<int> first[kCornerDataKinds];
    if (kinds & Bit(CCornerData::texCoord))
        first[0] = FirstEqual(model.m_texCoords);
    if (kinds & Bit(CCornerData::normal))
        first[1] = FirstEqual(model.m_cornerNormals);
    if (kinds & Bit(CCornerData::color))
        first[2] = FirstEqual(model.m_cornerColors);

    std::size_t corners = 0;
    for (const C3dGroup* group : groups)
    {
        // Triangles take four places too, the last staying -1: after a group of 2 polygons the
        // next starts at 8.
        m_starts.push_back(corners);
        corners += static_cast<std::size_t>(group->m_polygons.GetSize()) * 4;
    }
    m_corners.assign(corners, -1);
    // The writer's vertices by their key, open addressing, kept at most half full: sized for
    // about as many vertices as the model has, grown where the corners make more.
    std::size_t size = 16;
    // Size stays a power of two, so that `& (size - 1)` wraps a slot: 1000 vertices give 2048.
    while (size < static_cast<std::size_t>(model.m_vertices.GetSize()) * 2)
        size *= 2;
    std::vector<int> table(size, -1);
    std::vector<std::uint64_t> hashes; // of each writer's vertex, for growing
    auto grow = [&]
    {
        size *= 2;
        table.assign(size, -1);
        for (std::size_t i = 0; i < hashes.size(); ++i)
        {
            // The stored vertices are already distinct, so the hash alone places them again.
            std::size_t slot = hashes[i] & (size - 1);
            while (table[slot] >= 0)
                slot = (slot + 1) & (size - 1);
            table[slot] = static_cast<int>(i);
        }
    };
    const int vertexCount = model.m_vertices.GetSize();
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        const C3dGroup& group = *groups[g];
        for (int p = 0; p < group.m_polygons.GetSize(); ++p)
        {
            const C3dPolygon& polygon = group.m_polygons.At(p);
            for (int k = 0; k < std::min(polygon.m_count, 4); ++k)
            {
                const int index = polygon.m_index[k];
                if (polygon.m_model != &model || index < 1 || index > vertexCount)
                    continue;
                CCornerVertex key;
                key.vertex = index;
                std::uint64_t h = static_cast<std::uint64_t>(index);
                for (int kind = 0; kind < kCornerDataKinds; ++kind)
                {
                    const int ref = group.CornerRef(static_cast<CCornerData>(kind), p, k);
                    const std::vector<int>& f = first[kind];
                    key.refs[kind] =
                        ref > 0 && static_cast<std::size_t>(ref) < f.size() ? f[ref] : 0;
                    // The hash only picks where probing starts; the full comparison below decides
                    // equality.
                    h = Mix(h ^ (static_cast<std::uint64_t>(key.refs[kind]) << (16 * kind + 8)));
                }
                const std::uint64_t hash = Mix(h);
                std::size_t slot = hash & (size - 1);
                // Ends because at least half the slots are empty.
                for (;; slot = (slot + 1) & (size - 1))
                {
                    int& at = table[slot];
                    if (at < 0)
                    {
                        at = static_cast<int>(m_vertices.size());
                        m_vertices.push_back(key);
                        hashes.push_back(hash);
                        break;
                    }
                    const CCornerVertex& v = m_vertices[static_cast<std::size_t>(at)];
                    if (v.vertex == key.vertex &&
                        std::equal(v.refs, v.refs + kCornerDataKinds, key.refs))
                        break;
                }
                // Must come before grow(), which rebuilds the table and leaves `slot` meaningless.
                m_corners[m_starts[g] + static_cast<std::size_t>(p) * 4 +
                          static_cast<std::size_t>(k)] = table[slot];
                // With 16 slots, the ninth vertex doubles the table.
                if (hashes.size() * 2 > size)
                    grow();
            }
        }
    }
}
