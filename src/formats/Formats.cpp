#include "formats/Formats.h"

#include <cctype>
#include <cstring>

namespace
{
const CReaderRow kReaders[] = {
    {"obj", "r", false, false, ReadObj},  {"dxf", "r", true, false, ReadDxf},
    {"raw", "r", false, false, ReadRaw},  {"tpo", "r", false, false, ReadTpoly},
    {"nff", "r", false, false, ReadNff},  {"geo", "r", false, false, ReadAoff},
    {"3ds", "rb", false, true, Read3ds},  {"stl", "rb", false, false, ReadStl},
    {"ply", "rb", false, false, ReadPly}, {"gltf", "rb", true, false, ReadGltf},
    {"glb", "rb", true, false, ReadGltf}, {"off", "rb", false, false, ReadOff},
    {"3mf", "rb", false, false, Read3mf},
};

const CWriterRow kWriters[] = {
    {"pov", WritePov, true, true},        {"inc", WritePovInclude, true, true},
    {"dxf", WriteDxf, true, false},       {"raw", WriteRaw, true, false},
    {"tpo", WriteTpoly, true, false},     {"nff", WriteNff, true, true},
    {"psb", WritePsb, true, false},       {"obj", WriteObj, false, false, true},
    {"asc", WriteAsc, false, false},      {"stl", WriteStl, true, false},
    {"ply", WritePly, true, false, true}, {"gltf", WriteGltf, true, true, true},
    {"glb", WriteGlb, true, true, true},  {"off", WriteOff, true, false},
    {"3mf", Write3mf, true, false},
};
} // namespace

// Only the last three characters count, case ignored; "3ds" needs the digit itself.
// The newer formats' rows name four characters ("gltf"), and those count.
bool EndsWithExtension(const char* path, const char* extension)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    const std::size_t e = std::strlen(extension);
    if (n < e)
        return false;
    for (std::size_t i = 0; i < e; ++i)
        if (std::tolower(static_cast<unsigned char>(path[n - e + i])) != extension[i])
            return false;
    return true;
}

const CReaderRow* FindReader(const char* path)
{
    for (const CReaderRow& row : kReaders)
        if (EndsWithExtension(path, row.extension))
            return &row;
    return nullptr;
}

const CWriterRow* FindWriter(const char* path)
{
    for (const CWriterRow& row : kWriters)
        if (row.byExtension && EndsWithExtension(path, row.name))
            return &row;
    return nullptr;
}

const CWriterRow* FindWriterByName(const char* name)
{
    for (const CWriterRow& row : kWriters)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const CReaderRow* FindReaderByName(const char* name)
{
    for (const CReaderRow& row : kReaders)
        if (std::strcmp(row.extension, name) == 0)
            return &row;
    return nullptr;
}

std::vector<const char*> ReadableFormats()
{
    std::vector<const char*> names;
    for (const CReaderRow& row : kReaders)
        names.push_back(row.extension);
    return names;
}

std::vector<const char*> WritableFormats()
{
    std::vector<const char*> names;
    for (const CWriterRow& row : kWriters)
        names.push_back(row.name);
    return names;
}
