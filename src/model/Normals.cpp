#include "model/C3dModel.h"
#include "model/ModelInline.h"
#include "model/Parallel.h"

#include <algorithm>
#include <utility>
#include <vector>

void C3dPolygon::CalculateNormal(bool inOrder)
{
    m_normal = model_inline::PolygonNormal(*this, inOrder);
}

void C3dModel::CalculateNormals()
{
    StatusMessage("Calculating Polygon & Vertex Normals");
    BeginWait();
    const model_inline::CPolygonSpan polygons(m_groups, false);
    const bool inOrder = m_normalsInOrder != 0;
    ForEachSlice(m_normalsWanted ? polygons.Count() : 0,
                 [&](long long begin, long long end)
                 {
                     polygons.ForEach(begin, end,
                                      [&](C3dPolygon& polygon) {
                                          polygon.m_normal =
                                              model_inline::PolygonNormal(polygon, inOrder);
                                      });
                 });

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
                 [&](long long begin, long long end)
                 {
                     for (int i = static_cast<int>(begin); i < end; ++i)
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

bool C3dModel::EveryCornerHasItsNormal() const
{
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!group)
            continue;
        const int polygons = group->m_polygons.GetSize();
        if (polygons > 0 && !group->Has(CCornerData::normal))
            return false;
        for (int p = 0; p < polygons; ++p)
            for (int k = 0; k < group->m_polygons.At(p).GetCount(); ++k)
                if (const C3dPoint* n = CornerNormalAt(*group, p, k);
                    !n || !IsFinite(*n) || !(Length(*n) > 0)) // a writer makes its own there
                    return false;
    }
    return true;
}

void C3dModel::FinishRead()
{
    ReportLeftOut();
    EndWait();
    RemoveEmptyGroups();
    // Without the cross reference no vertex normal is made either.
    if (m_normalsWanted && !(m_normalsWanted == 2 && EveryCornerHasItsNormal()))
        BuildVertexPolygonXRef();
    // Center multiplies the scale in: a read must not inherit the last model's size.
    m_outputScale = 1.0;
    m_fileScale = 1.0;
    m_fileOrigin[0] = m_fileOrigin[1] = m_fileOrigin[2] = 0.0;
    // The floats as read, before centring rounds them, for a write in the file's place.
    std::vector<C3dPoint> filePoints;
    if (m_keepFilePoints)
    {
        filePoints.reserve(static_cast<std::size_t>(m_vertices.GetSize()));
        for (int i = 0; i < m_vertices.GetSize(); ++i)
        {
            const C3dVertex* v = m_vertices.GetAt(i);
            filePoints.push_back(v ? C3dPoint(*v) : C3dPoint());
        }
    }
    // As Center(false) and Unitize(true, false), Unitize's radius found while centring.
    CFarthest farthest;
    if (!CenterFinding(false, farthest))
    {
        // Readers refuse coordinates that are not finite; this catches what one made of
        // finite numbers (a transform past the float range). Nothing of it is kept.
        ErrorMessage("the model's extent is not a finite number");
        Clear(true);
        return;
    }
    UnitizeWith(true, false, farthest);
    m_filePoints = std::move(filePoints);
    CalculateNormals();
    StatusMessage("File Read Finished");
    NotifyChanged();
    NotifyModified(false);
}
