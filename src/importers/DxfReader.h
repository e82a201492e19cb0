#pragma once

// Shared between the DXF entity reader and its polyline and block half.

#include "importers/LineReader.h"
#include "importers/ReadContext.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dxf
{
constexpr int kTextSize = 256;                // layer, handle and value texts hold 255 characters
constexpr int kMeshVertices = 102000;         // vertex numbers 1 to this; the model's list capacity
constexpr int kOutlinePoints = kMeshVertices; // points kept of one 2D polyline
constexpr int kFaceRecords = 102000;          // polyface face records kept of one mesh
constexpr int kMeshCells = kMeshVertices;     // largest M x N of a polygon mesh
constexpr int kInsertDepth = 16;              // block references within block references
// Polygons and block copies that block references may place in one read: a few references
// to each other can ask for billions of copies, of polygons or of empty blocks.
constexpr long kPlacements = 500000;

// Every entity record starts with these; 8 and 62 select the group as they are read.
struct DxfEntity
{
    char layer[kTextSize];
    char handle[kTextSize];
    short colour;
};

struct DxfFace : DxfEntity
{
    C3dPoint corner[4];
};

struct DxfCircle : DxfEntity
{
    C3dPoint centre;
    float radius;
    float thickness;
    C3dPoint extrusion;
};

struct DxfInsert : DxfEntity
{
    short attributesFollow;
    char blockName[kTextSize];
    C3dPoint insertion;
    C3dPoint scale;
    float rotation; // degrees
    short columns, rows;
    float columnSpacing, rowSpacing;
    C3dPoint extrusion;
};

struct DxfPolyline : DxfEntity
{
    short verticesFollow;
    short flags;
    int m, n;           // vertex counts in the M and N directions
    float elevation;    // 30: a 2D outline's height in its plane
    C3dPoint extrusion; // 210/220/230: the normal of that plane
};

struct DxfLwPolyline : DxfEntity
{
    short flags;
    float elevation; // 38
    float thickness; // 39: the height of the walls where it is not 0
    C3dPoint extrusion;
};

// A LWPOLYLINE vertex: 10/20 and the bulge 42 of the segment that starts there.
struct DxfLwVertex
{
    float x, y;
    float bulge;
};

struct DxfVertex : DxfEntity
{
    C3dPoint location;
    short flags;
    int numbers[4]; // face vertex numbers of codes 71 to 74; negative marks an invisible edge
    short numberCount;
};

struct DxfBlock : DxfEntity
{
    char name[kTextSize];
    short flags;
    C3dPoint base; // the point of the block that an INSERT puts at its insertion point
};

struct DxfFaceRecord
{
    int numbers[4];
    short numberCount;
};

// Reads text as the file's number fields are converted.
short ToShort(const char* text);
int ToInt(const char* text);
float ToFloat(const char* text);
inline short ToShort(const std::string& text)
{
    return ToShort(text.c_str());
}
inline int ToInt(const std::string& text)
{
    return ToInt(text.c_str());
}
float ToFloat(const std::string& text);

// Stores a coordinate value into x, y or z (axis 0, 1, 2).
void StoreAxis(C3dPoint& p, int axis, const std::string& value);
void CopyText(char (&to)[kTextSize], const char* from);
inline void CopyText(char (&to)[kTextSize], const std::string& from)
{
    CopyText(to, from.c_str());
}

// The pairs of a binary DXF file (after its sentinel), each value given as the text form
// writes it, so that every entity rule reads both forms alike. Group codes take one byte
// (255 then two more) in drawings of R12 and before, two bytes since; values take the
// type their code gives: 16-, 32- and 64-bit integers, doubles, one-byte flags,
// length-prefixed binary chunks (given as hexadecimal) and null-terminated text.
class CDxfBinaryPairs
{
public:
    static constexpr char kSentinel[] = "AutoCAD Binary DXF\r\n\x1a"; // and a null: 22 bytes
    static constexpr std::size_t kSentinelSize = 22;

    // `bytes` is read from just past the sentinel.
    explicit CDxfBinaryPairs(CLineReader& bytes);
    // False at the end of the file, or where it ends within a pair: that pair is not read.
    bool Next(short& code, std::string& value);
    // Two for each pair read, as the text form counts its lines; messages name no line, as
    // the file has none.
    long Lines() const { return m_lines; }

private:
    bool TakeCode(short& code);
    bool TakeText(std::string& value);
    bool TakeFixed(void* to, std::size_t size);

    CLineReader& m_bytes;
    bool m_wideCodes = true;
    long m_lines = 0;
};

// An entity's own coordinate system, given by its extrusion direction (normalised; none or
// a zero one is the drawing's z) and the arbitrary-axis rule of the format.
class COcs
{
public:
    explicit COcs(const C3dPoint& extrusion);
    bool IsDrawing() const { return m_drawing; } // the drawing's own axes
    // In double, then narrowed; the drawing's own axes give the point back as it is.
    C3dPoint ToDrawing(const C3dPoint& p) const;

private:
    bool m_drawing = true;
    double m_ax[3] = {1, 0, 0}, m_ay[3] = {0, 1, 0}, m_n[3] = {0, 0, 1};
};

// Arcs of LWPOLYLINE outlines, given by a bulge: the tangent of a quarter of the arc's angle,
// positive where it turns counter-clockwise. They are drawn in segments no farther than
// kArcTolerance of their radius from the true arc; where an outline's arcs would add more than
// kArcPoints points, all of its segments are made longer alike, since filling an outline grows
// with the cube of its points where it crosses itself.
constexpr double kArcTolerance = 0.001;
constexpr int kArcPoints = 1024;
// The angle of the arc from a to b, or 0 where the bulge or the chord gives none to draw.
double ArcAngle(const C3dPoint& a, const C3dPoint& b, double bulge);
// The points strictly between a and b, in segments of at most `step` radians, appended to `to`.
void AppendArc(std::vector<C3dPoint>& to, const C3dPoint& a, const C3dPoint& b, double bulge,
               double step);

// An affine map of block coordinates into the drawing: x' = m x + t, in double.
struct CDxfPlacement
{
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    C3dPoint Apply(const C3dPoint& p) const;
    CDxfPlacement Then(const CDxfPlacement& outer) const; // this map, then outer
};

// What a block definition draws, kept to be drawn again wherever an INSERT places it.
struct CDxfBlockDefinition
{
    enum class Kind
    {
        Group,    // select group `groups[index]`
        Triangle, // corners p[0..2]
        Quad,     // corners p[0..3]
        Insert,   // place `inserts[index]`
    };
    struct Step
    {
        Kind kind;
        int index;
        C3dPoint p[4];
    };
    struct Group
    {
        std::string name; // empty: the group named after its colour
        short colour;
    };
    C3dPoint base;
    std::vector<Step> steps;
    std::vector<Group> groups;
    std::vector<DxfInsert> inserts;
};

// One read of one file: every record, table and block lives in the reader, so nothing
// carries over from one read to the next and reads may run side by side. Within a read,
// fields an entity omits keep the values of the previous entity of its kind.
class CDxfReader
{
public:
    explicit CDxfReader(CReadContext& model) : m_model(model) {}
    void Read(std::FILE* file);

private:
    // Pairs: a code line and a value line.
    void ReadPair();
    void UnreadPair() { m_unread = true; }
    bool AtEnd() const { return m_eof; }
    bool Is(std::string_view name) const { return m_value == name; }
    bool NextLine();
    void ReadTextPair();

    // Entities.
    void ReadEntities(std::string_view terminator);
    // Stores one pair of an entity record; 8 and 62 select the group.
    template <typename Store> void StoreField(DxfEntity& record, Store& store);
    // Reads pairs up to the code-0 pair that begins the next record, then unreads it.
    template <typename Store> void ReadRecord(DxfEntity& record, Store store);
    void SelectDxfGroup(short colourNumber, char* layer);
    void AddFaceTriangles(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3,
                          const C3dPoint& p4);
    void ReadInsert();

    // What entities draw goes to the model, or into the block being defined.
    void UseGroup(const std::string& name, short colour);
    void AddTriangle(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3);
    void AddQuad(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3, const C3dPoint& p4);
    void PlaceInsert(const DxfInsert& insert, const CDxfPlacement& outer, int depth);
    void PlaceBlock(const CDxfBlockDefinition& block, const CDxfPlacement& placement, int depth);
    bool MayPlace();

    // Polylines and blocks.
    void ReadPolyline();
    void Read2dPolyline();
    void ReadLwPolyline();
    void ReadMesh();
    void ReadMeshVertices();
    void AddPolygonMesh();
    // Walls of the given height (in the outline's z), floor and roof, placed by the system.
    void Extrude2dPolyline(const C3dPoint* points, int count, float height, const COcs& ocs);
    void CountExtrusion(long& k, bool extrusion);
    void ReadBlocksSection();
    const C3dPoint* MeshVertex(long number) const;

    CReadContext& m_model;
    std::unique_ptr<CLineReader> m_lines;
    std::unique_ptr<CDxfBinaryPairs> m_binary; // set for a binary file
    bool m_eof = false;
    int m_untilStatus = 100; // lines to the next "Reading Line#"

    short m_code = 0;
    std::string m_value;
    bool m_unread = false;
    long m_polylineItem = 1;

    // The records of the entities, as the last entity of each kind left them.
    DxfFace m_face = {};
    DxfCircle m_circle = {};
    DxfInsert m_insert = {};
    DxfPolyline m_polyline = {};
    DxfLwPolyline m_lwPolyline = {};
    DxfEntity m_mesh = {}; // layer and colour
    DxfVertex m_vertex = {};
    DxfBlock m_block = {};

    // The 2D outline; a vertex without code 10 or 20 keeps what its slot held before.
    std::vector<C3dPoint> m_outline;
    std::vector<DxfLwVertex> m_lwVertices;
    // The corners of the outline being extruded, floor then roof, placed and numbered as used.
    struct Corner
    {
        C3dPoint point;
        bool known = false;
        int vertex = 0; // 1-based; 0 until looked up
    };
    std::vector<Corner> m_corners;
    bool m_subdivisionReported = false;
    // Mesh vertices by vertex number (slot 0 unused). Only the slots the last vertex list
    // filled are valid, however many an earlier, longer list left behind.
    std::vector<C3dPoint> m_meshTable;
    long m_meshFilled = 0;
    std::vector<DxfFaceRecord> m_faces;

    // Blocks by name; while one is read, what its entities draw goes into it.
    std::map<std::string, CDxfBlockDefinition> m_blocks;
    CDxfBlockDefinition* m_defining = nullptr;
    long m_placed = 0; // polygons and block copies placed by INSERTs in this read
    bool m_tooDeepReported = false;

    // SelectDxfGroup's last groups, valid within this read, and the layer and colour each was
    // named from: the same two give the same name without formatting it again. Two, as an
    // entity's layer usually comes before its colour and selects a group for the default
    // colour first.
    struct NamedGroup
    {
        char layer[kTextSize] = {};
        short colour = -1;
        C3dGroup* group = nullptr;
    };
    std::string m_lastName;
    NamedGroup m_named[2];
    C3dGroup* m_lastGroup = nullptr;
};
template <typename Store> void CDxfReader::StoreField(DxfEntity& record, Store& store)
{
    switch (m_code)
    {
    case 8:
        CopyText(record.layer, m_value);
        SelectDxfGroup(record.colour, record.layer);
        break;
    case 5:
        CopyText(record.handle, m_value);
        break;
    case 62:
        record.colour = ToShort(m_value);
        SelectDxfGroup(record.colour, record.layer);
        break;
    default:
        store(m_code, m_value);
        break;
    }
}

template <typename Store> void CDxfReader::ReadRecord(DxfEntity& record, Store store)
{
    for (;;)
    {
        ReadPair();
        if (m_code == 0 || AtEnd())
            break;
        StoreField(record, store);
    }
    UnreadPair();
}
} // namespace dxf
