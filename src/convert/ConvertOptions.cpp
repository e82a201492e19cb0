/*
 * Turns the command line into a CConvertOptions and makes the texts that describe it. One table
 * holds a row for each option with its name, argument, range, help and setter; ParseArguments
 * finds the row of a word, checks its numbers and calls the setter, and the help text is made from
 * the same rows. A setter returns 0 to go on and another status to stop, which is passed up
 * unchanged. Rules between options are checked after the last word, since options may come in any
 * order. The table and the name lists are built at first use and kept for the program's life.
 */
#include "convert/ConvertOptions.h"

#include "document/ModelFile.h"
#include "formats/Formats.h"
#include "model/MeshPlacement.h"
#include "model/Tables.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <strings.h>

const char* const kProgram = "meshwright-convert";

// The forms stand without the program's name, because the help and the manual page each put it in
// front in their own way.
const char* const kConvertSynopsis[5] = {
    "[options] INPUT OUTPUT",
    "[options] --to FORMAT [--output-dir DIR] INPUT...",
    "--info [--json] [options] INPUT [OUTPUT]",
    "--check [options] INPUT [OUTPUT]",
    "--thumbnail SIZE INPUT OUTPUT.png",
};

namespace
{
// Entries "name (what it is)" joined by commas and ended by a full stop, as indented lines of
// at most 90 characters; a row may start a line of its own.
class CFormatLines
{
public:
    void Add(const char* name, const char* help, bool newLine)
    {
        std::string entry = name;
        if (help)
            entry += std::string(" (") + help + ")";
        // Besides the entry, 2 characters go to the ", " before it and 1 to the comma or full stop
        // that will follow. A line of 70 takes an entry of 17 (70 + 2 + 17 + 1 = 90), while one of
        // 18 starts a new line. An entry too long for any line gets a line of its own, as an empty
        // line is not broken.
        if (!m_line.empty() && (newLine || m_line.size() + 2 + entry.size() + 1 > kWidth))
            Break();
        m_line += (m_line.empty() ? "  " : ", ") + entry;
    }
    // The line still being filled is not in m_text yet, so it is added here with the closing full
    // stop.
    std::string Lines() const { return m_text + m_line + ".\n"; }

private:
    static constexpr std::size_t kWidth = 90;
    void Break()
    {
        // A line is broken only when another entry is about to follow, hence the comma at its end.
        m_text += m_line + ",\n";
        m_line.clear();
    }
    std::string m_text, m_line;
};
} // namespace

// The format lists come from the format table, so a new reader or writer appears here by itself.
// Their lines begin with two blanks, by which the manual page tells them from running text. The
// text is put together once, and the reference stays valid afterwards.
const std::string& ConvertDescription()
{
    static const std::string text = []
    {
        CFormatLines readers, writers;
        for (const CReaderRow* row : ReadersAsListed())
            readers.Add(row->extension, row->texts.help, row->texts.helpLine);
        for (const CWriterRow* row : WritersAsListed())
            writers.Add(row->name, row->texts.help, row->texts.helpLine);
        // The picture output is not taken from the table of writers, so it is added by hand here
        // and in OutputNames.
        writers.Add("png", "a picture", false);
        return "Converts a 3D polygon model. INPUT is read by its last three characters (four "
               "for gltf),\nor by --from:\n" +
               readers.Lines() + "OUTPUT is written by the same rule, or by --as:\n" +
               writers.Lines() +
               "An INPUT of - is standard input (give --from), an OUTPUT of - standard output "
               "(give --as).\nWith --to, every name is an INPUT, written as DIR/NAME.FORMAT "
               "(beside it by default).\n";
    }();
    return text;
}

// Has to agree with what the code returns: the 2 comes from UsageError, the 1 of a batch from
// RunBatch. The closing newline is needed, as the manual page sets its next heading right after
// this text.
const char* const kConvertExitStatus =
    "Exit status: 0 converted, 1 an error was reported while reading or writing (or --check\n"
    "found a model that is not closed and consistently oriented), 2 usage error.\n";

