// Built into mw_gltf, not the core: it reads through tinygltf.

#include "importers/ExactVertices.h"
#include "importers/GltfCompressed.h"
#include "importers/GltfImages.h"
#include "importers/ImageFile.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "importers/WholeFile.h"
#include "model/C3dModel.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <tiny_gltf.h>
#include <vector>

namespace
{
using CMatrix = std::array<double, 16>; // column-major, as glTF stores it

constexpr CMatrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Gives a * b, which applies b to a point first and a second, so a parent's matrix belongs on the
// left. Element (row r, column c) sits at c * 4 + r.
CMatrix Multiply(const CMatrix& a, const CMatrix& b)
{
    CMatrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

// The node's own transform: its matrix, or translation * rotation * scale.
CMatrix LocalMatrix(const tinygltf::Node& node)
{
    // A full matrix wins: scale, rotation and translation are then not looked at.
    if (node.matrix.size() == 16)
    {
        CMatrix m;
        for (int i = 0; i < 16; ++i)
            m[i] = node.matrix[i];
        return m;
    }
    CMatrix m = kIdentity;
    // Steps of five walk the diagonal, elements 0, 5 and 10.
    if (node.scale.size() == 3)
        for (int i = 0; i < 3; ++i)
            m[i * 5] = node.scale[i];
    if (node.rotation.size() == 4)
    {
        const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2],
                     w = node.rotation[3];
        // Written column by column, for a unit quaternion. A quarter turn about z has z = w =
        // 0.7071, so the first column becomes (0, 1, 0): the x axis turns onto y.
        const CMatrix r = {1 - 2 * (y * y + z * z),
                           2 * (x * y + z * w),
                           2 * (x * z - y * w),
                           0,
                           2 * (x * y - z * w),
                           1 - 2 * (x * x + z * z),
                           2 * (y * z + x * w),
                           0,
                           2 * (x * z + y * w),
                           2 * (y * z - x * w),
                           1 - 2 * (x * x + y * y),
                           0,
                           0,
                           0,
                           0,
                           1};
        // The rotation goes on the left so that the scale already in m acts first, along the
        // node's own axes.
        m = Multiply(r, m);
    }
    // Writing the last column directly equals multiplying by a translation on the left, because
    // the bottom row of m is still 0, 0, 0, 1.
    if (node.translation.size() == 3)
        for (int i = 0; i < 3; ++i)
            m[12 + i] = node.translation[i];
    return m;
}

// Clamps to 0..1, then applies the sRGB curve: linear 0.5 gives about 0.735.
float LinearToSrgb(double c)
{
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    return static_cast<float>(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

// The finish a material looks like; the writer's choices read backwards.
short TextureOf(const tinygltf::Material& material)
{
    const auto& pbr = material.pbrMetallicRoughness;
    const char* name = "Shiny";
    // The order of the tests decides: a blended material is glass even if it also glows or is
    // metallic. A material that sets neither factor has glTF's defaults, metallic 1 and roughness
    // 1, and so becomes "Metal"; metallic 0 with roughness 0.5 passes every test and stays
    // "Shiny".
    if (material.alphaMode == "BLEND")
        name = "Glass_Finish";
    else if (material.emissiveFactor.size() == 3 &&
             (material.emissiveFactor[0] > 0 || material.emissiveFactor[1] > 0 ||
              material.emissiveFactor[2] > 0))
        name = "Luminous";
    else if (pbr.metallicFactor >= 0.5)
        name = pbr.roughnessFactor <= 0.1 ? "Mirror" : "Metal";
    else if (pbr.roughnessFactor >= 0.7)
        name = "Dull";
    return FindTextureIndex(name);
}

// One accessor's elements, checked against its buffer view and buffer.
struct CAccessorView
{
    const unsigned char* data = nullptr;
    std::size_t count = 0, stride = 0;
    int componentType = 0, type = 0;
    bool normalized = false;
};

std::string Formatted(const char* format, ...) MW_PRINTF(1, 2);

std::string Formatted(const char* format, ...)
{
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// One component as a number: floats as they are, integers (quantized positions) as their value
// or, normalized, scaled into [-1, 1] or [0, 1] as glTF defines it.
float Component(const unsigned char* at, int componentType, bool normalized)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    {
        const auto v = static_cast<std::int8_t>(*at);
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? *at / 255.0f : *at;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    {
        std::int16_t v;
        std::memcpy(&v, at, 2);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return normalized ? v / 65535.0f : v;
    }
    default:
    {
        float v;
        std::memcpy(&v, at, 4);
        return v;
    }
    }
}

// KHR_texture_transform of a texture reference, applied to the coordinates as they are read:
// the offset, after the rotation (counter-clockwise in the image, radians), after the scale.
struct CUvTransform
{
    double offset[2] = {0, 0}, rotation = 0, scale[2] = {1, 1};

    void Apply(float& u, float& v) const
    {
        const double c = std::cos(rotation), s = std::sin(rotation);
        const double su = u * scale[0], sv = v * scale[1];
        u = static_cast<float>(c * su + s * sv + offset[0]);
        v = static_cast<float>(-s * su + c * sv + offset[1]);
    }
};

double NumberOr(const tinygltf::Value& array, std::size_t i, double fallback)
{
    const tinygltf::Value& v = array.Get(static_cast<int>(i));
    return v.IsNumber() || v.IsInt() ? v.GetNumberAsDouble() : fallback;
}

double NumberOr(const tinygltf::Value& object, const char* key, double fallback)
{
    if (!object.Has(key))
        return fallback;
    const tinygltf::Value& v = object.Get(key);
    return v.IsNumber() || v.IsInt() ? v.GetNumberAsDouble() : fallback;
}

void PairOr(const tinygltf::Value& object, const char* key, double (&pair)[2])
{
    if (!object.Has(key) || !object.Get(key).IsArray() || object.Get(key).ArrayLen() != 2)
        return;
    for (int i = 0; i < 2; ++i)
        pair[i] = NumberOr(object.Get(key), static_cast<std::size_t>(i), pair[i]);
}

// What one glTF material becomes, made when a primitive first uses it.
struct CMaterialUse
{
    int material = -1; // in the model's list
    std::string group; // the group's name
    short color = 0, finish = 0;
    bool textured = false; // its base colour texture is read
    int texCoord = 0;      // the coordinate set that texture uses
    int ownTexCoord = 0;   // the set its texture info names, which the transform's overrides
    bool transformed = false;
    CUvTransform transform;
};

// The matrix that takes normals along with the positions: the cofactors of the world's upper
// 3 x 3 part (its inverse transposed, times its determinant), signed so that a mirror keeps the
// side a normal points to. Row-major.
std::array<double, 9> NormalMatrix(const CMatrix& world)
{
    const double a[3] = {world[0], world[4], world[8]}, b[3] = {world[1], world[5], world[9]},
                 c[3] = {world[2], world[6], world[10]};
    auto cross = [](const double* p, const double* q, double* out)
    {
        out[0] = p[1] * q[2] - p[2] * q[1];
        out[1] = p[2] * q[0] - p[0] * q[2];
        out[2] = p[0] * q[1] - p[1] * q[0];
    };
    std::array<double, 9> m;
    cross(b, c, m.data());
    cross(c, a, m.data() + 3);
    cross(a, b, m.data() + 6);
    const double det = a[0] * m[0] + a[1] * m[1] + a[2] * m[2];
    if (det < 0)
        for (double& x : m)
            x = -x;
    return m;
}

class CGltfReader
{
public:
    CGltfReader(CReadContext& model, const tinygltf::Model& gltf, const char* path,
                const std::vector<CGltfImageSource>& images)
        : m_model(model), m_vertices(model), m_gltf(gltf), m_path(path), m_images(images),
          m_folder(std::filesystem::path(path).parent_path().string()), m_taken(images.size()),
          m_tried(images.size(), 0), m_uses(gltf.materials.size()),
          m_made(gltf.materials.size(), 0), m_toldSet(gltf.materials.size(), 0)
    {
    }

    void Read();

private:
    bool View(int accessor, int type, CAccessorView& view);
    std::string Check(int accessor, int type, CAccessorView& view) const;
    bool EnterNode(int node);
    void AddMesh(int node, const CMatrix& world);
    void VisitTree(int root);
    void AddPrimitive(const tinygltf::Primitive& primitive, const CMatrix& world,
                      const std::string& group);
    const CMaterialUse* SelectGroup(int material, const std::string& group);
    CMaterialUse MakeMaterial(int material);
    std::string UvSet(const tinygltf::Primitive& primitive, const CMaterialUse* use);
    bool Floats(const tinygltf::Primitive& primitive, const std::string& name, std::size_t count,
                int width, std::vector<float>& out);
    const CGltfImage* Image(int texture, const std::string& material);

    CReadContext& m_model;
    CExactVertices m_vertices; // of the whole file: primitives share their equal corners
    const tinygltf::Model& m_gltf;
    const char* m_path;
    std::vector<char> m_onPath;  // nodes on the way down, to find a cycle
    std::vector<char> m_visited; // nodes reached once already
    const std::vector<CGltfImageSource>& m_images;
    std::string m_folder;             // the model's, which image files are named from
    std::vector<CGltfImage> m_taken;  // by image, once a material has used it
    std::vector<char> m_tried;        // 1 once taken (or said why not)
    std::vector<CMaterialUse> m_uses; // by glTF material
    std::vector<char> m_made;         // 1 once its entry in m_uses is made
    std::vector<char> m_toldSet;      // 1 once a coordinate set its texture lacks is told
    long m_leftOut = 0;               // points and lines primitives
};

// Why an accessor cannot be read, or empty; `type` -1 takes any.
std::string CGltfReader::Check(int index, int type, CAccessorView& view) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_gltf.accessors.size())
        return Formatted("accessor %d does not exist", index);
    const tinygltf::Accessor& a = m_gltf.accessors[static_cast<std::size_t>(index)];
    if (type != -1 && a.type != type)
        return Formatted("accessor %d has the wrong type", index);
    if (a.sparse.isSparse)
        return Formatted("accessor %d is sparse, which is not read", index);
    const int bv = a.bufferView;
    if (bv < 0 || static_cast<std::size_t>(bv) >= m_gltf.bufferViews.size())
        return Formatted("accessor %d names buffer view %d, which does not exist", index, bv);
    const tinygltf::BufferView& v = m_gltf.bufferViews[static_cast<std::size_t>(bv)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m_gltf.buffers.size())
        return Formatted("buffer view %d names buffer %d, which does not exist", bv, v.buffer);
    const std::vector<unsigned char>& buffer =
        m_gltf.buffers[static_cast<std::size_t>(v.buffer)].data;
    if (v.byteOffset > buffer.size() || v.byteLength > buffer.size() - v.byteOffset)
        return Formatted("buffer view %d (%zu bytes at %zu) is past the end of buffer %d "
                         "(%zu bytes)",
                         bv, v.byteLength, v.byteOffset, v.buffer, buffer.size());
    const int componentSize =
        tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    if (componentSize <= 0 || components <= 0)
        return Formatted("accessor %d has an unknown component type", index);
    const std::size_t element = static_cast<std::size_t>(componentSize * components);
    const std::size_t stride = v.byteStride ? v.byteStride : element;
    // The last element must end inside the view: offset + stride * (count - 1) + element.
    const bool fits =
        a.count == 0 || (a.byteOffset <= v.byteLength && element <= v.byteLength - a.byteOffset &&
                         (a.count - 1) <= (v.byteLength - a.byteOffset - element) / stride);
    if (!fits)
        return Formatted("accessor %d (%zu elements at %zu) is past the end of buffer view %d "
                         "(%zu bytes)",
                         index, a.count, a.byteOffset, bv, v.byteLength);
    view.data = buffer.data() + v.byteOffset + a.byteOffset;
    view.count = a.count;
    view.stride = stride;
    view.componentType = a.componentType;
    view.normalized = a.normalized;
    view.type = a.type;
    return {};
}

bool CGltfReader::View(int index, int type, CAccessorView& view)
{
    const std::string why = Check(index, type, view);
    if (!why.empty())
        m_model.ErrorMessage("%s", why.c_str());
    return why.empty();
}

// The image of a texture a material uses, taken at its first use; null where it has none. A
// file that is not there is one notice, and its name is kept.
const CGltfImage* CGltfReader::Image(int texture, const std::string& material)
{
    if (texture < 0 || static_cast<std::size_t>(texture) >= m_gltf.textures.size())
        return nullptr;
    const int source = m_gltf.textures[static_cast<std::size_t>(texture)].source;
    if (source < 0 || static_cast<std::size_t>(source) >= m_images.size())
        return nullptr;
    const std::size_t i = static_cast<std::size_t>(source);
    CGltfImage& image = m_taken[i];
    if (!m_tried[i])
    {
        m_tried[i] = 1;
        const std::string why = TakeImage(m_gltf, m_images[i], m_folder, image);
        if (!why.empty() && !image.file.empty())
            m_model.InfoMessage("%s", MissingTextureNotice(image.file, material, why).c_str());
        else if (!why.empty())
            m_model.InfoMessage("image %d, the texture of material %s, is not read (%s)", source,
                                material.c_str(), why.c_str());
    }
    return image.file.empty() && image.bytes.empty() ? nullptr : &image;
}

// The glTF material as the model keeps it: exactly its numbers, its texture's image, and the
// palette colour and finish nearest it for the formats that have only those.
CMaterialUse CGltfReader::MakeMaterial(int material)
{
    const tinygltf::Material& m = m_gltf.materials[static_cast<std::size_t>(material)];
    const auto& pbr = m.pbrMetallicRoughness;
    const std::vector<double>& c = pbr.baseColorFactor;
    CMaterialUse use;
    use.color = c.size() >= 3
                    ? NearestColorIndex(LinearToSrgb(c[0]), LinearToSrgb(c[1]), LinearToSrgb(c[2]))
                    : FindColorIndex("White");
    use.finish = TextureOf(m);
    use.group = m.name.empty() ? "material_" + std::to_string(material) : WithoutControls(m.name);
    if (!m_model.m_options.attributes)
        return use; // the palette colour alone, and no image read
    C3dMaterial made;
    made.name = m.name.empty() ? use.group : m.name;
    for (std::size_t i = 0; i < 4 && i < c.size(); ++i)
        made.baseColor[i] = c[i];
    made.hasBaseColor = true; // glTF's default is a colour too
    made.metallic = pbr.metallicFactor;
    made.roughness = pbr.roughnessFactor;
    if (m.emissiveFactor.size() == 3)
        made.emissive =
            std::array<double, 3>{m.emissiveFactor[0], m.emissiveFactor[1], m.emissiveFactor[2]};
    if (m.alphaMode == "MASK")
    {
        made.alphaMode = CAlphaMode::mask;
        made.alphaCutoff = m.alphaCutoff;
    }
    else if (m.alphaMode == "BLEND")
        made.alphaMode = CAlphaMode::blend;
    made.doubleSided = m.doubleSided;
    const tinygltf::TextureInfo& texture = pbr.baseColorTexture;
    if (const CGltfImage* image = Image(texture.index, use.group))
    {
        made.baseColorTexture.path = image->file;
        made.baseColorTexture.bytes = image->bytes;
        made.baseColorTexture.mimeType = image->mimeType;
        use.textured = true;
        use.texCoord = use.ownTexCoord = texture.texCoord;
        const auto ext = texture.extensions.find("KHR_texture_transform");
        if (ext != texture.extensions.end() && ext->second.IsObject())
        {
            const tinygltf::Value& t = ext->second;
            PairOr(t, "offset", use.transform.offset);
            PairOr(t, "scale", use.transform.scale);
            use.transform.rotation = NumberOr(t, "rotation", 0.0);
            use.texCoord = static_cast<int>(NumberOr(t, "texCoord", use.texCoord));
            use.transformed = true;
        }
    }
    use.material = m_model.m_model.AddMaterial(std::move(made));
    return use;
}

// The group of a primitive's material, or the one its mesh names (empty: none), as this
// program's writer names the groups that share a material.
const CMaterialUse* CGltfReader::SelectGroup(int material, const std::string& group)
{
    if (material < 0 || static_cast<std::size_t>(material) >= m_gltf.materials.size())
    {
        m_model.SetGroup(NameFromPath(m_path).c_str(), FindColorIndex("Red"),
                         FindTextureIndex("Shiny"));
        return nullptr;
    }
    const std::size_t i = static_cast<std::size_t>(material);
    if (!m_made[i])
    {
        m_uses[i] = MakeMaterial(material);
        m_made[i] = 1;
    }
    const CMaterialUse& use = m_uses[i];
    const std::string name = group.empty() ? use.group : WithoutControls(group);
    if (C3dGroup* made = m_model.SetGroup(name.c_str(), use.color, use.finish))
        if (made->m_material < 0)
            made->m_material = use.material;
    return &use;
}

// The attribute that holds the coordinates of the material's texture, or empty where the
// primitive has none. A set named by the texture's transform that is not there is one notice
// per material, and gives way to the set the texture names itself, as readers without the
// extension take it (the transform still applied).
std::string CGltfReader::UvSet(const tinygltf::Primitive& primitive, const CMaterialUse* use)
{
    const auto has = [&](int set)
    { return primitive.attributes.count("TEXCOORD_" + std::to_string(set)) != 0; };
    const int wanted = use ? use->texCoord : 0;
    if (has(wanted) || !use || !use->textured || use->ownTexCoord == wanted)
        return has(wanted) ? "TEXCOORD_" + std::to_string(wanted) : std::string();
    const bool fallBack = has(use->ownTexCoord);
    if (char& told = m_toldSet[static_cast<std::size_t>(primitive.material)]; !told)
    {
        told = 1;
        if (fallBack)
            m_model.InfoMessage("material %s: a primitive has no TEXCOORD_%d, which its "
                                "texture's KHR_texture_transform names; its TEXCOORD_%d is read "
                                "instead",
                                use->group.c_str(), wanted, use->ownTexCoord);
        else
            m_model.InfoMessage("material %s: a primitive has no TEXCOORD_%d, which its "
                                "texture's KHR_texture_transform names, nor TEXCOORD_%d; its "
                                "corners have no texture coordinates",
                                use->group.c_str(), wanted, use->ownTexCoord);
    }
    return fallBack ? "TEXCOORD_" + std::to_string(use->ownTexCoord) : std::string();
}

// One attribute of a primitive as `width` floats per position (a colour of three numbers gets
// an alpha of 1): floats as they are, integers by their value or normalized. False where the
// primitive has none, or (with one notice) where it cannot serve: the corners then have none.
bool CGltfReader::Floats(const tinygltf::Primitive& primitive, const std::string& name,
                         std::size_t count, int width, std::vector<float>& out)
{
    const auto attribute = primitive.attributes.find(name);
    if (attribute == primitive.attributes.end())
        return false;
    CAccessorView view;
    std::string why = Check(attribute->second, -1, view);
    const int components =
        why.empty() ? tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(view.type)) : 0;
    if (why.empty() && !(components == width || (width == 4 && components == 3)))
        why = Formatted("accessor %d has the wrong type", attribute->second);
    else if (why.empty() && view.count != count)
        why = Formatted("accessor %d has %zu elements for %zu positions", attribute->second,
                        view.count, count);
    else if (why.empty() && (view.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT ||
                             view.componentType == TINYGLTF_COMPONENT_TYPE_INT ||
                             view.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE))
        why = Formatted("accessor %d: %s of this component type is not read", attribute->second,
                        name.c_str());
    if (!why.empty())
    {
        m_model.InfoMessage("%s; the corners are read without %s", why.c_str(), name.c_str());
        return false;
    }
    const int size =
        tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(view.componentType));
    out.resize(count * static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char* at = view.data + i * view.stride;
        float* to = out.data() + i * static_cast<std::size_t>(width);
        for (int k = 0; k < components; ++k)
            to[k] = Component(at + k * size, view.componentType, view.normalized);
        if (components < width)
            to[width - 1] = 1.0f;
    }
    return true;
}

