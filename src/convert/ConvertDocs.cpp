/*
 * Builds three texts from the option and format tables: a roff manual page, a bash completion
 * script and a MIME type list in XML. Each builder walks its table in order and appends to a
 * string that it returns; nothing is written to disk here. Text from the option table goes through
 * Roff before it enters the manual page, while the fixed parts of the page are already written as
 * roff. The MIME strings are inserted as they stand, so the format table has to hold text that is
 * valid in XML.
 */
#include "convert/ConvertDocs.h"

#include "convert/ConvertOptions.h"
#include "formats/Formats.h"

#include <cstdio>

namespace
{
// Text for roff: a backslash and a minus escaped, a line that would start a request guarded.
std::string Roff(const std::string& text)
{
    std::string out;
    // The start of the text counts as the start of a line, since the caller may put it there. A
    // guard that turns out not to be needed prints nothing, as \& has no width.
    bool lineStart = true;
    for (const char c : text)
    {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// "--scale S" as bold name, italic argument.
std::string ManLabel(const COptionRow& row)
{
    std::string label;
    // The row of --jobs becomes a bold -j, a comma, a bold --jobs and an italic N. A hidden alias,
    // such as the -h of --help, is left out here.
    if (row.alias && !row.aliasHidden)
        label += "\\fB" + Roff(row.alias) + "\\fR, ";
    label += "\\fB" + Roff(row.name) + "\\fR";
    if (row.argument)
        label += row.optional ? " [\\fI" + Roff(row.argument) + "\\fR]"
                              : " \\fI" + Roff(row.argument) + "\\fR";
    return label;
}

// The description's lines as paragraphs, its indented lines kept as they stand.
std::string ManDescription()
{
    std::string out, line;
    bool indented = false;
    // A line is handled when its newline is met, so the description has to end with one or its
    // last line would be lost.
    for (const char* p = ConvertDescription().c_str(); *p; ++p)
    {
        if (*p != '\n')
        {
            line += *p;
            continue;
        }
        // Two leading blanks mark the format lists. They are cut off below and .RS indents
        // instead; .RS and .RE are written just where the indentation changes, so a list of
        // several lines gets one pair.
        const bool isIndented = line.rfind("  ", 0) == 0;
        if (isIndented && !indented)
            out += ".RS\n";
        else if (!isIndented && indented)
            out += ".RE\n";
        out += Roff(isIndented ? line.substr(2) : line) + "\n";
        indented = isIndented;
        line.clear();
    }
    // Closes the indentation when the text ends inside a list.
    return out + (indented ? ".RE\n" : "");
}

// The separator goes before a word and not after it, so a list neither starts nor ends with one.
void Append(std::string& list, const std::string& word, char separator)
{
    if (!list.empty())
        list += separator;
    list += word;
}

// Gives the alias even when it is hidden from the help, so the shell can complete it as well.
std::string Words(const COptionRow& row)
{
    return row.alias ? std::string(row.alias) + " " + row.name : row.name;
}
} // namespace

std::string ConvertManPage()
{
    std::string page =
        ".TH MESHWRIGHT\\-CONVERT 1 \"\" \"Polyvane " MESHWRIGHT_VERSION "\" \"User Commands\"\n"
        ".SH NAME\n"
        "meshwright\\-convert \\- convert 3D polygon models between file formats\n"
        ".SH SYNOPSIS\n";
    // The name stands on a line of its own because .B makes its whole line bold; .br keeps the
    // next form from being joined to this one.
    for (const char* form : kConvertSynopsis)
        page += ".B meshwright\\-convert\n" + Roff(form) + "\n.br\n";
    page += ".SH DESCRIPTION\n" + ManDescription() + ".SH OPTIONS\n";
    for (const COptionRow& row : OptionTable())
    {
        if (row.section)
        {
            // Headings end in a colon for the help text, which a section title does without:
            // "Reading:" becomes "Reading".
            std::string section = row.section;
            if (!section.empty() && section.back() == ':')
                section.pop_back();
            page += ".SS " + Roff(section) + "\n";
        }
        // The help's line breaks become blanks, since roff fills the lines to the page's width
        // itself.
        page += ".TP\n" + ManLabel(row) + "\n" + Roff(OptionHelp(row, " ")) + "\n";
    }
    page +=
        ".SH EXIT STATUS\n" + Roff(kConvertExitStatus) +
        ".SH EXAMPLES\n"
        "A 3D Studio model, which is Z-up, as a POV-Ray scene with a checker floor:\n"
        ".PP\n.RS\n"
        ".B meshwright\\-convert \\-\\-up z \\-\\-floor 1 model.3ds scene.pov\n"
        ".RE\n.PP\n"
        "Every DXF drawing of a folder as POV-Ray scenes in another, the roof layer in red:\n"
        ".PP\n.RS\n"
        ".B meshwright\\-convert \\-\\-group ROOF \\-\\-color Red \\-\\-to pov \\-\\-output\\-dir "
        "scenes *.dxf\n"
        ".RE\n.PP\n"
        "The counts of a model for a script:\n"
        ".PP\n.RS\n"
        ".B meshwright\\-convert \\-\\-info \\-\\-json model.obj\n"
        ".RE\n"
        ".SH SEE ALSO\n"
        ".BR meshwright (1)\n";
    return page;
}

std::string ConvertBashCompletion()
{
    // `options` collects the words offered after a dash, `free` the options whose value cannot be
    // suggested, and `cases` one shell branch for each option with known values.
    std::string options, free, cases;
    for (const COptionRow& row : OptionTable())
    {
        Append(options, Words(row), ' ');
        if (!row.argument || row.optional) // what follows may as well be a file
            continue;
        // A blank becomes the shell's "or" between patterns: "-j --jobs" turns into "-j|--jobs".
        std::string pattern = Words(row);
        for (char& c : pattern)
            if (c == ' ')
                c = '|';
        if (!row.choices)
            Append(free, pattern, '|');
        else if (std::string(row.choices) == "<directory>")
            cases += "        " + pattern +
                     ")\n            COMPREPLY=($(compgen -d -- \"$cur\"))\n"
                     "            return ;;\n";
        else
            cases += "        " + pattern + ")\n            COMPREPLY=($(compgen -W '" +
                     row.choices + "' -- \"$cur\"))\n            return ;;\n";
    }
    return "# bash completion for meshwright-convert                    -*- shell-script -*-\n"
           "# Made from the converter's option table when it was built.\n"
           "\n"
           "_meshwright_convert()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n" +
           cases + "        " + free +
           ")\n"
           "            return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" +
           options +
           "' -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "} &&\n"
           "    complete -o filenames -F _meshwright_convert meshwright-convert\n";
}

std::string MimeTypesXml()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!-- Model formats Polyvane reads or writes that the shared MIME database "
                      "does not know. -->\n"
                      "<mime-info "
                      "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    const auto add = [&](const char* extension, const CMimeType* mime)
    {
        if (!mime)
            return;
        // Entries without a MIME row were passed over above.
        xml += std::string("  <mime-type type=\"") + mime->type + "\">\n";
        if (mime->text)
            xml += "    <sub-class-of type=\"text/plain\"/>\n";
        xml += std::string("    <comment>") + mime->comment + "</comment>\n";
        if (mime->acronym)
            xml += std::string("    <acronym>") + mime->acronym + "</acronym>\n" +
                   "    <expanded-acronym>" + mime->expandedAcronym + "</expanded-acronym>\n";
        // The first slot tells whether there are any magic strings; the later ones may be null and
        // are skipped.
        if (mime->magic[0])
        {
            xml += "    <magic priority=\"50\">\n";
            for (const char* bytes : mime->magic)
                if (bytes)
                    xml += std::string("      <match type=\"string\" value=\"") + bytes +
                           "\" offset=\"0\"/>\n";
            xml += "    </magic>\n";
        }
        xml += std::string("    <glob pattern=\"*.") + extension + "\"/>\n  </mime-type>\n";
    };
    for (const CReaderRow* row : ReadersAsListed())
        add(row->extension, row->texts.mime);
    // A format that is also read was added by the loop above, and a second entry would declare its
    // type twice.
    for (const CWriterRow* row : WritersAsListed())
        if (!FindReaderByName(row->name))
            add(row->name, row->texts.mime);
    return xml + "</mime-info>\n";
}
