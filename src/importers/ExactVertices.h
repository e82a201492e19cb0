#pragma once

#include "model/C3dModel.h"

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

    // A triangle in the model's current group, left out where two corners are the same point.
    void AddTriangle(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3);

private:
    // A vertex by its number, found by its hash; its coordinates are the model's.
    struct CSlot
    {
        std::uint32_t tag; // the hash's high half, so that most other points need no look-up
        int number;        // 0 for an empty slot
    };
    void Grow();

    C3dModel& m_model;
    std::vector<CSlot> m_slots; // open addressing, a power of two, at most three quarters full
    std::size_t m_used = 0;
};
