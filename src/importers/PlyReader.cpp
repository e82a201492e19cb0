#include "importers/FaceTriangles.h"
#include "importers/ImageFile.h"
#include "importers/ListedVertices.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "importers/WholeFile.h"
#include "model/Attributes.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The value types a header can declare. None serves twice: as the answer for an unknown type name,
// and in CProperty::countType as the mark of a property that is not a list.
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

// Each type has two accepted spellings, a C-like one and one with its size in bits, and both lead
// to the same CType.
const CTypeName kTypeNames[] = {
    {"char", CType::Int8},       {"int8", CType::Int8},       {"uchar", CType::UInt8},
    {"uint8", CType::UInt8},     {"short", CType::Int16},     {"int16", CType::Int16},
    {"ushort", CType::UInt16},   {"uint16", CType::UInt16},   {"int", CType::Int32},
    {"int32", CType::Int32},     {"uint", CType::UInt32},     {"uint32", CType::UInt32},
    {"float", CType::Float32},   {"float32", CType::Float32}, {"double", CType::Float64},
    {"float64", CType::Float64},
};

// Matches the whole name, case included. An unknown name gives None, which ReadHeader turns into
// an error, so the reading code after it meets only real types.
CType TypeNamed(const std::string& name)
{
    for (const CTypeName& t : kTypeNames)
        if (name == t.name)
            return t.type;
    return CType::None;
}

// Bytes one value takes in binary data. The default covers the three four-byte types; it would
// also answer 4 for None, so callers test countType for None before asking for its size.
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
    // A uchar of 128 becomes 128 / 255, about 0.502. Float types fall to the default and are
    // divided by 1, so they are taken as being on the 0 to 1 scale already.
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
        // Carriage return counts as a blank, so a header with CR LF line ends gives the same words
        // as one with LF alone.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        // Trailing blanks leave start at end, and no empty word is added for them; a blank line
        // thus gives an empty vector.
        if (p > start)
            words.emplace_back(start, p);
    }
    return words;
}

class CPlyReader
{
public:
    CPlyReader(CReadContext& model, const std::vector<unsigned char>& bytes, const char* path)
        : m_model(model), m_data(bytes.data()), m_size(bytes.size()), m_path(path), m_listed(model),
          m_attributes(model.m_options.attributes != 0)
    {
    }

    void Read();

private:
    void ReadElements();
    bool ReadHeader();
    bool ReadElement(const CElement& element);
    // Where the properties the model takes are among an element's, -1 for none.
    enum
    {
        kX,
        kY,
        kZ,
        kRed,
        kGreen,
        kBlue,
        kAlpha,
        kNx,
        kNy,
        kNz,
        kU,
        kV,
        kCorners,
        kFaceUv, // a face's texture coordinates, two per corner
        kSlots
    };
    // The corner data of one vertex, from its values in slot order.
    void TakeCornerData(const double (&values)[kSlots], const CType (&types)[kSlots]);
    void StartCornerData(const int (&slots)[kSlots]);
    void TakeTexture(const char* begin, const char* end);
    void SetFaceGroup(const char* name, short colorIndex);
    bool ReadRecords(const CElement& element, const int (&slots)[kSlots]);
    bool ReadBinaryVertices(const CElement& element, const int (&slots)[kSlots]);
    bool ReadBinaryFaces(const CElement& element, int indices, int faceUv);
    // False where a vertex that is not finite ends the read.
    bool TakeVertex(const C3dPoint& point, std::uint64_t record);
    void FlushVertices();
    bool ReadValue(CType type, double& value);
    bool ReadAsciiValue(double& value);
    bool ReadBinaryValue(CType type, double& value);
    void PassRestOfLine(const CElement& element, std::uint64_t index);
    bool TakeHeldFaces();
    bool FailCorner(long line, std::uint64_t face, double v, std::uint64_t vertexCount);
    bool EndsIn(const CElement& element, std::uint64_t index);
    void TakeFace(const std::int64_t* corners, std::size_t count);
    bool Swapped() const
    {
        return (m_format == CFormat::LittleEndian) != (std::endian::native == std::endian::little);
    }

    CReadContext& m_model;
    const unsigned char* m_data;
    std::size_t m_size;
    const char* m_path;
    // Next unread byte. It stays at or below m_bytes.size(), which is why size() - m_pos can be
    // taken without wrapping round.
    std::size_t m_pos = 0;
    long m_line = 1; // while reading ASCII data
    CFormat m_format = CFormat::Ascii;
    std::vector<CElement> m_elements;

