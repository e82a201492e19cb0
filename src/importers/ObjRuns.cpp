#include "importers/ObjRuns.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace obj
{
// The keyword runs from the start of the line to the first white space.
Kind KindOf(const char* keyword, std::size_t length)
{
    if (length == 0)
        return Kind::Ignored;
    if (keyword[0] == 'g')
        return Kind::Group;
    if (length >= 2 && keyword[0] == 'v' && keyword[1] == 'n')
        return Kind::Normal;
    if (length == 2 && keyword[0] == 'v' && keyword[1] == 't')
        return Kind::TexCoord;
    // Only "v" itself: "vt" and "vp" carry texture and parameter coordinates, not points.
    if (length == 1 && keyword[0] == 'v')
        return Kind::Vertex;
    if ((length == 1 && keyword[0] == 'f') ||
        (length >= 2 && keyword[0] == 'f' && keyword[1] == 'o'))
        return Kind::Face;
    if (length == 6 && std::strncmp(keyword, "mtllib", 6) == 0)
        return Kind::Library;
    if (length == 6 && std::strncmp(keyword, "usemtl", 6) == 0)
        return Kind::Material;
    return Kind::Ignored;
}

namespace
{
// One coordinate as C reads a decimal number (sign, ".5", exponents), then on to the next
// white space; false when the rest holds no number at this place.
bool TakeCoordinate(const char*& p, float& value)
{
    const char* start = SkipBlanks(p);
    const char* q = start;
    if (!TakeFloat(q, value))
    {
        char* end = nullptr;
        value = std::strtof(start, &end);
        if (end == start)
            return false;
        q = end;
    }
    p = SkipToSpace(q);
    return true;
}

// Lines are read where they stand in the whole text: a line feed, a return or a null ends
// what is read of a line, as the end of its text does.
bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// A line end (line feed or return) after a backslash continues the line on the next: where it
// goes on, or null where the line ends here. The backslash lies within the line read.
const char* PastContinuation(const char* lineEnd)
{
    if (lineEnd[-1] != '\\')
        return nullptr;
    return lineEnd + 1 + (lineEnd[0] == '\r' && lineEnd[1] == '\n');
}

// As TakeCoordinate, never past the line end: blanks before it, then a number within the line.
// A continued line goes on after its line end; `joined` counts the line ends passed.
bool TakeLineCoordinate(const char*& p, float& value, std::uint32_t& joined)
{
    const char* start = p;
    std::uint32_t passed = 0;
    for (;;)
    {
        while (IsBlank(*start) && *start != '\n' && *start != '\r')
            ++start;
        if (*start == '\\' && (start[1] == '\n' || start[1] == '\r'))
            ++start;
        if (*start != '\n' && *start != '\r')
            break;
        start = PastContinuation(start);
        if (!start)
            return false;
        ++passed;
    }
    if (*start == '\0' || !TakeCoordinate(start, value))
        return false;
    p = start;
    joined += passed;
    return true;
}

// The corner numbers of a face line: the leading number of each corner ("3/7/2" gives 3), one
// code each. A positive code is the vertex number itself, a negative one counts back from the
// latest vertex (-1 is the latest); 0 names no vertex whatever the count, as do numbers past
// the range of int. Returns where the line's reading ended; `joined` counts the line ends of
// a continued line passed on the way.
// One corner number as a code (see CollectCorners), p on its first character: a digit, or a
// minus before one.
std::uint32_t TakeCode(const char*& p)
{
    const bool relative = *p == '-';
    if (relative)
        ++p;
    long number = 0; // up to just past INT_MAX, which is as far as it can name a vertex
    for (; IsDecimalDigit(*p); ++p)
        if (number <= INT_MAX)
            number = number * 10 + (*p - '0');
    const long code = number > INT_MAX ? 0 : relative ? -number : number;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(code));
}

bool StartsCode(const char* p)
{
    return IsDecimalDigit(*p) || (*p == '-' && IsDecimalDigit(p[1]));
}

// The corners of a face line with their texture coordinate and normal codes, three a corner
// (0 for none); `named` says whether any corner names either.
// At a line's end: past a continuation onto the next line (counted in `joined`), or false
// where the line ends there.
inline bool JoinContinuedLine(const char*& p, std::uint32_t& joined)
{
    const char* next = *p == '\0' ? nullptr : PastContinuation(p);
    if (!next)
        return false;
    p = next;
    ++joined;
    return true;
}

const char* CollectFullCorners(const char* p, std::vector<std::uint32_t>& codes,
                               std::uint32_t& joined, bool& named)
{
    named = false;
    for (;;)
    {
        if (IsLineEnd(*p))
        {
            if (!JoinContinuedLine(p, joined))
                break;
            continue;
        }
        if (!StartsCode(p))
        {
            ++p;
            continue;
        }
        std::uint32_t corner[3] = {TakeCode(p), 0, 0};
        for (int k = 1; k < 3 && *p == '/'; ++k)
        {
            ++p;
            if (StartsCode(p))
            {
                corner[k] = TakeCode(p);
                named |= corner[k] != 0;
            }
        }
        codes.insert(codes.end(), corner, corner + 3);
        p = SkipToSpace(p);
    }
    return p;
}

const char* CollectCorners(const char* p, std::vector<std::uint32_t>& codes, std::uint32_t& joined)
{
    for (;;)
    {
        if (IsLineEnd(*p))
        {
            if (!JoinContinuedLine(p, joined))
                break;
            continue;
        }
        const bool relative = *p == '-' && IsDecimalDigit(p[1]);
        if (!relative && !IsDecimalDigit(*p))
        {
            ++p;
            continue;
        }
        if (relative)
            ++p;
        long number = 0; // up to just past INT_MAX, which is as far as it can name a vertex
        for (; IsDecimalDigit(*p); ++p)
            if (number <= INT_MAX)
                number = number * 10 + (*p - '0');
        const long code = number > INT_MAX ? 0 : relative ? -number : number;
        codes.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(code)));
        p = SkipToSpace(p);
    }
    return p;
}

