#include "importers/ExactVertices.h"
#include "importers/FaceTriangles.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "importers/WholeFile.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
enum class CType
{
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Float32,
    Float64,
    None
};

struct CTypeName
{
    const char* name;
    CType type;
};

const CTypeName kTypeNames[] = {
    {"char", CType::Int8},       {"int8", CType::Int8},       {"uchar", CType::UInt8},
    {"uint8", CType::UInt8},     {"short", CType::Int16},     {"int16", CType::Int16},
    {"ushort", CType::UInt16},   {"uint16", CType::UInt16},   {"int", CType::Int32},
    {"int32", CType::Int32},     {"uint", CType::UInt32},     {"uint32", CType::UInt32},
    {"float", CType::Float32},   {"float32", CType::Float32}, {"double", CType::Float64},
    {"float64", CType::Float64},
};

CType TypeNamed(const std::string& name)
{
    for (const CTypeName& t : kTypeNames)
        if (name == t.name)
            return t.type;
    return CType::None;
}

std::size_t SizeOf(CType type)
{
    switch (type)
    {
    case CType::Int8:
    case CType::UInt8:
        return 1;
    case CType::Int16:
    case CType::UInt16:
        return 2;
    case CType::Float64:
        return 8;
    default:
        return 4;
    }
}

// The largest value of an integer type, by which an integer colour is made 0 to 1.
double FullScale(CType type)
{
    switch (type)
    {
    case CType::Int8:
        return 127.0;
    case CType::UInt8:
        return 255.0;
    case CType::Int16:
        return 32767.0;
    case CType::UInt16:
        return 65535.0;
    case CType::Int32:
        return 2147483647.0;
    case CType::UInt32:
        return 4294967295.0;
    default:
        return 1.0;
    }
}

struct CProperty
{
    std::string name;
    CType type = CType::None;
    CType countType = CType::None; // not None for a list
};

struct CElement
{
    std::string name;
    std::uint64_t count = 0;
    std::vector<CProperty> properties;
    long line = 0; // of its "element" line
};

enum class CFormat
{
    Ascii,
    LittleEndian,
    BigEndian
};

// The words of one header line.
std::vector<std::string> Words(const char* begin, const char* end)
{
    std::vector<std::string> words;
    const char* p = begin;
    while (p < end)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        if (p > start)
            words.emplace_back(start, p);
    }
    return words;
}

class CPlyReader
{
public:
    CPlyReader(CReadContext& model, const std::vector<unsigned char>& bytes, const char* path)
        : m_model(model), m_bytes(bytes), m_path(path), m_exact(model)
    {
    }

    void Read();

private:
    void ReadElements();
    bool ReadHeader();
    bool ReadElement(const CElement& element);
    bool ReadValue(CType type, double& value);
    bool ReadAsciiValue(double& value);
    bool ReadBinaryValue(CType type, double& value);
    void PassRestOfLine(const CElement& element, std::uint64_t index);
    bool TakeHeldFaces();
    bool FailCorner(long line, std::uint64_t face, double v, std::uint64_t vertexCount);
    bool EndsIn(const CElement& element, std::uint64_t index);
    void TakeFace(const std::vector<std::int64_t>& corners);

    CReadContext& m_model;
    const std::vector<unsigned char>& m_bytes;
    const char* m_path;
    std::size_t m_pos = 0;
    long m_line = 1; // while reading ASCII data
    CFormat m_format = CFormat::Ascii;
    std::vector<CElement> m_elements;

    // Vertices: the model's 1-based index for each of the file's, 0 where none was stored,
    // kRefused for one that is not finite (its faces are left out).
    std::vector<int> m_vertexIndex;
    static constexpr int kRefused = -1;
    CExactVertices m_exact;
    std::vector<float> m_colors; // three per vertex when the file has colours
    bool m_haveColors = false;
    std::uint64_t m_faces = 0;
    // Faces read before any vertex, taken once the vertices are known: their corners as the
    // file numbers them, and where each face starts in them and its line.
    struct CHeldFace
    {
        std::size_t start; // of its corners
        std::uint64_t record;
        long line;
    };
    bool m_holding = false; // the face element being read comes before the vertices
    std::vector<double> m_heldCorners;
    std::vector<CHeldFace> m_heldFaces;
    // The first ASCII record whose line holds more values than the header declares, and how
    // many such lines there were.
    std::string m_longElement;
    std::uint64_t m_longRecord = 0;
    long m_longLine = 0;
    std::uint64_t m_longLines = 0;
    std::vector<int> m_indices;         // of the face being added
    float m_lastMean[3] = {-1, -1, -1}; // the colour of the face before
    const short m_shiny = FindTextureIndex("Shiny");
};

