#include "importers/WholeFile.h"

#include <filesystem>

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
    return !std::ferror(in);
}

std::string NameFromPath(const char* path)
{
    std::string name = path ? std::filesystem::path(path).stem().string() : std::string();
    return name.empty() ? "model" : WithoutControls(name);
}

std::string WithoutControls(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return name;
}
