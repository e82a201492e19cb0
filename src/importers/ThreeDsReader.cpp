#include "importers/ThreeDsReader.h"

#include "importers/ImageFile.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t kStringSize = 80; // names hold 79 characters and their NUL
// Signed 64-bit like the file positions, so that sums and comparisons with them do not mix signs.
constexpr std::int64_t kHeaderSize = 6; // 16-bit id, 32-bit length counting these bytes

enum : unsigned
{
    kFloatColor = 0x0010,
    kByteColor = 0x0011,
    kIntPercent = 0x0030,
    kFloatPercent = 0x0031,
    kBackgroundColor = 0x1200,
    kAmbientLight = 0x2100,
    kFog = 0x2200,
    kMeshData = 0x3D3D,
    kNamedObject = 0x4000,
    kObjectHidden = 0x4010,
    kTriangleMesh = 0x4100,
    kVertexList = 0x4110,
    kFaceList = 0x4120,
    kFaceMaterial = 0x4130,
    kMappingCoordinates = 0x4140,
    kLight = 0x4600,
    kSpotlight = 0x4610,
    kCamera = 0x4700,
    kMain = 0x4D4D,
    kMaterialName = 0xA000,
    kAmbientColor = 0xA010,
    kDiffuseColor = 0xA020,
    kSpecularColor = 0xA030,
    kShininess = 0xA040,
    kTransparency = 0xA050,
    kTextureMap = 0xA200,
    kReflectionMap = 0xA220,
    kBumpMap = 0xA230,
    kMapFileName = 0xA300,
    kMaterial = 0xAFFF,
};

// Both positions count from the start of the file, and the data begins six bytes after `start`.
// `end` may be relied on only when ReadChunkHeader returned kRead.
struct ChunkHeader
{
    unsigned id = 0;
    std::int64_t start = 0;
    std::int64_t end = 0; // start + length
};

// One distinct material name met in face material chunks; faces point at these.
struct MaterialNameEntry
{
    char name[kStringSize] = {};
    MaterialNameEntry* next = nullptr;
};

struct MaterialRecord
{
    char name[kStringSize] = {};
    float diffuse[3] = {0.0f, 0.0f, 0.0f};
    float transparency = 0.0f;      // 0 to 1
    char texture[kStringSize] = {}; // the file of its texture map, as the file names it
    int modelMaterial = -2;         // in the model's list once a mesh used it (-1: none fit)
    MaterialRecord* next = nullptr;
};

// Texture coordinates of one point of a mesh.
struct MeshUv
{
    float u, v;
};

// The numbers are stored unchecked. ConvertMesh tests them against the points once the whole
// object has been read.
struct MeshFace
{
    unsigned a, b, c; // corner numbers into the mesh's points
};

struct MeshRecord
{
    MeshRecord() = default;
    MeshRecord(const MeshRecord&) = delete;
    MeshRecord& operator=(const MeshRecord&) = delete;
    ~MeshRecord()
    {
        delete[] points;
        delete[] faces;
        delete[] materials;
        delete[] uvs;
    }

    char name[kStringSize] = {};
    C3dPoint* points = nullptr;
    std::size_t pointCount = 0;
    MeshFace* faces = nullptr;
    std::size_t faceCount = 0;
    const MaterialNameEntry** materials = nullptr; // one per face
    MeshUv* uvs = nullptr;                         // one per point where the mesh has them
    std::size_t uvCount = 0;
    bool hidden = false;
};

const float kDefaultDiffuse[3] = {1.0f, 0.0f, 0.0f};

// Low byte first on every platform: 10 27 gives 0x2710, which is 10000.
unsigned Word(const unsigned char* p)
{
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8;
}

