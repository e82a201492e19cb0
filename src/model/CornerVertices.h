#pragma once

// The vertices a writer gives when each of its vertices carries one position and one of each
// kind of corner data (PLY, glTF, OBJ's "v x y z r g b"): corners share one only where they
// name the same vertex and their data are equal by value; every other corner gets a vertex of
// its own.

#include "model/C3dModel.h"

#include <cstdint>
#include <vector>

// One vertex of the writer's: the model's vertex (1-based) and the references (1-based, 0 for
// none) of the first corner that made it, one per CCornerData kind.
struct CCornerVertex
{
    int vertex = 0;
    int refs[kCornerDataKinds] = {0, 0, 0};
};

class CCornerVertices
{
public:
    // The corners of these groups, in order, polygon by polygon; `kinds` says which kinds of
    // data count (a bit per CCornerData, 1 << kind), the others are left aside. Corners that
    // name no vertex get none.
    CCornerVertices(const C3dModel& model, const std::vector<const C3dGroup*>& groups,
                    unsigned kinds = 0b111);

    static constexpr unsigned Bit(CCornerData kind) { return 1u << static_cast<int>(kind); }

    int Count() const { return static_cast<int>(m_vertices.size()); }
    const CCornerVertex& At(int i) const { return m_vertices[static_cast<std::size_t>(i)]; }
    // The writer's vertex (0-based) of corner `corner` of polygon `polygon` of the g-th group
    // given, -1 where it names no vertex.
    int Of(int g, int polygon, int corner) const
    {
        return m_corners[m_starts[static_cast<std::size_t>(g)] +
                         static_cast<std::size_t>(polygon) * 4 + static_cast<std::size_t>(corner)];
    }

private:
    std::vector<CCornerVertex> m_vertices;
    std::vector<int> m_corners;        // four per polygon
    std::vector<std::size_t> m_starts; // of each group's polygons in m_corners
};
