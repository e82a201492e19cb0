/*
 * Turns the library, material, group and vertex colour lines of an OBJ file into coloured groups
 * and, with attributes, into materials of the model. Library lines fill a table by material name,
 * while a "usemtl" line merely records a name that is looked up when a face asks for its group.
 * Keyed then finds or makes the group for a pair of group name and material, under a provisional
 * name. Final names and texture images wait until the last face is in, because both depend on
 * which groups hold polygons.
 */
#include "importers/ObjMaterials.h"

#include "importers/GroupName.h"
#include "importers/ImageFile.h"
#include "importers/LineReader.h"
#include "importers/ObjRuns.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <system_error>

namespace obj
{
namespace
{
// The rest of a line without the blanks and line end around it.
std::string Trimmed(const char* rest)
{
    // Text made of blanks alone comes back empty, which ReadLibraries and TexturePath take as no
    // name.
    std::string text(SkipBlanks(rest));
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    return text;
}
} // namespace

CObjMaterials::CObjMaterials(CReadContext& model, const char* path)
    : m_model(model), m_attributes(model.m_options.attributes != 0)
{
    if (path)
        m_folder = std::filesystem::path(path).parent_path();
}

void CObjMaterials::ReadLibraries(const char* rest, long lineNo)
{
    // Set before a library is opened, so a file whose libraries all fail to open still counts as
    // naming one.
    m_haveLibrary = true;
    const std::string text = Trimmed(rest);
    std::size_t start = 0;
    while (start < text.size())
    {
        // The first ".mtl" with a blank or the end after it closes a name: "old oak.mtl b.mtl"
        // gives "old oak.mtl", then "b.mtl". Where no such ending is left, `end` stays at the end
        // of the text and the remainder is taken as one name.
        std::size_t end = text.size();
        for (std::size_t i = start; i + 4 <= text.size(); ++i)
            if (EndsName(text, i))
            {
                end = i + 4;
                break;
            }
        const std::string name = Trimmed(text.substr(start, end - start).c_str());
        if (!name.empty())
            ReadLibrary(name, lineNo);
        start = end;
    }
}

void CObjMaterials::Use(const char* rest, long lineNo)
{
    // No lookup happens here, so a library line that stands between this line and the next face
    // still counts.
    m_material = Trimmed(rest);
    m_materialLine = lineNo;
    m_haveMaterial = true;
}

void CObjMaterials::SetGroupName(const std::string& name)
{
    m_groupName = name;
    m_haveGroupName = true;
}

void CObjMaterials::Smooth()
{
    // The name is kept rather than a group, because groups made of this name may still be created
    // by later faces; NameGroups applies the flag to them all.
    if (m_haveGroupName)
        m_smoothNames.insert(m_groupName);
}

void CObjMaterials::SetVertexColor(long vertexIndex, const float (&rgb)[3])
{
    const std::size_t i = static_cast<std::size_t>(vertexIndex);
    // The arrays reach only as far as the highest coloured vertex. Colouring vertex 4 first makes
    // 15 floats and 5 flags, and the zero fill leaves vertices 0 to 3 marked as uncoloured.
    if (m_colors.size() < 3 * (i + 1))
    {
        m_colors.resize(3 * (i + 1));
        m_colored.resize(i + 1);
    }
    for (int k = 0; k < 3; ++k)
        m_colors[3 * i + static_cast<std::size_t>(k)] = rgb[k];
    m_colored[i] = 1;
}

C3dGroup* CObjMaterials::MaterialGroupFor(const std::vector<int>& corners)
{
    if (m_haveMaterial)
    {
        const auto found = m_materials.find(m_material);
        // A copy, so that the index set below for an undefined material does not get into the
        // table of defined ones.
        CMaterial m = found != m_materials.end() ? found->second : Default();
        // A file that names no library uses material names as group names only; where a
        // library could not be read, its notice stands for the names it would define.
        if (found == m_materials.end() && m_haveLibrary && m_missing.empty() &&
            m_undefinedTold.insert(m_material).second)
            m_model.InfoAt(m_materialLine, "material %s is not defined in any material library",
                           m_material.c_str());
        // Done whether or not a notice was given, so with attributes the material's name reaches
        // the model even where a library could not be read.
        if (found == m_materials.end() && m_attributes)
            m.material = UndefinedMaterial(m_material);
        return Keyed(CleanGroupName(m_material.c_str()), m.color, m.texture, m.material);
    }
    // Reached only while no "usemtl" line has been seen; after one, vertex colours no longer
    // choose the group.
    if (m_colored.empty())
        return nullptr;
    float sum[3] = {0, 0, 0};
    for (int c : corners)
    {
        // Corners are 1-based, the arrays 0-based. A single corner without a colour, or past the
        // end of the arrays, sends the whole face back to the caller's group.
        const std::size_t i = static_cast<std::size_t>(c - 1);
        if (i >= m_colored.size() || !m_colored[i])
            return nullptr;
        for (int k = 0; k < 3; ++k)
            sum[k] += m_colors[3 * i + static_cast<std::size_t>(k)];
    }
    // The mean is taken per channel: corners of pure red, pure green and pure blue give 1/3, 1/3,
    // 1/3, and the table colour nearest to that names the group.
    const float n = static_cast<float>(corners.size());
    const short color = NearestColorIndex(sum[0] / n, sum[1] / n, sum[2] / n);
    return Keyed(ColorTable[color].name, color, FindTextureIndex("Shiny"));
}

void CObjMaterials::NameGroups()
{
    // Groups without polygons are not counted, so they do not force a suffix on the others. With
    // faces in both "oak" and "brass", group "door" counts 2 and becomes "door_oak" and
    // "door_brass"; with faces in "oak" alone it stays "door".
    std::map<std::string, int> used; // groups with faces, per group line's name
    std::set<const C3dGroup*> keyed;
    for (const CKeyed& k : m_keyed)
    {
        keyed.insert(k.group);
        if (k.group->m_polygons.GetSize() > 0)
            ++used[k.groupName];
    }
    // Faces read before the first material of a group line lie in the plain group of the same
    // name. It counts as one more user, so the material group beside it gets its suffix instead of
    // a duplicate name.
    for (int i = 0; i < m_model.m_groups.GetSize(); ++i)
    {
        const C3dGroup* plain = m_model.m_groups.GetAt(i);
        if (plain && plain->m_polygons.GetSize() > 0 && !keyed.count(plain))
        {
            const auto u = used.find(plain->m_name);
            if (u != used.end())
                ++u->second;
        }
    }
    for (CKeyed& k : m_keyed)
    {
        if (used[k.groupName] > 1)
            k.group->m_name = k.groupName + "_" + k.part;
        else
            k.group->m_name = k.groupName;
        if (m_smoothNames.count(k.groupName))
            k.group->m_smooth = 1;
    }
}

// Tells whether ".mtl", in upper or lower case, starts at `i` and ends a name. The caller keeps i
// + 4 within the text. In "a.mtl.mtl" the first ending is followed by a dot, not a blank, so the
// whole is one name.
bool CObjMaterials::EndsName(const std::string& text, std::size_t i)
{
    if (text[i] != '.' || i + 4 > text.size())
        return false;
    // The cast matters because std::tolower is undefined for negative char values, which bytes
    // above 127 can be.
    for (int k = 1; k < 4; ++k)
        if (std::tolower(static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])) !=
            "mtl"[k - 1])
            return false;
    return i + 4 == text.size() || IsBlank(text[i + 4]);
}

