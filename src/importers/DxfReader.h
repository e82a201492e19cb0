#pragma once

// Shared between the DXF entity reader and its polyline and block half.

#include "model/C3dModel.h"

#include <cstdio>
#include <vector>

namespace dxf
{
constexpr int kTextSize = 256;                // layer, handle and value texts hold 255 characters
constexpr int kMeshVertices = 102000;         // vertex numbers 1 to this; the model's list capacity
constexpr int kOutlinePoints = kMeshVertices; // points kept of one 2D polyline
constexpr int kFaceRecords = 102000;          // polyface face records kept of one mesh
constexpr int kMeshCells = kMeshVertices;     // largest M x N of a polygon mesh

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
    float rotation;
    short columns, rows;
    float columnSpacing, rowSpacing;
};

struct DxfPolyline : DxfEntity
{
    short verticesFollow;
    short flags;
    int m, n; // vertex counts in the M and N directions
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
    float x, y, z; // codes 41, 42, 43, unused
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

// Stores a coordinate value into x, y or z (axis 0, 1, 2).
void StoreAxis(C3dPoint& p, int axis, const char* value);
void CopyText(char (&to)[kTextSize], const char* from);

// One read of one file. The entity records and working tables live for the whole program,
// so fields an entity omits keep the values of the previous one, also across reads.
class CDxfReader
{
public:
    explicit CDxfReader(C3dModel& model) : m_model(model) {}
    void Read(std::FILE* file);

private:
    // Pairs.
    void ReadPair();
    void UnreadPair() { m_unread = true; }
    bool AtEnd() const { return m_eof; }
    bool Is(const char* name) const;
    void CountLine();
    void ReadCode();
    void ReadValue();
    int SkipSpace(); // the first character after white space, or EOF
    int Peek();
    int PeekSecond();

    // Entities.
    void ReadEntities(const char* terminator);
    // Stores one pair of an entity record; 8 and 62 select the group.
    template <typename Store> void StoreField(DxfEntity& record, Store& store);
    // Reads pairs up to the code-0 pair that begins the next record, then unreads it.
    template <typename Store> void ReadRecord(DxfEntity& record, Store store);
    void SelectDxfGroup(short colourNumber, char* layer);
    void AddFaceTriangles(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3,
                          const C3dPoint& p4);
    void ReadInsert();

    // Polylines and blocks.
    void ReadPolyline();
    void Read2dPolyline();
    void ReadMeshVertices();
    void AddPolygonMesh();
    void Extrude2dPolyline(const C3dPoint* points, int count);
    void CountExtrusion(long& k, bool extrusion);
    void ReadBlocksSection();

    C3dModel& m_model;
    std::FILE* m_file = nullptr;
    char m_buffer[1 << 16];
    const char* m_pos = m_buffer;
    const char* m_end = m_buffer;
    bool m_eof = false;

    short m_code = 0;
    char m_value[kTextSize] = {};
    bool m_unread = false;
    long m_lineCount = 0;
    long m_polylineItem = 1;

    // SelectDxfGroup's last group, valid within this read, and the layer and colour it was
    // named from: the same two give the same name without formatting it again.
    char m_lastName[kTextSize] = {};
    char m_lastLayer[kTextSize] = {};
    short m_lastColour = -1;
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
