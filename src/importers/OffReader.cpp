/*
 * Turns the text of an OFF file into the vertices and grouped polygons of a model. A line splitter
 * hands out the words of one line at a time, and the reader takes from it, in file order, the
 * header, one line per vertex and one line per face. Each stage depends on the one before: the
 * header fixes how many numbers a vertex line needs, and the vertices fill the table through which
 * faces find the model's numbering. A stage that returns false ends the read, and the outcome is
 * collected from the read context.
 */
#include "importers/ExactVertices.h"
#include "importers/FaceTriangles.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "importers/WholeFile.h"
#include "model/C3dModel.h"
#include "model/Tables.h"

#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The words of one line, a comment ("#" to its end) left out.
class CLines
{
public:
    // Borrows the bytes without copying them. The words handed out point into them as well, so the
    // vector must outlive both this object and any word kept from it.
    explicit CLines(const std::vector<unsigned char>& bytes)
        : m_text(reinterpret_cast<const char*>(bytes.data()), bytes.size())
    {
    }

    // The next line that holds a word; false at the end of the file.
    bool Next(std::vector<std::string_view>& words)
    {
        while (m_pos < m_text.size())
        {
            // Blank and comment-only lines are counted too, so Line() matches what a text editor
            // shows.
            ++m_line;
            std::size_t end = m_text.find('\n', m_pos);
            if (end == std::string_view::npos)
                end = m_text.size();
            std::string_view line = m_text.substr(m_pos, end - m_pos);
            // When the last line has no newline this lands one past the end, which the loop's test
            // with < takes as finished.
            m_pos = end + 1;
            if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
                line = line.substr(0, hash);
            // If the text is already used up on entry, this is not reached and the caller still
            // sees the words of the line before, so the result has to be tested first.
            words.clear();
            std::size_t i = 0;
            while (i < line.size())
            {
                while (i < line.size() && IsSpace(line[i]))
                    ++i;
                const std::size_t start = i;
                while (i < line.size() && !IsSpace(line[i]))
                    ++i;
                // Blanks at the end of a line leave start at its end, and no empty word is stored
                // for them.
                if (i > start)
                    words.push_back(line.substr(start, i - start));
            }
            if (!words.empty())
                return true;
        }
        return false;
    }
    long Line() const { return m_line; }

private:
    // The range from tab to carriage return takes in '\r', so a file with CRLF line ends leaves no
    // stray character on its last word.
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    std::string_view m_text;
    std::size_t m_pos = 0;
    long m_line = 0;
};

// A number as the file writes it, to the nearest float (as a float, not through a double, so
// that what a writer printed shortest comes back bit for bit).
bool ToFloat(std::string_view word, float& value)
{
    // from_chars does not accept a leading plus sign.
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The whole word has to be used up, so "1.5x" fails, as does a value beyond a float's range
    // such as 1e50. "nan" and "inf" do parse, which is why ReadVertices tests for finite points
    // afterwards.
    return error == std::errc() && end == word.data() + word.size();
}