// What a material has until its library says otherwise; `material` stays at -1, meaning none in
// the model.
CObjMaterials::CMaterial CObjMaterials::Default()
{
    return {FindColorIndex("Red"), FindTextureIndex("Shiny")};
}

void CObjMaterials::ReadLibrary(const std::string& name, long lineNo)
{
    // A relative name is taken from the OBJ file's folder; an absolute one replaces that folder,
    // as operator/ does for paths.
    const std::filesystem::path file = m_folder / name;
    // With an error code the test below gives false on a path that cannot be examined, instead of
    // throwing.
    std::error_code error;
    std::FILE* in = nullptr;
    // Only a plain file: a device or a pipe named here could hold the read for ever.
    if (std::filesystem::is_regular_file(file, error))
        in = std::fopen(file.string().c_str(), "r");
    if (!in)
    {
        if (m_missing.insert(name).second)
            m_model.InfoMessage("Couldn't open material library %s, line %ld", name.c_str(),
                                lineNo);
        return;
    }
    CLineReader line(in);
    // Points into m_materials, an unordered_map, whose elements stay where they are when later
    // materials are added.
    CMaterial* current = nullptr;
    C3dMaterial* kept = nullptr; // the model's, with attributes
    float kd[3] = {0, 0, 0};
    bool haveKd = false;
    // The colour is chosen when a material ends, from its last Kd line. If that line lacked three
    // numbers, haveKd is false and the default red stays.
    auto finish = [&]
    {
        if (current && haveKd)
            current->color = NearestColorIndex(kd[0], kd[1], kd[2]);
    };
    // Three numbers, sRGB as the file has them; false where the line holds fewer.
    auto take3 = [](const char* rest, std::array<double, 3>& out)
    {
        float v[3];
        if (!(TakeFloat(rest, v[0]) && TakeFloat(rest, v[1]) && TakeFloat(rest, v[2])))
            return false;
        out = {v[0], v[1], v[2]};
        return true;
    };
    auto opacity = [&](double alpha)
    {
        if (!kept)
            return;
        kept->baseColor[3] = alpha;
        kept->alphaMode = alpha < 1 ? CAlphaMode::blend : CAlphaMode::opaque;
    };
    while (line.Next())
    {
        const char* text = SkipBlanks(line.Text());
        const char* end = SkipToSpace(text);
        const std::string keyword(text, end);
        const char* rest = SkipBlanks(end);
        float value = 0;
        std::array<double, 3> rgb{};
        if (keyword == "newmtl")
        {
            // The previous material must be closed before `current` and haveKd change, or its Kd
            // would be lost.
            finish();
            const std::string materialName = Trimmed(rest);
            // A name defined twice starts afresh, so the later definition is the one faces get,
            // across libraries too.
            current = &(m_materials[materialName] = Default());
            haveKd = false;
            kept = nullptr;
            if (m_attributes)
            {
                C3dMaterial material;
                material.name = materialName;
                current->material = m_model.m_model.AddMaterial(std::move(material));
                // The pointer is taken anew after each AddMaterial, since adding may move the
                // model's materials. A negative index leaves it null, and then only colour and
                // texture are read for this material.
                if (current->material >= 0)
                    kept =
                        &m_model.m_model.m_materials[static_cast<std::size_t>(current->material)];
            }
        }
        else if (!current)
            continue;
        else if (keyword == "Kd")
        {
            haveKd = TakeFloat(rest, kd[0]) && TakeFloat(rest, kd[1]) && TakeFloat(rest, kd[2]);
            if (haveKd && kept)
            {
                // The model holds linear values, while `kd` itself stays as read for the colour
                // search in `finish`.
                for (int k = 0; k < 3; ++k)
                    kept->baseColor[k] = SrgbToLinear(kd[k]);
                kept->hasBaseColor = true;
            }
        }
        else if (keyword == "d" && TakeFloat(rest, value))
        {
            if (value < 1)
                current->texture = FindTextureIndex("Glass_Finish");
            opacity(value);
        }
        else if (keyword == "Tr" && TakeFloat(rest, value))
        {
            if (value > 0)
                current->texture = FindTextureIndex("Glass_Finish");
            // Tr is the complement of d: Tr 0.25 gives an alpha of 0.75 and blending, Tr 0 gives 1
            // and opaque.
            opacity(1 - static_cast<double>(value));
        }
        else if (!kept)
            continue;
        else if (keyword == "Ka" && take3(rest, rgb))
            kept->ambient = rgb;
        else if (keyword == "Ks" && take3(rest, rgb))
            kept->specular = rgb;
        else if (keyword == "Ke" && take3(rest, rgb))
            kept->emissive = std::array<double, 3>{SrgbToLinear(rgb[0]), SrgbToLinear(rgb[1]),
                                                   SrgbToLinear(rgb[2])};
        else if (keyword == "Ns" && TakeFloat(rest, value))
            kept->specularExponent = value;
        else if (keyword == "map_Kd")
            kept->baseColorTexture.path = TexturePath(rest, name, line.Number());
    }
    // The last material has no "newmtl" after it to close it.
    finish();
    std::fclose(in);
}

