#pragma once

// Inline forms of the point arithmetic and the smoothing test, for the model's own loops over
// every polygon. Code outside the model calls the out-of-line functions, which are these.

#include "model/C3dModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace model_inline
{
inline C3dPoint PointSum(const C3dPoint& a, const C3dPoint& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline C3dPoint PointDifference(const C3dPoint& a, const C3dPoint& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline C3dPoint PointCross(const C3dPoint& a, const C3dPoint& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float PointLength(const C3dPoint& a)
{
    return static_cast<float>(std::sqrt(static_cast<double>(a.x * a.x + a.y * a.y + a.z * a.z)));
}

inline C3dPoint PointNormalize(const C3dPoint& a)
{
    const float length = PointLength(a);
    return length > 0.0f ? C3dPoint(a.x / length, a.y / length, a.z / length) : a;
}

// The squared lengths of a and b and their dot product, in double.
struct CProducts
{
    double aa, bb, ab;
};

inline CProducts ProductsOf(const C3dPoint& a, const C3dPoint& b)
{
    auto dot = [](const C3dPoint& p, const C3dPoint& q)
    {
        return static_cast<double>(p.x) * q.x + static_cast<double>(p.y) * q.y +
               static_cast<double>(p.z) * q.z;
    };
    return {dot(a, a), dot(b, b), dot(a, b)};
}

// The normal of a polygon's first three corners, (0, 0, 0) when one names no vertex.
inline C3dPoint PolygonNormal(const C3dPolygon& polygon, bool inOrder)
{
    const C3dVertex* p0 = polygon.GetVertex(0);
    const C3dVertex* p1 = polygon.GetVertex(1);
    const C3dVertex* p2 = polygon.GetVertex(2);
    if (!p0 || !p1 || !p2)
        return {};
    const C3dPoint& a = inOrder ? *p0 : *p2;
    const C3dPoint& b = *p1;
    const C3dPoint& c = inOrder ? *p2 : *p0;
    return PointNormalize(PointCross(PointDifference(c, a), PointDifference(b, a)));
}
// The polygons of every group as one list, first group to last or last to first, to be cut
// into parts.
class CPolygonSpan
{
public:
    CPolygonSpan(const CPagedPtrArray<C3dGroup>& groups, bool lastGroupFirst)
    {
        for (int k = 0; k < groups.GetSize(); ++k)
        {
            C3dGroup* group = groups.GetAt(lastGroupFirst ? groups.GetSize() - 1 - k : k);
            if (group && group->m_polygons.GetSize() > 0)
            {
                m_groups.push_back(group);
                m_starts.push_back(m_count);
                m_count += group->m_polygons.GetSize();
            }
        }
    }

    long long Count() const { return m_count; }

    // visit(polygon) for the polygons [begin, end) of the list, in order.
    template <typename Visit> void ForEach(long long begin, long long end, Visit&& visit) const
    {
        if (begin >= end)
            return;
        auto g = static_cast<std::size_t>(
            std::upper_bound(m_starts.begin(), m_starts.end(), begin) - m_starts.begin() - 1);
        for (long long at = begin; at < end; ++g)
        {
            const CPagedArray<C3dPolygon>& polygons = m_groups[g]->m_polygons;
            const int last =
                static_cast<int>(std::min<long long>(polygons.GetSize(), end - m_starts[g]));
            for (int p = static_cast<int>(at - m_starts[g]); p < last; ++p, ++at)
                visit(polygons.At(p));
        }
    }

private:
    std::vector<C3dGroup*> m_groups;
    std::vector<long long> m_starts; // of each group's polygons in the list
    long long m_count = 0;
};
} // namespace model_inline

// Angle(a, b) < limit for one limit, the same answer for every a and b, with acos only for
// cosines next to the one where the answer changes.
class CAngleBelow
{
public:
    explicit CAngleBelow(float limit);

    bool operator()(const C3dPoint& a, const C3dPoint& b) const
    {
        const model_inline::CProducts p = model_inline::ProductsOf(a, b);
        const double squares = p.aa * p.bb;
        if (squares > 0.0 && squares <= DBL_MAX)
        {
            // Far from the limit, as nearly every pair is: the cosine's square against the
            // squared lengths, without a square root.
            const double ab2 = p.ab * p.ab;
            if (m_quickBelow > 0.0 ? p.ab > 0.0 && ab2 >= m_quickBelowSquared * squares
                                   : p.ab >= 0.0 || ab2 <= m_quickBelowSquared * squares)
                return true;
            if (m_quickNot < 0.0 ? p.ab < 0.0 && ab2 >= m_quickNotSquared * squares
                                 : p.ab <= 0.0 || ab2 <= m_quickNotSquared * squares)
                return false;
        }
        return Exactly(p);
    }

    // The same for a cosine as Angle rounds it.
    bool ForCosine(float k) const;

private:
    bool Exactly(const model_inline::CProducts& p) const;

    float m_limit;
    double m_surelyBelow; // cosines from here up: below the limit
    double m_surelyNot;   // cosines from here down: not below it
    double m_quickBelow, m_quickBelowSquared, m_quickNot, m_quickNotSquared;
};
