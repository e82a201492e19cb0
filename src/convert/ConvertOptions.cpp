#include "convert/ConvertOptions.h"

#include "document/CMeshwrightDoc.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kProgram = "meshwright-convert";

namespace
{
const char* const kUsageHead =
    "Usage: meshwright-convert [options] INPUT OUTPUT\n"
    "       meshwright-convert --info [options] INPUT [OUTPUT]\n"
    "\n"
    "Converts a 3D polygon model. INPUT is read by its last three characters:\n"
    "  geo (AOFF), dxf (AutoCAD DXF), 3ds (3D Studio), nff, raw, tpo (TPOLY), obj (Wavefront),\n"
    "  stl, ply.\n"
    "OUTPUT is written by its last three characters, or by --as:\n"
    "  pov (POV-Ray 2.2 scene), inc (POV-Ray include), dxf, asc (3D Studio ASCII), nff,\n"
    "  psb (PovSB), raw, tpo, obj, stl, ply.\n";

const char* const kUsageTail = "Exit status: 0 converted, 1 an error was reported while reading or "
                               "writing,\n2 usage error.\n";

// Any finite 32-bit float: the floor offset has no range of its own.
constexpr CValueRange kAnyFloat{-3.4e38f, 3.4e38f};

const char* const kWriterNames = "pov inc dxf asc nff psb raw tpo obj stl ply";

std::vector<COptionRow> MakeTable()
{
    using O = CConvertOptions;
    using V = COptionValue;
    return {
        {.name = "--no-extrude",
         .help = "do not extrude 2D DXF polylines",
         .section = "Reading:",
         .set =
             [](O& o, const V&)
         {
             o.noExtrude = true;
             return 0;
         }},
        {.name = "--extrusion-amount",
         .argument = "H",
         .range = &kExtrusionAmountRange,
         .help = "height of extruded DXF polylines ({range}, default 1)",
         .set =
             [](O& o, const V& v)
         {
             o.amount = v.numbers[0];
             o.haveAmount = true;
             return 0;
         }},
        {.name = "--smoothing-angle",
         .argument = "A",
         .range = &kSmoothingAngleRange,
         .help = "smoothing angle in degrees ({range}, default 70)",
         .set =
             [](O& o, const V& v)
         {
             o.angle = v.numbers[0];
             o.haveAngle = true;
             return 0;
         }},
        {.name = "--reverse-normals",
         .help = "take polygon corners in reverse order for normals",
         .set =
             [](O& o, const V&)
         {
             o.reverseNormals = true;
             return 0;
         }},
        {.name = "--rotate",
         .argument = "X,Y,Z",
         .range = &kRotationRange,
         .count = 3,
         .countText = "three angles",
         .help = "rotate about x, then y, then z (degrees, {range})",
         .section = "Changing the model (in this order):",
         .set =
             [](O& o, const V& v)
         {
             for (int k = 0; k < 3; ++k)
                 o.rotate[k] = v.numbers[k];
             o.haveRotate = true;
             return 0;
         }},
        {.name = "--mirror",
         .argument = "x|y|z",
         .choices = "x y z",
         .help = "mirror across an axis; repeatable, applied in order",
         .set =
             [](O& o, const V& v)
         {
             if (v.text.size() != 1 || std::strchr("xyzXYZ", v.text[0]) == nullptr)
                 return UsageError("--mirror: give x, y or z");
             o.mirrors.push_back(
                 static_cast<char>(std::tolower(static_cast<unsigned char>(v.text[0]))));
             return 0;
         }},
        {.name = "--smooth-all",
         .help = "mark every group smooth",
         .set =
             [](O& o, const V&)
         {
             o.smoothAll = true;
             return 0;
         }},
        {.name = "--as",
         .argument = "FORMAT",
         .choices = kWriterNames,
         .help = "write with this writer whatever OUTPUT is called",
         .section = "Writing:",
         .set =
             [](O& o, const V& v)
         {
             if (!CMeshwrightDoc::FindWriterByName(v.text.c_str()))
                 return UsageError("--as: unknown format '%s' (pov, inc, dxf, asc, nff, psb, raw, "
                                   "tpo, obj, stl, ply)",
                                   v.text.c_str());
             o.as = v.text;
             return 0;
         }},
        {.name = "--scale",
         .argument = "S",
         .range = &kOutputScaleRange,
         .help = "output scale ({range}; default: the model's own size)",
         .set =
             [](O& o, const V& v)
         {
             o.scale = v.numbers[0];
             o.haveScale = true;
             return 0;
         }},
        {.name = "--no-raw-groups",
         .help = "RAW output without group-name lines",
         .set =
             [](O& o, const V&)
         {
             o.noRawGroups = true;
             return 0;
         }},
        {.name = "--sky",
         .argument = "N",
         .range = &kSkyTypeRange,
         .whole = true,
         .choices = "0 1 2 3",
         .help = "POV-Ray sky: 0 none, 1 blue, 2 lightning, 3 star field",
         .set =
             [](O& o, const V& v)
         {
             o.sky = static_cast<int>(v.numbers[0]);
             return 0;
         }},
        {.name = "--floor",
         .argument = "N",
         .range = &kFloorTypeRange,
         .whole = true,
         .choices = "0 1 2 3 4 5 6",
         .help = "POV-Ray floor: 0 none, 1 checker, 2 jade, 3 white marble,\n4 wood, 5 water, "
                 "6 specled",
         .set =
             [](O& o, const V& v)
         {
             o.floor = static_cast<int>(v.numbers[0]);
             return 0;
         }},
        {.name = "--floor-offset",
         .argument = "Y",
         .range = &kAnyFloat,
         .help = "floor height in output units (default: the lowest point)",
         .set =
             [](O& o, const V& v)
         {
             o.floorOffset = v.numbers[0];
             o.haveFloorOffset = true;
             return 0;
         }},
        {.name = "--partial",
         .help = "write what was read even when reading reported an error",
         .set =
             [](O& o, const V&)
         {
             o.partial = true;
             return 0;
         }},
        {.name = "--info",
         .help = "print the model information to standard output",
         .section = "Other:",
         .set =
             [](O& o, const V&)
         {
             o.info = true;
             return 0;
         }},
        {.name = "--verbose",
         .alias = "-v",
         .help = "progress messages on standard error",
         .set =
             [](O& o, const V&)
         {
             o.verbose = true;
             return 0;
         }},
        {.name = "--help",
         .alias = "-h",
         .aliasHidden = true,
         .set =
             [](O&, const V&)
         {
             std::fputs(HelpText().c_str(), stdout);
             return kOptionsDone;
         }},
        {.name = "--version",
         .set =
             [](O&, const V&)
         {
             std::printf("%s %s (Polyvane)\n", kProgram, MESHWRIGHT_VERSION);
             return kOptionsDone;
         }},
    };
}

const COptionRow* FindRow(const std::string& name)
{
    for (const COptionRow& row : OptionTable())
        if (name == row.name || (row.alias && name == row.alias))
            return &row;
    return nullptr;
}

std::string RangeText(const CValueRange& range)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", static_cast<double>(range.low),
                  static_cast<double>(range.high));
    return text;
}

