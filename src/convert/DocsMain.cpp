// Writes the converter's manual page or bash completion script, made from its option table,
// at build time: meshwright-convert-docs man|bash FILE.

#include "convert/ConvertDocs.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "bash") != 0))
    {
        std::fprintf(stderr, "usage: meshwright-convert-docs man|bash FILE\n");
        return 2;
    }
    const std::string text =
        std::strcmp(argv[1], "man") == 0 ? ConvertManPage() : ConvertBashCompletion();
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out)
    {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fputs(text.c_str(), out) >= 0;
    if (std::fclose(out) != 0 || !written)
    {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
