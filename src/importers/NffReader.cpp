#include "importers/FaceTriangles.h"
#include "importers/GroupName.h"
#include "importers/LineReader.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// The stream seen through a window, read with the rules of fscanf: a white-space directive
// skips any white space, line feeds included; a conversion skips white space first and must
// yield its value. A number is converted from the whole run of non-blank characters in front
// of it, so the window is widened until it holds that run.
class CNffInput
{
public:
    // Takes its characters from the lines, each line end as one line feed; `pending` when the
    // reader's current line has not been taken yet.
    CNffInput(CLineReader& lines, bool pending)
        : m_lines(lines), m_buffer(kChunk + 1), m_pending(pending)
    {
    }

    int Get()
    {
        if (m_pos == m_end && !Fill(1))
            return EOF;
        return static_cast<unsigned char>(m_buffer[m_pos++]);
    }

    // Discards characters up to and including the next line feed; false at end of file.
    bool SkipLine()
    {
        for (;;)
        {
            if (m_pos == m_end && !Fill(1))
                return false;
            const char* start = m_buffer.data() + m_pos;
            if (const void* lf = std::memchr(start, '\n', m_end - m_pos))
            {
                m_pos += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
                return true;
            }
            m_pos = m_end;
        }
    }

    // Skips blanks up to the line end; true when the line holds nothing more.
    bool AtLineEnd()
    {
        for (;;)
        {
            while (m_pos < m_end && (m_buffer[m_pos] == ' ' || m_buffer[m_pos] == '\t'))
                ++m_pos;
            if (m_pos < m_end || !Fill(1))
                break;
        }
        return m_pos == m_end || m_buffer[m_pos] == '\n' || m_buffer[m_pos] == '\r';
    }

    void SkipSpace()
    {
        for (;;)
        {
            while (m_pos < m_end && IsBlank(m_buffer[m_pos]))
                ++m_pos;
            if (m_pos < m_end || !Fill(1))
                return;
        }
    }

    // Matches the literal characters of a format.
    bool Literal(const char* text)
    {
        for (; *text; ++text)
            if (Get() != static_cast<unsigned char>(*text))
                return false;
        return true;
    }

    // "%g": one float.
    bool Float(float& value)
    {
        // Read in place when the number ends before what the buffer holds: the common case,
        // without first finding where the run of characters ends.
        SkipSpace();
        if (m_pos < m_end)
        {
            const char* start = m_buffer.data() + m_pos;
            const char* p = start;
            if (TakeFloat(p, value) && (p < m_buffer.data() + m_end || m_eof))
            {
                m_pos += static_cast<std::size_t>(p - start);
                return true;
            }
        }
        std::size_t length = 0;
        const char* run = Run(length);
        if (!run)
            return false;
        const char* p = run;
        if (!TakeFloat(p, value))
        {
            // Infinities, hex and cut exponents: scanf decides.
            const std::string text(run, length);
            int used = 0;
            if (std::sscanf(text.c_str(), "%g%n", &value, &used) != 1)
                return false;
            p = run + used;
        }
        m_pos += static_cast<std::size_t>(p - run);
        return true;
    }

