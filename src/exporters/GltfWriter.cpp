// Built into mw_gltf, not the core: it writes through tinygltf.

#include "exporters/ExportWalk.h"
#include "exporters/GltfDraco.h"
#include "exporters/WriteSink.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/ByteOrder.h"
#include "model/Utf8Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tiny_gltf.h>
#include <utility>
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
    m.name = Utf8OrLatin1(group.m_name);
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

// Whether each vertex's normal is known and of unit length, by vertex index - 1: only those
// are shared by the triangles of a smooth group.
std::vector<char> UnitNormals(const C3dModel& model)
{
    std::vector<char> unit(static_cast<std::size_t>(model.m_vertices.GetSize()), 0);
    for (std::size_t v = 0; v < unit.size(); ++v)
        if (const C3dPoint* vn = model.m_vertexNormals.GetAt(static_cast<int>(v)))
            unit[v] = std::fabs(Length(*vn) - 1.0f) < 1e-3f;
    return unit;
}

// One group's corners in the order written: shared where the group is smooth and a vertex's
// normal is known, one per triangle corner elsewhere. Each walk calls corner(position, normal)
// for every new corner and index(corner number) for every triangle corner; a walk asked for
// no positions or no normals passes zeros for them.
class CGroupCorners
{
public:
    CGroupCorners(const C3dModel& model, const C3dGroup& group, double scale,
                  const std::vector<char>& unit)
        : m_model(model), m_group(group), m_scale(scale), m_unit(unit),
          m_smooth(group.m_smooth && model.m_smoothingAngle > 0),
          // The model's normals follow its corner order the other way round when it takes the
          // corners in the order defined; the written ones follow the right-hand rule.
          m_sign(model.m_normalsInOrder ? -1.0f : 1.0f)
    {
    }

    bool Shares() const { return m_smooth; }

    template <bool kPositions, bool kNormals, typename Corner, typename Index>
    void Walk(Corner&& corner, Index&& index)
    {
        if (m_smooth)
            m_shared.assign(m_unit.size(), -1);
        std::int64_t next = 0;
        for (int q = 0; q < m_group.m_polygons.GetSize(); ++q)
        {
            const C3dPolygon* polygon = m_group.m_polygons.GetAt(q);
            if (!polygon)
                continue;
            const int count = polygon->GetCount() < 4 ? polygon->GetCount() : 4; // none past 4
            int vertex[4];
            const C3dVertex* point[4];
            for (int k = 0; k < count; ++k)
            {
                vertex[k] = polygon->GetVertexIndex(k);
                point[k] = vertex[k] < 0 ? nullptr : m_model.m_vertices.GetAt(vertex[k] - 1);
            }
            for (int k = 2; k < count; ++k)
            {
                const int fan[3] = {0, k - 1, k};
                if (!point[0] || !point[k - 1] || !point[k])
                    continue;
                double exact[3][3] = {};
                float p[3][3] = {};
                if (kPositions || kNormals)
                    for (int j = 0; j < 3; ++j)
                    {
                        const C3dVertex& v = *point[fan[j]];
                        exact[j][0] = v.x * m_scale;
                        exact[j][1] = v.y * m_scale;
                        exact[j][2] = v.z * m_scale;
                        for (int i = 0; i < 3; ++i)
                            p[j][i] = static_cast<float>(exact[j][i]);
                    }
                // A triangle without area is kept, as the other writers keep it; any unit
                // normal will do for it.
                float face[3] = {0, 1, 0};
                bool faceKnown = !kNormals;
                for (int j = 0; j < 3; ++j)
                {
                    const std::size_t v = static_cast<std::size_t>(vertex[fan[j]] - 1);
                    if (m_smooth && m_unit[v])
                    {
                        std::int64_t& slot = m_shared[v];
                        if (slot < 0)
                        {
                            float n[3] = {0, 0, 0};
                            if (kNormals)
                            {
                                const C3dPoint& vn =
                                    *m_model.m_vertexNormals.GetAt(static_cast<int>(v));
                                n[0] = m_sign * vn.x;
                                n[1] = m_sign * vn.y;
                                n[2] = m_sign * vn.z;
                            }
                            slot = next++;
                            corner(p[j], n);
                        }
                        index(slot);
                        continue;
                    }
                    if (!faceKnown)
                    {
                        FaceNormal(exact, face);
                        faceKnown = true;
                    }
                    index(next++);
                    corner(p[j], face);
                }
            }
        }
    }

private:
    const C3dModel& m_model;
    const C3dGroup& m_group;
    double m_scale;
    const std::vector<char>& m_unit;
    bool m_smooth;
    float m_sign;
    std::vector<std::int64_t> m_shared; // a vertex's corner number, -1 before its first use
};

