/*
 * Builds the name in one pass over the text: "Left  arm (2)" gives "Left_arm__2_", and an empty
 * text gives an empty name.
 */
#include "importers/GroupName.h"

#include "importers/LineReader.h"

#include <cctype>

std::string CleanGroupName(const char* text)
{
    std::string name;
    for (const char* p = text; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n' || c == '\r')
            continue;
        if (IsBlank(static_cast<char>(c)))
        {
            name += '_';
            while (IsBlank(p[1]))
                ++p;
        }
        else
            name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    return name;
}
