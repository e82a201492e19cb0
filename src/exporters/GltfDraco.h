#pragma once

// glTF primitives written compressed (KHR_draco_mesh_compression), beside the glTF writer in
// mw_gltf: it encodes through Draco.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <tiny_gltf.h>
#include <vector>

// The bit depths the attributes are quantized to: the help states them.
constexpr int kDracoPositionBits = 14;
constexpr int kDracoNormalBits = 10;
constexpr int kDracoTexcoordBits = 12;
// Colours are not quantized further: they are written as bytes, eight bits a channel.

// One primitive's corners as the glTF writer lays them out: three floats each for the position
// and the normal, two for the texture coordinate and four bytes for the colour where the
// primitive has them (empty where not), and three corner numbers per triangle.
struct CDracoCorners
{
    std::vector<float> positions, normals, texcoords;
    std::vector<std::uint8_t> colors;
    std::vector<std::uint32_t> indices;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0}; // of the positions
    float grid[4] = {0, 0, 0, 0}; // the positions' quantization: origin and size, or none
};

// Encodes the corners at `level` (0 fastest to 10 smallest) into the primitive: its accessors,
// which have no view of their own, and the extension naming the view that addView(size) adds
// for the encoded bytes, which are returned. Throws std::runtime_error when Draco refuses.
std::vector<unsigned char> AddDracoPrimitive(tinygltf::Model& gltf, tinygltf::Primitive& primitive,
                                             const CDracoCorners& corners, int level,
                                             const std::function<int(std::size_t)>& addView);

// An accessor of `count` elements appended to the file, in `view` (-1: none, as Draco's are);
// its index.
inline int AddAccessor(tinygltf::Model& gltf, int view, int componentType, int type,
                       std::size_t count, bool normalized = false)
{
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    a.normalized = normalized;
    gltf.accessors.push_back(a);
    return static_cast<int>(gltf.accessors.size()) - 1;
}

// Names the extension as used and required, once the primitives have been added.
void RequireDraco(tinygltf::Model& gltf);
