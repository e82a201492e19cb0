#pragma once

#include <cstdio>

class C3dModel;

// glTF is read and written through tinygltf and its JSON library, which the core does not use:
// they live in the mw_gltf target, whose files register themselves here when a program links
// it. Without it the model's glTF operations report that glTF is not built in.
using CGltfRead = int (*)(C3dModel& model, const char* path);
using CGltfWrite = int (*)(C3dModel& model, std::FILE* out, double scale, bool binary);

void RegisterGltfReader(CGltfRead read);
void RegisterGltfWriter(CGltfWrite write);
