#pragma once

#include "exporters/WriteContext.h"
#include "exporters/WriteSink.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cstdio>

// An exported group holds at least one polygon and is active; writers skip all others.
inline bool IsExported(const C3dGroup* group)
{
    return group && group->m_active && group->m_polygons.GetSize() > 0;
}

// One fan triangle (0, k - 1, k) of a polygon, all three corners present.
struct C3dFan
{
    const C3dVertex* a;
    const C3dVertex* b;
    const C3dVertex* c;
    int ia, ib, ic; // their 1-based vertex indices
};

// The non-null polygons of a group, in order: for (const C3dPolygon& p : Polygons(group)).
class CPolygonRange
{
public:
    explicit CPolygonRange(const C3dGroup& group) : m_group(&group) {}

    class iterator
    {
    public:
        iterator(const C3dGroup* group, int at) : m_group(group), m_at(at) { Settle(); }
        const C3dPolygon& operator*() const { return *m_group->m_polygons.GetAt(m_at); }
        iterator& operator++()
        {
            ++m_at;
            Settle();
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_at != other.m_at; }

    private:
        void Settle()
        {
            while (m_at < m_group->m_polygons.GetSize() && !m_group->m_polygons.GetAt(m_at))
                ++m_at;
        }
        const C3dGroup* m_group;
        int m_at;
    };
    iterator begin() const { return {m_group, 0}; }
    iterator end() const { return {m_group, m_group->m_polygons.GetSize()}; }

private:
    const C3dGroup* m_group;
};

inline CPolygonRange Polygons(const C3dGroup& group)
{
    return CPolygonRange(group);
}

// The fan triangles (0, k - 1, k) of a group's polygons whose three corners name vertices,
// in order: for (const C3dFan& t : FanTriangles(group)).
class CFanRange
{
public:
    explicit CFanRange(CPolygonRange polygons) : m_polygons(polygons) {}

    class iterator
    {
        using Inner = CPolygonRange::iterator;

    public:
        iterator(Inner at, Inner end) : m_at(at), m_end(end) { Settle(); }
        const C3dFan& operator*() const { return m_fan; }
        iterator& operator++()
        {
            ++m_k;
            Settle();
            return *this;
        }
        bool operator!=(const iterator& other) const
        {
            return m_at != other.m_at || m_k != other.m_k;
        }

    private:
        // Moves to the first fan from here whose corners are all present.
        void Settle()
        {
            for (; m_at != m_end; ++m_at, m_k = 2)
            {
                const C3dPolygon& polygon = *m_at;
                for (; m_k < polygon.GetCount(); ++m_k)
                {
                    m_fan = {polygon.GetVertex(0),
                             polygon.GetVertex(m_k - 1),
                             polygon.GetVertex(m_k),
                             polygon.GetVertexIndex(0),
                             polygon.GetVertexIndex(m_k - 1),
                             polygon.GetVertexIndex(m_k)};
                    if (m_fan.a && m_fan.b && m_fan.c)
                        return;
                }
            }
        }
        Inner m_at, m_end;
        int m_k = 2;
        C3dFan m_fan{};
    };
    iterator begin() const { return {m_polygons.begin(), m_polygons.end()}; }
    iterator end() const { return {m_polygons.end(), m_polygons.end()}; }

private:
    CPolygonRange m_polygons;
};

inline CFanRange FanTriangles(const C3dGroup& group)
{
    return CFanRange(Polygons(group));
}

// "x y z" with each coordinate times scale, as printf "%f %f %f" writes it.
inline void AppendPoint(CLineBuffer& line, const C3dPoint& p, double scale)
{
    line.Fixed(p.x * scale);
    line.Char(' ');
    line.Fixed(p.y * scale);
    line.Char(' ');
    line.Fixed(p.z * scale);
}

// The object part of a POV-Ray file (textures, range comment, the object), written to a sink
// that may already hold a scene's header; the writer's result.
int WritePovObject(CWriteContext& model, CWriteSink& out, double scale);
