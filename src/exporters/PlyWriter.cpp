#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriteSink.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/ByteOrder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
struct CPlyVertex
{
    const C3dVertex* point;
    unsigned char rgb[3];
};

struct CPlyFace
{
    int count;
    int index[4]; // 0-based into the written vertices
};

unsigned char Channel(float v)
{
    const float c = v < 0 ? 0 : v > 1 ? 1 : v;
    return static_cast<unsigned char>(std::lround(c * 255.0f));
}

// The written vertices are the model's, once per colour of the groups that use them, so that
// each carries its group's colour; faces name them in the order of first use.
class CPlyMesh
{
public:
    std::vector<CPlyVertex> vertices;
    std::size_t faceCount = 0;
    std::vector<const C3dGroup*> groups;

    explicit CPlyMesh(const C3dModel& model)
        : m_model(model), m_first(static_cast<std::size_t>(model.m_vertices.GetSize()), -1),
          m_firstColor(m_first.size(), 0)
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
    // The written vertex for vertex v in a colour; the first walk places the vertices, the
    // later ones find them.
    template <bool kPlace> int Slot(std::size_t v, std::uint32_t color, const C3dVertex* point)
    {
        int& slot = m_first[v];
        if (slot >= 0 && m_firstColor[v] == color)
            return slot;
        const std::uint64_t key = (static_cast<std::uint64_t>(v) << 24) | color;
        if (slot >= 0)
            if (const auto found = m_more.find(key); found != m_more.end() || !kPlace)
                return found->second;
        const int added = static_cast<int>(vertices.size());
        vertices.push_back(
            {point,
             {static_cast<unsigned char>(color >> 16), static_cast<unsigned char>(color >> 8),
              static_cast<unsigned char>(color)}});
        if (slot < 0)
        {
            slot = added;
            m_firstColor[v] = color;
        }
        else
            m_more.emplace(key, added);
        return added;
    }

    template <bool kPlace, typename Visit> void Walk(Visit&& visit)
    {
        for (const C3dGroup* group : groups)
        {
            const NamedColor& c = GroupColor(*group);
            const std::uint32_t color = (static_cast<std::uint32_t>(Channel(c.red)) << 16) |
                                        (static_cast<std::uint32_t>(Channel(c.green)) << 8) |
                                        Channel(c.blue);
            for (const C3dPolygon& polygon : Polygons(*group))
            {
                CPlyFace face{0, {0, 0, 0, 0}};
                for (int k = 0; k < polygon.GetCount() && k < 4; ++k)
                {
                    // Corners naming no vertex are left out.
                    const int index = polygon.GetVertexIndex(k);
                    if (const C3dVertex* point =
                            index < 0 ? nullptr : m_model.m_vertices.GetAt(index - 1))
                        face.index[face.count++] =
                            Slot<kPlace>(static_cast<std::size_t>(index - 1), color, point);
                }
                if (face.count >= 3)
                    visit(face);
            }
        }
    }

    const C3dModel& m_model;
    std::vector<int> m_first;                      // a vertex's first written vertex, or -1
    std::vector<std::uint32_t> m_firstColor;       // and its colour as 0xRRGGBB
    std::unordered_map<std::uint64_t, int> m_more; // (vertex, colour) beyond a vertex's first
};

void AppendNumber(std::string& text, float v)
{
    char digits[32];
    v += 0.0f;                                                            // no "-0"
    const auto result = std::to_chars(digits, digits + sizeof digits, v); // shortest exact form
    text.append(digits, result.ptr);
}

std::string Header(const CPlyMesh& mesh, bool ascii)
{
    std::string text = "ply\n";
    text += ascii ? "format ascii 1.0\n" : "format binary_little_endian 1.0\n";
    for (const C3dGroup* group : mesh.groups)
        text += "comment group " + group->m_name + "\n";
    text += "element vertex " + std::to_string(mesh.vertices.size()) + "\n";
    text += "property float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\n";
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
} // namespace

int CPlyWrite::WritePly(FILE* file, double scale)
{
    CWriteSink out(file);
    BeginWait();
    StatusMessage("Saving Polygons");
    CPlyMesh mesh(*this);
    const bool ascii = m_plyAscii != 0;
    const std::string header = Header(mesh, ascii);
    out.Bytes(header.data(), header.size());
    auto coordinate = [scale](float v) { return static_cast<float>(v * scale); };
    WriteBody(out, mesh.vertices.size(),
              [&](std::string& block, std::size_t i)
              {
                  const CPlyVertex& v = mesh.vertices[i];
                  const float xyz[3] = {coordinate(v.point->x), coordinate(v.point->y),
                                        coordinate(v.point->z)};
                  if (ascii)
                  {
                      for (float c : xyz)
                      {
                          AppendNumber(block, c);
                          block += ' ';
                      }
                      block += std::to_string(v.rgb[0]) + ' ' + std::to_string(v.rgb[1]) + ' ' +
                               std::to_string(v.rgb[2]) + '\n';
                      return;
                  }
                  unsigned char bytes[15];
                  for (int k = 0; k < 3; ++k)
                      StoreF32LE(bytes + 4 * k, xyz[k]);
                  bytes[12] = v.rgb[0];
                  bytes[13] = v.rgb[1];
                  bytes[14] = v.rgb[2];
                  block.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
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
    return FinishWrite(*this, out);
}

WriteResult WritePly(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CPlyWrite write(model, target, options, messages);
    return write.Result(write.WritePly(target.out, options.scale) == 1);
}
