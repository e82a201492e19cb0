// Built into mw_gltf, not the core: it writes through tinygltf.

#include "exporters/ExportWalk.h"
#include "exporters/WriteSink.h"
#include "exporters/WriterText.h"
#include "model/ByteOrder.h"
#include "model/GltfLink.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tiny_gltf.h>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kGenerator = "Meshwright 2.5";

double SrgbToLinear(float c)
{
    const double v = c < 0 ? 0 : c > 1 ? 1 : c;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The group's colour and finish as a metallic-roughness material.
tinygltf::Material MaterialOf(const C3dGroup& group)
{
    tinygltf::Material m;
    m.name = group.m_name;
    m.doubleSided = true; // the old formats keep no consistent corner order
    const NamedColor& color = GroupColor(group);
    const double rgb[3] = {SrgbToLinear(color.red), SrgbToLinear(color.green),
                           SrgbToLinear(color.blue)};
    auto& pbr = m.pbrMetallicRoughness;
    pbr.baseColorFactor = {rgb[0], rgb[1], rgb[2], 1.0};
    pbr.metallicFactor = 0.0;
    const std::string finish = GroupTexture(group);
    if (finish == "Dull")
        pbr.roughnessFactor = 0.9;
    else if (finish == "Glass_Finish")
    {
        m.alphaMode = "BLEND";
        pbr.baseColorFactor[3] = 0.5;
        pbr.roughnessFactor = 0.1;
    }
    else if (finish == "Luminous")
    {
        m.emissiveFactor = {rgb[0], rgb[1], rgb[2]};
        pbr.roughnessFactor = 0.5;
    }
    else if (finish == "Metal")
    {
        pbr.metallicFactor = 1.0;
        pbr.roughnessFactor = 0.3;
    }
    else if (finish == "Mirror")
    {
        pbr.metallicFactor = 1.0;
        pbr.roughnessFactor = 0.05;
    }
    else
        pbr.roughnessFactor = 0.4;
    return m;
}

// Calls visit(fan) for each fan triangle of the polygon whose three corners name vertices,
// in order; stops and returns false as soon as visit returns false.
template <typename Visit> bool ForEachFanTriangle(const C3dPolygon& polygon, Visit&& visit)
{
    for (int k = 2; k < polygon.GetCount(); ++k)
    {
        C3dFan fan{polygon.GetVertex(0),          polygon.GetVertex(k - 1),
                   polygon.GetVertex(k),          polygon.GetVertexIndex(0),
                   polygon.GetVertexIndex(k - 1), polygon.GetVertexIndex(k)};
        if (fan.a && fan.b && fan.c && !visit(fan))
            return false;
    }
    return true;
}

// Calls visit(polygon) for every non-null polygon of the group; stops when visit returns false.
template <typename Visit> bool ForEachPolygon(const C3dGroup& group, Visit&& visit)
{
    for (int p = 0; p < group.m_polygons.GetSize(); ++p)
        if (const C3dPolygon* polygon = group.m_polygons.GetAt(p))
            if (!visit(*polygon))
                return false;
    return true;
}

// A unit normal by the right-hand rule, or none for a triangle without area. It is taken from
// the corners before they are rounded to float: the normals written always were (GCC 12 at -O3
// made it so of itself while the code named the rounded corners, and only in some builds).
bool FaceNormal(const double (&p)[3][3], float (&n)[3])
{
    double e1[3], e2[3];
    for (int i = 0; i < 3; ++i)
    {
        e1[i] = p[1][i] - p[0][i];
        e2[i] = p[2][i] - p[0][i];
    }
    const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                         e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(length > 0))
        return false;
    for (int i = 0; i < 3; ++i)
        n[i] = static_cast<float>(c[i] / length);
    return true;
}

// One group's triangles: positions, normals and indices, shared corners where the group is
// smooth and its vertex normals are known, one corner per triangle corner elsewhere.
struct CPrimitiveData
{
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> indices;
    float min[3], max[3];