bool CPlyReader::ReadHeader()
{
    long line = 0;
    bool first = true;
    long unknownLine = 0; // the first header line of no known keyword, passed over
    std::string unknown;
    long unknownCount = 0;
    while (m_pos < m_bytes.size())
    {
        ++line;
        const char* begin = reinterpret_cast<const char*>(m_bytes.data()) + m_pos;
        const void* lf = std::memchr(begin, '\n', m_bytes.size() - m_pos);
        const char* end = lf ? static_cast<const char*>(lf) : begin + (m_bytes.size() - m_pos);
        m_pos += static_cast<std::size_t>(end - begin) + (lf ? 1 : 0);
        const std::vector<std::string> w = Words(begin, end);
        if (first)
        {
            if (w.size() != 1 || w[0] != "ply")
                return m_model.ErrorAt(0, "not a PLY file: it does not start with a 'ply' line");
            first = false;
            continue;
        }
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info")
            continue;
        if (w[0] == "end_header")
        {
            m_line = line + 1;
            if (unknownCount == 1)
                m_model.InfoAt(unknownLine, "header line '%s' is not PLY and is passed over",
                               unknown.c_str());
            else if (unknownCount > 1)
                m_model.InfoAt(
                    unknownLine,
                    "header line '%s' and %ld more after it are not PLY and are passed over",
                    unknown.c_str(), unknownCount - 1);
            return true;
        }
        if (w[0] == "format")
        {
            if (w.size() < 2)
                return m_model.ErrorAt(line, "a format line names ascii, binary_little_endian or "
                                             "binary_big_endian");
            if (w[1] == "ascii")
            {
                m_format = CFormat::Ascii;
                m_model.m_model.m_readAsText = 1; // saving over the file keeps it text
            }
            else if (w[1] == "binary_little_endian")
                m_format = CFormat::LittleEndian;
            else if (w[1] == "binary_big_endian")
                m_format = CFormat::BigEndian;
            else
                return m_model.ErrorAt(line, "unknown format '%.40s'", w[1].c_str());
        }
        else if (w[0] == "element")
        {
            std::uint64_t count = 0;
            const char* last = w.size() == 3 ? w[2].c_str() + w[2].size() : nullptr;
            if (!last || std::from_chars(w[2].c_str(), last, count).ptr != last)
                return m_model.ErrorAt(line, "an element line needs a name and a count");
            m_elements.push_back({w[1], count, {}, line});
        }
        else if (w[0] == "property")
        {
            if (m_elements.empty())
                return m_model.ErrorAt(line, "a property before the first element");
            CProperty property;
            if (w.size() == 5 && w[1] == "list")
            {
                property.countType = TypeNamed(w[2]);
                property.type = TypeNamed(w[3]);
                property.name = w[4];
                if (property.countType == CType::None || property.countType == CType::Float32 ||
                    property.countType == CType::Float64)
                    return m_model.ErrorAt(line, "a list count of type '%.40s'", w[2].c_str());
            }
            else if (w.size() == 3)
            {
                property.type = TypeNamed(w[1]);
                property.name = w[2];
            }
            if (property.name.empty())
                return m_model.ErrorAt(line, "a property line needs a type and a name");
            if (property.type == CType::None)
                return m_model.ErrorAt(line, "unknown property type in '%.60s'",
                                       std::string(begin, end).c_str());
            m_elements.back().properties.push_back(property);
        }
        else if (unknownCount++ == 0)
        {
            // Other writers add lines of their own ("Created by ..."), as readers expect.
            unknownLine = line;
            const char* start = begin;
            while (start < end && IsBlank(*start))
                ++start;
            unknown.assign(start, end);
            while (!unknown.empty() && (unknown.back() == '\r' || IsBlank(unknown.back())))
                unknown.pop_back();
            if (unknown.size() > 40)
                unknown = unknown.substr(0, 40) + "...";
        }
    }
    return m_model.ErrorAt(0, "the header has no end_header line");
}

bool CPlyReader::ReadAsciiValue(double& value)
{
    const char* text = reinterpret_cast<const char*>(m_bytes.data());
    while (m_pos < m_bytes.size() &&
           (text[m_pos] == ' ' || (text[m_pos] >= '\t' && text[m_pos] <= '\r')))
        if (text[m_pos++] == '\n')
            ++m_line;
    const std::size_t start = m_pos;
    while (m_pos < m_bytes.size() && text[m_pos] != ' ' &&
           !(text[m_pos] >= '\t' && text[m_pos] <= '\r'))
        ++m_pos;
    if (m_pos == start)
        return false;
    const char* first = text + start;
    if (*first == '+')
        ++first;
    const auto result = std::from_chars(first, text + m_pos, value);
    if (result.ec == std::errc() && result.ptr == text + m_pos)
        return true;
    m_model.ErrorAt(m_line, "'%.40s' is not a number",
                    std::string(text + start, text + m_pos).c_str());
    value = std::nan("");
    return false;
}

