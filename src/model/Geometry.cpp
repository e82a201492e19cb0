#include "model/C3dModel.h"

#include <algorithm>
#include <cmath>

// ---- point arithmetic -------------------------------------------------------------------

C3dPoint C3dPoint::operator+(const C3dPoint& other) const
{
    return {x + other.x, y + other.y, z + other.z};
}

C3dPoint C3dPoint::operator-(const C3dPoint& other) const
{
    return {x - other.x, y - other.y, z - other.z};
}

C3dPoint C3dPoint::operator/(float k) const
{
    return {x / k, y / k, z / k};
}

float Dot(const C3dPoint& a, const C3dPoint& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

C3dPoint Cross(const C3dPoint& a, const C3dPoint& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const C3dPoint& a)
{
    return static_cast<float>(std::sqrt(static_cast<double>(a.x * a.x + a.y * a.y + a.z * a.z)));
}

C3dPoint Normalize(const C3dPoint& a)
{
    const float length = Length(a);
    return length > 0.0f ? a / length : a;
}

float Angle(const C3dPoint& a, const C3dPoint& b)
{
    // Worked in double: with float lengths n and -n would miss exactly -1.
    auto length = [](const C3dPoint& p)
    {
        return std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                         static_cast<double>(p.z) * p.z);
    };
    const double product = length(a) * length(b);
    if (product == 0.0)
        return 0.0f;
    const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                       static_cast<double>(a.z) * b.z;
    const float k = static_cast<float>(dot / product);
    if (k <= -1.0f)
        return 180.0f;
    if (k >= 1.0f)
        return 0.0f;
    return static_cast<float>(std::acos(static_cast<double>(k)) * (180.0 / kPi));
}

// ---- whole-model operations -------------------------------------------------------------

// Corners of polygons in active groups, once per corner; missing vertices skipped.
template <typename Visit> void C3dModel::ForEachCountedCorner(Visit visit)
{
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        C3dGroup* group = m_groups.GetAt(g);
        if (!group || group->m_polygons.GetSize() == 0 || !group->m_active)
            continue;
        visit.BeginGroup(*group);
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
        {
            const C3dPolygon* polygon = group->m_polygons.GetAt(p);
            if (!polygon)
                continue;
            for (int corner = 0; corner < polygon->m_count; ++corner)
                if (const C3dVertex* v = polygon->GetVertex(corner))
                    visit.Corner(*v);
        }
    }
}

namespace
{
struct CRangeVisit
{
    C3dModel& model;
    bool any = false;

    void BeginGroup(const C3dGroup& group)
    {
        model.StatusMessage("Computing Range: %s", group.m_name.c_str());
    }
    void Corner(const C3dVertex& v)
    {
        any = true;
        model.m_minX = std::min(model.m_minX, v.x);
        model.m_maxX = std::max(model.m_maxX, v.x);
        model.m_minY = std::min(model.m_minY, v.y);
        model.m_maxY = std::max(model.m_maxY, v.y);
        model.m_minZ = std::min(model.m_minZ, v.z);
        model.m_maxZ = std::max(model.m_maxZ, v.z);
    }
};

struct CRadiusVisit
{
    double farthest = -1e20;
    bool any = false;

    void BeginGroup(const C3dGroup&) {}
    void Corner(const C3dVertex& v)
    {
        any = true;
        const double q = std::pow(static_cast<double>(v.x), 2.0) +
                         std::pow(static_cast<double>(v.y), 2.0) +
                         std::pow(static_cast<double>(v.z), 2.0);
        if (q > farthest)
            farthest = q;
    }
};
} // namespace

void C3dModel::ComputeRange()
{
    BeginWait();
    StatusMessage("Computing Range");
    m_minX = m_minY = m_minZ = 1e20f;
    m_maxX = m_maxY = m_maxZ = -1e20f;
    CRangeVisit visit{*this};
    ForEachCountedCorner<CRangeVisit&>(visit);
    if (!visit.any)
        m_minX = m_maxX = m_minY = m_maxY = m_minZ = m_maxZ = 0.0f;
    EndWait();
    StatusMessage("Ranges Computed");
}

