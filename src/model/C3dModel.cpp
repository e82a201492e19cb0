#include "model/C3dModel.h"

#include <cmath>
#include <cstring>
#include <new>

// ---- C3dPolygon -------------------------------------------------------------------------

C3dPolygon::C3dPolygon(C3dModel* model, int i1, int i2, int i3)
    : m_model(model), m_count(3), m_index{i1, i2, i3, 0}
{
}

C3dPolygon::C3dPolygon(C3dModel* model, int i1, int i2, int i3, int i4)
    : m_model(model), m_count(4), m_index{i1, i2, i3, i4}
{
}

int C3dPolygon::GetVertexIndex(int corner) const
{
    if (!m_model || corner < 0 || corner >= m_count || corner >= 4)
        return -1;
    const int index = m_index[corner];
    if (index < 1 || index > m_model->m_vertices.GetSize())
        return -1;
    return index;
}

C3dVertex* C3dPolygon::GetVertex(int corner) const
{
    const int index = GetVertexIndex(corner);
    return index < 0 ? nullptr : m_model->m_vertices.GetAt(index - 1);
}

C3dPoint* C3dPolygon::GetVertexNormal(int corner) const
{
    if (!m_model || corner < 0 || corner >= m_count || corner >= 4)
        return nullptr;
    const int index = m_index[corner];
    if (index < 1 || index > m_model->m_vertexNormals.GetSize())
        return nullptr;
    return m_model->m_vertexNormals.GetAt(index - 1);
}

// ---- C3dGroup, C3dVertexPolygons --------------------------------------------------------

C3dGroup::~C3dGroup()
{
    for (int i = 0; i < m_polygons.GetSize(); ++i)
        delete m_polygons.GetAt(i);
}

void C3dVertexPolygons::Add(C3dPolygon* polygon)
{
    for (int i = 0; i < m_count; ++i)
        if (m_polygons[i] == polygon)
            return;
    if (m_count == 32767)
        return; // the count is 16-bit
    C3dPolygon** grown = new (std::nothrow) C3dPolygon*[m_count + 1];
    if (!grown)
        return;
    if (m_count > 0)
        std::memcpy(grown, m_polygons, sizeof(C3dPolygon*) * m_count);
    grown[m_count] = polygon;
    delete[] m_polygons;
    m_polygons = grown;
    ++m_count;
}

// ---- C3dModel: construction and messages ------------------------------------------------

C3dModel::C3dModel()
{
    for (int& head : m_hashHeads)
        head = -1;
}

C3dModel::~C3dModel()
{
    // As Clear, without its messages.
    for (int i = 0; i < m_vertices.GetSize(); ++i)
        delete m_vertices.GetAt(i);
    for (int i = 0; i < m_groups.GetSize(); ++i)
        delete m_groups.GetAt(i);
    for (int i = 0; i < m_vertexPolygons.GetSize(); ++i)
        delete m_vertexPolygons.GetAt(i);
    for (int i = 0; i < m_vertexNormals.GetSize(); ++i)
        delete m_vertexNormals.GetAt(i);
}

void C3dModel::FormatMessage(char (&text)[kMessageSize], const char* format, va_list args)
{
    if (std::vsnprintf(text, sizeof text, format, args) < 0)
        text[0] = '\0';
}

void C3dModel::StatusMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    std::fprintf(stderr, "StatusMessage: %s\n", text);
}

void C3dModel::ErrorMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    std::fprintf(stderr, "ErrorMessage: %s\n", text);
}

void C3dModel::InfoMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    std::fprintf(stderr, "InfoMessage: %s\n", text);
}

void C3dModel::AssertCheck(bool condition, const char* file, long line, const char* text)
{
    if (!condition)
        ErrorMessage("Assertion: File %s, line %ld, %s", file, line, text);
}

// ---- building ---------------------------------------------------------------------------

