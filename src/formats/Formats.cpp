/*
 * Holds the tables of readable and writable formats and answers lookups and listings from them.
 * Searches by path or by name walk a table in order and give a pointer to the row, or null when
 * none fits. The listings and the dialog filters share one sort, which puts numbered rows before
 * the others. Rows live as long as the program, so callers may keep the pointers.
 */
#include "formats/Formats.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace
{
// The rows point at these objects. For a format that is both read and written the reader's row
// carries the type; kPov sits on a writer's row, as there is no reader for it.
const CMimeType kAoff{"model/x-aoff", "AOFF 3D model"};
const CMimeType kNff{"model/x-nff", "Neutral File Format scene", "NFF", "Neutral File Format"};
const CMimeType kRaw{"model/x-raw-triangles", "RAW triangle model"};
const CMimeType kTpoly{"model/x-tpoly", "TPOLY 3D model"};
// The doubled backslashes leave a backslash and a letter in the strings, not real line ends.
const CMimeType kPly{"model/x-ply",         "PLY 3D model", "PLY",
                     "Polygon File Format", false,          {"ply\\n", "ply\\r\\n"}};
const CMimeType kOff{"model/x-off", "OFF 3D model", "OFF", "Object File Format"};
const CMimeType kPov{"text/x-povray", "POV-Ray scene"};

// Extensions must be in lower case, since the path's letters are lowered before they are compared
// and these are not. The glb row gives no filter of its own because the gltf row's filter covers
// both patterns. Row order matters too: ReadableFormats returns it, and it orders the rows that
// have no number.
const CReaderRow kReaders[] = {
    {"obj",
     "r",
     false,
     false,
     ReadObj,
     {.help = "Wavefront", .filter = "Wavefront 3d (*.obj)|*.obj", .helpAt = 7, .filterAt = 2}},
    {"dxf",
     "r",
     true,
     false,
     ReadDxf,
     {.help = "AutoCAD DXF", .filter = "DXF 3d  (*.dxf)|*.dxf", .helpAt = 2, .filterAt = 4}},
    {"raw",
     "r",
     false,
     false,
     ReadRaw,
     {.filter = "Raw 3d (*.raw)|*.raw", .helpAt = 5, .filterAt = 3, .mime = &kRaw}},
    {"tpo",
     "r",
     false,
     false,
     ReadTpoly,
     {.help = "TPOLY",
      .filter = "TPoly (*.tpo)|*.tpo",
      .helpAt = 6,
      .filterAt = 6,
      .mime = &kTpoly}},
    {"nff",
     "r",
     false,
     false,
     ReadNff,
     {.filter = "Neutral File Format (*.nff)|*.nff", .helpAt = 4, .filterAt = 7, .mime = &kNff}},
    {"geo",
     "r",
     false,
     false,
     ReadAoff,
     {.help = "AOFF",
      .filter = "AOFF 3d (*geo)|*.geo",
      .helpAt = 1,
      .filterAt = 5,
      .mime = &kAoff}},
    {"3ds",
     "rb",
     false,
     true,
     Read3ds,
     {.help = "3D Studio", .filter = "3D Studio (*.3ds)|*.3ds", .helpAt = 3, .filterAt = 1}},
    {"stl", "rb", false, false, ReadStl, {.filter = "STL (*.stl)|*.stl"}},
    {"ply", "rb", false, false, ReadPly, {.filter = "PLY (*.ply)|*.ply", .mime = &kPly}},
    {"gltf", "rb", true, false, ReadGltf, {.filter = "glTF (*.gltf, *.glb)|*.gltf;*.glb"}},
    {"glb", "rb", true, false, ReadGltf, {.help = "glTF 2.0"}},
    {"off",
     "rb",
     false,
     false,
     ReadOff,
     {.help = "OFF, COFF, NOFF", .filter = "OFF (*.off)|*.off", .mime = &kOff}},
    {"3mf",
     "rb",
     false,
     false,
     Read3mf,
     {.help = "3D Manufacturing Format", .filter = "3MF (*.3mf)|*.3mf", .helpLine = true}},
};

// The numbers for help and for the filter are separate: obj comes ninth in the help but third in
// the filter. Names must be unique, because FindWriterByName stops at the first equal one.
const CWriterRow kWriters[] = {
    {"pov",
     WritePov,
     true,
     true,
     {.help = "POV-Ray 2.2 scene",
      .filter = "Povray Pgm (*.pov)|*.pov",
      .helpAt = 1,
      .filterAt = 1,
      .mime = &kPov}},
    {"inc",
     WritePovInclude,
     true,
     true,
     {.help = "POV-Ray include",
      .filter = "Povray Include (*.inc)|*.inc",
      .helpAt = 2,
      .filterAt = 2}},
    {"dxf",
     WriteDxf,
     true,
     false,
     {.filter = "Autocad DXF (*.dxf)|*.dxf", .helpAt = 3, .filterAt = 4}},
    {"raw",
     WriteRaw,
     true,
     false,
     {.filter = "Raw 3d Triangles (*.raw)|*.raw", .helpAt = 7, .filterAt = 5}},
    {"tpo", WriteTpoly, true, false, {.filter = "TPoly (*.tpo)|*.tpo", .helpAt = 8, .filterAt = 6}},
    {"nff",
     WriteNff,
     true,
     true,
     {.filter = "Neutral File Format (*.nff)|*.nff", .helpAt = 5, .filterAt = 7}},
    {"psb",
     WritePsb,
     true,
     false,
     {.help = "PovSB", .filter = "PovSB Modeller (*.psb)|*.psb", .helpAt = 6, .filterAt = 8}},
    {"obj",
     WriteObj,
     false,
     false,
     {.filter = "Wavefront 3d Model (*.obj)|*.obj", .helpAt = 9, .filterAt = 3},
     true},
    {"asc", WriteAsc, false, false, {.help = "3D Studio ASCII", .helpAt = 4}},
    {"stl", WriteStl, true, false, {.filter = "STL (*.stl)|*.stl"}},
    {"ply", WritePly, true, false, {.filter = "PLY (*.ply)|*.ply"}, true},
    {"gltf", WriteGltf, true, true, {.filter = "glTF (*.gltf)|*.gltf"}, true},
    {"glb", WriteGlb, true, true, {.filter = "glTF Binary (*.glb)|*.glb"}, true},
    {"off", WriteOff, true, false, {.filter = "OFF (*.off)|*.off"}},
    {"3mf",
     Write3mf,
     true,
     false,
     {.help = "one object per group, millimetres, with a thumbnail", .filter = "3MF (*.3mf)|*.3mf"},
     false,
     true},
};

// The rows with the first releases' formats first, as numbered, then the rest in table order.
template <typename Row, std::size_t N>
std::vector<const Row*> Listed(const Row (&rows)[N], short CFormatTexts::*at)
{
    // Pointers are sorted instead of rows, so the table keeps its order and the result refers to
    // the table itself.
    std::vector<const Row*> listed;
    for (const Row& row : rows)
        listed.push_back(&row);
    // The sort has to be stable, as all unnumbered rows compare equal and would otherwise lose
    // their table order.
    std::stable_sort(listed.begin(), listed.end(),
                     [at](const Row* a, const Row* b)
                     {
                         // Zero means unnumbered and is ranked as INT_MAX, or those rows would
                         // come first. By helpAt the readers run geo (1), dxf (2), 3ds (3), nff,
                         // raw, tpo, obj (7), then stl, ply and the rest as in the table.
                         const int x = a->texts.*at, y = b->texts.*at;
                         return (x == 0 ? INT_MAX : x) < (y == 0 ? INT_MAX : y);
                     });
    return listed;
}

// Joins the filters of the rows that have one, each followed by a bar, and adds a closing bar, so
// the text ends "3MF (*.3mf)|*.3mf||" for both tables.
template <typename Row, std::size_t N> std::string Filter(const Row (&rows)[N])
{
    std::string filter;
    for (const Row* row : Listed(rows, &CFormatTexts::filterAt))
        if (row->texts.filter)
            filter += std::string(row->texts.filter) + "|";
    return filter + "|";
}
} // namespace