// The corners of a group whose polygons carry texture coordinates, normals or colours: one
// written vertex for each distinct vertex, normal, texture coordinates and colour, so that
// vertices are shared only between corners whose attributes are all equal. A corner's normal is
// the file's where it gave one, else the one the walk above would write. The arrays are held
// until the buffer is written.
class CAttributeCorners
{
public:
    std::vector<float> positions, normals, uvs, colors; // 3, 3, 2 and 4 per written vertex
    std::vector<std::uint32_t> indices;                 // 3 per triangle
    bool hasUv = false, hasColor = false;

    void Build(const C3dModel& model, const C3dGroup& group, double scale,
               const std::vector<char>& unit)
    {
        hasUv = group.Has(CCornerData::texCoord);
        hasColor = group.Has(CCornerData::color);
        const bool smooth = group.m_smooth && model.m_smoothingAngle > 0;
        const float sign = model.m_normalsInOrder ? -1.0f : 1.0f;
        std::size_t triangles = 0;
        for (int q = 0; q < group.m_polygons.GetSize(); ++q)
            if (const C3dPolygon* polygon = group.m_polygons.GetAt(q); polygon)
                triangles += static_cast<std::size_t>(std::clamp(polygon->GetCount(), 2, 4) - 2);
        indices.reserve(3 * triangles);
        // Most corners share a vertex with others (a seam or a crease adds a few): room for a
        // little more than the model's vertices, so that the arrays rarely grow by doubling.
        const std::size_t vertices = static_cast<std::size_t>(model.m_vertices.GetSize());
        const std::size_t expected = std::min(3 * triangles, vertices + vertices / 8 + 16);
        for (std::vector<float>* values : {&positions, &normals})
            values->reserve(3 * expected);
        if (hasUv)
            uvs.reserve(2 * expected);
        if (hasColor)
            colors.reserve(4 * expected);
        m_vertexOf.reserve(expected);
        while (m_slots.size() < 2 * expected)
            m_slots.resize(m_slots.empty() ? 1024 : 2 * m_slots.size());
        for (int q = 0; q < group.m_polygons.GetSize(); ++q)
        {
            const C3dPolygon* polygon = group.m_polygons.GetAt(q);
            if (!polygon)
                continue;
            const int count = polygon->GetCount() < 4 ? polygon->GetCount() : 4;
            int vertex[4];
            const C3dVertex* point[4];
            for (int k = 0; k < count; ++k)
            {
                vertex[k] = polygon->GetVertexIndex(k);
                point[k] = vertex[k] < 0 ? nullptr : model.m_vertices.GetAt(vertex[k] - 1);
            }
            for (int k = 2; k < count; ++k)
            {
                const int fan[3] = {0, k - 1, k};
                if (!point[0] || !point[k - 1] || !point[k])
                    continue;
                double exact[3][3];
                for (int j = 0; j < 3; ++j)
                {
                    const C3dVertex& v = *point[fan[j]];
                    exact[j][0] = v.x * scale;
                    exact[j][1] = v.y * scale;
                    exact[j][2] = v.z * scale;
                }
                float face[3] = {0, 1, 0};
                FaceNormal(exact, face);
                for (int j = 0; j < 3; ++j)
                {
                    CCorner c;
                    c.vertex = vertex[fan[j]];
                    const std::size_t v = static_cast<std::size_t>(c.vertex - 1);
                    const C3dPoint* given = model.CornerNormalAt(group, q, fan[j]);
                    if (given && Length(*given) > 0 && C3dModel::IsFinite(*given))
                    {
                        const C3dPoint n = Normalize(*given);
                        c.normal[0] = n.x;
                        c.normal[1] = n.y;
                        c.normal[2] = n.z;
                    }
                    else if (smooth && unit[v])
                    {
                        const C3dPoint& vn = *model.m_vertexNormals.GetAt(static_cast<int>(v));
                        c.normal[0] = sign * vn.x;
                        c.normal[1] = sign * vn.y;
                        c.normal[2] = sign * vn.z;
                    }
                    else
                        std::memcpy(c.normal, face, sizeof face);
                    if (const C3dTexCoord* uv = model.TexCoordAt(group, q, fan[j]))
                    {
                        c.uv[0] = uv->u;
                        c.uv[1] = 1.0f - uv->v; // glTF's v runs down the image
                    }
                    if (const C3dRgba* color = model.CornerColorAt(group, q, fan[j]))
                    {
                        const float rgba[4] = {color->red, color->green, color->blue, color->alpha};
                        for (int i = 0; i < 4; ++i)
                            c.color[i] = rgba[i] < 0 ? 0.0f : rgba[i] > 1 ? 1.0f : rgba[i];
                    }
                    indices.push_back(Find(c, exact[j]));
                }
            }
        }
        // Held until the buffer is written, with no room to spare; the table is not needed.
        for (std::vector<float>* values : {&positions, &normals, &uvs, &colors})
            if (values->capacity() - values->size() > values->size() / 8)
                values->shrink_to_fit(); // a copy for a while: only where much is spare
        std::vector<std::uint32_t>().swap(m_slots);
        m_count = m_vertexOf.size();
        std::vector<int>().swap(m_vertexOf);
    }

