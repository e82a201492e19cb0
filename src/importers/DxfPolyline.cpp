#include "importers/DxfReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dxf
{
namespace
{
DxfPolyline g_polyline;
DxfVertex g_vertex;
DxfBlock g_block;

// The 2D outline; a vertex without code 10 or 20 keeps what its slot held before.
C3dPoint g_outline[kOutlinePoints];

// Mesh vertices by vertex number (slot 0 unused). Only the slots the last vertex list
// filled are valid, however many an earlier, longer list left behind.
std::vector<C3dPoint> g_meshTable;
long g_meshFilled = 0;
std::vector<DxfFaceRecord> g_faces;

constexpr float kThird = 0.33333334f;
constexpr float kPiApprox = 3.14159f;

// Ear clipping is cubic in the worst case (a crescent of 5000 points would take hours), so the
// edge tests spent on one outline are bounded; any outline that fills in seconds is untouched.
constexpr long long kClipWorkLimit = 1000000000;
long long g_clipWork = 0;

float VectorLength(const C3dPoint& v)
{
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return 0.0f;
    return static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z)));
}

float AngleBetween(const C3dPoint& u, const C3dPoint& v)
{
    const float lengths = VectorLength(u) * VectorLength(v);
    if (lengths == 0.0f)
        return 0.0f;
    const float cosine = (u.x * v.x + u.y * v.y + u.z * v.z) / lengths;
    if (!(cosine > -1.0f))
        return kPiApprox;
    if (cosine >= 1.0f)
        return 0.0f;
    return static_cast<float>(std::acos(static_cast<double>(cosine)));
}

C3dPoint Raised(C3dPoint q, float h)
{
    q.z = q.z + h;
    return q;
}

bool SkippedBlock(const char* name)
{
    static const char* const kSkipped[] = {"AME_SOL", "AME_NIL", "AME_FRZ", "AVE_RENDER",
                                           "AME_JNK"};
    if (name[0] == '*')
        return true;
    for (const char* skipped : kSkipped)
        if (std::strcmp(name, skipped) == 0)
            return true;
    return false;
}

// The mesh vertex of a face or cell corner, when the last vertex list filled its slot.
const C3dPoint* MeshVertex(long number)
{
    if (number < 1 || number > g_meshFilled)
        return nullptr;
    return &g_meshTable[static_cast<std::size_t>(number)];
}
} // namespace

bool PointInPolygon(const C3dPoint* points, int count, const C3dPoint& p)
{
    C3dPoint s;
    for (int i = 0; i < count; ++i)
    {
        const C3dPoint u = points[i] - p;
        const C3dPoint v = points[(i + 1) % count] - p;
        C3dPoint w = Cross(u, v);
        const float length = VectorLength(w);
        if (length > 0.0f)
            w = w / length;
        const float angle = AngleBetween(u, v);
        w = {w.x * angle, w.y * angle, w.z * angle};
        s = s + w;
    }
    return VectorLength(s) > kPiApprox;
}

bool ClipEar(C3dPoint* points, int& count, C3dPoint triangle[3])
{
    if (count <= 2)
        return false;
    if (count == 3)
    {
        triangle[0] = points[0];
        triangle[1] = points[1];
        triangle[2] = points[2];
        count = 0;
        return true;
    }
    for (int i = 0; i < count; ++i)
    {
        g_clipWork += 4LL * count; // the centroid test and, at most, the corner tests
        if (g_clipWork > kClipWorkLimit)
            return false;
        const int ib = (i + 1) % count;
        const int ic = (i + 2) % count;
        const C3dPoint corners[3] = {points[i], points[ib], points[ic]};
        const C3dPoint sum = corners[0] + corners[1] + corners[2];
        const C3dPoint centroid(sum.x * kThird, sum.y * kThird, sum.z * kThird);
        if (!PointInPolygon(points, count, centroid))
            continue;
        bool empty = true;
        for (int q = 0; q < count && empty; ++q)
            if (q != i && q != ib && q != ic && PointInPolygon(corners, 3, points[q]))
                empty = false;
        if (!empty)
            continue;
        triangle[0] = corners[0];
        triangle[1] = corners[1];
        triangle[2] = corners[2];
        std::memmove(points + ib, points + ib + 1,
                     static_cast<std::size_t>(count - ib - 1) * sizeof(C3dPoint));
        --count;
        return true;
    }
    return false;
}