void CGltfReader::AddPrimitive(const tinygltf::Primitive& primitive, const CMatrix& world,
                               const std::string& group)
{
    const auto position = primitive.attributes.find("POSITION");
    if (position == primitive.attributes.end())
        return; // nothing to place
    CAccessorView points;
    if (!View(position->second, TINYGLTF_TYPE_VEC3, points))
        return;
    // Floats, or the integers of KHR_mesh_quantization.
    const int type = points.componentType;
    if (type != TINYGLTF_COMPONENT_TYPE_FLOAT && type != TINYGLTF_COMPONENT_TYPE_BYTE &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_SHORT &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
    {
        m_model.ErrorMessage("accessor %d: positions of this component type are not read",
                             position->second);
        return;
    }
    const int size =
        type == TINYGLTF_COMPONENT_TYPE_FLOAT ? 4
        : type == TINYGLTF_COMPONENT_TYPE_SHORT || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
            ? 2
            : 1;
    std::vector<C3dPoint> corners(points.count);
    for (std::size_t i = 0; i < points.count; ++i)
    {
        float p[3];
        const unsigned char* at = points.data + i * points.stride;
        if (type == TINYGLTF_COMPONENT_TYPE_FLOAT) [[likely]]
            std::memcpy(p, at, sizeof p);
        else
            for (int k = 0; k < 3; ++k)
                p[k] = Component(at + k * size, type, points.normalized);
        // What is not finite, in the file or after the node's transform, is refused below
        // where a triangle uses it.
        double q[3];
        for (int r = 0; r < 3; ++r)
            q[r] = world[r] * p[0] + world[4 + r] * p[1] + world[8 + r] * p[2] + world[12 + r];
        corners[i] =
            C3dPoint(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]));
    }

    std::vector<std::uint32_t> order;
    if (primitive.indices >= 0)
    {
        CAccessorView indices;
        if (!View(primitive.indices, TINYGLTF_TYPE_SCALAR, indices))
            return;
        order.resize(indices.count);
        for (std::size_t i = 0; i < indices.count; ++i)
        {
            const unsigned char* at = indices.data + i * indices.stride;
            std::uint32_t v;
            if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
                v = *at;
            else if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
            {
                std::uint16_t s;
                std::memcpy(&s, at, 2);
                v = s;
            }
            else if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
                std::memcpy(&v, at, 4);
            else
            {
                m_model.ErrorMessage("accessor %d: indices must be unsigned integers",
                                     primitive.indices);
                return;
            }
            if (v >= points.count)
            {
                m_model.ErrorMessage("accessor %d: index %lu at %zu is past the end of accessor "
                                     "%d (%zu positions)",
                                     primitive.indices, static_cast<unsigned long>(v), i,
                                     position->second, points.count);
                return;
            }
            order[i] = v;
        }
    }
    else
    {
        order.resize(points.count);
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
    }

    const CMaterialUse* use = SelectGroup(primitive.material, group);
    // What the corners carry beside their place, by position: texture coordinates (of the set
    // the material's texture uses, with its transform, v turned to run up the image), normals
    // (into the world's frame, of unit length) and colours.
    std::vector<float> uvs, normals, colors;
    const bool attributes = m_model.m_options.attributes != 0;
    const std::string uvSet = attributes ? UvSet(primitive, use) : std::string();
    const bool haveUv = !uvSet.empty() && Floats(primitive, uvSet, points.count, 2, uvs);
    for (std::size_t i = 0; haveUv && i < points.count; ++i)
    {
        if (use && use->transformed)
            use->transform.Apply(uvs[2 * i], uvs[2 * i + 1]);
        uvs[2 * i + 1] = 1.0f - uvs[2 * i + 1];
    }
    const bool haveNormal = attributes && Floats(primitive, "NORMAL", points.count, 3, normals);
    if (haveNormal)
    {
        const std::array<double, 9> turn = NormalMatrix(world);
        for (std::size_t i = 0; i < points.count; ++i)
        {
            float* n = normals.data() + 3 * i;
            double t[3];
            for (int r = 0; r < 3; ++r)
                t[r] = turn[3 * r] * n[0] + turn[3 * r + 1] * n[1] + turn[3 * r + 2] * n[2];
            const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            for (int r = 0; r < 3; ++r)
                n[r] = length > 0 ? static_cast<float>(t[r] / length) : 0.0f;
        }
    }
    const bool haveColor = attributes && Floats(primitive, "COLOR_0", points.count, 4, colors);
    // Each position's entry in the model's lists, made when a corner first uses it (0: not yet,
    // -1: none, as a value that is not finite).
    std::vector<int> uvRef(haveUv ? points.count : 0), normalRef(haveNormal ? points.count : 0),
        colorRef(haveColor ? points.count : 0);
    C3dModel& model = m_model.m_model;
    auto refOf =
        [](std::vector<int>& refs, const float* values, int width, std::uint32_t i, auto add)
    {
        int& ref = refs[i];
        if (ref == 0)
        {
            const float* v = values + static_cast<std::size_t>(width) * i;
            bool finite = true;
            for (int k = 0; k < width; ++k)
                finite = finite && std::isfinite(v[k]);
            ref = finite ? add(v) : -1;
            if (ref == 0)
                ref = -1; // out of memory, said by the model
        }
        return ref > 0 ? ref : 0;
    };
    auto uvOf = [&](const float* v) { return model.AddTexCoord(C3dTexCoord{v[0], v[1]}); };
    auto normalOf = [&](const float* v)
    { return model.AddCornerNormal(C3dPoint(v[0], v[1], v[2])); };
    auto colorOf = [&](const float* v)
    {
        auto unit = [](float x) { return x < 0 ? 0.0f : x > 1 ? 1.0f : x; };
        return model.AddCornerColor(C3dRgba{unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3])});
    };
    // Each position becomes a model vertex once, when a triangle first uses it.
    std::vector<int> vertex(points.count, -1);
    constexpr int kRefused = -2; // not finite: its triangles are left out
    // Whether a position is refused, said once per position; its triangles add no vertex.
    auto refused = [&](std::uint32_t i)
    {
        if (vertex[i] == -1 && !C3dModel::IsFinite(corners[i])) [[unlikely]]
        {
            m_model.NonFiniteVertex(static_cast<long>(i));
            vertex[i] = kRefused;
        }
        return vertex[i] == kRefused;
    };
    auto vertexOf = [&](std::uint32_t i)
    {
        if (vertex[i] == -1)
            vertex[i] = m_vertices.Add(corners[i]);
        return vertex[i];
    };
    auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        const bool ra = refused(a), rb = refused(b), rc = refused(c); // each one said
        if (ra || rb || rc) [[unlikely]]
        {
            m_model.LeftOutPolygon();
            return;
        }
        const int ia = vertexOf(a), ib = vertexOf(b), ic = vertexOf(c);
        if (!(ia > 0 && ib > 0 && ic > 0 && ia != ib && ib != ic && ic != ia))
            return;
        if (!haveUv && !haveNormal && !haveColor)
        {
            m_model.AddPolygon(C3dPolygon(&model, ia, ib, ic));
            return;
        }
        const std::uint32_t at[3] = {a, b, c};
        CCornerRefs uv, normal, color;
        for (int k = 0; k < 3; ++k)
        {
            if (haveUv)
                uv.at[k] = refOf(uvRef, uvs.data(), 2, at[k], uvOf);
            if (haveNormal)
                normal.at[k] = refOf(normalRef, normals.data(), 3, at[k], normalOf);
            if (haveColor)
                color.at[k] = refOf(colorRef, colors.data(), 4, at[k], colorOf);
        }
        const CCornerRefs* const refs[kCornerDataKinds] = {
            haveUv ? &uv : nullptr, haveNormal ? &normal : nullptr, haveColor ? &color : nullptr};
        model.AddPolygon(C3dPolygon(&model, ia, ib, ic), refs);
    };
    const std::size_t n = order.size();
    if (primitive.mode == TINYGLTF_MODE_TRIANGLES)
        for (std::size_t i = 0; i + 2 < n; i += 3)
            triangle(order[i], order[i + 1], order[i + 2]);
    else if (primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP)
        for (std::size_t i = 0; i + 2 < n; ++i)
        {
            if (i % 2 == 0)
                triangle(order[i], order[i + 1], order[i + 2]);
            else
                triangle(order[i + 1], order[i], order[i + 2]);
        }
    else
        for (std::size_t i = 1; i + 1 < n; ++i)
            triangle(order[0], order[i], order[i + 1]);
}

