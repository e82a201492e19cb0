/*
 * Reads an STL file, text or binary, into the model as triangles. The whole file is handed over as
 * one block of bytes; its size against the binary triangle count decides the form first, and its
 * look as text only after that. CAsciiStl walks the text word by word and collects corners until a
 * loop closes, while ReadBinary computes where each corner lies in fixed-size records. Both add
 * triangles through a CExactVertices and report through the read context, from which the final
 * result is taken.
 */
#include "importers/ExactPoint.h"
#include "importers/ExactVertices.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "importers/WholeFile.h"
#include "model/ByteOrder.h"
#include "model/C3dModel.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kHeaderSize = 80;
constexpr std::size_t kBinaryStart = 84; // header and the 32-bit triangle count
// 12 bytes of normal, 3 * 12 of corners and 2 of attribute make 50, so records after the first are
// not all aligned to four bytes and floats are loaded from bytes.
constexpr std::size_t kFacetSize = 50;   // normal, three corners, 16-bit attribute

bool IsSpace(unsigned char c)
{
    // The range from tab to CR also takes in LF, vertical tab and form feed, whatever the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// ASCII when the first bytes are text that starts with "solid": binary headers often start
// with that word too, but then zero bytes or the binary count follow.
bool LooksLikeAscii(const unsigned char* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && IsSpace(bytes[i]))
        ++i;
    static const char kSolid[] = "solid";
    // Setting bit 0x20 folds capitals to small letters, so "SOLID" and "Solid" match too.
    for (std::size_t k = 0; k < 5; ++k, ++i)
        if (i >= size || (bytes[i] | 0x20) != kSolid[k])
            return false;
    // Control bytes among the first 512 rule text out; bytes from 0x80 up pass, so a name with
    // accented letters does not.
    const std::size_t checked = size < 512 ? size : 512;
    for (std::size_t k = 0; k < checked; ++k)
        if (bytes[k] < 0x20 && !IsSpace(bytes[k]))
            return false;
    return true;
}

// The text is the range from begin to end, and every scan checks m_end rather than count on a
// terminating NUL. It is not copied, so it must outlive the object.
class CAsciiStl
{
public:
    CAsciiStl(CReadContext& model, const char* begin, const char* end, const char* path)
        : m_model(model), m_vertices(model), m_p(begin), m_end(end), m_path(path)
    {
    }

    // False after a reported error; what was read before it stays.
    bool Read();

private:
    bool NextWord(std::string& word);
    std::string RestOfLine();
    bool TakeNumber(float& value);
    bool Fail(const char* what, const std::string& word, long line);

    CReadContext& m_model;
    CExactVertices m_vertices;
    const char* m_p;
    const char* m_end;
    const char* m_path;
    // The line m_p stands on. Only NextWord moves it on, while skipping white space, so after a
    // call it is the line of the word just returned.
    long m_line = 1;
};

// Words come back in small letters, so keywords match in any case, and messages quote them that
// way. False means the text has ended. In CR LF the CR is passed uncounted and the LF counts,
// which makes one line.
bool CAsciiStl::NextWord(std::string& word)
{
    // A line ends at LF, CR LF or CR alone.
    for (; m_p < m_end && IsSpace(static_cast<unsigned char>(*m_p)); ++m_p)
        if (*m_p == '\n' || (*m_p == '\r' && (m_p + 1 == m_end || m_p[1] != '\n')))
            ++m_line;
    const char* start = m_p;
    while (m_p < m_end && !IsSpace(static_cast<unsigned char>(*m_p)))
        ++m_p;
    word.assign(start, m_p);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return !word.empty();
}

// Stops in front of the line end, leaving it for NextWord to count; case is kept, as group names
// need it.
std::string CAsciiStl::RestOfLine()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t'))
        ++m_p;
    const char* start = m_p;
    while (m_p < m_end && *m_p != '\n' && *m_p != '\r')
        ++m_p;
    const char* stop = m_p;
    while (stop > start && IsSpace(static_cast<unsigned char>(stop[-1])))
        --stop;
    return std::string(start, stop);
}

