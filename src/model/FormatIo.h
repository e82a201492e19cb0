#pragma once

#include <cstdio>
#include <string>

// What a reader or a writer is given besides the model and the messages, and what it answers.
// Every format's read and write take these; the format table (formats/Formats.h) names them.

struct CPovView;

// How files are read. Each field is used by the formats its comment names; the others
// ignore it.
struct ReadOptions
{
    short extrude2dPolylines = 1; // DXF: 2D polylines become walls of extrusionAmount
    float extrusionAmount = 1.0f;
    short dxfBlocksInPlace = 0;  // DXF: blocks drawn where defined, INSERT adding nothing
    short nffSolidSegments = 16; // NFF spheres and cones: segments around; 0 reads past them
    short objMaterials = 1;      // OBJ: materials and vertex colours give groups their colours
    // Every format: 0 makes no polygon or vertex normals, which only drawing and some writers use;
    // 2 makes vertex normals only where a corner lacks the file's own (for writers that take
    // the file's first)
    short normalsWanted = 1;
    // Every format: 1 leaves out the polygons a reader cannot take (a vertex that is not finite,
    // a point the file does not have) and counts them in a notice; 0 makes the first an error
    short partialRead = 0;
    // Every format: 0 reads positions and palette colours only, as before materials and corner
    // data were kept (--attributes off); a reader may skip them, and the model forgets them
    short attributes = 1;
    // Every format: 1 keeps the file's own coordinates beside the centred model, so that a
    // write in the file's place (WriteOptions::keepPosition) gives back the very floats read
    short keepFilePoints = 0;
};

// How files are written.
struct WriteOptions
{
    double scale = 1.0;  // every writer but PovSB multiplies coordinates by it
    short skyType = 0;   // POV-Ray scene: the sky
    short floorType = 0; // POV-Ray scene: the floor, at floorOffset in model units
    float floorOffset = 0.0f;
    short rawGroups = 1; // RAW: a group-name line before each group's triangles
    short stlAscii = 0;  // STL: 0 binary, 1 ASCII
    short plyAscii = 0;  // PLY: 0 binary little-endian, 1 ASCII
    short gltfEmbed = 0; // glTF: 1 embeds the buffer, 0 writes a .bin beside the .gltf
    // glTF: 0 (fastest) to 10 (smallest) compresses the meshes with Draco at that level; -1
    // leaves them plain
    short dracoLevel = -1;
    // POV-Ray scene and include: 0 mirrors the (right-handed) model into POV-Ray's left-handed
    // frame; 1 puts its coordinates into the scene as they are, for scenes made the older way
    short povLeftHanded = 0;
    // POV-Ray scene: non-null, the camera and lights follow this view instead of the fixed
    // front camera (not owned)
    const CPovView* povView = nullptr;
    // Every format: 1 writes the model where and in the units its file had it (the model's
    // file origin and scale), the output scale left aside; 0 centred at the output scale. The
    // document moves the model for the write; the writers see only its coordinates.
    short keepPosition = 0;
    // Every writer of materials or corner data: 0 writes as though the model had none, the
    // palette colours standing for the materials, byte for byte as before (--attributes off)
    short attributes = 1;
    // 3MF: non-null, the PNG bytes of the package's thumbnail, a picture the program drew of
    // the model as written (not owned); null, the thumbnail the model was read with, if any
    const std::string* thumbnail = nullptr;
};

// The file a reader takes: an open stream, and the path it was opened from (which names a
// binary file's group and locates what lies beside it). A reader that opens the file itself
// (DXF, glTF) is given the path alone.
struct ReadInput
{
    std::FILE* in = nullptr;
    const char* path = nullptr;
};

// The other files of a save that writes several (glTF's .bin beside its .gltf): the save makes
// each where it can put it in place together with the main file, or leave every old file as it
// was.
class WriteBeside
{
public:
    virtual ~WriteBeside() = default;
    // A stream for the file that will have this path, or null with errno set; the save keeps
    // it, and syncs, closes and puts it in place with the main file.
    virtual std::FILE* OpenBeside(const std::string& path) = 0;
};

// Where a writer writes: the stream of the main file and the name that file will have (empty
// for standard output). The files a format writes next to the main one go through `beside`;
// without it the format keeps to the one file (glTF embeds its buffer).
struct WriteTarget
{
    std::FILE* out = nullptr;
    std::string path;
    WriteBeside* beside = nullptr;
};

// What a read or a write answers: whether it failed (an error was reported, whose text is
// `why`), and, for a read, why it found no polygon where the reader knows.
struct ReadResult
{
    bool failed = false;
    std::string why;
    std::string emptyReason;
};

struct WriteResult
{
    bool failed = false;
    std::string why;
};