    // Vertices: the model's 1-based index for each of the file's, 0 where none was stored,
    // kRefused for one that is not finite (its faces are left out).
    std::vector<int> m_vertexIndex;
    static constexpr int kRefused = -1;
    CListedVertices m_listed;
    // Vertices read and not yet numbered, for the file's next entries in m_vertexIndex: they go
    // to the model a batch at a time.
    std::vector<C3dPoint> m_pending;
    static constexpr std::size_t kBatch = 4096;
    std::vector<float> m_colors; // three per vertex when the file has colours
    bool m_haveColors = false;
    // The model's corner data of each of the file's vertices by kind (CCornerData), while every
    // vertex so far has that kind; empty otherwise, and where attributes are not read.
    const bool m_attributes;
    std::vector<int> m_cornerRefs[kCornerDataKinds];
    bool m_haveData[kCornerDataKinds] = {false, false, false};
    C3dRgba m_lastColor{-1, -1, -1, -1}; // the colour entry before, shared by a run of equal ones
    int m_lastColorRef = 0;
    int m_material = -1;           // the model's material for the header's TextureFile
    std::vector<float> m_faceUv;   // the face being read's own texture coordinates
    std::vector<int> m_faceUvRefs; // and the model's entries for them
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
    std::vector<std::int64_t> m_corners; // of the face being read
    std::vector<int> m_indices;          // of the face being added
    float m_lastMean[3] = {-1, -1, -1};  // the colour of the face before
    // Looked up once per reader and then passed with every group.
    const short m_shiny = FindTextureIndex("Shiny");
};

