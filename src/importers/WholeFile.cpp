/*
 * Loads what is left of a stream into memory for the importers and cleans the names they give to
 * groups. CWholeFile::Read maps a large regular file and otherwise falls back to ReadWholeStream,
 * whose buffer the object then keeps. Either way the bytes are good only as long as the CWholeFile
 * lives.
 */
#include "importers/WholeFile.h"

#include <filesystem>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <sys/stat.h>
#define MW_MAP_FILES 1
#endif

bool ReadWholeStream(std::FILE* in, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    // A file says how much is left; a pipe does not, and grows the buffer as it delivers.
    const long at = std::ftell(in);
    if (at >= 0 && std::fseek(in, 0, SEEK_END) == 0)
    {
        const long end = std::ftell(in);
        if (end > at)
            bytes.reserve(static_cast<std::size_t>(end - at));
        std::fseek(in, at, SEEK_SET);
    }
    unsigned char piece[65536];
    std::size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, in)) > 0)
        bytes.insert(bytes.end(), piece, piece + n);
    // A short count from fread means the end or an error alike; only ferror tells them apart.
    return !std::ferror(in);
}

std::string NameFromPath(const char* path)
{
    std::string name = path ? std::filesystem::path(path).stem().string() : std::string();
    return name.empty() ? "model" : WithoutControls(name);
}

std::string WithoutControls(std::string name)
{
    // The cast keeps the bytes of UTF-8 characters, negative where char is signed, from passing
    // for control characters.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return name;
}

CWholeFile::~CWholeFile()
{
#ifdef MW_MAP_FILES
    if (m_map)
        munmap(m_map, m_mapSize);
#endif
}

bool CWholeFile::Read(std::FILE* in)
{
#ifdef MW_MAP_FILES
    // Below a few pages a copy costs less than the mapping.
    constexpr long kMapFrom = 1 << 16;
    struct stat status;
    const long at = std::ftell(in);
    if (at >= 0 && fstat(fileno(in), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size - at >= kMapFrom)
    {
        const auto size = static_cast<std::size_t>(status.st_size);
        // mmap takes only page-aligned offsets, so the mapping starts at byte 0 and the position
        // is added afterwards: at 100 in a file of 100000 bytes, m_size is 99900.
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(in), 0);
        if (map != MAP_FAILED)
        {
            madvise(map, size, MADV_SEQUENTIAL);
            m_map = map;
            m_mapSize = size;
            m_data = static_cast<const unsigned char*>(map) + at;
            m_size = size - static_cast<std::size_t>(at);
            std::fseek(in, 0, SEEK_END); // as a read to the end leaves it
            return true;
        }
    }
#endif
    const bool read = ReadWholeStream(in, m_bytes);
    m_data = m_bytes.data();
    m_size = m_bytes.size();
    return read;
}