namespace
{
// Any finite 32-bit float: the floor offset has no range of its own.
constexpr CValueRange kAnyFloat{-3.4e38f, 3.4e38f};
constexpr CValueRange kJobsRange{1.0f, 1024.0f};
constexpr CValueRange kThumbnailRange{1.0f, 4096.0f};
constexpr int kMaxPictureSide = 16384;
constexpr CValueRange kWeldRange{0.0f, 3.4e38f};
// Both ends of a range are allowed values, so this one lets 0 through; the setters of --simplify
// and --simplify-error refuse it themselves.
constexpr CValueRange kRatioRange{0.0f, 1.0f};
// The upper end stays below 2147483647 because TakeNumbers converts the value of a whole-number
// option to int.
constexpr CValueRange kTrianglesRange{1.0f, 2e9f};
constexpr CValueRange kFitRange{0.0f, 3.4e38f};
constexpr CValueRange kDracoRange{0.0f, 10.0f};
// Used when --draco is given without a level; the option's help states the same number.
constexpr int kDracoDefaultLevel = 7;
const char* const kUnitNames = "mm cm m in ft";

// MetresPerUnit gives 0 for a name it does not know, which is the whole test here. `to` is changed
// only when the unit is accepted.
int TakeUnit(const COptionValue& v, std::string& to)
{
    if (MetresPerUnit(v.text.c_str()) == 0)
        return UsageError("%s: give mm, cm, m, in or ft", v.option);
    to = v.text;
    return 0;
}

// "WxH", each a whole number of pixels; 0, or the usage error.
int TakeSize(const COptionValue& v, int& width, int& height)
{
    int w = 0, h = 0, used = 0;
    // %n stores how many characters were read and does not count in the result, so 2 means both
    // numbers were found. Comparing it with the length refuses trailing text: "800x600" reads 7 of
    // 7 characters, "800x600px" reads 7 of 9. The caller's width and height keep their values
    // unless both are in range.
    if (std::sscanf(v.text.c_str(), "%dx%d%n", &w, &h, &used) != 2 ||
        used != static_cast<int>(v.text.size()) || w < 1 || h < 1 || w > kMaxPictureSide ||
        h > kMaxPictureSide)
        return UsageError("%s: give the size as WxH, each 1 to %d pixels", v.option,
                          kMaxPictureSide);
    width = w;
    height = h;
    return 0;
}

// Counts the bytes that begin a UTF-8 character. Continuation bytes have the bits 10 at the top
// and are passed over, so an e with an acute accent, the bytes C3 A9, counts as one.
int CountCharacters(const std::string& utf8)
{
    int n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A table row by its name, case ignored, or by its number; -1 when neither.
int FindRowOf(const std::string& text, int count, const char* (*name)(int))
{
    // Text made of digits alone is a row number and is not looked up as a name. Empty text would
    // pass the digit test too, so it is excluded first.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
    {
        // More than four digits are taken as `count`, which the next line refuses, so strtol is
        // not given a number too large for it. Base 10 makes "007" row 7.
        const long row = text.size() <= 4 ? std::strtol(text.c_str(), nullptr, 10) : count;
        return row < count ? static_cast<int>(row) : -1;
    }
    for (int i = 0; i < count; ++i)
        if (strcasecmp(text.c_str(), name(i)) == 0)
            return i;
    return -1;
}

// ColorName and TextureName give the two tables the same function type, so that FindRowOf,
// NameList and ListTable can work on either.
const char* ColorName(int i)
{
    return ColorTable[i].name;
}

const char* TextureName(int i)
{
    return TextureTable[i];
}

// "#RRGGBB", "#RGB", a colour table row by name or number, or "none" for a transparent ground.
int TakeBackground(const COptionValue& v, CConvertOptions& o)
{
    // Both marks are set anew each time, so that a colour given after "none" makes the ground
    // opaque again.
    o.haveBackground = true;
    o.transparentBackground = false;
    const std::string& text = v.text;
    if (strcasecmp(text.c_str(), "none") == 0 || strcasecmp(text.c_str(), "transparent") == 0)
    {
        o.transparentBackground = true;
        return 0;
    }
    if (!text.empty() && text[0] == '#' && (text.size() == 4 || text.size() == 7) &&
        text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
    {
        // Six digits hold two for each channel. With three, each digit stands for itself doubled,
        // which is a multiplication by 17: "#F80" gives 255, 136 and 0, the same as "#FF8800".
        const unsigned long value = std::strtoul(text.c_str() + 1, nullptr, 16);
        if (text.size() == 7)
            o.background = {static_cast<int>(value >> 16 & 0xFF),
                            static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value & 0xFF)};
        else
            o.background = {static_cast<int>((value >> 8 & 0xF) * 17),
                            static_cast<int>((value >> 4 & 0xF) * 17),
                            static_cast<int>((value & 0xF) * 17)};
        return 0;
    }
    // Text that starts with # but is not well formed also ends up here, and is refused unless a
    // row has that name.
    const int row = FindRowOf(text, kColorCount, ColorName);
    if (row < 0)
        return UsageError("%s: give #RRGGBB, a colour of --list-colors, or none", v.option);
    o.background = GroupPenColor(static_cast<short>(row));
    return 0;
}

// Names blank-separated, kept for the program's life: the table points at them.
const char* Join(const std::vector<const char*>& names)
{
    // The returned pointers reach into these strings, and a short string may keep its characters
    // inside the object itself, so moving one would leave its pointer dangling. A list is added at
    // each call, which is why callers keep the result instead of asking again.
    static std::deque<std::string> lists; // grows without moving what it holds
    std::string list;
    for (const char* name : names)
    {
        if (!list.empty())
            list += ' ';
        list += name;
    }
    return lists.emplace_back(std::move(list)).c_str();
}

// The names of a table, blank-separated, for the shell completion.
const char* NameList(int count, const char* (*name)(int))
{
    std::vector<const char*> names;
    for (int i = 0; i < count; ++i)
        names.push_back(name(i));
    return Join(names);
}

// Prints the row numbers that FindRowOf accepts in place of the names.
void ListTable(int count, const char* (*name)(int))
{
    for (int i = 0; i < count; ++i)
        std::printf("%d %s\n", i, name(i));
}

// The change is for the groups of the last --group; 0, or the usage error's status.
int AddGroupChange(CConvertOptions& o, const char* option, CGroupChange change)
{
    // A change belongs to the --group before it on the command line, so there has to be one. In
    // "--group A --color Red --group B --smooth" the colour goes to A and the smoothing to B.
    if (o.groups.empty())
        return UsageError("%s: choose the groups first with --group NAME", option);
    o.groups.back().changes.push_back(std::move(change));
    return 0;
}

// One of the blank-separated names into `to`; 0, or the usage error.
int TakeFormat(const COptionValue& v, const char* names, std::string& to)
{
    // Blanks at both ends let a whole word be found by searching for it between blanks: "ob" does
    // not match " obj ". A value containing a blank is refused, since two neighbouring names would
    // otherwise match as one. The comparison minds case.
    const std::string list = std::string(" ") + names + " ";
    if (v.text.empty() || v.text.find(' ') != std::string::npos ||
        list.find(" " + v.text + " ") == std::string::npos)
    {
        return UsageError("%s: unknown format '%s' (%s)", v.option, v.text.c_str(),
                          ShownList(names).c_str());
    }
    to = v.text;
    return 0;
}

// A colour or texture for the selected groups, by name or row; 0, or the usage error.
int TakeTableRow(CConvertOptions& o, const COptionValue& v, CGroupChange::CKind kind, int count,
                 const char* (*name)(int), const char* what)
{
    // The names and the count have to belong to the same table, as the row found is stored without
    // a further check.
    const int row = FindRowOf(v.text, count, name);
    if (row < 0)
        return UsageError("%s: unknown %s '%s' (--list-%ss lists them)", v.option, what,
                          v.text.c_str(), kind == CGroupChange::kColor ? "color" : "texture");
    // `kind` tells later code which table the row number refers to.
    return AddGroupChange(o, v.option, {.kind = kind, .index = static_cast<short>(row)});
}

// Returns 0 so that a setter can store its value, raise the mark and finish in one statement.
int Flag(bool& flag)
{
    flag = true;
    return 0;
}

// In the order of --help and the manual page: a new option goes under the heading (`.section`)
// of the rows it belongs with.
std::vector<COptionRow> MakeTable()
{
    using O = CConvertOptions;
    using V = COptionValue;
    using G = CGroupChange;
    // A row's .choices serve the shell completion and are not checked by the parser, so a setter
    // has to refuse what it does not take. A row's .range is checked before the setter runs, which
    // can therefore use v.numbers directly. An option given twice runs its setter twice: the later
    // value replaces the earlier one unless the setter appends, as those of --mirror and --group
    // do.
    return {
        {.name = "--from",
         .argument = "FORMAT",
         .choices = ReaderNames(),
         .help = "read with this reader whatever INPUT is called",
         .section = "Reading:",
         .set = [](O& o, const V& v) { return TakeFormat(v, ReaderNames(), o.from); }},
        {.name = "--no-extrude",
         .help = "do not extrude 2D DXF polylines",
         .set = [](O& o, const V&) { return Flag(o.noExtrude); }},
        {.name = "--extrusion-amount",
         .argument = "H",
         .range = &kExtrusionAmountRange,
         .help = "height of extruded DXF polylines ({range}, default 1) where a\n"
                 "LWPOLYLINE gives no thickness; LWPOLYLINE arcs become segments\n"
                 "that stray from the arc by at most 1/1000 of its radius (longer\n"
                 "ones where an outline's arcs would add more than 1024 points)",
         .set =
             [](O& o, const V& v)
         {
             // The mark is kept beside the number, so that a value equal to the default can still
             // be told from no value at all.
             o.amount = v.numbers[0];
             return Flag(o.haveAmount);
         }},
        {.name = "--smoothing-angle",
         .argument = "A",
         .range = &kSmoothingAngleRange,
         .help = "smoothing angle in degrees ({range}, default 70)",
         .set =
             [](O& o, const V& v)
         {
             o.angle = v.numbers[0];
             return Flag(o.haveAngle);
         }},
        {.name = "--reverse-normals",
         .help = "take polygon corners in reverse order for normals",
         .set = [](O& o, const V&) { return Flag(o.reverseNormals); }},
        {.name = "--nff-solids",
         .argument = "N",
         .range = &kNffSolidSegmentsRange,
         .whole = true,
         .help = "segments around NFF spheres and cones (3 to 256, default 16;\n"
                 "0 reads them past)",
         .set =
             [](O& o, const V& v)
         {
             // One range cannot express "0, or 3 to 256", so the two values in the gap are refused
             // here.
             const int n = static_cast<int>(v.numbers[0]);
             if (n == 1 || n == 2)
                 return UsageError("--nff-solids: give 0, or 3 to 256 segments");
             o.nffSolids = n;
             return 0;
         }},
        {.name = "--obj-materials",
         .argument = "on|off",
         .choices = "on off",
         .help = "colours from OBJ materials and vertex colours (default on)",
         .set =
             [](O& o, const V& v)
         {
             if (v.text != "on" && v.text != "off")
                 return UsageError("--obj-materials: give on or off");
             o.objMaterials = v.text == "on" ? 1 : 0;
             return 0;
         }},
        {.name = "--attributes",
         .argument = "on|off",
         .choices = "on off",
         .help = "materials, textures, texture coordinates, normals and vertex\n"
                 "colours as the file has them (default on); off: positions and\n"
                 "palette colours only, as older versions wrote",
         .set =
             [](O& o, const V& v)
         {
             if (v.text != "on" && v.text != "off")
                 return UsageError("--attributes: give on or off");
             o.attributes = v.text == "on" ? 1 : 0;
             return 0;
         }},
        {.name = "--dxf-blocks",
         .argument = "RULE",
         .choices = "placed in-place",
         .help = "DXF blocks: placed where each INSERT puts them (default), or\n"
                 "in-place: drawn once where defined, INSERT adding nothing",
         .set =
             [](O& o, const V& v)
         {
             if (v.text != "placed" && v.text != "in-place")
                 return UsageError("--dxf-blocks: give placed or in-place");
             o.dxfBlocksInPlace = v.text == "in-place" ? 1 : 0;
             return 0;
         }},
        {.name = "--up",
         .argument = "y|z",
         .choices = "y z",
         .help = "the model's up axis; z turns it -90 degrees about x (default y)",
         .section = "Changing the model (in this order):",
         .set =
             [](O& o, const V& v)
         {
             if (v.text != "y" && v.text != "z")
                 return UsageError("--up: give y or z");
             o.upZ = v.text == "z";
             return 0;
         }},
        {.name = "--rotate",
         .argument = "X,Y,Z",
         .range = &kRotationRange,
         .count = 3,
         .countText = "three angles",
         .help = "rotate about x, then y, then z (degrees, {range})",
         .set =
             [](O& o, const V& v)
         {
             // TakeNumbers has made sure that there are exactly three angles, in the order x, y,
             // z.
             for (int k = 0; k < 3; ++k)
                 o.rotate[k] = v.numbers[k];
             return Flag(o.haveRotate);
         }},
        {.name = "--mirror",
         .argument = "x|y|z",
         .choices = "x y z",
         .help = "mirror across an axis; repeatable, applied in order",
         .set =
             [](O& o, const V& v)
         {
             // The length is tested first: strchr also finds the terminating zero of its string,
             // so an empty value would otherwise count as an axis.
             if (v.text.size() != 1 || std::strchr("xyzXYZ", v.text[0]) == nullptr)
                 return UsageError("--mirror: give x, y or z");
             // Stored in lower case, so later code has three letters to tell apart. tolower needs
             // an unsigned char value, hence the inner cast. Repeated axes are kept, each as a
             // mirroring of its own.
             o.mirrors.push_back(
                 static_cast<char>(std::tolower(static_cast<unsigned char>(v.text[0]))));
             return 0;
         }},
        {.name = "--smooth-all",
         .help = "mark every group smooth",
         .set = [](O& o, const V&) { return Flag(o.smoothAll); }},
        {.name = "--group",
         .argument = "NAME",
         .help = "the options below change the groups of this name or shell pattern\n"
                 "('Part*', '*' for all); it must select at least one group",
         .section = "Changing groups (after the model, in the order given):",
         .set =
             [](O& o, const V& v)
         {
             // Starts an entry with an empty list of changes, which AddGroupChange fills. The name
             // is not looked up here, since no model has been read yet.
             o.groups.push_back({v.text, {}});
             return 0;
         }},
        {.name = "--color",
         .argument = "NAME|INDEX",
         .choices = NameList(kColorCount, ColorName),
         .help = "colour by name (case ignored) or row, see --list-colors",
         .set = [](O& o, const V& v)
         { return TakeTableRow(o, v, G::kColor, kColorCount, ColorName, "colour"); }},
        {.name = "--texture",
         .argument = "NAME|INDEX",
         .choices = NameList(kTextureCount, TextureName),
         .help = "texture by name (case ignored) or row, see --list-textures",
         .set = [](O& o, const V& v)
         { return TakeTableRow(o, v, G::kTexture, kTextureCount, TextureName, "texture"); }},
        {.name = "--smooth",
         .help = "smooth the groups",
         .set = [](O& o, const V& v) { return AddGroupChange(o, v.option, {.kind = G::kSmooth}); }},
        {.name = "--no-smooth",
         .help = "do not smooth the groups",
         .set = [](O& o, const V& v)
         { return AddGroupChange(o, v.option, {.kind = G::kNoSmooth}); }},
        {.name = "--ignore",
         .help = "leave the groups out; the rest is centred and sized anew",
         .set = [](O& o, const V& v) { return AddGroupChange(o, v.option, {.kind = G::kIgnore}); }},
        {.name = "--rename",
         .argument = "NEW",
         .help = "rename the one group selected; characters other than ASCII\n"
                 "letters and digits become _",
         .set =
             [](O& o, const V& v)
         {
             // The limit is in characters and not in bytes, so a name with accented letters may
             // take more bytes than the limit says.
             if (CountCharacters(v.text) > kGroupNameMaxChars)
                 return UsageError("--rename: Please enter no more than %d characters.",
                                   kGroupNameMaxChars);
             return AddGroupChange(o, v.option, {.kind = G::kRename, .name = v.text});
         }},
        {.name = "--weld",
         .argument = "TOL",
         .range = &kWeldRange,
         .help = "make vertices no farther apart than TOL (the model's own units) one;\n"
                 "0 welds identical ones; polygons left with a repeated corner go",
         .section = "Preparing the mesh (after the changes above, in this order):",
         .set =
             [](O& o, const V& v)
         {
             // Here 0 is a proper value, meaning that identical vertices are joined, so it is not
             // refused as it is for --simplify.
             o.prepare.weld = v.numbers[0];
             return 0;
         }},
        {.name = "--repair",
         .help = "drop duplicate and zero-area polygons, turn every surface one way\n"
                 "and closed surfaces outward",
         .set = [](O& o, const V&) { return Flag(o.prepare.repair); }},
        {.name = "--simplify",
         .argument = "RATIO",
         .range = &kRatioRange,
         .help = "keep this share of the triangles (over 0, up to 1), group by group,\n"
                 "their borders kept",
         .set =
             [](O& o, const V& v)
         {
             // The range includes its lower end, so 0 has to be refused separately.
             if (!(v.numbers[0] > 0))
                 return UsageError("--simplify: give a share over 0, up to 1");
             // A share of exactly 1 is accepted, and the check against --target-triangles in
             // ParseArguments treats it as no limit.
             o.prepare.simplify.ratio = v.numbers[0];
             return 0;
         }},
        {.name = "--target-triangles",
         .argument = "N",
         .range = &kTrianglesRange,
         .whole = true,
         .help = "simplify to about N triangles over the whole model",
         .set =
             [](O& o, const V& v)
         {
             // The number comes as a float, which holds whole numbers exactly up to 16777216;
             // larger counts are rounded to a near one, within the "about N" of the help.
             o.prepare.simplify.targetTriangles = static_cast<long long>(v.numbers[0]);
             return 0;
         }},
        {.name = "--simplify-error",
         .argument = "E",
         .range = &kRatioRange,
         .help = "simplify as far as an error of E times the model's extent allows\n"
                 "(with --simplify or --target-triangles: whichever stops first)",
         .set =
             [](O& o, const V& v)
         {
             // Again 0 lies within the range and is refused here.
             if (!(v.numbers[0] > 0))
                 return UsageError("--simplify-error: give a share over 0, up to 1");
             o.prepare.simplify.error = v.numbers[0];
             return 0;
         }},
        {.name = "--units",
         .argument = "UNIT",
         .choices = kUnitNames,
         .help = "the input's unit: mm, cm, m, in or ft; the output is in --to-units,\n"
                 "or in metres for glTF (its unit by definition), else in UNIT",
         .set = [](O& o, const V& v) { return TakeUnit(v, o.prepare.units); }},
        {.name = "--to-units",
         .argument = "UNIT",
         .choices = kUnitNames,
         .help = "the output's unit (with --units); printers take STL in mm",
         .set = [](O& o, const V& v) { return TakeUnit(v, o.prepare.toUnits); }},
        {.name = "--fit",
         .argument = "SIZE",
         .range = &kFitRange,
         .help = "scale so that the largest side of the bounding box is SIZE\n"
                 "(output units)",
         .set =
             [](O& o, const V& v)
         {
             // ParseArguments takes a fit over 0 as the sign that --fit was given, so a 0 let
             // through here would be overlooked there.
             if (!(v.numbers[0] > 0))
                 return UsageError("--fit: give a size over 0");
             o.prepare.fit = v.numbers[0];
             return 0;
         }},
        {.name = "--center",
         .argument = "WHERE",
         .choices = "bbox origin none",
         .help = "bbox: the bounding box's centre at the origin (default); origin: its\n"
                 "least corner there, as on a print bed; none: where the file put it",
         .set =
             [](O& o, const V& v)
         {
             // An explicit "bbox" leaves the same value as the default, so the rules in
             // ParseArguments do not tell the two apart.
             if (v.text == "bbox")
                 o.prepare.center = CCentering::bbox;
             else if (v.text == "origin")
                 o.prepare.center = CCentering::origin;
             else if (v.text == "none")
                 o.prepare.center = CCentering::none;
             else
                 return UsageError("--center: give bbox, origin or none");
             return 0;
         }},
        {.name = "--as",
         .argument = "FORMAT",
         .choices = OutputNames(),
         .help = "write with this writer whatever OUTPUT is called",
         .section = "Writing:",
         .set = [](O& o, const V& v) { return TakeFormat(v, OutputNames(), o.as); }},
        {.name = "--to",
         .argument = "FORMAT",
         .choices = WriterNames(),
         .help = "write every INPUT with this writer as NAME.FORMAT",
         .set = [](O& o, const V& v) { return TakeFormat(v, WriterNames(), o.to); }},
        {.name = "--output-dir",
         .argument = "DIR",
         .choices = "<directory>",
         .help = "with --to: write into this folder instead of beside each INPUT",
         .set =
             [](O& o, const V& v)
         {
             // The folder is not looked for here. An empty name has the same effect as leaving the
             // option out: the outputs go beside their inputs.
             o.outputDir = v.text;
             return 0;
         }},
        {.name = "--scale",
         .argument = "S",
         .range = &kOutputScaleRange,
         .help = "output scale ({range}; default: the model's own size)",
         .set =
             [](O& o, const V& v)
         {
             // The mark lets ParseArguments refuse --scale together with --fit or --units,
             // whatever the number is.
             o.scale = v.numbers[0];
             return Flag(o.haveScale);
         }},
        {.name = "--no-raw-groups",
         .help = "RAW output without group-name lines",
         .set = [](O& o, const V&) { return Flag(o.noRawGroups); }},
        {.name = "--stl-ascii",
         .help = "STL output as text (default: binary)",
         .set = [](O& o, const V&) { return Flag(o.stlAscii); }},
        {.name = "--ply-ascii",
         .help = "PLY output as text (default: binary little-endian)",
         .set = [](O& o, const V&) { return Flag(o.plyAscii); }},
        {.name = "--gltf-embed",
         .help = "glTF output with its buffer inside (default: a .bin beside it)",
         .set = [](O& o, const V&) { return Flag(o.gltfEmbed); }},
        {.name = "--draco",
         .argument = "LEVEL",
         .optional = true,
         .range = &kDracoRange,
         .whole = true,
         .help = "glTF and GLB output compressed with Draco at LEVEL ({range}, default 7;\n"
                 "higher is smaller and slower), the extension required: positions to 14\n"
                 "bits, normals 10, texture coordinates 12, colours 8 a channel",
         .set =
             [](O& o, const V& v)
         {
             // The text is empty when no level was given, and the numbers were not parsed in that
             // case. "--draco model.obj" gives level 7, "--draco 5 model.obj" level 5. A level of
             // 0 is a real one, so code that asks whether --draco was given tests for 0 or more.
             o.draco = v.text.empty() ? kDracoDefaultLevel : static_cast<int>(v.numbers[0]);
             return 0;
         }},
        {.name = "--keep-position",
         .help = "write the model where and in the units its file had it (default: centred,\n"
                 "at the output scale)",
         .set = [](O& o, const V&) { return Flag(o.keepPosition); }},
        {.name = "--pov-left-handed",
         .help = "POV-Ray output with the coordinates as they are (default: the right-handed\n"
                 "model mirrored into POV-Ray's left-handed frame, so it is not seen mirrored)",
         .set = [](O& o, const V&) { return Flag(o.povLeftHanded); }},
        {.name = "--sky",
         .argument = "N",
         .range = &kSkyTypeRange,
         .whole = true,
         .choices = "0 1 2 3",
         .help = "POV-Ray sky: 0 none, 1 blue, 2 lightning, 3 star field",
         .set =
             [](O& o, const V& v)
         {
             // The range and the whole-number test have already been applied, so the conversion
             // loses nothing.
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
             // 0 and negative heights are proper values, so a mark of its own says whether the
             // height was given.
             o.floorOffset = v.numbers[0];
             return Flag(o.haveFloorOffset);
         }},
        {.name = "--partial",
         .help = "write what was read even when reading reported an error",
         .set = [](O& o, const V&) { return Flag(o.partial); }},
        {.name = "--size",
         .argument = "WxH",
         .help = "with --as png: the picture's size in pixels (default 800x600)",
         .section = "Pictures (--as png draws the model as the desktop program shows it):",
         .set = [](O& o, const V& v) { return TakeSize(v, o.width, o.height); }},
        {.name = "--thumbnail",
         .argument = "SIZE",
         .range = &kThumbnailRange,
         .whole = true,
         .help = "INPUT OUTPUT: the model fitted into a SIZE x SIZE PNG, shaded and\n"
                 "transparent around it; gives up on a file that takes too long to read",
         .set =
             [](O& o, const V& v)
         {
             o.thumbnail = static_cast<int>(v.numbers[0]);
             return 0;
         }},
        {.name = "--shade",
         .argument = "MODE",
         .choices = "smooth flat edges wireframe",
         .help = "with --as png: the surface lit and shaded smoothly (default), one\n"
                 "shade per polygon (flat), smooth with the edges over it (edges), or\n"
                 "the wireframe",
         .set =
             [](O& o, const V& v)
         {
             // ShadeModeFromName stores the mode and tells whether it knew the name. haveShade
             // records that the mode was asked for, even when it is the default.
             if (!ShadeModeFromName(v.text, o.shade))
                 return UsageError("--shade: give smooth, flat, edges or wireframe");
             return Flag(o.haveShade);
         }},
        {.name = "--background",
         .argument = "COLOR",
         .help = "with --as png: the ground around the model: #RRGGBB, a colour of\n"
                 "--list-colors, or none for transparent (default white; none for\n"
                 "--thumbnail)",
         .set = [](O& o, const V& v) { return TakeBackground(v, o); }},
        {.name = "--renderer",
         .argument = "NAME",
         .choices = "wireframe povray",
         .help = "with --as png: draw the picture ourselves (wireframe, the default:\n"
                 "see --shade), or render the POV-Ray scene with povray",
         .set =
             [](O& o, const V& v)
         {
             if (v.text != "wireframe" && v.text != "povray")
                 return UsageError("--renderer: give wireframe or povray");
             // Assigned either way, so a later "--renderer wireframe" takes back an earlier
             // "povray".
             o.povray = v.text == "povray";
             return 0;
         }},
        {.name = "--cull",
         .help = "leave out the polygons facing away",
         .set = [](O& o, const V&) { return Flag(o.cull); }},
        {.name = "--normals",
         .help = "draw the vertex normals",
         .set = [](O& o, const V&) { return Flag(o.normals); }},
        {.name = "--orbit",
         .argument = "YAW,PITCH",
         .range = &kRotationRange,
         .count = 2,
         .countText = "two angles",
         .help = "turn the view, not the model (degrees, {range})",
         .set =
             [](O& o, const V& v)
         {
             // Yaw comes first and pitch second, as in the argument's name.
             o.orbit[0] = v.numbers[0];
             o.orbit[1] = v.numbers[1];
             return 0;
         }},
        {.name = "--info",
         .help = "print the model information to standard output",
         .section = "Other:",
         .set = [](O& o, const V&) { return Flag(o.info); }},
        {.name = "--json",
         .help = "with --info: the information as one JSON object",
         .set = [](O& o, const V&) { return Flag(o.json); }},
        {.name = "--check",
         .help = "exit 1 unless the model is closed and consistently oriented, saying\n"
                 "why (after the preparation; OUTPUT may be left out)",
         .set = [](O& o, const V&) { return Flag(o.prepare.check); }},
        {.name = "--list-colors",
         .help = "print the colour table, row and name, and stop",
         .set =
             [](O&, const V&)
         {
             // Printed while the command line is still being read: the status ends ParseArguments
             // at once, and the words after this option are not looked at.
             ListTable(kColorCount, ColorName);
             return kOptionsDone;
         }},
        {.name = "--list-textures",
         .help = "print the texture table, row and name, and stop",
         .set =
             [](O&, const V&)
         {
             ListTable(kTextureCount, TextureName);
             return kOptionsDone;
         }},
        {.name = "--jobs",
         .alias = "-j",
         .argument = "N",
         .range = &kJobsRange,
         .whole = true,
         .help = "with --to: convert N files at a time (default: one per core)",
         .set =
             [](O& o, const V& v)
         {
             o.jobs = static_cast<int>(v.numbers[0]);
             return 0;
         }},
        {.name = "--quiet",
         .alias = "-q",
         .help = "no progress line on a terminal",
         .set = [](O& o, const V&) { return Flag(o.quiet); }},
        {.name = "--verbose",
         .alias = "-v",
         .help = "progress messages on standard error",
         .set = [](O& o, const V&) { return Flag(o.verbose); }},
        {.name = "--help",
         .alias = "-h",
         .aliasHidden = true,
         .help = "print this help and stop",
         .set =
             [](O&, const V&)
         {
             // HelpText walks the option table, so it may be called from the setter, which runs
             // when the table is finished, but not while MakeTable is still building the rows.
             std::fputs(HelpText().c_str(), stdout);
             return kOptionsDone;
         }},
        {.name = "--version",
         .help = "print the version and stop",
         .set =
             [](O&, const V&)
         {
             std::printf("%s %s (Polyvane)\n", kProgram, MESHWRIGHT_VERSION);
             return kOptionsDone;
         }},
    };
}

// Names have to match in full, so a shortened option is not recognised. Hidden aliases are found
// as well. The pointer leads into the table, which lives as long as the program, and is null for
// an unknown name.
const COptionRow* FindRow(const std::string& name)
{
    for (const COptionRow& row : OptionTable())
        if (name == row.name || (row.alias && name == row.alias))
            return &row;
    return nullptr;
}

// %g leaves out needless zeros: 1 and 1024 give "1 to 1024".
std::string RangeText(const CValueRange& range)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g to %g", static_cast<double>(range.low),
                  static_cast<double>(range.high));
    return text;
}