    // "%d": one integer, the low bits of the long that "%ld" would give.
    bool Int(int& value)
    {
        std::size_t length = 0;
        const char* run = Run(length);
        if (!run)
            return false;
        const char* end = run;
        long number = 0;
        if (!TakeLong(end, number))
            return false;
        value = static_cast<int>(number);
        m_pos += static_cast<std::size_t>(end - run);
        return true;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    // Skips white space and returns the run of non-blank characters that follows (the window
    // holds it whole, with white space or a null after it); null at end of file.
    const char* Run(std::size_t& length)
    {
        SkipSpace();
        if (m_pos == m_end)
            return nullptr;
        std::size_t scan = m_pos;
        for (;;)
        {
            while (scan < m_end && !IsBlank(m_buffer[scan]))
                ++scan;
            if (scan < m_end || m_eof)
                break;
            const std::size_t offset = scan - m_pos;
            Fill(m_end - m_pos + kChunk);
            scan = m_pos + offset;
        }
        length = scan - m_pos;
        return m_buffer.data() + m_pos;
    }

    // Makes at least `want` characters available after m_pos unless the file ends first;
    // false when none is available. A null always follows the characters held.
    bool Fill(std::size_t want)
    {
        if (m_end - m_pos >= want)
            return true;
        if (m_pos > 0)
        {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        while (!m_eof && m_end < want)
        {
            if (!m_pending && !m_lines.Next())
            {
                m_eof = true;
                break;
            }
            m_pending = false;
            const char* text = m_lines.Text();
            std::size_t n = m_lines.Length();
            const bool ended = n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r');
            if (n > 0 && text[n - 1] == '\n')
                --n;
            if (n > 0 && text[n - 1] == '\r')
                --n;
            if (m_buffer.size() < m_end + n + 2)
                m_buffer.resize(std::max(2 * m_buffer.size(), m_end + n + 2));
            std::memcpy(m_buffer.data() + m_end, text, n);
            m_end += n;
            if (ended)
                m_buffer[m_end++] = '\n';
        }
        m_buffer[m_end] = '\0';
        return m_end > m_pos;
    }

    CLineReader& m_lines;
    std::vector<char> m_buffer; // one byte more than the window, for the null after it
    std::size_t m_pos = 0, m_end = 0;
    bool m_eof = false;
    bool m_pending;
};

// Solids are tessellated in double with the true pi, so that a sphere's seam and poles close.
C3dPoint Along(const C3dPoint& c, const double (&u)[3], const double (&v)[3], double radius,
               double angle)
{
    const double a = radius * std::cos(angle), b = radius * std::sin(angle);
    return {static_cast<float>(c.x + a * u[0] + b * v[0]),
            static_cast<float>(c.y + a * u[1] + b * v[1]),
            static_cast<float>(c.z + a * u[2] + b * v[2])};
}

// A UV sphere of `segments` columns and half as many rows, turned outwards. Each cell gives two
// triangles; at the poles one of them has two equal corners and the model drops it.
void AddSphere(CReadContext& model, const C3dPoint& centre, float radius, int segments)
{
    const int rows = segments / 2 < 2 ? 2 : segments / 2;
    const double r = radius;
    auto at = [&](int row, int column)
    {
        if (row == 0)
            return C3dPoint(centre.x, centre.y, static_cast<float>(centre.z + r));
        if (row == rows)
            return C3dPoint(centre.x, centre.y, static_cast<float>(centre.z - r));
        const double theta = std::numbers::pi * row / rows;
        const double phi = 2 * std::numbers::pi * (column % segments) / segments;
        const double ring = r * std::sin(theta);
        return C3dPoint(static_cast<float>(centre.x + ring * std::cos(phi)),
                        static_cast<float>(centre.y + ring * std::sin(phi)),
                        static_cast<float>(centre.z + r * std::cos(theta)));
    };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < segments; ++column)
        {
            const C3dPoint a = at(row, column), b = at(row + 1, column),
                           c = at(row + 1, column + 1), d = at(row, column + 1);
            model.AddTriangle(a, b, c);
            model.AddTriangle(a, c, d);
        }
}

// The open side of a cone or cylinder from a base circle to an apex circle (either radius may
// be 0); nothing when the two centres meet.
void AddFrustum(CReadContext& model, const C3dPoint& base, float baseRadius, const C3dPoint& apex,
                float apexRadius, int segments)
{
    double axis[3] = {static_cast<double>(apex.x) - base.x, static_cast<double>(apex.y) - base.y,
                      static_cast<double>(apex.z) - base.z};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(length > 0) || !std::isfinite(length))
        return;
    for (double& a : axis)
        a /= length;
    // u across the axis, from the coordinate axis it leans on least; v = axis x u.
    const int least = std::fabs(axis[0]) <= std::fabs(axis[1])
                          ? (std::fabs(axis[0]) <= std::fabs(axis[2]) ? 0 : 2)
                          : (std::fabs(axis[1]) <= std::fabs(axis[2]) ? 1 : 2);
    double e[3] = {0, 0, 0};
    e[least] = 1;
    double u[3] = {axis[1] * e[2] - axis[2] * e[1], axis[2] * e[0] - axis[0] * e[2],
                   axis[0] * e[1] - axis[1] * e[0]};
    const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& a : u)
        a /= un;
    const double v[3] = {axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2],
                         axis[0] * u[1] - axis[1] * u[0]};
    for (int i = 0; i < segments; ++i)
    {
        const double from = 2 * std::numbers::pi * i / segments;
        const double to = 2 * std::numbers::pi * ((i + 1) % segments) / segments;
        const C3dPoint b0 = Along(base, u, v, baseRadius, from),
                       b1 = Along(base, u, v, baseRadius, to);
        const C3dPoint a0 = Along(apex, u, v, apexRadius, from),
                       a1 = Along(apex, u, v, apexRadius, to);
        model.AddTriangle(b0, b1, a1);
        model.AddTriangle(b0, a1, a0);
    }
}