template <typename T> double As(const unsigned char* bytes)
{
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return static_cast<double>(v);
}

bool CPlyReader::ReadBinaryValue(CType type, double& value)
{
    const std::size_t size = SizeOf(type);
    if (m_bytes.size() - m_pos < size)
        return false;
    unsigned char b[8];
    std::memcpy(b, m_bytes.data() + m_pos, size);
    m_pos += size;
    const bool fileLittle = m_format == CFormat::LittleEndian;
    if (fileLittle != (std::endian::native == std::endian::little))
        for (std::size_t i = 0; i < size / 2; ++i)
            std::swap(b[i], b[size - 1 - i]);
    switch (type)
    {
    case CType::Int8:
        value = As<std::int8_t>(b);
        break;
    case CType::UInt8:
        value = As<std::uint8_t>(b);
        break;
    case CType::Int16:
        value = As<std::int16_t>(b);
        break;
    case CType::UInt16:
        value = As<std::uint16_t>(b);
        break;
    case CType::Int32:
        value = As<std::int32_t>(b);
        break;
    case CType::UInt32:
        value = As<std::uint32_t>(b);
        break;
    case CType::Float32:
        value = As<float>(b);
        break;
    default:
        value = As<double>(b);
        break;
    }
    return true;
}

bool CPlyReader::ReadValue(CType type, double& value)
{
    return m_format == CFormat::Ascii ? ReadAsciiValue(value) : ReadBinaryValue(type, value);
}

bool CPlyReader::EndsIn(const CElement& element, std::uint64_t index)
{
    if (m_format == CFormat::Ascii && m_pos < m_bytes.size())
        return false; // a bad number, reported already
    return m_model.ErrorAt(m_format == CFormat::Ascii ? m_line : 0,
                           "the file ends in %s %llu of the %llu its header declares",
                           element.name.c_str(), static_cast<unsigned long long>(index + 1),
                           static_cast<unsigned long long>(element.count));
}

void CPlyReader::TakeFace(const std::vector<std::int64_t>& corners)
{
    if (corners.size() < 3)
        return;
    m_indices.resize(corners.size());
    float rgb[3] = {0, 0, 0};
    for (std::size_t k = 0; k < corners.size(); ++k)
    {
        const std::size_t v = static_cast<std::size_t>(corners[k]);
        m_indices[k] = m_vertexIndex[v];
        if (m_indices[k] == kRefused) [[unlikely]]
        {
            m_model.LeftOutPolygon();
            return;
        }
        if (m_haveColors)
            for (int i = 0; i < 3; ++i)
                rgb[i] += m_colors[3 * v + i];
    }
    if (m_haveColors)
    {
        // Neighbouring faces mostly share their colour: the search and the group walk are
        // made again only when it changes.
        const float n = static_cast<float>(corners.size());
        const float mean[3] = {rgb[0] / n, rgb[1] / n, rgb[2] / n};
        if (std::memcmp(mean, m_lastMean, sizeof mean) != 0 || !m_model.m_currentGroup)
        {
            std::memcpy(m_lastMean, mean, sizeof mean);
            m_model.SetGroup(nullptr, NearestColorIndex(mean[0], mean[1], mean[2]), m_shiny);
        }
    }
    else if (!m_model.m_currentGroup)
        m_model.SetGroup(NameFromPath(m_path).c_str(), FindColorIndex("Red"), m_shiny);
    AddFace(m_model, m_indices); // as OBJ faces are taken: a concave one is ear-clipped
}

