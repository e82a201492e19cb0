#include "exporters/ExportWalk.h"
#include "exporters/ImageBeside.h"
#include "exporters/WriteContext.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/CornerVertices.h"
#include "model/NumberText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace
{
// The writer's view of one write.
struct CObjWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteObj(FILE* file, double scale);
    // Positions and group names only, the positions with five decimals: as before materials
    // and corner data were kept (--attributes off).
    int WritePlain(FILE* file, double scale);
    // With the materials in a .mtl beside, texture coordinates, the file's normals and vertex
    // colours, positions with the digits that read back as the same float.
    int WriteFull(FILE* file, double scale);

    // One material of the .mtl: the group's own, or its palette colour where it has none.
    struct CMtl
    {
        std::string name;
        const C3dMaterial* material = nullptr;
        short color = 0, texture = 0;
    };
    // The .mtl's materials and each written group's (by group index), with unique names.
    void CollectMaterials(std::vector<CMtl>& mtls, std::vector<int>& ofGroup) const;
    // Writes the .mtl and the textures beside it; false when a file could not be opened (said).
    bool WriteLibrary(const std::string& path, const std::vector<CMtl>& mtls);
    // The map_Kd name of a material's image: copied beside the file where it lies elsewhere
    // or is held in the model, else referenced as the model names it.
    std::string TextureName(const CMtl& mtl, std::set<std::string>& taken, bool& failed);
    void Notice(const std::string& text) { m_messages.Info(text.c_str()); }
};

void AppendColor(CLineBuffer& line, double linear)
{
    line.Shortest(static_cast<float>(LinearToSrgb(linear)));
}
} // namespace

int CObjWrite::WriteObj(FILE* file, double scale)
{
    return m_options.attributes ? WriteFull(file, scale) : WritePlain(file, scale);
}

int CObjWrite::WritePlain(FILE* file, double scale)
{
    CWriteSink out(file);
    StatusMessage("Saving Vertices");
    BeginWait();
    // Every vertex is written, used or not, so the face indices are the model's own.
    CLineBuffer line;
    for (int i = 0; i < m_vertices.GetSize() && out.Ok(); ++i)
        if (const C3dVertex* v = m_vertices.GetAt(i))
        {
            // "v %6.5f %6.5f %6.5f\n"
            line.Clear();
            line.Char('v');
            for (const float c : {v->x, v->y, v->z})
            {
                line.Char(' ');
                line.Fixed(c * scale, 5, 6);
            }
            line.Char('\n');
            out.Line(line);
        }
    StatusMessage("Saving Polygons");
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!group || !group->m_active)
            continue; // an active group is written even when it holds no polygon
        out.Print("g %s\n", group->m_name.c_str());
        for (const C3dPolygon& polygon : Polygons(*group))
        {
            // Each index is followed by a space, the last too. A corner naming no vertex is
            // left out, and a face of fewer than three corners with it: written, it would be
            // read as a number counted from the end ("-1", the last vertex).
            line.Clear();
            line.Text("f ");
            int corners = 0;
            for (int k = 0; k < polygon.GetCount(); ++k)
                if (const int index = polygon.GetVertexIndex(k); index > 0)
                {
                    line.Int(index);
                    line.Char(' ');
                    ++corners;
                }
            if (corners < 3)
                continue;
            line.Char('\n');
            out.Line(line);
            out.Wrote();
            if (!out.Ok())
                break;
        }
    }
    return FinishWrite(*this, out);
}

void CObjWrite::CollectMaterials(std::vector<CMtl>& mtls, std::vector<int>& ofGroup) const
{
    std::map<std::pair<int, int>, int> known; // material index, or -1 - palette key, to mtl
    std::set<std::string> names;
    ofGroup.assign(static_cast<std::size_t>(m_groups.GetSize()), -1);
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!group || !group->m_active)
            continue;
        CMtl mtl;
        mtl.material = m_model.MaterialOf(*group);
        mtl.color = group->m_colorIndex;
        mtl.texture = group->m_textureIndex;
        const std::pair<int, int> key =
            mtl.material ? std::make_pair(group->m_material, 0)
                         : std::make_pair(-1 - mtl.color, static_cast<int>(mtl.texture));
        if (const auto found = known.find(key); found != known.end())
        {
            ofGroup[static_cast<std::size_t>(g)] = found->second;
            continue;
        }
        std::string name = OnOneLine(mtl.material ? mtl.material->name : GroupColor(*group).name);
        if (!mtl.material && mtl.texture == kGlassFinishTexture)
            name += "_Glass";
        if (name.empty())
            name = "material";
        const std::string stem = name;
        for (int n = 2; names.count(name); ++n)
            name = stem + "_" + std::to_string(n);
        names.insert(name);
        mtl.name = name;
        known[key] = static_cast<int>(mtls.size());
        ofGroup[static_cast<std::size_t>(g)] = static_cast<int>(mtls.size());
        mtls.push_back(mtl);
    }
}