// The gate each node passes before VisitTree uses it; LocalMatrix and AddMesh are then called with
// an index known to exist.
bool CGltfReader::EnterNode(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_gltf.nodes.size())
    {
        m_model.ErrorMessage("node %d does not exist", index);
        return false;
    }
    const std::size_t i = static_cast<std::size_t>(index);
    // Tested before m_visited, because a node on the path is also visited and a cycle would
    // otherwise be reported as a second parent.
    if (m_onPath[i])
    {
        m_model.ErrorMessage("node %d is its own ancestor", index);
        return false;
    }
    // Nodes form trees: a second parent would instance a whole subtree again, and doubling at
    // each level of a chain of them grows without bound.
    if (m_visited[i])
    {
        m_model.ErrorMessage("node %d has a second parent", index);
        return false;
    }
    m_onPath[i] = m_visited[i] = 1;
    return true;
}

void CGltfReader::AddMesh(int index, const CMatrix& world)
{
    const tinygltf::Node& node = m_gltf.nodes[static_cast<std::size_t>(index)];
    if (node.mesh < 0)
        return;
    if (static_cast<std::size_t>(node.mesh) >= m_gltf.meshes.size())
    {
        m_model.ErrorMessage("node %d names mesh %d, which does not exist", index, node.mesh);
        return;
    }
    const tinygltf::Mesh& mesh = m_gltf.meshes[static_cast<std::size_t>(node.mesh)];
    // Our own writer's group name; extras may hold anything, or nothing (asserts in Get then).
    std::string group;
    if (mesh.extras.IsObject() && mesh.extras.Has("group") && mesh.extras.Get("group").IsString())
        group = mesh.extras.Get("group").Get<std::string>();
    for (const tinygltf::Primitive& primitive : mesh.primitives)
    {
        if (primitive.mode == TINYGLTF_MODE_TRIANGLES ||
            primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
            primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN)
            AddPrimitive(primitive, world, group);
        else
            ++m_leftOut;
    }
}

