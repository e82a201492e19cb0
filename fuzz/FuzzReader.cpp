// One libFuzzer target per reader: the input becomes a file named with the reader's
// extension and is opened the way the converter opens it, through the document, so the read
// ends in FinishRead and the document's own clean-up. Built with MW_FUZZ_MTL, the same bytes
// are the OBJ file's material library too; with MW_FUZZ_WRITE, what was read (partially) is
// then written by every writer, and an OBJ output that names no written vertex, or holds nan
// or inf, ends the run.

#include "document/CMeshwrightDoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#ifndef MW_FUZZ_EXTENSION
#error "MW_FUZZ_EXTENSION names the reader, e.g. \"geo\""
#endif

namespace
{
// The document's messages still get formatted, but thousands of lines on standard error
// would slow the fuzzer to a crawl.
class CQuietDoc : public CMeshwrightDoc
{
public:
    void Error(const char*) override {}
    void Info(const char*) override {}
};

std::string g_dir;
std::string g_path;
std::string g_mtlPath;

#ifdef MW_FUZZ_WRITE
// A writer's output in memory.
std::string WriteWith(CMeshwrightDoc& doc, const CWriterRow& writer)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    if (!out)
        std::abort();
    doc.WriteStream(out, writer);
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// Every face corner names one of the vertices written before it; no coordinate is nan or inf.
void CheckObj(const std::string& text)
{
    long vertices = 0;
    std::size_t at = 0;
    while (at < text.size())
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("v ", 0) == 0)
        {
            ++vertices;
            if (line.find("nan") != std::string::npos || line.find("inf") != std::string::npos)
            {
                std::fprintf(stderr, "OBJ output holds '%s'\n", line.c_str());
                std::abort();
            }
        }
        else if (line.rfind("f ", 0) == 0)
        {
            const char* p = line.c_str() + 2;
            char* next = nullptr;
            for (long index = std::strtol(p, &next, 10); next != p;
                 p = next, index = std::strtol(p, &next, 10))
                if (index < 1 || index > vertices)
                {
                    std::fprintf(stderr, "OBJ face '%s' names vertex %ld of %ld\n", line.c_str(),
                                 index, vertices);
                    std::abort();
                }
        }
    }
}
#endif

void RemoveScratch()
{
    std::error_code error;
    std::filesystem::remove_all(g_dir, error);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/mw-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
    {
        std::perror("mkdtemp");
        std::abort();
    }
    g_dir = pattern;
    g_path = g_dir + "/input." MW_FUZZ_EXTENSION;
#ifdef MW_FUZZ_MTL
    // The OBJ names its library "input.mtl" (its seeds do): the same bytes are read as both.
    g_mtlPath = g_dir + "/input.mtl";
#endif
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const std::string* path : {&g_path, &g_mtlPath})
    {
        if (path->empty())
            continue;
        std::FILE* file = std::fopen(path->c_str(), "wb");
        if (!file)
            std::abort();
        if (size > 0 && std::fwrite(data, 1, size, file) != size)
            std::abort();
        std::fclose(file);
    }

    CQuietDoc doc;
#ifdef MW_FUZZ_WRITE
    doc.m_readOptions.partialRead = 1; // what can be read is written
#endif
    doc.OnOpenDocument(g_path.c_str());
#ifdef MW_FUZZ_WRITE
    // Every writer on a read of this many polygons (DXF block references may place 500,000)
    // outlasts the timeout under the sanitizers; the reading target takes such reads.
    constexpr long kMostWritten = 50000;
    if (doc.Model().PolygonCount() == 0 || doc.Model().PolygonCount() > kMostWritten)
        return 0;
    for (const char* name : CMeshwrightDoc::WriterNames())
        if (const CWriterRow* writer = CMeshwrightDoc::FindWriterByName(name))
        {
            const std::string bytes = WriteWith(doc, *writer);
            if (std::strcmp(name, "obj") == 0)
                CheckObj(bytes);
        }
#endif
    return 0;
}