void PutWide(std::vector<std::uint32_t>& out, std::uint64_t value)
{
    out.push_back(static_cast<std::uint32_t>(value));
    out.push_back(static_cast<std::uint32_t>(value >> 32));
}

// What the lines of a run of whole lines of the text ask for; the lines of vertices and faces
// are read here, on any thread, the others later in file order. Each thread has one of its own,
// so that no two threads write to one cache line.
struct CLinesRead
{
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<std::uint32_t> records;

    void Parse(const char* base, bool materials, bool attributes)
    {
        records.reserve(static_cast<std::size_t>(end - begin) / 4);
        std::size_t skip = SIZE_MAX; // the record of the run of lines to skip, if it is last
        for (const char* text = begin; text < end;)
        {
            const char* keywordEnd = SkipToSpace(text);
            Kind kind = KindOf(text, static_cast<std::size_t>(keywordEnd - text));
            if (!materials && (kind == Kind::Library || kind == Kind::Material))
                kind = Kind::Ignored;
            if (!attributes && kind == Kind::TexCoord)
                kind = Kind::Ignored;
            const char* q = keywordEnd; // on to the line end: a line feed, a return or the end
            std::uint32_t joined = 0;   // line ends of a continued line passed
            if (kind == Kind::Vertex)
            {
                skip = SIZE_MAX;
                q = ParseVertex(keywordEnd, materials, joined);
            }
            else if (kind == Kind::Face)
            {
                skip = SIZE_MAX;
                q = attributes ? ParseFullFace(keywordEnd, joined) : ParseFace(keywordEnd, joined);
            }
            else if (kind == Kind::TexCoord || (attributes && kind == Kind::Normal))
            {
                skip = SIZE_MAX;
                q = ParseNumbers(kind, keywordEnd, joined);
            }
            while (q < end && *q != '\n' && *q != '\r')
                q = q[0] == '\0' ? q + 1 : FindLineEnd(q);
            // A backslash at the end continues the line, but not a comment: a comment's last
            // character may be a folder's.
            while (q < end && q > text && q[-1] == '\\' && *text != '#')
            {
                q += 1 + (*q == '\r' && q[1] == '\n');
                ++joined;
                while (q < end && *q != '\n' && *q != '\r')
                    q = q[0] == '\0' ? q + 1 : FindLineEnd(q);
            }
            const char* next = q == end ? end : q + 1 + (*q == '\r' && q[1] == '\n');
            if (kind == Kind::Vertex || kind == Kind::Face || kind == Kind::TexCoord ||
                (attributes && kind == Kind::Normal))
            {
                if (joined)
                    SkipLines(skip, joined); // the lines it continued on
                text = next;
                continue;
            }
            if (kind == Kind::Ignored &&
                !((text[0] == 'p' || text[0] == 'l') && keywordEnd == text + 1))
                SkipLines(skip, 1 + joined);
            else
            {
                skip = SIZE_MAX;
                if (kind == Kind::Normal)
                    records.push_back(kNormal);
                else if (kind == Kind::Ignored)
                    records.push_back(kPoints);
                else
                {
                    records.push_back(kText);
                    PutWide(records, static_cast<std::uint64_t>(text - base));
                    PutWide(records, static_cast<std::uint64_t>(next - text));
                }
                if (joined)
                    SkipLines(skip, joined);
            }
            text = next;
        }
    }

private:
    // Counts n more lines that change nothing, in the skip record that is last, if any.
    void SkipLines(std::size_t& skip, std::uint32_t n)
    {
        while (n > 0)
        {
            const std::uint32_t held = skip != SIZE_MAX ? records[skip] >> kKindBits : kMaxCount;
            if (held == kMaxCount)
            {
                skip = records.size();
                records.push_back(kSkip);
                continue;
            }
            const std::uint32_t added = std::min(n, kMaxCount - held);
            records[skip] += added << kKindBits;
            n -= added;
        }
    }