std::string CObjWrite::TextureName(const CMtl& mtl, std::set<std::string>& taken, bool& failed)
{
    return ImageNameBeside(*this, mtl.material->baseColorTexture, mtl.name, taken, failed);
}

bool CObjWrite::WriteLibrary(const std::string& path, const std::vector<CMtl>& mtls)
{
    std::FILE* file = m_target.beside->OpenBeside(path);
    if (!file)
    {
        ErrorMessage("Couldn't write the material library %s: %s",
                     std::filesystem::path(path).filename().string().c_str(), std::strerror(errno));
        return false;
    }
    CWriteSink out(file);
    std::set<std::string> taken{std::filesystem::path(path).filename().string(),
                                std::filesystem::path(m_target.path).filename().string()};
    bool failed = false;
    CLineBuffer line;
    auto triple = [&](const char* keyword, const std::array<double, 3>& v, bool srgb)
    {
        line.Clear();
        line.Text(keyword);
        for (const double c : v)
        {
            line.Char(' ');
            if (srgb)
                AppendColor(line, c);
            else
                line.Shortest(static_cast<float>(c));
        }
        line.Char('\n');
        out.Line(line);
    };
    for (const CMtl& mtl : mtls)
    {
        out.Print("newmtl %s\n", mtl.name.c_str());
        const C3dMaterial* m = mtl.material;
        if (!m)
        {
            const NamedColor& c =
                ColorTable[mtl.color >= 0 && mtl.color < kColorCount ? mtl.color : 0];
            triple("Kd", {c.red, c.green, c.blue}, false);
            if (mtl.texture == kGlassFinishTexture)
                out.Text("d 0.5\n");
            continue;
        }
        if (m->ambient)
            triple("Ka", *m->ambient, false);
        if (m->hasBaseColor)
            triple("Kd", {m->baseColor[0], m->baseColor[1], m->baseColor[2]}, true);
        if (m->specular)
            triple("Ks", *m->specular, false);
        if (m->specularExponent)
        {
            line.Clear();
            line.Text("Ns ");
            line.Shortest(static_cast<float>(*m->specularExponent));
            line.Char('\n');
            out.Line(line);
        }
        if (m->emissive)
            triple("Ke", *m->emissive, true);
        if (m->baseColor[3] != 1 || m->alphaMode == CAlphaMode::blend)
        {
            line.Clear();
            line.Text("d ");
            line.Shortest(static_cast<float>(m->baseColor[3]));
            line.Char('\n');
            out.Line(line);
        }
        if (!m->baseColorTexture.Empty())
            out.Print("map_Kd %s\n", OnOneLine(TextureName(mtl, taken, failed)).c_str());
    }
    return !failed;
}