// The whole word must be a number: "1.5x" fails because parsing stops before last. A leading plus
// is stepped over since from_chars does not accept one. Numbers may stand on later lines than
// their keyword.
bool CAsciiStl::TakeNumber(float& value)
{
    std::string word;
    if (!NextWord(word))
        return false;
    const char* first = word.c_str();
    if (*first == '+')
        ++first;
    const char* last = word.c_str() + word.size();
    const auto result = std::from_chars(first, last, value);
    // from_chars leaves value untouched when the number is out of range, so it must be set here:
    // 1e50 becomes infinity, 1e-50 becomes zero.
    if (result.ec == std::errc::result_out_of_range && result.ptr == last)
    {
        // Past the float range: infinity (refused as not finite), or a tiny number, as strtof.
        value = std::strtof(word.c_str(), nullptr);
        return true;
    }
    return result.ec == std::errc() && result.ptr == last;
}

// An empty word gives the message without a quoted part. The line is a parameter because m_line
// may have moved past the place at fault.
bool CAsciiStl::Fail(const char* what, const std::string& word, long line)
{
    m_model.m_place.line = line;
    if (word.empty())
        m_model.ErrorMessage("%s", what);
    else
        m_model.ErrorMessage("%s, not '%.40s'", what, word.c_str());
    m_model.m_place.line = 0;
    return false;
}

bool CAsciiStl::Read()
{
    const short red = FindColorIndex("Red");
    const short shiny = FindTextureIndex("Shiny");
    const std::string fileName = NameFromPath(m_path);
    std::vector<C3dPoint> corners;
    bool inSolid = false;
    std::string word;
    long reported = 0;
    long vertices = 0;    // vertex lines so far, as messages number them
    bool refused = false; // the facet has a vertex that is not finite
    while (NextWord(word))
    {
        // One line can bring several words through this loop; reported keeps them from repeating
        // the status.
        if (m_line % 100 == 0 && m_line != reported)
            m_model.StatusMessage("Reading Line# %ld", reported = m_line);
        if (word == "solid")
        {
            const std::string name = RestOfLine();
            m_model.SetGroup(name.empty() ? fileName.c_str() : name.c_str(), red, shiny);
            inSolid = true;
        }
        else if (!inSolid)
            return Fail("expected 'solid'", word, m_line);
        else if (word == "endsolid")
        {
            RestOfLine(); // the name again, or nothing
            inSolid = false;
        }
        else if (word == "facet" || word == "outer")
        {
            RestOfLine(); // the stated normal is recomputed from the corners
            corners.clear();
        }
        else if (word == "vertex")
        {
            // Kept before the numbers are taken, as they may run on to further lines.
            const long line = m_line;
            C3dPoint p;
            if (!TakeNumber(p.x) || !TakeNumber(p.y) || !TakeNumber(p.z))
                return Fail("a vertex needs three numbers", std::string(), line);
            ++vertices;
            if (!C3dModel::IsFinite(p)) [[unlikely]]
            {
                m_model.m_place.line = line;
                m_model.NonFiniteVertex(vertices);
                m_model.m_place.line = 0;
                if (!m_model.m_partialRead)
                    return false;
                // The facet is still read to its end, so the following words stay in step, and is
                // dropped when its loop closes.
                refused = true;
            }
            corners.push_back(p);
        }
        else if (word == "endloop" || word == "endfacet")
        {
            // Only endloop demands three corners: it clears them, so the endfacet that follows
            // normally finds none and adds nothing.
            if (word == "endloop" && corners.size() < 3)
                return Fail("a facet needs three vertices", std::string(), m_line);
            // Longer loops are fanned from the first corner: four corners give (0, 1, 2) and (0,
            // 2, 3).
            if (refused)
                m_model.LeftOutPolygon();
            else
                for (std::size_t k = 2; k < corners.size(); ++k)
                    m_vertices.AddTriangle(corners[0], corners[k - 1], corners[k]);
            refused = false;
            corners.clear();
        }
        else
            return Fail("expected a facet", word, m_line);
    }
    return true;
}

