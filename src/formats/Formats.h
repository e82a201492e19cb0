#pragma once

#include "exporters/Writers.h"
#include "importers/Readers.h"

#include <vector>

// The one table of formats: what each format is called and which reader or writer it has.
// The converter, the desktop document and the help they print all look formats up here; a new
// format is its reader or writer file and a row in Formats.cpp.

// What the shared MIME database lacks of a format we read or write, for the MIME list
// installed with the programs.
struct CMimeType
{
    const char* type;
    const char* comment;
    const char* acronym = nullptr; // with its expansion
    const char* expandedAcronym = nullptr;
    bool text = true;                          // a kind of text/plain
    const char* magic[2] = {nullptr, nullptr}; // first bytes that tell it, as the list escapes them
};

// What users read of a format, in the converter's help and the desktop's dialogs: the help's
// name for it (null: the extension says it all), its entry in the dialog's filter ("Name
// (*.x)|*.x"; null: an entry before covers it), and where the formats of the first releases
// stand in those lists (0: after them, in table order; the help and the dialogs have orders of
// their own). `helpLine`: the help starts a line with it.
struct CFormatTexts
{
    const char* help = nullptr;
    const char* filter = nullptr;
    short helpAt = 0;
    short filterAt = 0;
    bool helpLine = false;
    // The reader's row holds it; a format only written, its writer's.
    const CMimeType* mime = nullptr;
};

// How one format is read: by the last characters of a name, or by its name.
struct CReaderRow
{
    const char* extension; // also the converter's --from value
    const char* mode;      // fopen mode
    bool readerOpensFile;  // DXF, glTF: the reader is given the path alone
    bool clearFirst;       // 3DS: the document empties the model (and the view) beforehand
    ReadFunction read;
    CFormatTexts texts;
};

// How one format is written; `name` is also the converter's --as value.
struct CWriterRow
{
    const char* name;
    WriteFunction write;
    bool byExtension; // OBJ and 3D Studio ASCII are written only through their own commands
    // The writer uses the smoothed normals of the vertices.
    bool vertexNormals;
    CFormatTexts texts;
    // The writer keeps materials or corner data; for the others a read leaves them out.
    bool attributes = false;
    // The file carries a picture of the model (WriteOptions::thumbnail), which the program
    // draws for it.
    bool thumbnail = false;
};

// Lookups by a name's last three characters (case ignored; the newer formats' four, "gltf");
// null when none.
const CReaderRow* FindReader(const char* path);
const CWriterRow* FindWriter(const char* path); // only those found by extension
const CReaderRow* FindReaderByName(const char* name);
const CWriterRow* FindWriterByName(const char* name); // also obj and asc
std::vector<const char*> ReadableFormats();           // in table order
std::vector<const char*> WritableFormats();
// Whether a name ends with a format's extension as the lookups above compare it.
bool EndsWithExtension(const char* path, const char* extension);
// The rows in the order the help lists them.
std::vector<const CReaderRow*> ReadersAsListed();
std::vector<const CWriterRow*> WritersAsListed();
// The desktop's multi-format Open and Save As filters, "Name (*.x)|*.x|...||".
const char* OpenFilter();
const char* SaveAsFilter();
