// Built into mw_gltf: it encodes through Draco.

#include "exporters/GltfDraco.h"

#include <algorithm>
#include <cstring>
#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>
#include <memory>
#include <stdexcept>

namespace
{
// This name is both the key of the primitive's extension and the entry in the model's extension
// lists; glTF needs the two to agree.
constexpr const char* kDraco = "KHR_draco_mesh_compression";

// Numbers the distinct keys of `width` words each: the key's number for each of them, and in
// `first` the first of each distinct one. Open addressing: the encoder's own deduplication takes
// a minute on a mesh of 200,000 triangles.
std::vector<std::uint32_t> Distinct(const std::vector<std::uint32_t>& keys, std::size_t width,
                                    std::vector<std::uint32_t>& first)
{
    // A width of 0 counts as no keys, which also avoids dividing by zero.
    const std::size_t count = width ? keys.size() / width : 0;
    // The size stays a power of two, so that `& (size - 1)` wraps an index, and is at least twice
    // the count, so that a probe always meets a free slot. For 100 keys it grows from 16 to 256.
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    // UINT32_MAX marks a free slot. A used slot holds the number of a distinct key, and `first`
    // leads from that number to the key's words.
    std::vector<std::uint32_t> table(size, UINT32_MAX), number(count);
    first.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t* key = &keys[i * width];
        std::uint64_t h = 1469598103934665603ull;
        for (std::size_t w = 0; w < width; ++w)
            h = (h ^ key[w]) * 1099511628211ull;
        // The mask keeps only low bits, so higher bits of the hash are folded into them first. A
        // slot taken by another key moves the search on to the next one.
        for (std::size_t at = (h ^ h >> 29) & (size - 1);; at = (at + 1) & (size - 1))
        {
            const std::uint32_t slot = table[at];
            if (slot == UINT32_MAX)
            {
                // Numbers follow the order of first appearance: keys A, B, A give the numbers 0,
                // 1, 0 and `first` 0, 1.
                table[at] = static_cast<std::uint32_t>(first.size());
                number[i] = static_cast<std::uint32_t>(first.size());
                first.push_back(static_cast<std::uint32_t>(i));
                break;
            }
            // Bits are compared, not float values: 0.0 and -0.0 remain distinct keys.
            if (std::memcmp(&keys[first[slot] * width], key, width * 4) == 0)
            {
                number[i] = slot;
                break;
            }
        }
    }
    return number;
}

// Adds the values of the given corners (`components` each of `values`) as an attribute of
// the mesh, one value to a point; its unique id.
template <typename T>
int AddAttribute(draco::Mesh& mesh, draco::GeometryAttribute::Type type, int components,
                 draco::DataType dataType, bool normalized, const std::vector<T>& values,
                 const std::vector<std::uint32_t>& corners)
{
    auto attribute = std::make_unique<draco::PointAttribute>();
    // Init leaves the identity mapping in place, so value p belongs to point p. The values must
    // therefore be copied in the order of `corners`.
    attribute->Init(type, static_cast<std::int8_t>(components), dataType, normalized,
                    corners.size());
    const std::size_t n = static_cast<std::size_t>(components);
    T* out = reinterpret_cast<T*>(attribute->buffer()->data());
    for (std::size_t p = 0; p < corners.size(); ++p)
        std::memcpy(out + p * n, &values[corners[p] * n], n * sizeof(T));
    // The mesh takes ownership, so the id is read back through it. The glTF extension refers to
    // attributes by this unique id, not by their index in the mesh.
    const int id = mesh.AddAttribute(std::move(attribute));
    return static_cast<int>(mesh.attribute(id)->unique_id());
}

// Appends each corner's values as words to its key.
template <typename T>
void AddToKeys(std::vector<std::uint32_t>& keys, std::size_t width, std::size_t& at,
               const std::vector<T>& values, std::size_t count)
{
    // An absent attribute takes no words and leaves `at` alone, in step with the width the caller
    // computed.
    if (values.empty())
        return;
    // The bytes of one corner: 12 for three floats, 4 for four colour bytes.
    const std::size_t bytes = values.size() / count * sizeof(T);
    for (std::size_t c = 0; c < count; ++c)
        std::memcpy(&keys[c * width + at], reinterpret_cast<const char*>(values.data()) + c * bytes,
                    bytes);
    // Rounded up to whole words, 12 bytes to 3 and 4 bytes to 1; the next attribute starts there.
    at += (bytes + 3) / 4;
}

} // namespace