bool CPlyReader::ReadHeader()
{
    long line = 0;
    bool first = true;
    long unknownLine = 0; // the first header line of no known keyword, passed over
    std::string unknown;
    long unknownCount = 0;
    while (m_pos < m_size)
    {
        ++line;
        const char* begin = reinterpret_cast<const char*>(m_data) + m_pos;
        const void* lf = std::memchr(begin, '\n', m_size - m_pos);
        const char* end = lf ? static_cast<const char*>(lf) : begin + (m_size - m_pos);
        m_pos += static_cast<std::size_t>(end - begin) + (lf ? 1 : 0);
        const std::vector<std::string> w = Words(begin, end);
        if (first)
        {
            if (w.size() != 1 || w[0] != "ply")
                return m_model.ErrorAt(0, "not a PLY file: it does not start with a 'ply' line");
            first = false;
            continue;
        }
        if (w.size() >= 3 && w[0] == "comment" && w[1] == "TextureFile")
        {
            TakeTexture(begin, end);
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

// The powers of ten a double holds exactly.
constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool CPlyReader::ReadAsciiValue(double& value)
{
    const char* text = reinterpret_cast<const char*>(m_data);
    while (m_pos < m_size && IsBlank(text[m_pos]))
        if (text[m_pos++] == '\n')
            ++m_line;
    const std::size_t start = m_pos;
    if (start == m_size)
        return false;
    // The plain decimals of nearly every file, made as they are scanned: at most 19 digits up
    // to 2^53 and no exponent, divided once by an exact power of ten, which rounds as
    // from_chars does.
    std::size_t p = start;
    p += p < m_size && text[p] == '+';
    const bool negative = p < m_size && text[p] == '-';
    p += negative;
    unsigned long long whole = 0;
    int digits = 0, scale = 0;
    for (; p < m_size && IsDecimalDigit(text[p]); ++p, ++digits)
        whole = whole * 10 + static_cast<unsigned>(text[p] - '0');
    if (p < m_size && text[p] == '.')
        for (++p; p < m_size && IsDecimalDigit(text[p]); ++p, ++digits, ++scale)
            whole = whole * 10 + static_cast<unsigned>(text[p] - '0');
    if (digits > 0 && digits <= 19 && whole <= (1ull << 53) && scale <= 22 &&
        (p == m_size || IsBlank(text[p])))
    {
        const double v = static_cast<double>(whole) / kTens[scale];
        value = negative ? -v : v;
        m_pos = p;
        return true;
    }
    while (m_pos < m_size && !IsBlank(text[m_pos]))
        ++m_pos;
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

// One binary value of the file's type, in its byte order.
template <typename T> T Load(const unsigned char* bytes, bool swap)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, bytes, sizeof b);
    if (swap)
        for (std::size_t i = 0; i < sizeof b / 2; ++i)
            std::swap(b[i], b[sizeof b - 1 - i]);
    T v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

bool IsInteger(CType type)
{
    return type != CType::Float32 && type != CType::Float64 && type != CType::None;
}

std::int64_t LoadInteger(const unsigned char* bytes, CType type, bool swap)
{
    switch (type)
    {
    case CType::Int8:
        return Load<std::int8_t>(bytes, swap);
    case CType::UInt8:
        return Load<std::uint8_t>(bytes, swap);
    case CType::Int16:
        return Load<std::int16_t>(bytes, swap);
    case CType::UInt16:
        return Load<std::uint16_t>(bytes, swap);
    case CType::Int32:
        return Load<std::int32_t>(bytes, swap);
    default:
        return Load<std::uint32_t>(bytes, swap);
    }
}

// As a double, which holds every value of every type exactly.
double LoadDouble(const unsigned char* bytes, CType type, bool swap)
{
    if (type == CType::Float32)
        return Load<float>(bytes, swap);
    if (type == CType::Float64)
        return Load<double>(bytes, swap);
    return static_cast<double>(LoadInteger(bytes, type, swap));
}

// As the model's float: the value rounded once, as through the double.
float LoadFloat(const unsigned char* bytes, CType type, bool swap)
{
    return type == CType::Float32 ? Load<float>(bytes, swap)
                                  : static_cast<float>(LoadDouble(bytes, type, swap));
}

bool CPlyReader::ReadBinaryValue(CType type, double& value)
{
    const std::size_t size = SizeOf(type);
    if (m_size - m_pos < size)
        return false;
    value = LoadDouble(m_data + m_pos, type, Swapped());
    m_pos += size;
    return true;
}

bool CPlyReader::ReadValue(CType type, double& value)
{
    // ASCII data ignores the declared type, so "3.7" is accepted for an int property; there the
    // type matters only to FullScale.
    return m_format == CFormat::Ascii ? ReadAsciiValue(value) : ReadBinaryValue(type, value);
}

// An element's name for a count of them: "1 vertex", "2 vertices", "3 faces".
std::string Plural(const std::string& name, std::uint64_t count)
{
    if (count == 1 || name.empty() || name.back() == 's')
        return name;
    return name == "vertex" ? "vertices" : name + "s";
}

bool CPlyReader::EndsIn(const CElement& element, std::uint64_t index)
{
    if (m_format == CFormat::Ascii && m_pos < m_size)
        return false; // a bad number, reported already
    return m_model.ErrorAt(m_format == CFormat::Ascii ? m_line : 0,
                           "the file ends in %s %llu of the %llu its header declares",
                           element.name.c_str(), static_cast<unsigned long long>(index + 1),
                           static_cast<unsigned long long>(element.count));
}

bool CPlyReader::TakeVertex(const C3dPoint& point, std::uint64_t record)
{
    if (!C3dModel::IsFinite(point)) [[unlikely]]
    {
        // Reading partially, its faces are left out; else the read ends here.
        FlushVertices();
        m_model.m_place.line = m_format == CFormat::Ascii ? m_line : 0;
        m_model.NonFiniteVertex(static_cast<long>(record));
        m_model.m_place.line = 0;
        if (!m_model.m_partialRead)
            return false;
        m_vertexIndex.push_back(kRefused);
        return true;
    }
    m_pending.push_back(point);
    if (m_pending.size() == kBatch)
        FlushVertices();
    return true;
}

void CPlyReader::FlushVertices()
{
    const std::size_t start = m_vertexIndex.size();
    m_vertexIndex.resize(start + m_pending.size());
    m_listed.Add(m_pending.data(), m_pending.size(), m_vertexIndex.data() + start);
    m_pending.clear();
}

// A number of a texture coordinate or normal, 0 where the file's is not finite.
float Finite(double value)
{
    const auto v = static_cast<float>(value);
    return std::isfinite(v) ? v : 0.0f;
}

void CPlyReader::TakeFace(const std::int64_t* corners, std::size_t count)
{
    if (count < 3)
        return;
    // Texture coordinates of the face's own (two per corner) stand before its vertices'.
    const bool faceUv = m_faceUv.size() == 2 * count;
    const bool data = m_haveData[0] || m_haveData[1] || m_haveData[2] || faceUv;
    if (count == 3 && !m_haveColors && !data)
    {
        // Nearly every face of a scan: one triangle, as AddFace would add it.
        const int a = m_vertexIndex[static_cast<std::size_t>(corners[0])];
        const int b = m_vertexIndex[static_cast<std::size_t>(corners[1])];
        const int c = m_vertexIndex[static_cast<std::size_t>(corners[2])];
        if (a == kRefused || b == kRefused || c == kRefused) [[unlikely]]
        {
            m_model.LeftOutPolygon();
            return;
        }
        if (!m_model.m_currentGroup) [[unlikely]]
            SetFaceGroup(NameFromPath(m_path).c_str(), FindColorIndex("Red"));
        m_model.AddPolygon(C3dPolygon(&m_model.m_model, a, b, c));
        return;
    }
    m_indices.resize(count);
    float rgb[3] = {0, 0, 0};
    for (std::size_t k = 0; k < count; ++k)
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
        const float n = static_cast<float>(count);
        const float mean[3] = {rgb[0] / n, rgb[1] / n, rgb[2] / n};
        if (std::memcmp(mean, m_lastMean, sizeof mean) != 0 || !m_model.m_currentGroup)
        {
            std::memcpy(m_lastMean, mean, sizeof mean);
            SetFaceGroup(nullptr, NearestColorIndex(mean[0], mean[1], mean[2]));
        }
    }
    else if (!m_model.m_currentGroup)
        SetFaceGroup(NameFromPath(m_path).c_str(), FindColorIndex("Red"));
    C3dGroup* group = m_model.m_currentGroup;
    const int before = group ? group->m_polygons.GetSize() : 0;
    if (count == 3)
        m_model.AddPolygon(C3dPolygon(&m_model.m_model, m_indices[0], m_indices[1], m_indices[2]));
    else
        AddFace(m_model, m_indices); // as OBJ faces are taken: a concave one is ear-clipped
    if (!data || !group)
        return;
    m_faceUvRefs.clear();
    if (faceUv)
        for (std::size_t k = 0; k < count; ++k)
            m_faceUvRefs.push_back(m_model.m_model.AddTexCoord(
                {Finite(m_faceUv[2 * k]), Finite(m_faceUv[2 * k + 1])}));
    // Each polygon the face became takes the data of the face's corners it kept.
    for (int p = before; p < group->m_polygons.GetSize(); ++p)
    {
        const C3dPolygon& polygon = group->m_polygons.At(p);
        int from[4] = {0, 1, 2, 3};
        if (polygon.m_count != static_cast<int>(count))
            for (int k = 0; k < polygon.m_count; ++k)
                from[k] = static_cast<int>(
                    std::find(m_indices.begin(), m_indices.end(), polygon.m_index[k]) -
                    m_indices.begin());
        for (int kind = 0; kind < kCornerDataKinds; ++kind)
        {
            const bool ownUv = faceUv && kind == static_cast<int>(CCornerData::texCoord);
            if (!m_haveData[kind] && !ownUv)
                continue;
            CCornerRefs refs;
            for (int k = 0; k < polygon.m_count; ++k)
            {
                const auto j = static_cast<std::size_t>(from[k]);
                refs.at[k] = ownUv ? m_faceUvRefs[j]
                                   : m_cornerRefs[kind][static_cast<std::size_t>(corners[j])];
            }
            const auto which = static_cast<CCornerData>(kind);
            CPagedArray<CCornerRefs>& side = group->Side(which);
            const bool stored =
                side.GetSize() == p ? side.Add(refs) >= 0 : group->SetCornerRefs(which, p, refs);
            if (!stored)
                m_model.ReportOutOfMemory("corner data");
        }
    }
}

void CPlyReader::SetFaceGroup(const char* name, short colorIndex)
{
    C3dGroup* group = m_model.SetGroup(name, colorIndex, m_shiny);
    if (group && m_material >= 0 && group->m_material < 0)
        group->m_material = m_material;
}

// A colour channel as the model keeps it, in linear light: PLY's are sRGB.
float LinearChannel(double value, CType type)
{
    static const auto kBytes = []
    {
        std::array<float, 256> bytes{};
        for (int b = 0; b < 256; ++b)
            bytes[static_cast<std::size_t>(b)] = SrgbByteToLinear(static_cast<unsigned char>(b));
        return bytes;
    }();
    if (type == CType::UInt8 && value >= 0 && value <= 255)
        if (const auto byte = static_cast<std::size_t>(value); static_cast<double>(byte) == value)
            return kBytes[byte]; // a text file may give any number
    const double c = value / FullScale(type);
    return std::isfinite(c) ? static_cast<float>(SrgbToLinear(c)) : 0.0f;
}

void CPlyReader::StartCornerData(const int (&slots)[kSlots])
{
    if (!m_attributes)
        return;
    const bool there[kCornerDataKinds] = {
        slots[kU] >= 0 && slots[kV] >= 0,                      // texCoord
        slots[kNx] >= 0 && slots[kNy] >= 0 && slots[kNz] >= 0, // normal
        m_haveColors,                                          // colour
    };
    for (int kind = 0; kind < kCornerDataKinds; ++kind)
    {
        m_haveData[kind] = there[kind] && m_cornerRefs[kind].size() == m_vertexIndex.size();
        if (!m_haveData[kind])
            m_cornerRefs[kind].clear();
    }
}

void CPlyReader::TakeCornerData(const double (&values)[kSlots], const CType (&types)[kSlots])
{
    C3dModel& model = m_model;
    if (m_haveData[static_cast<int>(CCornerData::texCoord)])
        m_cornerRefs[static_cast<int>(CCornerData::texCoord)].push_back(
            model.AddTexCoord({Finite(values[kU]), Finite(values[kV])}));
    if (m_haveData[static_cast<int>(CCornerData::normal)])
        m_cornerRefs[static_cast<int>(CCornerData::normal)].push_back(model.AddCornerNormal(
            C3dPoint(Finite(values[kNx]), Finite(values[kNy]), Finite(values[kNz]))));
    if (m_haveData[static_cast<int>(CCornerData::color)])
    {
        C3dRgba color{LinearChannel(values[kRed], types[kRed]),
                      LinearChannel(values[kGreen], types[kGreen]),
                      LinearChannel(values[kBlue], types[kBlue]), 1.0f};
        if (types[kAlpha] != CType::None)
        {
            // Opacity is linear in every format.
            const double a = values[kAlpha] / FullScale(types[kAlpha]);
            color.alpha = std::isfinite(a) ? static_cast<float>(std::clamp(a, 0.0, 1.0)) : 1.0f;
        }
        // Vertices of one colour share its entry.
        if (!(color == m_lastColor) || m_lastColorRef == 0)
        {
            m_lastColorRef = model.AddCornerColor(color);
            m_lastColor = color;
        }
        m_cornerRefs[static_cast<int>(CCornerData::color)].push_back(m_lastColorRef);
    }
}

// The header's "comment TextureFile NAME": the material of every face, its image read beside
// the file where it is there.
void CPlyReader::TakeTexture(const char* begin, const char* end)
{
    if (!m_attributes || m_material >= 0)
        return;
    std::string name(begin, end);
    name.erase(0, name.find("TextureFile") + std::strlen("TextureFile"));
    const auto blank = [](char c) { return IsBlank(c); };
    name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), blank));
    name.erase(std::find_if_not(name.rbegin(), name.rend(), blank).base(), name.end());
    if (name.empty())
        return;
    C3dMaterial material;
    material.name = NameFromPath(name.c_str());
    material.baseColorTexture.path = name;
    const std::string folder =
        m_path ? std::filesystem::path(m_path).parent_path().string() : std::string();
    const std::string why = ReadImageBeside(folder, name, material.baseColorTexture.bytes);
    if (why.empty())
        material.baseColorTexture.mimeType = ImageMimeType(material.baseColorTexture.bytes);
    else
        m_model.InfoMessage("%s", MissingTextureNotice(name, material.name, why).c_str());
    m_material = m_model.m_model.AddMaterial(std::move(material));
}

