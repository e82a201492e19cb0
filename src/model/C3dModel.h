#pragma once

#include "model/Attributes.h"
#include "model/CPagedPtrArray.h"
#include "model/Messages.h"
#include "model/Tables.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class C3dModel;

// A POV-Ray camera that sees the model as a view of it does. `turn` carries the model's
// coordinates into the view's frame (x right, y up, z away from the eye at z = -2); a picture
// plane at distance 1 spans `right` across and `up` high, its centre moved by `shiftX`,
// `shiftY` (all in model units).
struct CPovView
{
    float turn[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double right = 4.0 / 3.0, up = 1.0;
    double shiftX = 0.0, shiftY = 0.0;
};

// Three floats. Equal means every coordinate differs by less than 1e-6.
struct C3dPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    C3dPoint() = default;
    C3dPoint(float px, float py, float pz) : x(px), y(py), z(pz) {}

    // Differences taken in float, compared in double against the float nearest 1e-6.
    bool operator==(const C3dPoint& other) const
    {
        constexpr double kEpsilon = 1e-6f;
        auto near = [](float a, float b)
        {
            const double d = static_cast<double>(a - b);
            return d < kEpsilon && d > -kEpsilon;
        };
        return near(x, other.x) && near(y, other.y) && near(z, other.z);
    }
    bool operator!=(const C3dPoint& other) const { return !(*this == other); }
    C3dPoint operator+(const C3dPoint& other) const;
    C3dPoint operator-(const C3dPoint& other) const;
    C3dPoint operator/(float k) const;
};

float Dot(const C3dPoint& a, const C3dPoint& b);
C3dPoint Cross(const C3dPoint& a, const C3dPoint& b);
float Length(const C3dPoint& a);
C3dPoint Normalize(const C3dPoint& a);             // unchanged when the length is 0
float Angle(const C3dPoint& a, const C3dPoint& b); // degrees, 0 when either is (0, 0, 0)

constexpr double kPi = 3.14159; // the program's own value of pi, kept for identical results

struct C3dVertex : C3dPoint
{
    C3dVertex() = default;
    explicit C3dVertex(const C3dPoint& p) : C3dPoint(p) {}
};

// Three or four corners naming vertices by 1-based index; 0 or an index past the vertex
// count names no vertex and every walker skips such a corner.
class C3dPolygon
{
public:
    C3dPolygon(C3dModel* model, int i1, int i2, int i3);
    C3dPolygon(C3dModel* model, int i1, int i2, int i3, int i4);

    int GetCount() const { return m_count; }
    int GetVertexIndex(int corner) const; // -1 when the corner names no vertex
    C3dVertex* GetVertex(int corner) const;
    C3dPoint* GetVertexNormal(int corner) const;
    const C3dPoint& GetNormal() const { return m_normal; }
    void CalculateNormal(bool inOrder);

    C3dModel* m_model;
    int m_count;
    int m_index[4];
    C3dPoint m_normal;
};

class C3dGroup
{
public:
    C3dGroup() = default;
    C3dGroup(const C3dGroup&) = delete;
    C3dGroup& operator=(const C3dGroup&) = delete;
    ~C3dGroup();

    std::string m_name;
    // The palette entry nearest the group's colour: what the older writers, the wireframe and
    // the group dialog use. The true colour is the material's.
    short m_colorIndex = 0;
    short m_textureIndex = 0;
    CPagedArray<C3dPolygon> m_polygons; // held in the list itself
    short m_drawInColor = 0;
    short m_smooth = 0;
    short m_active = 1;
    // The group's material: an index into the model's m_materials, -1 for none (the palette
    // colour stands for it).
    int m_material = -1;

