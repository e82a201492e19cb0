#pragma once

#include "exporters/Writers.h"
#include "importers/Readers.h"

#include <vector>

// The one table of formats: what each format is called and which reader or writer it has.
// The converter, the desktop document and the help they print all look formats up here; a new
// format is its reader or writer file and a row in Formats.cpp.

// How one format is read: by the last characters of a name, or by its name.
struct CReaderRow
{
    const char* extension; // also the converter's --from value
    const char* mode;      // fopen mode
    bool readerOpensFile;  // DXF, glTF: the reader is given the path alone
    bool clearFirst;       // 3DS: the document empties the model (and the view) beforehand
    ReadFunction read;
};

// How one format is written; `name` is also the converter's --as value.
struct CWriterRow
{
    const char* name;
    WriteFunction write;
    bool byExtension; // OBJ and 3D Studio ASCII are written only through their own commands
    // The writer uses the smoothed normals of the vertices.
    bool vertexNormals;
    // The writer keeps materials or corner data; for the others a read leaves them out.
    bool attributes = false;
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