void CDxfReader::CountExtrusion(long& k, bool extrusion)
{
    ++k;
    if (k % 10 != 0)
        return;
    if (extrusion)
        m_model.StatusMessage("2d item(%ld): 3d extrusion %ld", m_polylineItem, k);
    else
        m_model.StatusMessage("2d item(%ld): 3d polygon %ld", m_polylineItem, k);
}

void CDxfReader::Extrude2dPolyline(C3dPoint* points, int count)
{
    const float h = m_model.m_extrusionAmount;
    const bool extrude = m_model.m_extrude2dPolylines != 0;
    long k = 0;
    if (extrude)
    {
        for (int i = 0; i < count; ++i)
        {
            const int j = i < count - 1 ? i + 1 : 0; // the last wall closes the outline
            m_model.AddTriangle(points[i], points[j], Raised(points[j], h));
            CountExtrusion(k, true);
            m_model.AddTriangle(points[i], Raised(points[j], h), Raised(points[i], h));
            CountExtrusion(k, true);
        }
    }
    C3dPoint t[3];
    g_clipWork = 0;
    while (ClipEar(points, count, t))
    {
        m_model.AddTriangle(t[0], t[1], t[2]);
        CountExtrusion(k, extrude);
        if (extrude)
        {
            m_model.AddTriangle(Raised(t[0], h), Raised(t[1], h), Raised(t[2], h));
            CountExtrusion(k, true);
        }
    }
    if (g_clipWork > kClipWorkLimit)
        m_model.ErrorMessage("2d item(%ld): outline too complex to fill, %d points left open",
                             m_polylineItem, count);
}

// Vertices keep only x and y; their layer and colour do not change the group.
void CDxfReader::Read2dPolyline()
{
    int count = 0;
    C3dPoint dropped;
    while (!Is("SEQEND") && !AtEnd())
    {
        C3dPoint& p = count < kOutlinePoints ? g_outline[count] : dropped;
        for (;;)
        {
            ReadPair();
            if (m_code == 0 || AtEnd())
                break;
            if (m_code == 10)
                p.x = ToFloat(m_value);
            else if (m_code == 20)
                p.y = ToFloat(m_value);
        }
        p.z = 0.0f;
        if (count < kOutlinePoints)
            ++count;
    }
    Extrude2dPolyline(g_outline, count);
    ++m_polylineItem;
}

void CDxfReader::ReadMeshVertices()
{
    long vertexNumber = 1;
    g_meshFilled = 0;
    g_faces.clear();
    while (!Is("SEQEND") && !AtEnd())
    {
        DxfVertex& v = g_vertex;
        v.colour = -1;
        v.flags = 0;
        v.location = C3dPoint();
        v.numbers[0] = v.numbers[1] = v.numbers[2] = v.numbers[3] = 0;
        v.numberCount = 0;
        ReadRecord(v,
                   [&](int code, const char* value)
                   {
                       if (code == 10 || code == 20 || code == 30)
                       {
                           StoreAxis(v.location, code / 10 - 1, value);
                       }
                       else if (code == 70)
                       {
                           v.flags = ToShort(value);
                       }
                       else if (code >= 71 && code <= 74)
                       {
                           v.numbers[code - 71] = ToInt(value);
                           if (v.numberCount < 5) // any count past 4 makes no face
                               ++v.numberCount;
                       }
                   });
        m_unread = false; // the loop tests the code-0 pair that ended the record
        if (v.flags & 64)
        {
            if (vertexNumber <= kMeshVertices)
            {
                if (g_meshTable.size() <= static_cast<std::size_t>(vertexNumber))
                    g_meshTable.resize(static_cast<std::size_t>(vertexNumber) + 1);
                g_meshTable[static_cast<std::size_t>(vertexNumber)] = v.location;
                g_meshFilled = vertexNumber;
            }
            ++vertexNumber;
        }
        else if ((v.flags & 128) && g_faces.size() < static_cast<std::size_t>(kFaceRecords))
        {
            DxfFaceRecord face;
            std::memcpy(face.numbers, v.numbers, sizeof face.numbers);
            face.numberCount = v.numberCount;
            g_faces.push_back(face);
        }
    }

    for (const DxfFaceRecord& face : g_faces)
    {
        int corners = face.numberCount;
        if (corners == 4 && face.numbers[3] == 0)
            corners = 3; // DXF writes 0 for an absent fourth corner
        if (corners != 3 && corners != 4)
            continue;
        const C3dPoint* p[4] = {};
        bool complete = true;
        for (int i = 0; i < corners; ++i)
        {
            p[i] = MeshVertex(std::labs(static_cast<long>(face.numbers[i])));
            complete = complete && p[i];
        }
        if (!complete)
            continue;
        if (corners == 3)
            m_model.AddTriangle(*p[0], *p[1], *p[2]);
        else
            m_model.AddQuad(*p[0], *p[1], *p[2], *p[3]);
    }
}