// Merges equal corners, encodes them and describes the result in `gltf` and `primitive`. The
// compressed bytes are returned, and the caller has to store them in the view that addView made
// for their size. An encoder failure throws before either glTF object is changed.
std::vector<unsigned char> AddDracoPrimitive(tinygltf::Model& gltf, tinygltf::Primitive& primitive,
                                             const CDracoCorners& corners, int level,
                                             const std::function<int(std::size_t)>& addView)
{
    // The writer gives a corner of its own to every triangle of a flat group: corners that are
    // the same in every attribute are made one point, and equal positions one value, so that
    // the encoder finds the surface's connectivity.
    const std::size_t count = corners.positions.size() / 3;
    // Words in a corner's key: 9 with every attribute, 3 with positions alone. It must equal what
    // the AddToKeys calls below append, or keys would overlap.
    const std::size_t width = 3 + (corners.normals.empty() ? 0 : 3) +
                              (corners.texcoords.empty() ? 0 : 2) +
                              (corners.colors.empty() ? 0 : 1);
    std::vector<std::uint32_t> keys(count * width, 0), pointCorners, positionPoints;
    std::size_t at = 0;
    for (const auto* values : {&corners.positions, &corners.normals, &corners.texcoords})
        AddToKeys(keys, width, at, *values, count);
    AddToKeys(keys, width, at, corners.colors, count);
    const std::vector<std::uint32_t> pointOf = Distinct(keys, width, pointCorners);
    // Packs the positions, the first three words of each key, to the front of the same array.
    // Going upwards is necessary: pointCorners[p] is at least p and the width at least 3, so a
    // write never reaches a key still to be read.
    for (std::size_t p = 0; p < pointCorners.size();
         ++p) // each point's position, as a key of its own
        std::memmove(&keys[p * 3], &keys[pointCorners[p] * width], 12);
    keys.resize(pointCorners.size() * 3);
    const std::vector<std::uint32_t> positionOf = Distinct(keys, 3, positionPoints);

    draco::Mesh mesh;
    mesh.set_num_points(static_cast<std::uint32_t>(pointCorners.size()));
    mesh.SetNumFaces(corners.indices.size() / 3);
    for (std::size_t f = 0; f < corners.indices.size() / 3; ++f)
    {
        const std::uint32_t* c = &corners.indices[3 * f];
        // Faces are given by corner; pointOf turns each corner into its merged point.
        mesh.SetFace(draco::FaceIndex(static_cast<std::uint32_t>(f)),
                     {draco::PointIndex(pointOf[c[0]]), draco::PointIndex(pointOf[c[1]]),
                      draco::PointIndex(pointOf[c[2]])});
    }
    // The second Distinct numbered points, not corners, so two steps lead back to the source
    // arrays. A position first seen at point 5, which came from corner 9, is read from
    // positions[27].
    std::vector<std::uint32_t> positionCorners(positionPoints.size());
    for (std::size_t v = 0; v < positionPoints.size(); ++v)
        positionCorners[v] = pointCorners[positionPoints[v]];
    tinygltf::Value::Object ids;
    {
        auto attribute = std::make_unique<draco::PointAttribute>();
        attribute->Init(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32, false,
                        positionPoints.size());
        float* out = reinterpret_cast<float*>(attribute->buffer()->data());
        for (std::size_t v = 0; v < positionPoints.size(); ++v)
            std::memcpy(out + 3 * v, &corners.positions[3 * positionCorners[v]], 12);
        // Several points may share one position, hence the explicit map. A cube with a normal for
        // each side has 24 points but only 8 positions, and the shared ones tell the encoder that
        // the sides meet.
        attribute->SetExplicitMapping(pointCorners.size());
        for (std::size_t p = 0; p < pointCorners.size(); ++p)
            attribute->SetPointMapEntry(draco::PointIndex(static_cast<std::uint32_t>(p)),
                                        draco::AttributeValueIndex(positionOf[p]));
        const int id = mesh.AddAttribute(std::move(attribute));
        ids["POSITION"] = tinygltf::Value(static_cast<int>(mesh.attribute(id)->unique_id()));
    }
    if (!corners.normals.empty())
        ids["NORMAL"] =
            tinygltf::Value(AddAttribute(mesh, draco::GeometryAttribute::NORMAL, 3,
                                         draco::DT_FLOAT32, false, corners.normals, pointCorners));
    if (!corners.texcoords.empty())
        ids["TEXCOORD_0"] = tinygltf::Value(AddAttribute(mesh, draco::GeometryAttribute::TEX_COORD,
                                                         2, draco::DT_FLOAT32, false,
                                                         corners.texcoords, pointCorners));
    // Normalized, so that the bytes 0 to 255 stand for 0 to 1; the accessor made below says the
    // same.
    if (!corners.colors.empty())
        ids["COLOR_0"] =
            tinygltf::Value(AddAttribute(mesh, draco::GeometryAttribute::COLOR, 4, draco::DT_UINT8,
                                         true, corners.colors, pointCorners));

    draco::Encoder encoder;
    // Draco's speed runs against compression: level 10 becomes speed 0, the slowest and most
    // compact, and level 0 becomes speed 10. Levels outside 0 to 10 are clamped.
    const int speed = 10 - std::clamp(level, 0, 10);
    encoder.SetSpeedOptions(speed, speed);
    // A positive grid[3] is the quantization range, with the origin in the first three values.
    // Primitives given the same grid round equal positions alike, so that common borders stay
    // closed. Otherwise Draco derives the range from this mesh alone.
    if (corners.grid[3] > 0)
        encoder.SetAttributeExplicitQuantization(draco::GeometryAttribute::POSITION,
                                                 kDracoPositionBits, 3, corners.grid,
                                                 corners.grid[3]);
    else
        encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, kDracoPositionBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, kDracoNormalBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::TEX_COORD, kDracoTexcoordBits);
    // Needed for num_encoded_points and num_encoded_faces below, which are not counted without it.
    encoder.SetTrackEncodedProperties(true);
    draco::EncoderBuffer buffer;
    const draco::Status status = encoder.EncodeMeshToBuffer(mesh, &buffer);
    if (!status.ok())
        throw std::runtime_error(std::string("Draco: ") + status.error_msg());

    // The accessors describe the decoded points, which are the encoder's, not the writer's.
    const std::size_t points = encoder.num_encoded_points();
    // The accessors get -1 instead of a view, as their data lies in the extension's compressed
    // view. glTF requires bounds for POSITION; these are copied from `corners`, not measured here.
    const int position =
        AddAccessor(gltf, -1, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, points);
    gltf.accessors[static_cast<std::size_t>(position)].minValues = {corners.min[0], corners.min[1],
                                                                    corners.min[2]};
    gltf.accessors[static_cast<std::size_t>(position)].maxValues = {corners.max[0], corners.max[1],
                                                                    corners.max[2]};
    primitive.attributes["POSITION"] = position;
    if (!corners.normals.empty())
        primitive.attributes["NORMAL"] =
            AddAccessor(gltf, -1, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, points);
    if (!corners.texcoords.empty())
        primitive.attributes["TEXCOORD_0"] =
            AddAccessor(gltf, -1, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, points);
    if (!corners.colors.empty())
        primitive.attributes["COLOR_0"] = AddAccessor(
            gltf, -1, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, points, true);
    // Up to 65,534 points get 16-bit indices, more get 32-bit ones. This keeps clear of 65535,
    // which glTF reserves in 16-bit indices for primitive restart.
    primitive.indices = AddAccessor(gltf, -1,
                                    points < 65535 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                                                   : TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                    TINYGLTF_TYPE_SCALAR, encoder.num_encoded_faces() * 3);

    tinygltf::Value::Object extension;
    // addView is told the compressed size, which is known only after encoding.
    extension["bufferView"] = tinygltf::Value(addView(buffer.size()));
    extension["attributes"] = tinygltf::Value(std::move(ids));
    primitive.extensions[kDraco] = tinygltf::Value(std::move(extension));
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    // Copied out because the encoder's buffer ends with this function.
    return std::vector<unsigned char>(bytes, bytes + buffer.size());
}

// Can be called for each primitive: a name already listed is not added again. The extension is
// listed as required, not just used, because the accessors offer no uncompressed data to fall back
// on.
void RequireDraco(tinygltf::Model& gltf)
{
    for (std::vector<std::string>* list : {&gltf.extensionsUsed, &gltf.extensionsRequired})
        if (std::find(list->begin(), list->end(), kDraco) == list->end())
            list->push_back(kDraco);
}
