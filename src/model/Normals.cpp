#include "model/C3dModel.h"
#include "model/ModelInline.h"
#include "model/Parallel.h"

#include <algorithm>
#include <vector>

void C3dPolygon::CalculateNormal(bool inOrder)
{
    m_normal = model_inline::PolygonNormal(*this, inOrder);
}

namespace
{
// Every polygon's normal, the polygons of all groups taken as one list.
void CalculatePolygonNormals(CPagedPtrArray<C3dGroup>& groups, bool inOrder)
{
    std::vector<C3dGroup*> lists;
    std::vector<long long> starts; // of each group's polygons in the one list
    long long total = 0;
    for (int g = 0; g < groups.GetSize(); ++g)
        if (C3dGroup* group = groups.GetAt(g); group && group->m_polygons.GetSize() > 0)
        {
            lists.push_back(group);
            starts.push_back(total);
            total += group->m_polygons.GetSize();
        }
    auto slice = [&](long long begin, long long end)
    {
        auto g = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), begin) -
                                          starts.begin() - 1);
        for (long long i = begin; i < end; ++g)
        {
            const CPagedArray<C3dPolygon>& polygons = lists[g]->m_polygons;
            for (int p = static_cast<int>(i - starts[g]); p < polygons.GetSize() && i < end;
                 ++p, ++i)
            {
                C3dPolygon& polygon = *polygons.GetAt(p);
                polygon.m_normal = model_inline::PolygonNormal(polygon, inOrder);
            }
        }
    };
    if (total <= INT_MAX)
        ForEachSlice(static_cast<int>(total), slice);
    else
        slice(0, total);
}
} // namespace

void C3dModel::CalculateNormals()
{
    StatusMessage("Calculating Polygon & Vertex Normals");
    BeginWait();
    CalculatePolygonNormals(m_groups, m_normalsInOrder != 0);

    // A vertex's normal depends on its own polygons alone: written in place, slice by slice.
    const int records = m_vertexPolygons.GetSize();
    const bool reuse = m_normalsValid != 0;
    const int first = reuse ? 0 : m_vertexNormals.GetSize();
    if (!reuse && m_vertexNormals.Grow(records) < records)
        ReportOutOfMemory("m_vertexNormals.Add()");
    const int normals = std::min(records, m_vertexNormals.GetSize() - first);
    const bool smooth = m_smoothingAngle > 0.0f;
    const CAngleBelow joins(m_smoothingAngle);
    ForEachSlice(normals,
                 [&](int begin, int end)
                 {
                     for (int i = begin; i < end; ++i)
                     {
                         C3dPoint sum;
                         const C3dVertexPolygons* record = m_vertexPolygons.GetAt(i);
                         if (smooth)
                         {
                             // Measured against the running sum: the first polygon anchors
                             // the cluster.
                             for (int k = 0; k < record->m_count; ++k)
                             {
                                 const C3dPoint& normal = record->m_polygons[k]->m_normal;
                                 if (joins(sum, normal))
                                     sum = model_inline::PointSum(sum, normal);
                             }
                         }
                         *m_vertexNormals.GetAt(first + i) = model_inline::PointNormalize(sum);
                     }
                 });
    m_normalsValid = 1;
    StatusMessage("Polygon & Vertex Normal Calculation Finished");
    EndWait();
}

void C3dModel::FinishRead()
{
    m_place.line = 0; // what follows concerns the whole file
    EndWait();
    RemoveEmptyGroups();
    if (m_vertexNormalsWanted) // without the cross reference no vertex normal is made
        BuildVertexPolygonXRef();
    // Center multiplies the scale in: a read must not inherit the last model's size.
    m_outputScale = 1.0f;
    // As Center(false) and Unitize(true, false), Unitize's radius found while centring.
    CFarthest farthest;
    CenterFinding(false, farthest);
    UnitizeWith(true, false, farthest);
    CalculateNormals();
    StatusMessage("File Read Finished");
    UpdateViews();
    SetModified(false);
}