void C3dModel::Center(bool update)
{
    ComputeRange();
    StatusMessage("Centering Object");
    BeginWait();
    const float s = m_outputScale;
    const float cx = ((m_maxX - m_minX) / 2 + m_minX) * s;
    const float cy = ((m_maxY - m_minY) / 2 + m_minY) * s;
    const float cz = ((m_maxZ - m_minZ) / 2 + m_minZ) * s;
    for (int i = 0; i < m_vertices.GetSize(); ++i)
        if (C3dVertex* v = m_vertices.GetAt(i))
        {
            v->x = v->x * s - cx;
            v->y = v->y * s - cy;
            v->z = v->z * s - cz;
        }
    m_outputScale = 1.0f;
    HashedVerticesMoved();
    StatusMessage("Centering Finished");
    SetModified(true);
    if (update)
        UpdateViews();
    EndWait();
}

void C3dModel::Unitize(bool setScale, bool update)
{
    StatusMessage("Unitize Object");
    BeginWait();
    CRadiusVisit visit;
    ForEachCountedCorner<CRadiusVisit&>(visit);
    const double r = std::pow(visit.farthest, 0.5);
    if (visit.any && r != 0.0)
    {
        if (setScale)
        {
            if (r > 500.0)
                m_outputScale = 500.0f;
            else if (r < 0.0001)
                m_outputScale = 0.0001f;
            else
                m_outputScale = static_cast<float>(r);
        }
        for (int i = 0; i < m_vertices.GetSize(); ++i)
            if (C3dVertex* v = m_vertices.GetAt(i))
            {
                v->x = static_cast<float>(v->x / r);
                v->y = static_cast<float>(v->y / r);
                v->z = static_cast<float>(v->z / r);
            }
    }
    HashedVerticesMoved();
    StatusMessage("Unitize Finished");
    SetModified(true);
    if (update)
        UpdateViews();
    EndWait();
}

void C3dModel::Rotate(char axis, float degrees, bool update)
{
    StatusMessage("Rotating Object %3.2f Degrees on the %c Axis", static_cast<double>(degrees),
                  axis);
    BeginWait();
    const double t = degrees * (kPi / 180); // one factor, 0.017453277777777776
    const float c = static_cast<float>(std::cos(t));
    const float s = static_cast<float>(std::sin(t));
    for (int i = 0; i < m_vertices.GetSize(); ++i)
    {
        C3dVertex* v = m_vertices.GetAt(i);
        if (!v)
            continue;
        const float x = v->x, y = v->y, z = v->z;
        switch (axis)
        {
        case 'X':
            v->y = c * y + s * z;
            v->z = c * z - s * y;
            break;
        case 'Y':
            v->x = c * x - s * z;
            v->z = c * z + s * x;
            break;
        default:
            v->x = c * x + s * y;
            v->y = c * y - s * x;
            break;
        }
    }
    HashedVerticesMoved();
    StatusMessage("Rotation Finished");
    SetModified(true);
    EndWait();
    CalculateNormals();
    if (update)
        UpdateViews();
}

void C3dModel::RotateX(float degrees, bool update)
{
    Rotate('X', degrees, update);
}

void C3dModel::RotateY(float degrees, bool update)
{
    Rotate('Y', degrees, update);
}

void C3dModel::RotateZ(float degrees, bool update)
{
    Rotate('Z', degrees, update);
}

void C3dModel::Mirror(char axis, bool update)
{
    StatusMessage("Mirroring on the %c Axis", axis);
    BeginWait();
    for (int i = 0; i < m_vertices.GetSize(); ++i)
        if (C3dVertex* v = m_vertices.GetAt(i))
        {
            float& coordinate = axis == 'X' ? v->x : axis == 'Y' ? v->y : v->z;
            coordinate = -coordinate;
        }
    HashedVerticesMoved();
    StatusMessage("Mirroring Finished");
    SetModified(true);
    EndWait();
    CalculateNormals();
    if (update)
        UpdateViews();
}

void C3dModel::MirrorX(bool update)
{
    Mirror('X', update);
}

void C3dModel::MirrorY(bool update)
{
    Mirror('Y', update);
}

void C3dModel::MirrorZ(bool update)
{
    Mirror('Z', update);
}
