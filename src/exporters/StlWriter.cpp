#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/Writers.h"
#include "model/ByteOrder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Never starts with "solid", so no reader takes the file for ASCII.
const char kHeader[] = "Polyvane 2.5 binary STL";
constexpr std::size_t kFacetSize = 50;

struct CFacet
{
    float corner[3][3];
    float normal[3];
};

// Two corners at the same point, as the STL reader merges them: the same floats, 0 and -0 alike.
bool HasEqualCorners(const CFacet& f)
{
    auto same = [&](int a, int b)
    {
        return f.corner[a][0] == f.corner[b][0] && f.corner[a][1] == f.corner[b][1] &&
               f.corner[a][2] == f.corner[b][2];
    };
    return same(0, 1) || same(1, 2) || same(2, 0);
}

// The normals the corners make by the right-hand rule, for a batch of facets worked out side by
// side, so that the compiler takes two at a time and the processor overlaps the divisions.
void SetNormals(CFacet* facets, int n)
{
    constexpr int kMax = 256;
    double c[3][kMax], length[kMax];
    for (int f = 0; f < n && f < kMax; ++f)
    {
        double e1[3], e2[3];
        for (int i = 0; i < 3; ++i)
        {
            e1[i] = static_cast<double>(facets[f].corner[1][i]) - facets[f].corner[0][i];
            e2[i] = static_cast<double>(facets[f].corner[2][i]) - facets[f].corner[0][i];
        }
        c[0][f] = e1[1] * e2[2] - e1[2] * e2[1];
        c[1][f] = e1[2] * e2[0] - e1[0] * e2[2];
        c[2][f] = e1[0] * e2[1] - e1[1] * e2[0];
    }
    for (int f = 0; f < n && f < kMax; ++f)
        length[f] = std::sqrt(c[0][f] * c[0][f] + c[1][f] * c[1][f] + c[2][f] * c[2][f]);
    for (int i = 0; i < 3; ++i)
        for (int f = 0; f < n && f < kMax; ++f)
            c[i][f] = length[f] > 0 ? c[i][f] / length[f] : 0.0;
    for (int f = 0; f < n && f < kMax; ++f)
        for (int i = 0; i < 3; ++i)
            facets[f].normal[i] = static_cast<float>(c[i][f]);
}

// Calls visit(group, facet) for every fan triangle (0, k - 1, k) whose corners name vertices,
// of every exported group, in output units, leaving out those with two equal corners: no
// reader, ours included, keeps them as triangles. Each corner is looked up and scaled once per
// polygon, not once per triangle, and the normals are made a batch at a time. Without normals
// the facets' normals are left unset (for counting them). False when visit stopped it.
template <bool kNormals = true, typename Visit>
bool ForEachExportedFacet(CWriteContext& model, double scale, Visit&& visit)
{
    constexpr int kBatch = 256;
    CFacet batch[kBatch];
    int held = 0;
    auto deliver = [&](const C3dGroup& group)
    {
        if (kNormals)
            SetNormals(batch, held);
        for (int i = 0; i < held; ++i)
            if (!visit(group, batch[i]))
                return false;
        held = 0;
        return true;
    };
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        if (kNormals)
            model.StatusMessage("Saving Group %s", group->m_name.c_str());
        for (const C3dPolygon& polygon : Polygons(*group))
        {
            const int count = polygon.GetCount() < 4 ? polygon.GetCount() : 4; // no corner past 4
            float corner[4][3];
            bool present[4];
            for (int k = 0; k < count; ++k)
            {
                const C3dVertex* v = polygon.GetVertex(k);
                present[k] = v != nullptr;
                if (!v)
                    continue;
                corner[k][0] = static_cast<float>(v->x * scale);
                corner[k][1] = static_cast<float>(v->y * scale);
                corner[k][2] = static_cast<float>(v->z * scale);
            }
            for (int k = 2; k < count; ++k)
            {
                if (!present[0] || !present[k - 1] || !present[k])
                    continue;
                CFacet& f = batch[held];
                std::memcpy(f.corner[0], corner[0], sizeof corner[0]);
                std::memcpy(f.corner[1], corner[k - 1], sizeof corner[0]);
                std::memcpy(f.corner[2], corner[k], sizeof corner[0]);
                if (!HasEqualCorners(f) && ++held == kBatch && !deliver(*group))
                    return false;
            }
        }
        if (!deliver(*group))
            return false;
    }
    return true;
}