void CDxfReader::AddPolygonMesh()
{
    const long m = g_polyline.m;
    const long n = g_polyline.n;
    if (m <= 0 || n <= 0 || m * n > kMeshCells)
        return;
    const long cm = (g_polyline.flags & 1) ? 1 : 0;
    const long cn = (g_polyline.flags & 32) ? 1 : 0;
    auto vertex = [m, n](long a, long b) { return MeshVertex((a % m) * n + (b % n) + 1); };
    for (long j = 1; j < n + cn; ++j)
    {
        for (long i = 1; i < m + cm; ++i)
        {
            const C3dPoint* p1 = vertex(i, j);
            const C3dPoint* p2 = vertex(i - 1, j);
            const C3dPoint* p3 = vertex(i - 1, j - 1);
            const C3dPoint* p4 = vertex(i, j - 1);
            if (p1 && p2 && p3 && p4)
                AddFaceTriangles(*p1, *p2, *p3, *p4);
        }
    }
}

void CDxfReader::ReadPolyline()
{
    DxfPolyline& r = g_polyline;
    r.colour = -1;
    r.verticesFollow = 0;
    r.flags = 0;
    r.m = r.n = 0;
    auto store = [&](int code, const char* value)
    {
        if (code == 66)
            r.verticesFollow = ToShort(value);
        else if (code == 70)
            r.flags = ToShort(value);
        else if (code == 71)
            r.m = ToInt(value);
        else if (code == 72)
            r.n = ToInt(value);
    };
    ReadPair();
    while (m_code != 0 && !AtEnd())
    {
        StoreField(r, store);
        ReadPair();
    }
    if (r.flags == 0 && r.verticesFollow != 0)
        Read2dPolyline();
    else if (r.verticesFollow != 0)
        ReadMeshVertices();
    if (r.flags & 16)
        AddPolygonMesh();
}

void CDxfReader::ReadBlocksSection()
{
    DxfBlock& b = g_block;
    auto store = [&](int code, const char* value)
    {
        if (code == 2)
            CopyText(b.name, value);
        else if (code == 70)
            b.flags = ToShort(value);
        else if (code == 41)
            b.x = ToFloat(value);
        else if (code == 42)
            b.y = ToFloat(value);
        else if (code == 43)
            b.z = ToFloat(value);
    };
    bool done = false;
    do
    {
        ReadPair();
        if (Is("ENDSEC"))
        {
            done = true;
            continue;
        }
        ReadPair();
        while (m_code != 0 && !AtEnd())
        {
            StoreField(b, store);
            ReadPair();
        }
        if (SkippedBlock(b.name))
        {
            while (!Is("ENDBLK") && !AtEnd())
                ReadPair();
        }
        else
        {
            UnreadPair(); // the pair that ended the header is the first entity
            ReadEntities("ENDBLK");
        }
        ReadPair();
        ReadPair();
    } while (!done && !AtEnd());
}
} // namespace dxf
