#include "importers/LineReader.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

CLineReader::CLineReader(std::FILE* in, CFilePlace* place) : m_in(in), m_place(place) {}

bool CLineReader::Fill()
{
    if (m_pos < m_end)
        return true;
    if (m_eof || !m_in)
        return false;
    m_pos = 0;
    m_end = std::fread(m_buffer, 1, sizeof m_buffer, m_in);
    m_eof = m_end == 0;
    return !m_eof;
}

bool CLineReader::Next()
{
    m_text.clear();
    bool any = false;
    while (Fill())
    {
        any = true;
        const char* start = m_buffer + m_pos;
        const char* end = m_buffer + m_end;
        const char* p = start;
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        if (p == end)
        {
            m_text.append(start, end);
            m_pos = m_end;
            continue;
        }
        m_text.append(start, p + 1);
        m_pos += static_cast<std::size_t>(p + 1 - start);
        if (*p == '\r' && Fill() && m_buffer[m_pos] == '\n')
        {
            m_text += '\n';
            ++m_pos;
        }
        break;
    }
    if (!any)
    {
        if (m_place)
            m_place->line = m_number + 1;
        return false;
    }
    ++m_number;
    if (m_place)
        m_place->line = m_number;
    return true;
}

bool TakeLong(const char*& text, long& value)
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

long ToLong(const char* text)
{
    long value = 0;
    return TakeLong(text, value) ? value : 0;
}

int ScanLongs(const char* text, long* values, int count)
{
    int read = 0;
    while (read < count && TakeLong(text, values[read]))
        ++read;
    if (read == 0 && *SkipBlanks(text) == '\0')
        return EOF;
    return read;
}
