#include "importers/LineReader.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <climits>
#include <new>

namespace
{
constexpr int kMinCorners = 3;
constexpr int kMaxCorners = 8;
// The point table holds one vertex index per point line. It grows as point lines arrive, so a
// header cannot make it reserve memory for lines the file does not hold; beyond this many
// points (256 MB of table) the header is refused at once.
constexpr long kMaxPoints = 64L * 1024 * 1024;

int ToInt(long v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Vertex index of each point line, allocated block by block without throwing.
class CPointTable
{
public:
    CPointTable() = default;
    CPointTable(const CPointTable&) = delete;
    CPointTable& operator=(const CPointTable&) = delete;
    ~CPointTable() { delete[] m_index; }

    bool Add(int vertexIndex)
    {
        if (m_count == m_capacity)
        {
            const long capacity = m_capacity ? m_capacity * 2 : 4096;
            int* grown = new (std::nothrow) int[static_cast<std::size_t>(capacity)];
            if (!grown)
                return false;
            for (long i = 0; i < m_count; ++i)
                grown[i] = m_index[i];
            delete[] m_index;
            m_index = grown;
            m_capacity = capacity;
        }
        m_index[m_count++] = vertexIndex;
        return true;
    }

    // The 1-based vertex number of 1-based point k; 0 for a point not in the file, -1 for one
    // whose coordinates were refused.
    int VertexNumber(long k) const
    {
        if (k < 1 || k > m_count)
            return 0;
        return m_index[k - 1] == kRefused ? -1 : m_index[k - 1] + 1;
    }
    long Count() const { return m_count; }

    static constexpr int kRefused = -2; // a point that is not finite: no vertex stands for it

private:
    int* m_index = nullptr;
    long m_count = 0;
    long m_capacity = 0;
};
} // namespace

namespace
{
// The reader's view of one read.
struct CAoffRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadAoff(FILE* in);
};
} // namespace

int CAoffRead::ReadAoff(FILE* in)
{
    BeginWait();
    Clear(true);
    SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    auto reject = [this]
    {
        EndWait();
        Clear(true);
        return 0; // nothing of the file survives
    };

    CLineReader line(in, &m_place);
    if (!line.Next())
    {
        Clear(true);
        ErrorMessage("Premature EOF on line 1");
        EndWait();
        return 0;
    }
    if (line.IsStatusLine())
        StatusMessage("Reading Line# %ld", line.Number());
    // Points, polygons and a corner total that nothing uses.
    long header[3] = {0, 0, 0};
    if (ScanLongs(line.Text(), header, 3) < 2 || header[0] < 0 || header[1] < 0)
    {
        ErrorMessage("Syntax error, expecting point and polygon counts, line# %ld", line.Number());
        return reject();
    }
    const long pointCount = header[0];
    const long polygonCount = header[1];
    if (pointCount > kMaxPoints)
    {
        ErrorMessage("Out of Memory: cannot hold %ld points, line# %ld", pointCount, line.Number());
        return reject();
    }

    CPointTable points;
    for (long k = 1; k <= pointCount; ++k)
    {
        if (!line.Next())
        {
            ErrorMessage("Premature EOF line# %ld, expecting %ld points, got %ld",
                         line.Number() + 1, pointCount, k - 1);
            return reject();
        }
        if (line.IsStatusLine())
            StatusMessage("Reading Line# %ld", line.Number());
        float v[3];
        if (ScanFloats(line.Text(), v, 3) != 3)
        {
            ErrorMessage("Syntax error, incorrect number of floats, line# %ld", line.Number());
            return reject();
        }
        // Equal points share one vertex; the table keeps every point number on its coordinates.
        const C3dPoint point(v[0], v[1], v[2]);
        const bool finite = IsFinite(point);
        if (!finite)
        {
            NonFiniteVertex(k);
            if (!m_partialRead)
                return reject(); // as every other error of the file
        }
        if (!points.Add(finite ? AddVertex(point) : CPointTable::kRefused))
        {
            ErrorMessage("Out of Memory, line# %ld", line.Number());
            return reject();
        }
    }

    for (long q = 0; q < polygonCount && line.Next(); ++q)
    {
        if (line.IsStatusLine())
            StatusMessage("Reading Line# %ld", line.Number());
        const int lineNo = ToInt(line.Number());
        long fields[kMaxCorners + 1] = {};
        long count = 0; // a line without a readable count is an unsupported count of 0
        ScanLongs(line.Text(), &count, 1);
        if (count < kMinCorners || count > kMaxCorners)
        {
            ErrorMessage("Unsupported polygon count of %d at line# %d", ToInt(count), lineNo);
            return reject();
        }
        const int corners = static_cast<int>(count);
        const int read = ScanLongs(line.Text(), fields, corners + 1);
        if (read != corners + 1)
        {
            ErrorMessage("Field Count Mismatch(count=%d, read = %d) line# %d", corners, read,
                         lineNo);
            return reject();
        }
        // A point the file does not have invents nothing: the polygon is refused, or left out.
        int number[kMaxCorners];
        bool refused = false, past = false;
        for (int i = 0; i < corners && !past; ++i)
        {
            number[i] = points.VertexNumber(fields[i + 1]);
            refused = refused || number[i] < 0;
            if (number[i] == 0)
            {
                PolygonNamesNoPoint(q + 1, fields[i + 1], points.Count());
                past = true;
            }
        }
        if (past && !m_partialRead)
            return reject();
        if (past)
            continue;
        if (refused)
        {
            LeftOutPolygon();
            continue;
        }
        for (int i = 2; i < corners; ++i)
            AddPolygon(C3dPolygon(&m_model, number[0], number[i - 1], number[i]));
    }
    FinishRead();
    return 1;
}

ReadResult ReadAoff(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                    Messages& messages)
{
    CAoffRead read(model, options, messages);
    read.ReadAoff(input.in);
    return read.Result();
}
