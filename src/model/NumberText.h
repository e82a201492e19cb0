#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

// Number text that is exactly what scanf "%f" reads and printf "%f" writes, made without
// going through them for the plain decimal numbers that fill real files.

inline bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space of the C library in its "C" locale: space, tab, line feed, vertical tab,
// form feed, carriage return. Bytes of other scripts are never white space.
inline bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// Reads `count` (at most 9) floats as sscanf(text, "%f %f ...") does and returns what it
// would return: the number of values read, or EOF when the text holds no input at all.
int ScanFloats(const char* text, float* values, int count);

// The double from_chars reads from the whole of [begin, end) when that is a plain decimal
// number (-, digits, point, exponent) short enough to be converted exactly by one operation;
// false, with `value` unchanged, for anything else.
bool ParseShortDouble(const char* begin, const char* end, double& value);

// Reads one float as scanf " %f" at `text`; on success moves `text` past it. Returns false
// (text unchanged) when scanf would fail or when the text needs scanf itself to decide.
bool TakeFloat(const char*& text, float& value);

// Appends v as printf "%*.*f" writes it with that width and precision (0 to 9), digit for
// digit: the exact binary value rounded to nearest, ties to even. Returns the new end, or
// null when `end` is too near.
char* AppendFixed(char* out, char* end, double v, int precision = 6, int width = 0);

// A line built with AppendFixed and friends, written in one go through a writer's sink.
class CLineBuffer
{
public:
    void Clear() { m_end = m_text; }
    void Fixed(double v, int precision = 6, int width = 0);
    // Inline, so that a literal's length is known where it is appended.
    void Text(const char* s)
    {
        const std::size_t n = std::strlen(s);
        const std::size_t room = sizeof m_text - Size();
        const std::size_t take = n < room ? n : room;
        std::memcpy(m_end, s, take);
        m_end += take;
    }
    void Char(char c)
    {
        if (Size() < sizeof m_text)
            *m_end++ = c;
    }
    void Int(long v);
    // The fewest digits that read back as the same float ("0.1", "-7.66e-05"), in the C
    // locale; 0 for either zero.
    void Shortest(float v);
    const char* Data() const { return m_text; }
    std::size_t Size() const { return static_cast<std::size_t>(m_end - m_text); }

private:
    char m_text[8192];
    char* m_end = m_text;
};
