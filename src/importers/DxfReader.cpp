#include "importers/DxfReader.h"

#include "importers/LineReader.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace dxf
{
namespace
{
DxfFace g_face;
DxfCircle g_circle;
DxfInsert g_insert;

bool IsSpace(int c)
{
    return c != EOF && IsBlank(static_cast<char>(c));
}

bool IsDigit(int c)
{
    return c != EOF && IsDecimalDigit(static_cast<char>(c));
}

bool IsAlnum(char c)
{
    return IsDecimalDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The nearest named colour of each palette number; every other number gives red.
// Worked out once for all numbers, before first use, so readers on several threads share it.
short NearestOfPalette(int number)
{
    static const std::array<short, 257> nearest = []
    {
        std::array<short, 257> table{};
        for (int slot = 0; slot < 257; ++slot)
        {
            const C3dColor c = PaletteColor(slot == 256 ? -1 : slot);
            table[slot] = NearestColorIndex(c.red, c.green, c.blue);
        }
        return table;
    }();
    return nearest[number >= 0 && number <= 255 ? number : 256];
}

bool ExactlyEqual(const C3dPoint& a, const C3dPoint& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

void StoreAxis(C3dPoint& p, int axis, const char* value)
{
    const float v = ToFloat(value);
    if (axis == 0)
        p.x = v;
    else if (axis == 1)
        p.y = v;
    else
        p.z = v;
}

void CopyText(char (&to)[kTextSize], const char* from)
{
    std::size_t length = 0;
    while (length < kTextSize - 1 && from[length])
        ++length;
    std::memcpy(to, from, length);
    to[length] = '\0';
}

int ToInt(const char* text)
{
    // Only the low bits of an out-of-range number survive, as in the int conversion.
    return static_cast<int>(ToLong(text));
}

short ToShort(const char* text)
{
    return static_cast<short>(ToInt(text));
}

// Converted as a double and then narrowed: a direct float conversion can round a long
// decimal such as 1.0000000596046448 the other way.
float ToFloat(const char* text)
{
    const char* begin = text[0] == '+' && text[1] != '+' && text[1] != '-' ? text + 1 : text;
    const char* end = begin + std::strlen(begin);
    double v;
    if (ParseShortDouble(begin, end, v))
        return static_cast<float>(v);
    const std::from_chars_result r = std::from_chars(begin, end, v);
    if (r.ec == std::errc() && r.ptr == end)
        return static_cast<float>(v);
    return static_cast<float>(std::strtod(text, nullptr));
}

int CDxfReader::Peek()
{
    if (m_pos == m_end)
    {
        if (m_eof)
            return EOF;
        const std::size_t n = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        if (n == 0)
        {
            m_eof = true;
            return EOF;
        }
        m_pos = m_buffer;
        m_end = m_buffer + n;
    }
    return static_cast<unsigned char>(*m_pos);
}

// The character after the current one; the current one must exist.
int CDxfReader::PeekSecond()
{
    if (m_end - m_pos < 2)
    {
        if (m_eof)
            return EOF;
        const std::size_t keep = static_cast<std::size_t>(m_end - m_pos);
        std::memmove(m_buffer, m_pos, keep);
        m_pos = m_buffer;
        m_end = m_buffer + keep;
        const std::size_t n = std::fread(m_buffer + keep, 1, sizeof m_buffer - keep, m_file);
        if (n == 0)
        {
            m_eof = true;
            return EOF;
        }
        m_end += n;
    }
    return static_cast<unsigned char>(m_pos[1]);
}

void CDxfReader::CountLine()
{
    ++m_lineCount;
    m_model.m_place.line = m_lineCount;
    if (m_lineCount % 100 == 0)
        m_model.StatusMessage("Reading Line# %ld", m_lineCount);
}

int CDxfReader::SkipSpace()
{
    int c = Peek();
    while (c != EOF && IsSpace(c))
    {
        ++m_pos;
        c = Peek();
    }
    return c;
}

// "%d": a token that is no number is left in place and the code keeps its value.
void CDxfReader::ReadCode()
{
    int c = SkipSpace();
    if (c == EOF)
        return;
    bool negative = false;
    if (c == '+' || c == '-')
    {
        if (!IsDigit(PeekSecond()))
            return;
        negative = c == '-';
        ++m_pos;
        c = Peek();
    }
    else if (!IsDigit(c))
    {
        return;
    }
    unsigned long long magnitude = 0;
    const unsigned long long limit = static_cast<unsigned long long>(LONG_MAX) + 1;
    while (c != EOF && IsDigit(c))
    {
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        if (magnitude > limit)
            magnitude = limit;
        ++m_pos;
        c = Peek();
    }
    long value;
    if (negative)
        value = magnitude > static_cast<unsigned long long>(LONG_MAX)
                    ? LONG_MIN
                    : -static_cast<long>(magnitude);
    else
        value = magnitude > static_cast<unsigned long long>(LONG_MAX)
                    ? LONG_MAX
                    : static_cast<long>(magnitude);
    m_code = static_cast<short>(static_cast<int>(value));
}

// "%s": the next token, cut to 255 characters; at end of file the value stays.
void CDxfReader::ReadValue()
{
    int c = SkipSpace();
    if (c == EOF)
        return;
    int length = 0;
    while (c != EOF && !IsSpace(c))
    {
        if (length < kTextSize - 1)
            m_value[length++] = static_cast<char>(c);
        ++m_pos;
        c = Peek();
    }
    m_value[length] = '\0';
}

void CDxfReader::ReadPair()
{
    if (m_unread)
    {
        m_unread = false;
        return;
    }
    ReadCode();
    CountLine();
    ReadValue();
    CountLine();
}

bool CDxfReader::Is(const char* name) const
{
    return std::strcmp(m_value, name) == 0;
}

void CDxfReader::SelectDxfGroup(short colourNumber, char* layer)
{
    const short c = NearestOfPalette(colourNumber);
    if (!*layer)
    {
        m_model.SetGroup(nullptr, c, 0);
        return;
    }
    bool digits = true;
    for (char* p = layer; *p; ++p)
    {
        if (!IsAlnum(*p))
            *p = '_';
        digits = digits && IsDigit(*p);
    }
    if (m_lastGroup && c == m_lastColour && std::strcmp(layer, m_lastLayer) == 0)
    {
        m_model.m_currentGroup = m_lastGroup;
        return;
    }
    char name[kTextSize];
    std::snprintf(name, sizeof name, digits ? "Layer%s_%s" : "%s_%s", layer, ColorTable[c].name);
    if (m_lastGroup && std::strcmp(name, m_lastName) == 0)
    {
        m_model.m_currentGroup = m_lastGroup; // what SetGroup would find first
        return;
    }
    C3dGroup* group = m_model.SetGroup(name, c, 0);
    if (group && group->m_name == name)
    {
        std::memcpy(m_lastName, name, sizeof name);
        std::memcpy(m_lastLayer, layer, std::strlen(layer) + 1);
        m_lastColour = c;
        m_lastGroup = group;
    }
}

void CDxfReader::AddFaceTriangles(const C3dPoint& p1, const C3dPoint& p2, const C3dPoint& p3,
                                  const C3dPoint& p4)
{
    if (!ExactlyEqual(p1, p2) && !ExactlyEqual(p2, p3) && !ExactlyEqual(p3, p1))
        m_model.AddTriangle(p1, p2, p3);
    if (!ExactlyEqual(p1, p3) && !ExactlyEqual(p3, p4) && !ExactlyEqual(p4, p1))
        m_model.AddTriangle(p1, p3, p4);
}

void CDxfReader::ReadInsert()
{
    DxfInsert& r = g_insert;
    r.attributesFollow = 0;
    r.scale = {1.0f, 1.0f, 1.0f};
    r.rotation = 0.0f;
    r.columns = r.rows = 1;
    r.columnSpacing = r.rowSpacing = 0.0f;
    ReadRecord(r,
               [&](int code, const char* value)
               {
                   switch (code)
                   {
                   case 66:
                       r.attributesFollow = ToShort(value);
                       break;
                   case 2:
                       CopyText(r.blockName, value);
                       break;
                   case 10:
                   case 20:
                   case 30:
                       StoreAxis(r.insertion, code / 10 - 1, value);
                       break;
                   case 41:
                   case 42:
                   case 43:
                       StoreAxis(r.scale, code - 41, value);
                       break;
                   case 50:
                       r.rotation = ToFloat(value);
                       break;
                   case 70:
                       r.columns = ToShort(value);
                       break;
                   case 71:
                       r.rows = ToShort(value);
                       break;
                   case 44:
                       r.columnSpacing = ToFloat(value);
                       break;
                   case 45:
                       r.rowSpacing = ToFloat(value);
                       break;
                   default:
                       break;
                   }
               });
    if (r.attributesFollow == 1)
    {
        do
            ReadPair();
        while (!Is("SEQEND") && !AtEnd());
        ReadPair();
        ReadPair();
    }
    if (m_code == 0)
        UnreadPair();
}

void CDxfReader::ReadEntities(const char* terminator)
{
    bool done = false;
    do
    {
        ReadPair();
        if (Is(terminator))
        {
            done = true;
        }
        else if (Is("CIRCLE"))
        {
            DxfCircle& r = g_circle;
            r.colour = -1;
            r.thickness = 0.0f;
            r.extrusion = {0.0f, 0.0f, 1.0f};
            ReadRecord(r,
                       [&](int code, const char* value)
                       {
                           switch (code)
                           {
                           case 10:
                           case 20:
                           case 30:
                               StoreAxis(r.centre, code / 10 - 1, value);
                               break;
                           case 40:
                               r.radius = ToFloat(value);
                               break;
                           case 39:
                               r.thickness = ToFloat(value);
                               break;
                           case 210:
                           case 220:
                           case 230:
                               StoreAxis(r.extrusion, code / 10 - 21, value);
                               break;
                           default:
                               break;
                           }
                       });
        }
        else if (Is("3DFACE"))
        {
            DxfFace& r = g_face;
            r.colour = -1;
            ReadRecord(r,
                       [&](int code, const char* value)
                       {
                           // 10..13 are the x of corners 1..4, 20..23 the y, 30..33 the z.
                           const int axis = code / 10 - 1;
                           const int corner = code % 10;
                           if (code >= 10 && code < 40 && corner < 4)
                               StoreAxis(r.corner[corner], axis, value);
                       });
            AddFaceTriangles(r.corner[0], r.corner[1], r.corner[2], r.corner[3]);
        }
        else if (Is("POLYLINE"))
        {
            ReadPolyline();
        }
        else if (Is("INSERT"))
        {
            ReadInsert();
        }
    } while (!done && !AtEnd());
}

void CDxfReader::Read(std::FILE* file)
{
    m_file = file;
    m_pos = m_end = m_buffer;
    m_eof = false;
    m_lineCount = 0;
    m_unread = false;
    ReadPair();
    while (!Is("EOF") && !AtEnd())
    {
        ReadPair(); // the section name
        if (Is("HEADER"))
            while (!Is("ENDSEC") && !AtEnd())
                ReadPair();
        if (Is("TABLES"))
            do
                ReadPair();
            while (!Is("ENDSEC") && !AtEnd());
        if (Is("BLOCKS"))
            ReadBlocksSection();
        if (Is("ENTITIES"))
            ReadEntities("ENDSEC");
        ReadPair();
    }
}
} // namespace dxf

int C3dModel::ReadDxf(const char* path)
{
    BeginWait();
    Clear(true);
    if (!m_currentGroup)
        SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    StatusMessage("Reading DXF File...");
    if (std::FILE* file = path ? std::fopen(path, "r") : nullptr)
    {
        // The reader holds a 64 KiB buffer: keep it off the stack.
        auto* reader = new (std::nothrow) dxf::CDxfReader(*this);
        if (reader)
            reader->Read(file);
        else
            ErrorMessage("Out of Memory");
        delete reader;
        std::fclose(file);
    }
    FinishRead();
    return 1;
}
