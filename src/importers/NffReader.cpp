#include "importers/LineReader.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// The stream seen through a window, read with the rules of fscanf: a white-space directive
// skips any white space, line feeds included; a conversion skips white space first and must
// yield its value. A number is converted from the whole run of non-blank characters in front
// of it, so the window is widened until it holds that run.
class CNffInput
{
public:
    explicit CNffInput(std::FILE* in) : m_in(in), m_buffer(kChunk + 1) {}

    int Get()
    {
        if (m_pos == m_end && !Fill(1))
            return EOF;
        return static_cast<unsigned char>(m_buffer[m_pos++]);
    }

    // Discards characters up to and including the next line feed; false at end of file.
    bool SkipLine()
    {
        for (;;)
        {
            if (m_pos == m_end && !Fill(1))
                return false;
            const char* start = m_buffer.data() + m_pos;
            if (const void* lf = std::memchr(start, '\n', m_end - m_pos))
            {
                m_pos += static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1;
                return true;
            }
            m_pos = m_end;
        }
    }

    void SkipSpace()
    {
        for (;;)
        {
            while (m_pos < m_end && IsBlank(m_buffer[m_pos]))
                ++m_pos;
            if (m_pos < m_end || !Fill(1))
                return;
        }
    }

    // Matches the literal characters of a format.
    bool Literal(const char* text)
    {
        for (; *text; ++text)
            if (Get() != static_cast<unsigned char>(*text))
                return false;
        return true;
    }

    // "%g": one float.
    bool Float(float& value)
    {
        std::size_t length = 0;
        const char* run = Run(length);
        if (!run)
            return false;
        const char* p = run;
        if (!TakeFloat(p, value))
        {
            // Infinities, hex and cut exponents: scanf decides.
            const std::string text(run, length);
            int used = 0;
            if (std::sscanf(text.c_str(), "%g%n", &value, &used) != 1)
                return false;
            p = run + used;
        }
        m_pos += static_cast<std::size_t>(p - run);
        return true;
    }

    // "%d": one integer, the low bits of the long that "%ld" would give.
    bool Int(int& value)
    {
        std::size_t length = 0;
        const char* run = Run(length);
        if (!run)
            return false;
        const char* end = run;
        long number = 0;
        if (!TakeLong(end, number))
            return false;
        value = static_cast<int>(number);
        m_pos += static_cast<std::size_t>(end - run);
        return true;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;

    // Skips white space and returns the run of non-blank characters that follows (the window
    // holds it whole, with white space or a null after it); null at end of file.
    const char* Run(std::size_t& length)
    {
        SkipSpace();
        if (m_pos == m_end)
            return nullptr;
        std::size_t scan = m_pos;
        for (;;)
        {
            while (scan < m_end && !IsBlank(m_buffer[scan]))
                ++scan;
            if (scan < m_end || m_eof)
                break;
            const std::size_t offset = scan - m_pos;
            Fill(m_end - m_pos + kChunk);
            scan = m_pos + offset;
        }
        length = scan - m_pos;
        return m_buffer.data() + m_pos;
    }

    // Makes at least `want` characters available after m_pos unless the file ends first;
    // false when none is available. A null always follows the characters held.
    bool Fill(std::size_t want)
    {
        if (m_end - m_pos >= want)
            return true;
        if (m_pos > 0)
        {
            std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        if (m_buffer.size() < want + 1)
            m_buffer.resize(want + 1);
        while (!m_eof && m_end < want)
        {
            const std::size_t n =
                std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - 1 - m_end, m_in);
            if (n == 0)
                m_eof = true;
            m_end += n;
        }
        m_buffer[m_end] = '\0';
        return m_end > m_pos;
    }

    std::FILE* m_in;
    std::vector<char> m_buffer; // one byte more than the window, for the null after it
    std::size_t m_pos = 0, m_end = 0;
    bool m_eof = false;
};
} // namespace

int C3dModel::ReadNff(FILE* in)
{
    BeginWait();
    Clear(true);
    SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    long lineNo = 1;
    m_place.line = lineNo;
    auto countLine = [&]
    {
        m_place.line = ++lineNo;
        if (lineNo % 100 == 0)
            StatusMessage("Reading Line# %ld", lineNo);
    };

    CNffInput nff(in);
    // "%g %g ... \n": the count of floats, then any white space.
    auto floats = [&](float* values, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!nff.Float(values[i]))
                return false;
        nff.SkipSpace();
        countLine();
        return true;
    };
    auto skipFloats = [&](int count)
    {
        float values[8];
        return floats(values, count);
    };
    // A viewpoint sub-line "\n<word> %g ...": white space, the word, then the numbers.
    auto viewLine = [&](const char* word, int count)
    {
        nff.SkipSpace();
        if (!nff.Literal(word))
            return false;
        float value;
        for (int i = 0; i < count; ++i)
            if (!nff.Float(value))
                return false;
        countLine();
        return true;
    };

    std::vector<int> corners; // vertex numbers (index + 1) of one polygon
    for (bool reading = true; reading;)
    {
        const int c = nff.Get();
        switch (c)
        {
        case EOF:
            reading = false;
            break;
        case '#':
            reading = nff.SkipLine();
            if (reading)
                countLine();
            break;
        case 'f':
        {
            float fill[8]; // red, green, blue; the finish numbers are not used
            reading = floats(fill, 8);
            if (reading)
                SetGroup(nullptr, NearestColorIndex(fill[0], fill[1], fill[2]), 0);
            break;
        }
        case 'p':
        {
            const bool patch = nff.Get() == 'p';
            int count = 0;
            if (!nff.Int(count))
            {
                reading = false;
                break;
            }
            nff.SkipSpace();
            countLine(); // the count line is read, and counted, before its value is judged
            if (count <= 0)
            {
                reading = false;
                break;
            }
            corners.clear();
            float v[6]; // patches add a normal, which is not used
            for (int i = 0; i < count && reading; ++i)
            {
                reading = floats(v, patch ? 6 : 3);
                if (reading)
                    corners.push_back(AddVertex({v[0], v[1], v[2]}) + 1);
            }
            if (!reading)
                break;
            for (std::size_t k = 1; k + 1 < corners.size(); ++k)
            {
                AddPolygon(C3dPolygon(this, corners[0], corners[k], corners[k + 1]));
            }
            if (patch)
                SmoothCurrentGroup();
            break;
        }
        case 'v':
        {
            int width = 0, height = 0;
            reading = viewLine("from", 3) && viewLine("at", 3) && viewLine("up", 3) &&
                      viewLine("angle", 1) && viewLine("hither", 1);
            if (reading)
            {
                nff.SkipSpace();
                reading = nff.Literal("resolution") && nff.Int(width) && nff.Int(height);
            }
            if (reading)
            {
                nff.SkipSpace();
                countLine();
            }
            break;
        }
        case 'b':
        case 'l':
            reading = skipFloats(3);
            break;
        case 'c':
            reading = skipFloats(4) && skipFloats(4);
            break;
        case 's':
            reading = skipFloats(4);
            break;
        default:
            // Unrecognised, including a line feed right after a comment: that line is dropped.
            reading = nff.SkipLine();
            break;
        }
    }
    ReleaseVertexHash();
    FinishRead();
    return 1;
}
