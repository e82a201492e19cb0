#include "importers/LineReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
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
    m_end = std::fread(m_buffer, 1, kBufferSize, m_in);
    m_lineFeed = 0;
    m_lineFeedKnown = false;
    m_eof = m_end == 0;
    return !m_eof;
}

// The first line feed at or after m_pos, or m_end; found once per line feed, so a file whose
// lines end in returns alone is not searched again for every line.
std::size_t CLineReader::NextLineFeed()
{
    if (!m_lineFeedKnown || m_lineFeed < m_pos)
    {
        const void* lf = std::memchr(m_buffer + m_pos, '\n', m_end - m_pos);
        m_lineFeed = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - m_buffer) : m_end;
        m_lineFeedKnown = true;
    }
    return m_lineFeed;
}

void CLineReader::Restore()
{
    if (m_restore)
    {
        m_buffer[m_pos] = m_saved;
        m_restore = false;
    }
}

bool CLineReader::Next()
{
    Restore();
    m_long.clear();
    bool spanning = false; // the line began in an earlier fill of the buffer
    while (Fill())
    {
        const std::size_t lf = NextLineFeed();
        const void* cr = std::memchr(m_buffer + m_pos, '\r', lf - m_pos);
        const std::size_t last =
            cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - m_buffer) : lf;
        if (last == m_end)
        {
            m_long.append(m_buffer + m_pos, m_end - m_pos);
            m_pos = m_end;
            spanning = true;
            continue;
        }
        std::size_t end = last + 1;
        bool splitPair = false; // a return at the end of the buffer, its line feed unseen
        if (m_buffer[last] == '\r')
        {
            if (end < m_end)
                end += m_buffer[end] == '\n';
            else
                splitPair = true;
        }
        if (spanning || splitPair)
        {
            m_long.append(m_buffer + m_pos, end - m_pos);
            m_pos = end;
            if (splitPair && Fill() && m_buffer[m_pos] == '\n')
            {
                m_long += '\n';
                ++m_pos;
            }
            m_text = m_long.c_str();
            m_length = m_long.size();
        }
        else
        {
            // The line stays in the buffer; the byte after it lends its place to the null.
            m_text = m_buffer + m_pos;
            m_length = end - m_pos;
            m_pos = end;
            m_saved = m_buffer[m_pos];
            m_buffer[m_pos] = '\0';
            m_restore = true;
        }
        return Counted(true);
    }
    if (!spanning)
        return Counted(false);
    m_text = m_long.c_str(); // a last line without a line end
    m_length = m_long.size();
    return Counted(true);
}

namespace
{
bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

bool CLineReader::NextPair(long& code, const char*& value, const char*& valueEnd)
{
    Restore();
    if (!Fill())
        return false;
    const char* p = m_buffer + m_pos;
    const char* const end = m_buffer + m_end;
    while (p < end && IsSpaceOrTab(*p))
        ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* const digits = p;
    long number = 0;
    while (p < end && IsDecimalDigit(*p) && p - digits < 9)
        number = number * 10 + (*p++ - '0');
    if (p == digits || p == end || IsDecimalDigit(*p))
        return false; // no code, too long a one, or the buffer's end
    while (p < end && IsSpaceOrTab(*p))
        ++p;
    if (p == end)
        return false;
    if (*p == '\n')
        ++p;
    else if (*p == '\r' && p + 1 < end)
        p += p[1] == '\n' ? 2 : 1;
    else
        return false; // more than a code, or a return at the buffer's end
    while (p < end && IsSpaceOrTab(*p))
        ++p;
    const char* const begin = p;
    // Eight bytes at a time while none of them is below 14 (no line end, no null).
    while (end - p >= 8)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word - 0x0E0E0E0E0E0E0E0Eull) & ~word & 0x8080808080808080ull)
            break;
        p += 8;
    }
    while (p<end&& static_cast<unsigned char>(*p)> '\r')
        ++p;
    if (p == end)
        return false;
    const char* stop = p;
    if (*p == '\n')
        ++p;
    else if (*p == '\r' && p + 1 < end)
        p += p[1] == '\n' ? 2 : 1;
    else
        return false; // a tab, a null or another control byte in the value; or a split CR LF
    while (stop > begin && stop[-1] == ' ')
        --stop;
    code = negative ? -number : number;
    value = begin;
    valueEnd = stop;
    m_pos = static_cast<std::size_t>(p - m_buffer);
    m_text = "";
    m_length = 0;
    m_number += 2;
    if (m_place)
        m_place->line = m_number;
    return true;
}

std::size_t CLineReader::Peek(const char*& bytes, std::size_t count)
{
    Restore();
    count = std::min(count, kBufferSize);
    if (m_end - m_pos < count && !m_eof && m_in)
    {
        std::memmove(m_buffer, m_buffer + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
        m_lineFeedKnown = false;
        while (m_end < count)
        {
            const std::size_t n = std::fread(m_buffer + m_end, 1, kBufferSize - m_end, m_in);
            if (n == 0)
            {
                m_eof = true;
                break;
            }
            m_end += n;
        }
    }
    bytes = m_buffer + m_pos;
    return std::min(count, m_end - m_pos);
}

void CLineReader::Skip(std::size_t count)
{
    Restore();
    m_pos += std::min(count, m_end - m_pos);
}

bool CLineReader::Counted(bool read)
{
    if (read)
        ++m_number;
    if (m_place)
        m_place->line = read ? m_number : m_number + 1;
    return read;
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