std::uint32_t Dword(const unsigned char* p)
{
    // The casts come before the shifts because a byte would otherwise be promoted to int, where a
    // top byte of 0x80 or more does not fit after a shift by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float Float(const unsigned char* p)
{
    // Keeps the bits as they are: 00 00 80 3F is 0x3F800000, the float 1.0.
    return std::bit_cast<float>(Dword(p));
}

// Does not depend on the locale and, unlike std::isalnum, is defined for negative char values.
bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

class C3dsReader
{
public:
    C3dsReader(CReadContext& model, std::FILE* in, const char* path)
        : m_model(model), m_in(in),
          m_folder(path ? std::filesystem::path(path).parent_path().string() : std::string())
    {
        const long at = std::ftell(in);
        m_pos = at > 0 ? at : 0;
        if (at >= 0 && std::fseek(in, 0, SEEK_END) == 0)
        {
            m_size = std::ftell(in);
            if (std::fseek(in, at, SEEK_SET) != 0)
                m_size = -1;
        }
    }
    C3dsReader(const C3dsReader&) = delete;
    C3dsReader& operator=(const C3dsReader&) = delete;
    ~C3dsReader();

    void ReadFile();

private:
    enum class HeaderResult
    {
        kRead,
        kNoHeader, // no room in the parent, or the file ended
        kBadLength // shorter than a header or past the parent's end
    };

    // Neither flag is ever cleared, so once one is set the remaining reads fail and the walks
    // unwind by themselves.
    bool Stopped() const { return m_fileEnded || m_outOfMemory; }
    void OutOfMemory(const char* text);

    bool ReadBytes(unsigned char* buffer, std::size_t n, const ChunkHeader& within);
    std::size_t ReadAvailable(unsigned char* buffer, std::size_t n);
    bool ReadWord(unsigned& value, const ChunkHeader& within);
    bool SkipFloats(int n, const ChunkHeader& within);
    HeaderResult ReadChunkHeader(ChunkHeader& header, const ChunkHeader& parent);
    void SkipToChunkEnd(const ChunkHeader& header);
    bool ReadChunkString(char (&text)[kStringSize], const ChunkHeader& within);
    std::size_t RoomFor(std::size_t itemSize, const ChunkHeader& within) const;
    template <typename Handle> void WalkChildren(const ChunkHeader& parent, Handle handle);

    bool ReadColorChunk(const ChunkHeader& parent, float (&color)[3]);
    float ReadPercentChunk(const ChunkHeader& parent);
    void ReadMeshData(const ChunkHeader& chunk);
    void ReadFog(const ChunkHeader& chunk);
    void ReadNamedObject(const ChunkHeader& chunk);
    void ReadLight(const ChunkHeader& chunk);
    void ReadPoints(const ChunkHeader& chunk, MeshRecord& mesh);
    void ReadFaces(const ChunkHeader& chunk, MeshRecord& mesh);
    void ReadFaceMaterial(const ChunkHeader& chunk, MeshRecord& mesh);
    void ReadMappingCoordinates(const ChunkHeader& chunk, MeshRecord& mesh);
    void ReadMaterial(const ChunkHeader& chunk);
    void ReadMap(const ChunkHeader& chunk, char (&fileName)[kStringSize]);
    const MaterialNameEntry* FindOrAddName(const char* name);
    MaterialRecord* FindMaterial(const char* name) const;
    void ConvertMesh(const MeshRecord& mesh);
    int ModelMaterial(MaterialRecord& material);

    CReadContext& m_model;
    std::FILE* m_in;
    std::int64_t m_pos = 0; // kept here: every read and seek goes through this reader
    bool m_fileEnded = false;
    bool m_readingHeader = false;
    bool m_cut = false;       // the file ended inside a chunk's data or header
    std::int64_t m_size = -1; // of the file, where it can be known
    bool m_outOfMemory = false;
    std::string m_folder;                  // the file's, which texture files are named from
    MaterialRecord* m_materials = nullptr; // newest first
    MaterialNameEntry* m_names = nullptr;  // newest first
};

// The meshes that point into the name list are locals of ReadNamedObject and are gone by now.
C3dsReader::~C3dsReader()
{
    while (m_materials)
    {
        MaterialRecord* next = m_materials->next;
        delete m_materials;
        m_materials = next;
    }
    while (m_names)
    {
        MaterialNameEntry* next = m_names->next;
        delete m_names;
        m_names = next;
    }
}

void C3dsReader::OutOfMemory(const char* text)
{
    m_model.ErrorMessage("%s", text);
    m_outOfMemory = true; // the object cannot be finished, so nothing more is read
}

// Reads n bytes that must lie inside the chunk; false when they do not or the file ends.
bool C3dsReader::ReadBytes(unsigned char* buffer, std::size_t n, const ChunkHeader& within)
{
    // A request that does not fit is refused whole: with 5 bytes left in the chunk, asking for 12
    // reads nothing and leaves the position alone.
    if (Stopped() || m_pos + static_cast<std::int64_t>(n) > within.end)
        return false;
    return ReadAvailable(buffer, n) == n;
}

// Reads up to n bytes; fewer means the file has ended.
std::size_t C3dsReader::ReadAvailable(unsigned char* buffer, std::size_t n)
{
    // Neither the chunk's end nor the stop flags are tested here. ReadBytes does that for its
    // callers; the list readers limit their count with RoomFor and test Stopped in their loops.
    const std::size_t got = std::fread(buffer, 1, n, m_in);
    m_pos += static_cast<std::int64_t>(got);
    if (got != n)
    {
        m_fileEnded = true;
        // Ending where a header would start is a parent that claims more than the file holds,
        // which exporters write; ending anywhere else is a cut file.
        if (!(m_readingHeader && got == 0))
            m_cut = true;
    }
    return got;
}

bool C3dsReader::ReadWord(unsigned& value, const ChunkHeader& within)
{
    unsigned char bytes[2];
    if (!ReadBytes(bytes, sizeof bytes, within))
        return false;
    // Set only on success; a failed read leaves the caller's value as it was.
    value = Word(bytes);
    return true;
}

// Values that are read past because they have no effect on the model.
bool C3dsReader::SkipFloats(int n, const ChunkHeader& within)
{
    unsigned char bytes[4];
    for (int i = 0; i < n; ++i)
        if (!ReadBytes(bytes, sizeof bytes, within))
            return false;
    return true;
}

// The parent's end limits both the header itself and the length it states. On kNoHeader the id and
// end are not touched.
C3dsReader::HeaderResult C3dsReader::ReadChunkHeader(ChunkHeader& header, const ChunkHeader& parent)
{
    unsigned char bytes[kHeaderSize];
    header.start = m_pos;
    // Tells ReadAvailable that running out at this very byte is no sign of a cut file.
    m_readingHeader = true;
    const bool read = ReadBytes(bytes, sizeof bytes, parent);
    m_readingHeader = false;
    if (!read)
        return HeaderResult::kNoHeader;
    header.id = Word(bytes);
    // Held in 64 bits so that adding a length of up to 0xFFFFFFFF to the start cannot overflow.
    const std::int64_t length = Dword(bytes + 2);
    header.end = header.start + length;
    // A length below six would put the end inside the header itself; skipping to it would move
    // backwards, and a walk could read the same header for ever.
    if (length < kHeaderSize || header.end > parent.end)
        return HeaderResult::kBadLength;
    return HeaderResult::kRead;
}

void C3dsReader::SkipToChunkEnd(const ChunkHeader& header)
{
    if (Stopped() || m_pos == header.end)
        return;
    // Seeking past the end of a file normally succeeds, so a chunk that reaches too far is noticed
    // only by comparing with the size.
    if (m_size >= 0 && header.end > m_size)
        m_cut = true;
    // long has 32 bits on some platforms, Windows among them. A position that cannot be reached is
    // treated like the end of the file.
    if (header.end > LONG_MAX || std::fseek(m_in, static_cast<long>(header.end), SEEK_SET) != 0)
    {
        m_fileEnded = true;
        return;
    }
    m_pos = header.end;
}

// Bytes up to and including a NUL, at most 80; false when no NUL comes within the chunk or 80
// bytes.
bool C3dsReader::ReadChunkString(char (&text)[kStringSize], const ChunkHeader& within)
{
    for (std::size_t i = 0; i < kStringSize; ++i)
    {
        unsigned char c;
        if (!ReadBytes(&c, 1, within))
            break;
        text[i] = static_cast<char>(c);
        if (c == 0)
            return true;
    }
    // A name without its NUL is dropped rather than shortened, but the bytes read for it stay
    // consumed.
    text[0] = '\0';
    return false;
}

std::size_t C3dsReader::RoomFor(std::size_t itemSize, const ChunkHeader& within) const
{
    // Counts whole items between the current position and the chunk's end, so it must be asked
    // after the count word has been read.
    return within.end > m_pos ? static_cast<std::size_t>(within.end - m_pos) / itemSize : 0;
}

// Every child is left at its end whatever its handler read, so the walk always advances; a
// child that claims to reach past its parent ends the walk. A handler returns false to end
// the walk after its child.
template <typename Handle> void C3dsReader::WalkChildren(const ChunkHeader& parent, Handle handle)
{
    // Fewer than six bytes left in the parent cannot hold another header and are left to the
    // caller to skip.
    while (!Stopped() && m_pos + kHeaderSize <= parent.end)
    {
        ChunkHeader child;
        // After a bad length there is no telling where the next child starts. The parent's own end
        // is still known, so the walk above goes on from there.
        if (ReadChunkHeader(child, parent) != HeaderResult::kRead)
            return;
        const bool goOn = handle(child);
        SkipToChunkEnd(child);
        if (!goOn)
            return;
    }
}

// Only the first sub-chunk is looked at; the caller skips the rest. False when that sub-chunk
// is not whole, so that nothing after it can be found.
bool C3dsReader::ReadColorChunk(const ChunkHeader& parent, float (&color)[3])
{
    // On failure `color` keeps what the caller put there, and a message is given.
    ChunkHeader sub;
    bool read = false;
    const bool whole = ReadChunkHeader(sub, parent) == HeaderResult::kRead;
    if (whole)
    {
        unsigned char bytes[12];
        if (sub.id == kFloatColor && ReadBytes(bytes, 12, sub))
        {
            for (int i = 0; i < 3; ++i)
                color[i] = Float(bytes + 4 * i);
            read = true;
        }
        else if (sub.id == kByteColor && ReadBytes(bytes, 3, sub))
        {
            for (int i = 0; i < 3; ++i)
                color[i] = static_cast<float>(bytes[i] / 255.0);
            read = true;
        }
        SkipToChunkEnd(sub);
    }
    if (!read)
        m_model.ErrorMessage("Error parsing colour");
    return whole;
}

// Reads the first sub-chunk only. The integer form is in hundredths, so 50 gives 0.5, while the
// float form is taken as it stands; anything else gives 0.
float C3dsReader::ReadPercentChunk(const ChunkHeader& parent)
{
    ChunkHeader sub;
    float value = 0.0f;
    if (ReadChunkHeader(sub, parent) != HeaderResult::kRead)
        return value;
    unsigned char bytes[4];
    if (sub.id == kIntPercent && ReadBytes(bytes, 2, sub))
        value = static_cast<float>(Word(bytes) / 100.0);
    else if (sub.id == kFloatPercent && ReadBytes(bytes, 4, sub))
        value = Float(bytes);
    SkipToChunkEnd(sub);
    return value;
}

void C3dsReader::ReadFile()
{
    ChunkHeader file;
    file.start = m_pos;
    file.end = INT64_MAX;
    ChunkHeader main;
    const HeaderResult result = ReadChunkHeader(main, file);
    if (result == HeaderResult::kNoHeader || main.id != kMain)
    {
        m_model.ErrorMessage("Error: Input file is not .3DS format");
        return;
    }
    if (result != HeaderResult::kRead)
        return;
    WalkChildren(main,
                 [this](const ChunkHeader& child)
                 {
                     if (child.id != kMeshData)
                         return true;
                     ReadMeshData(child);
                     // The walk still skips to the end of this chunk before it stops, which is how
                     // a file shorter than the chunk claims gets noticed.
                     return false; // only the first mesh data chunk is read
                 });
    // Given after the walk, so everything read up to the cut is already in the model. A lack of
    // memory has had its own message.
    if (m_cut && !m_outOfMemory)
        m_model.ErrorMessage("Error: the file ends inside a chunk, after %lld bytes",
                             static_cast<long long>(m_size >= 0 ? m_size : m_pos));
}

// Named objects and materials are handled in file order, so a mesh only finds materials that
// precede its object.
void C3dsReader::ReadMeshData(const ChunkHeader& chunk)
{
    WalkChildren(chunk,
                 [this](const ChunkHeader& child)
                 {
                     float color[3] = {0.0f, 0.0f, 0.0f};
                     switch (child.id)
                     {
                     case kBackgroundColor:
                     case kAmbientLight:
                         // The value is not kept; reading it means that a colour which cannot be
                         // parsed is reported.
                         ReadColorChunk(child, color);
                         break;
                     case kFog:
                         ReadFog(child);
                         break;
                     case kNamedObject:
                         ReadNamedObject(child);
                         break;
                     case kMaterial:
                         ReadMaterial(child);
                         break;
                     default:
                         break;
                     }
                     return true;
                 });
}

// The values before the children have no headers of their own, so they must be passed in exactly
// this order for the first child to be found.
void C3dsReader::ReadFog(const ChunkHeader& chunk)
{
    float color[3] = {0.0f, 0.0f, 0.0f};
    // Near plane, near density, far plane, far density.
    if (!SkipFloats(4, chunk) || !ReadColorChunk(chunk, color))
        return;
    WalkChildren(chunk, [](const ChunkHeader&) { return true; });
}

void C3dsReader::ReadNamedObject(const ChunkHeader& chunk)
{
    char name[kStringSize];
    if (!ReadChunkString(name, chunk))
        return;
    CleanName(name, kStringSize);
    std::unique_ptr<MeshRecord> mesh;
    WalkChildren(chunk,
                 [&](const ChunkHeader& child)
                 {
                     switch (child.id)
                     {
                     case kTriangleMesh:
                         // A second triangle mesh in the same object replaces the first.
                         mesh.reset(new (std::nothrow) MeshRecord);
                         if (!mesh)
                         {
                             OutOfMemory("Out of memory allocating mesh");
                             break;
                         }
                         std::memcpy(mesh->name, name, kStringSize);
                         WalkChildren(child,
                                      [&](const ChunkHeader& part)
                                      {
                                          if (part.id == kVertexList)
                                              ReadPoints(part, *mesh);
                                          else if (part.id == kFaceList)
                                              ReadFaces(part, *mesh);
                                          else if (part.id == kMappingCoordinates)
                                              ReadMappingCoordinates(part, *mesh);
                                          return true;
                                      });
                         break;
                     case kObjectHidden:
                         if (mesh)
                             mesh->hidden = true;
                         break;
                     case kLight:
                         ReadLight(child);
                         break;
                     case kCamera:
                         SkipFloats(8, child); // position, target, bank, lens
                         break;
                     default:
                         break;
                     }
                     return true;
                 });
    // A file that ends inside the object still gives what was read of the mesh.
    if (mesh && !m_outOfMemory)
        ConvertMesh(*mesh);
}

// Nothing of a light reaches the model. An object that holds only a light has no mesh and so adds
// no group.
void C3dsReader::ReadLight(const ChunkHeader& chunk)
{
    float color[3] = {0.0f, 0.0f, 0.0f};
    if (!SkipFloats(3, chunk) || !ReadColorChunk(chunk, color)) // position, colour
        return;
    WalkChildren(chunk,
                 [this](const ChunkHeader& child)
                 {
                     if (child.id == kSpotlight)
                         SkipFloats(5, child); // target, hotspot, falloff
                     return true;
                 });
}

// Appends the points; a count larger than the chunk can hold gives the points it holds.
void C3dsReader::ReadPoints(const ChunkHeader& chunk, MeshRecord& mesh)
{
    constexpr std::size_t kPointSize = 12;
    unsigned count;
    if (!ReadWord(count, chunk))
        return;
    std::size_t wanted = count;
    // A chunk of 32 bytes has 24 left after its header and count, so a count of 5 is cut to 2
    // points.
    const std::size_t room = RoomFor(kPointSize, chunk);
    if (wanted > room)
        wanted = room;
    if (wanted == 0)
        return;
    // The larger array is made before the old one is freed; if that fails, the mesh still owns its
    // old points and frees them as usual.
    C3dPoint* points = new (std::nothrow) C3dPoint[mesh.pointCount + wanted];
    if (!points)
    {
        OutOfMemory("Out of memory allocating mesh");
        return;
    }
    for (std::size_t i = 0; i < mesh.pointCount; ++i)
        points[i] = mesh.points[i];
    delete[] mesh.points;
    mesh.points = points;

    // Read in pieces of up to 256 points, 3072 bytes, so the buffer stays small whatever the
    // count.
    unsigned char piece[kPointSize * 256];
    while (wanted > 0 && !Stopped())
    {
        const std::size_t n = wanted < 256 ? wanted : 256;
        // A point cut by the end of the file is dropped: 30 bytes give 2 points and the last 6 are
        // ignored.
        const std::size_t whole = ReadAvailable(piece, n * kPointSize) / kPointSize;
        for (std::size_t i = 0; i < whole; ++i)
        {
            const unsigned char* p = piece + i * kPointSize;
            mesh.points[mesh.pointCount++] = C3dPoint(Float(p), Float(p + 4), Float(p + 8));
        }
        // Goes down by the full piece even after a short read; by then m_fileEnded is set and ends
        // the loop.
        wanted -= n;
    }
}

// Unlike points, a second face list replaces the first, together with its materials. The material
// chunks come after the faces within the same chunk, so they are walked once faceCount is known.
void C3dsReader::ReadFaces(const ChunkHeader& chunk, MeshRecord& mesh)
{
    constexpr std::size_t kFaceSize = 8; // corners a, b, c and a flags word that is dropped
    unsigned count;
    if (!ReadWord(count, chunk))
        return;
    std::size_t wanted = count;
    const std::size_t room = RoomFor(kFaceSize, chunk);
    if (wanted > room)
        wanted = room;
    delete[] mesh.faces;
    delete[] mesh.materials;
    // Cleared at once, so that a failed allocation below does not leave the destructor with
    // pointers that are already freed.
    mesh.faces = nullptr;
    mesh.materials = nullptr;
    mesh.faceCount = 0;
    if (wanted > 0)
    {
        mesh.faces = new (std::nothrow) MeshFace[wanted];
        // The closing () sets every pointer to null, which marks a face that has no material yet.
        mesh.materials = new (std::nothrow) const MaterialNameEntry*[wanted]();
        // If just one of the two was allocated, the mesh owns it already and its destructor frees
        // it.
        if (!mesh.faces || !mesh.materials)
        {
            OutOfMemory("Out of memory allocating mesh");
            return;
        }
    }
    unsigned char piece[kFaceSize * 256];
    while (wanted > 0 && !Stopped())
    {
        const std::size_t n = wanted < 256 ? wanted : 256;
        const std::size_t whole = ReadAvailable(piece, n * kFaceSize) / kFaceSize;
        for (std::size_t i = 0; i < whole; ++i)
        {
            const unsigned char* p = piece + i * kFaceSize;
            mesh.faces[mesh.faceCount++] = {Word(p), Word(p + 2), Word(p + 4)};
        }
        wanted -= n;
    }
    WalkChildren(chunk,
                 [&](const ChunkHeader& child)
                 {
                     if (child.id == kFaceMaterial)
                         ReadFaceMaterial(child, mesh);
                     return true;
                 });
    if (m_outOfMemory || mesh.faceCount == 0)
        return;
    // Looked up at the first face that needs it, so a mesh with all its materials assigned adds no
    // "Default" entry.
    const MaterialNameEntry* fallback = nullptr;
    for (std::size_t i = 0; i < mesh.faceCount; ++i)
    {
        if (mesh.materials[i])
            continue;
        if (!fallback && !(fallback = FindOrAddName("Default")))
            return;
        mesh.materials[i] = fallback;
    }
}

// Assigns one material name to the faces listed by number. The name is cleaned just as
// ReadMaterial cleans its own, otherwise the two would not compare equal in FindMaterial.
void C3dsReader::ReadFaceMaterial(const ChunkHeader& chunk, MeshRecord& mesh)
{
    char name[kStringSize];
    if (!ReadChunkString(name, chunk))
        return;
    CleanName(name, kStringSize);
    const MaterialNameEntry* entry = FindOrAddName(name);
    unsigned count;
    if (!entry || !ReadWord(count, chunk))
        return;
    std::size_t wanted = count;
    const std::size_t room = RoomFor(2, chunk);
    if (wanted > room)
        wanted = room;
    unsigned char piece[2 * 256];
    while (wanted > 0 && !Stopped())
    {
        const std::size_t n = wanted < 256 ? wanted : 256;
        const std::size_t whole = ReadAvailable(piece, n * 2) / 2;
        for (std::size_t i = 0; i < whole; ++i)
        {
            // With 12 faces the valid numbers are 0 to 11; a larger one is passed over and the
            // rest of the list still counts.
            const unsigned face = Word(piece + 2 * i);
            if (face < mesh.faceCount) // a later assignment replaces an earlier one
                mesh.materials[face] = entry;
        }
        wanted -= n;
    }
}

// Each distinct name is stored once, and an entry is neither moved nor freed before the reader
// goes, so faces can keep plain pointers to it. Null means that memory ran out, which has then
// been reported.
const MaterialNameEntry* C3dsReader::FindOrAddName(const char* name)
{
    for (const MaterialNameEntry* entry = m_names; entry; entry = entry->next)
        if (std::strcmp(entry->name, name) == 0)
            return entry;
    MaterialNameEntry* entry = new (std::nothrow) MaterialNameEntry;
    if (!entry)
    {
        OutOfMemory("Out of memory adding material");
        return nullptr;
    }
    // Stops at 79 characters; the array starts out zeroed, so the NUL is already there.
    for (std::size_t i = 0; i < kStringSize - 1 && name[i]; ++i)
        entry->name[i] = name[i];
    entry->next = m_names;
    m_names = entry;
    return entry;
}

void C3dsReader::ReadMaterial(const ChunkHeader& chunk)
{
    MaterialRecord* material = new (std::nothrow) MaterialRecord;
    if (!material)
        return; // skipped whole
    WalkChildren(chunk,
                 [&](const ChunkHeader& child)
                 {
                     float unused[3] = {0.0f, 0.0f, 0.0f};
                     switch (child.id)
                     {
                     case kMaterialName:
                         if (ReadChunkString(material->name, child))
                             CleanName(material->name, kStringSize);
                         break;
                     case kDiffuseColor:
                         ReadColorChunk(child, material->diffuse);
                         break;
                     case kAmbientColor:
                     case kSpecularColor:
                         ReadColorChunk(child, unused);
                         break;
                     case kShininess:
                         ReadPercentChunk(child);
                         break;
                     case kTransparency:
                         material->transparency = ReadPercentChunk(child);
                         break;
                     case kTextureMap:
                         ReadMap(child, material->texture);
                         break;
                     case kReflectionMap:
                     case kBumpMap:
                     {
                         char unusedName[kStringSize];
                         ReadMap(child, unusedName);
                         break;
                     }
                     default:
                         break;
                     }
                     return true;
                 });
    // In front, so a lookup finds the material read last.
    material->next = m_materials;
    m_materials = material;
}

// The map's file name, empty when it has none.
void C3dsReader::ReadMap(const ChunkHeader& chunk, char (&fileName)[kStringSize])
{
    fileName[0] = '\0';
    ReadPercentChunk(chunk);
    WalkChildren(chunk,
                 [&](const ChunkHeader& child)
                 {
                     if (child.id == kMapFileName)
                         ReadChunkString(fileName, child);
                     return true;
                 });
}

// One (u, v) per point, in the points' order; a count larger than the chunk holds gives the
// coordinates it holds.
void C3dsReader::ReadMappingCoordinates(const ChunkHeader& chunk, MeshRecord& mesh)
{
    constexpr std::size_t kUvSize = 8;
    unsigned count;
    if (!ReadWord(count, chunk))
        return;
    const std::size_t wanted = std::min<std::size_t>(count, RoomFor(kUvSize, chunk));
    delete[] mesh.uvs;
    mesh.uvs = nullptr;
    mesh.uvCount = 0;
    if (wanted == 0)
        return;
    mesh.uvs = new (std::nothrow) MeshUv[wanted];
    if (!mesh.uvs)
    {
        OutOfMemory("Out of memory allocating mesh");
        return;
    }
    unsigned char piece[kUvSize * 256];
    for (std::size_t left = wanted; left > 0 && !Stopped();)
    {
        const std::size_t n = left < 256 ? left : 256;
        const std::size_t whole = ReadAvailable(piece, n * kUvSize) / kUvSize;
        for (std::size_t i = 0; i < whole; ++i)
            mesh.uvs[mesh.uvCount++] = {Float(piece + i * kUvSize), Float(piece + i * kUvSize + 4)};
        left -= n;
    }
}

MaterialRecord* C3dsReader::FindMaterial(const char* name) const
{
    for (MaterialRecord* material = m_materials; material; material = material->next)
        if (std::strcmp(material->name, name) == 0)
            return material;
    return nullptr;
}

// The material as the model keeps it, made when a mesh first uses it: the diffuse colour
// (stored as the eye sees it, kept in linear light), its transparency, its texture map's file
// with the bytes where the file is there, one notice where it is not.
int C3dsReader::ModelMaterial(MaterialRecord& material)
{
    if (material.modelMaterial != -2)
        return material.modelMaterial;
    if (!m_model.m_options.attributes)
        return material.modelMaterial = -1; // positions and palette colours only
    C3dMaterial made;
    made.name = material.name;
    for (int i = 0; i < 3; ++i)
        made.baseColor[i] = SrgbToLinear(material.diffuse[i]);
    made.hasBaseColor = true;
    made.doubleSided = true; // a mesh's corner order is not kept consistent by every exporter
    if (material.transparency > 0.0f && material.transparency <= 1.0f)
    {
        made.baseColor[3] = 1.0 - material.transparency;
        made.alphaMode = CAlphaMode::blend;
    }
    if (material.texture[0])
    {
        made.baseColorTexture.path = material.texture;
        const std::string why =
            ReadImageBeside(m_folder, material.texture, made.baseColorTexture.bytes);
        if (why.empty())
            made.baseColorTexture.mimeType = ImageMimeType(made.baseColorTexture.bytes);
        else
            m_model.InfoMessage("%s",
                                MissingTextureNotice(material.texture, material.name, why).c_str());
    }
    material.modelMaterial = m_model.m_model.AddMaterial(std::move(made));
    return material.modelMaterial;
}

void C3dsReader::ConvertMesh(const MeshRecord& mesh)
{
    if (mesh.hidden)
        return;
    short color;
    MaterialRecord* material = nullptr;
    if (mesh.faceCount > 0)
    {
        // Face 0 decides the colour of the whole group.
        const char* materialName = mesh.materials[0] ? mesh.materials[0]->name : "Default";
        m_model.StatusMessage("Processing Group '%s', material '%s'", mesh.name, materialName);
        material = FindMaterial(materialName);
        const float* diffuse = material ? material->diffuse : kDefaultDiffuse;
        color = NearestColorIndex(diffuse[0], diffuse[1], diffuse[2]);
    }
    else
    {
        m_model.StatusMessage("Processing Group '%s'", mesh.name);
        color = FindColorIndex("Red");
    }
    C3dGroup* group = m_model.SetGroup(mesh.name, color, FindTextureIndex("Shiny"));
    const bool attributes = m_model.m_options.attributes != 0;
    if (attributes && group && material && group->m_material < 0)
        group->m_material = ModelMaterial(*material);
    // Texture coordinates, one per point, each entry made when a corner first uses it.
    const std::size_t uvCount = attributes ? mesh.uvCount : 0;
    std::vector<int> uvRef(uvCount, 0);
    C3dModel& model = m_model.m_model;
    auto uvOf = [&](unsigned point)
    {
        if (point >= uvCount)
            return 0;
        if (uvRef[point] == 0)
        {
            const MeshUv& uv = mesh.uvs[point];
            uvRef[point] = std::isfinite(uv.u) && std::isfinite(uv.v)
                               ? model.AddTexCoord(C3dTexCoord{uv.u, uv.v})
                               : -1;
        }
        return uvRef[point] > 0 ? uvRef[point] : 0;
    };
    // The mesh's local axes are not applied: points are taken as stored.
    for (std::size_t i = 0; i < mesh.faceCount; ++i)
    {
        const MeshFace& face = mesh.faces[i];
        if (!(face.a < mesh.pointCount && face.b < mesh.pointCount && face.c < mesh.pointCount))
        {
            // refused, or left out when reading partially
            m_model.PolygonNamesNoPoint(static_cast<long>(i) + 1,
                                        static_cast<long>(std::max({face.a, face.b, face.c})),
                                        static_cast<long>(mesh.pointCount));
            continue;
        }
        const C3dPoint &p1 = mesh.points[face.a], &p2 = mesh.points[face.b],
                       &p3 = mesh.points[face.c];
        if (uvCount == 0 || !C3dModel::IsFinite(p1) || !C3dModel::IsFinite(p2) ||
            !C3dModel::IsFinite(p3))
        {
            m_model.AddTriangle(p1, p2, p3); // which says what is not finite
            continue;
        }
        // As AddTriangle adds it, with the corners' coordinates.
        if (p1 == p2 || p2 == p3 || p3 == p1)
            continue;
        const int i1 = model.AddVertex(p1) + 1, i2 = model.AddVertex(p2) + 1,
                  i3 = model.AddVertex(p3) + 1;
        if (model.m_outOfMemory)
            continue;
        CCornerRefs uv;
        uv.at[0] = uvOf(face.a);
        uv.at[1] = uvOf(face.b);
        uv.at[2] = uvOf(face.c);
        const CCornerRefs* const refs[kCornerDataKinds] = {&uv, nullptr, nullptr};
        model.AddPolygon(C3dPolygon(&model, i1, i2, i3), refs);
    }
}
} // namespace