C3dGroup* C3dModel::SetGroup(const char* name, short colorIndex, short textureIndex)
{
    for (int i = 0; i < m_groups.GetSize(); ++i)
    {
        C3dGroup* group = m_groups.GetAt(i);
        if (!group)
            continue;
        const bool match = name ? group->m_name == name : group->m_colorIndex == colorIndex;
        if (match)
        {
            m_currentGroup = group;
            return group;
        }
    }

    C3dGroup* group = new (std::nothrow) C3dGroup;
    if (!group)
    {
        if (name)
            ErrorMessage("Out of Memory\n");
        return m_currentGroup;
    }
    if (name)
        group->m_name = name;
    else if (colorIndex >= 0 && colorIndex < kColorCount)
        group->m_name = ColorTable[colorIndex].name;
    group->m_colorIndex = colorIndex;
    group->m_textureIndex = textureIndex;
    group->m_drawInColor = 1;
    group->m_smooth = 0;
    group->m_active = 1;
    if (m_groups.Add(group) < 0)
    {
        delete group;
        if (name)
            ErrorMessage("Out of Memory\n");
        return m_currentGroup;
    }
    m_currentGroup = group;
    return group;
}

int C3dModel::HashPoint(const C3dPoint& point)
{
    const double a = point.x * 12.3;
    const double b = point.y * 23.4;
    const double c = point.z * 34.5;
    const double d = std::sqrt(a * a + b * b + c * c) * 9.87;
    if (d < 2147483648.0)
        return static_cast<int>(d) % kHashBuckets; // d is never negative
    if (std::isfinite(d))
        return static_cast<int>(std::fmod(std::trunc(d), kHashBuckets));
    return 0; // infinite or NaN
}

int C3dModel::FindVertex(const C3dPoint& point) const
{
    for (int node = m_hashHeads[HashPoint(point)]; node >= 0; node = m_hashNodes[node].next)
    {
        const HashNode& n = m_hashNodes[node];
        if (n.point == point && m_vertices.GetAt(n.index))
            return n.index;
    }
    return -1;
}

void C3dModel::ReportListFull(const char* what)
{
    ErrorMessage("Too many %s: this model holds at most %d", what,
                 CPagedPtrArray<C3dVertex>::kCapacity);
}

int C3dModel::AddVertex(const C3dPoint& point)
{
    const int found = FindVertex(point);
    if (found >= 0)
        return found;

    if (m_vertices.IsFull())
    {
        // One message for the read, not one per vertex that no longer fits.
        if (!m_vertexLimitReported)
            ReportListFull("vertices");
        m_vertexLimitReported = true;
        return -1;
    }
    C3dVertex* vertex = new (std::nothrow) C3dVertex(point);
    if (!vertex || m_vertices.Add(vertex) < 0)
    {
        delete vertex;
        ErrorMessage("m_vertices.Add() failed, Out of Memory");
        return -1;
    }
    const int index = m_vertices.GetSize() - 1;
    const int bucket = HashPoint(point);
    m_hashNodes.push_back({point, index, m_hashHeads[bucket]});
    m_hashHeads[bucket] = static_cast<int>(m_hashNodes.size()) - 1;
    return index;
}

int C3dModel::AddPolygon(C3dPolygon* polygon)
{
    if (!polygon)
        return -1;
    if (!m_currentGroup)
    {
        delete polygon;
        return -1;
    }
    if (m_currentGroup->m_polygons.IsFull())
    {
        delete polygon;
        if (!m_polygonLimitReported)
            ErrorMessage("Too many polygons in group %s: a group holds at most %d",
                         m_currentGroup->m_name.c_str(), CPagedPtrArray<C3dPolygon>::kCapacity);
        m_polygonLimitReported = true;
        return -1;
    }
    const int index = m_currentGroup->m_polygons.Add(polygon);
    if (index < 0)
        delete polygon; // its block could not be allocated
    return index;
}

int C3dModel::AddTriangle(C3dPoint p1, C3dPoint p2, C3dPoint p3)
{
    if (p1 == p2 || p2 == p3 || p3 == p1)
        return 0;
    const int i1 = AddVertex(p1) + 1;
    const int i2 = AddVertex(p2) + 1;
    const int i3 = AddVertex(p3) + 1;
    if (m_vertexLimitReported && (i1 == 0 || i2 == 0 || i3 == 0))
        return 0; // past the vertex limit nothing more fits
    AddPolygon(new (std::nothrow) C3dPolygon(this, i1, i2, i3));
    return 0;
}

int C3dModel::AddQuad(C3dPoint p1, C3dPoint p2, C3dPoint p3, C3dPoint p4)
{
    const int i1 = AddVertex(p1) + 1;
    const int i2 = AddVertex(p2) + 1;
    const int i3 = AddVertex(p3) + 1;
    const int i4 = AddVertex(p4) + 1;
    if (m_vertexLimitReported && (i1 == 0 || i2 == 0 || i3 == 0 || i4 == 0))
        return 0;
    AddPolygon(new (std::nothrow) C3dPolygon(this, i1, i2, i3, i4));
    return 0;
}