// Remembers the index by name, so many faces using one undefined material add it to the model
// once.
int CObjMaterials::UndefinedMaterial(const std::string& name)
{
    const auto found = m_undefined.find(name);
    if (found != m_undefined.end())
        return found->second;
    C3dMaterial material;
    material.name = name; // and nothing else: the file says nothing more
    const int index = m_model.m_model.AddMaterial(std::move(material));
    m_undefined[name] = index;
    return index;
}

std::string CObjMaterials::TexturePath(const char* rest, const std::string& library, long lineNo)
{
    // Options before the name, each with its values: those of -o, -s and -t up to three.
    const char* p = SkipBlanks(rest);
    while (*p == '-')
    {
        const char* end = SkipToSpace(p);
        const std::string option(p, end);
        p = SkipBlanks(end);
        // An option not listed here counts as having one value. In "-o 0.5 0.5 -bm 2 wood.png", -o
        // takes two numbers and stops at "-bm", which takes "2", leaving "wood.png".
        int values = option == "-o" || option == "-s" || option == "-t" ? 3
                     : option == "-mm"                                  ? 2
                                                                        : 1;
        for (int k = 0; k < values && *p; ++k)
        {
            // The number test moves `q`, so `p` still stands at the word if it turns out not to be
            // a value. The first value is skipped even when it is a word, as in "-clamp on".
            const char* q = p;
            float number = 0;
            const bool numeric = TakeFloat(q, number);
            if (!numeric && k > 0)
                break; // fewer values than it may take
            p = SkipBlanks(SkipToSpace(p));
        }
    }
    std::string named = Trimmed(p);
    if (named.empty())
        return {};
    // Files made on Windows separate folders with backslashes.
    std::replace(named.begin(), named.end(), '\\', '/');
    // The name is relative to the library, not to the OBJ file: "../img/x.png" in "mats/a.mtl"
    // becomes "img/x.png". Normalising lets different spellings of one path share a notice.
    const std::filesystem::path libraryFolder = std::filesystem::path(library).parent_path();
    const std::string path = (libraryFolder / named).lexically_normal().generic_string();
    // try_emplace keeps the first line that named the path.
    m_textureNamed.try_emplace(path, library + " line " + std::to_string(lineNo));
    return path;
}