bool CPlyReader::ReadElement(const CElement& element)
{
    // A binary element needs at least its fixed part per record: a count larger than the rest of
    // the file could hold is refused before anything is read or allocated for it.
    if (m_format != CFormat::Ascii)
    {
        std::size_t least = 0;
        for (const CProperty& p : element.properties)
            least += SizeOf(p.countType == CType::None ? p.type : p.countType);
        const std::uint64_t left = m_bytes.size() - m_pos;
        if (least > 0 && element.count > left / least)
            return m_model.ErrorAt(
                element.line,
                "the header declares %llu %s of at least %zu bytes, but %llu bytes "
                "follow it",
                static_cast<unsigned long long>(element.count), element.name.c_str(), least,
                static_cast<unsigned long long>(left));
    }
    const bool isVertex = element.name == "vertex";
    const bool isFace = element.name == "face";
    int x = -1, y = -1, z = -1, red = -1, green = -1, blue = -1, indices = -1;
    for (std::size_t i = 0; i < element.properties.size(); ++i)
    {
        const std::string& n = element.properties[i].name;
        const bool list = element.properties[i].countType != CType::None;
        int* slot = nullptr;
        if (isVertex && !list)
            slot = n == "x"       ? &x
                   : n == "y"     ? &y
                   : n == "z"     ? &z
                   : n == "red"   ? &red
                   : n == "green" ? &green
                   : n == "blue"  ? &blue
                                  : nullptr;
        else if (isFace && list && (n == "vertex_indices" || n == "vertex_index"))
            slot = &indices;
        if (slot && *slot < 0)
            *slot = static_cast<int>(i);
    }
    if (isVertex)
    {
        if (x < 0 || y < 0 || z < 0)
            return m_model.ErrorAt(element.line, "the vertex element has no x, y and z");
        // Colours count only while every vertex has one: a second vertex element without them,
        // or after one without them, leaves the faces uncoloured.
        m_haveColors =
            red >= 0 && green >= 0 && blue >= 0 && m_colors.size() == 3 * m_vertexIndex.size();
        if (!m_haveColors)
            m_colors.clear();
    }
    if (isFace && indices < 0)
        return m_model.ErrorAt(element.line, "the face element has no vertex_indices list");

    if (element.properties.empty())
        return true; // its records hold nothing, however many the header counts
    std::vector<double> values(element.properties.size());
    std::vector<std::int64_t> corners;
    const std::uint64_t vertexCount = m_vertexIndex.size();
    for (std::uint64_t r = 0; r < element.count; ++r)
    {
        if (m_format == CFormat::Ascii && m_line % 100 == 0)
            m_model.StatusMessage("Reading Line# %ld", m_line);
        const std::size_t heldStart = m_heldCorners.size();
        for (std::size_t i = 0; i < element.properties.size(); ++i)
        {
            const CProperty& p = element.properties[i];
            if (p.countType == CType::None)
            {
                if (!ReadValue(p.type, values[i]))
                    return EndsIn(element, r);
                continue;
            }
            double count = 0;
            if (!ReadValue(p.countType, count))
                return EndsIn(element, r);
            // Every value takes a byte at least: a count past the bytes left cannot be met, and
            // is checked before it becomes an integer it may not fit.
            const double left = static_cast<double>(m_bytes.size() - m_pos);
            const bool ascii = m_format == CFormat::Ascii;
            if (!(count >= 0) || count != std::floor(count) || (ascii && count > left))
                return m_model.ErrorAt(ascii ? m_line : 0, "%s %llu has a list of %g values",
                                       element.name.c_str(), static_cast<unsigned long long>(r),
                                       count);
            if (count > left)
                return EndsIn(element, r);
            const std::uint64_t n = static_cast<std::uint64_t>(count);
            if (m_format != CFormat::Ascii && n > (m_bytes.size() - m_pos) / SizeOf(p.type))
                return EndsIn(element, r);
            const bool keep = static_cast<int>(i) == indices;
            if (keep)
                corners.clear();
            for (std::uint64_t k = 0; k < n; ++k)
            {
                double v = 0;
                if (!ReadValue(p.type, v))
                    return EndsIn(element, r);
                if (!keep)
                    continue;
                if (m_holding)
                {
                    m_heldCorners.push_back(v);
                    continue;
                }
                if (!(v >= 0 && v < static_cast<double>(vertexCount)) || v != std::floor(v))
                    return FailCorner(m_format == CFormat::Ascii ? m_line : 0, r, v, vertexCount);
                corners.push_back(static_cast<std::int64_t>(v));
            }
        }
        if (isVertex)
        {
            const C3dPoint point(static_cast<float>(values[x]), static_cast<float>(values[y]),
                                 static_cast<float>(values[z]));
            if (!C3dModel::IsFinite(point)) [[unlikely]]
            {
                // Reading partially, its faces are left out; else the read ends here.
                m_model.m_place.line = m_format == CFormat::Ascii ? m_line : 0;
                m_model.NonFiniteVertex(static_cast<long>(r));
                m_model.m_place.line = 0;
                if (!m_model.m_partialRead)
                    return false;
                m_vertexIndex.push_back(kRefused);
            }
            else
                m_vertexIndex.push_back(m_exact.Add(point));
            if (m_haveColors)
            {
                const int channels[3] = {red, green, blue};
                for (int c : channels)
                    m_colors.push_back(
                        static_cast<float>(values[c] / FullScale(element.properties[c].type)));
            }
        }
        else if (isFace)
        {
            ++m_faces;
            if (m_holding)
                m_heldFaces.push_back({heldStart, r, m_format == CFormat::Ascii ? m_line : 0});
            else
                TakeFace(corners);
        }
        if (m_format == CFormat::Ascii)
            PassRestOfLine(element, r);
    }
    return true;
}

