#pragma once

#include "convert/ConvertPrepare.h"
#include "model/C3dModel.h"
#include "model/Ranges.h"
#include "wireframe/Shading.h"

#include <string>
#include <vector>

// One change to the groups a --group selection picked.
struct CGroupChange
{
    enum CKind
    {
        kColor,
        kTexture,
        kSmooth,
        kNoSmooth,
        kIgnore,
        kRename
    } kind = kColor;
    short index = 0;       // colour or texture row
    std::string name = {}; // the new name, as given
};

// --group PATTERN and the changes after it, in order.
struct CGroupSelection
{
    std::string pattern;
    std::vector<CGroupChange> changes;
};

// Everything the command line asked for.
struct CConvertOptions
{
    std::vector<std::string> names; // the file names as given
    std::string input, output;      // the two-name form
    std::string as, from, to, outputDir;
    bool haveScale = false, haveAngle = false, haveAmount = false;
    float scale = 1, angle = 70, amount = 1;
    bool reverseNormals = false, noRawGroups = false, noExtrude = false, smoothAll = false;
    bool stlAscii = false, plyAscii = false, gltfEmbed = false, povLeftHanded = false;
    int draco = -1; // glTF: the Draco compression level, -1 for none
    bool keepPosition = false;
    bool info = false, json = false, verbose = false, quiet = false, partial = false;
    int sky = -1, floor = -1;
    bool haveFloorOffset = false;
    float floorOffset = 0;
    bool upZ = false;
    bool haveRotate = false;
    float rotate[3] = {0, 0, 0};
    std::vector<char> mirrors;
    std::vector<CGroupSelection> groups;
    CPrepareOptions prepare;   // weld, repair, simplify, units, fit, centre, check
    int jobs = 0;              // 0: one per core
    int nffSolids = -1;        // segments around NFF spheres and cones; -1 leaves the default
    int objMaterials = -1;     // 0 off, 1 on; -1 leaves the default
    int attributes = 1;        // 0: positions and palette colours only, as before
    int dxfBlocksInPlace = -1; // 0 placed by INSERT, 1 in place; -1 leaves the default
    // Pictures: --as png, --thumbnail SIZE.
    int width = 800, height = 600;
    int thumbnail = 0; // the side of the square, 0 for no thumbnail
    bool povray = false, cull = false, normals = false;
    float orbit[2] = {0, 0}; // yaw, pitch
    bool haveShade = false;
    CShadeMode shade = CShadeMode::kSmooth;
    // --background: a colour, or none (transparent); without it white, a thumbnail transparent.
    bool haveBackground = false, transparentBackground = false;
    CRgb background{255, 255, 255};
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
    const char* name;               // "--scale"
    const char* alias = nullptr;    // "-v"
    bool aliasHidden = false;       // accepted but not listed
    const char* argument = nullptr; // shown as "--scale S"; null for a flag
    // The argument may be left out ("--draco [LEVEL]"): it is given as --name=VALUE, or as the
    // next word where that is a number in the range; otherwise `set` sees an empty text.
    bool optional = false;
    const CValueRange* range = nullptr; // the argument is a number (or `count` numbers) in it
    int count = 1;
    const char* countText = nullptr; // "three angles": the usage error when the count is wrong
    bool whole = false;              // the numbers must be whole
    const char* choices = nullptr;   // the words the argument may be, for the shell completion
    const char* help = nullptr;      // "{range}" is replaced; a line feed breaks --help's line
    const char* section = nullptr;   // heading printed before this row
    int (*set)(CConvertOptions& o, const COptionValue& v) = nullptr; // 0, or the exit status
};

const std::vector<COptionRow>& OptionTable();

// 0 to go on, kOptionsDone, or the exit status of a usage error (already reported).
int ParseArguments(int argc, char** argv, CConvertOptions& o);

std::string HelpText();

// The row's help with {range} filled in and each line feed replaced by `lineBreak`.
std::string OptionHelp(const COptionRow& row, const std::string& lineBreak);
// "-v, --verbose", "--scale S".
std::string OptionLabel(const COptionRow& row);

// The forms of the command line, after the program's name; what it does, with the formats of
// the format table; its exit status.
extern const char* const kConvertSynopsis[5];
const std::string& ConvertDescription();
extern const char* const kConvertExitStatus;

// Reports a usage error on standard error and returns its exit status, 2. While a capture
// lives on the calling thread, the error's text goes into it instead.
MW_PRINTF(1, 2) int UsageError(const char* format, ...);
class CUsageCapture
{
public:
    explicit CUsageCapture(std::string& text);
    CUsageCapture(const CUsageCapture&) = delete;
    CUsageCapture& operator=(const CUsageCapture&) = delete;
    ~CUsageCapture();

private:
    std::string* m_previous;
};

// A number as the dialogs take it: the whole text, within the range inclusive.
int ParseNumber(const char* option, const std::string& text, const CValueRange& range,
                float& value);

// The document's reader and writer names, blank-separated, in table order.
const char* ReaderNames();
const char* WriterNames();
// The writer names and "png", what --as takes.
const char* OutputNames();
// Blank-separated names as a message lists them: "pov, inc, dxf".
std::string ShownList(const char* names);

extern const char* const kProgram;
