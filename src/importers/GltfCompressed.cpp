// Built into mw_gltf: it decodes through Draco and meshoptimizer.

#include "importers/GltfCompressed.h"

#include "importers/GltfJson.h"

#include <cstdint>
#include <cstring>
#include <draco/compression/decode.h>
#include <memory>
#include <meshoptimizer.h>
#include <nlohmann/json.hpp>
#include <set>

namespace
{
using CJson = nlohmann::json;

// These names serve as keys of extension maps, as entries of the document's extension lists, and
// as plain text to search for in UsesCompression.
constexpr const char* kDraco = "KHR_draco_mesh_compression";
constexpr const char* kMeshopt = "EXT_meshopt_compression";
constexpr const char* kQuantization = "KHR_mesh_quantization";
// A decoded view or primitive may be larger than its compressed bytes, but not without bound:
// a count that would make more than this many bytes per byte of the file is refused.
constexpr std::size_t kMostGrowth = 1024;

bool Names(const CJson& doc, const char* list, const char* name)
{
    // A missing list, one that is not an array, and entries that are not strings count as not
    // naming the extension. The type is tested before get, which would throw on another type.
    const auto it = doc.find(list);
    if (it == doc.end() || !it->is_array())
        return false;
    for (const CJson& e : *it)
        if (e.is_string() && e.get<std::string>() == name)
            return true;
    return false;
}

const tinygltf::Value* Extension(const tinygltf::ExtensionMap& map, const char* name)
{
    // An entry that is not an object is treated like a missing one, so callers may query keys at
    // once. The pointer refers into the map and lasts only as long as that entry.
    const auto it = map.find(name);
    return it == map.end() || !it->second.IsObject() ? nullptr : &it->second;
}

std::size_t Size(const tinygltf::Value& object, const char* key, bool& ok)
{
    // A missing key gives 0 and leaves ok alone, so a caller that needs the key must test for it
    // separately. Failures only ever clear ok, which lets one flag gather several reads.
    if (!object.Has(key))
        return 0;
    const tinygltf::Value& v = object.Get(key);
    if (!v.IsNumber() && !v.IsInt())
    {
        ok = false;
        return 0;
    }
    const double d = v.GetNumberAsDouble();
    // The negated form also refuses NaN. The upper limit lies below 2^53, up to which a double
    // holds every whole number exactly, and it keeps the cast in range where size_t has 64 bits. A
    // fraction is cut off: 2.7 becomes 2.
    if (!(d >= 0 && d <= 9.0e15))
    {
        ok = false;
        return 0;
    }
    return static_cast<std::size_t>(d);
}

std::string Text(const tinygltf::Value& object, const char* key)
{
    return object.Has(key) && object.Get(key).IsString() ? object.Get(key).Get<std::string>()
                                                         : std::string();
}

// A new buffer of these bytes; its index.
int AddBuffer(tinygltf::Model& gltf, std::vector<unsigned char> bytes)
{
    tinygltf::Buffer buffer;
    buffer.data = std::move(bytes);
    // This may move the buffer list, so references to its elements taken earlier must not be used
    // afterwards.
    gltf.buffers.push_back(std::move(buffer));
    return static_cast<int>(gltf.buffers.size() - 1);
}

// Each EXT_meshopt_compression view given its decoded bytes, in a buffer of its own.
bool DecodeMeshoptViews(tinygltf::Model& gltf, std::size_t fileSize, std::string& error)
{
    for (std::size_t i = 0; i < gltf.bufferViews.size(); ++i)
    {
        // Only gltf.buffers grows inside this loop, so this reference and the extension found
        // through it stay valid to the end of the pass.
        tinygltf::BufferView& view = gltf.bufferViews[i];
        const tinygltf::Value* ext = Extension(view.extensions, kMeshopt);
        if (!ext)
            continue;
        bool ok = true;
        const std::size_t buffer = Size(*ext, "buffer", ok), offset = Size(*ext, "byteOffset", ok),
                          length = Size(*ext, "byteLength", ok),
                          stride = Size(*ext, "byteStride", ok), count = Size(*ext, "count", ok);
        const std::string mode = Text(*ext, "mode"), filter = Text(*ext, "filter");
        const std::string where = "buffer view " + std::to_string(i) + " (" + kMeshopt + ")";
        // A zero stride has to be refused here because the growth limit below divides by it.
        if (!ok || buffer >= gltf.buffers.size() || stride == 0 || stride > 256)
        {
            error = where + ": its buffer, stride or count is not valid";
            return false;
        }
        const std::vector<unsigned char>& source = gltf.buffers[buffer].data;
        // The offset is tested first, so that the subtraction cannot wrap below zero.
        if (offset > source.size() || length > source.size() - offset)
        {
            error = where + ": its bytes lie past the end of buffer " + std::to_string(buffer);
            return false;
        }
        // For a file of 1024 bytes and a stride of 16 the limit is 2048 * 1024 / 16 = 131072
        // elements. It also bounds count * stride, the size allocated next.
        if (count > (fileSize + 1024) * kMostGrowth / stride)
        {
            error = where + ": " + std::to_string(count) + " elements are more than the file holds";
            return false;
        }
        std::vector<unsigned char> out(count * stride);
        // Points into the source buffer, so decoding must be finished before AddBuffer changes the
        // list of buffers.
        const unsigned char* in = source.data() + offset;
        int status = -1;
        // The vertex decoder works on strides that are multiples of four. Any other stride keeps
        // the status at -1 and is reported below as bytes that do not decode.
        if (mode == "ATTRIBUTES")
            status = stride % 4 == 0
                         ? meshopt_decodeVertexBuffer(out.data(), count, stride, in, length)
                         : -1;
        else if (mode == "TRIANGLES" && count % 3 != 0)
        {
            // The triangle decoder takes whole triangles only, so a count of 7 is refused before
            // the library is called.
            error = where + ": mode 'TRIANGLES' with " + std::to_string(count) +
                    " indices, not a multiple of three, is not read";
            return false;
        }
        else if (mode == "TRIANGLES" && (stride == 2 || stride == 4))
            status = meshopt_decodeIndexBuffer(out.data(), count, stride, in, length);
        else if (mode == "INDICES" && (stride == 2 || stride == 4))
            status = meshopt_decodeIndexSequence(out.data(), count, stride, in, length);
        else
        {
            error = where + ": mode '" + mode + "' with a stride of " + std::to_string(stride) +
                    " is not read";
            return false;
        }
        // The three decoders return 0 on success, so one test covers whichever of them ran.
        if (status != 0)
        {
            error = where + ": the compressed bytes do not decode";
            return false;
        }
        // Filters rewrite the decoded bytes in place, keeping count and stride, and so must follow
        // the decoder. A missing filter reads as an empty string and passes like NONE; an unknown
        // name, or a stride the named filter cannot work on, is an error.
        if (filter == "OCTAHEDRAL" && (stride == 4 || stride == 8))
            meshopt_decodeFilterOct(out.data(), count, stride);
        else if (filter == "QUATERNION" && stride == 8)
            meshopt_decodeFilterQuat(out.data(), count, stride);
        else if (filter == "EXPONENTIAL" && stride % 4 == 0)
            meshopt_decodeFilterExp(out.data(), count, stride);
        else if (!filter.empty() && filter != "NONE")
        {
            error = where + ": filter '" + filter + "' with a stride of " + std::to_string(stride) +
                    " is not read";
            return false;
        }
        // From here on the view describes plain bytes, and accessors that name it need no change
        // because its index stays the same. The reference to the source buffer must not be used
        // after this call.
        view.buffer = AddBuffer(gltf, std::move(out));
        view.byteOffset = 0;
        view.byteLength = count * stride;
        // Only vertex data carries a stride in glTF; 0 means tightly packed, which is how the
        // index decoders write.
        view.byteStride = mode == "ATTRIBUTES" ? stride : 0;
    }
    return true;
}

// One accessor pointed at a new tight view of these bytes.
void Repoint(tinygltf::Model& gltf, int accessor, std::vector<unsigned char> bytes, int type,
             int componentType, std::size_t count)
{
    tinygltf::BufferView view;
    // The length is taken before the bytes are moved away on the next line.
    view.byteLength = bytes.size();
    view.buffer = AddBuffer(gltf, std::move(bytes));
    gltf.bufferViews.push_back(view);
    tinygltf::Accessor& a = gltf.accessors[static_cast<std::size_t>(accessor)];
    a.bufferView = static_cast<int>(gltf.bufferViews.size() - 1);
    a.byteOffset = 0;
    a.type = type;
    a.componentType = componentType;
    // The new bytes are floats or whole indices, so a flag that belonged to the accessor's former
    // integer type must no longer apply.
    a.normalized = false;
    a.count = count;
}

// Each Draco primitive's positions, indices, normals, colours and texture coordinates, decoded
// into plain accessors. Its other attributes are not read by the model and keep their
// placeholder.
bool DecodeDracoPrimitives(tinygltf::Model& gltf, std::size_t fileSize, std::string& error)
{
    std::set<int> done; // primitives may share accessors
    for (std::size_t m = 0; m < gltf.meshes.size(); ++m)
        for (std::size_t p = 0; p < gltf.meshes[m].primitives.size(); ++p)
        {
            // Meshes and primitives are not added to in this function, so the reference holds
            // while accessors, views and buffers grow.
            tinygltf::Primitive& primitive = gltf.meshes[m].primitives[p];
            const tinygltf::Value* ext = Extension(primitive.extensions, kDraco);
            if (!ext)
                continue;
            const std::string where = "mesh " + std::to_string(m) + " primitive " +
                                      std::to_string(p) + " (" + kDraco + ")";
            bool ok = true;
            const std::size_t viewIndex = Size(*ext, "bufferView", ok);
            // The presence of bufferView is tested on its own, since Size gives 0 for a missing
            // key and that would pass for view 0.
            if (!ok || !ext->Has("bufferView") || viewIndex >= gltf.bufferViews.size() ||
                !ext->Has("attributes") || !ext->Get("attributes").IsObject())
            {
                error = where + ": no valid bufferView or attributes";
                return false;
            }
            const tinygltf::Value& attributes = ext->Get("attributes");
            const auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end() || !attributes.Has("POSITION"))
                continue; // nothing to place
            // An index accessor of -1 is let through: it marks a primitive without indices, which
            // is given a new accessor at the end of the loop.
            if (position->second < 0 ||
                static_cast<std::size_t>(position->second) >= gltf.accessors.size() ||
                primitive.indices >= static_cast<int>(gltf.accessors.size()))
            {
                error = where + ": an accessor it names does not exist";
                return false;
            }
            const tinygltf::BufferView& view = gltf.bufferViews[viewIndex];
            // The offset is compared before it is subtracted, so the remaining length cannot wrap.
            if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= gltf.buffers.size() ||
                view.byteOffset > gltf.buffers[static_cast<std::size_t>(view.buffer)].data.size() ||
                view.byteLength > gltf.buffers[static_cast<std::size_t>(view.buffer)].data.size() -
                                      view.byteOffset)
            {
                error = where + ": its buffer view lies past the end of its buffer";
                return false;
            }
            const auto* bytes = reinterpret_cast<const char*>(
                gltf.buffers[static_cast<std::size_t>(view.buffer)].data.data() + view.byteOffset);
            // Draco's buffer refers to the bytes without copying them. The mesh is decoded
            // completely before the first Repoint below, which may move the lists that view and
            // bytes come from.
            draco::DecoderBuffer in;
            in.Init(bytes, view.byteLength);
            draco::Decoder decoder;
            auto decoded = decoder.DecodeMeshFromBuffer(&in);
            if (!decoded.ok())
            {
                error = where + ": " + decoded.status().error_msg_string();
                return false;
            }
            const std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
            // The extension names Draco attributes by their unique id, which is neither an
            // accessor index nor a position in the mesh's attribute list.
            const int id = attributes.Get("POSITION").GetNumberAsInt();
            const draco::PointAttribute* points = mesh->GetAttributeByUniqueId(id);
            const std::size_t n = mesh->num_points(), faces = mesh->num_faces();
            // Twelve bytes are three floats for a point or three 32-bit indices for a face. A file
            // of 2048 bytes may thus give up to 3072 * 1024 / 12 = 262144 of each.
            if (!points || points->num_components() < 3 ||
                n > (fileSize + 1024) * kMostGrowth / 12 ||
                faces > (fileSize + 1024) * kMostGrowth / 12)
            {
                error = where + ": no positions of three numbers";
                return false;
            }
            // The set spans every mesh, so a shared accessor is filled by the first primitive that
            // names it and left alone by later ones.
            if (done.insert(position->second).second)
            {
                std::vector<unsigned char> out(n * 12);
                for (draco::PointIndex i(0); i < static_cast<std::uint32_t>(n); ++i)
                {
                    float v[3];
                    // Draco points may share one stored value, reached through mapped_index.
                    // Writing a value for every point undoes that sharing, so that one point
                    // number fits positions, other attributes and indices alike.
                    if (!points->ConvertValue<float, 3>(points->mapped_index(i), v))
                    {
                        error = where + ": its positions do not convert to numbers";
                        return false;
                    }
                    std::memcpy(out.data() + i.value() * 12, v, 12);
                }
                Repoint(gltf, position->second, std::move(out), TINYGLTF_TYPE_VEC3,
                        TINYGLTF_COMPONENT_TYPE_FLOAT, n);
            }
            // The corners' other attributes the model reads, as floats.
            for (const auto& [name, accessor] : primitive.attributes)
            {
                // The rfind call from position 0 is a prefix test, which accepts TEXCOORD_0,
                // TEXCOORD_1 and so on.
                const bool wanted =
                    name == "NORMAL" || name == "COLOR_0" || name.rfind("TEXCOORD_", 0) == 0;
                // The insertion comes last in the chain, so an accessor is not marked as done when
                // an earlier condition rejects it.
                if (!wanted || !attributes.Has(name) || accessor < 0 ||
                    static_cast<std::size_t>(accessor) >= gltf.accessors.size() ||
                    !done.insert(accessor).second)
                    continue;
                const draco::PointAttribute* values =
                    mesh->GetAttributeByUniqueId(attributes.Get(name).GetNumberAsInt());
                // An id unknown to the mesh gives a width of 0, which the next test skips.
                const int width = values ? values->num_components() : 0;
                if (width < 2 || width > 4)
                    continue; // the reader finds the accessor unfit and says so
                std::vector<unsigned char> out(n * static_cast<std::size_t>(width) * 4);
                for (draco::PointIndex i(0); i < static_cast<std::uint32_t>(n); ++i)
                {
                    // Has room for the widest case; only the first width floats are copied. With a
                    // width of 2, point 5 goes to byte 5 * 2 * 4 = 40.
                    float v[4] = {0, 0, 0, 0};
                    if (!values->ConvertValue<float>(values->mapped_index(i),
                                                     static_cast<std::int8_t>(width), v))
                    {
                        error = where + ": its " + name + " does not convert to numbers";
                        return false;
                    }
                    std::memcpy(out.data() + i.value() * static_cast<std::size_t>(width) * 4, v,
                                static_cast<std::size_t>(width) * 4);
                }
                // The accessor takes its type from the decoded width, whatever it declared before.
                Repoint(gltf, accessor, std::move(out),
                        width == 2   ? TINYGLTF_TYPE_VEC2
                        : width == 3 ? TINYGLTF_TYPE_VEC3
                                     : TINYGLTF_TYPE_VEC4,
                        TINYGLTF_COMPONENT_TYPE_FLOAT, n);
            }
            std::vector<unsigned char> order(faces * 12);
            for (draco::FaceIndex f(0); f < static_cast<std::uint32_t>(faces); ++f)
                for (int k = 0; k < 3; ++k)
                {
                    // Corner 1 of face 2 goes to byte (2 * 3 + 1) * 4 = 28. The values are point
                    // numbers, matching the order in which the attributes were written above.
                    const std::uint32_t v = mesh->face(f)[k].value();
                    std::memcpy(order.data() + (f.value() * 3 + k) * 4, &v, 4);
                }
            // An index accessor already filled for an earlier primitive fails the insertion and
            // also misses the second branch, so this order is simply dropped.
            if (primitive.indices >= 0 && done.insert(primitive.indices).second)
                Repoint(gltf, primitive.indices, std::move(order), TINYGLTF_TYPE_SCALAR,
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, faces * 3);
            else if (primitive.indices < 0)
            {
                // Without indices the points would be taken in sequence as corners, losing the
                // decoded faces. The new accessor goes at the end, so existing accessor numbers
                // keep their meaning.
                gltf.accessors.emplace_back();
                primitive.indices = static_cast<int>(gltf.accessors.size() - 1);
                Repoint(gltf, primitive.indices, std::move(order), TINYGLTF_TYPE_SCALAR,
                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, faces * 3);
            }
        }
    return true;
}
} // namespace