// Down the tree from one root without recursion, so that a deep chain cannot exhaust the stack.
void CGltfReader::VisitTree(int root)
{
    // One level of the walk: a node, its transform to world space and how far its children have
    // been handled.
    struct CFrame
    {
        int node;
        CMatrix world;
        std::size_t next; // the child to visit next
    };
    if (!EnterNode(root))
        return;
    std::vector<CFrame> path;
    path.push_back({root, LocalMatrix(m_gltf.nodes[static_cast<std::size_t>(root)]), 0});
    AddMesh(root, path.back().world);
    while (!path.empty())
    {
        CFrame& top = path.back();
        const std::vector<int>& children =
            m_gltf.nodes[static_cast<std::size_t>(top.node)].children;
        // All children are done. The node leaves the path, but its visited mark stays, so reaching
        // it again from elsewhere is still reported.
        if (top.next == children.size())
        {
            m_onPath[static_cast<std::size_t>(top.node)] = 0;
            path.pop_back();
            continue;
        }
        // The position moves on before the child is checked; a rejected child would otherwise be
        // tried again without end.
        const int child = children[top.next++];
        if (!EnterNode(child))
            continue;
        // Kept in a local, since push_back may move the frames and leave `top` dangling.
        const CMatrix world =
            Multiply(top.world, LocalMatrix(m_gltf.nodes[static_cast<std::size_t>(child)]));
        path.push_back({child, world, 0}); // `top` is not used after this
        AddMesh(child, world);
    }
}

