/*
 * Renumbers and drops a model's vertices, turns polygons, and carries per-corner references along
 * when polygons are dropped or rewritten. Polygon corners are 1-based while the maps from old to
 * new vertices are 0-based, so indices shift by one at each crossing. Corner references lie in
 * lists parallel to a group's polygons: KeepCornerData rebuilds them after polygons went, and
 * CCornerSnapshot, taken before an edit in place, mends them afterwards. Both match corners
 * through RemapCornerRefs.
 */
#include "model/MeshEdit.h"

#include <algorithm>
#include <cmath>
#include <utility>

// `map` needs an entry for each old vertex, negative for one that goes and otherwise below
// `count`. With map {0, -1, 1} and count 2, corner 3 becomes map[2] + 1 = 2, while a corner naming
// the dropped vertex 2 becomes 0.
void RenumberVertices(C3dModel& model, const std::vector<int>& map, int count)
{
    const int before = model.m_vertices.GetSize();
    std::vector<C3dVertex> moved(static_cast<std::size_t>(count));
    std::vector<bool> placed(static_cast<std::size_t>(count), false);
    for (int v = 0; v < before; ++v)
    {
        const int to = map[static_cast<std::size_t>(v)];
        if (to >= 0 && !placed[static_cast<std::size_t>(to)])
        {
            moved[static_cast<std::size_t>(to)] = model.m_vertices.At(v);
            placed[static_cast<std::size_t>(to)] = true;
        }
    }
    model.m_vertices.RemoveAll();
    for (const C3dVertex& v : moved)
        model.m_vertices.Add(v);
    // The file's own coordinates follow their vertices, the first of those made one kept.
    std::vector<C3dPoint>& file = model.m_filePoints;
    if (file.size() == static_cast<std::size_t>(before))
    {
        std::vector<C3dPoint> kept(static_cast<std::size_t>(count));
        // Walking down lets the lowest old vertex write last and win, in agreement with the
        // `placed` test above: for map {0, 0}, vertex 1 fills slot 0 and vertex 0 then overwrites
        // it.
        for (int v = before - 1; v >= 0; --v)
            if (const int to = map[static_cast<std::size_t>(v)]; to >= 0)
                kept[static_cast<std::size_t>(to)] = file[static_cast<std::size_t>(v)];
        file = std::move(kept);
    }
    else
        file = {};
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (C3dGroup* group = model.m_groups.GetAt(g))
            group->m_polygons.ForEach(
                [&](C3dPolygon& polygon)
                {
                    if (polygon.m_model != &model)
                        return;
                    for (int k = 0; k < std::min(polygon.m_count, 4); ++k)
                        if (int& index = polygon.m_index[k]; index >= 1 && index <= before)
                            index = map[static_cast<std::size_t>(index - 1)] + 1;
                });
}

long long DropUnusedVertices(C3dModel& model)
{
    const int before = model.m_vertices.GetSize();
    std::vector<int> map(static_cast<std::size_t>(before), -1);
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = model.m_groups.GetAt(g))
            group->m_polygons.ForEach(
                [&](const C3dPolygon& polygon)
                {
                    if (polygon.m_model != &model)
                        return;
                    for (int k = 0; k < std::min(polygon.m_count, 4); ++k)
                        if (const int index = polygon.m_index[k]; index >= 1 && index <= before)
                            map[static_cast<std::size_t>(index - 1)] = 0;
                });
    int count = 0;
    // Up to here an entry is 0 for a named vertex and -1 for an unnamed one. Each is tested before
    // its new number replaces it, so {0, -1, 0} becomes {0, -1, 1}.
    for (int& to : map)
        if (to == 0)
            to = count++;
    if (count == before)
        return 0;
    RenumberVertices(model, map, count);
    return before - count;
}

double LargestCoordinate(const C3dModel& model)
{
    double reach = 0;
    model.m_vertices.ForEach(
        [&](const C3dVertex& v)
        {
            // fmax passes over a NaN when its other argument is a number, so (NaN, 2, -5) still
            // counts as 5.
            const double r = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
            if (std::isfinite(r))
                reach = std::fmax(reach, r);
        });
    return reach;
}

