// meshwright-convert: the headless converter. It drives the same document as the desktop
// program: open INPUT by its extension, apply the options, save to OUTPUT.

#include "document/CMeshwrightDoc.h"
#include "document/UserInterface.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const char* const kProgram = "meshwright-convert";

const char* const kUsage =
    "Usage: meshwright-convert [options] INPUT OUTPUT\n"
    "       meshwright-convert --info [options] INPUT [OUTPUT]\n"
    "\n"
    "Converts a 3D polygon model. INPUT is read by its last three characters:\n"
    "  geo (AOFF), dxf (AutoCAD DXF), 3ds (3D Studio), nff, raw, tpo (TPOLY), obj (Wavefront).\n"
    "OUTPUT is written by its last three characters, or by --as:\n"
    "  pov (POV-Ray 2.2 scene), inc (POV-Ray include), dxf, asc (3D Studio ASCII), nff,\n"
    "  psb (PovSB), raw, tpo, obj.\n"
    "\n"
    "Reading:\n"
    "  --no-extrude             do not extrude 2D DXF polylines\n"
    "  --extrusion-amount H     height of extruded DXF polylines (0.01 to 100, default 1)\n"
    "  --smoothing-angle A      smoothing angle in degrees (0 to 180, default 70)\n"
    "  --reverse-normals        take polygon corners in reverse order for normals\n"
    "Changing the model (in this order):\n"
    "  --rotate X,Y,Z           rotate about x, then y, then z (degrees, -360 to 360)\n"
    "  --mirror x|y|z           mirror across an axis; repeatable, applied in order\n"
    "  --smooth-all             mark every group smooth\n"
    "Writing:\n"
    "  --as FORMAT              write with this writer whatever OUTPUT is called\n"
    "  --scale S                output scale (0.001 to 500; default: the model's own size)\n"
    "  --no-raw-groups          RAW output without group-name lines\n"
    "  --sky N                  POV-Ray sky: 0 none, 1 blue, 2 lightning, 3 star field\n"
    "  --floor N                POV-Ray floor: 0 none, 1 checker, 2 jade, 3 white marble,\n"
    "                           4 wood, 5 water, 6 specled\n"
    "  --floor-offset Y         floor height in output units (default: the lowest point)\n"
    "  --partial                write what was read even when reading reported an error\n"
    "Other:\n"
    "  --info                   print the model information to standard output\n"
    "  -v, --verbose            progress messages on standard error\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 converted, 1 an error was reported while reading or writing,\n"
    "2 usage error.\n";

// Messages go to standard error; nothing waits for an answer.
class CConsoleUi : public CUserInterface
{
public:
    // The flag governs status texts alone; error lines do not depend on it.
    explicit CConsoleUi(bool verbose) : m_verbose(verbose) {}
    void SetStatusText(const char* text) override
    {
        if (m_verbose)
            std::fprintf(stderr, "StatusMessage: %s\n", text);
    }
    void ShowError(const char*) override {} // the document has written its line already
    void ShowInfo(const char*) override {}
    // Returning false answers the file dialog as cancelled, so no code waits for input.
    bool AskFileName(bool, const char*, unsigned, const char*, std::string&) override
    {
        return false;
    }
    CAnswer AskSaveChanges(const std::string&) override { return kNo; }

private:
    bool m_verbose;
};

// Holds the parsed command line until a document exists. The have flags separate a value the user
// gave from a default, so main leaves the document's own settings alone where nothing was asked.
struct COptions
{
    std::string input, output, as;
    bool haveScale = false, haveAngle = false, haveAmount = false;
    float scale = 1, angle = 70, amount = 1;
    bool reverseNormals = false, noRawGroups = false, noExtrude = false, smoothAll = false;
    bool info = false, verbose = false, partial = false;
    // Zero is a valid choice meaning none, so -1 marks an option that was not given.
    int sky = -1, floor = -1;
    bool haveFloorOffset = false;
    float floorOffset = 0;
    bool haveRotate = false;
    float rotate[3] = {0, 0, 0};
    std::vector<char> mirrors;
};

// Returns 2, the exit status for wrong usage, so callers can report and leave in one statement.
// The line break after the message is added here.
MW_PRINTF(1, 2) int UsageError(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", kProgram);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\nTry '%s --help' for more information.\n", kProgram);
    return 2;
}