void CGltfReader::Read()
{
    m_onPath.assign(m_gltf.nodes.size(), 0);
    m_visited.assign(m_gltf.nodes.size(), 0);
    std::vector<int> roots;
    // A file that names no default scene has -1 here, and its first scene is used. An index past
    // the last scene falls through to the search for parentless nodes.
    const int scene = m_gltf.defaultScene >= 0 ? m_gltf.defaultScene : 0;
    if (static_cast<std::size_t>(scene) < m_gltf.scenes.size())
        roots = m_gltf.scenes[static_cast<std::size_t>(scene)].nodes;
    else
    {
        // No scene: every node that is nobody's child.
        std::vector<char> child(m_gltf.nodes.size(), 0);
        for (const tinygltf::Node& node : m_gltf.nodes)
            for (int c : node.children)
                if (c >= 0 && static_cast<std::size_t>(c) < child.size())
                    child[static_cast<std::size_t>(c)] = 1;
        for (std::size_t i = 0; i < child.size(); ++i)
            if (!child[i])
                roots.push_back(static_cast<int>(i));
    }
    // The marks are not reset between roots, so a node reachable from two of them is added once
    // and reported the second time.
    for (int root : roots)
        VisitTree(root);
    if (m_leftOut > 0)
        m_model.InfoMessage("%ld primitives of points or lines are left out", m_leftOut);
}