// The numbers of a row with a range: `count` of them, separated by commas.
int TakeNumbers(const COptionRow& row, COptionValue& v)
{
    // Room for four parts, so a row's count may not be larger than that.
    std::string parts[4];
    std::size_t start = 0;
    for (int k = 0; k < row.count; ++k)
    {
        const std::size_t comma = v.text.find(',', start);
        // A comma has to follow every part but the last, and none may follow the last. For
        // --rotate "10,20" fails at the second part, where a comma is missing, and "1,2,3,4" at
        // the third, where there is one too many.
        if ((k + 1 < row.count) == (comma == std::string::npos))
            return UsageError("%s: give %s as %s", row.name, row.countText, row.argument);
        // For "10,20,30" the parts start at 0, 3 and 6. The last one runs to the end of the text;
        // `start` is not used again after it.
        parts[k] = v.text.substr(start, k + 1 < row.count ? comma - start : std::string::npos);
        start = comma + 1;
    }
    // Parsing waits until the text has been split, so a wrong count of numbers is reported before
    // a wrong number.
    for (int k = 0; k < row.count; ++k)
    {
        if (const int status = ParseNumber(row.name, parts[k], *row.range, v.numbers[k]))
            return status;
        // 2.5 becomes 2 and no longer equals itself, so it is refused. The range has been checked
        // by now, which keeps the conversion to int within what an int can hold.
        if (row.whole && v.numbers[k] != static_cast<float>(static_cast<int>(v.numbers[k])))
            return UsageError("%s: Please enter a whole number.", row.name);
    }
    return 0;
}
} // namespace