    void Corner(const float (&p)[3], const float (&n)[3])
    {
        const std::size_t first = positions.size() / 3;
        for (int i = 0; i < 3; ++i)
        {
            if (first == 0 || p[i] < min[i])
                min[i] = p[i];
            if (first == 0 || p[i] > max[i])
                max[i] = p[i];
            positions.push_back(p[i]);
            normals.push_back(n[i]);
        }
    }
};

CPrimitiveData Triangles(C3dModel& model, const C3dGroup& group, double scale)
{
    CPrimitiveData d;
    std::size_t corners = 0;
    ForEachPolygon(group,
                   [&](const C3dPolygon& polygon)
                   {
                       corners += polygon.GetCount() > 2 ? 3 * (polygon.GetCount() - 2) : 0;
                       return true;
                   });
    d.positions.reserve(3 * corners);
    d.normals.reserve(3 * corners);
    d.indices.reserve(corners);
    const bool smooth = group.m_smooth && model.m_smoothingAngle > 0;
    // The model's normals follow its corner order the other way round when it takes the
    // corners in the order defined; the written ones follow the right-hand rule.
    const float sign = model.m_normalsInOrder ? -1.0f : 1.0f;
    std::vector<std::int64_t> shared;
    if (smooth)
        shared.assign(static_cast<std::size_t>(model.m_vertices.GetSize()), -1);
    ForEachPolygon(
        group,
        [&](const C3dPolygon& polygon)
        {
            return ForEachFanTriangle(
                polygon,
                [&](const C3dFan& t)
                {
                    const C3dVertex* v[3] = {t.a, t.b, t.c};
                    const int index[3] = {t.ia, t.ib, t.ic};
                    double exact[3][3];
                    float p[3][3];
                    for (int k = 0; k < 3; ++k)
                    {
                        exact[k][0] = v[k]->x * scale;
                        exact[k][1] = v[k]->y * scale;
                        exact[k][2] = v[k]->z * scale;
                        for (int i = 0; i < 3; ++i)
                            p[k][i] = static_cast<float>(exact[k][i]);
                    }
                    // A triangle without area is kept, as the other writers keep it; any unit
                    // normal will do for it.
                    float face[3] = {0, 1, 0};
                    FaceNormal(exact, face);
                    for (int k = 0; k < 3; ++k)
                    {
                        const C3dPoint* vn =
                            smooth ? model.m_vertexNormals.GetAt(index[k] - 1) : nullptr;
                        const bool unit = vn && std::fabs(Length(*vn) - 1.0f) < 1e-3f;
                        if (unit)
                        {
                            std::int64_t& slot = shared[static_cast<std::size_t>(index[k] - 1)];
                            if (slot < 0)
                            {
                                const float n[3] = {sign * vn->x, sign * vn->y, sign * vn->z};
                                slot = static_cast<std::int64_t>(d.positions.size() / 3);
                                d.Corner(p[k], n);
                            }
                            d.indices.push_back(static_cast<std::uint32_t>(slot));
                            continue;
                        }
                        d.indices.push_back(static_cast<std::uint32_t>(d.positions.size() / 3));
                        d.Corner(p[k], face);
                    }
                    return true;
                });
        });
    return d;
}

// The one buffer's bytes, kept as the arrays they were made in: each view's piece starts at a
// 4-byte boundary, zeros between. A GLB chunk or a .bin file is written from the pieces; only an
// embedded buffer is put together in one piece.
struct CBufferBody
{
    struct CPiece
    {
        const unsigned char* data;
        std::size_t size, offset;
    };
    std::vector<CPiece> pieces;
    std::vector<CPrimitiveData> groups;             // owning the pieces' bytes
    std::vector<std::vector<std::uint16_t>> shorts; // likewise
    std::size_t size = 0;

    // Calls put(data, size) for each run of bytes in order, the zeros included.
    template <typename Put> void Each(Put&& put) const
    {
        static const unsigned char kZeros[4] = {0, 0, 0, 0};
        std::size_t at = 0;
        for (const CPiece& piece : pieces)
        {
            put(kZeros, piece.offset - at);
            put(piece.data, piece.size);
            at = piece.offset + piece.size;
        }
        put(kZeros, size - at);
    }
};