// Cleans a NUL-terminated name in place, where `size` is that of the buffer with its NUL. Outer
// blanks and quotes go, and what is left keeps only ASCII letters and digits, with '_' for
// anything else: "My box" in quotes becomes My_box. A name of blanks alone becomes empty.
void CleanName(char* text, std::size_t size)
{
    if (size == 0)
        return;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '"')
        ++p;
    std::size_t n = std::strlen(p);
    while (n > 0)
    {
        // Taken as unsigned, so that bytes from 0x80 up are not mistaken for control characters
        // and trimmed; they become '_' below.
        const unsigned char c = static_cast<unsigned char>(p[n - 1]);
        if (c > ' ' && c != 0x7F && c != '"')
            break;
        --n;
    }
    if (n > size - 1)
        n = size - 1;
    for (std::size_t i = 0; i < n; ++i) // p is never before text, so the copy runs forward
        text[i] = IsAsciiAlnum(p[i]) ? p[i] : '_';
    text[n] = '\0';
}

namespace
{
int Read3ds(CReadContext& model, std::FILE* in, const char* path)
{
    model.BeginWait();
    model.Clear(true);
    {
        C3dsReader reader(model, in, path);
        reader.ReadFile();
    }                          // both lists are freed here
    model.ReleaseVertexHash(); // later additions must not merge with these vertices
    model.FinishRead();
    return 1;
}
} // namespace

ReadResult Read3ds(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CReadContext read(model, options, messages);
    Read3ds(read, input.in, input.path);
    return read.Result();
}