// A number as the dialogs take it: the whole text, within the range inclusive.
bool ParseNumber(const char* option, const std::string& text, double low, double high, float& value,
                 int& status)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    // strtod skips leading blanks itself; trailing ones are skipped here, so "2.5 " is accepted
    // while "2.5x" stops at the x and is refused.
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    // When strtod converts nothing it leaves end at begin, which catches text such as "abc".
    if (end == begin || *end != '\0' || text.empty())
    {
        status = UsageError("%s: Please enter a number.", option);
        return false;
    }
    const float f = static_cast<float>(v);
    // Written as a negated test so that a NaN, which strtod accepts as text, fails both
    // comparisons and is refused.
    if (!(f >= low && f <= high))
    {
        char message[128];
        std::snprintf(message, sizeof message, "Please enter a number between %g and %g.", low,
                      high);
        status = UsageError("%s: %s", option, message);
        return false;
    }
    // Stored after the checks have passed, so a refused number leaves the caller's value as it
    // was.
    value = f;
    return true;
}

bool ParseChoice(const char* option, const std::string& text, int high, int& value, int& status)
{
    float f = 0;
    if (!ParseNumber(option, text, 0, high, f, status))
        return false;
    // The range check has already kept f between 0 and high, so the cast cannot overflow. "2" and
    // "2.0" pass, "1.5" does not.
    if (f != static_cast<float>(static_cast<int>(f)))
    {
        status = UsageError("%s: Please enter a whole number.", option);
        return false;
    }
    value = static_cast<int>(f);
    return true;
}

