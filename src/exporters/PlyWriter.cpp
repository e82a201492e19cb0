#include "exporters/ExportWalk.h"
#include "exporters/ImageBeside.h"
#include "exporters/WriteContext.h"
#include "exporters/WriteSink.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/Attributes.h"
#include "model/ByteOrder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// One face as collected by the walk; only the first count entries of index are meaningful, and
// visited faces have three or four.
struct CPlyFace
{
    int count;
    int index[4]; // 0-based into the written vertices
};

// Clamps to 0..1 before scaling, so the result always fits a byte for ordinary numbers: 0.5 gives
// 127.5, which rounds to 128, and 1.7 gives 255.
unsigned char Channel(float v)
{
    const float c = v < 0 ? 0 : v > 1 ? 1 : v;
    return static_cast<unsigned char>(std::lround(c * 255.0f));
}

// A group's palette colour as 0xRRGGBB.
std::uint32_t PaletteColor(const C3dGroup& group)
{
    const NamedColor& c = GroupColor(group);
    return (static_cast<std::uint32_t>(Channel(c.red)) << 16) |
           (static_cast<std::uint32_t>(Channel(c.green)) << 8) | Channel(c.blue);
}

// What the written vertices carry besides their points, as today: the palette colour of the
// group, 0xRRGGBB.
struct CPaletteKeys
{
    using Key = std::uint32_t;
    Key Group(const C3dGroup& group) const { return PaletteColor(group); }
    Key Corner(const C3dGroup&, int, const C3dPolygon&, int, Key groupKey) const
    {
        return groupKey;
    }
    static std::uint64_t More(std::size_t v, Key key)
    {
        return (static_cast<std::uint64_t>(v) << 24) | key;
    }
    using MoreHash = std::hash<std::uint64_t>;
};

// With the model's corner data: each corner's colour (sRGB bytes and alpha, its group's
// colour where it has none), texture coordinates and normal.
struct CCornerKey
{
    std::uint32_t rgba = 0; // 0xRRGGBBAA
    float uv[2] = {0, 0};
    float normal[3] = {0, 0, 0};
    bool operator==(const CCornerKey& o) const
    {
        return std::memcmp(this, &o, sizeof o) == 0; // bit for bit: -0 and 0 stay apart
    }
};
static_assert(sizeof(CCornerKey) == 24);

struct CAttributeKeys
{
    using Key = CCornerKey;
    const C3dModel& model;
    bool texCoords, normals;

    Key Group(const C3dGroup& group) const
    {
        Key key;
        const C3dMaterial* material = model.MaterialOf(group);
        if (material && material->hasBaseColor)
        {
            for (int i = 0; i < 3; ++i)
                key.rgba |= static_cast<std::uint32_t>(
                                LinearToSrgbByte(static_cast<float>(material->baseColor[i])))
                            << (24 - 8 * i);
            key.rgba |= Channel(static_cast<float>(material->baseColor[3]));
        }
        else
            key.rgba = PaletteColor(group) << 8 | 0xFF;
        return key;
    }
    Key Corner(const C3dGroup& group, int p, const C3dPolygon& polygon, int k,
               const Key& groupKey) const
    {
        Key key;
        key.rgba = groupKey.rgba;
        if (const C3dRgba* c = model.CornerColorAt(group, p, k))
            key.rgba = static_cast<std::uint32_t>(LinearToSrgbByte(c->red)) << 24 |
                       static_cast<std::uint32_t>(LinearToSrgbByte(c->green)) << 16 |
                       static_cast<std::uint32_t>(LinearToSrgbByte(c->blue)) << 8 |
                       Channel(c->alpha);
        if (texCoords)
            if (const C3dTexCoord* uv = model.TexCoordAt(group, p, k))
            {
                key.uv[0] = uv->u;
                key.uv[1] = uv->v;
            }
        if (normals)
        {
            // A corner without the file's normal takes its face's.
            const C3dPoint* n = model.CornerNormalAt(group, p, k);
            const C3dPoint normal = n ? *n : FaceNormal(polygon);
            key.normal[0] = normal.x;
            key.normal[1] = normal.y;
            key.normal[2] = normal.z;
        }
        return key;
    }
    // Newell's normal of the outline, of length 1 (0 for a face without area).
    static C3dPoint FaceNormal(const C3dPolygon& polygon)
    {
        double n[3] = {0, 0, 0};
        const int count = polygon.GetCount() < 4 ? polygon.GetCount() : 4;
        for (int k = 0; k < count; ++k)
        {
            const C3dVertex* a = polygon.GetVertex(k);
            const C3dVertex* b = polygon.GetVertex((k + 1) % count);
            if (!a || !b)
                continue;
            n[0] += (static_cast<double>(a->y) - b->y) * (static_cast<double>(a->z) + b->z);
            n[1] += (static_cast<double>(a->z) - b->z) * (static_cast<double>(a->x) + b->x);
            n[2] += (static_cast<double>(a->x) - b->x) * (static_cast<double>(a->y) + b->y);
        }
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(length > 0))
            return {};
        return C3dPoint(static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                        static_cast<float>(n[2] / length));
    }
    struct MoreKey
    {
        std::size_t vertex;
        CCornerKey key;
        bool operator==(const MoreKey& o) const { return vertex == o.vertex && key == o.key; }
    };
    static MoreKey More(std::size_t v, const Key& key) { return {v, key}; }
    struct MoreHash
    {
        std::size_t operator()(const MoreKey& m) const
        {
            std::uint64_t h = m.vertex * 0x9E3779B97F4A7C15ull;
            std::uint32_t words[6];
            std::memcpy(words, &m.key, sizeof words);
            for (std::uint32_t w : words)
                h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            return static_cast<std::size_t>(h ^ (h >> 31));
        }
    };
};