    std::size_t Corners() const { return m_count; }

private:
    struct CCorner
    {
        int vertex = 0;
        float normal[3] = {0, 0, 0}, uv[2] = {0, 0}, color[4] = {1, 1, 1, 1};
    };

    static std::uint64_t Bits(const float* values, int n, std::uint64_t hash)
    {
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t b;
            std::memcpy(&b, values + i, 4);
            hash = (hash ^ b) * 0x100000001B3ull;
        }
        return hash;
    }

    bool Same(std::uint32_t i, const CCorner& c) const
    {
        return m_vertexOf[i] == c.vertex &&
               std::memcmp(&normals[3 * i], c.normal, sizeof c.normal) == 0 &&
               (!hasUv || std::memcmp(&uvs[2 * i], c.uv, sizeof c.uv) == 0) &&
               (!hasColor || std::memcmp(&colors[4 * i], c.color, sizeof c.color) == 0);
    }

    // The written vertex of a corner: the one already written with all its attributes, or a
    // new one. An open-addressed table of vertex numbers, kept at most half full.
    std::uint32_t Find(const CCorner& c, const double (&exact)[3])
    {
        if (2 * (m_vertexOf.size() + 1) > m_slots.size())
            Grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = Hash(c) & mask;; at = (at + 1) & mask)
        {
            const std::uint32_t slot = m_slots[at];
            if (slot == 0)
            {
                const auto i = static_cast<std::uint32_t>(m_vertexOf.size());
                m_slots[at] = i + 1;
                m_vertexOf.push_back(c.vertex);
                for (int k = 0; k < 3; ++k)
                    positions.push_back(static_cast<float>(exact[k]));
                normals.insert(normals.end(), c.normal, c.normal + 3);
                if (hasUv)
                    uvs.insert(uvs.end(), c.uv, c.uv + 2);
                if (hasColor)
                    colors.insert(colors.end(), c.color, c.color + 4);
                return i;
            }
            if (Same(slot - 1, c))
                return slot - 1;
        }
    }

    std::uint64_t Hash(const CCorner& c) const
    {
        std::uint64_t h =
            (0xCBF29CE484222325ull ^ static_cast<std::uint32_t>(c.vertex)) * 0x100000001B3ull;
        h = Bits(c.normal, 3, h);
        if (hasUv)
            h = Bits(c.uv, 2, h);
        if (hasColor)
            h = Bits(c.color, 4, h);
        return h ^ (h >> 29);
    }

    void Grow()
    {
        std::vector<std::uint32_t> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
        const std::size_t mask = m_slots.size() - 1;
        for (std::uint32_t slot : old)
        {
            if (slot == 0)
                continue;
            const std::uint32_t i = slot - 1;
            CCorner c;
            c.vertex = m_vertexOf[i];
            std::memcpy(c.normal, &normals[3 * i], sizeof c.normal);
            if (hasUv)
                std::memcpy(c.uv, &uvs[2 * i], sizeof c.uv);
            if (hasColor)
                std::memcpy(c.color, &colors[4 * i], sizeof c.color);
            std::size_t at = Hash(c) & mask;
            while (m_slots[at] != 0)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<int> m_vertexOf;        // the model vertex of each written one, while building
    std::vector<std::uint32_t> m_slots; // 1 + a written vertex, 0 empty
    std::size_t m_count = 0;            // of written vertices, once built
};

// What the buffer holds for one group: its corners' positions, their normals, then the
// triangles' corner numbers, each at a 4-byte boundary.
struct CGroupLayout
{
    const C3dGroup* group;
    std::shared_ptr<const CAttributeCorners> attributes = {}; // where its corners carry more
    std::size_t corners = 0, indices = 0;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::vector<unsigned char> draco = {};         // the group's view, compressed, with --draco
    bool Short() const { return corners < 65535; } // every index below the restart value
};

// The one buffer, made from the model as it is written, a megabyte at a time, so that no
// copy of it is held: only an embedded buffer is put together in one piece.
struct CBufferBody
{
    const C3dModel& model;
    double scale;
    std::vector<char> unit; // of the vertices' normals, when a group is smooth
    std::vector<CGroupLayout> groups;
    std::vector<const std::vector<unsigned char>*> images; // after the groups, in a GLB
    std::size_t size = 0;
    // With --draco: the positions' quantization grid (origin, size), the model's box, the same
    // for every group so that groups still meet where they met
    float dracoGrid[4] = {0, 0, 0, 0};

    // Calls put(data, size) for the bytes in order, the zeros between views included.
    template <typename Put> void Each(Put&& put) const
    {
        std::vector<unsigned char> piece(std::size_t{1} << 20);
        std::size_t used = 0, at = 0;
        auto add = [&](const void* data, std::size_t n)
        {
            if (n == 0)
                return; // an empty array's data may be null
            if (used + n > piece.size())
            {
                put(piece.data(), used);
                used = 0;
            }
            if (n > piece.size()) // a whole array, which needs no copy
            {
                put(static_cast<const unsigned char*>(data), n);
                at += n;
                return;
            }
            std::memcpy(piece.data() + used, data, n);
            used += n;
            at += n;
        };
        auto align = [&]
        {
            static const unsigned char kZeros[4] = {0, 0, 0, 0};
            if (at % 4)
                add(kZeros, 4 - at % 4);
        };
        auto none = [](auto&&...) {};
        for (const CGroupLayout& layout : groups)
        {
            if (!layout.draco.empty())
            {
                add(layout.draco.data(), layout.draco.size());
                align();
                continue;
            }
            if (const CAttributeCorners* a = layout.attributes.get())
            {
                add(a->positions.data(), a->positions.size() * 4);
                add(a->normals.data(), a->normals.size() * 4);
                add(a->uvs.data(), a->uvs.size() * 4);
                add(a->colors.data(), a->colors.size() * 4);
                if (layout.Short())
                    for (std::uint32_t i : a->indices)
                    {
                        const auto v = static_cast<std::uint16_t>(i);
                        add(&v, sizeof v);
                    }
                else
                    add(a->indices.data(), a->indices.size() * 4);
                align();
                continue;
            }
            CGroupCorners corners(model, *layout.group, scale, unit);
            corners.Walk<true, false>(
                [&](const float(&p)[3], const float(&)[3]) { add(p, sizeof p); }, none);
            corners.Walk<false, true>(
                [&](const float(&)[3], const float(&n)[3]) { add(n, sizeof n); }, none);
            auto index = [&](std::int64_t i)
            {
                if (layout.Short())
                {
                    const std::uint16_t v = static_cast<std::uint16_t>(i);
                    add(&v, sizeof v);
                    return;
                }
                const std::uint32_t v = static_cast<std::uint32_t>(i);
                add(&v, sizeof v);
            };
            if (corners.Shares())
                corners.Walk<false, false>(none, index);
            else // every triangle corner is a corner of its own, numbered in turn
                for (std::size_t i = 0; i < layout.indices; ++i)
                    index(static_cast<std::int64_t>(i));
            align();
        }
        for (const std::vector<unsigned char>* image : images)
        {
            add(image->data(), image->size());
            align();
        }
        if (used > 0)
            put(piece.data(), used);
    }
};

// Adds a view of the given size at the buffer's next 4-byte boundary; its index.
int AddView(tinygltf::Model& gltf, CBufferBody& body, std::size_t size, int target)
{
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = (body.size + 3) / 4 * 4;
    view.byteLength = size;
    view.target = target;
    body.size = view.byteOffset + size;
    gltf.bufferViews.push_back(view);
    return static_cast<int>(gltf.bufferViews.size()) - 1;
}

// The images the written materials use, each once: where its bytes come from and how the
// file names it, decided when the buffer's size is known.
struct CImageOut
{
    const C3dImage* image;
    std::string mimeType;
    int view = -1; // in a GLB
};

// A material as the model holds it, its numbers exact and its own name; what the file it came
// from did not give is what the group's finish makes of it, as for groups without a material.
tinygltf::Material MaterialOf(const C3dGroup& group, const C3dMaterial& source, int texture)
{
    tinygltf::Material m = MaterialOf(group);
    if (!source.name.empty())
        m.name = Utf8OrLatin1(source.name);
    auto& pbr = m.pbrMetallicRoughness;
    if (source.hasBaseColor)
        pbr.baseColorFactor.assign(source.baseColor, source.baseColor + 4);
    if (source.metallic)
        pbr.metallicFactor = *source.metallic;
    if (source.roughness)
        pbr.roughnessFactor = *source.roughness;
    if (source.emissive)
        m.emissiveFactor.assign(source.emissive->begin(), source.emissive->end());
    else
        m.emissiveFactor = {0, 0, 0};
    m.alphaMode = source.alphaMode == CAlphaMode::blend  ? "BLEND"
                  : source.alphaMode == CAlphaMode::mask ? "MASK"
                                                         : "OPAQUE";
    if (source.alphaMode == CAlphaMode::mask && source.alphaCutoff)
        m.alphaCutoff = *source.alphaCutoff;
    m.doubleSided = source.doubleSided;
    pbr.baseColorTexture.index = texture;
    return m;
}

// The written material of a group that has a model material: the groups of one model material
// share one, named as the model names it. A group for which it comes out otherwise (a finish
// where the file gave no colour, a texture its corners cannot place) has one of its own, named
// after the group.
int SharedMaterial(tinygltf::Model& gltf, std::vector<std::pair<int, int>>& written,
                   const C3dGroup& group, tinygltf::Material made)
{
    bool first = true;
    for (const auto& [source, index] : written)
        if (source == group.m_material)
        {
            first = false;
            const tinygltf::Material& there = gltf.materials[static_cast<std::size_t>(index)];
            std::string name = std::move(made.name); // compared without the name
            made.name = there.name;
            const bool same = made == there;
            made.name = std::move(name);
            if (same)
                return index;
        }
    if (!first || made.name.empty())
        made.name = Utf8OrLatin1(group.m_name);
    gltf.materials.push_back(std::move(made));
    const int index = static_cast<int>(gltf.materials.size()) - 1;
    written.emplace_back(group.m_material, index);
    return index;
}

// The texture of a group's material, made once per image; -1 where nothing can be written
// (one notice each, the image then in `passed` so that groups sharing it add none: glTF holds
// PNG and JPEG bytes, and coordinates to place them).
int TextureOf(CWriteContext& model, const C3dGroup& group, const C3dImage& image,
              tinygltf::Model& gltf, std::vector<CImageOut>& images,
              std::vector<const C3dImage*>& passed)
{
    if (image.Empty())
        return -1;
    const std::string name = image.path.empty() ? "embedded image" : image.path;
    if (!group.Has(CCornerData::texCoord))
    {
        model.InfoMessage("texture %s is not written for group %s: its corners have no texture "
                          "coordinates",
                          name.c_str(), group.m_name.c_str());
        return -1;
    }
    // One texture per image, in the same order.
    for (std::size_t i = 0; i < images.size(); ++i)
        if (images[i].image == &image || *images[i].image == image)
            return static_cast<int>(i);
    for (const C3dImage* noted : passed)
        if (noted == &image || *noted == image)
            return -1;
    if (image.bytes.empty() || ImageMimeType(image.bytes).empty())
        passed.push_back(&image);
    if (image.bytes.empty())
    {
        model.InfoMessage("texture %s is not written: its file was not there when the model "
                          "was read",
                          name.c_str());
        return -1;
    }
    const std::string sniffed = ImageMimeType(image.bytes);
    if (sniffed.empty())
    {
        model.InfoMessage("texture %s is not written: glTF holds PNG and JPEG images only",
                          name.c_str());
        return -1;
    }
    images.push_back({&image, sniffed});
    tinygltf::Texture texture;
    texture.source = static_cast<int>(images.size() - 1);
    gltf.textures.push_back(texture);
    return static_cast<int>(gltf.textures.size() - 1);
}

// The accessors and views made for a group before it is compressed.
struct CPlainViews
{
    std::size_t accessors, views, size;
};

// The last group's corners compressed into the primitive instead of its plain views, which
// are given back. A flat group without corner data goes without normals, which a reader then
// makes flat itself, as glTF asks of it: its corners are then shared by its triangles, which
// compresses far better.
void AddDraco(const C3dModel& model, tinygltf::Model& gltf, tinygltf::Primitive& primitive,
              CBufferBody& body, const CPlainViews& plain, int level)
{
    gltf.accessors.resize(plain.accessors);
    gltf.bufferViews.resize(plain.views);
    body.size = plain.size;
    primitive.attributes.clear();
    primitive.indices = -1;
    CGroupLayout& layout = body.groups.back();
    CDracoCorners corners;
    if (!(body.dracoGrid[3] > 0))
    {
        model.ComputeRange();
        const double low[3] = {model.m_minX, model.m_minY, model.m_minZ};
        const double high[3] = {model.m_maxX, model.m_maxY, model.m_maxZ};
        double size = 0;
        for (int i = 0; i < 3; ++i)
        {
            const double a = low[i] * body.scale, b = high[i] * body.scale;
            body.dracoGrid[i] = static_cast<float>(a < b ? a : b);
            size = std::max(size, std::fabs(b - a));
        }
        // A little over, so that no rounded corner falls past the last step.
        body.dracoGrid[3] = static_cast<float>(size * (1 + 1e-5)) + 1e-30f;
    }
    std::memcpy(corners.grid, body.dracoGrid, sizeof corners.grid);
    std::memcpy(corners.min, layout.min, sizeof corners.min);
    std::memcpy(corners.max, layout.max, sizeof corners.max);
    if (const CAttributeCorners* a = layout.attributes.get())
    {
        corners.positions = a->positions;
        corners.normals = a->normals;
        corners.texcoords = a->uvs;
        corners.colors.reserve(a->colors.size());
        for (const float c : a->colors) // within 0 to 1 already
            corners.colors.push_back(static_cast<std::uint8_t>(std::lround(c * 255.0f)));
        corners.indices = a->indices;
    }
    else
    {
        CGroupCorners walk(model, *layout.group, body.scale, body.unit);
        const bool normals = walk.Shares();
        corners.positions.reserve(layout.corners * 3);
        corners.normals.reserve(normals ? layout.corners * 3 : 0);
        corners.indices.reserve(layout.indices);
        walk.Walk<true, true>(
            [&](const float(&p)[3], const float(&n)[3])
            {
                corners.positions.insert(corners.positions.end(), p, p + 3);
                if (normals)
                    corners.normals.insert(corners.normals.end(), n, n + 3);
            },
            [&](std::int64_t i) { corners.indices.push_back(static_cast<std::uint32_t>(i)); });
    }
    layout.draco =
        AddDracoPrimitive(gltf, primitive, corners, level,
                          [&](std::size_t size) { return AddView(gltf, body, size, 0); });
    layout.attributes.reset();
}

// One node, mesh, primitive and material per exported group, all named after it.
tinygltf::Model BuildGltf(CWriteContext& model, double scale, CBufferBody& body,
                          std::vector<CImageOut>& images)
{
    tinygltf::Model gltf;
    gltf.asset.version = "2.0";
    gltf.asset.generator = kGenerator;
    gltf.buffers.resize(1);
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = model.m_groups.GetAt(g);
            IsExported(group) && group->m_smooth && model.m_smoothingAngle > 0)
        {
            body.unit = UnitNormals(model);
            break;
        }
    tinygltf::Scene scene;
    const bool attributes = model.m_options.attributes != 0;
    std::vector<const C3dImage*> passed;      // images not written, each told once
    std::vector<std::pair<int, int>> written; // model material, the glTF material made of it
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        model.StatusMessage("Saving Group %s", group->m_name.c_str());
        CGroupLayout d{group};
        auto extend = [&](const float(&p)[3])
        {
            for (int i = 0; i < 3; ++i)
            {
                if (d.corners == 0 || p[i] < d.min[i])
                    d.min[i] = p[i];
                if (d.corners == 0 || p[i] > d.max[i])
                    d.max[i] = p[i];
            }
            ++d.corners;
        };
        if (attributes && group->HasCornerData())
        {
            auto corners = std::make_shared<CAttributeCorners>();
            corners->Build(model, *group, scale, body.unit);
            for (std::size_t i = 0; i < corners->Corners(); ++i)
                extend({corners->positions[3 * i], corners->positions[3 * i + 1],
                        corners->positions[3 * i + 2]});
            d.indices = corners->indices.size();
            d.attributes = std::move(corners);
        }
        else
            CGroupCorners(model, *group, scale, body.unit)
                .Walk<true, false>([&](const float(&p)[3], const float(&)[3]) { extend(p); },
                                   [&](std::int64_t) { ++d.indices; });
        if (d.indices == 0)
            continue;
        body.groups.push_back(d);
        const std::size_t corners = d.corners;
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        // With --draco the plain views are made, then given back for the compressed one.
        const CPlainViews plain{gltf.accessors.size(), gltf.bufferViews.size(), body.size};
        const int positions =
            AddAccessor(gltf, AddView(gltf, body, corners * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, corners);
        gltf.accessors[static_cast<std::size_t>(positions)].minValues = {d.min[0], d.min[1],
                                                                         d.min[2]};
        gltf.accessors[static_cast<std::size_t>(positions)].maxValues = {d.max[0], d.max[1],
                                                                         d.max[2]};
        primitive.attributes["POSITION"] = positions;
        primitive.attributes["NORMAL"] =
            AddAccessor(gltf, AddView(gltf, body, corners * 12, TINYGLTF_TARGET_ARRAY_BUFFER),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, corners);
        if (d.attributes && d.attributes->hasUv)
            primitive.attributes["TEXCOORD_0"] =
                AddAccessor(gltf, AddView(gltf, body, corners * 8, TINYGLTF_TARGET_ARRAY_BUFFER),
                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, corners);
        if (d.attributes && d.attributes->hasColor)
            primitive.attributes["COLOR_0"] =
                AddAccessor(gltf, AddView(gltf, body, corners * 16, TINYGLTF_TARGET_ARRAY_BUFFER),
                            TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, corners);
        if (d.Short())
            primitive.indices = AddAccessor(
                gltf, AddView(gltf, body, d.indices * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, d.indices);
        else
            primitive.indices = AddAccessor(
                gltf, AddView(gltf, body, d.indices * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, d.indices);
        if (model.m_options.dracoLevel >= 0)
            AddDraco(model, gltf, primitive, body, plain, model.m_options.dracoLevel);
        if (const C3dMaterial* material = attributes ? model.m_model.MaterialOf(*group) : nullptr)
            primitive.material =
                SharedMaterial(gltf, written, *group,
                               MaterialOf(*group, *material,
                                          TextureOf(model, *group, material->baseColorTexture, gltf,
                                                    images, passed)));
        else
        {
            gltf.materials.push_back(MaterialOf(*group));
            primitive.material = static_cast<int>(gltf.materials.size()) - 1;
        }
        tinygltf::Mesh mesh;
        mesh.name = Utf8OrLatin1(group->m_name);
        // A reader names a group after its material; where groups share one, the group's own
        // name goes with its mesh.
        if (gltf.materials[static_cast<std::size_t>(primitive.material)].name != mesh.name)
            mesh.extras =
                tinygltf::Value(tinygltf::Value::Object{{"group", tinygltf::Value(mesh.name)}});
        mesh.primitives.push_back(primitive);
        gltf.meshes.push_back(mesh);
        tinygltf::Node node;
        node.name = mesh.name;
        node.mesh = static_cast<int>(gltf.meshes.size()) - 1;
        gltf.nodes.push_back(node);
        scene.nodes.push_back(static_cast<int>(gltf.nodes.size()) - 1);
    }
    if (model.m_options.dracoLevel >= 0 && !gltf.meshes.empty())
        RequireDraco(gltf);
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

// Base64 for a data URI.
std::string Base64(const std::vector<unsigned char>& bytes)
{
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1)
            v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2)
            v |= bytes[i + 2];
        text += kDigits[v >> 18 & 63];
        text += kDigits[v >> 12 & 63];
        text += n > 1 ? kDigits[v >> 6 & 63] : '=';
        text += n > 2 ? kDigits[v & 63] : '=';
    }
    return text;
}