// The list is joined at the first call and then kept. The same goes for the two lists below.
const char* WriterNames()
{
    static const char* const names = Join(WritableFormats());
    return names;
}

const char* OutputNames()
{
    // The first item is itself a blank-separated list, so joining it with "png" gives one longer
    // list of the same form.
    static const char* const names = Join({WriterNames(), "png"});
    return names;
}

const char* ReaderNames()
{
    static const char* const names = Join(ReadableFormats());
    return names;
}

std::string ShownList(const char* names)
{
    std::string shown = names;
    // Moving on by 2 passes the comma and the blank just put in; otherwise the same blank would be
    // found again without end. "x y z" becomes "x, y, z".
    for (std::size_t at = 0; (at = shown.find(' ', at)) != std::string::npos; at += 2)
        shown.replace(at, 1, ", ");
    return shown;
}

// The caller chooses what a line break turns into: the manual page passes a blank, the help text a
// newline with its indentation.
std::string OptionHelp(const COptionRow& row, const std::string& lineBreak)
{
    std::string text;
    for (const char* p = row.help; *p; ++p)
    {
        // The range is written out from the row, so the help cannot differ from what the parser
        // accepts. The 6 skips all but one character of "{range}", and the loop's own step skips
        // that one. In a row without a range the word stays as it is.
        if (std::strncmp(p, "{range}", 7) == 0 && row.range)
        {
            text += RangeText(*row.range);
            p += 6;
        }
        else if (*p == '\n')
            text += lineBreak;
        else
            text += *p;
    }
    return text;
}

