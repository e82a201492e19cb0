/*
 * Holds the converter's help text, its manual page as groff renders it and its bash completion
 * file against OptionTable, so an option added to the table has to appear in all three. The second
 * test runs the completion in a real bash, through Complete, in a folder with known contents.
 */
#include "TestSupport.h"
#include "convert/ConvertOptions.h"

#include <filesystem>

namespace
{
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs of blanks and line feeds as one blank, as the page's justified lines need.
std::string Squeezed(const std::string& text)
{
    // Blanks at the start are dropped and a run at the end leaves one: "one  two\n   three\n"
    // becomes "one two three ". Tabs pass through as they are.
    std::string out;
    for (const char c : text)
    {
        const bool blank = c == ' ' || c == '\n';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// What bash completes for the words of a command line, the last being the one completed.
std::string Complete(const std::vector<std::string>& words, const std::string& folder = ".")
{
    // After bash -c the word "bash" is $0, the completion file $1 and the folder $2. The cd comes
    // first so that file names complete from the folder. Words stand in single quotes, so a word
    // must hold none itself.
    std::string line = "cd \"$2\" && source \"$1\" && COMP_WORDS=(meshwright-convert";
    for (const std::string& word : words)
        line += " '" + word + "'";
    // COMP_WORDS[0] is the program, so the last word's index is words.size(): for --to p that is
    // 2. With an empty COMPREPLY printf still prints one line feed, and sort makes the order
    // independent of the script.
    line += ") && COMP_CWORD=" + std::to_string(words.size()) +
            " && _meshwright_convert && printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    const CCommandResult r =
        RunProgram({"/bin/bash", "-c", line, "bash", MW_CONVERT_COMPLETION, folder});
    // A failing cd, source or completion function ends the && chain and shows up here as the
    // status.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}
} // namespace

TEST(ConvertPages, HelpManualAndCompletionListEveryOption)
{
    const CCommandResult help = RunProgram({ConvertExe(), "--help"});
    // Plain text, as man renders it, without warnings about the page itself.
    const CCommandResult manual = RunProgram(
        {"/usr/bin/groff", "-man", "-Tascii", "-P-cbu", "-ww", "-rHY=0", MW_CONVERT_MAN});
    // 127 is the shell's status for a command not found. The skip leaves the whole test, the help
    // and completion checks included.
    if (manual.status == 127)
        GTEST_SKIP() << "no groff to render the manual page";
    // -ww turns on groff's warnings, so a flaw in the page's markup lands on stderr.
    EXPECT_EQ(manual.err, "");
    const std::string completion = ReadFileBytes(MW_CONVERT_COMPLETION);
    for (const COptionRow& row : OptionTable())
    {
        SCOPED_TRACE(row.name);
        const std::string label = OptionLabel(row);
        EXPECT_TRUE(Has(help.out, "  " + label + " ")) << label;
        EXPECT_TRUE(Has(manual.out, "\n       " + label + "\n") ||
                    Has(manual.out, "\n       " + label + " ")) // a short tag shares its line
            << label;
        EXPECT_TRUE(Has(Squeezed(manual.out), OptionHelp(row, " "))) << label;
        // The name counts only between blanks or quotes, so that one option is not found inside a
        // longer one's name.
        bool completed = false;
        for (const char* before : {" ", "'"})
            for (const char* after : {" ", "'"})
                completed = completed || Has(completion, before + std::string(row.name) + after);
        EXPECT_TRUE(completed) << label;
    }
}

TEST(ConvertPages, BashCompletesOptionsAndTheirValues)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("model.raw"), "0 0 0 1 0 0 0 1 0\n");
    std::filesystem::create_directory(dir.Path("scenes"));
    // The last word is the prefix to complete. The folder holds one file and one folder, which
    // tells options that take a folder from plain inputs.
    const struct
    {
        std::vector<std::string> words;
        const char* expected;
    } kCases[] = {
        {{"--mir"}, "--mirror\n"},
        {{"--mirror", ""}, "x\ny\nz\n"},
        {{"--to", "p"}, "ply\npov\npsb\n"},
        {{"--from", "3"}, "3ds\n3mf\n"},
        {{"--texture", "M"}, "Metal\nMirror\n"},
        {{"--sky", ""}, "0\n1\n2\n3\n"},
        {{"--output-dir", ""}, "scenes\n"},
        {{"--scale", ""}, "\n"}, // a number: nothing to offer
        {{"--up", "z", "mo"}, "model.raw\n"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(Complete(c.words, dir.Root()), c.expected);
    }
}