// A file name for an image written beside the .gltf: the one it had where that is a plain
// name, else one made from the .gltf's; never the name of another file of the save, nor of a
// file already there with other bytes.
std::string BesideName(const CImageOut& image, std::size_t index, const std::filesystem::path& main,
                       std::vector<std::string>& taken)
{
    std::string leaf = std::filesystem::path(image.image->path).filename().string();
    const std::size_t slash = leaf.find_last_of("/\\");
    if (slash != std::string::npos)
        leaf = leaf.substr(slash + 1);
    const std::string extension = image.mimeType == "image/png" ? ".png" : ".jpg";
    if (leaf.empty() || leaf == "." || leaf == "..")
        leaf = main.stem().string() + "_image" + std::to_string(index) + extension;
    std::string name = leaf;
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end() ||
                    HoldsOtherBytes((main.parent_path() / name).string(), image.image->bytes);
         ++n)
        name = std::filesystem::path(leaf).stem().string() + "_" + std::to_string(n) +
               std::filesystem::path(leaf).extension().string();
    taken.push_back(name);
    return name;
}

// The images of the written materials: in a GLB's buffer, as data URIs in a .gltf that embeds
// its buffer, else as files beside it, saved with it as one. False (reported) where one of
// those files cannot be made.
bool PlaceImages(CWriteContext& model, const std::vector<CImageOut>& images, bool binary,
                 const std::filesystem::path* bufferPath, nlohmann::json& document)
{
    nlohmann::json& list = document["images"] = nlohmann::json::array();
    const std::filesystem::path main(model.m_target.path);
    std::vector<std::string> taken = {main.filename().string()};
    if (bufferPath)
        taken.push_back(bufferPath->filename().string());
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        const CImageOut& image = images[i];
        nlohmann::json entry;
        if (binary)
        {
            entry["bufferView"] = image.view;
            entry["mimeType"] = image.mimeType;
        }
        else if (!bufferPath) // the buffer is embedded, and so are the images
            entry["uri"] = "data:" + image.mimeType + ";base64," + Base64(image.image->bytes);
        else
        {
            const std::string name = BesideName(image, i, main, taken);
            const std::filesystem::path path = main.parent_path() / name;
            std::FILE* file = model.m_target.beside->OpenBeside(path.string());
            if (!file)
            {
                model.ErrorMessage("Couldn't write the image file %s: %s", name.c_str(),
                                   std::strerror(errno));
                return false;
            }
            CWriteSink out(file);
            out.Bytes(reinterpret_cast<const char*>(image.image->bytes.data()),
                      image.image->bytes.size());
            entry["uri"] = UriOf(name);
        }
        list.push_back(std::move(entry));
    }
    return true;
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