// Gives "-j, --jobs N" for a plain argument and "--draco [LEVEL]" for an optional one. HelpText
// measures this label to place the help beside it.
std::string OptionLabel(const COptionRow& row)
{
    std::string label = row.alias && !row.aliasHidden ? std::string(row.alias) + ", " : "";
    label += row.name;
    if (row.argument)
        label +=
            row.optional ? std::string(" [") + row.argument + "]" : std::string(" ") + row.argument;
    return label;
}

// Built at the first call and not changed afterwards, so references and pointers to rows stay
// valid.
const std::vector<COptionRow>& OptionTable()
{
    static const std::vector<COptionRow> table = MakeTable();
    return table;
}

namespace
{
// One for each thread, so a capture does not take in the usage errors of other threads. Null means
// that they go to standard error.
thread_local std::string* g_usageCapture = nullptr;
}

// Sends this thread's usage errors into `text`, which has to outlive the object. The previous
// target is remembered, so captures can be nested.
CUsageCapture::CUsageCapture(std::string& text) : m_previous(g_usageCapture)
{
    g_usageCapture = &text;
}

// Restores the target that was in force before. Nested captures therefore have to end in the
// reverse order of their start, as local objects do.
CUsageCapture::~CUsageCapture()
{
    g_usageCapture = m_previous;
}