    // Corner data. For each kind a side list in step with m_polygons: entry p holds the
    // references of polygon p's corners into the model's list of that kind (1-based, 0 none).
    // The list is empty where no corner of the group has data of the kind, and may be shorter
    // than m_polygons: the polygons past its end have none. Edits that drop, rewrite or turn
    // polygons keep it in step (MeshEdit.h).
    bool Has(CCornerData kind) const { return Side(kind).GetSize() > 0; }
    bool HasCornerData() const;
    // The reference of one corner, 0 for none (also for a polygon or corner out of range).
    int CornerRef(CCornerData kind, int polygon, int corner) const
    {
        const CPagedArray<CCornerRefs>& side = Side(kind);
        if (polygon < 0 || polygon >= side.GetSize() || corner < 0 || corner >= 4)
            return 0;
        return side.At(polygon).at[corner];
    }
    // Sets one corner's reference, or all four, growing the side list to the polygon; false
    // when the polygon is past m_polygons or memory ran out.
    bool SetCornerRef(CCornerData kind, int polygon, int corner, int ref);
    bool SetCornerRefs(CCornerData kind, int polygon, const CCornerRefs& refs);
    // Forgets the group's corner data of one kind, or of every kind.
    void DropCornerData(CCornerData kind) { m_corners[static_cast<int>(kind)].RemoveAll(); }
    void DropCornerData();

    CPagedArray<CCornerRefs>& Side(CCornerData kind) { return m_corners[static_cast<int>(kind)]; }
    const CPagedArray<CCornerRefs>& Side(CCornerData kind) const
    {
        return m_corners[static_cast<int>(kind)];
    }

private:
    CPagedArray<CCornerRefs> m_corners[kCornerDataKinds];
};

// A new group name as the user gave it (UTF-8), one "_" for each character that is not an ASCII
// letter or digit, so the name keeps its length in characters.
std::string RenamedGroupName(const std::string& text);

// The polygons that use one vertex, in the order the normal calculation visits them; a
// window into the cross reference that the model holds in one piece.
struct C3dVertexPolygons
{
    int m_count = 0;
    C3dPolygon** m_polygons = nullptr; // not owning
};

// Whether a corner names a vertex: not a char, so that storing one does not make the compiler
// load everything else again.
enum class CCornerUse : unsigned char
{
    none,
    named
};

// Who hears of the model's changes: the document that holds it, to redraw what shows the model
// and to keep its modified flag. Not owned; the model works the same without one.
class CModelObserver
{
public:
    virtual void ModelChanged() = 0;               // what shows the model should draw it again
    virtual void ModelModified(bool modified) = 0; // changed since read or saved, or not
protected:
    ~CModelObserver() = default;
};

class C3dModel
{
public:
    static constexpr int kHashBuckets = 1001;

    C3dModel();
    C3dModel(const C3dModel&) = delete;
    C3dModel& operator=(const C3dModel&) = delete;
    virtual ~C3dModel();

    // Where the model's own operations report (status, failed allocations); null: lines on
    // standard error. Not owned; returns the messages it replaces.
    Messages* SetMessages(Messages* messages)
    {
        Messages* old = m_messages;
        m_messages = messages;
        return old;
    }
    Messages& GetMessages() const;
    // Who is told of changes; null: no one. Not owned; returns the observer it replaces.
    CModelObserver* SetObserver(CModelObserver* observer)
    {
        CModelObserver* old = m_observer;
        m_observer = observer;
        return old;
    }
    // Tell the observer, if any: the model changed (draw it again), or its modified flag.
    void NotifyChanged() const
    {
        if (m_observer)
            m_observer->ModelChanged();
    }
    void NotifyModified(bool modified) const
    {
        if (m_observer)
            m_observer->ModelModified(modified);
    }

