#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>

// Line input of the text readers: fgets into a 1024-byte buffer, at most 1022 characters per
// piece, so a longer line arrives as several pieces and each piece counts as a line.
class CLineReader
{
public:
    static constexpr int kBufferSize = 1024;

    explicit CLineReader(std::FILE* in) : m_in(in) {}

    // False when no further line can be read; a last line without a line feed still comes.
    bool Next()
    {
        if (!std::fgets(m_text, kBufferSize - 1, m_in))
            return false;
        ++m_number;
        return true;
    }

    const char* Text() const { return m_text; }
    long Number() const { return m_number; } // of the line read last, counted from 1
    bool IsStatusLine() const { return m_number % 100 == 0; }

private:
    std::FILE* m_in;
    char m_text[kBufferSize] = {};
    long m_number = 0;
};

inline bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space of the C library: space, tab, line feed, vertical tab, form feed, return.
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

// Reads one integer as scanf " %ld" does; on success moves `text` past it.
inline bool TakeLong(const char*& text, long& value)
{
    const char* start = SkipBlanks(text);
    const char* p = start;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    while (IsDecimalDigit(*p))
        ++p;
    if (p == digits)
        return false;
    const auto result = std::from_chars(negative ? digits - 1 : digits, p, value);
    if (result.ec != std::errc())
        value = std::strtol(start, nullptr, 10); // out of range: saturates as scanf does
    text = p;
    return true;
}

// Reads up to `count` integers as sscanf(text, "%ld %ld ...") does and returns what it would:
// the number of values read, or EOF when the text holds nothing but white space.
inline int ScanLongs(const char* text, long* values, int count)
{
    int read = 0;
    while (read < count && TakeLong(text, values[read]))
        ++read;
    if (read == 0 && *SkipBlanks(text) == '\0')
        return EOF;
    return read;
}
