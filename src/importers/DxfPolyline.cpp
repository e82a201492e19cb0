/*
 * Reads the polyline entities, the MESH entity and the BLOCKS section of a DXF, and turns outlines
 * and meshes into triangles. ReadPolyline stores the header, then passes the vertex records to
 * Read2dPolyline or ReadMeshVertices by its flags. Both outline readers fill m_outline and end in
 * Extrude2dPolyline, while AddPolygonMesh works from the vertex table that ReadMeshVertices leaves
 * behind. The record structs and tables are members used again for each entity, so each reader
 * resets what it relies on. While ReadBlocksSection has m_defining set, the outline triangles go
 * through AddTriangle instead of straight into the model.
 */
#include "importers/DxfReader.h"
#include "importers/EarClipper.h"
#include "importers/LineReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace dxf
{
namespace
{
C3dPoint Raised(C3dPoint q, float h)
{
    q.z = q.z + h;
    return q;
}

// Names are compared with their case. Those starting with * are passed over whatever follows.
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

} // namespace

// The mesh vertex of a face or cell corner, when the last vertex list filled its slot.
const C3dPoint* CDxfReader::MeshVertex(long number) const
{
    // Slot 0 is unused, as DXF counts vertices from 1. The test is against m_meshFilled and not
    // the table's size, because the table keeps its slots, with their old points, from one list to
    // the next.
    if (number < 1 || number > m_meshFilled)
        return nullptr;
    return &m_meshTable[static_cast<std::size_t>(number)];
}

void CDxfReader::CountExtrusion(long& k, bool extrusion)
{
    // k counts the triangles of one item, dropped ones included; every tenth updates the status
    // line.
    ++k;
    if (k % 10 != 0)
        return;
    if (extrusion)
        m_model.StatusMessage("2d item(%ld): 3d extrusion %ld", m_polylineItem, k);
    else
        m_model.StatusMessage("2d item(%ld): 3d polygon %ld", m_polylineItem, k);
}

// Each corner's vertex is looked up once, where AddTriangle would first look it up: the same
// vertices in the same order, as a later look-up of a point finds the vertex the first found.
void CDxfReader::Extrude2dPolyline(const C3dPoint* points, int count, float h, const COcs& ocs)
{
    const bool extrude = m_model.m_extrude2dPolylines != 0;
    // The bottom corners take slots 0 to count - 1, the top ones count to 2 * count - 1. With 4
    // points, the top of corner 1 is slot 5.
    m_corners.assign(static_cast<std::size_t>(count) * (extrude ? 2 : 1), Corner());
    auto corner = [&](int i, bool top) -> Corner&
    {
        Corner& c = m_corners[static_cast<std::size_t>(top ? count + i : i)];
        if (!c.known)
        {
            // The height is added in the polyline's own system, before the change to drawing
            // coordinates, so that the walls follow the extrusion direction and not the drawing's
            // z.
            const C3dPoint p = top ? Raised(points[i], h) : points[i];
            c.point = ocs.IsDrawing() ? p : ocs.ToDrawing(p);
            c.known = true;
        }
        return c;
    };
    auto vertex = [this](Corner& c)
    {
        // 0 means not looked up yet. AddVertex counts from 0 and polygons from 1, hence the + 1.
        if (c.vertex == 0)
            c.vertex = m_model.AddVertex(c.point) + 1;
        return c.vertex;
    };
    auto add = [&](Corner& a, Corner& b, Corner& c)
    {
        if (m_defining)
        {
            AddTriangle(a.point, b.point, c.point);
            return;
        }
        if (a.point == b.point || b.point == c.point || c.point == a.point)
            return; // as AddTriangle drops it
        // Separate initialisers run from left to right, which fixes the order in which new
        // vertices are numbered. As arguments of one call, their order would be left to the
        // compiler.
        const int i1 = vertex(a), i2 = vertex(b), i3 = vertex(c);
        m_model.AddPolygon(C3dPolygon(&m_model.m_model, i1, i2, i3));
    };
    // Works out the points of all corners before the first triangle. Corner::vertex stays 0 here,
    // so the numbers are still taken in the order in which add meets the corners.
    if (!m_defining)
        for (int i = 0; i < count; ++i)
        {
            m_model.m_model.PrefetchVertex(corner(i, false).point);
            if (extrude)
                m_model.m_model.PrefetchVertex(corner(i, true).point);
        }
    long k = 0;
    if (extrude)
    {
        // Each side of the outline becomes a wall of two triangles that share the diagonal from
        // bottom i to top j: a square gives 8. A single point makes j equal to i, and both
        // triangles are dropped for their equal corners.
        for (int i = 0; i < count; ++i)
        {
            const int j = i < count - 1 ? i + 1 : 0; // the last wall closes the outline
            add(corner(i, false), corner(j, false), corner(j, true));
            CountExtrusion(k, true);
            add(corner(i, false), corner(j, true), corner(i, true));
            CountExtrusion(k, true);
        }
    }
    // The ears are indices into the flat, unraised points, so one clipping serves both the bottom
    // and the top.
    for (const CEarTriangle& e : ClipEars(points, count))
    {
        add(corner(e[0], false), corner(e[1], false), corner(e[2], false));
        CountExtrusion(k, extrude);
        if (extrude)
        {
            add(corner(e[0], true), corner(e[1], true), corner(e[2], true));
            CountExtrusion(k, true);
        }
    }
}

// Vertices keep only x and y, at the polyline's elevation; their layer and colour do not
// change the group. A spline-fit polyline (flag 4) is drawn through its spline vertices: the
// control points of its frame (vertex flag 16) are left out.
void CDxfReader::Read2dPolyline()
{
    // On entry the current pair is the code 0 that ended the POLYLINE header. Each turn of the
    // outer loop reads one record, up to the next code 0.
    const bool splineFit = (m_polyline.flags & 4) != 0;
    int count = 0;
    C3dPoint dropped;
    while (!Is("SEQEND") && !AtEnd())
    {
        // m_outline only grows here, so count and not its size tells how many points belong to
        // this polyline. Vertices past kOutlinePoints are read into dropped, which keeps the
        // reading in step up to SEQEND.
        if (count < kOutlinePoints && m_outline.size() <= static_cast<std::size_t>(count))
            m_outline.resize(static_cast<std::size_t>(count) + 1);
        C3dPoint& p = count < kOutlinePoints ? m_outline[static_cast<std::size_t>(count)] : dropped;
        short flags = 0;
        for (;;)
        {
            ReadPair();
            if (m_code == 0 || AtEnd())
                break;
            if (m_code == 10)
                p.x = ToFloat(m_value);
            else if (m_code == 20)
                p.y = ToFloat(m_value);
            else if (m_code == 70)
                flags = ToShort(m_value);
        }
        p.z = m_polyline.elevation;
        // A control point of the frame leaves count as it is, so the next vertex writes over its
        // slot.
        if (count < kOutlinePoints && !(splineFit && (flags & 16)))
            ++count;
    }
    Extrude2dPolyline(m_outline.data(), count, m_model.m_extrusionAmount,
                      COcs(m_polyline.extrusion));
    ++m_polylineItem;
}

// Filled and extruded as a 2D POLYLINE is; bulges become arcs, widths are not drawn.
void CDxfReader::ReadLwPolyline()
{
    // The record is used again for each LWPOLYLINE: a code the file leaves out must give these
    // defaults, not the values of the one before.
    DxfLwPolyline& r = m_lwPolyline;
    r.colour = -1;
    r.flags = 0;
    r.elevation = r.thickness = 0.0f;
    r.extrusion = {0.0f, 0.0f, 1.0f};
    std::vector<DxfLwVertex>& vertices = m_lwVertices;
    vertices.clear();
    ReadRecord(r,
               [&](int code, const std::string& value)
               {
                   switch (code)
                   {
                   case 70:
                       r.flags = ToShort(value);
                       break;
                   case 38:
                       r.elevation = ToFloat(value);
                       break;
                   case 39:
                       r.thickness = ToFloat(value);
                       break;
                   case 210:
                   case 220:
                   case 230:
                       // 210, 220 and 230 become axis 0, 1 and 2.
                       StoreAxis(r.extrusion, code / 10 - 21, value);
                       break;
                   // Code 10 opens a vertex; the 20 and 42 that follow belong to the last one
                   // opened, and are ignored when there is none.
                   case 10:
                       if (vertices.size() < static_cast<std::size_t>(kOutlinePoints))
                           vertices.push_back({ToFloat(value), 0.0f, 0.0f});
                       break;
                   case 20:
                       if (!vertices.empty())
                           vertices.back().y = ToFloat(value);
                       break;
                   case 42:
                       if (!vertices.empty())
                           vertices.back().bulge = ToFloat(value);
                       break;
                   default:
                       break;
                   }
               });
    // A point repeated at once, or the first repeated at the end, adds no corner.
    std::size_t n = vertices.size();
    // Stops at one vertex, so an outline whose points are all equal keeps a corner.
    while (n > 1 && vertices[n - 1].x == vertices[0].x && vertices[n - 1].y == vertices[0].y)
        --n;
    const bool closed = (r.flags & 1) != 0;
    auto corner = [&](std::size_t i)
    { return C3dPoint(vertices[i].x, vertices[i].y, r.elevation); };
    // The bulge of a vertex bends the side to the next one. The last vertex has such a side, back
    // to the first, only in a closed polyline; an open one is still filled, with a straight edge
    // there.
    auto arcEnd = [&](std::size_t i) { return i + 1 < n ? i + 1 : 0; };
    auto hasArc = [&](std::size_t i) { return i + 1 < n || (closed && n > 1); };
    // The angle whose arc rises kArcTolerance of the radius above its chord. A tolerance of 0.01
    // would give 2 * acos(0.99), about 0.283 radians.
    double step = 2 * std::acos(1 - kArcTolerance);
    double wanted = 0; // the points the arcs would add at that step
    // An arc cut into k pieces adds k - 1 points between its ends. At a step of 0.283 a quarter
    // circle, 1.571, takes 6 pieces and adds 5 points. A straight side has angle 0 and adds none.
    for (std::size_t i = 0; i < n; ++i)
        if (hasArc(i))
            if (const double angle = ArcAngle(corner(i), corner(arcEnd(i)), vertices[i].bulge))
                wanted += std::ceil(std::fabs(angle) / step) - 1;
    // Coarsens all arcs alike to bring their points down to about kArcPoints: if they want twice
    // as many, the step doubles.
    if (wanted > kArcPoints)
        step *= wanted / kArcPoints;
    m_outline.clear();
    for (std::size_t i = 0; i < n && m_outline.size() < std::size_t(kOutlinePoints); ++i)
    {
        const C3dPoint p = corner(i);
        if (!m_outline.empty() && m_outline.back().x == p.x && m_outline.back().y == p.y)
            continue;
        m_outline.push_back(p);
        if (hasArc(i))
            AppendArc(m_outline, p, corner(arcEnd(i)), vertices[i].bulge, step);
    }
    // The loop tests the size only before each vertex, so the last arc can run past the limit.
    if (m_outline.size() > std::size_t(kOutlinePoints))
        m_outline.resize(std::size_t(kOutlinePoints));
    // A thickness of its own goes before the general extrusion amount. Either one counts only
    // while extruding is switched on.
    const float height = r.thickness != 0.0f ? r.thickness : m_model.m_extrusionAmount;
    Extrude2dPolyline(m_outline.data(), static_cast<int>(m_outline.size()), height,
                      COcs(r.extrusion));
    ++m_polylineItem;
}

// The level-0 cage of a subdivision mesh: its vertices (92, then 10/20/30 each), and its face
// list (93 entries of 90: each face's corner count, then its 0-based vertex numbers). Edges,
// creases and overridden properties, which follow, are passed over.
void CDxfReader::ReadMesh()
{
    DxfEntity& r = m_mesh;
    r.colour = -1;
    // The parts stand in file order and part only moves forward, so part <= Part::Vertices means
    // that the face list has not begun. This matters because the same codes can return later with
    // another meaning.
    enum class Part
    {
        Header,
        Vertices,
        Faces,
        Rest,
    } part = Part::Header;
    std::vector<C3dPoint> points;
    std::vector<long> faces;
    long facesLeft = 0;
    long level = 0;
    ReadRecord(r,
               [&](int code, const std::string& value)
               {
                   if (part == Part::Header && code == 91)
                       level = ToLong(value.c_str());
                   else if (part <= Part::Vertices && code == 10)
                   {
                       part = Part::Vertices;
                       points.push_back({ToFloat(value), 0.0f, 0.0f});
                   }
                   else if (part == Part::Vertices && (code == 20 || code == 30))
                       StoreAxis(points.back(), code / 10 - 1, value);
                   else if (part <= Part::Vertices && code == 93)
                   {
                       // The count only says when to stop. faces grows with the entries actually
                       // found, so a huge count reserves nothing; zero or less leaves the mesh
                       // without faces.
                       facesLeft = ToLong(value.c_str());
                       part = facesLeft > 0 ? Part::Faces : Part::Rest;
                   }
                   else if (part == Part::Faces && code == 90)
                   {
                       faces.push_back(ToLong(value.c_str()));
                       if (--facesLeft == 0)
                           part = Part::Rest;
                   }
                   else if (part == Part::Faces)
                       part = Part::Rest; // a list cut short
               });
    // Told once per reader, however many meshes have a higher level.
    if (level > 0 && !m_subdivisionReported)
    {
        m_subdivisionReported = true;
        m_model.InfoMessage("MESH subdivision levels above 0 are not computed: the meshes are "
                            "read as their level-0 faces");
    }
    std::vector<C3dPoint> corners;
    // The list runs on without separators: 4 0 1 2 3 3 0 1 4 is a quad and then a triangle. i has
    // to end each turn on the next face's corner count.
    for (std::size_t i = 0; i < faces.size();)
    {
        const long count = faces[i++];
        // A count that is negative or runs past the list leaves no way to find the next face, so
        // the rest is given up; the faces before it stay.
        if (count < 0 || static_cast<unsigned long>(count) > faces.size() - i)
            break;
        corners.clear();
        bool complete = true;
        for (long k = 0; k < count; ++k)
        {
            // Read even after a bad number, so that i still moves past the whole face. Only that
            // face is then left out.
            const long number = faces[i++];
            complete = complete && number >= 0 && static_cast<std::size_t>(number) < points.size();
            if (complete)
                corners.push_back(points[static_cast<std::size_t>(number)]);
        }
        if (!complete || count < 3)
            continue;
        if (count == 3)
            AddTriangle(corners[0], corners[1], corners[2]);
        else if (count == 4)
            AddQuad(corners[0], corners[1], corners[2], corners[3]);
        else
            for (const CEarTriangle& e : ClipEars(corners.data(), static_cast<int>(count)))
                AddTriangle(corners[e[0]], corners[e[1]], corners[e[2]]);
    }
}

// Reads the VERTEX records of a polygon mesh or polyface mesh up to SEQEND. Positions go into
// m_meshTable, numbered in the order they come; face records are held in m_faces and resolved
// after the loop, when all positions are known. The table and m_meshFilled remain for
// AddPolygonMesh.
void CDxfReader::ReadMeshVertices()
{
    long vertexNumber = 1;
    m_meshFilled = 0;
    m_faces.clear();
    while (!Is("SEQEND") && !AtEnd())
    {
        DxfVertex& v = m_vertex;
        v.colour = -1;
        v.flags = 0;
        v.location = C3dPoint();
        v.numbers[0] = v.numbers[1] = v.numbers[2] = v.numbers[3] = 0;
        v.numberCount = 0;
        ReadRecord(v,
                   [&](int code, const std::string& value)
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
        // Flag 64 is tested first because the positions of a polyface mesh carry 128 as well: 192
        // is a position, 128 alone a face.
        if (v.flags & 64)
        {
            if (vertexNumber <= kMeshVertices)
            {
                if (m_meshTable.size() <= static_cast<std::size_t>(vertexNumber))
                    m_meshTable.resize(static_cast<std::size_t>(vertexNumber) + 1);
                m_meshTable[static_cast<std::size_t>(vertexNumber)] = v.location;
                m_meshFilled = vertexNumber;
            }
            // Counts on past kMeshVertices. Numbers beyond the table exceed m_meshFilled, and
            // MeshVertex answers them with null.
            ++vertexNumber;
        }
        else if ((v.flags & 128) && m_faces.size() < static_cast<std::size_t>(kFaceRecords))
        {
            DxfFaceRecord face;
            std::memcpy(face.numbers, v.numbers, sizeof face.numbers);
            face.numberCount = v.numberCount;
            m_faces.push_back(face);
        }
    }

    long faceNumber = 0;
    for (const DxfFaceRecord& face : m_faces)
    {
        ++faceNumber;
        int corners = face.numberCount;
        if (corners == 4 && face.numbers[3] == 0)
            corners = 3; // DXF writes 0 for an absent fourth corner
        if (corners != 3 && corners != 4)
            continue;
        const C3dPoint* p[4] = {};
        bool complete = true;
        for (int i = 0; i < corners; ++i)
        {
            // DXF makes a vertex number negative when the edge that starts there is invisible: -3
            // still names vertex 3.
            p[i] = MeshVertex(std::labs(static_cast<long>(face.numbers[i])));
            // Only the first missing corner of a face is reported.
            if (!p[i] && complete) // refused, or left out when reading partially
                m_model.PolygonNamesNoPoint(
                    faceNumber, std::labs(static_cast<long>(face.numbers[i])), m_meshFilled);
            complete = complete && p[i];
        }
        if (!complete)
            continue;
        if (corners == 3)
            AddTriangle(*p[0], *p[1], *p[2]);
        else
            AddQuad(*p[0], *p[1], *p[2], *p[3]);
    }
}

// Needs the table that ReadMeshVertices has just filled for this polyline.
void CDxfReader::AddPolygonMesh()
{
    const long m = m_polyline.m;
    const long n = m_polyline.n;
    if (m <= 0 || n <= 0 || m * n > kMeshCells)
        return;
    // Flag 1 closes the mesh in the m direction, 32 in the n direction. Each adds one more strip
    // of cells, from the last line back to the first.
    const long cm = (m_polyline.flags & 1) ? 1 : 0;
    const long cn = (m_polyline.flags & 32) ? 1 : 0;
    // The vertices come as m runs of n. For m = 3 and n = 4, (2, 1) is vertex 2 * 4 + 1 + 1 = 10,
    // and in a closed mesh (3, 1) wraps to (0, 1), vertex 2.
    auto vertex = [this, m, n](long a, long b) { return MeshVertex((a % m) * n + (b % n) + 1); };
    // A mesh of 3 by 4 has 2 * 3 = 6 cells when open and 3 * 4 = 12 when closed both ways. A cell
    // that lacks a vertex is left out without a message.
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
    DxfPolyline& r = m_polyline;
    r.colour = -1;
    r.verticesFollow = 0;
    r.flags = 0;
    r.m = r.n = 0;
    r.elevation = 0.0f;
    r.extrusion = {0.0f, 0.0f, 1.0f};
    auto store = [&](int code, const std::string& value)
    {
        if (code == 30)
            r.elevation = ToFloat(value);
        else if (code == 210 || code == 220 || code == 230)
            StoreAxis(r.extrusion, code / 10 - 21, value);
        else if (code == 66)
            r.verticesFollow = ToShort(value);
        else if (code == 70)
            r.flags = ToShort(value);
        else if (code == 71)
            r.m = ToInt(value);
        else if (code == 72)
            r.n = ToInt(value);
    };
    ReadPair();
    // Ends on the code 0 of the next record, which the vertex readers below test first.
    while (m_code != 0 && !AtEnd())
    {
        StoreField(r, store);
        ReadPair();
    }
    // Open or closed (1), curve-fit (2), spline-fit (4), its linetype drawn along it (128).
    if ((r.flags & ~(1 | 2 | 4 | 128)) == 0 && r.verticesFollow != 0)
        Read2dPolyline();
    else if (r.verticesFollow != 0)
        ReadMeshVertices();
    // Flag 16 marks a polygon mesh, whose cells come from the order of the vertices and not from
    // face records.
    if (r.flags & 16)
        AddPolygonMesh();
}

// Each BLOCK starts afresh; ENDBLK carries pairs of its own (R13 and later: handles, class
// markers, a layer), passed over up to the next code 0. The entities of a block are kept to
// be drawn where INSERTs place them, or drawn where they stand with the in-place rule.
void CDxfReader::ReadBlocksSection()
{
    DxfBlock& b = m_block;
    auto store = [&b](int code, const std::string& value)
    {
        if (code == 2)
            CopyText(b.name, value);
        else if (code == 70)
            b.flags = ToShort(value);
        else if (code == 10 || code == 20 || code == 30)
            StoreAxis(b.base, code / 10 - 1, value);
    };
    ReadPair();
    while (!Is("ENDSEC") && !AtEnd())
    {
        if (!Is("BLOCK"))
        {
            ReadPair();
            continue;
        }
        b.colour = -1;
        b.name[0] = '\0';
        b.flags = 0;
        b.base = C3dPoint();
        ReadPair();
        while (m_code != 0 && !AtEnd())
        {
            StoreField(b, store);
            ReadPair();
        }
        if (SkippedBlock(b.name))
        {
            // The pairs are still read, so that the section goes on behind this block's ENDBLK.
            while (!Is("ENDBLK") && !AtEnd())
                ReadPair();
        }
        else
        {
            if (!m_model.m_dxfBlocksInPlace)
            {
                // A name defined again replaces the earlier definition. m_defining points at this
                // entry, so it must stay in place until the pointer is cleared.
                CDxfBlockDefinition& definition = m_blocks[b.name];
                definition = CDxfBlockDefinition();
                definition.base = b.base;
                m_defining = &definition;
            }
            UnreadPair(); // the pair that ended the header is the first entity
            ReadEntities("ENDBLK");
            // Left set, it would send the entities read later into this block.
            m_defining = nullptr;
        }
        // The current pair is ENDBLK, itself a code 0, so one pair has to be read before the test;
        // a plain while loop would stop at once.
        do
            ReadPair();
        while (m_code != 0 && !AtEnd());
    }
}
} // namespace dxf
