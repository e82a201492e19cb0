// Writes the converter's manual page or bash completion script, made from its option table, or
// the MIME types of the format table, at build time: meshwright-convert-docs man|bash|mime FILE.

#include "convert/ConvertDocs.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "man" && what != "bash" && what != "mime")
    {
        std::fprintf(stderr, "usage: meshwright-convert-docs man|bash|mime FILE\n");
        return 2;
    }
    const std::string text = what == "man"    ? ConvertManPage()
                             : what == "bash" ? ConvertBashCompletion()
                                              : MimeTypesXml();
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
