#pragma once

#include "model/C3dModel.h"
#include "model/Ranges.h"

#include <string>
#include <vector>

// Everything the command line asked for.
struct CConvertOptions
{
    std::vector<std::string> names; // INPUT and OUTPUT as given
    std::string input, output, as;
    bool haveScale = false, haveAngle = false, haveAmount = false;
    float scale = 1, angle = 70, amount = 1;
    bool reverseNormals = false, noRawGroups = false, noExtrude = false, smoothAll = false;
    bool info = false, verbose = false, partial = false;
    int sky = -1, floor = -1;
    bool haveFloorOffset = false;
    float floorOffset = 0;
    bool haveRotate = false;
    float rotate[3] = {0, 0, 0};
    std::vector<char> mirrors;
};

// An option's argument as the parser hands it on: the text, and its numbers when the row has
// a range (one, or `count` separated by commas).
struct COptionValue
{
    const char* option;
    std::string text;
    float numbers[4] = {0, 0, 0, 0};
};

// Returned by a row's `set` when the program is done without an error (--help, --version).
constexpr int kOptionsDone = -1;

// One command-line option. The parser, --help, the manual page and the shell completion are all
// made from the table of these rows, so adding an option is adding a row.
struct COptionRow
{
    const char* name;                   // "--scale"
    const char* alias = nullptr;        // "-v"
    bool aliasHidden = false;           // accepted but not listed
    const char* argument = nullptr;     // shown as "--scale S"; null for a flag
    const CValueRange* range = nullptr; // the argument is a number (or `count` numbers) in it
    int count = 1;
    const char* countText = nullptr; // "three angles": the usage error when the count is wrong
    bool whole = false;              // the numbers must be whole
    const char* choices = nullptr;   // the words the argument may be, for the shell completion
    const char* help = nullptr;      // "{range}" is replaced; a line feed starts an indented
                                     // line; rows without help in a row share one line
    const char* section = nullptr;   // heading printed before this row
    int (*set)(CConvertOptions& o, const COptionValue& v) = nullptr; // 0, or the exit status
};

const std::vector<COptionRow>& OptionTable();

// 0 to go on, kOptionsDone, or the exit status of a usage error (already reported).
int ParseArguments(int argc, char** argv, CConvertOptions& o);

std::string HelpText();

// Reports a usage error on standard error and returns its exit status, 2.
MW_PRINTF(1, 2) int UsageError(const char* format, ...);

// A number as the dialogs take it: the whole text, within the range inclusive.
int ParseNumber(const char* option, const std::string& text, const CValueRange& range,
                float& value);

extern const char* const kProgram;