// tinygltf is given only placeholders (see GltfImages.h): the images are taken afterwards, and
// never decoded.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*)
{
    // Reports success, as false would make tinygltf fail the whole load.
    return true;
}

// The files a glTF names (its buffers: images are set aside before it loads), read as the rest
// of the reader reads: only a regular file, and grown as it is read, so that no size a stream
// reports (a folder's) sizes an allocation.
bool ReadSideFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*)
{
    auto fail = [&](const char* why)
    {
        if (err)
            *err += why;
        return false;
    };
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code))
        return fail(std::filesystem::is_directory(path, code) ? "a folder, not a file"
                                                              : "no such file");
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return fail(std::strerror(errno));
    const bool read = ReadWholeStream(in, *out);
    std::fclose(in);
    return read || fail("read error");
}

bool SideFileExists(const std::string& path, void*)
{
    std::error_code code;
    return std::filesystem::exists(path, code);
}

std::string SideFilePath(const std::string& path, void*)
{
    return path; // no "~" or variables: a file names its neighbours as they are
}

bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// The first line of tinygltf's report.
std::string FirstLine(const std::string& text)
{
    // Without a line feed, find gives npos and substr returns the whole text.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

int ReadGltfFile(CReadContext& model, const char* path)
{
    model.BeginWait();
    model.Clear(true);
    // Read once, whole: the name may be a pipe. Buffers and images it names are found from
    // its folder.
    std::vector<unsigned char> bytes;
    std::FILE* in = std::fopen(path, "rb");
    const bool read = in && ReadWholeStream(in, bytes);
    if (in)
        std::fclose(in);
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(SkipImage, nullptr);
    loader.SetFsCallbacks({SideFileExists, SideFilePath, ReadSideFile, NoWrite, nullptr});
    tinygltf::Model gltf;
    std::string error, warning;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    // Compressed files are made loadable first, and decoded once loaded.
    const bool compressed = read && UsesCompression(bytes);
    std::vector<CGltfImageSource> images;
    if ((compressed && !PrepareCompressed(bytes, error)) ||
        (read && !SetImagesAside(bytes, images, error)))
    {
        model.ErrorMessage("%s", FirstLine(error).c_str());
        model.FinishRead();
        return 1;
    }
    const std::size_t fileSize = bytes.size();
    const auto length = static_cast<unsigned int>(bytes.size());
    bool loaded = false;
    if (!read)
        error = "read error";
    else if (bytes.size() > 0xFFFFFFFFu)
        error = "a file of 4 GiB or more is not read";
    else if (binary)
        loaded = loader.LoadBinaryFromMemory(&gltf, &error, &warning, bytes.data(), length, folder);
    else
        loaded = loader.LoadASCIIFromString(
            &gltf, &error, &warning, reinterpret_cast<const char*>(bytes.data()), length, folder);
    std::vector<unsigned char>().swap(bytes); // tinygltf holds its own copy of the buffers
    if (!loaded)
        model.ErrorMessage("%s", FirstLine(error.empty() ? "not a glTF file" : error).c_str());
    else if (const std::string required = UnreadableRequiredExtension(gltf.extensionsRequired);
             !required.empty())
        model.ErrorMessage("the file requires the extension %s, which is not read",
                           required.c_str());
    else if (compressed && !DecodeCompressed(gltf, fileSize, error))
        model.ErrorMessage("%s", error.c_str());
    else
    {
        CGltfReader(model, gltf, path, images).Read();
    }
    model.ReleaseVertexHash();
    model.FinishRead();
    return 1;
}
} // namespace

ReadResult ReadGltf(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                    Messages& messages)
{
    CReadContext read(model, options, messages);
    ReadGltfFile(read, input.path);
    return read.Result();
}
