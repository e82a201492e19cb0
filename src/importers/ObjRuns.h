#pragma once

// The OBJ reader's input: the stream cut into runs of whole lines, each run's lines read into
// records that say what the lines ask of the model. Past some size other threads read and
// parse the runs ahead while the model is built from the earlier ones.

#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace obj
{
// On to the next blank or the end of the text.
inline const char* SkipToSpace(const char* p)
{
    while (*p && !IsBlank(*p))
        ++p;
    return p;
}

enum class Kind
{
    Group,
    Normal,
    TexCoord,
    Vertex,
    Face,
    Library,
    Material,
    Ignored
};

// What a line is, told by its keyword: the text from the start of the line to the first white
// space, `length` characters. Any keyword not known here is Ignored.
Kind KindOf(const char* keyword, std::size_t length);

// What a line asks of the reading, in words: the kind in the low four bits and a count above.
enum Record : std::uint32_t
{
    kSkip,      // count lines that change nothing
    kNormal,    // a normal: the group of the last group line is smooth; with a count of 1
                // its three coordinates follow (0 where the line has none)
    kPoints,    // a "p" or "l" line
    kText,      // any other line, read from its text: two words of offset, two of length
    kVertex,    // three coordinates, or with a count of 1 six: a colour after them
    kBadVertex, // a vertex line without its three coordinates
    kFace,      // count corner codes
    kLongFace,  // two words of count, then the corner codes
    kTexCoord,  // texture coordinates u and v (0 where the line has none)
    kFullFace,  // count corners, three codes each: vertex, texture coordinates, normal
};
constexpr int kKindBits = 4;
constexpr std::uint32_t kKindMask = (std::uint32_t{1} << kKindBits) - 1;
constexpr std::uint32_t kMaxCount = (std::uint32_t{1} << (32 - kKindBits)) - 1;

// A 64-bit value kept in two record words, low word first.
inline std::uint64_t GetWide(const std::uint32_t* at)
{
    return at[0] | static_cast<std::uint64_t>(at[1]) << 32;
}

// The text of a kText record's line, `length` bytes, each backslash and line end that continue
// it joined into one blank.
std::string JoinedLine(const char* text, std::size_t length);

// A run of whole lines and the records of its lines, in file order.
//  - text holds the lines (offsets of kText records point into it) and a null after them;
//  - records: one record per vertex, face, normal, "p"/"l" or other known line, and kSkip
//    records counting the lines between them, so that the records account for every line;
//  - a vertex record holds the floats' bits; a face record its corner codes: a positive code is
//    the vertex number itself, a negative one counts back from the latest vertex (-1 is the
//    latest), 0 names no vertex (as does a number past the range of int). Codes are not checked
//    against the vertex count: the builder does that, knowing it.
//  - with attributes, "vt" and "vn" lines give their numbers, and a face whose corners name
//    texture coordinates or normals ("v/vt", "v//vn", "v/vt/vn") is a kFullFace with three
//    codes a corner, counted the same way, 0 where the corner names none.
// A line ends at a line feed, a return and line feed, or a return alone; a null byte within a
// line ends what is read of it. A backslash just before the line end continues the line on
// the next, any number of times (comments excepted): its record is followed by a kSkip of the
// lines it continued on, so that messages name the line it starts on. Without materials,
// "mtllib" and "usemtl" lines are skipped.
struct CObjRun
{
    std::vector<char> text;
    std::size_t size = 0; // of the lines, without the null
    std::vector<std::uint32_t> records;
};

// Reads an OBJ stream from where it stands to its end, run by run in file order. Takes a
// stream that stays open while the reader lives; does not close it. Small files and streams
// are read on the calling thread only; a file of 1 MiB or more starts up to three more threads
// at once, a pipe once it has delivered as much.
// On bad input it never stops: malformed lines become kBadVertex or faces with codes 0; a read
// error ends the stream there. What it throws (std::bad_alloc, from any of its threads) comes
// out of Next() on the calling thread, in file order.
class CObjRunReader
{
public:
    CObjRunReader(std::FILE* in, bool materials, bool attributes = false);
    CObjRunReader(const CObjRunReader&) = delete;
    CObjRunReader& operator=(const CObjRunReader&) = delete;
    ~CObjRunReader(); // the other threads end here

    // The next run in file order, or null after the last. The run returned before may be used
    // again from now on.
    const CObjRun* Next();

    // A polygon block allocated (and its pages touched) on another thread, or null.
    CPagedArray<C3dPolygon>::Block TakeBlock();

private:
    class CState;
    std::unique_ptr<CState> m_state;
};
} // namespace obj
