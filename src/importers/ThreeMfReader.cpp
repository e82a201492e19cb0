// Built into mw_3mf, not the core: it reads through libzip and pugixml.

#include "importers/ThreeMfReader.h"

#include "importers/ExactVertices.h"
#include "importers/Readers.h"
#include "importers/WholeFile.h"
#include "model/C3dModel.h"
#include "model/Tables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace
{
// A 3MF transform: three rows of the rotation and scale, then the translation, applied to
// row vectors (x' = x m00 + y m10 + z m20 + m30).
using CTransform = std::array<double, 12>;
// AddMesh compares against this exactly, so a transform has to match it number for number to be
// treated as no transform at all.
constexpr CTransform kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// a then b.
CTransform Then(const CTransform& a, const CTransform& b)
{
    // The fourth column of both matrices is implied: 0 for the first three rows, 1 for the
    // translation row. That is why only r == 3 adds b's translation. With a moving by 1 in x and b
    // scaling by 2, m[9] = 1 * 2 + 0 + 0 + 0 = 2: the move is scaled too, as a comes first.
    CTransform m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c] +
                           (r == 3 ? b[9 + c] : 0);
    return m;
}

// The name without its namespace prefix: the core's elements have none, the extensions' do.
std::string_view Local(const char* name)
{
    // "p:path" gives "path"; a name without a colon comes back whole. The view points into the
    // caller's string and lives only as long as that does.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool ToDouble(const char* text, double& value)
{
    // std::from_chars accepts neither leading white space nor a plus sign, so both are stepped
    // over first.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    if (*text == '+')
        ++text;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    return error == std::errc() && at > text;
}

// A number as the file writes it, straight to the nearest float (no rounding through a double)
// so that a coordinate written shortest comes back bit for bit.
bool ToFloat(const char* text, float& value)
{
    if (*text == '+')
        ++text;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    return error == std::errc() && at == end;
}

// Takes a whole decimal number and nothing else; an empty text, which is also what a missing
// attribute yields, gives false. Negative numbers pass, so callers check the range. On failure
// value keeps what it held, which AddMesh relies on for its defaults.
bool ToIndex(const char* text, long long& value)
{
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    return error == std::errc() && at == end;
}

// "#RRGGBB" or "#RRGGBBAA"; false for anything else.
bool ToColor(const char* text, std::array<float, 3>& rgb)
{
    const std::size_t n = std::strlen(text);
    if (text[0] != '#' || (n != 7 && n != 9))
        return false;
    // Reads the three pairs after the '#'; an alpha pair is accepted by the length check but not
    // read. "#FF8000" gives 255, 128 and 0, so 1.0, about 0.502 and 0.0.
    for (int i = 0; i < 3; ++i)
    {
        unsigned value = 0;
        const auto [at, error] = std::from_chars(text + 1 + 2 * i, text + 3 + 2 * i, value, 16);
        // The end has to be reached as well: for a pair such as "1G" from_chars succeeds after one
        // digit and stops short.
        if (error != std::errc() || at != text + 3 + 2 * i)
            return false;
        rgb[static_cast<std::size_t>(i)] = static_cast<float>(value) / 255.0f;
    }
    return true;
}

// A unit name as the model element's unit attribute spells it, and the factor that takes a
// coordinate in that unit to millimetres: 2 inches become 2 * 25.4 = 50.8.
struct CUnit
{
    const char* name;
    double millimetres;
};
const CUnit kUnits[] = {{"micron", 0.001}, {"millimeter", 1}, {"centimeter", 10},
                        {"inch", 25.4},    {"foot", 304.8},   {"meter", 1000}};

// A material of a property group: its name (a base material's; empty for a colour) and colour.
struct CMaterial
{
    std::string name;
    std::array<float, 3> rgb;
};

// Turns model parts into polygons in two stages. ReadPart parses one part and files its objects
// and materials under part path and id; Build then follows the build items through Add, which
// expands components recursively until AddMesh emits triangles. ReadPart has to succeed once
// before Build, which uses the root part unchecked. Other parts are loaded by PartNamed when a
// path attribute first names them. An object reached twice is emitted twice, each time with its
// own transform; one that no build item leads to is never emitted.
class C3mfReader
{
public:
    C3mfReader(CReadContext& model, ThreeMfPart part, void* context)
        : m_model(model), m_part(part), m_context(context), m_exact(model)
    {
    }
    bool ReadPart(const std::string& path, std::string&& bytes);
    bool Build();

private:
    struct CObject
    {
        // A handle into the document of the part, valid only while m_parts holds that part.
        pugi::xml_node node;
        std::string part; // the model part that defines it
        // Default material for triangles that name none; -1 means the object has none either.
        long long pid = -1, pindex = -1;
        std::string name;
    };
    // One parsed model part. It is kept on the heap and not moved after parsing, because the
    // document's strings point into text.
    struct CPart
    {
        pugi::xml_document document;
        std::string text;                  // parsed in place: the document's strings
        std::vector<std::size_t> newlines; // where the text had them, for line numbers
        double unit = 1;
        // The line of the text's byte at `offset`.
        long Line(std::size_t offset) const
        {
            return 1 +
                   static_cast<long>(std::lower_bound(newlines.begin(), newlines.end(), offset) -
                                     newlines.begin());
        }
    };

    // The macro's numbers count the implicit this as argument 1, so format is the fourth and its
    // values start at the fifth.
    bool Fail(const CPart* part, pugi::xml_node at, const char* format, ...) MW_PRINTF(4, 5);
    bool Add(const std::string& part, long long id, const CTransform& transform, int depth);
    bool AddMesh(const CObject& object, pugi::xml_node mesh, const CTransform& transform);
    bool ReadTransform(const CPart* part, pugi::xml_node node, CTransform& transform);
    void SetGroup(const CObject& object, long long pid, long long index);
    const CPart* PartNamed(const std::string& path);

    CReadContext& m_model;
    // Fetches another part's bytes by path, with m_context handed back to it. It may be null, and
    // then no part besides the first can be reached.
    ThreeMfPart m_part;
    void* m_context;
    // Shared by all meshes of the read, so it is not reset between objects.
    CExactVertices m_exact;
    std::map<std::string, std::unique_ptr<CPart>> m_parts;
    // Path of the first part read successfully; its build element is the one Build follows.
    std::string m_root;
    // Objects and property groups by part and id.
    std::map<std::pair<std::string, long long>, CObject> m_objects;
    // A triangle's material index is a position in the vector, so the order of the file must be
    // kept.
    std::map<std::pair<std::string, long long>, std::vector<CMaterial>> m_groups;
    std::string m_currentPart;
    // The material last handed to the model, so that runs of triangles with the same one skip the
    // lookup. -2 differs from the -1 of an object without a material, so the first triangle does
    // not match.
    long long m_lastPid = -2, m_lastIndex = -2;
    // Maps a vertex index of the current mesh to the number m_exact gave it, or to -1 for a vertex
    // left out. Refilled for each mesh.
    std::vector<int> m_vertices;
    const short m_shiny = FindTextureIndex("Shiny");
    long m_items = 0;
};

bool C3mfReader::Fail(const CPart* part, pugi::xml_node at, const char* format, ...)
{
    char text[Messages::kMessageSize];
    va_list args;
    va_start(args, format);
    Messages::FormatMessage(text, format, args);
    va_end(args);
    long line = 0;
    // Without a part or a node the line stays 0. Otherwise it comes from the node's offset in the
    // text, used only when it lies within that text.
    if (part && at)
    {
        const std::ptrdiff_t offset = at.offset_debug();
        if (offset >= 0 && static_cast<std::size_t>(offset) <= part->text.size())
            line = part->Line(static_cast<std::size_t>(offset));
    }
    // The text is passed as an argument and not as the format, since names quoted from the file
    // may contain a percent sign. Callers return this result as their own.
    return m_model.ErrorAt(line, "%s", text);
}

bool C3mfReader::ReadPart(const std::string& path, std::string&& bytes)
{
    auto part = std::make_unique<CPart>();
    part->text = std::move(bytes);
    // Newlines are noted before parsing, because parsing in place rewrites the buffer and offsets
    // could no longer be turned into lines from it.
    for (const char *at = part->text.data(), *end = at + part->text.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
         ++at)
        part->newlines.push_back(static_cast<std::size_t>(at - part->text.data()));
    // The document keeps pointing into part->text, so the two live together in CPart. With
    // parse_wconv_attribute off, tabs and newlines inside attribute values stay as they are, which
    // is why the transform code splits at them as well as at spaces.
    const pugi::xml_parse_result parsed = part->document.load_buffer_inplace(
        part->text.data(), part->text.size(), pugi::parse_default & ~pugi::parse_wconv_attribute);
    // The parser's offset is clamped to the text before the line is looked up.
    if (!parsed)
        return m_model.ErrorAt(part->Line(std::min(static_cast<std::size_t>(
                                                       std::max<std::ptrdiff_t>(parsed.offset, 0)),
                                                   part->text.size())),
                               "%s: %s", path.c_str(), parsed.description());
    pugi::xml_node root = part->document.document_element();
    if (Local(root.name()) != "model")
        return Fail(part.get(), root, "%s: the root element is <%s>, not <model>", path.c_str(),
                    root.name());
    // Without the attribute the unit stays at 1, millimetres; a name that is not in kUnits fails
    // the part.
    if (pugi::xml_attribute unit = root.attribute("unit"))
    {
        bool known = false;
        for (const CUnit& u : kUnits)
            if (std::strcmp(unit.value(), u.name) == 0)
            {
                part->unit = u.millimetres;
                known = true;
            }
        if (!known)
            return Fail(part.get(), root, "unknown unit \"%s\"", unit.value());
    }
    for (pugi::xml_node resources : root.children())
    {
        if (Local(resources.name()) != "resources")
            continue;
        for (pugi::xml_node r : resources.children())
        {
            const std::string_view kind = Local(r.name());
            long long id = 0;
            // Other kinds of resource are passed over before their id is looked at, so they cannot
            // fail the read.
            if (kind != "object" && kind != "basematerials" && kind != "colorgroup")
                continue;
            if (!ToIndex(r.attribute("id").value(), id))
                return Fail(part.get(), r, "<%s> has no id", r.name());
            if (kind == "object")
            {
                CObject object;
                object.node = r;
                object.part = path;
                object.name = r.attribute("name").value();
                // An object with a pid must have a readable pindex too: a missing one reads as an
                // empty text, which ToIndex refuses. A pindex without a pid is ignored.
                if (r.attribute("pid") && (!ToIndex(r.attribute("pid").value(), object.pid) ||
                                           !ToIndex(r.attribute("pindex").value(), object.pindex)))
                    return Fail(part.get(), r, "object %lld: a bad pid or pindex", id);
                // A later object with the same id in the same part replaces the earlier one.
                m_objects[{path, id}] = object;
                continue;
            }
            // Creates the group even if it turns out empty. A second group with the same id adds
            // to the first instead of replacing it, so its indices continue from there.
            std::vector<CMaterial>& group = m_groups[{path, id}];
            for (pugi::xml_node m : r.children())
            {
                CMaterial material{"", {0.8f, 0.8f, 0.8f}};
                const char* color = nullptr;
                if (Local(m.name()) == "base")
                {
                    material.name = m.attribute("name").value();
                    color = m.attribute("displaycolor").value();
                }
                else if (Local(m.name()) == "color")
                    color = m.attribute("color").value();
                else
                    continue;
                if (!ToColor(color, material.rgb))
                    return Fail(part.get(), m, "\"%s\" is not a colour", color);
                group.push_back(material);
            }
        }
    }
    if (m_root.empty())
        m_root = path;
    // Stored only once everything in the part was read. The unique_ptr keeps the CPart at one
    // address, so pointers to it and the nodes in m_objects outlast later insertions.
    m_parts[path] = std::move(part);
    return true;
}

const C3mfReader::CPart* C3mfReader::PartNamed(const std::string& path)
{
    // Each part is parsed once; later references to the same path get the stored one.
    if (const auto found = m_parts.find(path); found != m_parts.end())
        return found->second.get();
    std::string bytes;
    if (!m_part || !m_part(m_context, path.c_str(), bytes))
        return nullptr;
    if (!ReadPart(path, std::move(bytes)))
        return nullptr;
    return m_parts[path].get();
}

bool C3mfReader::ReadTransform(const CPart* part, pugi::xml_node node, CTransform& transform)
{
    // Set first, so a node without the attribute yields the identity.
    transform = kIdentity;
    const pugi::xml_attribute attribute = node.attribute("transform");
    if (!attribute)
        return true;
    const char* text = attribute.value();
    for (double& v : transform)
    {
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
            ++text;
        const char* end = text;
        while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r')
            ++end;
        const std::string word(text, end);
        // from_chars also accepts "inf" and "nan", hence the separate test for finite values.
        if (!ToDouble(word.c_str(), v) || !std::isfinite(v))
            return Fail(part, node, "\"%s\" is not a transform of 12 numbers", attribute.value());
        text = end;
    }
    return true;
}

// A triangle's group: its material's colour, and a base material's name.
void C3mfReader::SetGroup(const CObject& object, long long pid, long long index)
{
    // Ids are unique only within a part, so the part has to match too. The group test forces a
    // fresh call when the model has no current group, even if the material is unchanged.
    if (pid == m_lastPid && index == m_lastIndex && m_model.m_currentGroup &&
        m_currentPart == object.part)
        return;
    m_lastPid = pid;
    m_lastIndex = index;
    m_currentPart = object.part;
    // A missing pid, a group that is not there and an index outside the group all fall through to
    // the object's own group below, without an error.
    if (pid >= 0)
        if (const auto found = m_groups.find({object.part, pid}); found != m_groups.end())
            if (index >= 0 && static_cast<std::size_t>(index) < found->second.size())
            {
                const CMaterial& m = found->second[static_cast<std::size_t>(index)];
                // A colour group's entries have no name, so null is passed in its place. The
                // colour is reduced to the nearest index of the colour table.
                m_model.SetGroup(m.name.empty() ? nullptr : m.name.c_str(),
                                 NearestColorIndex(m.rgb[0], m.rgb[1], m.rgb[2]), m_shiny);
                return;
            }
    m_model.SetGroup(object.name.empty() ? "model" : object.name.c_str(), FindColorIndex("Red"),
                     m_shiny);
    m_lastPid = -2; // objects of other names may follow
}

bool C3mfReader::AddMesh(const CObject& object, pugi::xml_node mesh, const CTransform& t)
{
    const CPart* part = m_parts[object.part].get();
    m_vertices.clear();
    pugi::xml_node vertices = mesh.child("vertices");
    // The children are counted in a walk of their own so that m_exact can reserve room before the
    // first point is added.
    std::size_t listed = 0;
    for (pugi::xml_node v = vertices.first_child(); v; v = v.next_sibling())
        ++listed;
    m_exact.Reserve(listed);
    for (pugi::xml_node v : vertices.children())
    {
        // The first x, y and z, found in one walk of the attributes.
        const char* text[3] = {nullptr, nullptr, nullptr};
        for (pugi::xml_attribute a = v.first_attribute(); a; a = a.next_attribute())
        {
            const char* name = a.name();
            if (name[0] >= 'x' && name[0] <= 'z' && name[1] == 0 && !text[name[0] - 'x'])
                text[name[0] - 'x'] = a.value();
        }
        float xyz[3];
        // A missing coordinate is read as an empty text, which ToFloat refuses, so it is reported
        // like one that is not a number.
        if (!ToFloat(text[0] ? text[0] : "", xyz[0]) || !ToFloat(text[1] ? text[1] : "", xyz[1]) ||
            !ToFloat(text[2] ? text[2] : "", xyz[2]))
            return Fail(part, v, "vertex %zu of object %s: a coordinate is not a number",
                        m_vertices.size(), object.node.attribute("id").value());
        C3dPoint point(xyz[0], xyz[1], xyz[2]);
        // Points under the identity skip the arithmetic and keep the exact floats read from the
        // file.
        if (t != kIdentity)
            point =
                C3dPoint(static_cast<float>(xyz[0] * t[0] + xyz[1] * t[3] + xyz[2] * t[6] + t[9]),
                         static_cast<float>(xyz[0] * t[1] + xyz[1] * t[4] + xyz[2] * t[7] + t[10]),
                         static_cast<float>(xyz[0] * t[2] + xyz[1] * t[5] + xyz[2] * t[8] + t[11]));
        // The unit is applied after the transform, so the translation is scaled along with the
        // point: x = 2 inches moved by 1 becomes 3 * 25.4 = 76.2.
        if (part->unit != 1)
            point = C3dPoint(static_cast<float>(point.x * part->unit),
                             static_cast<float>(point.y * part->unit),
                             static_cast<float>(point.z * part->unit));
        // ToFloat lets "inf" and "nan" through, and the transform or the unit can push a large
        // coordinate out of a float's range, so the test is made on the final point.
        if (!C3dModel::IsFinite(point)) [[unlikely]]
        {
            m_model.m_place.line = 0;
            m_model.NonFiniteVertex(static_cast<long>(m_vertices.size()));
            if (!m_model.m_partialRead)
                return false;
            // The place is kept with -1, since triangles name vertices by position and every later
            // index would shift otherwise.
            m_vertices.push_back(-1);
            continue;
        }
        // 0 signals failure here and ends the mesh, so the entries of m_vertices are either -1 or
        // a number that was really given out.
        const int number = m_exact.Add(point);
        if (number == 0)
            return false;
        m_vertices.push_back(number);
    }
    const long long count = static_cast<long long>(m_vertices.size());
    long long triangle = 0;
    for (pugi::xml_node tri : mesh.child("triangles").children())
    {
        // The first v1, v2, v3, pid and p1, found in one walk of the attributes.
        const char* text[3] = {"", "", ""};
        // Records which corners were already seen, so that the first of repeated attributes wins;
        // a corner never seen keeps its empty text and fails ToIndex.
        bool found[3] = {false, false, false};
        pugi::xml_attribute pidAttribute, p1Attribute;
        for (pugi::xml_attribute a = tri.first_attribute(); a; a = a.next_attribute())
        {
            const char* name = a.name();
            if (name[0] == 'v' && name[1] >= '1' && name[1] <= '3' && name[2] == 0)
            {
                const int k = name[1] - '1';
                if (!found[k])
                {
                    found[k] = true;
                    text[k] = a.value();
                }
            }
            else if (!pidAttribute && std::strcmp(name, "pid") == 0)
                pidAttribute = a;
            else if (!p1Attribute && std::strcmp(name, "p1") == 0)
                p1Attribute = a;
        }
        long long v[3];
        for (int k = 0; k < 3; ++k)
            if (!ToIndex(text[k], v[k]) || v[k] < 0 || v[k] >= count)
            {
                if (m_model.m_partialRead)
                {
                    m_model.PolygonNamesNoPoint(static_cast<long>(triangle),
                                                static_cast<long>(v[k]), static_cast<long>(count));
                    // Marks the triangle as dropped for the test after the loop. In a partial read
                    // the remaining triangles are still read; otherwise the first bad index ends
                    // the mesh.
                    v[0] = -1;
                    break;
                }
                return Fail(part, tri,
                            "triangle %lld of object %s names vertex %s, but the mesh has %lld",
                            triangle, object.node.attribute("id").value(), text[k], count);
            }
        // Counted before any triangle is skipped, so the number in a message is the triangle's
        // position in the file, starting at 0.
        ++triangle;
        if (v[0] < 0)
            continue;
        const int a = m_vertices[static_cast<std::size_t>(v[0])],
                  b = m_vertices[static_cast<std::size_t>(v[1])],
                  c = m_vertices[static_cast<std::size_t>(v[2])];
        // One of its corners is a vertex that a partial read left out.
        if (a < 0 || b < 0 || c < 0)
        {
            m_model.LeftOutPolygon();
            continue;
        }
        // Compares the numbers from m_exact and not the file's indices, so different indices that
        // were given the same number also make the triangle degenerate.
        if (a == b || b == c || c == a)
            continue; // no area
        // Starts from the object's material. Each attribute overrides its own half only: a
        // triangle with a p1 but no pid picks another entry of the object's group. A value ToIndex
        // cannot read leaves the object's in place.
        long long pid = object.pid, index = object.pindex;
        if (pidAttribute)
            ToIndex(pidAttribute.value(), pid);
        if (p1Attribute)
            ToIndex(p1Attribute.value(), index);
        // The group is chosen before the polygon is added, as the polygon itself carries no
        // material here.
        SetGroup(object, pid, index);
        if (m_model.AddPolygon(C3dPolygon(&m_model.m_model, a, b, c)) < 0)
            return false;
    }
    return true;
}

// Emits one object under the given transform: its mesh if it has one, otherwise each of its
// components in turn. The part must already be loaded, which callers ensure through PartNamed.
bool C3mfReader::Add(const std::string& partPath, long long id, const CTransform& transform,
                     int depth)
{
    const auto found = m_objects.find({partPath, id});
    const CPart* part = m_parts[partPath].get();
    // There is no node to point at, so this message has no line. Depth 0 tells a build item's
    // reference from a component's.
    if (found == m_objects.end())
        return Fail(part, pugi::xml_node(), "%s names object %lld, which the file does not define",
                    depth == 0 ? "a build item" : "a component", id);
    // Build items start at depth 0, so depth 32 is still accepted and 33 fails. This is what ends
    // the recursion when an object contains itself, directly or through others.
    if (depth > 32)
        return Fail(part, found->second.node,
                    "the components of object %lld nest more than 32 deep (or name themselves)",
                    id);
    // The reference stays valid although PartNamed below may add objects: inserting into a
    // std::map moves none of its elements.
    const CObject& object = found->second;
    if (pugi::xml_node mesh = object.node.child("mesh"))
        return AddMesh(object, mesh, transform);
    for (pugi::xml_node c : object.node.child("components").children())
    {
        long long child = 0;
        if (!ToIndex(c.attribute("objectid").value(), child))
            return Fail(part, c, "a component without an objectid");
        CTransform local;
        if (!ReadTransform(part, c, local))
            return false;
        // A component in another part of the package (the production extension's path).
        std::string childPart = partPath;
        for (pugi::xml_attribute a : c.attributes())
            if (Local(a.name()) == "path" && a.value()[0])
            {
                // Paths in the model start with a slash, the names of the archive's entries do
                // not: "/3D/a.model" becomes "3D/a.model".
                childPart = a.value()[0] == '/' ? a.value() + 1 : a.value();
                if (!PartNamed(childPart))
                    return Fail(part, c, "the package has no part %s", a.value());
            }
        // The component's own transform comes first and the one inherited from its parents after
        // it; the other order would place nested parts wrongly.
        if (!Add(childPart, child, Then(local, transform), depth + 1))
            return false;
    }
    return true;
}

// Emits the root part's build items in file order and stops at the first that fails. Polygons
// added before that are not taken back here.
bool C3mfReader::Build()
{
    const CPart* root = m_parts[m_root].get();
    pugi::xml_node build = root->document.document_element().child("build");
    for (pugi::xml_node item : build.children())
    {
        if (Local(item.name()) != "item")
            continue;
        long long id = 0;
        if (!ToIndex(item.attribute("objectid").value(), id))
            return Fail(root, item, "a build item without an objectid");
        CTransform transform;
        if (!ReadTransform(root, item, transform))
            return false;
        // An item refers to an object of the root part unless a path attribute names another part,
        // which is then loaded before Add looks in it.
        std::string part = m_root;
        for (pugi::xml_attribute a : item.attributes())
            if (Local(a.name()) == "path" && a.value()[0])
            {
                part = a.value()[0] == '/' ? a.value() + 1 : a.value();
                if (!PartNamed(part))
                    return Fail(root, item, "the package has no part %s", a.value());
            }
        if (!Add(part, id, transform, 0))
            return false;
        ++m_items;
    }
    // A missing build element ends here too, since it has no children to walk.
    if (m_items == 0)
        return Fail(root, build, "the build names no object: there is nothing to convert");
    return true;
}

// The package, open in memory.
class CPackage
{
public:
    explicit CPackage(const std::vector<unsigned char>& bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 leaves the bytes with the caller: libzip reads from them directly, so the vector
        // has to outlive this object.
        if (zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error))
        {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            // Opening takes over the source only when it succeeds; after a failure it still has to
            // be freed here.
            if (!m_zip)
                zip_source_free(source);
        }
        // Covers a failure of either step. The text is copied before zip_error_fini, which
        // releases it.
        if (!m_zip)
            m_why = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    ~CPackage()
    {
        // Closes the archive without writing anything, which suits one opened read-only.
        if (m_zip)
            zip_discard(m_zip);
    }
    // A copy would hold the same handle and discard it a second time.
    CPackage(const CPackage&) = delete;
    CPackage& operator=(const CPackage&) = delete;

    bool Open() const { return m_zip != nullptr; }
    const std::string& Why() const { return m_why; }

    // A part's bytes, read as far as they inflate (the directory's size is not trusted for the
    // allocation), up to `most` of them; false where there is no such part, it does not read
    // or it is larger.
    bool Part(const char* path, std::string& bytes, std::size_t most = SIZE_MAX)
    {
        // Upper and lower case are treated alike, so a path whose case differs from the entry's is
        // still found.
        zip_file_t* file = zip_fopen(m_zip, path, ZIP_FL_NOCASE);
        if (!file)
            return false;
        bytes.clear();
        // Room for the size the directory states, as far as deflate's largest ratio (1032 to
        // 1) lets the stored bytes make it: no more than the bytes themselves could become.
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Only reserves room; the loop below decides how much is read. An entry of 100 stored
        // bytes that claims 4 GB reserves at most 100 * 1032 + 65536 = 168736 bytes.
        if (zip_stat(m_zip, path, ZIP_FL_NOCASE, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
            (stat.valid & ZIP_STAT_COMP_SIZE))
            bytes.reserve(static_cast<std::size_t>(
                std::min<zip_uint64_t>({stat.size, stat.comp_size * 1032 + 65536, most})));
        char piece[65536];
        zip_int64_t n;
        // Stops at the end, at an error or once the bytes exceed the limit, so at most one piece
        // beyond `most` is ever held. A part of exactly `most` bytes still passes.
        while ((n = zip_fread(file, piece, sizeof piece)) > 0 && bytes.size() <= most)
            bytes.append(piece, static_cast<std::size_t>(n));
        if (bytes.size() > most)
        {
            zip_fclose(file);
            return false;
        }
        // The message belongs to the open file, so it is copied before the file is closed.
        if (n < 0)
            m_why = zip_file_strerror(file);
        zip_fclose(file);
        return n == 0;
    }
    // Gives Part the plain function shape of a ThreeMfPart; context must be the CPackage. No size
    // limit is passed.
    static bool PartOf(void* context, const char* path, std::string& bytes)
    {
        return static_cast<CPackage*>(context)->Part(path, bytes);
    }

private:
    zip_t* m_zip = nullptr;
    std::string m_why;
};

// The part the package's relationships name for the type ending in `type`; `otherwise`
// without one.
std::string RelatedPart(CPackage& package, std::string_view type, const char* otherwise)
{
    std::string rels;
    if (package.Part("_rels/.rels", rels))
    {
        pugi::xml_document document;
        if (document.load_buffer(rels.data(), rels.size()))
            for (pugi::xml_node r : document.document_element().children())
                if (std::string_view(r.attribute("Type").value()).ends_with(type))
                {
                    // Points into the local document; the return converts it to a std::string
                    // before the document goes away.
                    const char* target = r.attribute("Target").value();
                    return target[0] == '/' ? target + 1 : target;
                }
    }
    return otherwise;
}

// A thumbnail larger than this is no thumbnail, and not kept.
constexpr std::size_t kMostThumbnailBytes = 16u << 20;

// The package's thumbnail, kept for the writers when it is a PNG or a JPEG.
C3dImage Thumbnail(CPackage& package)
{
    C3dImage image;
    image.path = RelatedPart(package, "/metadata/thumbnail", "");
    std::string bytes;
    // An empty path means no relationship names a thumbnail. A missing, unreadable or too large
    // one gives an empty image as well, without an error.
    if (image.path.empty() || !package.Part(image.path.c_str(), bytes, kMostThumbnailBytes))
        return {};
    // rfind with position 0 tests for a prefix. The type is taken from the signature in the bytes,
    // not from the file's extension.
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0)
        image.mimeType = "image/png";
    else if (bytes.rfind("\xFF\xD8\xFF", 0) == 0)
        image.mimeType = "image/jpeg";
    else
        return {};
    image.bytes.assign(bytes.begin(), bytes.end());
    return image;
}

// Reads the root part and, if that worked, its build. The root is filed under the fixed name below
// whatever path its bytes came from. Nothing is returned: errors have already gone to the model.
void ReadModelPart(CReadContext& model, std::string&& bytes, ThreeMfPart part, void* context)
{
    C3mfReader reader(model, part, context);
    if (reader.ReadPart("3D/3dmodel.model", std::move(bytes)))
        reader.Build();
}

struct C3mfRead : CReadContext
{
    using CReadContext::CReadContext;
    void Read3mf(FILE* in)
    {
        ReadWholeModel(
            *this, in,
            [&](const std::vector<unsigned char>& bytes)
            {
                // Must stay alive until the model is built, since PartOf loads further parts from
                // it on demand.
                CPackage package(bytes);
                if (!package.Open())
                {
                    ErrorMessage("not a 3MF package: %s", package.Why().c_str());
                    return;
                }
                // Packages without a usable relationship fall back to the customary path.
                const std::string path = RelatedPart(package, "/3dmodel", "3D/3dmodel.model");
                std::string part;
                if (!package.Part(path.c_str(), part))
                {
                    ErrorMessage("the package has no 3D model part %s%s%s", path.c_str(),
                                 package.Why().empty() ? "" : ": ", package.Why().c_str());
                    return;
                }
                ReadModelPart(*this, std::move(part), CPackage::PartOf, &package);
                // Fetched whether or not the model part was read without errors.
                static_cast<C3dModel&>(*this).m_thumbnail = Thumbnail(package);
            });
    }
};
} // namespace

// Entry for a model part already at hand, outside any package. The bytes are copied because the
// parser writes into its buffer, so the caller's stay unchanged; part may be null if the model
// refers to no other parts.
void Read3mfModelPart(CReadContext& model, const char* bytes, std::size_t size, ThreeMfPart part,
                      void* context)
{
    ReadModelPart(model, std::string(bytes, size), part, context);
}

ReadResult Read3mf(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    C3mfRead read(model, options, messages);
    read.Read3mf(input.in);
    return read.Result();
}
