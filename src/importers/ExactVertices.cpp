/*
 * Gives bit-for-bit equal points one vertex number, through an open-addressed hash table whose
 * slots hold only a hash tag and that number. Add probes the table and appends to the model on a
 * miss; AddTriangle passes it three corners. Coordinates are read back from the model, so its
 * vertices must keep their numbers and values while the table is in use.
 */
#include "importers/ExactVertices.h"

#include "importers/ExactPoint.h"

void CExactVertices::Grow()
{
    Rehash(m_slots.empty() ? 1024 : 2 * m_slots.size());
}

void CExactVertices::Reserve(std::size_t more)
{
    std::size_t size = m_slots.empty() ? 1024 : m_slots.size();
    // With 1024 slots 768 vertices fit; a 769th doubles the table.
    while (4 * (m_used + more) > 3 * size)
        size *= 2;
    if (size != m_slots.size())
        Rehash(size);
}

void CExactVertices::Rehash(std::size_t size)
{
    std::vector<CSlot> slots(size, CSlot{0, 0});
    const std::size_t mask = slots.size() - 1;
    for (const CSlot& s : m_slots)
        if (s.number)
        {
            const C3dVertex* v = m_model.m_vertices.GetAt(s.number - 1);
            std::size_t i = static_cast<std::size_t>(ExactHash(*v)) & mask;
            // The entries are already distinct, so a free slot is enough and no points are
            // compared.
            while (slots[i].number)
                i = (i + 1) & mask;
            slots[i] = s;
        }
    m_slots.swap(slots);
}

int CExactVertices::Add(const C3dPoint& point)
{
    // Growing before the probe leaves an empty slot to end the loop, and keeps i valid for the
    // insert.
    if (4 * (m_used + 1) > 3 * m_slots.size())
        Grow();
    const std::uint64_t hash = ExactHash(point);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (; m_slots[i].number; i = (i + 1) & mask)
        if (m_slots[i].tag == tag &&
            ExactlySame(*m_model.m_vertices.GetAt(m_slots[i].number - 1), point))
            return m_slots[i].number;
    const int number = m_model.AddNewVertex(point) + 1;
    if (number > 0)
    {
        m_slots[i] = CSlot{tag, number};
        ++m_used;
    }
    return number;
}

void CExactVertices::AddTriangle(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3)
{
    if (ExactlySame(p1, p2) || ExactlySame(p2, p3) || ExactlySame(p3, p1))
        return;
    const int i1 = Add(p1), i2 = Add(p2), i3 = Add(p3);
    if (i1 > 0 && i2 > 0 && i3 > 0)
        m_model.AddPolygon(C3dPolygon(&m_model, i1, i2, i3));
}
