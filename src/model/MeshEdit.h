#pragma once

#include "model/C3dModel.h"

#include <vector>

// A polygon's corner references after the polygon was rewritten from `before` to `after`
// (turned, or a repeated or missing corner left out): each corner of `after` takes those of
// the first corner of `before` that names the same vertex, none where no corner does.
CCornerRefs RemapCornerRefs(const C3dPolygon& before, const C3dPolygon& after,
                            const CCornerRefs& refs);

// Whether two polygons name the same vertices in the same corners.
inline bool SameCorners(const C3dPolygon& a, const C3dPolygon& b)
{
    if (a.m_count != b.m_count)
        return false;
    for (int k = 0; k < a.m_count && k < 4; ++k)
        if (a.m_index[k] != b.m_index[k])
            return false;
    return true;
}

// The group's corner data put in step with its polygons after they were dropped or rewritten:
// `from[j]` is the old index of what is polygon j now, `before[j]` what that polygon was.
void KeepCornerData(C3dGroup& group, const std::vector<int>& from,
                    const std::vector<C3dPolygon>& before);

// The polygons of one group, those `keep(polygon)` answers true for, in their order: the list
// is made anew only when one goes. `keep` may rewrite the polygon it keeps; the group's corner
// data follow the corners. How many went.
template <typename Keep> long long KeepPolygons(C3dGroup& group, Keep keep)
{
    std::vector<C3dPolygon> kept;
    const bool data = group.HasCornerData();
    std::vector<int> from;            // with corner data: each kept polygon's old index
    std::vector<C3dPolygon> original; // and what it was
    bool rewritten = false;
    long long gone = 0;
    int p = 0;
    group.m_polygons.ForEach(
        [&](C3dPolygon& polygon)
        {
            const C3dPolygon before = polygon;
            if (keep(polygon))
            {
                kept.push_back(polygon);
                if (data)
                {
                    from.push_back(p);
                    original.push_back(before);
                    rewritten |= !SameCorners(before, polygon);
                }
            }
            else
                ++gone;
            ++p;
        });
    if (gone == 0)
    {
        if (rewritten)
            KeepCornerData(group, from, original);
        return 0;
    }
    group.m_polygons.RemoveAll();
    for (const C3dPolygon& polygon : kept)
        group.m_polygons.Add(polygon);
    if (data)
        KeepCornerData(group, from, original);
    return gone;
}

// The corners of the groups that have corner data, taken before polygons are rewritten in
// place (turned, shortened), so that their data can follow the corners after; the groups'
// polygons must keep their number and order in between.
class CCornerSnapshot
{
public:
    explicit CCornerSnapshot(C3dModel& model);
    // The corner data of every polygon that changed since, matched to its corners again.
    void Remap();

private:
    struct CGroupCorners
    {
        C3dGroup* group;
        std::vector<C3dPolygon> polygons;
    };
    std::vector<CGroupCorners> m_groups;
};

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