bool CPlyReader::ReadElement(const CElement& element)
{
    // A binary element needs at least its fixed part per record: a count larger than the rest of
    // the file could hold is refused before anything is read or allocated for it.
    std::size_t least = 0; // bytes of a binary record
    for (const CProperty& p : element.properties)
        least += SizeOf(p.countType == CType::None ? p.type : p.countType);
    if (m_format != CFormat::Ascii)
    {
        const std::uint64_t left = m_size - m_pos;
        if (least > 0 && element.count > left / least)
            return m_model.ErrorAt(
                element.line,
                "the header declares %llu %s of at least %zu bytes, but %llu bytes "
                "follow it",
                static_cast<unsigned long long>(element.count),
                Plural(element.name, element.count).c_str(), least,
                static_cast<unsigned long long>(left));
    }
    const bool isVertex = element.name == "vertex";
    const bool isFace = element.name == "face";
    // Where x, y, z, red, green, blue and the face's corners are among the properties.
    int slots[kSlots];
    std::fill(std::begin(slots), std::end(slots), -1);
    for (std::size_t i = 0; i < element.properties.size(); ++i)
    {
        const std::string& n = element.properties[i].name;
        const bool list = element.properties[i].countType != CType::None;
        int* slot = nullptr;
        if (isVertex && !list)
            slot = n == "x"                                   ? &slots[kX]
                   : n == "y"                                 ? &slots[kY]
                   : n == "z"                                 ? &slots[kZ]
                   : n == "red"                               ? &slots[kRed]
                   : n == "green"                             ? &slots[kGreen]
                   : n == "blue"                              ? &slots[kBlue]
                   : n == "alpha"                             ? &slots[kAlpha]
                   : n == "nx"                                ? &slots[kNx]
                   : n == "ny"                                ? &slots[kNy]
                   : n == "nz"                                ? &slots[kNz]
                   : n == "s" || n == "u" || n == "texture_u" ? &slots[kU]
                   : n == "t" || n == "v" || n == "texture_v" ? &slots[kV]
                                                              : nullptr;
        else if (isFace && list && (n == "vertex_indices" || n == "vertex_index"))
            slot = &slots[kCorners];
        else if (isFace && list && n == "texcoord" && !IsInteger(element.properties[i].type))
            slot = &slots[kFaceUv];
        if (slot && *slot < 0)
            *slot = static_cast<int>(i);
    }
    if (isVertex)
    {
        if (slots[kX] < 0 || slots[kY] < 0 || slots[kZ] < 0)
            return m_model.ErrorAt(element.line, "the vertex element has no x, y and z");
        // Colours count only while every vertex has one: a second vertex element without them,
        // or after one without them, leaves the faces uncoloured.
        m_haveColors = slots[kRed] >= 0 && slots[kGreen] >= 0 && slots[kBlue] >= 0 &&
                       m_colors.size() == 3 * m_vertexIndex.size();
        if (!m_haveColors)
            m_colors.clear();
        StartCornerData(slots);
    }
    if (isFace && slots[kCorners] < 0)
        return m_model.ErrorAt(element.line, "the face element has no vertex_indices list");

    if (element.properties.empty())
        return true; // its records hold nothing, however many the header counts
    if (isVertex)
    {
        // The table sized once for the vertices the rest of the file can hold: a text value
        // takes two bytes at least.
        const std::uint64_t most =
            (m_size - m_pos) / (m_format == CFormat::Ascii ? 2 * element.properties.size()
                                                           : std::max<std::size_t>(least, 1));
        m_listed.Reserve(static_cast<std::size_t>(std::min(element.count, most)));
    }
    const bool read = ReadRecords(element, slots);
    FlushVertices(); // what was read before an error too
    return read;
}