void AppendNumber(std::string& line, float v)
{
    char text[32];
    v += 0.0f;                                                      // no "-0"
    const auto result = std::to_chars(text, text + sizeof text, v); // shortest exact form
    line.append(text, result.ptr);
}

void AppendTriple(std::string& line, const char* lead, const float (&v)[3])
{
    line += lead;
    for (int i = 0; i < 3; ++i)
    {
        line += ' ';
        AppendNumber(line, v[i]);
    }
    line += '\n';
}

int WriteAscii(CWriteContext& model, CWriteSink& out, double scale)
{
    const C3dGroup* open = nullptr;
    std::string text;
    auto close = [&]
    {
        if (open)
            text += "endsolid " + open->m_name + "\n";
    };
    const bool written = ForEachExportedFacet(model, scale,
                                              [&](const C3dGroup& group, const CFacet& f)
                                              {
                                                  if (open != &group)
                                                  {
                                                      close();
                                                      text += "solid " + group.m_name + "\n";
                                                      open = &group;
                                                  }
                                                  AppendTriple(text, "  facet normal", f.normal);
                                                  text += "    outer loop\n";
                                                  for (const auto& corner : f.corner)
                                                      AppendTriple(text, "      vertex", corner);
                                                  text += "    endloop\n  endfacet\n";
                                                  out.Wrote();
                                                  if (text.size() < 65536)
                                                      return true;
                                                  out.Bytes(text.data(), text.size());
                                                  text.clear();
                                                  return out.Ok();
                                              });
    close();
    if (written)
        out.Bytes(text.data(), text.size());
    return FinishWrite(model, out);
}

int WriteBinary(CWriteContext& model, CWriteSink& out, double scale)
{
    // The count comes first: the facets are counted, then made and written a piece at a time,
    // so that no copy of the whole body is held.
    std::uint64_t count = 0;
    ForEachExportedFacet<false>(model, scale,
                                [&](const C3dGroup&, const CFacet&)
                                {
                                    ++count;
                                    return true;
                                });
    if (count > UINT32_MAX)
    {
        model.ErrorMessage("%llu triangles are more than a binary STL file can count",
                           static_cast<unsigned long long>(count));
        model.EndWait();
        return 0;
    }
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<unsigned char> piece(kPiece);
    std::memcpy(piece.data(), kHeader, sizeof kHeader - 1);
    StoreU32LE(piece.data() + 80, static_cast<std::uint32_t>(count));
    out.Wrote(static_cast<long long>(count));
    std::size_t used = 84;
    ForEachExportedFacet(model, scale,
                         [&](const C3dGroup&, const CFacet& f)
                         {
                             if (used + kFacetSize > kPiece)
                             {
                                 out.Bytes(reinterpret_cast<const char*>(piece.data()), used);
                                 used = 0;
                             }
                             unsigned char* bytes = piece.data() + used;
                             for (int i = 0; i < 3; ++i)
                                 StoreF32LE(bytes + 4 * i, f.normal[i]);
                             for (int k = 0; k < 3; ++k)
                                 for (int i = 0; i < 3; ++i)
                                     StoreF32LE(bytes + 12 + 12 * k + 4 * i, f.corner[k][i]);
                             bytes[48] = bytes[49] = 0; // the attribute
                             used += kFacetSize;
                             return out.Ok();
                         });
    out.Bytes(reinterpret_cast<const char*>(piece.data()), used);
    return FinishWrite(model, out);
}
} // namespace

namespace
{
// The writer's view of one write.
struct CStlWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteStl(FILE* file, double scale);
};
} // namespace

int CStlWrite::WriteStl(FILE* file, double scale)
{
    CWriteSink out(file);
    BeginWait();
    StatusMessage("Saving Polygons");
    return m_stlAscii ? WriteAscii(*this, out, scale) : WriteBinary(*this, out, scale);
}

WriteResult WriteStl(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CStlWrite write(model, target, options, messages);
    return write.Result(write.WriteStl(target.out, options.scale) == 1);
}
