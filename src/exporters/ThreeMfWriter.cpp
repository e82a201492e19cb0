// Built into mw_3mf, not the core: it writes through libzip and pugixml.

#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriteSink.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/Utf8Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <unordered_map>
#include <vector>
#include <zip.h>

namespace
{
// The content types and the package's relationships, with those of its thumbnail where it has
// one (its extension, as in Metadata/preview.png, and its MIME type).
std::string ContentTypes(const char* thumbnailExtension, const char* thumbnailType)
{
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"model\" "
        "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>";
    if (thumbnailExtension)
        types += std::string("<Default Extension=\"") + thumbnailExtension + "\" ContentType=\"" +
                 thumbnailType + "\"/>";
    return types + "</Types>\n";
}

std::string Relationships(const std::string& thumbnailPath)
{
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>";
    if (!thumbnailPath.empty())
        rels += "<Relationship Target=\"/" + thumbnailPath +
                "\" Id=\"rel1\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                "thumbnail\"/>";
    return rels + "</Relationships>\n";
}

// What a thumbnail's bytes are, by their first ones: PNG or JPEG; false for anything else.
bool ThumbnailKind(const std::string& bytes, const char*& extension, const char*& type)
{
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0)
    {
        extension = "png";
        type = "image/png";
        return true;
    }
    if (bytes.rfind("\xFF\xD8\xFF", 0) == 0)
    {
        extension = "jpeg";
        type = "image/jpeg";
        return true;
    }
    return false;
}

// The shortest text that reads back as the same float.
const char* Number(char (&text)[32], float v)
{
    v += 0.0f; // no "-0"
    *std::to_chars(text, text + sizeof text - 1, v).ptr = '\0';
    return text;
}

const char* Count(char (&text)[32], long long v)
{
    *std::to_chars(text, text + sizeof text - 1, v).ptr = '\0';
    return text;
}

// Written points by their bits (0 and -0 made one before).
struct CPointHash
{
    std::size_t operator()(const std::array<float, 3>& p) const
    {
        std::uint32_t b[3];
        std::memcpy(b, p.data(), sizeof b);
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(b[0]) * 0x9E3779B1u) ^
                                          (static_cast<std::uint64_t>(b[1]) << 21) ^
                                          (static_cast<std::uint64_t>(b[2]) * 0x85EBCA77u));
    }
};

unsigned Channel(float v)
{
    const float c = v < 0 ? 0 : v > 1 ? 1 : v;
    return static_cast<unsigned>(std::lround(c * 255.0f));
}

// Collects pugixml's output in memory.
struct CStringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

// The model part: one base material per exported group (its name and colour), one object per
// group holding the vertices its polygons use, each once, and its fan triangles; the build
// places each object once where it stands. Millimetres: the printers' unit.
std::string ModelPart(const C3dModel& model, double scale)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("model");
    root.append_attribute("unit") = "millimeter";
    root.append_attribute("xml:lang") = "en-US";
    root.append_attribute("xmlns") = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
    pugi::xml_node resources = root.append_child("resources");
    pugi::xml_node materials = resources.append_child("basematerials");
    materials.append_attribute("id") = 1;
    pugi::xml_node build = root.append_child("build");
    std::vector<int> number(static_cast<std::size_t>(model.m_vertices.GetSize()), -1);
    std::vector<int> used;
    std::unordered_map<std::array<float, 3>, int, CPointHash> written;
    char text[32];
    int object = 1, index = 0;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        const NamedColor& c = GroupColor(*group);
        char color[8];
        std::snprintf(color, sizeof color, "#%02X%02X%02X", Channel(c.red), Channel(c.green),
                      Channel(c.blue));
        // The package is XML in UTF-8: bytes that are not UTF-8 read as Latin-1, and control
        // characters, which XML does not hold, as "_".
        std::string name = Utf8OrLatin1(group->m_name);
        for (char& ch : name)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
                ch = '_';
        pugi::xml_node base = materials.append_child("base");
        base.append_attribute("name") = name.c_str();
        base.append_attribute("displaycolor") = color;

        pugi::xml_node node = resources.append_child("object");
        node.append_attribute("id") = ++object;
        node.append_attribute("type") = "model";
        node.append_attribute("name") = name.c_str();
        node.append_attribute("pid") = 1;
        node.append_attribute("pindex") = index++;
        pugi::xml_node mesh = node.append_child("mesh");
        pugi::xml_node vertices = mesh.append_child("vertices");
        pugi::xml_node triangles = mesh.append_child("triangles");
        for (const int v : used)
            number[static_cast<std::size_t>(v)] = -1;
        used.clear();
        written.clear();
        // 1-based model vertex to this mesh's 0-based one. Model vertices at the same written
        // point (a reader that keeps every vertex of its file) become one, so that the mesh
        // is connected where its surface is and no triangle is a point or a line.
        auto corner = [&](int v)
        {
            int& n = number[static_cast<std::size_t>(v - 1)];
            if (n < 0)
            {
                used.push_back(v - 1);
                const C3dVertex& p = *model.m_vertices.GetAt(v - 1);
                const std::array<float, 3> at = {static_cast<float>(p.x * scale) + 0.0f,
                                                 static_cast<float>(p.y * scale) + 0.0f,
                                                 static_cast<float>(p.z * scale) + 0.0f};
                const auto [found, added] =
                    written.try_emplace(at, static_cast<int>(written.size()));
                n = found->second;
                if (added)
                {
                    pugi::xml_node vertex = vertices.append_child("vertex");
                    vertex.append_attribute("x") = Number(text, at[0]);
                    vertex.append_attribute("y") = Number(text, at[1]);
                    vertex.append_attribute("z") = Number(text, at[2]);
                }
            }
            return n;
        };
        for (const C3dFan& fan : FanTriangles(*group))
        {
            const int a = corner(fan.ia), b = corner(fan.ib), d = corner(fan.ic);
            if (a == b || b == d || d == a)
                continue;
            pugi::xml_node triangle = triangles.append_child("triangle");
            triangle.append_attribute("v1") = Count(text, a);
            triangle.append_attribute("v2") = Count(text, b);
            triangle.append_attribute("v3") = Count(text, d);
        }
        build.append_child("item").append_attribute("objectid") = object;
    }
    CStringWriter out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out.text;
}