// The written vertices are the model's, once per key (colour, and with corner data the rest)
// of the corners that use them, so that each carries what its corners have; faces name them in
// the order of first use.
template <typename Keys> class CPlyMesh
{
public:
    using Key = typename Keys::Key;
    struct CVertex
    {
        const C3dVertex* point;
        Key key;
    };
    std::vector<CVertex> vertices;
    std::size_t faceCount = 0;
    std::vector<const C3dGroup*> groups;

    CPlyMesh(const C3dModel& model, Keys keys)
        : m_model(model), m_keys(keys),
          m_first(static_cast<std::size_t>(model.m_vertices.GetSize()), -1),
          m_firstKey(m_first.size(), Key{})
    {
        for (int g = 0; g < model.m_groups.GetSize(); ++g)
            if (const C3dGroup* group = model.m_groups.GetAt(g); IsExported(group))
                groups.push_back(group);
        vertices.reserve(m_first.size()); // the usual case: each vertex in one colour
        Walk<true>([this](const CPlyFace&) { ++faceCount; });
    }

    // Calls visit(face) for each face in order. The faces are not kept but walked again, which
    // costs less than the memory for them.
    template <typename Visit> void ForEachFace(Visit&& visit) { Walk<false>(visit); }

private:
    // The written vertex for vertex v with a key; the first walk places the vertices, the later
    // ones find them.
    template <bool kPlace> int Slot(std::size_t v, const Key& key, const C3dVertex* point)
    {
        int& slot = m_first[v];
        if (slot >= 0 && m_firstKey[v] == key)
            return slot;
        const auto more = Keys::More(v, key);
        if (slot >= 0)
            if (const auto found = m_more.find(more); found != m_more.end() || !kPlace)
                return found->second;
        const int added = static_cast<int>(vertices.size());
        vertices.push_back({point, key});
        if (slot < 0)
        {
            slot = added;
            m_firstKey[v] = key;
        }
        else
            m_more.emplace(more, added);
        return added;
    }

    template <bool kPlace, typename Visit> void Walk(Visit&& visit)
    {
        for (const C3dGroup* group : groups)
        {
            const Key groupKey = m_keys.Group(*group);
            for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            {
                const C3dPolygon& polygon = group->m_polygons.At(p);
                CPlyFace face{0, {0, 0, 0, 0}};
                for (int k = 0; k < polygon.GetCount() && k < 4; ++k)
                {
                    // Corners naming no vertex are left out.
                    const int index = polygon.GetVertexIndex(k);
                    if (const C3dVertex* point =
                            index < 0 ? nullptr : m_model.m_vertices.GetAt(index - 1))
                        face.index[face.count++] =
                            Slot<kPlace>(static_cast<std::size_t>(index - 1),
                                         m_keys.Corner(*group, p, polygon, k, groupKey), point);
                }
                if (face.count >= 3)
                    visit(face);
            }
        }
    }

    const C3dModel& m_model;
    Keys m_keys;
    std::vector<int> m_first;    // a vertex's first written vertex, or -1
    std::vector<Key> m_firstKey; // and its key
    // (vertex, key) beyond a vertex's first
    std::unordered_map<decltype(Keys::More(0, Key{})), int, typename Keys::MoreHash> m_more;
};