    // Building.
    C3dGroup* SetGroup(const char* name, short colorIndex, short textureIndex);
    int FindVertex(const C3dPoint& point) const; // 0-based, or -1
    int AddVertex(const C3dPoint& point);        // 0-based, or -1
    int AddNewVertex(const C3dPoint& point);     // never merged, not findable; 0-based, or -1
    // Asks the memory for where AddVertex will look the point up, so that a reader that knows
    // its next points has their look-ups under way together.
    void PrefetchVertex(const C3dPoint& point) const;
    int AddTriangle(C3dPoint p1, C3dPoint p2, C3dPoint p3);
    int AddQuad(C3dPoint p1, C3dPoint p2, C3dPoint p3, C3dPoint p4);
    // Appends a polygon to the current group; -1 when there is none or memory ran out. The
    // pointer form takes a heap polygon over and deletes it in every case.
    int AddPolygon(const C3dPolygon& polygon);
    int AddPolygon(C3dPolygon* polygon);
    void BuildVertexPolygonXRef();
    void ReleaseVertexPolygonXRef(); // for a mesh whose polygons or vertices changed
    void RemoveEmptyGroups();

    // Corner data and materials (Attributes.h). The Add calls answer the new entry's 1-based
    // reference, 0 when memory ran out (reported once, as for vertices).
    int AddTexCoord(const C3dTexCoord& uv);
    int AddCornerNormal(const C3dPoint& normal);
    int AddCornerColor(const C3dRgba& color);
    // Appends a polygon to the current group with its corners' references (null: none of that
    // kind), in the order of CCornerData; the polygon's index in the group, or -1.
    int AddPolygon(const C3dPolygon& polygon, const CCornerRefs* const (&refs)[kCornerDataKinds]);
    // A corner's data, or null where it has none.
    const C3dTexCoord* TexCoordAt(const C3dGroup& group, int polygon, int corner) const
    {
        return m_texCoords.GetAt(group.CornerRef(CCornerData::texCoord, polygon, corner) - 1);
    }
    const C3dPoint* CornerNormalAt(const C3dGroup& group, int polygon, int corner) const
    {
        return m_cornerNormals.GetAt(group.CornerRef(CCornerData::normal, polygon, corner) - 1);
    }
    const C3dRgba* CornerColorAt(const C3dGroup& group, int polygon, int corner) const
    {
        return m_cornerColors.GetAt(group.CornerRef(CCornerData::color, polygon, corner) - 1);
    }
    // Whether any group has corner data of the kind, or any material.
    bool HasCornerData(CCornerData kind) const;
    bool HasAttributes() const;
    // The material's index in m_materials, or -1 when memory ran out.
    int AddMaterial(C3dMaterial material);
    // The group's material, or null where it has none.
    const C3dMaterial* MaterialOf(const C3dGroup& group) const;
    C3dMaterial* MaterialOf(const C3dGroup& group);
    // A palette colour chosen for the group (--color, the group dialog): the palette index, and
    // the material's base colour that entry (a material of its own when others share it, a new
    // one named after the colour where the group has none).
    void SetGroupColor(C3dGroup& group, short colorIndex);
    // Forgets every material and every corner's data: the model as the older formats hold it.
    void DropAttributes();
    void ReleaseVertexHash();
    void SmoothCurrentGroup();
    void Clear(bool update);
    float GetZoom() const { return m_zoom; }
    void SetZoom(float factor) { m_zoom = factor; }
    static int HashPoint(const C3dPoint& point);

    int VertexCount() const { return m_vertices.GetSize(); }
    int GroupCount() const { return m_groups.GetSize(); }
    long PolygonCount() const; // over all groups, active or not

    // Geometry.
    void ComputeRange() const; // the range is a cache of the vertices: writers refresh it
    // Whether the range ComputeRange found spans a finite extent (no infinity, no NaN).
    bool ExtentIsFinite() const;
    void Center(bool update);
    void Unitize(bool setScale, bool update);
    void RotateX(float degrees, bool update);
    void RotateY(float degrees, bool update);
    void RotateZ(float degrees, bool update);
    void MirrorX(bool update);
    void MirrorY(bool update);
    void MirrorZ(bool update);
    // Moves every vertex to the given place (as many points as vertices) and makes the normals
    // again: how an edit is undone.
    void PlaceVertices(const std::vector<C3dPoint>& points);

    // Normals and the common end of every reader.
    void CalculateNormals();
    void FinishRead();
    // Whether the file gave every corner of every polygon a normal of some length.
    bool EveryCornerHasItsNormal() const;