int WriteGltfBody(CWriteContext& model, std::FILE* file, double scale, bool binary)
{
    CWriteSink out(file);
    model.BeginWait();
    model.StatusMessage("Saving Polygons");
    CBufferBody body{model, scale, {}, {}, {}, 0};
    std::vector<CImageOut> images;
    tinygltf::Model gltf = BuildGltf(model, scale, body, images);
    for (const CGroupLayout& layout : body.groups)
        out.Wrote(static_cast<long long>(layout.indices / 3));
    if (out.Written() == 0 && model.PolygonCount() > 0)
        return FinishWrite(model, out); // nothing to write: no buffer file either

    // The buffer stays out of what tinygltf streams, which would embed it, when it goes into
    // the GLB's own chunk or into a .bin file beside the .gltf (named after it, and saved with
    // it as one); the JSON library then says where it is. A save that cannot write files beside
    // (standard output) embeds it.
    const WriteTarget& target = model.m_target;
    const bool haveBuffer = !gltf.buffers.empty();
    const bool external = !binary && !model.m_gltfEmbed && target.beside && haveBuffer;
    // A GLB holds its images in its buffer, after the geometry.
    if (binary && haveBuffer)
    {
        for (CImageOut& image : images)
        {
            image.view = AddView(gltf, body, image.image->bytes.size(), 0);
            body.images.push_back(&image.image->bytes);
        }
        body.size = (body.size + 3) / 4 * 4;
    }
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
    std::filesystem::path bufferPath;
    if ((haveBuffer && (binary || external)) || !images.empty())
    {
        nlohmann::json document = nlohmann::json::parse(json);
        if (haveBuffer && (binary || external))
        {
            nlohmann::json& buffer = document["buffers"][0];
            buffer["byteLength"] = body.size;
            if (binary)
                buffer.erase("uri"); // the GLB's own chunk
            else
            {
                bufferPath = std::filesystem::path(target.path).replace_extension(".bin");
                buffer["uri"] = UriOf(bufferPath.filename().string());
            }
        }
        if (!images.empty() &&
            !PlaceImages(model, images, binary, external ? &bufferPath : nullptr, document))
        {
            model.EndWait();
            return 0;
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
    if (external)
    {
        // A failure to write it is the save's to report, naming the .bin, when it commits.
        std::FILE* binFile = target.beside->OpenBeside(bufferPath.string());
        if (!binFile)
        {
            model.ErrorMessage("Couldn't write the buffer file %s: %s",
                               bufferPath.filename().string().c_str(), std::strerror(errno));
            model.EndWait();
            return 0;
        }
        CWriteSink bin(binFile);
        body.Each([&](const unsigned char* data, std::size_t size)
                  { bin.Bytes(reinterpret_cast<const char*>(data), size); });
    }
    out.Bytes(json.data(), json.size());
    return FinishWrite(model, out);
}

// Nothing the libraries throw gets past the writer: it becomes the writer's error.
int WriteGltfFile(CWriteContext& model, std::FILE* file, double scale, bool binary)
{
    try
    {
        return WriteGltfBody(model, file, scale, binary);
    }
    catch (const std::bad_alloc&)
    {
        model.ErrorMessage("glTF could not be made from the model: Out of Memory");
    }
    catch (const std::exception& error)
    {
        model.ErrorMessage("glTF could not be made from the model: %s", error.what());
    }
    model.EndWait();
    return 0;
}
} // namespace

WriteResult WriteGltf(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                      Messages& messages)
{
    CWriteContext write(model, target, options, messages);
    return write.Result(WriteGltfFile(write, target.out, options.scale, false) == 1);
}

WriteResult WriteGlb(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CWriteContext write(model, target, options, messages);
    return write.Result(WriteGltfFile(write, target.out, options.scale, true) == 1);
}