int CObjWrite::WriteFull(FILE* file, double scale)
{
    CWriteSink out(file);
    StatusMessage("Saving Vertices");
    BeginWait();
    std::vector<const C3dGroup*> written; // the active groups, in order
    std::vector<int> writtenIndex(static_cast<std::size_t>(m_groups.GetSize()), -1);
    bool texCoords = false, normals = false, colors = false;
    for (int g = 0; g < m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m_groups.GetAt(g); group && group->m_active)
        {
            writtenIndex[static_cast<std::size_t>(g)] = static_cast<int>(written.size());
            written.push_back(group);
            texCoords |= group->Has(CCornerData::texCoord);
            normals |= group->Has(CCornerData::normal);
            colors |= group->Has(CCornerData::color);
        }

    // The materials, in a .mtl named after the file, where files can be written beside it.
    std::vector<CMtl> mtls;
    std::vector<int> mtlOf;
    const bool library = m_target.beside && !m_target.path.empty();
    if (library)
    {
        CollectMaterials(mtls, mtlOf);
        if (!mtls.empty())
        {
            const std::string mtlPath =
                std::filesystem::path(m_target.path).replace_extension(".mtl").string();
            if (!WriteLibrary(mtlPath, mtls))
            {
                EndWait();
                return 0;
            }
            out.Print("mtllib %s\n", std::filesystem::path(mtlPath).filename().string().c_str());
        }
    }

    CLineBuffer line;
    auto point = [&](char kind, const C3dPoint& p, double k)
    {
        line.Clear();
        line.Char(kind);
        for (const float c : {p.x, p.y, p.z})
        {
            line.Char(' ');
            line.Shortest(static_cast<float>(c * k));
        }
    };
    // Vertex colours belong to vertices: a vertex whose corners differ in colour is written
    // once per colour. Without colours every vertex is written, so the indices are the model's.
    std::unique_ptr<CCornerVertices> shared;
    if (colors)
    {
        shared = std::make_unique<CCornerVertices>(m_model, written,
                                                   CCornerVertices::Bit(CCornerData::color));
        for (int i = 0; i < shared->Count() && out.Ok(); ++i)
        {
            const CCornerVertex& v = shared->At(i);
            point('v', *m_vertices.GetAt(v.vertex - 1), scale);
            if (const C3dRgba* c = m_model.m_cornerColors.GetAt(v.refs[2] - 1))
                for (const float channel : {c->red, c->green, c->blue})
                {
                    line.Char(' ');
                    AppendColor(line, channel);
                }
            line.Char('\n');
            out.Line(line);
        }
    }
    else
        for (int i = 0; i < m_vertices.GetSize() && out.Ok(); ++i)
            if (const C3dVertex* v = m_vertices.GetAt(i))
            {
                point('v', *v, scale);
                line.Char('\n');
                out.Line(line);
            }
    if (texCoords)
        m_model.m_texCoords.ForEach(
            [&](const C3dTexCoord& uv)
            {
                line.Clear();
                line.Text("vt ");
                line.Shortest(uv.u);
                line.Char(' ');
                line.Shortest(uv.v);
                line.Char('\n');
                out.Line(line);
            });
    if (normals)
        m_model.m_cornerNormals.ForEach(
            [&](const C3dPoint& n)
            {
                line.Clear();
                line.Text("vn");
                for (const float c : {n.x, n.y, n.z})
                {
                    line.Char(' ');
                    line.Shortest(c);
                }
                line.Char('\n');
                out.Line(line);
            });

    StatusMessage("Saving Polygons");
    for (int g = 0; g < m_groups.GetSize() && out.Ok(); ++g)
    {
        const int w = writtenIndex[static_cast<std::size_t>(g)];
        if (w < 0)
            continue; // an active group is written even when it holds no polygon
        const C3dGroup& group = *m_groups.GetAt(g);
        out.Print("g %s\n", group.m_name.c_str());
        if (library && mtlOf[static_cast<std::size_t>(g)] >= 0)
            out.Print(
                "usemtl %s\n",
                mtls[static_cast<std::size_t>(mtlOf[static_cast<std::size_t>(g)])].name.c_str());
        const bool uv = group.Has(CCornerData::texCoord);
        const bool vn = group.Has(CCornerData::normal);
        for (int p = 0; p < group.m_polygons.GetSize(); ++p)
        {
            const C3dPolygon& polygon = group.m_polygons.At(p);
            line.Clear();
            line.Text("f ");
            int corners = 0;
            for (int k = 0; k < polygon.GetCount(); ++k)
            {
                const int index = polygon.GetVertexIndex(k);
                if (index <= 0)
                    continue; // as WritePlain: left out, and the face with fewer than three
                line.Int(shared ? shared->Of(w, p, k) + 1 : index);
                const int t = uv ? group.CornerRef(CCornerData::texCoord, p, k) : 0;
                const int n = vn ? group.CornerRef(CCornerData::normal, p, k) : 0;
                if (t || n)
                {
                    line.Char('/');
                    if (t)
                        line.Int(t);
                    if (n)
                    {
                        line.Char('/');
                        line.Int(n);
                    }
                }
                line.Char(' ');
                ++corners;
            }
            if (corners < 3)
                continue;
            line.Char('\n');
            out.Line(line);
            out.Wrote();
        }
    }
    return FinishWrite(*this, out);
}

WriteResult WriteObj(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CObjWrite write(model, target, options, messages);
    return write.Result(write.WriteObj(target.out, options.scale) == 1);
}