// Adds bytes to the buffer at a 4-byte boundary and returns their view's index; they stay
// where they are until the buffer is written.
int AddView(tinygltf::Model& gltf, CBufferBody& body, const void* data, std::size_t size,
            int target)
{
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = (body.size + 3) / 4 * 4;
    view.byteLength = size;
    view.target = target;
    body.pieces.push_back({static_cast<const unsigned char*>(data), size, view.byteOffset});
    body.size = view.byteOffset + size;
    gltf.bufferViews.push_back(view);
    return static_cast<int>(gltf.bufferViews.size()) - 1;
}

int AddAccessor(tinygltf::Model& gltf, int view, int componentType, int type, std::size_t count)
{
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    gltf.accessors.push_back(a);
    return static_cast<int>(gltf.accessors.size()) - 1;
}

// One node, mesh, primitive and material per exported group, all named after it.
tinygltf::Model BuildGltf(C3dModel& model, double scale, CBufferBody& body)
{
    tinygltf::Model gltf;
    gltf.asset.version = "2.0";
    gltf.asset.generator = kGenerator;
    gltf.buffers.resize(1);
    tinygltf::Scene scene;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        model.StatusMessage("Saving Group %s", group->m_name.c_str());
        CPrimitiveData made = Triangles(model, *group, scale);
        if (made.indices.empty())
            continue;
        body.groups.push_back(std::move(made)); // its arrays' bytes stay where they are
        const CPrimitiveData& d = body.groups.back();
        const std::size_t corners = d.positions.size() / 3;
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        const int positions =
            AddAccessor(gltf,
                        AddView(gltf, body, d.positions.data(), d.positions.size() * 4,
                                TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, corners);
        gltf.accessors[static_cast<std::size_t>(positions)].minValues = {d.min[0], d.min[1],
                                                                         d.min[2]};
        gltf.accessors[static_cast<std::size_t>(positions)].maxValues = {d.max[0], d.max[1],
                                                                         d.max[2]};
        primitive.attributes["POSITION"] = positions;
        primitive.attributes["NORMAL"] =
            AddAccessor(gltf,
                        AddView(gltf, body, d.normals.data(), d.normals.size() * 4,
                                TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, corners);
        // 16-bit indices where every index fits below the value that means a restart.
        if (corners < 65535)
        {
            const std::vector<std::uint16_t>& small =
                body.shorts.emplace_back(d.indices.begin(), d.indices.end());
            primitive.indices = AddAccessor(gltf,
                                            AddView(gltf, body, small.data(), small.size() * 2,
                                                    TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                                            TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                            TINYGLTF_TYPE_SCALAR, small.size());
        }
        else
            primitive.indices = AddAccessor(
                gltf,
                AddView(gltf, body, d.indices.data(), d.indices.size() * 4,
                        TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, d.indices.size());
        gltf.materials.push_back(MaterialOf(*group));
        primitive.material = static_cast<int>(gltf.materials.size()) - 1;
        tinygltf::Mesh mesh;
        mesh.name = group->m_name;
        mesh.primitives.push_back(primitive);
        gltf.meshes.push_back(mesh);
        tinygltf::Node node;
        node.name = group->m_name;
        node.mesh = static_cast<int>(gltf.meshes.size()) - 1;
        gltf.nodes.push_back(node);
        scene.nodes.push_back(static_cast<int>(gltf.nodes.size()) - 1);
    }
    body.size = (body.size + 3) / 4 * 4;
    if (body.size == 0)
        gltf.buffers.clear(); // a buffer of no bytes is not allowed
    if (!scene.nodes.empty()) // a scene holds at least one node
    {
        gltf.scenes.push_back(scene);
        gltf.defaultScene = 0;
    }
    return gltf;
}

// A URI path segment for the buffer file: bytes outside the unreserved set as %XX.
std::string UriOf(const std::string& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri;
    for (unsigned char c : name)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~')
            uri += static_cast<char>(c);
        else
        {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// The buffer file beside the .gltf, put in place whole: written to a temporary sibling, synced,
// then renamed over the old one.
bool WriteBufferFile(C3dModel& model, const std::filesystem::path& path, const CBufferBody& body)
{
    const std::string temporary = path.string() + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok)
    {
        body.Each([&](const unsigned char* data, std::size_t size)
                  { ok = ok && (size == 0 || std::fwrite(data, 1, size, file) == size); });
        ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
        ok = std::fclose(file) == 0 && ok;
    }
    if (ok)
        ok = std::rename(temporary.c_str(), path.string().c_str()) == 0;
    if (!ok)
    {
        model.m_errorReason = std::strerror(errno);
        std::remove(temporary.c_str());
        model.ErrorMessage("Couldn't write the buffer file %s", path.string().c_str());
    }
    return ok;
}

// The binary container around the JSON and the buffer: a 12-byte header, then each chunk with
// its length and type, padded to four bytes (the JSON with blanks).
void WriteGlb(CWriteSink& out, std::string json, const CBufferBody* bin)
{
    while (json.size() % 4)
        json += ' ';
    const std::size_t binPadded = bin ? bin->size : 0; // a multiple of four already
    const std::size_t total = 12 + 8 + json.size() + (bin ? 8 + binPadded : 0);
    unsigned char header[20];
    std::memcpy(header, "glTF", 4);
    StoreU32LE(header + 4, 2);
    StoreU32LE(header + 8, static_cast<std::uint32_t>(total));
    StoreU32LE(header + 12, static_cast<std::uint32_t>(json.size()));
    std::memcpy(header + 16, "JSON", 4);
    out.Bytes(reinterpret_cast<const char*>(header), sizeof header);
    out.Bytes(json.data(), json.size());
    if (!bin)
        return;
    unsigned char chunk[8];
    StoreU32LE(chunk, static_cast<std::uint32_t>(binPadded));
    std::memcpy(chunk + 4, "BIN\0", 4);
    out.Bytes(reinterpret_cast<const char*>(chunk), sizeof chunk);
    bin->Each([&](const unsigned char* data, std::size_t size)
              { out.Bytes(reinterpret_cast<const char*>(data), size); });
}

int WriteGltfFile(C3dModel& model, std::FILE* file, double scale, bool binary)
{
    CWriteSink out(file);
    model.BeginWait();
    model.StatusMessage("Saving Polygons");
    CBufferBody body;
    tinygltf::Model gltf = BuildGltf(model, scale, body);

    // The buffer stays out of what tinygltf streams, which would embed it, when it goes into
    // the GLB's own chunk or into a .bin file beside the .gltf (named after it); the JSON
    // library then says where it is.
    const std::filesystem::path target = model.m_place.file;
    const bool haveBuffer = !gltf.buffers.empty();
    const bool external = !binary && !model.m_gltfEmbed && !target.empty() && haveBuffer;
    std::filesystem::path bufferPath;
    if (haveBuffer && !binary && !external)
    {
        std::vector<unsigned char>& data = gltf.buffers[0].data;
        data.reserve(body.size);
        body.Each([&](const unsigned char* bytes, std::size_t size)
                  { data.insert(data.end(), bytes, bytes + size); });
    }
    std::ostringstream text;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&gltf, text, !binary, false))
    {
        model.ErrorMessage("glTF could not be made from the model");
        model.EndWait();
        return 0;
    }
    std::string json = text.str();
    if (haveBuffer && (binary || external))
    {
        nlohmann::json document = nlohmann::json::parse(json);
        nlohmann::json& buffer = document["buffers"][0];
        buffer["byteLength"] = body.size;
        if (binary)
            buffer.erase("uri"); // the GLB's own chunk
        else
        {
            bufferPath = target;
            bufferPath.replace_extension(".bin");
            buffer["uri"] = UriOf(bufferPath.filename().string());
        }
        json = binary ? document.dump() : document.dump(2);
    }
    if (binary)
    {
        WriteGlb(out, std::move(json), haveBuffer ? &body : nullptr);
        return FinishWrite(model, out);
    }
    if (json.empty() || json.back() != '\n')
        json += '\n'; // a text file ends with a line end
    if (external && !WriteBufferFile(model, bufferPath, body))
    {
        model.EndWait();
        return 0;
    }
    out.Bytes(json.data(), json.size());
    return FinishWrite(model, out);
}

const bool kRegistered = (RegisterGltfWriter(WriteGltfFile), true);
} // namespace