// Returns 2 in both cases, so callers can report and leave in one statement; being nonzero, it
// also stops the callers that test a status.
MW_PRINTF(1, 2) int UsageError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_usageCapture)
    {
        // A captured message leaves out the program's name and the hint about --help, and is cut
        // off at 1023 characters. It replaces the text of an earlier one.
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        *g_usageCapture = text;
    }
    else
    {
        std::fprintf(stderr, "%s: ", kProgram);
        std::vfprintf(stderr, format, args);
        std::fprintf(stderr, "\nTry '%s --help' for more information.\n", kProgram);
    }
    va_end(args);
    return 2;
}

// Reads one number that has to fill the whole text, apart from blanks around it. `value` is
// written only on success, and the range includes both of its ends.
int ParseNumber(const char* option, const std::string& text, const CValueRange& range, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    // strtod passes over blanks before the number but stops at those after it, so these are
    // skipped here: "1.5 " is accepted, "1.5x" is not.
    while (end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == begin || *end != '\0' || text.empty())
        return UsageError("%s: Please enter a number.", option);
    // The comparison is made in float, the type of the limits, so a limit typed in decimal rounds
    // to the same value as the limit itself and is accepted.
    const float f = static_cast<float>(v);
    // Written as a negation because a comparison with NaN is false: "nan", which strtod reads, is
    // refused this way. So is "1e999", which it reads as infinity.
    if (!(f >= range.low && f <= range.high))
        return UsageError("%s: Please enter a number between %g and %g.", option,
                          static_cast<double>(range.low), static_cast<double>(range.high));
    value = f;
    return 0;
}

