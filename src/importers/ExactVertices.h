#pragma once

#include "importers/ExactPoint.h"
#include "model/C3dModel.h"
#include "model/Parallel.h"

#include <cstdint>
#include <vector>

// The vertices of a read whose format means its numbers exactly (STL, PLY, glTF): corners merge
// only where their coordinates are the same floats, bit for bit, 0 and -0 alike. Two corners
// 5e-7 apart stay two vertices, as the file has them; the 1e-6 rule of the legacy formats is
// the model's own AddVertex. Vertices go to the model in the order they are first met.
class CExactVertices
{
public:
    explicit CExactVertices(C3dModel& model) : m_model(model) {}

    // The model's 1-based number of the vertex at this point, added where it is new; 0 once
    // memory ran out (reported once by the model).
    int Add(const C3dPoint& point);

    // Room for `more` vertices besides those it has, so that adding them grows no table.
    void Reserve(std::size_t more);

    // A triangle in the model's current group, left out where two corners are the same point.
    void AddTriangle(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3);

    // AddTriangle for each of `triangles` triangles taken in turn, corner c (3 a triangle) at
    // point(c), those with taken(t) false left out; past a size on several threads, with the
    // vertices numbered as one after another numbers them, whatever the number of threads.
    // For a merge that has no vertex yet; Add knows none of these vertices afterwards.
    template <typename Point, typename Taken>
    void AddTriangles(std::size_t triangles, const Point& point, const Taken& taken);

private:
    // A vertex by its number, found by its hash; its coordinates are the model's.
    struct CSlot
    {
        std::uint32_t tag; // the hash's high half, so that most other points need no look-up
        int number;        // 0 for an empty slot
    };
    void Grow();
    void Rehash(std::size_t size);

    C3dModel& m_model;
    std::vector<CSlot> m_slots; // open addressing, a power of two, at most three quarters full
    std::size_t m_used = 0;
};

template <typename Point, typename Taken>
void CExactVertices::AddTriangles(std::size_t triangles, const Point& point, const Taken& taken)
{
    const std::size_t corners = 3 * triangles;
    const unsigned parts =
        m_slots.empty() && corners < 0x7fffffffu ? PartsFor(static_cast<long long>(corners)) : 1;
    if (parts <= 1)
    {
        for (std::size_t t = 0; t < triangles; ++t)
            if (taken(t))
                AddTriangle(point(3 * t), point(3 * t + 1), point(3 * t + 2));
        return;
    }
    // The corners cut by their hash into shards, each shard's in their own order; each shard
    // finds, on a thread, the first corner of every point; then one pass in order numbers
    // the vertices where they are first met.
    constexpr unsigned kShardBits = 8;
    constexpr std::size_t kShards = std::size_t{1} << kShardBits;
    auto shardOf = [](std::uint64_t hash) { return static_cast<std::size_t>(hash >> 56); };
    auto slice = [&](unsigned part, std::size_t& begin, std::size_t& end)
    {
        begin = static_cast<std::size_t>(PartStart(static_cast<long long>(triangles), part, parts));
        end =
            static_cast<std::size_t>(PartStart(static_cast<long long>(triangles), part + 1, parts));
    };
    std::vector<std::uint32_t> next(parts * kShards, 0);
    std::vector<char> keep(triangles);
    ForEachPart(parts,
                [&](unsigned part)
                {
                    std::size_t begin, end;
                    slice(part, begin, end);
                    std::uint32_t* count = next.data() + part * kShards;
                    for (std::size_t t = begin; t < end; ++t)
                    {
                        keep[t] = taken(t) ? 1 : 0;
                        if (keep[t])
                            for (std::size_t c = 3 * t; c < 3 * t + 3; ++c)
                                ++count[shardOf(ExactHash(point(c)))];
                    }
                });
    std::vector<std::uint32_t> shardStart(kShards + 1);
    std::uint32_t at = 0;
    for (std::size_t s = 0; s < kShards; ++s)
    {
        shardStart[s] = at;
        for (unsigned part = 0; part < parts; ++part)
        {
            const std::uint32_t n = next[part * kShards + s];
            next[part * kShards + s] = at;
            at += n;
        }
    }
    shardStart[kShards] = at;
    std::vector<std::uint32_t> order(at);
    ForEachPart(parts,
                [&](unsigned part)
                {
                    std::size_t begin, end;
                    slice(part, begin, end);
                    std::uint32_t* place = next.data() + part * kShards;
                    for (std::size_t t = begin; t < end; ++t)
                        if (keep[t])
                            for (std::size_t c = 3 * t; c < 3 * t + 3; ++c)
                                order[place[shardOf(ExactHash(point(c)))]++] =
                                    static_cast<std::uint32_t>(c);
                });
    // first[c]: the first corner at c's point; below, the vertex number of corner c.
    std::vector<std::uint32_t> first(corners);
    ForEachPart(parts,
                [&](unsigned part)
                {
                    struct CFirst
                    {
                        std::uint32_t tag, corner; // corner + 1; 0 for an empty slot
                    };
                    std::vector<CFirst> table;
                    for (std::size_t s = part; s < kShards; s += parts)
                    {
                        const std::uint32_t n = shardStart[s + 1] - shardStart[s];
                        std::size_t size = 16;
                        while (size < 2 * static_cast<std::size_t>(n))
                            size *= 2;
                        table.assign(size, CFirst{0, 0});
                        const std::size_t mask = size - 1;
                        for (std::uint32_t k = shardStart[s]; k < shardStart[s + 1]; ++k)
                        {
                            const std::uint32_t c = order[k];
                            const C3dPoint p = point(c);
                            const std::uint64_t hash = ExactHash(p);
                            const auto tag = static_cast<std::uint32_t>(hash >> 24);
                            std::size_t i = static_cast<std::size_t>(hash) & mask;
                            for (; table[i].corner; i = (i + 1) & mask)
                                if (table[i].tag == tag &&
                                    ExactlySame(point(table[i].corner - 1), p))
                                    break;
                            if (table[i].corner)
                                first[c] = table[i].corner - 1;
                            else
                            {
                                table[i] = CFirst{tag, c + 1};
                                first[c] = c;
                            }
                        }
                    }
                });
    for (std::size_t t = 0; t < triangles; ++t)
    {
        if (!keep[t])
            continue;
        int number[3];
        for (int k = 0; k < 3; ++k)
        {
            const std::size_t c = 3 * t + static_cast<std::size_t>(k);
            const std::uint32_t from = first[c];
            // A later corner takes the number its first corner was given.
            const int n =
                from == c ? m_model.AddNewVertex(point(c)) + 1 : static_cast<int>(first[from]);
            first[c] = static_cast<std::uint32_t>(n);
            number[k] = n;
        }
        if (number[0] > 0 && number[1] > 0 && number[2] > 0)
            m_model.AddPolygon(C3dPolygon(&m_model, number[0], number[1], number[2]));
    }
}
