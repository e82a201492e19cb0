// One libFuzzer target per reader: the input becomes a file named with the reader's
// extension and is opened the way the converter opens it, through the document, so the read
// ends in FinishRead and the document's own clean-up.

#include "document/CMeshwrightDoc.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(g_path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);

    CQuietDoc doc;
    doc.OnOpenDocument(g_path.c_str());
    return 0;
}