// The line "nff", a "//" comment after it or not.
bool IsObjectDialect(const char* line)
{
    const char* p = SkipBlanks(line);
    for (const char* word = "nff"; *word; ++word, ++p)
        if (std::tolower(static_cast<unsigned char>(*p)) != *word)
            return false;
    p = SkipBlanks(p);
    return *p == '\0' || (p[0] == '/' && p[1] == '/');
}

// A number of a line of the second dialect; moves `p` past it.
bool TakeNumber(const char*& p, float& value)
{
    if (TakeFloat(p, value))
        return true;
    const char* start = SkipBlanks(p);
    char* end = nullptr;
    value = std::strtof(start, &end);
    if (end == start)
        return false;
    p = end;
    return true;
}

// The second dialect: a line "nff", an optional "version" line, then objects, each a name
// line, a vertex count, the vertex lines, a polygon count and the polygon lines
// "count i0 i1 ... [0xRRGGBB] [both]" with vertex numbers from 0. Each object is a group;
// polygons of another colour than the object's first go to OBJECT_COLOUR. A polygon marked
// "both" is drawn from both sides by the format and added once. A "//" starts a comment
// anywhere on a line. What follows a vertex's three coordinates (its "norm", "uv" or colour)
// and a polygon's corners (its "matid", "id", texture) is read past, as are the viewpoint and
// "mtable" (material table) lines between objects.
void ReadObjects(CReadContext& model, CLineReader& lines)
{
    const short shiny = FindTextureIndex("Shiny");
    long lineNo = 0;
    const char* line = "";
    std::string uncommented; // a line cut at its comment
    // The next line that holds more than blanks before its "//" comment, without the comment.
    auto next = [&]
    {
        while (lines.Next())
        {
            model.m_place.line = lineNo = lines.Number();
            if (lines.IsStatusLine())
                model.StatusMessage("Reading Line# %ld", lineNo);
            line = lines.Text();
            if (const char* comment = std::strstr(line, "//"))
            {
                uncommented.assign(line, comment);
                line = uncommented.c_str();
            }
            if (*SkipBlanks(line))
                return true;
        }
        return false;
    };
    auto keyword = [&](const char* word)
    {
        const char* p = SkipBlanks(line);
        const std::size_t n = std::strlen(word);
        return std::strncmp(p, word, n) == 0 && (p[n] == '\0' || IsBlank(p[n]));
    };
    // An object cut short by the end of the file.
    auto cut = [&](const char* what, long expected, long got)
    {
        model.m_place.line = lineNo + 1;
        model.ErrorMessage("Premature EOF line# %ld, expecting %ld %s, got %ld", lineNo + 1,
                           expected, what, got);
    };
    auto cutBeforeCount = [&](const char* what)
    {
        model.m_place.line = lineNo + 1;
        model.ErrorMessage("Premature EOF line# %ld, expecting the %s count", lineNo + 1, what);
    };
    auto count = [&](long& value)
    {
        const char* p = line;
        if (TakeLong(p, value) && value >= 0)
            return true;
        model.ErrorMessage("Syntax error line %ld", lineNo);
        return false;
    };

    bool more = next(); // the line after "nff"
    if (more && keyword("version"))
        more = next();
    std::vector<int> numbers; // vertex number (index + 1) of each vertex of the object
    std::vector<int> corners;
    while (more)
    {
        if (keyword("viewpos") || keyword("viewdir") || keyword("mtable"))
        {
            more = next();
            continue;
        }
        std::string name(SkipBlanks(line));
        while (!name.empty() && IsBlank(name.back()))
            name.pop_back();
        name = CleanGroupName(name.c_str());
        long vertexCount = 0, polygonCount = 0;
        if (!next())
            return cutBeforeCount("vertex");
        if (!count(vertexCount))
            return;
        numbers.clear();
        for (long i = 0; i < vertexCount; ++i)
        {
            C3dPoint v;
            if (!next())
                return cut("vertices", vertexCount, i);
            const char* p = line;
            if (!TakeNumber(p, v.x) || !TakeNumber(p, v.y) || !TakeNumber(p, v.z))
            {
                model.ErrorMessage("Syntax error line %ld", lineNo);
                return;
            }
            if (!C3dModel::IsFinite(v))
            {
                model.NonFiniteVertex(i + 1);
                numbers.push_back(-1); // its polygons are left out
                continue;
            }
            numbers.push_back(model.AddVertex(v) + 1);
        }
        if (!next())
            return cutBeforeCount("polygon");
        if (!count(polygonCount))
            return;
        C3dGroup* group = nullptr; // made by the object's first polygon
        for (long i = 0; i < polygonCount; ++i)
        {
            long n = 0;
            if (!next())
                return cut("polygons", polygonCount, i);
            if (!count(n))
                return;
            const char* p = line;
            TakeLong(p, n);
            corners.clear();
            for (long k = 0; k < n; ++k)
            {
                long index = 0;
                if (!TakeLong(p, index))
                {
                    model.ErrorMessage("Syntax error line %ld", lineNo);
                    return;
                }
                if (index < 0 || index >= vertexCount)
                {
                    model.ErrorMessage("Bad face value, line %ld", lineNo);
                    return;
                }
                corners.push_back(numbers[static_cast<std::size_t>(index)]);
            }
            short colour = -1;
            for (p = SkipBlanks(p); *p; p = SkipBlanks(p))
            {
                const char* end = p;
                while (*end && !IsBlank(*end))
                    ++end;
                if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
                {
                    const unsigned long rgb = std::strtoul(p + 2, nullptr, 16);
                    colour = NearestColorIndex(static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                                               static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
                                               static_cast<float>(rgb & 0xff) / 255.0f);
                }
                p = end; // "both" and anything else the dialect adds
            }
            if (!group)
                group = model.SetGroup(name.c_str(), colour >= 0 ? colour : FindColorIndex("Red"),
                                       shiny);
            else if (colour >= 0 && colour != group->m_colorIndex)
                model.SetGroup((name + "_" + ColorTable[colour].name).c_str(), colour, shiny);
            else
                model.m_currentGroup = group;
            bool fits = true; // a vertex past the model's capacity leaves its polygons out
            for (int c : corners)
                fits = fits && c > 0;
            if (fits)
                AddFace(model, corners);
            else if (std::find(corners.begin(), corners.end(), -1) != corners.end())
                model.LeftOutPolygon();
        }
        more = next();
    }
}
} // namespace

