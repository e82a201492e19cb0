/*
 * Finds or adds points in bulk through a hash table that holds vertex numbers, not coordinates, so
 * a match is confirmed against the model's own vertex. Add() makes room first, hashes the whole
 * batch, then probes in input order, so a duplicate within one batch finds its earlier twin.
 */
#include "importers/ListedVertices.h"

#include "importers/ExactPoint.h"

namespace
{
// How many look-ups ahead a slot is fetched: enough to cover a trip to memory.
constexpr std::size_t kAhead = 16;
} // namespace

void CListedVertices::Rehash(std::size_t size)
{
    std::vector<CSlot> slots(size, CSlot{0, 0});
    const std::size_t mask = size - 1;
    for (const CSlot& s : m_slots)
        if (s.number)
        {
            // A slot keeps just the hash's high half, and its place comes from the low bits, so
            // the hash is computed again.
            std::size_t i =
                static_cast<std::size_t>(ExactHash(m_model.m_vertices.At(s.number - 1))) & mask;
            while (slots[i].number)
                i = (i + 1) & mask;
            slots[i] = s;
        }
    m_slots.swap(slots);
}

void CListedVertices::Reserve(std::size_t count)
{
    std::size_t size = m_slots.empty() ? 1024 : m_slots.size();
    // 1024 slots take 512 vertices; a 513th doubles them to 2048.
    while (size / 2 < m_used + count)
        size *= 2;
    if (size != m_slots.size())
        Rehash(size);
}

void CListedVertices::Add(const C3dPoint* points, std::size_t count, int* numbers)
{
    Reserve(count);
    m_hashes.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_hashes[i] = ExactHash(points[i]);
    // Taken after Reserve(), which may replace the slots.
    const std::size_t mask = m_slots.size() - 1;
    CSlot* slots = m_slots.data();
    for (std::size_t k = 0; k < count && k < kAhead; ++k)
        __builtin_prefetch(slots + (static_cast<std::size_t>(m_hashes[k]) & mask));
    for (std::size_t k = 0; k < count; ++k)
    {
        if (k + kAhead < count)
            __builtin_prefetch(slots + (static_cast<std::size_t>(m_hashes[k + kAhead]) & mask));
        const C3dPoint& point = points[k];
        const auto tag = static_cast<std::uint32_t>(m_hashes[k] >> 32);
        std::size_t i = static_cast<std::size_t>(m_hashes[k]) & mask;
        int number = 0;
        // Ends because half the slots stay empty; without a match, i rests where the new vertex
        // goes.
        for (; slots[i].number; i = (i + 1) & mask)
            if (slots[i].tag == tag &&
                ExactlySame(m_model.m_vertices.At(slots[i].number - 1), point))
            {
                number = slots[i].number;
                break;
            }
        if (!number)
        {
            number = m_model.AddNewVertex(point) + 1;
            // A failed add leaves its slot empty and uncounted.
            if (number > 0)
            {
                slots[i] = CSlot{tag, number};
                ++m_used;
            }
        }
        numbers[k] = number;
    }
}