// A package in memory: the parts in a zip, deflated fast (a model part is mostly digits), and
// the thumbnail, if any, stored as it is (a picture is compressed already).
bool Package(const std::string& model, const std::string& thumbnail, std::string& bytes,
             std::string& why)
{
    const char* extension = nullptr;
    const char* type = nullptr;
    const bool pictured = ThumbnailKind(thumbnail, extension, type);
    // The relationship, not the name, makes the part the package's thumbnail: Debian's assimp
    // (5.2) takes a picture whose name holds "thumbnail" for a texture and corrupts its heap on
    // it, so the usual name is not used.
    const std::string thumbnailPath =
        pictured ? std::string("Metadata/preview.") + extension : std::string();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = archive ? zip_open_from_source(archive, ZIP_TRUNCATE, &error) : nullptr;
    if (!zip)
    {
        why = zip_error_strerror(&error);
        zip_error_fini(&error);
        if (archive)
            zip_source_free(archive);
        return false;
    }
    zip_source_keep(archive);
    const struct
    {
        const char* name;
        const std::string* text;
        std::string own;
    } parts[] = {{"[Content_Types].xml", nullptr, ContentTypes(extension, type)},
                 {"_rels/.rels", nullptr, Relationships(thumbnailPath)},
                 {"3D/3dmodel.model", &model, {}},
                 {thumbnailPath.c_str(), &thumbnail, {}}};
    bool ok = true;
    for (const auto& part : parts)
    {
        if (!*part.name)
            continue; // no thumbnail
        const std::string& text = part.text ? *part.text : part.own;
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t at = source ? zip_file_add(zip, part.name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0)
        {
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(at),
                                 part.text == &thumbnail ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
        zip_file_set_mtime(zip, static_cast<zip_uint64_t>(at), 0, 0); // the same bytes each time
    }
    if (!ok || zip_close(zip) < 0)
    {
        why = zip_strerror(zip);
        zip_discard(zip);
        zip_source_free(archive);
        zip_error_fini(&error);
        return false;
    }
    zip_stat_t stat;
    ok = zip_source_stat(archive, &stat) == 0 && zip_source_open(archive) == 0;
    if (ok)
    {
        bytes.resize(static_cast<std::size_t>(stat.size));
        ok = zip_source_read(archive, bytes.data(), stat.size) ==
             static_cast<zip_int64_t>(stat.size);
        zip_source_close(archive);
    }
    if (!ok)
        why = "the package could not be made in memory";
    zip_source_free(archive);
    zip_error_fini(&error);
    return ok;
}

// The writer's view of one write.
struct C3mfWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int Write3mf(FILE* file, double scale)
    {
        CWriteSink out(file);
        BeginWait();
        StatusMessage("Saving Polygons");
        NoteUnkeptAttributes(*this, "3MF");
        std::string bytes, why;
        // The picture the program drew, else the one the model was read with.
        const C3dImage& kept = m_model.m_thumbnail;
        const std::string thumbnail = m_options.thumbnail
                                          ? *m_options.thumbnail
                                          : std::string(kept.bytes.begin(), kept.bytes.end());
        if (!Package(ModelPart(*this, scale), thumbnail, bytes, why))
        {
            ErrorMessage("%s", why.c_str());
            EndWait();
            return 0;
        }
        long long triangles = 0;
        for (int g = 0; g < GroupCount(); ++g)
            if (const C3dGroup* group = m_groups.GetAt(g); IsExported(group))
                triangles += group->m_polygons.GetSize();
        out.Bytes(bytes.data(), bytes.size());
        out.Wrote(triangles);
        return FinishWrite(*this, out);
    }
};
} // namespace

WriteResult Write3mf(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    C3mfWrite write(model, target, options, messages);
    return write.Result(write.Write3mf(target.out, options.scale) == 1);
}
