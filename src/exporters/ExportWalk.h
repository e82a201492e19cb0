#pragma once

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

// Calls visit(fan) for each fan triangle of the polygon whose three corners name vertices,
// in order; stops and returns false as soon as visit returns false.
template <typename Visit> bool ForEachFanTriangle(const C3dPolygon& polygon, Visit&& visit)
{
    for (int k = 2; k < polygon.GetCount(); ++k)
    {
        C3dFan fan{polygon.GetVertex(0),          polygon.GetVertex(k - 1),
                   polygon.GetVertex(k),          polygon.GetVertexIndex(0),
                   polygon.GetVertexIndex(k - 1), polygon.GetVertexIndex(k)};
        if (fan.a && fan.b && fan.c && !visit(fan))
            return false;
    }
    return true;
}

// Calls visit(polygon) for every non-null polygon of the group; stops when visit returns false.
template <typename Visit> bool ForEachPolygon(const C3dGroup& group, Visit&& visit)
{
    for (int p = 0; p < group.m_polygons.GetSize(); ++p)
        if (const C3dPolygon* polygon = group.m_polygons.GetAt(p))
            if (!visit(*polygon))
                return false;
    return true;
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
int WritePovObject(C3dModel& model, CWriteSink& out, double scale);