// Joins the forms of use, the description, the option table and the exit status. A row's heading
// is printed before the row itself, so the order of the table decides what stands under which
// heading.
std::string HelpText()
{
    // The help text starts after two blanks and 25 columns, so its further lines are indented by
    // 27.
    constexpr std::size_t kColumn = 25; // where the help of an option starts, after two blanks
    const std::string indent(kColumn + 2, ' ');
    std::string text;
    // The seven blanks are as wide as "Usage: ", which puts the forms below one another.
    for (std::size_t i = 0; i < std::size(kConvertSynopsis); ++i)
        text += std::string(i == 0 ? "Usage: " : "       ") + kProgram + " " + kConvertSynopsis[i] +
                "\n";
    text += "\n" + ConvertDescription() + "\n";
    for (const COptionRow& row : OptionTable())
    {
        if (row.section)
            text += std::string(row.section) + "\n";
        const std::string label = OptionLabel(row);
        text += "  " + label;
        // A label of 24 characters is followed by one blank; from 25 on it would touch the help,
        // which then starts on the next line. "--up y|z" has 8 characters and gets 17 blanks.
        text += label.size() < kColumn ? std::string(kColumn - label.size(), ' ') : "\n" + indent;
        text += OptionHelp(row, "\n" + indent) + "\n";
    }
    return text + "\n" + kConvertExitStatus;
}