    // The first line feed or return from p on, or `end`.
    const char* FindLineEnd(const char* p) const
    {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* stop = lf ? static_cast<const char*>(lf) : end;
        const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
        return cr ? static_cast<const char*>(cr) : stop;
    }

    const char* ParseVertex(const char* rest, bool materials, std::uint32_t& joined)
    {
        float v[6];
        if (!TakeLineCoordinate(rest, v[0], joined) || !TakeLineCoordinate(rest, v[1], joined) ||
            !TakeLineCoordinate(rest, v[2], joined))
        {
            records.push_back(kBadVertex);
            return rest;
        }
        // "v x y z r g b": a colour after the point
        const bool colored = materials && TakeLineCoordinate(rest, v[3], joined) &&
                             TakeLineCoordinate(rest, v[4], joined) &&
                             TakeLineCoordinate(rest, v[5], joined);
        records.push_back(kVertex | std::uint32_t{colored} << kKindBits);
        for (int k = 0; k < (colored ? 6 : 3); ++k)
            records.push_back(std::bit_cast<std::uint32_t>(v[k]));
        return rest;
    }

    // A "vt" line's u and v, or a "vn" line's three coordinates; 0 for those it lacks, so
    // that the numbering holds.
    const char* ParseNumbers(Kind kind, const char* rest, std::uint32_t& joined)
    {
        const int n = kind == Kind::TexCoord ? 2 : 3;
        float v[3] = {0, 0, 0};
        for (int k = 0; k < n && TakeLineCoordinate(rest, v[k], joined); ++k)
        {
        }
        records.push_back(kind == Kind::TexCoord ? kTexCoord : kNormal | 1u << kKindBits);
        for (int k = 0; k < n; ++k)
            records.push_back(std::bit_cast<std::uint32_t>(v[k]));
        return rest;
    }

    // A face whose corners may name texture coordinates and normals; a plain kFace where none
    // does (or the face has too many corners for one record).
    const char* ParseFullFace(const char* rest, std::uint32_t& joined)
    {
        const std::size_t at = records.size();
        records.push_back(kFullFace);
        bool named = false;
        const char* stop = CollectFullCorners(rest, records, joined, named);
        const std::size_t count = (records.size() - at - 1) / 3;
        if (named && count <= kMaxCount)
        {
            records[at] = kFullFace | static_cast<std::uint32_t>(count) << kKindBits;
            return stop;
        }
        // Only the vertex codes kept.
        for (std::size_t k = 0; k < count; ++k)
            records[at + 1 + k] = records[at + 1 + 3 * k];
        records.resize(at + 1 + count);
        if (count <= kMaxCount)
        {
            records[at] = kFace | static_cast<std::uint32_t>(count) << kKindBits;
            return stop;
        }
        records[at] = kLongFace;
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(at) + 1, 2, 0);
        records[at + 1] = static_cast<std::uint32_t>(count);
        records[at + 2] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) >> 32);
        return stop;
    }

    const char* ParseFace(const char* rest, std::uint32_t& joined)
    {
        const std::size_t at = records.size();
        records.push_back(kFace);
        const char* stop = CollectCorners(rest, records, joined);
        const std::size_t count = records.size() - at - 1;
        if (count <= kMaxCount)
        {
            records[at] = kFace | static_cast<std::uint32_t>(count) << kKindBits;
            return stop;
        }
        records[at] = kLongFace;
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(at) + 1, 2, 0);
        records[at + 1] = static_cast<std::uint32_t>(count);
        records[at + 2] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) >> 32);
        return stop;
    }
};