void C3dModel::BuildVertexPolygonXRef()
{
    StatusMessage("Creating Vertex/Polygon XRef");
    BeginWait();
    const int vertexCount = m_vertices.GetSize();
    for (int i = 0; i < vertexCount; ++i)
        if (m_vertexPolygons.Add(new (std::nothrow) C3dVertexPolygons) < 0)
            break;
    // Last group first: this order decides which polygon anchors each vertex normal.
    for (int g = m_groups.GetSize() - 1; g >= 0; --g)
    {
        C3dGroup* group = m_groups.GetAt(g);
        if (!group)
            continue;
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
        {
            C3dPolygon* polygon = group->m_polygons.GetAt(p);
            if (!polygon)
                continue;
            for (int corner = 0; corner < polygon->m_count; ++corner)
            {
                const int index = polygon->GetVertexIndex(corner);
                if (index < 0)
                    continue;
                if (C3dVertexPolygons* record = m_vertexPolygons.GetAt(index - 1))
                    record->Add(polygon);
            }
        }
    }
    StatusMessage("Finished Vertex/Polygon XRef");
    EndWait();
}

void C3dModel::RemoveEmptyGroups()
{
    for (int i = m_groups.GetSize() - 1; i >= 0; --i)
    {
        C3dGroup* group = m_groups.GetAt(i);
        if (group && group->m_polygons.GetSize() == 0)
        {
            if (m_currentGroup == group)
                m_currentGroup = nullptr;
            delete group;
            m_groups.RemoveAt(i, 1);
        }
    }
}

void C3dModel::ReleaseVertexHash()
{
    for (int& head : m_hashHeads)
        head = -1;
    m_hashNodes.clear();
    m_hashNodes.shrink_to_fit();
}

void C3dModel::RefreshHashCopies()
{
    for (HashNode& node : m_hashNodes)
        if (const C3dVertex* vertex = m_vertices.GetAt(node.index))
            node.point = *vertex;
}

void C3dModel::SmoothCurrentGroup()
{
    if (m_currentGroup)
        m_currentGroup->m_smooth = 1;
}

void C3dModel::Clear(bool update)
{
    StatusMessage("Clearing All Data");
    BeginWait();
    for (int i = m_vertices.GetSize() - 1; i >= 0; --i)
        delete m_vertices.GetAt(i);
    m_vertices.RemoveAll();
    for (int i = m_groups.GetSize() - 1; i >= 0; --i)
        delete m_groups.GetAt(i);
    m_groups.RemoveAll();
    ReleaseVertexHash();
    for (int i = 0; i < m_vertexPolygons.GetSize(); ++i)
        delete m_vertexPolygons.GetAt(i);
    m_vertexPolygons.RemoveAll();
    for (int i = 0; i < m_vertexNormals.GetSize(); ++i)
        delete m_vertexNormals.GetAt(i);
    m_vertexNormals.RemoveAll();
    m_normalsValid = 0;
    m_currentGroup = nullptr;
    m_zoom = 0.75f;
    m_skyType = 0;
    m_floorType = 0;
    m_vertexLimitReported = false;
    m_polygonLimitReported = false;
    StatusMessage("Clear Data Complete");
    EndWait();
    if (update)
        UpdateViews();
}

long C3dModel::PolygonCount() const
{
    long count = 0;
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (const C3dGroup* group = m_groups.GetAt(i))
            count += group->m_polygons.GetSize();
    return count;
}

std::string C3dModel::InformationText()
{
    const double vertices = m_vertices.GetSize();
    const double groups = m_groups.GetSize();
    const double polygons = static_cast<double>(PolygonCount());
    ComputeRange();
    const float s = m_outputScale;
    char text[kMessageSize];
    std::snprintf(text, sizeof text,
                  "vertices   = %-6.0f\npolygons = %-6.0f\ngroups     = %-6.0f\nxmin = %-6.2f, "
                  "xmax = %-6.2f\nymin = %-6.2f, ymax = %-6.2f\nzmin = %-6.2f, zmax = %-6.2f",
                  vertices, polygons, groups, static_cast<double>(m_minX * s),
                  static_cast<double>(m_maxX * s), static_cast<double>(m_minY * s),
                  static_cast<double>(m_maxY * s), static_cast<double>(m_minZ * s),
                  static_cast<double>(m_maxZ * s));
    return text;
}
