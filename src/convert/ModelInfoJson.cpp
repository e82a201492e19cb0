/*
 * Describes a model as one compact JSON text: its counts, groups, bounds, the state of its mesh
 * and what preparation changed. ModelInfoJson measures the meshes first, then builds an object for
 * each group with the helpers above it and sets the figures of the whole model around that list.
 * Mesh figures are multiplied by the output scale on their way out. What is absent shows as null,
 * an empty string, an empty list or a missing key, depending on the field, so a consumer has to
 * expect all four.
 */
#include "convert/ConvertPrepare.h"
#include "convert/ConvertRun.h"
#include "model/C3dModel.h"
#include "model/MeshTopology.h"
#include "model/Tables.h"
#include "model/Utf8Text.h"

#include <nlohmann/json.hpp>

namespace
{
// Fields in the order written here; numbers as the model holds them, 32-bit floats.
using CJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool,
                                   std::int64_t, std::uint64_t, float>;

// `name` is called only for an index inside the table: with a count of 16, index 15 is looked up,
// while -1 and 16 give an empty string.
const char* TableName(short index, int count, const char* (*name)(int))
{
    return index >= 0 && index < count ? name(index) : "";
}

// Each value rounded to a float once, as the numbers of the file are written.
CJson Box(double minX, double minY, double minZ, double maxX, double maxY, double maxZ)
{
    // The library prints a float with just the digits that bring it back, so 0.1 appears as 0.1;
    // widened to a double it would be 0.10000000149011612.
    auto f = [](double v) { return static_cast<float>(v); };
    // A braced list whose entries are all pairs led by a string becomes a JSON object; the three
    // bare numbers inside each pair stay an array.
    return {{"min", {f(minX), f(minY), f(minZ)}}, {"max", {f(maxX), f(maxY), f(maxZ)}}};
}
// What tells whether the faces print, in output units (`s` the output scale).
CJson MeshJson(const CMeshStats& m, double s)
{
    // Enclosed volume has a meaning only for a closed mesh whose faces agree in direction, so it
    // stays null otherwise; signed_volume is written in either case.
    CJson volume = nullptr;
    // Areas take the square of the scale and volumes its cube: at scale 2 an area of 3 becomes 12
    // and a volume of 5 becomes 40.
    if (m.closed && m.oriented)
        volume = static_cast<float>(m.volume * s * s * s);
    const auto f = static_cast<float>(s);
    return {
        {"triangles", m.triangles},
        {"surfaces", m.surfaces},
        {"boundary_edges", m.boundaryEdges},
        {"non_manifold_edges", m.nonManifoldEdges},
        {"closed", m.closed},
        {"oriented", m.oriented},
        {"area", static_cast<float>(m.area * s * s)},
        {"volume", volume},
        {"signed_volume", static_cast<float>(m.volume * s * s * s)},
        {"bounding_box",
         Box(m.min[0] * f, m.min[1] * f, m.min[2] * f, m.max[0] * f, m.max[1] * f, m.max[2] * f)},
    };
}

CJson PreparedJson(const CPrepareReport& r)
{
    // A step has its key only when it ran: one that ran and changed nothing shows zeros, one that
    // did not run is missing.
    CJson prepared = CJson::object();
    if (r.welded)
        prepared["weld"] = {{"vertices_merged", r.weld.merged},
                            {"polygons_dropped", r.weld.dropped},
                            {"quads_to_triangles", r.weld.madeTriangles}};
    if (r.repaired)
        prepared["repair"] = {{"degenerate_dropped", r.repair.degenerate},
                              {"duplicates_dropped", r.repair.duplicates},
                              {"polygons_shortened", r.repair.shortened},
                              {"polygons_flipped", r.repair.flipped},
                              {"surfaces", r.repair.surfaces},
                              {"surfaces_turned_outward", r.repair.turnedOutward},
                              {"surfaces_unorientable", r.repair.unorientable}};
    if (r.simplified)
        prepared["simplify"] = {{"triangles_before", r.simplify.before},
                                {"triangles_after", r.simplify.after},
                                {"relative_error", static_cast<float>(r.simplify.error)},
                                {"error", static_cast<float>(r.simplifyError)}};
    return prepared;
}
// A group's material as the model keeps it, null where it has none; numbers the file did not
// give are left out.
CJson MaterialJson(const C3dModel& doc, const C3dGroup& group)
{
    const C3dMaterial* m = doc.MaterialOf(group);
    if (!m)
        return nullptr;
    auto f = [](double v) { return static_cast<float>(v); };
    CJson material = {{"name", Utf8OrLatin1(m->name)}};
    if (m->hasBaseColor)
        material["base_color"] = {f(m->baseColor[0]), f(m->baseColor[1]), f(m->baseColor[2]),
                                  f(m->baseColor[3])};
    // Stays null without a texture. Otherwise it becomes an object with just the parts that are
    // known, so path, bytes and mime_type can each be missing.
    CJson texture = nullptr;
    if (!m->baseColorTexture.Empty())
    {
        const C3dImage& image = m->baseColorTexture;
        texture = CJson::object();
        if (!image.path.empty())
            texture["path"] = Utf8OrLatin1(image.path);
        if (!image.bytes.empty())
            texture["bytes"] = image.bytes.size(); // held: embedded, or read from the file
        if (!image.mimeType.empty())
            texture["mime_type"] = image.mimeType;
    }
    material["base_color_texture"] = texture;
    // This asks whether a value is present, not whether it is nonzero: a metallic of 0 is still
    // written.
    if (m->metallic)
        material["metallic"] = f(*m->metallic);
    if (m->roughness)
        material["roughness"] = f(*m->roughness);
    if (m->emissive)
        material["emissive"] = {f((*m->emissive)[0]), f((*m->emissive)[1]), f((*m->emissive)[2])};
    // Indexed by the number of the enum value, so the order here must match the enum's, and a new
    // mode needs its entry here too.
    const char* modes[] = {"opaque", "mask", "blend"};
    material["alpha_mode"] = modes[static_cast<int>(m->alphaMode)];
    material["double_sided"] = m->doubleSided;
    return material;
}

// The kinds of data the group's corners carry.
CJson CornerDataJson(const C3dGroup& group)
{
    // Made an array from the start, so a group without such data gives an empty list and not null.
    CJson kinds = CJson::array();
    if (group.Has(CCornerData::texCoord))
        kinds.push_back("texcoord");
    if (group.Has(CCornerData::normal))
        kinds.push_back("normal");
    if (group.Has(CCornerData::color))
        kinds.push_back("color");
    return kinds;
}
} // namespace