void CObjMaterials::ReadTextures()
{
    if (!m_attributes)
        return;
    std::set<int> done;
    for (int g = 0; g < m_model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_model.m_groups.GetAt(g);
        // The polygon test comes before the insert, so an empty group does not mark a material as
        // done that a later group with faces still needs.
        if (!group || group->m_polygons.GetSize() == 0 || !done.insert(group->m_material).second)
            continue;
        C3dMaterial* material = m_model.m_model.MaterialOf(*group);
        if (!material || material->baseColorTexture.path.empty())
            continue;
        C3dImage& image = material->baseColorTexture;
        // An empty result means the image was read; otherwise it holds the reason for the notice.
        const std::string why = ReadImageBeside(m_folder.string(), image.path, image.bytes);
        if (why.empty())
            image.mimeType = ImageMimeType(image.bytes);
        else if (m_missingTextures.insert(image.path).second)
            m_model.InfoMessage("%s", MissingTextureNotice(image.path, material->name, why,
                                                           m_textureNamed[image.path])
                                          .c_str());
    }
}

C3dGroup* CObjMaterials::Keyed(const std::string& part, short color, short texture, int material)
{
    if (!m_haveGroupName) // before any group line the material names the group
    {
        C3dGroup* group = m_model.SetGroup(part.c_str(), color, texture);
        // A group that already has a material keeps it.
        if (group && group->m_material < 0)
            group->m_material = material;
        return group;
    }
    // Faces that return to an earlier group and material find the same group again through this
    // pair.
    const auto key = std::make_pair(m_groupName, part);
    const auto found = m_groups.find(key);
    if (found != m_groups.end())
        return found->second;
    // Made under a name no group line can give, and named at the end.
    std::string name(1, '\n');
    // m_keyed grows with each group made here, so the number differs every time: "\n0", "\n1" and
    // so on.
    name += std::to_string(m_keyed.size());
    C3dGroup* previous = m_model.m_currentGroup;
    C3dGroup* group = m_model.SetGroup(name.c_str(), color, texture);
    // As the name is new, getting the previous group back means none was made. Storing it would
    // file that group under a second key and rename it at the end; with null the caller uses its
    // plain group.
    if (!group || group == previous)
        return nullptr;
    group->m_material = material;
    m_groups[key] = group;
    m_keyed.push_back({m_groupName, part, group});
    return group;
}
} // namespace obj
