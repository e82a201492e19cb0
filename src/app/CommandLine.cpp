#include "app/CommandLine.h"

#include <cctype>

namespace
{
void KeepName(CCommandLine& line, int& names, const std::string& name)
{
    if (names == 0)
        line.first = name;
    else if (names == 1)
        line.second = name;
    ++names;
}
} // namespace

CCommandLine ParseCommandLine(const std::vector<std::string>& words)
{
    CCommandLine line;
    int names = 0;
    for (const std::string& word : words)
    {
        if (word == "/m" || word == "/t")
        {
            (word[1] == 'm' ? line.mOption : line.tOption) = true;
            continue;
        }
        std::size_t i = 0;
        while (i < word.size())
        {
            const unsigned char c = static_cast<unsigned char>(word[i]);
            if (std::isspace(c))
            {
                ++i;
                continue;
            }
            if (c == '-')
            {
                ++i;
                if (i < word.size() && (word[i] == 'm' || word[i] == 't'))
                {
                    (word[i] == 'm' ? line.mOption : line.tOption) = true;
                    ++i;
                }
                continue;
            }
            // The shell has split the words already: a name is the rest of the word.
            KeepName(line, names, word.substr(i));
            break;
        }
    }
    return line;
}
