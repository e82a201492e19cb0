#pragma once

#include "model/C3dModel.h"
#include "model/FormatIo.h"

// Every format's writer, each defined in its own file; the format table (formats/Formats.cpp)
// is what calls them. A writer writes the active groups that hold polygons to target.out, with
// coordinates times options.scale, reports a failure through the messages and answers whether
// it failed. It neither closes the stream nor puts the file in place: the save does.
using WriteFunction = WriteResult (*)(const C3dModel& model, const WriteTarget& target,
                                      const WriteOptions& options, Messages& messages);

WriteResult WriteRaw(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WriteTpoly(const C3dModel& model, const WriteTarget& target,
                       const WriteOptions& options, Messages& messages);
WriteResult WritePov(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WritePovInclude(const C3dModel& model, const WriteTarget& target,
                            const WriteOptions& options, Messages& messages);
WriteResult WriteDxf(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WriteNff(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WriteObj(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WriteAsc(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
// The scene builder's own scale, whatever options.scale says.
WriteResult WritePsb(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WriteStl(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
WriteResult WritePly(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
// The vertices the polygons use, each once, and the polygons as they are; faces carry their
// group's colour where the groups' colours differ.
WriteResult WriteOff(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
// A 3MF package in millimetres: one object per group, named after it, with a base material of
// its name and colour, holding the vertices its polygons use and their fan triangles.
WriteResult Write3mf(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
// The buffer in a .bin beside target.path, or embedded with options.gltfEmbed (or when no path
// is given).
WriteResult WriteGltf(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                      Messages& messages);
WriteResult WriteGlb(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages);