void ReadBinary(CReadContext& model, const unsigned char* bytes, std::size_t size, const char* path)
{
    if (size < kBinaryStart)
    {
        model.ErrorMessage("%zu bytes are too few for a binary STL file (84 at least)", size);
        return;
    }
    const std::uint32_t count = LoadU32LE(bytes + kHeaderSize);
    // Computed in 64 bits, since a large 32-bit count times 50 would overflow 32.
    const std::uint64_t needed = kBinaryStart + std::uint64_t{kFacetSize} * count;
    std::uint64_t facets = count;
    if (size < needed)
    {
        // Only whole facets are kept: 200 bytes with a count of 10 give (200 - 84) / 50 = 2.
        facets = (size - kBinaryStart) / kFacetSize;
        model.ErrorMessage("binary STL counts %lu triangles (%llu bytes), but the file holds %zu "
                           "bytes",
                           static_cast<unsigned long>(count),
                           static_cast<unsigned long long>(needed), size);
    }
    else if (size > needed)
        model.InfoMessage("%llu bytes after the last of %lu triangles are not read",
                          static_cast<unsigned long long>(size - needed),
                          static_cast<unsigned long>(count));

    model.SetGroup(NameFromPath(path).c_str(), FindColorIndex("Red"), FindTextureIndex("Shiny"));
    const unsigned char* first = bytes + kBinaryStart;
    // Corners are numbered through the whole file: c = 4 is the second corner of the second facet,
    // at 50 + 12 + 12 = 74 bytes from first. Values are read from the file's bytes at each call,
    // so those must stay valid until the triangles are added.
    auto point = [first](std::size_t c)
    {
        const unsigned char* p = first + c / 3 * kFacetSize + 12 + c % 3 * 12;
        return C3dPoint(LoadF32LE(p), LoadF32LE(p + 4), LoadF32LE(p + 8));
    };
    // What is left out is said in the file's order before the corners merge.
    bool allFinite = true;
    for (std::uint64_t i = 0; i < facets; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            if (!C3dModel::IsFinite(point(3 * i + k))) [[unlikely]]
            {
                // Numbered from 1, as the text reader counts its vertex lines.
                model.NonFiniteVertex(static_cast<long>(3 * i + k + 1));
                allFinite = false;
            }
    // Tells which facets become triangles; one with two identical corners has no area and is
    // turned down. It reports nothing itself.
    auto taken = [&](std::size_t t)
    {
        const C3dPoint p[3] = {point(3 * t), point(3 * t + 1), point(3 * t + 2)};
        if (!allFinite &&
            (!C3dModel::IsFinite(p[0]) || !C3dModel::IsFinite(p[1]) || !C3dModel::IsFinite(p[2])))
            return false;
        return !ExactlySame(p[0], p[1]) && !ExactlySame(p[1], p[2]) && !ExactlySame(p[2], p[0]);
    };
    // Counts a facet once however many of its corners are not finite, and costs no pass over a
    // file where all are.
    if (!allFinite)
        for (std::uint64_t i = 0; i < facets; ++i)
            if (!C3dModel::IsFinite(point(3 * i)) || !C3dModel::IsFinite(point(3 * i + 1)) ||
                !C3dModel::IsFinite(point(3 * i + 2)))
                model.LeftOutPolygon();
    CExactVertices vertices(model);
    vertices.AddTriangles(static_cast<std::size_t>(facets), point, taken);
}
} // namespace

namespace
{
// The reader's view of one read.
struct CStlRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadStl(FILE* in, const char* path);
};
} // namespace

int CStlRead::ReadStl(FILE* in, const char* path)
{
    return ReadMappedModel(*this, in,
                           [&](const unsigned char* bytes, std::size_t size)
                           {
                               // An exact size match settles it as binary even if the header reads
                               // like text: a count of 2 needs 84 + 100 = 184 bytes. The first
                               // test keeps the count from being loaded past the end of a short
                               // file.
                               const bool binarySize =
                                   size >= kBinaryStart &&
                                   size == kBinaryStart + std::uint64_t{kFacetSize} *
                                                              LoadU32LE(bytes + kHeaderSize);
                               // Whatever is neither an exact binary size nor text goes to
                               // ReadBinary, which reports how the size is wrong.
                               if (!binarySize && LooksLikeAscii(bytes, size))
                               {
                                   const char* text = reinterpret_cast<const char*>(bytes);
                                   m_model.m_readAsText = 1;
                                   CAsciiStl(*this, text, text + size, path).Read();
                               }
                               else
                                   ReadBinary(*this, bytes, size, path);
                           });
}

ReadResult ReadStl(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CStlRead read(model, options, messages);
    read.ReadStl(input.in, input.path);
    return read.Result();
}
