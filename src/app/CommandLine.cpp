/*
 * Turns the desktop program's command-line words into options and up to two file names, and builds
 * the text for the help and version requests. Parsing reports no errors: what is not an option
 * becomes a name. The help text takes its format lists from the document's tables.
 */
#include "app/CommandLine.h"

#include "document/CMeshwrightDoc.h"

#include <algorithm>
#include <cctype>

namespace
{
// The count goes on past two, so a third name cannot replace the second.
void KeepName(CCommandLine& line, int& names, const std::string& name)
{
    if (names == 0)
        line.first = name;
    else if (names == 1)
        line.second = name;
    ++names;
}

// Appends the names as one list, wrapped under the column the first line starts at.
void AppendList(std::string& text, const std::vector<std::string>& names)
{
    // The caller has already written the 11 leading columns of the first line, so counting starts
    // there.
    const std::size_t indent = 11, width = 80;
    std::size_t column = indent;
    for (std::size_t k = 0; k < names.size(); ++k)
    {
        const std::string item = names[k] + (k + 1 < names.size() ? "," : ".");
        // The extra 1 is the space before the item. At column 70 an item of 9 characters still
        // fits, 70 + 1 + 9 = 80, and one of 10 starts a new line.
        if (k > 0 && column + 1 + item.size() > width)
        {
            text += '\n';
            text.append(indent, ' ');
            column = indent;
        }
        else if (k > 0)
        {
            text += ' ';
            ++column;
        }
        text += item;
        column += item.size();
    }
    text += '\n';
}

// The formats come from the document's own tables, so the text follows them.
std::string Usage()
{
    std::vector<std::string> readers, writers;
    int count = 0;
    const CFormatCommand* open = CMeshwrightDoc::OpenCommands(count);
    for (int k = 0; k < count; ++k)
        readers.push_back(open[k].menuText);
    // This call overwrites count, so the reader loop has to be finished before it.
    const CFormatCommand* save = CMeshwrightDoc::SaveCommands(count);
    for (int k = 0; k < count; ++k)
        if (const CWriterRow* writer = CMeshwrightDoc::FindWriterByName(save[k].format);
            writer && writer->byExtension)
            writers.push_back(save[k].menuText);

    std::string text = "Usage: meshwright [-m] [-t] [INPUT [OUTPUT]]\n"
                       "       meshwright --help | --version\n"
                       "\n"
                       "Polyvane 2.5 shows a 3D polygon model as a perspective wireframe\n"
                       "and saves it in other formats.\n"
                       "  INPUT    opened by its last three characters:\n"
                       "           ";
    AppendList(text, readers);
    text += "  OUTPUT   then saved by its last three characters:\n"
            "           ";
    AppendList(text, writers);
    text += "           Any other name brings up the Save As dialog.\n"
            "  -t       end after saving; without a display no window is shown\n"
            "  -m       accepted, no effect\n"
            "Options may also be written /m and /t.\n"
            "meshwright-convert converts without a window, with more options.\n";
    return text;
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
        // One word may hold several options: "-m-t" sets both. In "-mt" the m is consumed and the
        // name "t" follows, since an option letter needs its own dash.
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
                // The dash is dropped even when no option letter follows, so "-out.obj" gives the
                // name "out.obj".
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
            // The name took the rest of the word, so dashes inside it, as in "a-t.obj", are not
            // read as options.
            break;
        }
    }
    return line;
}

std::string CommandLineAnswer(const std::vector<std::string>& words)
{
    auto given = [&words](const char* word)
    { return std::find(words.begin(), words.end(), word) != words.end(); };
    // Help is tested first and wins when both words are given.
    if (given("--help"))
        return Usage();
    if (given("--version"))
        return "Polyvane 2.5\n";
    return {};
}