std::string UnreadableRequiredExtension(const std::vector<std::string>& required)
{
    // Returns the first required name that is not handled, so the caller can report it, or an
    // empty string when there is none. Quantization is accepted although nothing here decodes it.
    for (const std::string& name : required)
        if (name != kDraco && name != kMeshopt && name != kQuantization &&
            name != "KHR_texture_transform") // applied to the coordinates as they are read
            return name;
    return {};
}

bool UsesCompression(const std::vector<unsigned char>& file)
{
    // Searches the JSON text without parsing it. A name that occurs anywhere, even in a comment
    // string, gives true, so the answer is only a hint; the later steps look at the extension
    // lists and objects themselves.
    std::size_t begin, length;
    if (!GltfJsonSpan(file, begin, length))
        return false;
    const auto* text = reinterpret_cast<const char*>(file.data() + begin);
    const std::string_view json(text, length);
    return json.find(kDraco) != std::string_view::npos ||
           json.find(kMeshopt) != std::string_view::npos;
}

bool PrepareCompressed(std::vector<unsigned char>& file, std::string& error)
{
    // Has to run before tinygltf loads the file, while DecodeCompressed works on the loaded model.
    // The function passed in returns whether it altered the document.
    return EditGltfJson(
        file,
        [](CJson& doc)
        {
            bool changed = false;
            // One byte for each meshopt fallback buffer: its views are decoded from their own
            // bytes.
            if (Names(doc, "extensionsUsed", kMeshopt) && doc.contains("buffers") &&
                doc["buffers"].is_array())
                for (CJson& buffer : doc["buffers"])
                    if (buffer.is_object() && buffer.contains("extensions") &&
                        buffer["extensions"].is_object() && buffer["extensions"].contains(kMeshopt))
                    {
                        // Length and content are replaced together because they must agree. The
                        // buffer keeps its place in the list, so indices of other buffers still
                        // hold.
                        buffer["byteLength"] = 1;
                        buffer["uri"] = "data:application/octet-stream;base64,AA==";
                        changed = true;
                    }
            // A placeholder view for each accessor without one, which tinygltf refuses; the Draco
            // primitives' accessors are pointed at their decoded bytes after loading.
            if (Names(doc, "extensionsUsed", kDraco) && doc.contains("accessors") &&
                doc["accessors"].is_array())
            {
                // The arrays must exist before the placeholders are appended to them.
                if (!doc.contains("buffers") || !doc["buffers"].is_array())
                    doc["buffers"] = CJson::array();
                if (!doc.contains("bufferViews") || !doc["bufferViews"].is_array())
                    doc["bufferViews"] = CJson::array();
                doc["buffers"].push_back(
                    {{"byteLength", 1}, {"uri", "data:application/octet-stream;base64,AA=="}});
                // The index is taken after the push: in a file with two buffers the placeholder is
                // number 2. Appending leaves the existing indices as they are.
                doc["bufferViews"].push_back(
                    {{"buffer", doc["buffers"].size() - 1}, {"byteLength", 1}});
                const std::size_t placeholder = doc["bufferViews"].size() - 1;
                // One placeholder view serves every accessor that needs it. Sparse accessors are
                // passed over, as glTF lets them go without a view.
                for (CJson& accessor : doc["accessors"])
                    if (accessor.is_object() && !accessor.contains("bufferView") &&
                        !accessor.contains("sparse"))
                        accessor["bufferView"] = placeholder;
                changed = true;
            }
            return changed;
        },
        error);
}

bool DecodeCompressed(tinygltf::Model& gltf, std::size_t fileSize, std::string& error)
{
    // Meshopt views come first, so that a Draco primitive finds plain bytes behind its view. The
    // first failure stops the work with its message in error, and may leave the model partly
    // converted.
    return DecodeMeshoptViews(gltf, fileSize, error) &&
           DecodeDracoPrimitives(gltf, fileSize, error);
}