// The row's help with {range} filled in and each line feed followed by the help column's indent.
std::string HelpOf(const COptionRow& row, const std::string& indent)
{
    std::string text;
    for (const char* p = row.help; *p; ++p)
    {
        if (std::strncmp(p, "{range}", 7) == 0 && row.range)
        {
            text += RangeText(*row.range);
            p += 6;
        }
        else if (*p == '\n')
            text += "\n" + indent;
        else
            text += *p;
    }
    return text;
}

std::string Label(const COptionRow& row)
{
    std::string label = row.alias && !row.aliasHidden ? std::string(row.alias) + ", " : "";
    label += row.name;
    if (row.argument)
        label += std::string(" ") + row.argument;
    return label;
}

// The numbers of a row with a range: `count` of them, separated by commas.
int TakeNumbers(const COptionRow& row, COptionValue& v)
{
    std::string parts[4];
    std::size_t start = 0;
    for (int k = 0; k < row.count; ++k)
    {
        const std::size_t comma = v.text.find(',', start);
        if ((k + 1 < row.count) == (comma == std::string::npos))
            return UsageError("%s: give %s as %s", row.name, row.countText, row.argument);
        parts[k] = v.text.substr(start, k + 1 < row.count ? comma - start : std::string::npos);
        start = comma + 1;
    }
    for (int k = 0; k < row.count; ++k)
    {
        if (const int status = ParseNumber(row.name, parts[k], *row.range, v.numbers[k]))
            return status;
        if (row.whole && v.numbers[k] != static_cast<float>(static_cast<int>(v.numbers[k])))
            return UsageError("%s: Please enter a whole number.", row.name);
    }
    return 0;
}
} // namespace

