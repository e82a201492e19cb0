#pragma once

#include "model/C3dModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The vertices of a format that lists them once and names them by number (PLY, OFF): each of
// the file's becomes one of the model's, except a point bit-equal to one met before (0 and -0
// alike, the rule of CExactVertices), which takes that one's number. Made for whole lists:
// sized ahead from the count a file declares, and each batch's look-ups fetched ahead of use,
// so that a million vertices do not wait a million times on memory.
class CListedVertices
{
public:
    explicit CListedVertices(C3dModel& model) : m_model(model) {}

    // Room for this many more vertices without the table growing while they come.
    void Reserve(std::size_t count);

    // The model's 1-based numbers of these finite points, numbers[i] for points[i], each added
    // where it is new; 0 once memory ran out (reported once by the model).
    void Add(const C3dPoint* points, std::size_t count, int* numbers);

private:
    struct CSlot
    {
        std::uint32_t tag; // the hash's high half, so that most other points need no look-up
        int number;        // 0 for an empty slot
    };
    void Rehash(std::size_t size);

    C3dModel& m_model;
    std::vector<CSlot> m_slots;          // open addressing, a power of two, at most half full
    std::vector<std::uint64_t> m_hashes; // of the batch being added
    std::size_t m_used = 0;
};