// A run in a buffer of its own, and the state of its reading. Buffers and records are used
// again for later runs, so that a large file passes through memory that is there already.
struct alignas(64) CObjSlot : CObjRun
{
    std::size_t ready = SIZE_MAX; // the run whose records these are
    std::exception_ptr failure;   // what stopped their reading
};

using PolygonBlock = CPagedArray<C3dPolygon>::Block;
} // namespace

// The stream read run by run, its lines read into records in file order. Past some size
// other threads read and parse the runs ahead while the earlier ones are being built; small
// files never start one.
class CObjRunReader::CState
{
public:
    CState(std::FILE* in, bool materials, bool attributes)
        : m_in(in), m_materials(materials), m_attributes(attributes), m_slots(kSlots)
    {
        m_blocks.reserve(kBlocks);
        // A file says how much is left, and a large one starts the threads at once; a pipe
        // starts them once it has delivered as much.
        const long at = std::ftell(in);
        if (at >= 0 && std::fseek(in, 0, SEEK_END) == 0)
        {
            const long end = std::ftell(in);
            std::fseek(in, at, SEEK_SET);
            if (end - at >= static_cast<long>(kThreadedSize))
                m_bytes = kThreadedSize;
        }
    }
    CState(const CState&) = delete;
    CState& operator=(const CState&) = delete;
    ~CState()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        m_workers.clear(); // they end before the slots go
    }

    // The next run in file order with its records, or null after the last. The run returned
    // before may be used again from now on.
    const CObjSlot* Next()
    {
        std::unique_lock lock(m_mutex);
        if (m_given)
            ++m_built;
        m_given = true;
        m_work.notify_all(); // a slot is free
        if (m_workers.empty() && !m_eof && m_bytes >= kThreadedSize)
            StartWorkers();
        for (;;)
        {
            if (m_failure)
                std::rethrow_exception(m_failure);
            if (m_built < m_read)
            {
                CObjSlot& slot = m_slots[m_built % kSlots];
                m_done.wait(lock, [&] { return slot.ready == m_built || m_failure; });
                if (m_failure)
                    continue;
                if (slot.failure)
                    std::rethrow_exception(slot.failure);
                return &slot;
            }
            if (m_eof)
                return nullptr;
            lock.unlock(); // nobody has read it yet
            ReadAndParse();
            lock.lock();
        }
    }

    // A polygon block made ahead, or null.
    PolygonBlock TakeBlock()
    {
        const std::lock_guard lock(m_mutex);
        if (m_blocks.empty())
            return nullptr;
        PolygonBlock block = std::move(m_blocks.back());
        m_blocks.pop_back();
        return block;
    }

