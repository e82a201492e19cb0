/*
 * Turns the bytes of a binary DXF into the same pairs of group code and text value that the text
 * form gives. Next reads a code, lets TypeOf tell from it how the value is stored, fetches the
 * bytes with TakeFixed or TakeText and writes numbers back as text. The bytes come through Peek
 * and Skip of the line reader. The constructor settles the width of the codes once, so it has to
 * run while the reader stands at the first pair.
 */
#include "importers/DxfReader.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace dxf
{
namespace
{
enum class ValueType
{
    Text,
    Chunk, // a length byte, then that many bytes
    Flag,  // one byte
    Int16,
    Int32,
    Int64,
    Double,
};

bool In(int code, int first, int last)
{
    return code >= first && code <= last;
}

// Nothing in the data marks where a pair starts, so a wrong type here would shift the reading of
// what follows. Codes outside the listed ranges, such as 0 or 8, are text.
ValueType TypeOf(int code)
{
    if (In(code, 310, 319) || code == 1004)
        return ValueType::Chunk;
    if (In(code, 290, 299))
        return ValueType::Flag;
    if (In(code, 60, 79) || In(code, 170, 179) || In(code, 270, 289) || In(code, 370, 389) ||
        In(code, 400, 409) || In(code, 1060, 1070))
        return ValueType::Int16;
    if (In(code, 90, 99) || In(code, 420, 429) || In(code, 440, 459) || code == 1071)
        return ValueType::Int32;
    if (In(code, 160, 169))
        return ValueType::Int64;
    if (In(code, 10, 59) || In(code, 110, 149) || In(code, 210, 239) || In(code, 460, 469) ||
        In(code, 1010, 1059))
        return ValueType::Double;
    return ValueType::Text;
}

// Little-endian, whatever the machine.
std::uint64_t LittleEndian(const unsigned char* b, std::size_t size)
{
    // Starts at the last byte: 34 12 gives first 0x12, then 0x1234.
    std::uint64_t v = 0;
    for (std::size_t i = size; i-- > 0;)
        v = v << 8 | b[i];
    return v;
}

template <typename T> void AppendNumber(std::string& to, T v)
{
    // The longest shortest-form double takes 24 characters, a 64-bit integer 20. to_chars writes
    // no null byte, so r.ptr marks the end.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    to.append(text, r.ptr);
}
} // namespace

CDxfBinaryPairs::CDxfBinaryPairs(CLineReader& bytes) : m_bytes(bytes)
{
    // The first pair is (0, SECTION): a second null byte at its start is the upper half of a
    // two-byte code, where one-byte codes would have the S.
    const char* head = nullptr;
    // Peek consumes nothing, so TakeCode still gets these bytes.
    m_wideCodes = m_bytes.Peek(head, 2) < 2 || head[1] == '\0';
}

bool CDxfBinaryPairs::TakeFixed(void* to, std::size_t size)
{
    const char* bytes = nullptr;
    // All or nothing: with too few bytes left, none is consumed.
    if (m_bytes.Peek(bytes, size) < size)
        return false;
    std::memcpy(to, bytes, size);
    m_bytes.Skip(size);
    return true;
}

bool CDxfBinaryPairs::TakeCode(short& code)
{
    unsigned char b[2];
    if (!m_wideCodes)
    {
        if (!TakeFixed(b, 1))
            return false;
        // With one-byte codes, 255 announces a two-byte code: 255, F3, 03 is 0x03F3, or 1011.
        if (b[0] != 255)
        {
            code = b[0];
            return true;
        }
    }
    if (!TakeFixed(b, 2))
        return false;
    code = static_cast<short>(static_cast<std::uint16_t>(LittleEndian(b, 2)));
    return true;
}

// Up to its null byte, the blanks around it left out as the text form leaves them out.
bool CDxfBinaryPairs::TakeText(std::string& value)
{
    value.clear();
    for (;;)
    {
        const char* bytes = nullptr;
        // A text longer than one peek is gathered piece by piece. Data that ends before the null
        // byte is a failure.
        const std::size_t n = m_bytes.Peek(bytes, 4096);
        if (n == 0)
            return false;
        if (const void* null = std::memchr(bytes, '\0', n))
        {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(null) - bytes);
            value.append(bytes, length);
            m_bytes.Skip(length + 1);
            break;
        }
        value.append(bytes, n);
        m_bytes.Skip(n);
    }
    std::size_t begin = 0, end = value.size();
    while (begin < end && IsBlank(value[begin]))
        ++begin;
    while (end > begin && IsBlank(value[end - 1]))
        --end;
    if (begin > 0 || end < value.size())
        value = value.substr(begin, end - begin);
    return true;
}

// Sets code and value only once the whole pair is read; on failure the caller's variables keep
// what they had.
bool CDxfBinaryPairs::Next(short& code, std::string& value)
{
    short c;
    if (!TakeCode(c))
        return false;
    unsigned char b[256];
    std::string v;
    switch (TypeOf(c))
    {
    case ValueType::Text:
        if (!TakeText(v))
            return false;
        break;
    case ValueType::Chunk:
    {
        static const char kHex[] = "0123456789ABCDEF";
        if (!TakeFixed(b, 1))
            return false;
        // At most 255, so the chunk buffer holds any length. Each byte becomes two hex digits, 3F
        // as "3F".
        const std::size_t length = b[0];
        unsigned char chunk[255];
        if (!TakeFixed(chunk, length))
            return false;
        for (std::size_t i = 0; i < length; ++i)
        {
            v += kHex[chunk[i] >> 4];
            v += kHex[chunk[i] & 15];
        }
        break;
    }
    case ValueType::Flag:
        if (!TakeFixed(b, 1))
            return false;
        AppendNumber(v, int{b[0]});
        break;
    case ValueType::Int16:
        if (!TakeFixed(b, 2))
            return false;
        // The cast to 16 bits keeps the sign: FF FF gives "-1", not "65535".
        AppendNumber(v, int{static_cast<std::int16_t>(LittleEndian(b, 2))});
        break;
    case ValueType::Int32:
        if (!TakeFixed(b, 4))
            return false;
        AppendNumber(v, static_cast<std::int32_t>(LittleEndian(b, 4)));
        break;
    case ValueType::Int64:
        if (!TakeFixed(b, 8))
            return false;
        AppendNumber(v, static_cast<std::int64_t>(LittleEndian(b, 8)));
        break;
    case ValueType::Double:
    {
        if (!TakeFixed(b, 8))
            return false;
        const std::uint64_t bits = LittleEndian(b, 8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        AppendNumber(v, d); // the shortest text that reads back as the same double
        break;
    }
    }
    code = c;
    value = std::move(v);
    // A pair counts as two lines, as code and value take one each in the text form.
    m_lines += 2;
    return true;
}
} // namespace dxf