// 0 to go on, otherwise the exit status.
int ParseArguments(int argc, char** argv, COptions& o)
{
    // Names are gathered apart from options, so the two may be mixed in any order; their number is
    // checked after the loop.
    std::vector<std::string> names;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // A lone "-" is shorter than two characters and counts as a name. After "--" so does every
        // word, which allows file names that begin with a dash.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-')
        {
            names.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnd = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        std::string name = arg;
        // Splits "--scale=2" into the name "--scale" and the value "2". Words with a single dash
        // are not split.
        if (const std::size_t eq = arg.find('=');
            arg.rfind("--", 0) == 0 && eq != std::string::npos)
        {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto takeValue = [&](std::string& out)
        {
            if (inlineValue)
            {
                out = value;
                return true;
            }
            if (i + 1 >= argc)
                return false;
            // Moves the outer loop's index, captured by reference, so the value is not parsed
            // again as an argument. The word is taken whatever it starts with, which lets
            // "--floor-offset -2" work.
            out = argv[++i];
            return true;
        };
        static const char* const kWithValue[] = {
            "--as",    "--scale", "--smoothing-angle", "--extrusion-amount",
            "--sky",   "--floor", "--floor-offset",    "--rotate",
            "--mirror"};
        // Values are fetched before the option is acted on, so the branches below can use v
        // directly. An option with a value must be listed in kWithValue as well as handled below.
        bool needsValue = false;
        for (const char* option : kWithValue)
            needsValue = needsValue || name == option;
        std::string v;
        if (needsValue && !takeValue(v))
            return UsageError("option '%s' needs a value", name.c_str());
        if (!needsValue && inlineValue)
            return UsageError("option '%s' takes no value", name.c_str());

        int status = 0;
        if (name == "--help" || name == "-h")
        {
            std::fputs(kUsage, stdout);
            // Negative tells main to end with status 0. Later arguments are not looked at, but an
            // error in an earlier one has already been reported.
            return -1;
        }
        if (name == "--version")
        {
            std::printf("%s %s (Polyvane)\n", kProgram, MESHWRIGHT_VERSION);
            return -1;
        }
        if (name == "-v" || name == "--verbose")
            o.verbose = true;
        else if (name == "--info")
            o.info = true;
        else if (name == "--partial")
            o.partial = true;
        else if (name == "--reverse-normals")
            o.reverseNormals = true;
        else if (name == "--no-raw-groups")
            o.noRawGroups = true;
        else if (name == "--no-extrude")
            o.noExtrude = true;
        else if (name == "--smooth-all")
            o.smoothAll = true;
        else if (name == "--as")
        {
            // Checked during parsing, so a wrong format name is reported before a file is opened,
            // and main can look up the stored name again.
            if (!CMeshwrightDoc::FindWriterByName(v.c_str()))
                return UsageError("--as: unknown format '%s' (pov, inc, dxf, asc, nff, psb, raw, "
                                  "tpo, obj)",
                                  v.c_str());
            o.as = v;
        }
        else if (name == "--scale")
        {
            if (!ParseNumber("--scale", v, 0.001, 500, o.scale, status))
                return status;
            o.haveScale = true;
        }
        else if (name == "--smoothing-angle")
        {
            if (!ParseNumber("--smoothing-angle", v, 0, 180, o.angle, status))
                return status;
            o.haveAngle = true;
        }
        else if (name == "--extrusion-amount")
        {
            if (!ParseNumber("--extrusion-amount", v, 0.01, 100, o.amount, status))
                return status;
            o.haveAmount = true;
        }
        else if (name == "--sky")
        {
            if (!ParseChoice("--sky", v, 3, o.sky, status))
                return status;
        }
        else if (name == "--floor")
        {
            if (!ParseChoice("--floor", v, 6, o.floor, status))
                return status;
        }
        else if (name == "--floor-offset")
        {
            // The limits lie just inside the range of float, so an infinite offset is refused.
            if (!ParseNumber("--floor-offset", v, -3.4e38, 3.4e38, o.floorOffset, status))
                return status;
            o.haveFloorOffset = true;
        }
        else if (name == "--rotate")
        {
            std::string parts[3];
            std::size_t start = 0;
            for (int k = 0; k < 3; ++k)
            {
                const std::size_t comma = v.find(',', start);
                // The first two parts must be followed by a comma and the third must not. "10,20"
                // fails at the second part, "1,2,3,4" at the third.
                if ((k < 2) == (comma == std::string::npos))
                    return UsageError("--rotate: give three angles as X,Y,Z");
                // For "10,20,30" the commas are at 2 and 5, so the parts start at 0, 3 and 6.
                parts[k] = v.substr(start, k < 2 ? comma - start : std::string::npos);
                start = comma + 1;
            }
            for (int k = 0; k < 3; ++k)
                if (!ParseNumber("--rotate", parts[k], -360, 360, o.rotate[k], status))
                    return status;
            o.haveRotate = true;
        }
        else if (name == "--mirror")
        {
            // The length is tested first, so strchr sees a single real character; it would also
            // match the terminating zero of its string.
            if (v.size() != 1 || std::strchr("xyzXYZ", v[0]) == nullptr)
                return UsageError("--mirror: give x, y or z");
            // Stored in lower case because main compares with 'x' and 'y' and takes the rest as z.
            // The order of the options is kept, and repeats are too.
            o.mirrors.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(v[0]))));
        }
        else
            return UsageError("unknown option '%s'", arg.c_str());
    }
    // OUTPUT may be left out with --info alone, where printing the information is enough.
    if (names.empty() || names.size() > 2 || (names.size() == 1 && !o.info))
        return UsageError(names.size() > 2 ? "too many file names" : "give INPUT and OUTPUT");
    o.input = names[0];
    if (names.size() == 2)
        o.output = names[1];
    return 0;
}

// Compares the files themselves and not the spelling, so a link or another relative path to the
// input is recognised. An output that does not exist yet gives false, and the error code overload
// keeps this from throwing.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// Yields the key for the writer lookup: "TORUS.RAW" gives "raw". No dot is needed, and a name
// shorter than three characters is used whole.
std::string LastThreeLower(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}
} // namespace

