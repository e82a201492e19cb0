#include "importers/LineReader.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr int kMaxCorners = 26; // corners stored per face; further ones are read and dropped

const char* SkipToSpace(const char* p)
{
    while (*p && !IsBlank(*p))
        ++p;
    return p;
}

enum class Kind
{
    Group,
    Normal,
    Vertex,
    Face,
    Ignored
};

// The keyword runs from the start of the line to the first white space.
Kind KindOf(const char* keyword, std::size_t length)
{
    if (length == 0)
        return Kind::Ignored;
    if (keyword[0] == 'g')
        return Kind::Group;
    if (length >= 2 && keyword[0] == 'v' && keyword[1] == 'n')
        return Kind::Normal;
    // Only "v" itself: "vt" and "vp" carry texture and parameter coordinates, not points.
    if (length == 1 && keyword[0] == 'v')
        return Kind::Vertex;
    if ((length == 1 && keyword[0] == 'f') ||
        (length >= 2 && keyword[0] == 'f' && keyword[1] == 'o'))
        return Kind::Face;
    return Kind::Ignored;
}

// One coordinate as C reads a decimal number (sign, ".5", exponents), then on to the next
// white space; false when the rest holds no number at this place.
bool TakeCoordinate(const char*& p, float& value)
{
    const char* start = SkipBlanks(p);
    const char* q = start;
    if (!TakeFloat(q, value))
    {
        char* end = nullptr;
        value = std::strtof(start, &end);
        if (end == start)
            return false;
        q = end;
    }
    p = SkipToSpace(q);
    return true;
}

// Group names keep letters and digits; a run of white space becomes one "_", and every other
// character "_" as well; line ends are dropped.
std::string CleanGroupName(const char* rest)
{
    std::string name;
    for (const char* p = rest; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n' || c == '\r')
            continue;
        if (IsBlank(static_cast<char>(c)))
        {
            name += '_';
            while (IsBlank(p[1]))
                ++p;
        }
        else
            name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    return name;
}

// The corner numbers of a face line: the leading number of each corner ("3/7/2" gives 3); a
// negative number counts back from the latest vertex, so -1 is vertex `vertexCount`.
int CollectCorners(const char* p, long vertexCount, long (&corners)[kMaxCorners])
{
    int count = 0;
    while (*p)
    {
        const bool relative = *p == '-' && IsDecimalDigit(p[1]);
        if (!relative && !IsDecimalDigit(*p))
        {
            ++p;
            continue;
        }
        if (relative)
            ++p;
        long number = 0;
        TakeLong(p, number); // at a digit: always a number; out of range names no vertex
        const long corner = relative ? vertexCount + 1 - number : number;
        if (count < kMaxCorners)
            corners[count++] = corner;
        p = SkipToSpace(p);
    }
    return count;
}
} // namespace

int C3dModel::ReadObj(FILE* in)
{
    BeginWait();
    Clear(true);
    auto reject = [this]
    {
        EndWait();
        Clear(true);
        return -1; // nothing of the file survives
    };

    CLineReader line(in, &m_place);
    while (line.Next())
    {
        const long lineNo = line.Number();
        if (line.IsStatusLine())
            StatusMessage("Reading Line# %ld", lineNo);
        const char* text = line.Text();
        const char* keywordEnd = SkipToSpace(text);
        const char* rest = SkipBlanks(keywordEnd);
        switch (KindOf(text, static_cast<std::size_t>(keywordEnd - text)))
        {
        case Kind::Group:
            SetGroup(CleanGroupName(rest).c_str(), FindColorIndex("Red"),
                     FindTextureIndex("Shiny"));
            break;
        case Kind::Normal:
            SmoothCurrentGroup();
            break;
        case Kind::Vertex:
        {
            C3dPoint point;
            if (!TakeCoordinate(rest, point.x) || !TakeCoordinate(rest, point.y) ||
                !TakeCoordinate(rest, point.z))
            {
                ErrorMessage("Syntax error line %ld", lineNo);
                return reject();
            }
            if (m_vertices.Add(C3dVertex(point)) < 0)
            {
                ReportOutOfMemory("m_vertices.Add()");
                return reject();
            }
            break;
        }
        case Kind::Face:
        {
            const long vertexCount = m_vertices.GetSize();
            long corners[kMaxCorners];
            const int count = CollectCorners(rest, vertexCount, corners);
            if (!m_currentGroup)
                SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
            for (int i = 0; i < count; ++i)
                if (corners[i] < 1 || corners[i] > vertexCount)
                {
                    ErrorMessage("Bad face value, line %d", static_cast<int>(lineNo));
                    return reject();
                }
            int c[kMaxCorners];
            for (int i = 0; i < count; ++i)
                c[i] = static_cast<int>(corners[i]);
            if (count == 4)
                AddPolygon(C3dPolygon(this, c[0], c[1], c[2], c[3]));
            else
                for (int k = 1; k + 1 < count; ++k)
                    AddPolygon(C3dPolygon(this, c[0], c[k], c[k + 1]));
            break;
        }
        case Kind::Ignored:
            break;
        }
    }
    FinishRead();
    return 1;
}