// Fills `o` from the words after the program's name. Returns 0 when the run can go on, 2 after a
// usage error, or the status of an option that prints something and stops. Unless it returns 0,
// `o` may be filled in part.
int ParseArguments(int argc, char** argv, CConvertOptions& o)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // A single "-" is a name, standing for standard input or output, and so is every word
        // after "--". An empty word is collected as well and refused further down.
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
        // The text is split at the first "=", and only for long options, so "--rename=a=b" gives
        // the value "a=b".
        if (const std::size_t eq = arg.find('=');
            arg.rfind("--", 0) == 0 && eq != std::string::npos)
        {
            name = arg.substr(0, eq);
            v.text = arg.substr(eq + 1);
            // Recorded apart from the text, since "--rename=" does give a value, an empty one.
            inlineValue = true;
        }
        else if (arg[1] != '-' && arg.size() > 2)
            if (const COptionRow* shortRow = FindRow(arg.substr(0, 2));
                shortRow && shortRow->argument) // -j8
            {
                // Reached only when the first two characters name an option that takes a value, so
                // "-j8" is split into "-j" and "8". Short flags cannot be run together: "-qv"
                // stays whole and is reported as unknown.
                name = arg.substr(0, 2);
                v.text = arg.substr(2);
                inlineValue = true;
            }
        const COptionRow* row = FindRow(name);
        if (!row)
            return UsageError("unknown option '%s'", arg.c_str());
        // The row's own name, so that messages show the long form even when the alias was typed.
        v.option = row->name;
        if (row->optional && !inlineValue)
        {
            // The next word is the argument only where it is a number, so that a file name
            // after the option stays one.
            const char* next = i + 1 < argc ? argv[i + 1] : "";
            // Digits up to the end of the word make it a number. A file whose name is digits alone
            // would be taken for the level, unless it is written with a folder, as in ./7.
            const std::size_t digits = std::strspn(next, "0123456789");
            if (*next && next[digits] == '\0')
                v.text = argv[++i];
        }
        else if (row->argument && !inlineValue)
        {
            if (i + 1 >= argc)
                return UsageError("option '%s' needs a value", name.c_str());
            // The next word is taken whatever it looks like, so a negative number needs no special
            // form: "--floor-offset -2" works.
            v.text = argv[++i];
        }
        if (!row->argument && inlineValue)
            return UsageError("option '%s' takes no value", name.c_str());
        // Numbers are left unread only where an optional argument was left out. "--draco=" did
        // give one, though empty, and is refused as not being a number.
        if (row->range && !(row->optional && v.text.empty() && !inlineValue))
            if (const int status = TakeNumbers(*row, v))
                return status;
        if (const int status = row->set(o, v))
            return status;
    }
    // From here on the options are checked against each other, which has to wait until all of them
    // are known.
    const std::vector<std::string>& names = o.names;
    if (o.json && !o.info)
        return UsageError("--json goes with --info");
    const CPrepareOptions& p = o.prepare;
    // --fit and --units also decide the size, so together with --scale there would be two answers.
    // The message names the one that was given, --fit first when both were.
    if (o.haveScale && (p.fit > 0 || !p.units.empty()))
        return UsageError("--scale sets the size itself; leave out %s",
                          p.fit > 0 ? "--fit" : "--units");
    // The three settings tested here would move or scale the model, which --keep-position rules
    // out. "--center bbox" passes, being the same as the default.
    if (o.keepPosition && (p.fit > 0 || !p.units.empty() || p.center != CCentering::bbox))
        return UsageError("--keep-position writes the file's own place and units; leave out %s",
                          p.fit > 0          ? "--fit"
                          : !p.units.empty() ? "--units"
                                             : "--center");
    // A conversion needs both units, and --units alone is enough where the output's unit follows
    // from it.
    if (!p.toUnits.empty() && p.units.empty())
        return UsageError("--to-units: give the input's unit with --units");
    // --simplify-error may go with either of them, as it sets a second limit and not another
    // amount.
    if (p.simplify.targetTriangles > 0 && p.simplify.ratio < 1)
        return UsageError("--simplify and --target-triangles both say how far; give one");
    for (const std::string& name : names)
        if (name.empty()) // a script's unset variable: no file, and no run without its output
            return UsageError("an empty file name names no file");
    // With --to every name is an input. This branch returns before the rules for INPUT and OUTPUT
    // below and leaves o.input and o.output alone; the batch works from o.names.
    if (!o.to.empty())
    {
        if (names.empty())
            return UsageError("--to: give at least one INPUT");
        // Both belong to a run with one INPUT: --as would name a second writer, and --info prints
        // about a single model.
        if (!o.as.empty() || o.info)
            return UsageError("--to writes every name given; %s goes with INPUT OUTPUT",
                              o.info ? "--info" : "--as");
        return 0;
    }
    if (!o.outputDir.empty())
        return UsageError("--output-dir goes with --to FORMAT");
    // One name is enough for --info and --check, which can do without an output; otherwise there
    // have to be exactly two.
    if (names.empty() || names.size() > 2 || (names.size() == 1 && !o.info && !p.check))
        return UsageError(names.size() > 2 ? "too many file names (write many with --to FORMAT)"
                                           : "give INPUT and OUTPUT");
    o.input = names[0];
    // With a single name o.output is not touched.
    if (names.size() == 2)
        o.output = names[1];
    return 0;
}