int main(int argc, char** argv)
{
    COptions o;
    // Zero is false and falls through. A negative status means help or version was printed, which
    // counts as success; 2 is passed on.
    if (const int status = ParseArguments(argc, argv, o))
        return status < 0 ? 0 : status;

    // File types and names are settled before the document is made, so a usage error ends the run
    // with no file read or written.
    if (!CMeshwrightDoc::FindReader(o.input.c_str()))
        return UsageError("%s: Unsupported file type of %s", o.input.c_str(),
                          LastThreeLower(o.input).c_str());
    const CWriterRow* writer = nullptr;
    if (!o.output.empty())
    {
        // An explicit --as wins over the ending of the name, so "--as raw" can write to a file
        // called "model.txt".
        writer = o.as.empty() ? CMeshwrightDoc::FindWriterByName(LastThreeLower(o.output).c_str())
                              : CMeshwrightDoc::FindWriterByName(o.as.c_str());
        if (!writer)
            return UsageError("%s: cannot tell the output format; end the name with one of "
                              "pov, inc, dxf, asc, nff, psb, raw, tpo, obj, or use --as",
                              o.output.c_str());
        if (SameFile(o.input, o.output))
            return UsageError("%s: OUTPUT is INPUT; the input file is never overwritten",
                              o.output.c_str());
    }

    // Declared before the document, which keeps a pointer to it, so that it is destroyed after the
    // document.
    CConsoleUi ui(o.verbose);
    CMeshwrightDoc doc;
    doc.SetUserInterface(&ui);
    // These settings affect how the file is read, so they have to be in place before
    // OnOpenDocument.
    if (o.noExtrude)
        doc.m_extrude2dPolylines = 0;
    if (o.haveAmount)
        doc.m_extrusionAmount = o.amount;
    if (o.haveAngle)
        doc.m_smoothingAngle = o.angle;
    if (o.reverseNormals)
        doc.m_normalsInOrder = 0;

    if (!doc.OnOpenDocument(o.input.c_str()))
        return 1;
    // Opening can succeed and still report errors. The result is noted here, before later steps
    // can add errors of their own.
    const bool readFailed = doc.ErrorCount() > 0;

    // The axes are turned in a fixed order, x, y, z, because rotations about different axes do not
    // commute. An angle of zero is skipped.
    if (o.haveRotate)
    {
        if (o.rotate[0] != 0)
            doc.RotateX(o.rotate[0], false);
        if (o.rotate[1] != 0)
            doc.RotateY(o.rotate[1], false);
        if (o.rotate[2] != 0)
            doc.RotateZ(o.rotate[2], false);
    }
    for (char axis : o.mirrors)
    {
        if (axis == 'x')
            doc.MirrorX(true);
        else if (axis == 'y')
            doc.MirrorY(true);
        else
            doc.MirrorZ(true);
    }
    if (o.smoothAll)
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
            if (C3dGroup* group = doc.m_groups.GetAt(g))
                group->m_smooth = 1;
    // Has to come before the floor code below, which converts offsets with m_outputScale.
    if (o.haveScale)
        doc.m_outputScale = o.scale;
    if (o.noRawGroups)
        doc.m_rawGroups = 0;
    if (o.sky >= 0)
        doc.m_skyType = static_cast<short>(o.sky);
    if (o.floor >= 0)
    {
        // The floor comes after rotation, mirroring and scaling, since its default height is taken
        // from the model as it will be written.
        doc.m_floorType = static_cast<short>(o.floor);
        float offset = o.floorOffset;
        if (!o.haveFloorOffset)
        {
            doc.ComputeRange(); // the lowest point, in output units
            offset = doc.m_minY * doc.m_outputScale;
        }
        // The document keeps the offset in model units. With a scale of 2, a given offset of 5 is
        // stored as 2.5; without one, a lowest point of -3 becomes -6 above and is stored as -3
        // again.
        doc.m_floorOffset = offset / doc.m_outputScale;
    }
    else if (o.haveFloorOffset)
        doc.m_floorOffset = o.floorOffset / doc.m_outputScale;

    // Printed after the changes above, so it describes the changed model, and before the error
    // check, so it appears even when reading reported errors.
    if (o.info)
        std::printf("%s\n", doc.InformationText().c_str());

    // Without --partial a reading error ends the run before the output file is touched.
    if (readFailed && !o.partial)
    {
        if (!o.output.empty())
            std::fprintf(stderr,
                         "%s: %s: not written because reading reported an error "
                         "(--partial writes what was read)\n",
                         kProgram, o.output.c_str());
        return 1;
    }
    if (writer)
    {
        // With --partial the count may already be above zero, so just an increase means that
        // writing failed. After two reading errors before is 2, and a count still at 2 is a good
        // write.
        const int before = doc.ErrorCount();
        if (!doc.SaveWith(o.output.c_str(), *writer, true) || doc.ErrorCount() > before)
            return 1;
    }
    // A partial file that was written without trouble still ends with 1, so a script can tell that
    // the input was not read completely.
    return readFailed ? 1 : 0;
}