    // One "... failed, Out of Memory" message per read, however many allocations fail.
    void ReportOutOfMemory(const char* what);

    // What readers leave out. A vertex with a coordinate that is not finite (`number` as the
    // file counts them, -1 where it counts none) and a polygon naming a point past the file's
    // list: the first is an error, or with m_partialRead only counted; the reader leaves the
    // polygon out either way (LeftOutPolygon for those of a refused vertex). FinishRead gives
    // the counts in one notice each when reading partially.
    static bool IsFinite(const C3dPoint& p)
    {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    }
    void NonFiniteVertex(long number);
    void LeftOutPolygon() { ++m_leftOut.nonFinitePolygons; }
    void PolygonNamesNoPoint(long polygon, long point, long points);

    // Model information in output units, as the information box shows it.
    std::string InformationText();

    CPagedArray<C3dVertex> m_vertices;
    CPagedArray<C3dPoint> m_vertexNormals;
    // What the groups' corners refer to (C3dGroup::CornerRef), each entry once for any number
    // of corners, and the materials the groups name. Materials may be there that no group uses
    // any more: writers write those of the groups they write.
    CPagedArray<C3dTexCoord> m_texCoords;
    CPagedArray<C3dPoint> m_cornerNormals;
    CPagedArray<C3dRgba> m_cornerColors;
    std::vector<C3dMaterial> m_materials;
    // The picture a package was read with (3MF's thumbnail), kept for the writers of packages.
    C3dImage m_thumbnail;
    // The folder of the file read last ("" for the working folder), from which the materials'
    // image paths are relative.
    std::string m_sourceFolder;
    CPagedArray<C3dVertexPolygons> m_vertexPolygons;
    CPagedPtrArray<C3dGroup> m_groups;
    C3dGroup* m_currentGroup = nullptr;
    // In double, as the centre and the scale are: a model spanning more than a float holds
    // (x from -3e38 to 3e38) keeps a finite extent and centre.
    mutable double m_minX = 0.0, m_maxX = 0.0, m_minY = 0.0, m_maxY = 0.0, m_minZ = 0.0,
                   m_maxZ = 0.0;
    float m_zoom = 0.75f;
    double m_outputScale = 1.0; // a model's own size may lie past the float range
    // What takes the model's coordinates back to the file's: file = model * m_fileScale +
    // m_fileOrigin. Centring and unitizing keep it, unclamped; a turn or mirror turns the origin.
    double m_fileScale = 1.0;
    double m_fileOrigin[3] = {0.0, 0.0, 0.0};
    // The file's own coordinates of every vertex, kept by a read asked to (m_keepFilePoints)
    // until a vertex moves: centring's float rounding cannot give back what the file had (a
    // 1e-30 beside a 3e38 is gone), and a write in the file's place wants those very floats.
    std::vector<C3dPoint> m_filePoints;
    short m_keepFilePoints = 0;
    // 1: the last read was of text (an ASCII STL or PLY), so that saving over the file keeps it.
    short m_readAsText = 0;
    short m_normalsValid = 0;
    float m_smoothingAngle = 70.0f;
    short m_normalsInOrder = 1;
    // 0: no polygon or vertex normals are made: only drawing and some writers use them; 2: no
    // vertex normals where every corner has the file's own (a writer that takes those first)
    short m_normalsWanted = 1;
    // Set once an allocation failed during a read; the message has been given then.
    bool m_outOfMemory = false;
    // During a read, 1: the reader leaves out the polygons it cannot take (a vertex that is not
    // finite, a point the file does not have) and counts them in a notice; 0: the first is an
    // error. Set from ReadOptions::partialRead by each read.
    short m_partialRead = 0;