const std::vector<COptionRow>& OptionTable()
{
    static const std::vector<COptionRow> table = MakeTable();
    return table;
}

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

int ParseNumber(const char* option, const std::string& text, const CValueRange& range, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == begin || *end != '\0' || text.empty())
        return UsageError("%s: Please enter a number.", option);
    const float f = static_cast<float>(v);
    if (!(f >= range.low && f <= range.high))
        return UsageError("%s: Please enter a number between %g and %g.", option,
                          static_cast<double>(range.low), static_cast<double>(range.high));
    value = f;
    return 0;
}

std::string HelpText()
{
    constexpr std::size_t kColumn = 25; // where the help of an option starts, after two blanks
    const std::string indent(kColumn + 2, ' ');
    std::string text = std::string(kUsageHead) + "\n";
    const std::vector<COptionRow>& table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        const COptionRow& row = table[i];
        if (row.section)
            text += std::string(row.section) + "\n";
        std::string label = Label(row);
        while (!row.help && i + 1 < table.size() && !table[i + 1].help && !table[i + 1].section)
            label += ", " + Label(table[++i]);
        text += "  " + label;
        if (row.help)
        {
            if (label.size() < kColumn)
                text += std::string(kColumn - label.size(), ' ');
            else
                text += "\n" + indent;
            text += HelpOf(row, indent);
        }
        text += "\n";
    }
    return text + "\n" + kUsageTail;
}

int ParseArguments(int argc, char** argv, CConvertOptions& o)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-')
        {
            o.names.push_back(arg);
            continue;
        }
        if (arg == "--")
        {
            optionsEnd = true;
            continue;
        }
        std::string name = arg;
        COptionValue v;
        bool inlineValue = false;
        if (const std::size_t eq = arg.find('=');
            arg.rfind("--", 0) == 0 && eq != std::string::npos)
        {
            name = arg.substr(0, eq);
            v.text = arg.substr(eq + 1);
            inlineValue = true;
        }
        const COptionRow* row = FindRow(name);
        if (!row)
            return UsageError("unknown option '%s'", arg.c_str());
        v.option = row->name;
        if (row->argument && !inlineValue)
        {
            if (i + 1 >= argc)
                return UsageError("option '%s' needs a value", name.c_str());
            v.text = argv[++i];
        }
        if (!row->argument && inlineValue)
            return UsageError("option '%s' takes no value", name.c_str());
        if (row->range)
            if (const int status = TakeNumbers(*row, v))
                return status;
        if (const int status = row->set(o, v))
            return status;
    }
    const std::vector<std::string>& names = o.names;
    if (names.empty() || names.size() > 2 || (names.size() == 1 && !o.info))
        return UsageError(names.size() > 2 ? "too many file names" : "give INPUT and OUTPUT");
    o.input = names[0];
    if (names.size() == 2)
        o.output = names[1];
    return 0;
}
