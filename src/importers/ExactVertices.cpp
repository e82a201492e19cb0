#include "importers/ExactVertices.h"

#include <bit>

namespace
{
// The bits of a coordinate, with -0 as 0: the two are one number in every file.
std::uint32_t Bits(float v)
{
    return std::bit_cast<std::uint32_t>(v + 0.0f);
}

std::size_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    std::uint64_t h = (static_cast<std::uint64_t>(x) << 32 | y) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ z;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

bool SamePoint(const C3dPoint& a, const C3dPoint& b)
{
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
}
} // namespace

void CExactVertices::Grow()
{
    std::vector<CSlot> slots(m_slots.empty() ? 1024 : 2 * m_slots.size(), CSlot{0, 0, 0, 0});
    const std::size_t mask = slots.size() - 1;
    for (const CSlot& s : m_slots)
        if (s.number)
        {
            std::size_t i = Hash(s.x, s.y, s.z) & mask;
            while (slots[i].number)
                i = (i + 1) & mask;
            slots[i] = s;
        }
    m_slots.swap(slots);
}

int CExactVertices::Add(const C3dPoint& point)
{
    if (2 * (m_used + 1) > m_slots.size())
        Grow();
    const std::uint32_t x = Bits(point.x), y = Bits(point.y), z = Bits(point.z);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = Hash(x, y, z) & mask;
    for (; m_slots[i].number; i = (i + 1) & mask)
        if (m_slots[i].x == x && m_slots[i].y == y && m_slots[i].z == z)
            return m_slots[i].number;
    const int number = m_model.AddNewVertex(point) + 1;
    if (number > 0)
    {
        m_slots[i] = CSlot{x, y, z, number};
        ++m_used;
    }
    return number;
}

void CExactVertices::AddTriangle(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3)
{
    if (SamePoint(p1, p2) || SamePoint(p2, p3) || SamePoint(p3, p1))
        return;
    const int i1 = Add(p1), i2 = Add(p2), i3 = Add(p3);
    if (i1 > 0 && i2 > 0 && i3 > 0)
        m_model.AddPolygon(C3dPolygon(&m_model, i1, i2, i3));
}