bool CPlyReader::ReadRecords(const CElement& element, const int (&slots)[kSlots])
{
    const bool isVertex = element.name == "vertex";
    const bool isFace = element.name == "face";
    if (m_format != CFormat::Ascii && !m_holding)
    {
        // Binary records of fixed size, and faces of integer corners, read by their types.
        bool scalars = true;
        for (const CProperty& p : element.properties)
            scalars = scalars && p.countType == CType::None;
        if (isVertex && scalars)
            return ReadBinaryVertices(element, slots);
        if (isFace && IsInteger(element.properties[static_cast<std::size_t>(slots[kCorners])].type))
            return ReadBinaryFaces(element, slots[kCorners], slots[kFaceUv]);
    }
    const int indices = slots[kCorners];
    std::vector<double> values(element.properties.size());
    std::vector<std::int64_t>& corners = m_corners;
    const std::uint64_t vertexCount = m_vertexIndex.size();
    for (std::uint64_t r = 0; r < element.count; ++r)
    {
        if (m_format == CFormat::Ascii && m_line % 100 == 0)
            m_model.StatusMessage("Reading Line# %ld", m_line);
        const std::size_t heldStart = m_heldCorners.size();
        m_faceUv.clear();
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
            const double left = static_cast<double>(m_size - m_pos);
            const bool ascii = m_format == CFormat::Ascii;
            if (!(count >= 0) || count != std::floor(count) || (ascii && count > left))
            {
                // Whole counts as integers (4000000000, not 4e+09); the rest as written.
                const bool whole = count == std::floor(count) && std::fabs(count) < 1e19;
                return m_model.ErrorAt(
                    ascii ? m_line : 0,
                    whole ? "%s %llu has a list of %.0f values" : "%s %llu has a list of %g values",
                    element.name.c_str(), static_cast<unsigned long long>(r), count);
            }
            if (count > left)
                return EndsIn(element, r);
            const std::uint64_t n = static_cast<std::uint64_t>(count);
            if (m_format != CFormat::Ascii && n > (m_size - m_pos) / SizeOf(p.type))
                return EndsIn(element, r);
            const bool keep = static_cast<int>(i) == indices;
            const bool uv = static_cast<int>(i) == slots[kFaceUv] && m_attributes && !m_holding;
            if (keep)
                corners.clear();
            for (std::uint64_t k = 0; k < n; ++k)
            {
                double v = 0;
                if (!ReadValue(p.type, v))
                    return EndsIn(element, r);
                if (uv)
                    m_faceUv.push_back(static_cast<float>(v));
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
            const C3dPoint point(static_cast<float>(values[static_cast<std::size_t>(slots[kX])]),
                                 static_cast<float>(values[static_cast<std::size_t>(slots[kY])]),
                                 static_cast<float>(values[static_cast<std::size_t>(slots[kZ])]));
            if (!TakeVertex(point, r))
                return false;
            if (m_haveColors)
                for (int c = kRed; c <= kBlue; ++c)
                {
                    const auto at = static_cast<std::size_t>(slots[c]);
                    m_colors.push_back(
                        static_cast<float>(values[at] / FullScale(element.properties[at].type)));
                }
            if (m_haveData[0] || m_haveData[1] || m_haveData[2])
            {
                double data[kSlots] = {};
                CType types[kSlots];
                for (int s = 0; s < kSlots; ++s)
                {
                    const bool there = s >= kRed && s < kCorners && slots[s] >= 0;
                    const auto at = static_cast<std::size_t>(slots[s]);
                    types[s] = there ? element.properties[at].type : CType::None;
                    data[s] = there ? values[at] : 0.0;
                }
                TakeCornerData(data, types);
            }
        }
        else if (isFace)
        {
            ++m_faces;
            if (m_holding)
                m_heldFaces.push_back({heldStart, r, m_format == CFormat::Ascii ? m_line : 0});
            else
                TakeFace(corners.data(), corners.size());
        }
        if (m_format == CFormat::Ascii)
            PassRestOfLine(element, r);
    }
    return true;
}