    // Reports of the model's own operations and of what works on it (drawing), through its
    // messages.
    void StatusMessage(const char* format, ...) const MW_PRINTF(2, 3);
    void ErrorMessage(const char* format, ...) const MW_PRINTF(2, 3);
    void InfoMessage(const char* format, ...) const MW_PRINTF(2, 3);
    void BeginWait() const { GetMessages().BeginWait(); }
    void EndWait() const { GetMessages().EndWait(); }

protected:
    struct CLeftOut
    {
        long nonFiniteVertices = 0, nonFinitePolygons = 0, pastPoints = 0;
        bool reported = false; // the one error has been given
    };
    CLeftOut m_leftOut;
    // A triangle or quad given by coordinates, some not finite: counted, left out.
    void LeftOutNonFinite(std::initializer_list<C3dPoint> points);
    void ReportLeftOut();

private:
    // Equal points (1e-6 rule) that share a bucket of HashPoint always share this key too, so
    // a table of chains by key, grown with the model, finds exactly what the 1001 buckets find.
    static unsigned HashKey(const C3dPoint& point);
    // One slot of the hash: a vertex with its key and cell, in one table searched from the
    // slot its key and cell mix to, one after the next up to an empty slot.
    struct HashSlot
    {
        unsigned key;  // HashKey of the point when it was added
        unsigned cell; // and the cell it lay in
        int number;    // 1-based vertex index; 0 for an empty slot
    };
    void GrowHash();
    // FindVertex with the point's key given; sets the cell the point lies in, by which a new
    // vertex at it is hashed.
    int FindHashed(const C3dPoint& point, unsigned key, unsigned& ownCell) const;
    // The newest vertex equal to the point among those hashed with this key and cell, or -1.
    int FindInCell(const C3dPoint& point, unsigned key, unsigned cell) const;
    // Multiplied and the top bits taken, so that keys of neighbouring points spread out.
    static constexpr unsigned long long kHashMix = 0x9E3779B97F4A7C15ull;
    std::size_t SlotOf(unsigned key, unsigned cell) const
    {
        const unsigned long long mixed = static_cast<unsigned long long>(key) << 32 | cell;
        return static_cast<std::size_t>((mixed * kHashMix) >> m_hashShift);
    }
    // Vertices moved while the hash held them: from now on it is searched bucket by bucket.
    void HashedVerticesMoved();

    template <typename Visit> void ForEachCountedCorner(Visit visit) const;
    // What Unitize's walk over the corners finds: the farthest squared distance from the
    // origin, and whether there was any corner.
    struct CFarthest
    {
        double squared = -1e20;
        bool any = false;
    };
    // Center, finding on the way what Unitize's walk would find after it; nothing found
    // (any false) where it cannot: a polygon names another model's vertices.
    // False, moving nothing, when the extent is not finite.
    bool CenterFinding(bool update, CFarthest& farthest);
    void UnitizeWith(bool setScale, bool update, const CFarthest& farthest);
    // ComputeRange, marking in `used` (when given) the vertices that corners name.
    void ComputeRange(CCornerUse* used, bool& foreign) const;
    void Rotate(char axis, float degrees, bool update);
    void Mirror(char axis, bool update);

    std::vector<HashSlot> m_hashSlots; // 2^(64 - m_hashShift), at most half of them used
    int m_hashShift = 64;
    std::size_t m_hashUsed = 0;
    bool m_hashedVerticesMoved = false;
    // The cross reference in one piece per build; the records point into it.
    std::vector<std::unique_ptr<C3dPolygon*[]>> m_vertexPolygonStore;
    Messages* m_messages = nullptr;
    CModelObserver* m_observer = nullptr;
};

// Inline: writers and walkers look up every corner of a model.
inline int C3dPolygon::GetVertexIndex(int corner) const
{
    if (!m_model || corner < 0 || corner >= m_count || corner >= 4)
        return -1;
    const int index = m_index[corner];
    if (index < 1 || index > m_model->m_vertices.GetSize())
        return -1;
    return index;
}

inline C3dVertex* C3dPolygon::GetVertex(int corner) const
{
    const int index = GetVertexIndex(corner);
    return index < 0 ? nullptr : m_model->m_vertices.GetAt(index - 1);
}
