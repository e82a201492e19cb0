#pragma once

#include "model/C3dModel.h"

#include <vector>

// The polygons of one group, those `keep(polygon)` answers true for, in their order: the list
// is made anew only when one goes. How many went.
template <typename Keep> long long KeepPolygons(C3dGroup& group, Keep keep)
{
    std::vector<C3dPolygon> kept;
    long long gone = 0;
    group.m_polygons.ForEach(
        [&](C3dPolygon& polygon)
        {
            if (keep(polygon))
                kept.push_back(polygon);
            else
                ++gone;
        });
    if (gone == 0)
        return 0;
    group.m_polygons.RemoveAll();
    for (const C3dPolygon& polygon : kept)
        group.m_polygons.Add(polygon);
    return gone;
}

// Every vertex moved to `map[vertex]` (0-based; the new list `count` long, each new vertex the
// first old one mapped to it) and every corner of the model's own polygons renamed with it.
void RenumberVertices(C3dModel& model, const std::vector<int>& map, int count);

// Vertices that no polygon of any group names are dropped, the others keep their order; how
// many went.
long long DropUnusedVertices(C3dModel& model);

// The largest magnitude of any finite coordinate of the model's vertices, 0 for none.
double LargestCoordinate(const C3dModel& model);

// A polygon's corners in the other turn, the first one kept.
void FlipPolygon(C3dPolygon& polygon);
