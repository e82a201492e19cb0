/*
 * Builds and owns a mesh: vertices merged by position, polygons held in groups, and corner data
 * and materials in lists of the model's own. SetGroup picks the group that AddPolygon fills, and
 * AddVertex returns the number of an equal vertex if its hash finds one. The hash serves building
 * alone and can be released afterwards, while the vertex/polygon cross-reference is built once the
 * polygons stand, because it points at them. After a failed allocation m_outOfMemory turns away
 * further vertices, polygons and corner data until Clear.
 */
#include "model/C3dModel.h"

#include "model/ModelInline.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <utility>

// ---- C3dPolygon -------------------------------------------------------------------------

C3dPolygon::C3dPolygon(C3dModel* model, int i1, int i2, int i3)
    : m_model(model), m_count(3), m_index{i1, i2, i3, 0}
{
}

C3dPolygon::C3dPolygon(C3dModel* model, int i1, int i2, int i3, int i4)
    : m_model(model), m_count(4), m_index{i1, i2, i3, i4}
{
}

// The number that names a corner's vertex also names its normal, so the two lists run in parallel.
// Where the normals have not been made, or the list is too short for this number, the answer is
// null.
C3dPoint* C3dPolygon::GetVertexNormal(int corner) const
{
    if (!m_model || corner < 0 || corner >= m_count || corner >= 4)
        return nullptr;
    const int index = m_index[corner];
    if (index < 1 || index > m_model->m_vertexNormals.GetSize())
        return nullptr;
    return m_model->m_vertexNormals.GetAt(index - 1);
}

// ---- C3dGroup ---------------------------------------------------------------------------

C3dGroup::~C3dGroup() = default;

// Only the lengths count: a side list whose references are all 0 still makes this true.
bool C3dGroup::HasCornerData() const
{
    for (const CPagedArray<CCornerRefs>& side : m_corners)
        if (side.GetSize() > 0)
            return true;
    return false;
}

bool C3dGroup::SetCornerRef(CCornerData kind, int polygon, int corner, int ref)
{
    if (corner < 0 || corner >= 4 || polygon < 0 || polygon >= m_polygons.GetSize())
        return false;
    CPagedArray<CCornerRefs>& side = Side(kind);
    if (polygon >= side.GetSize())
    {
        if (ref == 0)
            return true; // past the end is none already
        // The side list grows just far enough to hold this polygon: for polygon 5 and a list of 2
        // entries, 5 + 1 - 2 = 4 are added, and the entries between name nothing.
        const int missing = polygon + 1 - side.GetSize();
        if (side.Grow(missing) != missing)
            return false;
    }
    side.At(polygon).at[corner] = ref;
    return true;
}

bool C3dGroup::SetCornerRefs(CCornerData kind, int polygon, const CCornerRefs& refs)
{
    if (polygon < 0 || polygon >= m_polygons.GetSize())
        return false;
    CPagedArray<CCornerRefs>& side = Side(kind);
    // Inside the list the entry is replaced. Past its end, polygon 5 with 2 entries present grows
    // the list by 3, and Add then puts the references at position 5.
    if (polygon < side.GetSize())
    {
        side.At(polygon) = refs;
        return true;
    }
    // Appended, as readers do polygon by polygon; those skipped before it have none.
    const int missing = polygon - side.GetSize();
    return side.Grow(missing) == missing && side.Add(refs) >= 0;
}

void C3dGroup::DropCornerData()
{
    for (CPagedArray<CCornerRefs>& side : m_corners)
        side.RemoveAll();
}

// ---- C3dModel: construction and messages ------------------------------------------------

C3dModel::C3dModel() = default;

C3dModel::~C3dModel()
{
    // As Clear, without its messages; the lists free what they hold.
    for (int i = 0; i < m_groups.GetSize(); ++i)
        delete m_groups.GetAt(i);
}

Messages& C3dModel::GetMessages() const
{
    // One stderr sink, made at first use, serves every model that has no Messages of its own.
    static CStderrMessages standardError;
    return m_messages ? *m_messages : standardError;
}

void C3dModel::StatusMessage(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    GetMessages().VStatusMessage(format, args);
    va_end(args);
}

void C3dModel::ErrorMessage(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    GetMessages().VErrorMessage(format, args);
    va_end(args);
}

