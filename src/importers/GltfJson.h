#pragma once

// The JSON of a .gltf, or of a GLB's first chunk, edited before tinygltf loads the file.
// Built into mw_gltf beside the reader.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Where the JSON text lies in the file; false when a GLB's header is broken (tinygltf says
// why, later).
bool GltfJsonSpan(const std::vector<unsigned char>& file, std::size_t& begin, std::size_t& length);

// Parses the JSON, lets `edit` change it (it answers whether it did) and puts it back, a GLB's
// other chunks kept as they were. A header or JSON that does not parse is left alone, for
// tinygltf to report; false, with the reason in `error`, only when the JSON cannot be written
// again.
bool EditGltfJson(std::vector<unsigned char>& file,
                  const std::function<bool(nlohmann::json&)>& edit, std::string& error);