void AppendNumber(std::string& text, float v)
{
    char digits[32];
    v += 0.0f;                                                            // no "-0"
    const auto result = std::to_chars(digits, digits + sizeof digits, v); // shortest exact form
    text.append(digits, result.ptr);
}

// Which properties a vertex has beyond x, y, z and its colour.
struct CPlyColumns
{
    bool alpha = false, normals = false, texCoords = false;
    std::string texture; // the first written material's image, for "comment TextureFile"
};

template <typename Mesh>
std::string Header(const Mesh& mesh, bool ascii, const CPlyColumns& columns)
{
    std::string text = "ply\n";
    text += ascii ? "format ascii 1.0\n" : "format binary_little_endian 1.0\n";
    for (const C3dGroup* group : mesh.groups)
        text += "comment group " + group->m_name + "\n";
    if (!columns.texture.empty())
        text += "comment TextureFile " + columns.texture + "\n";
    text += "element vertex " + std::to_string(mesh.vertices.size()) + "\n";
    text += "property float x\nproperty float y\nproperty float z\n";
    if (columns.normals)
        text += "property float nx\nproperty float ny\nproperty float nz\n";
    text += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    if (columns.alpha)
        text += "property uchar alpha\n";
    if (columns.texCoords)
        text += "property float s\nproperty float t\n";
    text += "element face " + std::to_string(mesh.faceCount) + "\n";
    text += "property list uchar int vertex_indices\nend_header\n";
    return text;
}

// The body in pieces of about 64 KiB; stops once a write failed.
template <typename Append> void WriteBody(CWriteSink& out, std::size_t items, Append append)
{
    std::string block;
    for (std::size_t i = 0; i < items && out.Ok(); ++i)
    {
        append(block, i);
        // The last item forces a flush, so nothing is left in the block when the loop ends.
        if (block.size() >= 65536 || i + 1 == items)
        {
            out.Bytes(block.data(), block.size());
            block.clear();
        }
    }
}
} // namespace

namespace
{
// The writer's view of one write.
struct CPlyWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WritePly(FILE* file, double scale);
};

// A written vertex's colour bytes, alpha last, and the rest of its key.
void Colour(std::uint32_t key, unsigned char (&rgba)[4])
{
    rgba[0] = static_cast<unsigned char>(key >> 16);
    rgba[1] = static_cast<unsigned char>(key >> 8);
    rgba[2] = static_cast<unsigned char>(key);
    rgba[3] = 0xFF;
}

void Colour(const CCornerKey& key, unsigned char (&rgba)[4])
{
    for (int i = 0; i < 4; ++i)
        rgba[i] = static_cast<unsigned char>(key.rgba >> (24 - 8 * i));
}

// Palette keys carry no corner data; zeros, never read, keep the compiler's bounds checks quiet.
const float* Normal(std::uint32_t)
{
    static constexpr float kNone[3] = {};
    return kNone;
}

const float* Normal(const CCornerKey& key)
{
    return key.normal;
}

const float* TexCoord(std::uint32_t)
{
    static constexpr float kNone[2] = {};
    return kNone;
}

const float* TexCoord(const CCornerKey& key)
{
    return key.uv;
}

