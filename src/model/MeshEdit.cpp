#include "model/MeshEdit.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
            const double r = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
            if (std::isfinite(r))
                reach = std::fmax(reach, r);
        });
    return reach;
}

void FlipPolygon(C3dPolygon& polygon)
{
    if (polygon.m_count == 3)
        std::swap(polygon.m_index[1], polygon.m_index[2]);
    else if (polygon.m_count == 4)
        std::swap(polygon.m_index[1], polygon.m_index[3]);
}