void C3dModel::InfoMessage(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    GetMessages().VInfoMessage(format, args);
    va_end(args);
}

// ---- building ---------------------------------------------------------------------------

C3dGroup* C3dModel::SetGroup(const char* name, short colorIndex, short textureIndex)
{
    for (int i = 0; i < m_groups.GetSize(); ++i)
    {
        C3dGroup* group = m_groups.GetAt(i);
        if (!group)
            continue;
        // With a name only the name decides, without one only the colour, so a nameless request
        // may pick a named group of that colour. The first match wins and keeps the colour and
        // texture it has; the arguments are not applied to it.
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
        // The current group stays as it was, so polygons that follow go there, or are refused by
        // AddPolygon if there is none.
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

namespace
{
// The hash value before it is cut to a bucket; never negative.
double HashDistance(const C3dPoint& point)
{
    // Unequal weights keep points with swapped coordinates apart: (1, 0, 0) gives 12.3 * 9.87 =
    // 121.4, while (0, 1, 0) gives 23.4 * 9.87 = 230.96.
    const double a = point.x * 12.3;
    const double b = point.y * 23.4;
    const double c = point.z * 34.5;
    return std::sqrt(a * a + b * b + c * c) * 9.87;
}

int BucketOf(double d)
{
    // A double past the range of int must not be cast to it, so larger values take their remainder
    // in floating point. NaN fails this comparison and the next test too, and ends in bucket 0.
    if (d < 2147483648.0)
        return static_cast<int>(d) % C3dModel::kHashBuckets;
    if (std::isfinite(d))
        return static_cast<int>(std::fmod(std::trunc(d), C3dModel::kHashBuckets));
    return 0; // infinite or NaN
}
} // namespace

int C3dModel::HashPoint(const C3dPoint& point)
{
    return BucketOf(HashDistance(point));
}

unsigned C3dModel::HashKey(const C3dPoint& point)
{
    const double d = HashDistance(point);
    // Here the key is the truncated distance with its high bit clear, and key % 1001 gives the
    // bucket back: (10, 0, 0) has the distance 1214.01, key 1214 and bucket 213.
    if (d < 2147483648.0)
        return static_cast<unsigned>(d);
    if (std::isfinite(d))
    {
        // Points this far out are equal only when identical; the high bit keeps these keys
        // apart from the truncated ones, the bucket keeps them apart from each other.
        const auto bits = std::bit_cast<unsigned long long>(std::trunc(d));
        // The bucket, at most 1000, fits the low ten bits that the shift leaves free, and
        // BucketOfKey reads it from there.
        return 0x80000000u | static_cast<unsigned>((bits ^ (bits >> 31)) << 10) |
               static_cast<unsigned>(BucketOf(d));
    }
    return 0; // infinite or NaN: never equal to any point
}

namespace
{
// Cells of 1/1024 in each coordinate, their edges moved off the round numbers (0, 1, 0.5, the
// grid of a drawing) by a fraction of a cell: equal points (closer than 1e-6) lie in the same
// cell or, near an edge, in the next one, and the points that files hold seldom lie near one.
// Past 2^20 floats are 1/16 apart, so equal points are identical and the coordinate's bits
// serve as its cell.
constexpr double kCellsPerUnit = 1024.0;
constexpr double kCellOffset = 0.381966; // of a cell
constexpr double kCellMargin = 2e-6; // the tolerance and more, for a difference rounded in float

struct CCellRange
{
    unsigned first, last; // the cells an equal point may lie in: one, or two side by side
    unsigned own;         // the cell the point itself lies in
};

[[gnu::always_inline]] inline CCellRange CellsOf(float x)
{
    // Written as a negation so that NaN comes in here too, away from the cast to int below. The
    // high bit marks these cells, and as it is also the float's sign, x and -x share one; the
    // comparison of the points parts them.
    if (!(x > -1048576.0f && x < 1048576.0f))
    {
        const unsigned bits = std::bit_cast<unsigned>(x) | 0x80000000u;
        return {bits, bits, bits};
    }
    constexpr double kEdge = kCellMargin * kCellsPerUnit; // the margin in cells
    const double scaled = static_cast<double>(x) * kCellsPerUnit + kCellOffset;
    const double cell = std::floor(scaled);
    // Negative cells wrap into 31 bits: x = -0.001 scales to -0.642, cell -1, number 0x7fffffff.
    // The neighbours below are masked in the same way, so the cell before 0 is that same number.
    const auto c = static_cast<unsigned>(static_cast<int>(cell)) & 0x7fffffffu;
    const double within = scaled - cell;
    // The margin is 2e-6 * 1024 = 0.002048 of a cell. A scaled value of 513.001 lies within it, so
    // both cell 512 and cell 513 are searched, with 513 as its own; 512.38, which is x = 0.5,
    // needs cell 512 alone.
    if (within < kEdge)
        return {(c - 1) & 0x7fffffffu, c, c};
    if (within > 1.0 - kEdge)
        return {c, (c + 1) & 0x7fffffffu, c};
    return {c, c, c};
}

// Different cells can mix to the same value, so a match of keys is only a first sieve; FindInCell
// still compares the points themselves.
unsigned CellKey(unsigned cx, unsigned cy, unsigned cz)
{
    return cx * 0x9E3779B1u ^ cy * 0x85EBCA77u ^ cz * 0xC2B2AE3Du;
}

unsigned CellKey(const C3dPoint& p)
{
    return CellKey(CellsOf(p.x).own, CellsOf(p.y).own, CellsOf(p.z).own);
}

// The 1001-bucket of a hash key.
int BucketOfKey(unsigned key)
{
    return key & 0x80000000u ? static_cast<int>(key & 1023u) : static_cast<int>(key % 1001u);
}
} // namespace

int C3dModel::FindVertex(const C3dPoint& point) const
{
    // No table also means a released one: after ReleaseVertexHash this answers -1 even for a point
    // that the model holds.
    if (m_hashSlots.empty())
        return -1;
    unsigned cell = 0;
    return FindHashed(point, HashKey(point), cell);
}

int C3dModel::FindInCell(const C3dPoint& point, unsigned key, unsigned cell) const
{
    // Vertices are hashed in the order they are added: the newest is the highest number.
    const std::size_t mask = m_hashSlots.size() - 1;
    int found = 0;
    // Slots store vertex numbers from 1, with 0 for an empty slot, so finding nothing returns 0 -
    // 1 = -1. Only an empty slot ends the walk, which is why AddVertex never fills the last one.
    // The walk goes on after a match, since a newer equal vertex may lie further along.
    for (std::size_t i = SlotOf(key, cell);; i = (i + 1) & mask)
    {
        const HashSlot& s = m_hashSlots[i];
        if (s.number == 0)
            break;
        if (s.key == key && s.cell == cell && s.number > found)
            if (const C3dVertex* vertex = m_vertices.GetAt(s.number - 1);
                vertex && *vertex == point)
                found = s.number;
    }
    return found - 1;
}

int C3dModel::FindHashed(const C3dPoint& point, unsigned key, unsigned& ownCell) const
{
    if (m_hashedVerticesMoved)
    {
        // The cells of the points as they were added say nothing now: the newest of every
        // vertex of the point's bucket.
        ownCell = CellKey(point);
        // The stored keys are still those of the points as added, so a moved vertex is looked for
        // in its old bucket but compared at its present place. Each such search walks the whole
        // table.
        const int bucket = BucketOfKey(key);
        int found = 0;
        for (const HashSlot& s : m_hashSlots)
            if (s.number > found && BucketOfKey(s.key) == bucket)
                if (const C3dVertex* vertex = m_vertices.GetAt(s.number - 1);
                    vertex && *vertex == point)
                    found = s.number;
        return found - 1;
    }
    // The newest equal vertex of the bucket is the newest found in any of the point's cells.
    const CCellRange xs = CellsOf(point.x), ys = CellsOf(point.y), zs = CellsOf(point.z);
    // Set before any search returns, because AddVertex files a new vertex under this cell. A
    // vertex is stored once, in its own cell; it is the search that looks across the edges.
    ownCell = CellKey(xs.own, ys.own, zs.own);
    if (xs.first == xs.last && ys.first == ys.last && zs.first == zs.last)
        return FindInCell(point, key, ownCell); // away from every cell edge, as nearly all are
    int found = -1;
    // Each loop runs once, or twice near an edge, so at most 2 * 2 * 2 = 8 cells are searched. The
    // step goes straight from first to last instead of counting up, because a pair of cells may
    // wrap from 0x7fffffff to 0.
    for (unsigned cx = xs.first;; cx = xs.last)
    {
        for (unsigned cy = ys.first;; cy = ys.last)
        {
            for (unsigned cz = zs.first;; cz = zs.last)
            {
                found = std::max(found, FindInCell(point, key, CellKey(cx, cy, cz)));
                if (cz == zs.last)
                    break;
            }
            if (cy == ys.last)
                break;
        }
        if (cx == xs.last)
            break;
    }
    return found;
}

void C3dModel::PrefetchVertex(const C3dPoint& point) const
{
    // After vertices have moved, a search walks the whole table and has no single slot worth
    // fetching early.
    if (m_hashSlots.empty() || m_hashedVerticesMoved)
        return;
    __builtin_prefetch(&m_hashSlots[SlotOf(HashKey(point), CellKey(point))]);
}

void C3dModel::GrowHash()
{
    // The first table has 2^10 = 1024 slots with a shift of 54; each later call lowers the shift
    // by one and so doubles the size. SlotOf works with m_hashShift, so the shift must be set
    // before the old entries are placed anew.
    const int shift = m_hashSlots.empty() ? 64 - 10 : m_hashShift - 1;
    const std::size_t size = std::size_t{1} << (64 - shift);
    std::vector<HashSlot> slots;
    try
    {
        slots.assign(size, HashSlot{0, 0, 0});
    }
    catch (const std::bad_alloc&)
    {
        return; // fuller, same answers
    }
    m_hashShift = shift;
    const std::size_t mask = size - 1;
    // Entries move by their stored key and cell, without a look at the vertices. Their order along
    // a run may change, which does no harm, as FindInCell takes the highest number and not the
    // first match.
    for (const HashSlot& s : m_hashSlots)
        if (s.number != 0)
        {
            std::size_t i = SlotOf(s.key, s.cell);
            while (slots[i].number != 0)
                i = (i + 1) & mask;
            slots[i] = s;
        }
    m_hashSlots.swap(slots);
}

// Must be called when vertices change place while the hash is in use: otherwise FindHashed would
// look in the cells of the new places, where the moved vertices are not filed. The flag holds
// until ReleaseVertexHash.
void C3dModel::HashedVerticesMoved()
{
    m_filePoints = {}; // a vertex moved: the file's coordinates are no longer the model's
    if (m_hashUsed > 0)
        m_hashedVerticesMoved = true;
}

// ---- what a read leaves out ---------------------------------------------------------------

void C3dModel::NonFiniteVertex(long number)
{
    // Counted in every case, but told at most once: m_leftOut.reported is shared with
    // PolygonNamesNoPoint, so the first trouble of either kind silences the rest until Clear. A
    // partial read says nothing here and leaves the totals to ReportLeftOut. A negative number
    // means that the vertex has none to show.
    ++m_leftOut.nonFiniteVertices;
    if (m_partialRead || m_leftOut.reported)
        return;
    m_leftOut.reported = true;
    if (number >= 0)
        ErrorMessage("vertex %ld is not a finite number", number);
    else
        ErrorMessage("a vertex is not a finite number");
}

void C3dModel::LeftOutNonFinite(std::initializer_list<C3dPoint> points)
{
    for (const C3dPoint& p : points)
        if (!IsFinite(p))
            NonFiniteVertex(-1);
    LeftOutPolygon();
}

void C3dModel::PolygonNamesNoPoint(long polygon, long point, long points)
{
    ++m_leftOut.pastPoints;
    if (m_partialRead || m_leftOut.reported)
        return;
    m_leftOut.reported = true;
    ErrorMessage("polygon %ld names point %ld, but there are %ld", polygon, point, points);
}

void C3dModel::ReportLeftOut()
{
    if (!m_partialRead)
        return;
    auto polygons = [](long n) { return n == 1 ? "polygon" : "polygons"; };
    const long vertices = m_leftOut.nonFiniteVertices;
    const char* what =
        vertices == 1 ? "vertex is not a finite number" : "vertices are not finite numbers";
    // One bad vertex that costs two polygons reads "2 polygons left out: 1 vertex is not a finite
    // number". The counts come from m_leftOut, which Clear resets, so the report has to come
    // before the next Clear.
    if (vertices > 0 && m_leftOut.nonFinitePolygons > 0)
        InfoMessage("%ld %s left out: %ld %s", m_leftOut.nonFinitePolygons,
                    polygons(m_leftOut.nonFinitePolygons), vertices, what);
    else if (vertices > 0)
        InfoMessage("%ld %s, used by no polygon", vertices, what);
    if (m_leftOut.pastPoints > 0)
        InfoMessage("%ld %s left out: %s points the file does not have", m_leftOut.pastPoints,
                    polygons(m_leftOut.pastPoints),
                    m_leftOut.pastPoints == 1 ? "it names" : "they name");
}

void C3dModel::ReportOutOfMemory(const char* what)
{
    if (!m_outOfMemory)
        ErrorMessage("%s failed, Out of Memory", what);
    m_outOfMemory = true;
}

int C3dModel::AddNewVertex(const C3dPoint& point)
{
    // Adds without looking for an equal vertex; the merging is done in AddVertex.
    if (m_outOfMemory)
        return -1; // one message for the read, not one per vertex that no longer fits
    const int index = m_vertices.Add(C3dVertex(point));
    if (index < 0)
        ReportOutOfMemory("m_vertices.Add()");
    return index;
}

int C3dModel::AddVertex(const C3dPoint& point)
{
    // The key and the cell found while searching are those the vertex is hashed by.
    const unsigned key = HashKey(point);
    unsigned cell = 0;
    if (!m_hashSlots.empty())
    {
        const int found = FindHashed(point, key, cell);
        if (found >= 0)
            return found;
    }
    else
        cell = CellKey(point);
    const int index = AddNewVertex(point);
    if (index < 0)
        return -1;
    // A point that is not finite equals no point: in the hash it would only lengthen a run
    // that every later such point walks (readers refuse them; this keeps merging linear).
    if (!IsFinite(point)) [[unlikely]]
        return index;
    // Keeps the table at most half full while memory lasts: 1024 slots take 512 vertices, and for
    // the next one 2 * 513 = 1026 exceeds 1024, so the table doubles first. An empty table gets
    // its first slots here.
    if (2 * (m_hashUsed + 1) > m_hashSlots.size())
        GrowHash();
    // When the table could not grow it may fill past half, but one slot must stay empty after this
    // insertion, or a search for an absent point would circle for ever.
    if (m_hashUsed + 2 > m_hashSlots.size())
        return index; // no room, and none to be had: not findable, but the vertex is there
    const std::size_t mask = m_hashSlots.size() - 1;
    std::size_t i = SlotOf(key, cell);
    while (m_hashSlots[i].number != 0)
        i = (i + 1) & mask;
    m_hashSlots[i] = HashSlot{key, cell, index + 1};
    ++m_hashUsed;
    return index;
}

int C3dModel::AddPolygon(const C3dPolygon& polygon)
{
    if (!m_currentGroup || m_outOfMemory)
        return -1;
    const int index = m_currentGroup->m_polygons.Add(polygon);
    if (index < 0)
        ReportOutOfMemory("m_polygons.Add()");
    return index;
}

// Takes ownership: the polygon is copied into the current group and deleted, even if the group
// refuses it. A null pointer is taken as a failed allocation and reported as such.
int C3dModel::AddPolygon(C3dPolygon* polygon)
{
    if (!polygon)
    {
        ReportOutOfMemory("new C3dPolygon");
        return -1;
    }
    const int index = AddPolygon(*polygon);
    delete polygon;
    return index;
}

int C3dModel::AddTexCoord(const C3dTexCoord& uv)
{
    if (m_outOfMemory)
        return 0;
    const int index = m_texCoords.Add(uv);
    if (index < 0)
        ReportOutOfMemory("m_texCoords.Add()");
    // References count from 1, with 0 for none, as CCornerRefs has them. A failed Add gives -1 + 1
    // = 0, so the result can be stored in a corner without a check.
    return index + 1;
}

int C3dModel::AddCornerNormal(const C3dPoint& normal)
{
    if (m_outOfMemory)
        return 0;
    const int index = m_cornerNormals.Add(normal);
    if (index < 0)
        ReportOutOfMemory("m_cornerNormals.Add()");
    return index + 1;
}

int C3dModel::AddCornerColor(const C3dRgba& color)
{
    if (m_outOfMemory)
        return 0;
    const int index = m_cornerColors.Add(color);
    if (index < 0)
        ReportOutOfMemory("m_cornerColors.Add()");
    return index + 1;
}

int C3dModel::AddPolygon(const C3dPolygon& polygon,
                         const CCornerRefs* const (&refs)[kCornerDataKinds])
{
    const int index = AddPolygon(polygon);
    if (index < 0)
        return -1;
    // A null entry leaves that kind's side list untouched, so data the file lacks takes no room.
    // If a list cannot grow, the polygon itself stays in the group although -1 is returned.
    for (int kind = 0; kind < kCornerDataKinds; ++kind)
        if (refs[kind] &&
            !m_currentGroup->SetCornerRefs(static_cast<CCornerData>(kind), index, *refs[kind]))
        {
            ReportOutOfMemory("corner data");
            return -1;
        }
    return index;
}

bool C3dModel::HasCornerData(CCornerData kind) const
{
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (const C3dGroup* group = m_groups.GetAt(i); group && group->Has(kind))
            return true;
    return false;
}

bool C3dModel::HasAttributes() const
{
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (const C3dGroup* group = m_groups.GetAt(i);
            group && (group->m_material >= 0 || group->HasCornerData()))
            return true;
    return false;
}

// The index counts from 0, unlike the corner references. The list may move as it grows, so
// pointers from MaterialOf do not outlast this call.
int C3dModel::AddMaterial(C3dMaterial material)
{
    try
    {
        m_materials.push_back(std::move(material));
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory("m_materials.Add()");
        return -1;
    }
    return static_cast<int>(m_materials.size()) - 1;
}

const C3dMaterial* C3dModel::MaterialOf(const C3dGroup& group) const
{
    if (group.m_material < 0 || static_cast<std::size_t>(group.m_material) >= m_materials.size())
        return nullptr;
    return &m_materials[static_cast<std::size_t>(group.m_material)];
}

C3dMaterial* C3dModel::MaterialOf(const C3dGroup& group)
{
    return const_cast<C3dMaterial*>(std::as_const(*this).MaterialOf(group));
}

void C3dModel::SetGroupColor(C3dGroup& group, short colorIndex)
{
    // The index is stored even when the colour table has no entry for it; the material then stays
    // as it is.
    group.m_colorIndex = colorIndex;
    if (colorIndex < 0 || colorIndex >= kColorCount)
        return;
    const NamedColor& entry = ColorTable[colorIndex];
    bool shared = false;
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (const C3dGroup* other = m_groups.GetAt(i))
            shared |= other != &group && other->m_material == group.m_material;
    C3dMaterial* material = MaterialOf(group);
    // A material used by other groups is copied first, so that only this group changes: if two
    // groups name material 2, the recoloured one gets a copy at the end of the list and the other
    // keeps 2. The copy keeps name, texture and alpha, since only red, green and blue are set
    // below.
    if (!material || shared)
    {
        C3dMaterial made;
        if (material)
            made = *material;
        else
            made.name = entry.name;
        const int index = AddMaterial(std::move(made));
        if (index < 0)
            return;
        group.m_material = index;
        material = &m_materials[static_cast<std::size_t>(index)];
    }
    material->baseColor[0] = SrgbToLinear(entry.red);
    material->baseColor[1] = SrgbToLinear(entry.green);
    material->baseColor[2] = SrgbToLinear(entry.blue);
    material->hasBaseColor = true;
}

void C3dModel::DropAttributes()
{
    for (int i = 0; i < m_groups.GetSize(); ++i)
        if (C3dGroup* group = m_groups.GetAt(i))
        {
            // References and lists go together: an index left in a group would name an entry of a
            // list that is now empty.
            group->m_material = -1;
            group->DropCornerData();
        }
    m_texCoords.RemoveAll();
    m_cornerNormals.RemoveAll();
    m_cornerColors.RemoveAll();
    m_materials.clear();
}

int C3dModel::AddTriangle(C3dPoint p1, C3dPoint p2, C3dPoint p3)
{
    if (!IsFinite(p1) || !IsFinite(p2) || !IsFinite(p3)) [[unlikely]]
    {
        LeftOutNonFinite({p1, p2, p3});
        return 0;
    }
    // Tested before any vertex is added, so a triangle with two equal corners leaves no unused
    // vertices behind. It is dropped without a message or a count.
    if (p1 == p2 || p2 == p3 || p3 == p1)
        return 0;
    const int i1 = AddVertex(p1) + 1;
    const int i2 = AddVertex(p2) + 1;
    const int i3 = AddVertex(p3) + 1;
    // A vertex that did not fit gave -1 + 1 = 0, which names no vertex, so the polygon must not be
    // added.
    if (m_outOfMemory)
        return 0; // nothing more fits
    AddPolygon(C3dPolygon(this, i1, i2, i3));
    return 0;
}

int C3dModel::AddQuad(C3dPoint p1, C3dPoint p2, C3dPoint p3, C3dPoint p4)
{
    if (!IsFinite(p1) || !IsFinite(p2) || !IsFinite(p3) || !IsFinite(p4)) [[unlikely]]
    {
        LeftOutNonFinite({p1, p2, p3, p4});
        return 0;
    }
    // Unlike AddTriangle, this keeps a quad with equal corners; their vertices merge and the
    // polygon may name one of them twice.
    const int i1 = AddVertex(p1) + 1;
    const int i2 = AddVertex(p2) + 1;
    const int i3 = AddVertex(p3) + 1;
    const int i4 = AddVertex(p4) + 1;
    if (m_outOfMemory)
        return 0;
    AddPolygon(C3dPolygon(this, i1, i2, i3, i4));
    return 0;
}

// Calls visit(vertex index, polygon) for every corner that names a vertex, last group first,
// each vertex once per polygon: the order that decides which polygon anchors a vertex normal.
template <typename Visit>
static void ForEachVertexUse(CPagedPtrArray<C3dGroup>& groups, Visit visit)
{
    for (int g = groups.GetSize() - 1; g >= 0; --g)
    {
        C3dGroup* group = groups.GetAt(g);
        if (!group)
            continue;
        group->m_polygons.ForEach(
            [&](C3dPolygon& polygon)
            {
                if (!polygon.m_model)
                    return;
                const int limit = polygon.m_model->m_vertices.GetSize();
                const int corners = polygon.m_count < 4 ? polygon.m_count : 4;
                const int* index = polygon.m_index;
                for (int corner = 0; corner < corners; ++corner)
                {
                    if (index[corner] < 1 || index[corner] > limit)
                        continue;
                    // An earlier corner with the same index named this vertex already.
                    bool again = false;
                    // Corners 3, 7, 7, 9 are visited as vertices 2, 6 and 8, so a vertex never
                    // lists the same polygon twice.
                    for (int k = 0; k < corner; ++k)
                        again |= index[k] == index[corner];
                    if (!again)
                        visit(index[corner] - 1, &polygon);
                }
            });
    }
}

// The records point at polygons inside the groups, so they must be released before a group with
// polygons is deleted. RemoveEmptyGroups does not disturb them, as it deletes only groups without
// any.
void C3dModel::BuildVertexPolygonXRef()
{
    StatusMessage("Creating Vertex/Polygon XRef");
    BeginWait();
    const int first = m_vertexPolygons.GetSize();
    // Counted first, then filled: every record is a window into one array.
    const int records = m_vertexPolygons.Grow(m_vertices.GetSize());
    auto record = [&](int vertex)
    { return vertex < records ? &m_vertexPolygons.At(first + vertex) : nullptr; };
    std::size_t total = 0;
    ForEachVertexUse(m_groups,
                     [&](int vertex, C3dPolygon*)
                     {
                         if (C3dVertexPolygons* r = record(vertex))
                         {
                             ++r->m_count;
                             ++total;
                         }
                     });
    std::unique_ptr<C3dPolygon*[]> store(new (std::nothrow) C3dPolygon*[total > 0 ? total : 1]);
    if (!store)
    {
        ReportOutOfMemory("Vertex/Polygon XRef");
        for (int i = 0; i < records; ++i)
            m_vertexPolygons.GetAt(first + i)->m_count = 0;
    }
    else
    {
        C3dPolygon** next = store.get();
        for (int i = 0; i < records; ++i)
        {
            C3dVertexPolygons* r = m_vertexPolygons.GetAt(first + i);
            // Counts of 2, 0 and 3 give the first vertex slots 0 and 1, the second null and the
            // third slots 2 to 4. The count goes back to 0 to serve as the fill position, and the
            // second pass, making the same visits, brings it up to its old value.
            r->m_polygons = r->m_count > 0 ? next : nullptr;
            next += r->m_count;
            r->m_count = 0;
        }
        ForEachVertexUse(m_groups,
                         [&](int vertex, C3dPolygon* polygon)
                         {
                             if (C3dVertexPolygons* r = record(vertex))
                                 r->m_polygons[r->m_count++] = polygon;
                         });
        try
        {
            // The model keeps the array alive for the records that point into it. If it cannot be
            // stored, it is freed when this function ends, so the records are emptied below.
            m_vertexPolygonStore.push_back(std::move(store));
        }
        catch (const std::bad_alloc&)
        {
            ReportOutOfMemory("Vertex/Polygon XRef");
            for (int i = 0; i < records; ++i)
                *m_vertexPolygons.GetAt(first + i) = C3dVertexPolygons();
        }
    }
    StatusMessage("Finished Vertex/Polygon XRef");
    EndWait();
}

void C3dModel::ReleaseVertexPolygonXRef()
{
    m_vertexPolygons.RemoveAll();
    m_vertexPolygonStore.clear();
}

void C3dModel::RemoveEmptyGroups()
{
    // From the last group down, because RemoveAt shifts only those already looked at. If the
    // current group goes, AddPolygon refuses polygons until SetGroup picks another.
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
    // Clearing a vector keeps its capacity, so the memory goes back only with shrink_to_fit. A
    // vertex added later starts a new table that knows none of the earlier ones, and so merges
    // only with those added after it.
    m_hashSlots.clear();
    m_hashSlots.shrink_to_fit();
    m_hashShift = 64;
    m_hashUsed = 0;
    m_hashedVerticesMoved = false;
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
    m_vertices.RemoveAll();
    m_filePoints = {};
    // The list holds bare pointers, so the groups are deleted before it is emptied. The message
    // sink, the partial-read setting and the output scale are not reset here and carry over to the
    // next read.
    for (int i = m_groups.GetSize() - 1; i >= 0; --i)
        delete m_groups.GetAt(i);
    m_groups.RemoveAll();
    ReleaseVertexHash();
    m_vertexPolygons.RemoveAll();
    m_vertexPolygonStore.clear();
    m_vertexNormals.RemoveAll();
    m_texCoords.RemoveAll();
    m_cornerNormals.RemoveAll();
    m_cornerColors.RemoveAll();
    m_materials.clear();
    m_thumbnail = {};
    m_sourceFolder.clear();
    m_normalsValid = 0;
    m_fileScale = 1.0;
    m_fileOrigin[0] = m_fileOrigin[1] = m_fileOrigin[2] = 0.0;
    m_readAsText = 0;
    m_currentGroup = nullptr;
    m_zoom = 0.75f;
    m_outOfMemory = false;
    m_leftOut = CLeftOut();
    StatusMessage("Clear Data Complete");
    EndWait();
    if (update)
        NotifyChanged();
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
    // Brings the m_min and m_max members up to date before they are printed, which is why this
    // method is not const.
    ComputeRange();
    const double s = m_outputScale;
    char text[Messages::kMessageSize];
    std::snprintf(text, sizeof text,
                  "vertices   = %-6.0f\npolygons = %-6.0f\ngroups     = %-6.0f\nxmin = %-6.2f, "
                  "xmax = %-6.2f\nymin = %-6.2f, ymax = %-6.2f\nzmin = %-6.2f, zmax = %-6.2f",
                  vertices, polygons, groups, m_minX * s, m_maxX * s, m_minY * s, m_maxY * s,
                  m_minZ * s, m_maxZ * s);
    return text;
}

std::string RenamedGroupName(const std::string& text)
{
    std::string name;
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if ((u & 0xC0) == 0x80)
            continue; // a UTF-8 continuation byte: its character has its "_" already
        // Plain ASCII ranges, so the locale has no say. "Größe 2" becomes "Gr__e_2", one "_" for
        // each character replaced, and different names may come out the same.
        const bool keep =
            (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        name.push_back(keep ? c : '_');
    }
    return name;
}