namespace
{
// The reader's view of one read.
struct CNffRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadNff(FILE* in);
};
} // namespace

int CNffRead::ReadNff(FILE* in)
{
    BeginWait();
    Clear(true);
    SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    long lineNo = 1;
    m_place.line = lineNo;
    auto countLine = [&]
    {
        m_place.line = ++lineNo;
        if (lineNo % 100 == 0)
            StatusMessage("Reading Line# %ld", lineNo);
    };

    // The object dialect starts with a line "nff"; the first line is read before that is known.
    CLineReader lines(in);
    const bool any = lines.Next();
    if (any && IsObjectDialect(lines.Text()))
    {
        m_place.line = 1;
        ReadObjects(*this, lines);
        ReleaseVertexHash();
        FinishRead();
        return 1;
    }
    CNffInput nff(lines, any);
    // "%g %g ... \n": the count of floats, then any white space.
    auto floats = [&](float* values, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!nff.Float(values[i]))
                return false;
        nff.SkipSpace();
        countLine();
        return true;
    };
    auto skipFloats = [&](int count)
    {
        float values[3];
        return floats(values, count);
    };
    // A viewpoint sub-line "\n<word> %g ...": white space, the word, then the numbers.
    auto viewLine = [&](const char* word, int count)
    {
        nff.SkipSpace();
        if (!nff.Literal(word))
            return false;
        float value;
        for (int i = 0; i < count; ++i)
            if (!nff.Float(value))
                return false;
        countLine();
        return true;
    };

    std::vector<int> corners; // vertex numbers (index + 1) of one polygon
    for (bool reading = true; reading;)
    {
        const int c = nff.Get();
        switch (c)
        {
        case EOF:
            reading = false;
            break;
        case '#':
            reading = nff.SkipLine();
            if (reading)
                countLine();
            break;
        case 'f':
        {
            // Red, green, blue; the finish numbers are not used, and a line short of them
            // still gives its colour. What follows them on the line (a texture's file name)
            // is no entity.
            float fill[8];
            int read = 0;
            while (read < 8 && (read < 3 || !nff.AtLineEnd()) && nff.Float(fill[read]))
                ++read;
            reading = read >= 3;
            if (reading)
            {
                if (!nff.AtLineEnd())
                    nff.SkipLine();
                nff.SkipSpace();
                countLine();
                SetGroup(nullptr, NearestColorIndex(fill[0], fill[1], fill[2]), 0);
            }
            break;
        }
        case 'p':
        {
            const bool patch = nff.Get() == 'p';
            int count = 0;
            if (!nff.Int(count))
            {
                reading = false;
                break;
            }
            nff.SkipSpace();
            countLine(); // the count line is read, and counted, before its value is judged
            if (count <= 0)
            {
                reading = false;
                break;
            }
            corners.clear();
            float v[6]; // patches add a normal, which is not used
            bool finite = true;
            for (int i = 0; i < count && reading; ++i)
            {
                const long at = lineNo; // floats() counts the line it ends
                reading = floats(v, patch ? 6 : 3);
                if (reading && !IsFinite({v[0], v[1], v[2]}))
                {
                    m_place.line = at;
                    NonFiniteVertex(-1);
                    m_place.line = lineNo;
                    finite = false;
                }
                else if (reading)
                    corners.push_back(AddVertex({v[0], v[1], v[2]}) + 1);
            }
            if (!reading)
                break;
            if (!finite)
            {
                LeftOutPolygon();
                break;
            }
            for (std::size_t k = 1; k + 1 < corners.size(); ++k)
            {
                AddPolygon(C3dPolygon(&m_model, corners[0], corners[k], corners[k + 1]));
            }
            if (patch)
                SmoothCurrentGroup();
            break;
        }
        case 'v':
        {
            int width = 0, height = 0;
            reading = viewLine("from", 3) && viewLine("at", 3) && viewLine("up", 3) &&
                      viewLine("angle", 1) && viewLine("hither", 1);
            if (reading)
            {
                nff.SkipSpace();
                reading = nff.Literal("resolution") && nff.Int(width) && nff.Int(height);
            }
            if (reading)
            {
                nff.SkipSpace();
                countLine();
            }
            break;
        }
        case 'b':
        case 'l':
            reading = skipFloats(3);
            break;
        case 'c':
        {
            float base[4], apex[4];
            const long at = lineNo; // the messages about its corners name its first line
            reading = floats(base, 4) && floats(apex, 4);
            if (reading && m_nffSolidSegments > 0)
            {
                m_place.line = at;
                AddFrustum(*this, {base[0], base[1], base[2]}, base[3], {apex[0], apex[1], apex[2]},
                           apex[3], m_nffSolidSegments);
                m_place.line = lineNo;
            }
            else if (reading)
                m_emptyReason = "NFF solids are not converted";
            break;
        }
        case 's':
        {
            float sphere[4];
            const long at = lineNo;
            reading = floats(sphere, 4);
            if (reading && m_nffSolidSegments > 0)
            {
                m_place.line = at;
                AddSphere(*this, {sphere[0], sphere[1], sphere[2]}, sphere[3], m_nffSolidSegments);
                m_place.line = lineNo;
            }
            else if (reading)
                m_emptyReason = "NFF solids are not converted";
            break;
        }
        default:
            // Unrecognised, including a line feed right after a comment: that line is dropped.
            reading = nff.SkipLine();
            break;
        }
    }
    ReleaseVertexHash();
    FinishRead();
    return 1;
}

ReadResult ReadNff(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CNffRead read(model, options, messages);
    read.ReadNff(input.in);
    return read.Result();
}
