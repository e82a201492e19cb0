#include "model/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
enum class Scan
{
    Number,  // a plain decimal number, parsed exactly as scanf would
    Missing, // scanf would fail here
    Unusual  // only scanf itself can tell (inf, nan, hex, cut exponents, out of range)
};

Scan TakePlainFloat(const char*& text, float& value)
{
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (IsDecimalDigit(*p))
        ++p;
    const bool intDigits = p != digits;
    bool fracDigits = false;
    if (*p == '.')
    {
        ++p;
        const char* f = p;
        while (IsDecimalDigit(*p))
            ++p;
        fracDigits = p != f;
    }
    if (!intDigits && !fracDigits)
    {
        const char c = *digits;
        if (c == 'i' || c == 'I' || c == 'n' || c == 'N' || c == '.' || digits != start)
            return Scan::Unusual;
        return Scan::Missing;
    }
    if (*p == 'e' || *p == 'E')
    {
        const char* e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (!IsDecimalDigit(*e))
            return Scan::Unusual;
        while (IsDecimalDigit(*e))
            ++e;
        p = e;
    }
    // A number that scanf might read on (hex prefix, a second point, letters of an exponent).
    if (*p == '.' || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || IsDecimalDigit(*p))
        return Scan::Unusual;
    const char* from = *start == '+' ? start + 1 : start;
    if (*from == '-' && from != start)
        return Scan::Unusual;
    const auto result = std::from_chars(from, p, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != p)
        return Scan::Unusual; // overflow and underflow follow strtof's own rules
    text = p;
    return Scan::Number;
}

bool OnlySpace(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return *p == '\0';
}
} // namespace

bool TakeFloat(const char*& text, float& value)
{
    return TakePlainFloat(text, value) == Scan::Number;
}

int ScanFloats(const char* text, float* values, int count)
{
    float parsed[9] = {};
    if (count > 9)
        count = 9;
    const char* p = text;
    int read = 0;
    for (; read < count; ++read)
    {
        const Scan scan = TakePlainFloat(p, parsed[read]);
        if (scan == Scan::Missing)
        {
            if (read == 0 && OnlySpace(p))
                return EOF; // input failure before the first conversion
            break;
        }
        if (scan == Scan::Unusual)
        {
            static const char* const kFormats[] = {"",
                                                   "%f",
                                                   "%f %f",
                                                   "%f %f %f",
                                                   "%f %f %f %f",
                                                   "%f %f %f %f %f",
                                                   "%f %f %f %f %f %f",
                                                   "%f %f %f %f %f %f %f",
                                                   "%f %f %f %f %f %f %f %f",
                                                   "%f %f %f %f %f %f %f %f %f"};
            float* v = values;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral" // one of the literal formats above
            return std::sscanf(text, kFormats[count], &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                               &v[6], &v[7], &v[8]);
#pragma GCC diagnostic pop
        }
    }
    for (int i = 0; i < read; ++i)
        values[i] = parsed[i];
    return read;
}

char* AppendFixed(char* out, char* end, double v)
{
    if (!std::isfinite(v))
    {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%f", v);
        if (n < 0 || n > end - out)
            return nullptr;
        std::memcpy(out, text, static_cast<std::size_t>(n));
        return out + n;
    }
    const auto result = std::to_chars(out, end, v, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? result.ptr : nullptr;
}

void CLineBuffer::Fixed(double v)
{
    char* end = AppendFixed(m_end, m_text + sizeof m_text, v);
    if (end)
        m_end = end;
}

void CLineBuffer::Text(const char* s)
{
    const std::size_t n = std::strlen(s);
    const std::size_t room = sizeof m_text - Size();
    const std::size_t take = n < room ? n : room;
    std::memcpy(m_end, s, take);
    m_end += take;
}

void CLineBuffer::Char(char c)
{
    if (Size() < sizeof m_text)
        *m_end++ = c;
}

void CLineBuffer::Int(long v)
{
    const auto result = std::to_chars(m_end, m_text + sizeof m_text, v);
    if (result.ec == std::errc())
        m_end = result.ptr;
}