// Binary vertices: each record of the same size, x, y and z read by their declared types
// straight into floats.
bool CPlyReader::ReadBinaryVertices(const CElement& element, const int (&slots)[kSlots])
{
    std::size_t offset[kSlots] = {};
    CType type[kSlots];
    std::fill(std::begin(type), std::end(type), CType::None);
    std::size_t stride = 0;
    for (std::size_t i = 0; i < element.properties.size(); ++i)
    {
        for (int s = kX; s < kCorners; ++s)
            if (slots[s] == static_cast<int>(i))
            {
                offset[s] = stride;
                type[s] = element.properties[i].type;
            }
        stride += SizeOf(element.properties[i].type);
    }
    const bool swap = Swapped();
    // The common form, floats in the machine's order, copied as they are.
    const bool floats = !swap && type[kX] == CType::Float32 && type[kY] == CType::Float32 &&
                        type[kZ] == CType::Float32;
    // The header's count was checked against the bytes that follow: every record is there.
    m_vertexIndex.reserve(m_vertexIndex.size() + element.count);
    if (m_haveColors)
        m_colors.reserve(m_colors.size() + 3 * element.count);
    const bool data = m_haveData[0] || m_haveData[1] || m_haveData[2];
    const unsigned char* record = m_data + m_pos;
    m_pos += element.count * stride;
    for (std::uint64_t r = 0; r < element.count; ++r, record += stride)
    {
        C3dPoint point;
        if (floats)
        {
            std::memcpy(&point.x, record + offset[kX], sizeof(float));
            std::memcpy(&point.y, record + offset[kY], sizeof(float));
            std::memcpy(&point.z, record + offset[kZ], sizeof(float));
        }
        else
            point = C3dPoint(LoadFloat(record + offset[kX], type[kX], swap),
                             LoadFloat(record + offset[kY], type[kY], swap),
                             LoadFloat(record + offset[kZ], type[kZ], swap));
        if (!TakeVertex(point, r))
            return false;
        if (m_haveColors)
            for (int c = kRed; c <= kBlue; ++c)
                m_colors.push_back(static_cast<float>(
                    LoadDouble(record + offset[c], type[c], swap) / FullScale(type[c])));
        if (data)
        {
            double values[kSlots] = {};
            for (int s = kRed; s < kCorners; ++s)
                if (type[s] != CType::None)
                    values[s] = LoadDouble(record + offset[s], type[s], swap);
            TakeCornerData(values, type);
        }
    }
    return true;
}

