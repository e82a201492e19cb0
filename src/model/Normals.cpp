#include "model/C3dModel.h"

void C3dPolygon::CalculateNormal(bool inOrder)
{
    const C3dVertex* p0 = GetVertex(0);
    const C3dVertex* p1 = GetVertex(1);
    const C3dVertex* p2 = GetVertex(2);
    if (!p0 || !p1 || !p2)
    {
        m_normal = C3dPoint(); // a corner names no vertex
        return;
    }
    const C3dPoint& a = inOrder ? *p0 : *p2;
    const C3dPoint& b = *p1;
    const C3dPoint& c = inOrder ? *p2 : *p0;
    m_normal = Normalize(Cross(c - a, b - a));
}

void C3dModel::CalculateNormals()
{
    StatusMessage("Calculating Polygon & Vertex Normals");
    BeginWait();
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        C3dGroup* group = m_groups.GetAt(g);
        if (!group)
            continue;
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            if (C3dPolygon* polygon = group->m_polygons.GetAt(p))
                polygon->CalculateNormal(m_normalsInOrder != 0);
    }

    const bool reuse = m_normalsValid != 0;
    for (int i = 0; i < m_vertexPolygons.GetSize(); ++i)
    {
        C3dPoint sum;
        const C3dVertexPolygons* record = m_vertexPolygons.GetAt(i);
        if (record && m_smoothingAngle > 0.0f)
        {
            // Measured against the running sum: the first polygon anchors the cluster.
            for (int k = 0; k < record->m_count; ++k)
            {
                const C3dPoint& normal = record->m_polygons[k]->m_normal;
                if (Angle(sum, normal) < m_smoothingAngle)
                    sum = sum + normal;
            }
        }
        sum = Normalize(sum);
        if (!reuse)
        {
            if (m_vertexNormals.Add(sum) < 0)
                ReportOutOfMemory("m_vertexNormals.Add()");
        }
        else if (C3dPoint* n = m_vertexNormals.GetAt(i))
            *n = sum;
    }
    m_normalsValid = 1;
    StatusMessage("Polygon & Vertex Normal Calculation Finished");
    EndWait();
}

void C3dModel::FinishRead()
{
    m_place.line = 0; // what follows concerns the whole file
    EndWait();
    RemoveEmptyGroups();
    BuildVertexPolygonXRef();
    // Center multiplies the scale in: a read must not inherit the last model's size.
    m_outputScale = 1.0f;
    Center(false);
    Unitize(true, false);
    CalculateNormals();
    StatusMessage("File Read Finished");
    UpdateViews();
    SetModified(false);
}