std::string ModelInfoJson(C3dModel& doc, const std::string& input, const char* format,
                          const CPrepareReport* prepared, bool attributes)
{
    const double scale = doc.m_outputScale;
    CMeshStats whole;
    // Indexed by a group's position in the document, with null groups counted.
    std::vector<CMeshStats> stats;
    ComputeAllMeshStats(doc, whole, stats);
    CJson groups = CJson::array();
    for (int g = 0; g < doc.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = doc.m_groups.GetAt(g);
        // A null group gets no entry, but `g` still counts it: of the groups A, null, C the list
        // holds two, and C takes stats[2].
        if (!group)
            continue;
        groups.push_back({
            {"name", Utf8OrLatin1(group->m_name)},
            {"polygons", group->m_polygons.GetSize()},
            {"color",
             TableName(group->m_colorIndex, kColorCount, [](int i) { return ColorTable[i].name; })},
            {"texture", TableName(group->m_textureIndex, kTextureCount,
                                  [](int i) { return TextureTable[i]; })},
            {"smooth", group->m_smooth != 0},
            {"active", group->m_active != 0},
            {"mesh", MeshJson(stats[static_cast<std::size_t>(g)], scale)},
        });
        if (attributes) // else as before they were kept
        {
            groups.back()["material"] = MaterialJson(doc, *group);
            groups.back()["corner_data"] = CornerDataJson(*group);
        }
    }
    // The bounds read below are the model's stored ones, so they are computed before `info` is
    // built.
    doc.ComputeRange();
    const double s = doc.m_outputScale;
    // The stored bounds are those after unitizing, and times the scale they give the earlier size:
    // an extent from -1 to 1 at scale 5 shows as -5 to 5 under before_unitize.
    CJson info = {
        {"input", Utf8OrLatin1(input)},
        {"format", format},
        {"vertices", doc.VertexCount()},
        {"polygons", doc.PolygonCount()},
        {"groups", groups},
        {"range",
         {{"before_unitize", Box(doc.m_minX * s, doc.m_minY * s, doc.m_minZ * s, doc.m_maxX * s,
                                 doc.m_maxY * s, doc.m_maxZ * s)},
          {"after_unitize",
           Box(doc.m_minX, doc.m_minY, doc.m_minZ, doc.m_maxX, doc.m_maxY, doc.m_maxZ)}}},
        {"output_scale", static_cast<float>(s)},
        {"mesh", MeshJson(whole, scale)},
        {"units", prepared && !prepared->units.empty() ? CJson(prepared->units) : CJson(nullptr)},
    };
    // A report may be passed for its units alone; the key is added only when at least one step
    // ran.
    if (prepared && (prepared->welded || prepared->repaired || prepared->simplified))
        info["prepared"] = PreparedJson(*prepared);
    // Names and paths are made UTF-8 above (bytes that are not read as Latin-1); the handler
    // stays for any text that comes in some other way.
    return info.dump(-1, ' ', false, CJson::error_handler_t::replace);
}
