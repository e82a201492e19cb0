#pragma once

// The input of the text readers: whole lines with their number, and the number and
// white-space tests every reader shares.

#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Reads a stream line by line. A line ends at a line feed, a carriage return and line feed,
// or a carriage return alone; it may be of any length. The text keeps its line end as it was
// in the file, and stops for the readers at a null byte, as C text does.
class CLineReader
{
public:
    // With a place, the place follows the line read last, so messages can name it.
    explicit CLineReader(std::FILE* in, CFilePlace* place = nullptr);
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // False when no further line can be read; a last line without a line end still comes.
    // At the end the place names the line after the last, where the missing one would be.
    bool Next();

    // A DXF code line and its value line in one step, where both lie whole in the buffer, the
    // code line holding blanks, a signed number of at most 9 digits and nothing else, the
    // value line no control byte: the code, and the value without the blanks around it. The
    // two lines are counted; Text() is then empty. False, and nothing read, in any other case:
    // Next() then reads the two lines.
    bool NextPair(long& code, const char*& value, const char*& valueEnd);

    // Raw bytes, for the binary form of a text format: up to `count` bytes (at most the buffer's
    // size) from the read position, in one piece; fewer only where the file ends. Skip() then
    // passes over those taken. Lines and bytes may not be mixed within one line.
    std::size_t Peek(const char*& bytes, std::size_t count);
    void Skip(std::size_t count);

    const char* Text() const { return m_text; }
    std::size_t Length() const { return m_length; } // null bytes included
    long Number() const { return m_number; }        // of the line read last, from 1
    bool IsStatusLine() const { return m_number % 100 == 0; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    bool Fill();
    void Restore();
    std::size_t NextLineFeed();
    bool Counted(bool read);

    std::FILE* m_in;
    CFilePlace* m_place;
    const char* m_text = "";
    std::size_t m_length = 0;
    std::string m_long; // a line that did not fit one fill of the buffer
    long m_number = 0;
    char m_buffer[kBufferSize + 1]; // one more for the null after a line at its end
    std::size_t m_pos = 0, m_end = 0;
    std::size_t m_lineFeed = 0;
    bool m_lineFeedKnown = false;
    char m_saved = 0;
    bool m_restore = false;
    bool m_eof = false;
};

// Reads one integer as scanf " %ld" does: white space, a sign, digits; a value out of range
// saturates as strtol does. On success moves `text` past it; false (text unchanged) when no
// digit follows.
bool TakeLong(const char*& text, long& value);

// The integer at the start of the text as strtol gives it: 0 when there is none.
long ToLong(const char* text);

// Reads up to `count` integers as sscanf(text, "%ld %ld ...") does and returns what it would:
// the number of values read, or EOF when the text holds nothing but white space.
int ScanLongs(const char* text, long* values, int count);