// One record a line: values past those the header declares are another writer's (texture
// coordinates, flags) and are passed over, not read as the next record.
void CPlyReader::PassRestOfLine(const CElement& element, std::uint64_t index)
{
    const char* text = reinterpret_cast<const char*>(m_bytes.data());
    std::size_t p = m_pos;
    while (p < m_bytes.size() && text[p] != '\n' && text[p] != '\r' &&
           (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
        ++p;
    if (p == m_bytes.size() || text[p] == '\n' || text[p] == '\r')
        return;
    if (m_longLines++ == 0)
    {
        m_longElement = element.name;
        m_longRecord = index;
        m_longLine = m_line;
    }
    while (p < m_bytes.size() && text[p] != '\n' && text[p] != '\r')
        ++p;
    m_pos = p;
}

bool CPlyReader::FailCorner(long line, std::uint64_t face, double v, std::uint64_t vertexCount)
{
    return m_model.ErrorAt(
        line, "face %llu names vertex %.0f, but the file has %llu vertices (0 to %lld)",
        static_cast<unsigned long long>(face), v, static_cast<unsigned long long>(vertexCount),
        static_cast<long long>(vertexCount) - 1);
}

// The faces read before the vertices, now that the vertices are known.
bool CPlyReader::TakeHeldFaces()
{
    const std::uint64_t vertexCount = m_vertexIndex.size();
    std::vector<std::int64_t> corners;
    for (std::size_t f = 0; f < m_heldFaces.size(); ++f)
    {
        const CHeldFace& face = m_heldFaces[f];
        const std::size_t end =
            f + 1 < m_heldFaces.size() ? m_heldFaces[f + 1].start : m_heldCorners.size();
        corners.clear();
        for (std::size_t k = face.start; k < end; ++k)
        {
            const double v = m_heldCorners[k];
            if (!(v >= 0 && v < static_cast<double>(vertexCount)) || v != std::floor(v))
                return FailCorner(face.line, face.record, v, vertexCount);
            corners.push_back(static_cast<std::int64_t>(v));
        }
        TakeFace(corners);
    }
    return true;
}

void CPlyReader::Read()
{
    ReadElements();
    if (m_longLines == 1)
        m_model.InfoAt(m_longLine,
                       "%s %llu holds more values than the header declares: the rest of its "
                       "line is passed over",
                       m_longElement.c_str(), static_cast<unsigned long long>(m_longRecord));
    else if (m_longLines > 1)
        m_model.InfoAt(
            m_longLine,
            "%llu lines hold more values than the header declares (the first: %s %llu): the "
            "rest of each is passed over",
            static_cast<unsigned long long>(m_longLines), m_longElement.c_str(),
            static_cast<unsigned long long>(m_longRecord));
}

void CPlyReader::ReadElements()
{
    if (!ReadHeader())
        return;
    bool vertexElement = false;
    for (const CElement& element : m_elements)
        vertexElement = vertexElement || (element.name == "vertex" && element.count > 0);
    for (const CElement& element : m_elements)
    {
        // Elements come in any order: faces before the vertices are held until they are read.
        m_holding = element.name == "face" && m_vertexIndex.empty() && element.count > 0;
        if (m_holding && !vertexElement)
        {
            m_model.ErrorAt(element.line, "the file has faces but no vertices");
            return;
        }
        if (!ReadElement(element))
            return;
    }
    m_holding = false;
    if (!TakeHeldFaces())
        return;
    if (m_faces == 0 && !m_vertexIndex.empty())
        m_model.ErrorAt(0, "%zu vertices and no faces: there is nothing to convert",
                        m_vertexIndex.size());
}
} // namespace

namespace
{
// The reader's view of one read.
struct CPlyRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadPly(FILE* in, const char* path);
};
} // namespace

int CPlyRead::ReadPly(FILE* in, const char* path)
{
    return ReadWholeModel(*this, in,
                          [&](const std::vector<unsigned char>& bytes)
                          { CPlyReader(*this, bytes, path).Read(); });
}

ReadResult ReadPly(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CPlyRead read(model, options, messages);
    read.ReadPly(input.in, input.path);
    return read.Result();
}
