#pragma once

#include "model/C3dModel.h"
#include "model/FormatIo.h"

// Every format's reader, each defined in its own file; the format table (formats/Formats.cpp)
// is what calls them. A reader empties the model first, reports what it finds wrong through the
// messages, in the format's own words, and answers whether it failed; OBJ and AOFF then leave
// the model empty, the others keep what they read.
using ReadFunction = ReadResult (*)(C3dModel& model, const ReadInput& input,
                                    const ReadOptions& options, Messages& messages);

ReadResult ReadRaw(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
ReadResult ReadTpoly(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                     Messages& messages);
ReadResult ReadAoff(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                    Messages& messages);
// Takes the stream from where it stands (left open) and input.path, beside which the material
// libraries are found. Promises every vertex in file order, unmerged; every face in the group
// of its "g" line and material (faces before any "g" in "Red"), fanned or ear-clipped; a group
// smooth where a normal follows its "g" line; the reason where only points and lines came. A
// line ending in a backslash continues on the next. On bad input: a vertex line without three
// numbers ("Syntax error line N") or a face corner that names no vertex read so far ("Bad face
// value, line N") rejects the whole file: the model is left empty and the read failed. A
// vertex or polygon that no longer fits does the same after one Out of Memory message;
// std::bad_alloc from the threads that read ahead passes out to the caller. A missing material
// library is a notice and the read goes on.
ReadResult ReadObj(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
ReadResult ReadNff(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// Opens input.path itself.
ReadResult ReadDxf(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// The stream must seek.
ReadResult Read3ds(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// Binary or ASCII, told apart by content; input.path names the group of a binary file.
ReadResult ReadStl(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// Any of the three encodings; input.path names the group of a file without colours.
ReadResult ReadPly(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// OFF, COFF (vertex colours into the groups of the nearest colours) and NOFF (its normals passed
// over: the model makes its own); comments, faces of any size, a face's own colour. Vertices
// merge only where they are the same floats.
ReadResult ReadOff(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// A 3MF package: every build item's object once at its transform (components as a tree, also
// from other parts of the package), in millimetres whatever the file's unit; base materials and
// colour groups give the groups (a base material's name, the nearest colour). Vertices merge
// only where they are the same floats.
ReadResult Read3mf(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages);
// .gltf or .glb; opens input.path and its buffers itself.
ReadResult ReadGltf(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                    Messages& messages);