template <typename Keys>
int WriteMesh(CPlyWrite& write, FILE* file, double scale, Keys keys, const CPlyColumns& given)
{
    CWriteSink out(file);
    CPlyMesh<Keys> mesh(write, keys);
    CPlyColumns columns = given;
    // Alpha only where a vertex is not opaque: opaque true colours keep today's columns.
    for (const auto& v : mesh.vertices)
    {
        unsigned char rgba[4];
        Colour(v.key, rgba);
        columns.alpha = columns.alpha || rgba[3] != 0xFF;
    }
    const bool ascii = write.m_plyAscii != 0;
    const std::string header = Header(mesh, ascii, columns);
    out.Bytes(header.data(), header.size());
    auto coordinate = [scale](float v) { return static_cast<float>(v * scale); };
    WriteBody(out, mesh.vertices.size(),
              [&](std::string& block, std::size_t i)
              {
                  const auto& v = mesh.vertices[i];
                  float values[8] = {coordinate(v.point->x), coordinate(v.point->y),
                                     coordinate(v.point->z)};
                  int floats = 3;
                  if (columns.normals)
                      for (int k = 0; k < 3; ++k)
                          values[floats++] = Normal(v.key)[k];
                  unsigned char rgba[4];
                  Colour(v.key, rgba);
                  const int channels = columns.alpha ? 4 : 3;
                  const int after = columns.texCoords ? 2 : 0;
                  if (ascii)
                  {
                      for (int k = 0; k < floats; ++k)
                      {
                          AppendNumber(block, values[k]);
                          block += ' ';
                      }
                      for (int k = 0; k < channels; ++k)
                          block +=
                              std::to_string(rgba[k]) + (k + 1 < channels || after ? ' ' : '\n');
                      for (int k = 0; k < after; ++k)
                      {
                          AppendNumber(block, TexCoord(v.key)[k]);
                          block += k + 1 < after ? ' ' : '\n';
                      }
                      return;
                  }
                  unsigned char bytes[40];
                  std::size_t n = 0;
                  for (int k = 0; k < floats; ++k, n += 4)
                      StoreF32LE(bytes + n, values[k]);
                  for (int k = 0; k < channels; ++k)
                      bytes[n++] = rgba[k];
                  for (int k = 0; k < after; ++k, n += 4)
                      StoreF32LE(bytes + n, TexCoord(v.key)[k]);
                  block.append(reinterpret_cast<const char*>(bytes), n);
              });
    std::string block;
    mesh.ForEachFace(
        [&](const CPlyFace& f)
        {
            if (!out.Ok())
                return;
            out.Wrote();
            if (ascii)
            {
                block += std::to_string(f.count);
                for (int k = 0; k < f.count; ++k)
                    block += ' ' + std::to_string(f.index[k]);
                block += '\n';
            }
            else
            {
                unsigned char bytes[17];
                bytes[0] = static_cast<unsigned char>(f.count);
                for (int k = 0; k < f.count && k < 4; ++k)
                    StoreU32LE(bytes + 1 + 4 * k, static_cast<std::uint32_t>(f.index[k]));
                block.append(reinterpret_cast<const char*>(bytes),
                             1 + 4 * static_cast<std::size_t>(f.count));
            }
            if (block.size() >= 65536)
            {
                out.Bytes(block.data(), block.size());
                block.clear();
            }
        });
    out.Bytes(block.data(), block.size());
    return FinishWrite(write, out);
}

} // namespace

int CPlyWrite::WritePly(FILE* file, double scale)
{
    BeginWait();
    StatusMessage("Saving Polygons");
    const C3dModel& model = *this;
    // With materials or corner data, what they hold; else, and with --attributes off, the
    // palette colours alone, as always.
    CPlyColumns columns;
    bool attributes = false;
    if (m_options.attributes)
        for (int g = 0; g < model.m_groups.GetSize(); ++g)
        {
            const C3dGroup* group = model.m_groups.GetAt(g);
            if (!IsExported(group))
                continue;
            const C3dMaterial* material = model.MaterialOf(*group);
            attributes = attributes || material || group->HasCornerData();
            columns.normals = columns.normals || group->Has(CCornerData::normal);
            columns.texCoords = columns.texCoords || group->Has(CCornerData::texCoord);
            if (material && columns.texture.empty() && !material->baseColorTexture.Empty())
            {
                // Named from the written file, copied beside it where it is not there; on a
                // header line of its own.
                std::set<std::string> taken{
                    std::filesystem::path(m_target.path).filename().string()};
                bool failed = false;
                columns.texture = ImageNameBeside(
                    *this, material->baseColorTexture,
                    material->name.empty() ? "texture" : material->name, taken, failed);
            }
        }
    if (!attributes)
        return WriteMesh(*this, file, scale, CPaletteKeys{}, columns);
    return WriteMesh(*this, file, scale, CAttributeKeys{model, columns.texCoords, columns.normals},
                     columns);
}

WriteResult WritePly(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CPlyWrite write(model, target, options, messages);
    return write.Result(write.WritePly(target.out, options.scale) == 1);
}