private:
    static constexpr std::size_t kPiece = std::size_t{64} << 10;
    static constexpr std::size_t kBlocks = 4;
    static constexpr std::size_t kSlots = 8;
    static constexpr std::size_t kThreadedSize = std::size_t{1} << 20;
    static constexpr unsigned kMaxThreads = 4;

    // Reads the next run, when its slot is free, and its lines. Runs are read one after the
    // other; their lines are read side by side.
    void ReadAndParse()
    {
        std::unique_lock reading(m_readMutex);
        std::size_t run = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_eof || m_read >= m_built + kSlots)
                return;
            run = m_read;
        }
        CObjSlot& slot = m_slots[run % kSlots];
        bool eof = false;
        const std::size_t size = ReadRun(slot, eof);
        {
            const std::lock_guard lock(m_mutex);
            m_eof = eof;
            m_bytes += size;
            if (size == 0)
                return; // nothing was left
            slot.ready = SIZE_MAX;
            ++m_read;
        }
        reading.unlock();
        Parse(run);
    }

    // On the other threads: a polygon block or two kept ready, their pages touched there and
    // not on the thread that builds.
    void MakeBlock()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_blocks.size() >= kBlocks)
                return;
        }
        PolygonBlock block = CPagedArray<C3dPolygon>::MakeBlock();
        if (!block)
            return;
        const std::lock_guard lock(m_mutex);
        if (m_blocks.size() < kBlocks) // room reserved: no allocation here
            m_blocks.push_back(std::move(block));
    }

    // Reads on to the last line end that is known to be one, or to the end of the stream.
    std::size_t ReadRun(CObjSlot& slot, bool& eof)
    {
        std::size_t n = m_carry.size();
        if (slot.text.size() < n + kPiece + 1)
            slot.text.resize(n + kPiece + 1);
        std::memcpy(slot.text.data(), m_carry.data(), n);
        std::size_t boundary = 0;
        for (;;)
        {
            const std::size_t room = slot.text.size() - 1 - n;
            const std::size_t got = std::fread(slot.text.data() + n, 1, room, m_in);
            const std::size_t from = n;
            n += got;
            if (got < room) // the end, or a read error: what came is the text
            {
                eof = true;
                boundary = n;
                break;
            }
            boundary = LastLineStart(slot.text.data(), from > 0 ? from - 1 : 0, n);
            if (boundary > 0)
                break;
            slot.text.resize(2 * slot.text.size()); // a line longer than the buffer
        }
        m_carry.assign(slot.text.data() + boundary, n - boundary);
        slot.text[boundary] = '\0';
        slot.size = boundary;
        return boundary;
    }

    // Just past the last line end in [from, n) that is known to end a line: a line feed, or
    // a return whose next byte is no line feed, and no backslash before it; 0 when there is
    // none.
    static std::size_t LastLineStart(const char* text, std::size_t from, std::size_t n)
    {
        for (std::size_t p = n; p-- > from;)
            if (text[p] == '\n' || (text[p] == '\r' && p + 1 < n))
            {
                const std::size_t first =
                    text[p] == '\n' && p > 0 && text[p - 1] == '\r' ? p - 1 : p;
                if (first == 0 || text[first - 1] != '\\')
                    return p + 1;
            }
        return 0;
    }

    // With the state locked.
    void StartWorkers()
    {
        const unsigned cores = std::min(std::thread::hardware_concurrency(), kMaxThreads);
        try
        {
            for (unsigned i = 1; i < cores; ++i)
                m_workers.emplace_back([this] { Work(); });
        }
        catch (const std::system_error&)
        {
            // fewer threads read the same records
        }
    }

    void Work()
    {
        for (;;)
        {
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return m_stop || m_eof || m_read < m_built + kSlots; });
                if (m_stop || m_eof)
                    return;
            }
            try
            {
                ReadAndParse();
                MakeBlock();
            }
            catch (...)
            {
                // The stream's order is lost: nothing more is read, the main thread throws it.
                {
                    const std::lock_guard lock(m_mutex);
                    m_failure = std::current_exception();
                    m_eof = true;
                }
                m_done.notify_all();
                return;
            }
        }
    }

    // On the thread that read the run: nothing else touches its slot meanwhile.
    void Parse(std::size_t run)
    {
        CObjSlot& slot = m_slots[run % kSlots];
        CLinesRead lines{slot.text.data(), slot.text.data() + slot.size, {}};
        lines.records.swap(slot.records);
        lines.records.clear();
        std::exception_ptr failure;
        try
        {
            lines.Parse(slot.text.data(), m_materials, m_attributes);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            lines.records.swap(slot.records);
            slot.failure = failure;
            slot.ready = run;
        }
        m_done.notify_all();
    }

    std::FILE* m_in;
    const bool m_materials;
    const bool m_attributes;
    std::vector<CObjSlot> m_slots;
    std::mutex m_readMutex; // held while a run is read; guards the stream and the carry
    std::string m_carry;    // the start of a line the last run did not take
    std::mutex m_mutex;     // guards what follows and the slots' ready and failure
    std::condition_variable m_work, m_done;
    bool m_eof = false;
    std::size_t m_bytes = 0;
    std::size_t m_read = 0;  // runs read so far
    std::size_t m_built = 0; // runs built so far: the run given out last is not yet
    bool m_given = false;
    bool m_stop = false;
    std::exception_ptr m_failure; // of a read on another thread
    std::vector<PolygonBlock> m_blocks;
    std::vector<std::jthread> m_workers;
};

std::string JoinedLine(const char* text, std::size_t length)
{
    std::string line;
    line.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] == '\\' && i + 1 < length && (text[i + 1] == '\n' || text[i + 1] == '\r'))
        {
            i += 1 + (text[i + 1] == '\r' && i + 2 < length && text[i + 2] == '\n');
            line += ' ';
            continue;
        }
        line += text[i];
    }
    return line;
}

CObjRunReader::CObjRunReader(std::FILE* in, bool materials, bool attributes)
    : m_state(std::make_unique<CState>(in, materials, attributes))
{
}

CObjRunReader::~CObjRunReader() = default;

const CObjRun* CObjRunReader::Next()
{
    return m_state->Next();
}

CPagedArray<C3dPolygon>::Block CObjRunReader::TakeBlock()
{
    return m_state->TakeBlock();
}
} // namespace obj