// Takes whole decimal integers only: "3.0" fails. A minus sign parses, so callers test the range
// themselves.
bool ToCount(std::string_view word, std::int64_t& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

// A colour of three channels: integers above 1 count in 0..255, else 0..1.
void ToColor(const float (&in)[3], float (&out)[3])
{
    // One channel above 1 scales all three: 255 128 0 becomes 1, 0.502, 0, while 1 0.5 0 is kept
    // as it is.
    const bool bytes = in[0] > 1 || in[1] > 1 || in[2] > 1;
    for (int i = 0; i < 3; ++i)
        out[i] = bytes ? in[i] / 255.0f : in[i];
}

// Serves a single read: the flags, counts and tables below start empty and are filled once by the
// three stages, which share m_words as the current line.
class COffReader
{
public:
    COffReader(CReadContext& model, const std::vector<unsigned char>& bytes, const char* path)
        : m_model(model), m_lines(bytes), m_path(path), m_exact(model)
    {
    }
    void Read();

private:
    bool ReadHeader();
    bool ReadVertices();
    bool ReadFaces();
    void SetColor(const float (&rgb)[3]);

    CReadContext& m_model;
    CLines m_lines;
    const char* m_path;
    std::vector<std::string_view> m_words;
    // The header keyword's parts: [ST][C][N]OFF.
    bool m_normals = false;
    bool m_colors = false;
    std::int64_t m_vertexCount = 0;
    std::int64_t m_faceCount = 0;
    // The model's 1-based vertex for each of the file's, kRefused for one not finite.
    std::vector<int> m_vertexIndex;
    // Cannot be mistaken for a vertex number, as those start at 1, nor for the 0 that m_exact.Add
    // returns on failure.
    static constexpr int kRefused = -1;
    CExactVertices m_exact;
    // Refused vertices get their three entries too, so 3 * v finds the colour of the file's vertex
    // v.
    std::vector<float> m_vertexColors; // three per vertex, COFF only
    std::vector<int> m_corners;
    // Lies outside 0 to 1, so the first ordinary colour counts as a change.
    float m_lastColor[3] = {-1, -1, -1};
    const short m_shiny = FindTextureIndex("Shiny");
};

// The keyword line ("OFF", "COFF", "NOFF", "STCNOFF"...), which may be left out, and the
// counts line "vertices faces edges", which some datasets glue to the keyword ("OFF8 6 12").
bool COffReader::ReadHeader()
{
    if (!m_lines.Next(m_words))
        return m_model.ErrorAt(0, "the file is empty");
    std::vector<std::string_view> counts;
    std::string_view first = m_words[0];
    if (const std::size_t off = first.find("OFF"); off != std::string_view::npos)
    {
        // The parts are stripped in a fixed order: "STCNOFF" leaves "STCN", then "CN", "N" and
        // nothing. Whatever remains after that is refused below.
        std::string_view prefix = first.substr(0, off);
        if (prefix.starts_with("ST"))
            prefix.remove_prefix(2); // texture coordinates follow the rest: passed over
        if (prefix.starts_with("C"))
        {
            m_colors = true;
            prefix.remove_prefix(1);
        }
        if (prefix.starts_with("N"))
        {
            m_normals = true;
            prefix.remove_prefix(1);
        }
        if (prefix == "4" || prefix == "n" || prefix == "4n")
            return m_model.ErrorAt(m_lines.Line(), "%s: only three-dimensional OFF files are read",
                                   std::string(first).c_str());
        if (!prefix.empty())
            return m_model.ErrorAt(m_lines.Line(), "\"%s\" is not an OFF keyword",
                                   std::string(first).c_str());
        for (std::size_t i = 1; i < m_words.size(); ++i)
            if (m_words[i] == "BINARY")
                return m_model.ErrorAt(m_lines.Line(), "binary OFF files are not read");
        // For "OFF8 6 12" the first word is longer than its keyword, so "8" becomes the first
        // count and "6" and "12" are added after it.
        if (first.size() > off + 3)
            counts.push_back(first.substr(off + 3));
        counts.insert(counts.end(), m_words.begin() + 1, m_words.end());
        if (counts.empty())
        {
            if (!m_lines.Next(m_words))
                return m_model.ErrorAt(m_lines.Line(), "the file ends before its counts line");
            // Copies views, not text; they stay valid when m_words is filled again because they
            // point into the file's bytes.
            counts = m_words;
        }
    }
    else
        counts = m_words; // no keyword: the file starts with its counts
    // Read only so that a third word that is not a number is refused; the value itself is not
    // used, and the word may be absent.
    std::int64_t edges = 0;
    if (counts.size() < 2 || !ToCount(counts[0], m_vertexCount) ||
        !ToCount(counts[1], m_faceCount) || (counts.size() > 2 && !ToCount(counts[2], edges)) ||
        m_vertexCount < 0 || m_faceCount < 0)
        return m_model.ErrorAt(m_lines.Line(),
                               "the counts line needs the numbers of vertices and faces");
    // The model's vertex numbers are ints that start at 1, so the count has to stay within an
    // int's range.
    if (m_vertexCount > INT32_MAX - 1)
        return m_model.ErrorAt(m_lines.Line(), "%lld vertices are more than a model holds",
                               static_cast<long long>(m_vertexCount));
    return true;
}

bool COffReader::ReadVertices()
{
    // 3 for OFF, 6 with either normals or colours, 9 with both, which is also the size of values
    // below. Further words on the line are ignored.
    const std::size_t least = 3 + (m_normals ? 3 : 0) + (m_colors ? 3 : 0);
    // Grown as lines arrive: a counts line cannot reserve memory for lines the file lacks.
    for (std::int64_t v = 0; v < m_vertexCount; ++v)
    {
        if (!m_lines.Next(m_words))
            return m_model.ErrorAt(m_lines.Line(),
                                   "the file ends in vertex %lld of the %lld its counts "
                                   "line declares",
                                   static_cast<long long>(v + 1),
                                   static_cast<long long>(m_vertexCount));
        float values[9];
        // The words that are there are parsed before the line is called too short, so a bad word
        // is reported in preference to a missing one.
        const std::size_t n = m_words.size() < least ? m_words.size() : least;
        for (std::size_t i = 0; i < n; ++i)
            if (!ToFloat(m_words[i], values[i]))
                return m_model.ErrorAt(m_lines.Line(), "vertex %lld: \"%s\" is not a number",
                                       static_cast<long long>(v), std::string(m_words[i]).c_str());
        if (n < least)
            return m_model.ErrorAt(m_lines.Line(),
                                   "vertex %lld needs %zu numbers, the line has %zu",
                                   static_cast<long long>(v), least, n);
        // The file's normals are passed over: the model makes its own from the faces.
        const C3dPoint point(values[0], values[1], values[2]);
        if (!C3dModel::IsFinite(point)) [[unlikely]]
        {
            // The place is set for this one message and cleared again, so that later messages do
            // not inherit the line.
            m_model.m_place.line = m_lines.Line();
            m_model.NonFiniteVertex(static_cast<long>(v));
            m_model.m_place.line = 0;
            if (!m_model.m_partialRead)
                return false;
            // The refused vertex still takes a slot, otherwise every later index in the file's
            // faces would point one vertex too far.
            m_vertexIndex.push_back(kRefused);
        }
        else
        {
            const int number = m_exact.Add(point);
            if (number == 0)
                return false; // out of memory, reported
            m_vertexIndex.push_back(number);
        }
        if (m_colors)
        {
            // Normals come before colours on the line: x y z nx ny nz r g b puts red at 6, and
            // without normals it is at 3.
            const std::size_t at = m_normals ? 6 : 3;
            float rgb[3];
            ToColor({values[at], values[at + 1], values[at + 2]}, rgb);
            m_vertexColors.insert(m_vertexColors.end(), rgb, rgb + 3);
        }
    }
    return true;
}

// Faces in a run of one colour share the group found for it.
void COffReader::SetColor(const float (&rgb)[3])
{
    // A matching colour is not enough: a group must also be current, or the face would have none
    // to go to.
    if (std::memcmp(rgb, m_lastColor, sizeof rgb) == 0 && m_model.m_currentGroup)
        return;
    std::memcpy(m_lastColor, rgb, sizeof rgb);
    m_model.SetGroup(nullptr, NearestColorIndex(rgb[0], rgb[1], rgb[2]), m_shiny);
}

bool COffReader::ReadFaces()
{
    const std::int64_t vertexCount = static_cast<std::int64_t>(m_vertexIndex.size());
    long smallFaces = 0;
    for (std::int64_t f = 0; f < m_faceCount; ++f)
    {
        if (!m_lines.Next(m_words))
            return m_model.ErrorAt(m_lines.Line(),
                                   "the file ends in face %lld of the %lld its counts "
                                   "line declares",
                                   static_cast<long long>(f + 1),
                                   static_cast<long long>(m_faceCount));
        std::int64_t n = 0;
        // Next returns only lines with a word, so size() - 1 cannot wrap. The line "4 0 1 2" is
        // refused, as it promises four corners and holds three.
        if (!ToCount(m_words[0], n) || n < 0 || static_cast<std::size_t>(n) > m_words.size() - 1)
            return m_model.ErrorAt(
                m_lines.Line(), "face %lld: \"%s\" corners, and the line has %zu",
                static_cast<long long>(f), std::string(m_words[0]).c_str(), m_words.size() - 1);
        m_corners.clear();
        bool refused = false;
        float mean[3] = {0, 0, 0};
        for (std::int64_t k = 0; k < n; ++k)
        {
            std::int64_t v = 0;
            // The file counts its vertices from 0, so the valid range ends at vertexCount - 1.
            if (!ToCount(m_words[static_cast<std::size_t>(k + 1)], v) || v < 0 || v >= vertexCount)
            {
                if (m_model.m_partialRead)
                {
                    m_model.PolygonNamesNoPoint(static_cast<long>(f), static_cast<long>(v),
                                                static_cast<long>(vertexCount));
                    refused = true;
                    // The remaining corners need no look, since the face is dropped as a whole
                    // below.
                    break;
                }
                return m_model.ErrorAt(
                    m_lines.Line(), "face %lld names vertex %s, but the file has %lld (0 to %lld)",
                    static_cast<long long>(f),
                    std::string(m_words[static_cast<std::size_t>(k + 1)]).c_str(),
                    static_cast<long long>(vertexCount), static_cast<long long>(vertexCount - 1));
            }
            const int number = m_vertexIndex[static_cast<std::size_t>(v)];
            if (number == kRefused)
                refused = true;
            m_corners.push_back(number);
            if (m_colors)
                for (int i = 0; i < 3; ++i)
                    mean[i] += m_vertexColors[3 * static_cast<std::size_t>(v) + i];
        }
        // Tested before anything reaches the model, so kRefused is never passed on as a vertex
        // number. A refused face of one or two corners counts as left out, not as small.
        if (refused)
        {
            m_model.LeftOutPolygon();
            continue;
        }
        if (n < 3)
        {
            ++smallFaces;
            continue;
        }
        // A face's own colour (three or four channels after its corners) comes before the
        // mean of its corners'; a single colour-map index is passed over.
        const std::size_t rest = m_words.size() - 1 - static_cast<std::size_t>(n);
        // In "3 0 1 2 255 0 0" seven words less the count and three corners leave 3, and the
        // colour starts at word 4. A fourth channel is not read. With fewer than three words left,
        // the face takes its corners' mean, or else stays in the current group.
        if (rest >= 3)
        {
            float in[3];
            const std::size_t at = 1 + static_cast<std::size_t>(n);
            for (int i = 0; i < 3; ++i)
                if (!ToFloat(m_words[at + static_cast<std::size_t>(i)], in[i]))
                    return m_model.ErrorAt(
                        m_lines.Line(), "face %lld: \"%s\" is not a colour channel",
                        static_cast<long long>(f),
                        std::string(m_words[at + static_cast<std::size_t>(i)]).c_str());
            float rgb[3];
            ToColor(in, rgb);
            SetColor(rgb);
        }
        else if (m_colors)
        {
            // The corner colours were brought to 0 to 1 when their vertices were read, so the mean
            // is not scaled again.
            const float count = static_cast<float>(n);
            SetColor({mean[0] / count, mean[1] / count, mean[2] / count});
        }
        else if (!m_model.m_currentGroup)
            m_model.SetGroup(NameFromPath(m_path).c_str(), FindColorIndex("Red"), m_shiny);
        AddFace(m_model, m_corners); // a concave face is ear-clipped
        // AddFace's outcome is not returned here, so the context's flag is checked after each face
        // to stop early.
        if (m_model.m_outOfMemory)
            return false;
    }
    if (smallFaces > 0)
    {
        m_model.InfoMessage("%ld %s of fewer than three corners passed over", smallFaces,
                            smallFaces == 1 ? "face" : "faces");
        // Gives a reason for an empty model only if no face at all became a polygon.
        if (m_model.PolygonCount() == 0)
            m_model.m_emptyReason = "the file's faces are points and lines only";
    }
    return true;
}

void COffReader::Read()
{
    if (!ReadHeader() || !ReadVertices() || !ReadFaces())
        return;
    // Reached only when all the stages succeeded; a file that declares neither vertices nor faces
    // gets no message here.
    if (m_faceCount == 0 && m_vertexCount > 0)
        m_model.ErrorAt(0, "%lld vertices and no faces: there is nothing to convert",
                        static_cast<long long>(m_vertexCount));
}

// The reader's view of one read.
struct COffRead : CReadContext
{
    using CReadContext::CReadContext;
    void ReadOff(FILE* in, const char* path)
    {
        // The reader is a temporary that lives only within this call, while the bytes its views
        // point into still exist.
        ReadWholeModel(*this, in,
                       [&](const std::vector<unsigned char>& bytes)
                       { COffReader(*this, bytes, path).Read(); });
    }
};
} // namespace

ReadResult ReadOff(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    // Errors are gathered in this context during the read, so Result() is asked for only after
    // ReadOff has returned.
    COffRead read(model, options, messages);
    read.ReadOff(input.in, input.path);
    return read.Result();
}