// Binary faces whose corners are integers: the corners read by their declared type, the other
// properties passed over.
bool CPlyReader::ReadBinaryFaces(const CElement& element, int indices, int faceUv)
{
    const bool swap = Swapped();
    const std::uint64_t vertexCount = m_vertexIndex.size();
    const std::vector<CProperty>& properties = element.properties;
    const CProperty& list = properties[static_cast<std::size_t>(indices)];
    const std::size_t size = SizeOf(list.type);
    // The common form, nothing but uchar counts and 32-bit corners in the machine's order: a
    // triangle is taken in one piece.
    const bool plain = properties.size() == 1 && list.countType == CType::UInt8 && !swap &&
                       (list.type == CType::Int32 || list.type == CType::UInt32);
    const bool signedCorners = list.type == CType::Int32;
    std::vector<std::int64_t>& corners = m_corners;
    for (std::uint64_t r = 0; r < element.count; ++r)
    {
        if (plain && m_size - m_pos >= 13 && m_data[m_pos] == 3)
        {
            std::int64_t triangle[3];
            for (int k = 0; k < 3; ++k)
            {
                const unsigned char* at = m_data + m_pos + 1 + 4 * k;
                triangle[k] = signedCorners ? std::int64_t{Load<std::int32_t>(at, false)}
                                            : std::int64_t{Load<std::uint32_t>(at, false)};
                if (triangle[k] < 0 || static_cast<std::uint64_t>(triangle[k]) >= vertexCount)
                    [[unlikely]]
                    return FailCorner(0, r, static_cast<double>(triangle[k]), vertexCount);
            }
            m_pos += 13;
            ++m_faces;
            TakeFace(triangle, 3);
            continue;
        }
        m_faceUv.clear();
        for (std::size_t i = 0; i < properties.size(); ++i)
        {
            const CProperty& p = properties[i];
            if (p.countType == CType::None)
            {
                if (m_size - m_pos < SizeOf(p.type))
                    return EndsIn(element, r);
                m_pos += SizeOf(p.type);
                continue;
            }
            if (m_size - m_pos < SizeOf(p.countType))
                return EndsIn(element, r);
            const std::int64_t count = LoadInteger(m_data + m_pos, p.countType, swap);
            m_pos += SizeOf(p.countType);
            if (count < 0)
                return m_model.ErrorAt(0, "%s %llu has a list of %lld values", element.name.c_str(),
                                       static_cast<unsigned long long>(r),
                                       static_cast<long long>(count));
            const std::size_t valueSize = SizeOf(p.type);
            if (static_cast<std::uint64_t>(count) > (m_size - m_pos) / valueSize)
                return EndsIn(element, r);
            const auto n = static_cast<std::size_t>(count);
            if (static_cast<int>(i) == faceUv && m_attributes)
                for (std::size_t k = 0; k < n; ++k)
                    m_faceUv.push_back(static_cast<float>(
                        LoadDouble(m_data + m_pos + k * valueSize, p.type, swap)));
            if (static_cast<int>(i) != indices)
            {
                m_pos += n * valueSize;
                continue;
            }
            corners.resize(n);
            for (std::size_t k = 0; k < n; ++k, m_pos += size)
            {
                corners[k] = LoadInteger(m_data + m_pos, p.type, swap);
                if (corners[k] < 0 || static_cast<std::uint64_t>(corners[k]) >= vertexCount)
                    return FailCorner(0, r, static_cast<double>(corners[k]), vertexCount);
            }
        }
        ++m_faces;
        TakeFace(corners.data(), corners.size());
    }
    return true;
}

// One record a line: values past those the header declares are another writer's (texture
// coordinates, flags) and are passed over, not read as the next record.
void CPlyReader::PassRestOfLine(const CElement& element, std::uint64_t index)
{
    const char* text = reinterpret_cast<const char*>(m_data);
    std::size_t p = m_pos;
    while (p < m_size && text[p] != '\n' && text[p] != '\r' &&
           (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
        ++p;
    if (p == m_size || text[p] == '\n' || text[p] == '\r')
        return;
    if (m_longLines++ == 0)
    {
        m_longElement = element.name;
        m_longRecord = index;
        m_longLine = m_line;
    }
    while (p < m_size && text[p] != '\n' && text[p] != '\r')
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
    m_faceUv.clear();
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
        TakeFace(corners.data(), corners.size());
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