// Only the last three characters count, case ignored; "3ds" needs the digit itself.
// The newer formats' rows name four characters ("gltf"), and those count.
bool EndsWithExtension(const char* path, const char* extension)
{
    // A null path counts as empty and so matches no row.
    const std::size_t n = path ? std::strlen(path) : 0;
    const std::size_t e = std::strlen(extension);
    // Both lengths are unsigned: without this test a path shorter than the extension would make n
    // - e wrap round and index far outside the path.
    if (n < e)
        return false;
    // Compares the tail from its first character: for "a.GLTF" and "gltf", n is 6 and e is 4, so i
    // runs over path[2] to path[5]. The cast is needed because tolower is undefined for negative
    // char values, which bytes above 127 can be.
    for (std::size_t i = 0; i < e; ++i)
        if (std::tolower(static_cast<unsigned char>(path[n - e + i])) != extension[i])
            return false;
    return true;
}

// No extension in the table is the tail of another, so at most one row fits a path; a new row
// should keep it so, or the earlier one wins.
const CReaderRow* FindReader(const char* path)
{
    for (const CReaderRow& row : kReaders)
        if (EndsWithExtension(path, row.extension))
            return &row;
    return nullptr;
}

// A row with byExtension unset is passed over here and can be had only through FindWriterByName.
const CWriterRow* FindWriter(const char* path)
{
    for (const CWriterRow& row : kWriters)
        if (row.byExtension && EndsWithExtension(path, row.name))
            return &row;
    return nullptr;
}

// The match is exact, case included, and the name must not be null, since it goes straight to
// strcmp.
const CWriterRow* FindWriterByName(const char* name)
{
    for (const CWriterRow& row : kWriters)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

// Here too the name must match exactly: "gltf" and "glb" find different rows, though both rows
// call ReadGltf.
const CReaderRow* FindReaderByName(const char* name)
{
    for (const CReaderRow& row : kReaders)
        if (std::strcmp(row.extension, name) == 0)
            return &row;
    return nullptr;
}

std::vector<const char*> ReadableFormats()
{
    std::vector<const char*> names;
    for (const CReaderRow& row : kReaders)
        names.push_back(row.extension);
    return names;
}

// Lists every writer, also those that FindWriter does not pick by extension.
std::vector<const char*> WritableFormats()
{
    std::vector<const char*> names;
    for (const CWriterRow& row : kWriters)
        names.push_back(row.name);
    return names;
}

std::vector<const CReaderRow*> ReadersAsListed()
{
    return Listed(kReaders, &CFormatTexts::helpAt);
}

// The help order starts pov, inc, dxf, asc and ends with the unnumbered rows, stl to 3mf.
std::vector<const CWriterRow*> WritersAsListed()
{
    return Listed(kWriters, &CFormatTexts::helpAt);
}

// The string is static so that the returned pointer stays valid after the call; it is built once,
// on first use.
const char* OpenFilter()
{
    static const std::string filter = Filter(kReaders);
    return filter.c_str();
}

// The asc row has no filter text, so that format is missing from this list although it can be
// written.
const char* SaveAsFilter()
{
    static const std::string filter = Filter(kWriters);
    return filter.c_str();
}