// Corners 1 2 3 4 become 1 4 3 2, and a second call restores them; polygons of other counts are
// left alone.
void FlipPolygon(C3dPolygon& polygon)
{
    if (polygon.m_count == 3)
        std::swap(polygon.m_index[1], polygon.m_index[2]);
    else if (polygon.m_count == 4)
        std::swap(polygon.m_index[1], polygon.m_index[3]);
}

// With `before` 5 6 6 7 and `after` 5 6 7, the last corner takes refs.at[3], and the 6 takes
// refs.at[1] because the search stops at the first match.
CCornerRefs RemapCornerRefs(const C3dPolygon& before, const C3dPolygon& after,
                            const CCornerRefs& refs)
{
    CCornerRefs out;
    for (int k = 0; k < std::min(after.m_count, 4); ++k)
        for (int j = 0; j < std::min(before.m_count, 4); ++j)
            if (before.m_index[j] == after.m_index[k])
            {
                out.at[k] = refs.at[j];
                break;
            }
    return out;
}

void KeepCornerData(C3dGroup& group, const std::vector<int>& from,
                    const std::vector<C3dPolygon>& before)
{
    for (int kind = 0; kind < kCornerDataKinds; ++kind)
    {
        CPagedArray<CCornerRefs>& side = group.Side(static_cast<CCornerData>(kind));
        if (side.GetSize() == 0)
            continue;
        // Copied out by old index before the list is emptied; a polygon past the end of a shorter
        // list gets default references.
        std::vector<CCornerRefs> kept(from.size());
        for (std::size_t j = 0; j < from.size(); ++j)
            if (from[j] < side.GetSize())
                kept[j] = side.At(from[j]);
        side.RemoveAll();
        bool any = false;
        for (std::size_t j = 0; j < kept.size(); ++j)
        {
            const C3dPolygon* now = group.m_polygons.GetAt(static_cast<int>(j));
            if (now && !SameCorners(before[j], *now))
                kept[j] = RemapCornerRefs(before[j], *now, kept[j]);
            any |= kept[j].at[0] || kept[j].at[1] || kept[j].at[2] || kept[j].at[3];
        }
        // With no reference left the list stays empty, the state that the size test above skips.
        if (!any)
            continue;
        for (const CCornerRefs& refs : kept)
            if (side.Add(refs) < 0)
            {
                side.RemoveAll(); // dropped rather than out of step
                break;
            }
    }
}

// Keeps pointers to the groups, so they must still exist when Remap is called; groups without
// corner data are not copied.
CCornerSnapshot::CCornerSnapshot(C3dModel& model)
{
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (C3dGroup* group = model.m_groups.GetAt(g); group && group->HasCornerData())
        {
            CGroupCorners corners{group, {}};
            corners.polygons.reserve(static_cast<std::size_t>(group->m_polygons.GetSize()));
            group->m_polygons.ForEach([&](const C3dPolygon& polygon)
                                      { corners.polygons.push_back(polygon); });
            m_groups.push_back(std::move(corners));
        }
}

void CCornerSnapshot::Remap()
{
    for (CGroupCorners& g : m_groups)
    {
        C3dGroup& group = *g.group;
        if (static_cast<std::size_t>(group.m_polygons.GetSize()) != g.polygons.size())
        {
            group.DropCornerData(); // not in step: dropped rather than misread
            continue;
        }
        for (int kind = 0; kind < kCornerDataKinds; ++kind)
        {
            CPagedArray<CCornerRefs>& side = group.Side(static_cast<CCornerData>(kind));
            for (int p = 0; p < side.GetSize(); ++p)
            {
                const C3dPolygon& now = group.m_polygons.At(p);
                const C3dPolygon& before = g.polygons[static_cast<std::size_t>(p)];
                if (!SameCorners(before, now))
                    side.At(p) = RemapCornerRefs(before, now, side.At(p));
            }
        }
    }
    // The copies serve one round of edits: a second Remap finds nothing to do.
    m_groups.clear();
}
