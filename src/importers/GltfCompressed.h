#pragma once

// glTF as the web ships it: Draco-compressed primitives (KHR_draco_mesh_compression),
// meshopt-compressed buffer views (EXT_meshopt_compression) and quantized attributes
// (KHR_mesh_quantization). Built into mw_gltf beside the reader.

#include <string>
#include <tiny_gltf.h>
#include <vector>

// What the file requires that the reader cannot read: the first such extension's name, or
// empty.
std::string UnreadableRequiredExtension(const std::vector<std::string>& required);

// Whether the file's JSON uses an extension that tinygltf cannot load unaided. Then
// PrepareCompressed rewrites the file so that it loads (meshopt fallback buffers given one byte,
// Draco accessors a placeholder view) and DecodeCompressed, after loading, gives every
// compressed view and primitive plain bytes. Each answers false with the reason in `error`.
bool UsesCompression(const std::vector<unsigned char>& file);
bool PrepareCompressed(std::vector<unsigned char>& file, std::string& error);
bool DecodeCompressed(tinygltf::Model& gltf, std::size_t fileSize, std::string& error);
