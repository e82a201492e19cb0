#include "importers/FaceTriangles.h"
#include "importers/GroupName.h"
#include "importers/LineReader.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <unordered_map>

namespace
{
const char* SkipToSpace(const char* p)
{
    while (*p && !IsBlank(*p))
        ++p;
    return p;
}

enum class Kind
{
    Group,
    Normal,
    Vertex,
    Face,
    Library,
    Material,
    Ignored
};

// The keyword runs from the start of the line to the first white space.
Kind KindOf(const char* keyword, std::size_t length)
{
    if (length == 0)
        return Kind::Ignored;
    if (keyword[0] == 'g')
        return Kind::Group;
    if (length >= 2 && keyword[0] == 'v' && keyword[1] == 'n')
        return Kind::Normal;
    // Only "v" itself: "vt" and "vp" carry texture and parameter coordinates, not points.
    if (length == 1 && keyword[0] == 'v')
        return Kind::Vertex;
    if ((length == 1 && keyword[0] == 'f') ||
        (length >= 2 && keyword[0] == 'f' && keyword[1] == 'o'))
        return Kind::Face;
    if (length == 6 && std::strncmp(keyword, "mtllib", 6) == 0)
        return Kind::Library;
    if (length == 6 && std::strncmp(keyword, "usemtl", 6) == 0)
        return Kind::Material;
    return Kind::Ignored;
}

// One coordinate as C reads a decimal number (sign, ".5", exponents), then on to the next
// white space; false when the rest holds no number at this place.
bool TakeCoordinate(const char*& p, float& value)
{
    const char* start = SkipBlanks(p);
    const char* q = start;
    if (!TakeFloat(q, value))
    {
        char* end = nullptr;
        value = std::strtof(start, &end);
        if (end == start)
            return false;
        q = end;
    }
    p = SkipToSpace(q);
    return true;
}

// The corner numbers of a face line: the leading number of each corner ("3/7/2" gives 3); a
// negative number counts back from the latest vertex, so -1 is vertex `vertexCount`.
void CollectCorners(const char* p, long vertexCount, std::vector<long>& corners)
{
    corners.clear();
    while (*p)
    {
        const bool relative = *p == '-' && IsDecimalDigit(p[1]);
        if (!relative && !IsDecimalDigit(*p))
        {
            ++p;
            continue;
        }
        if (relative)
            ++p;
        long number = 0;
        TakeLong(p, number); // at a digit: always a number; out of range names no vertex
        corners.push_back(relative ? vertexCount + 1 - number : number);
        p = SkipToSpace(p);
    }
}

// The rest of a line without the blanks and line end around it.
std::string Trimmed(const char* rest)
{
    std::string text(SkipBlanks(rest));
    while (!text.empty() && IsBlank(text.back()))
        text.pop_back();
    return text;
}

struct CMaterial
{
    short color;
    short texture;
};

// Materials of the libraries an OBJ file names, and the groups its faces go to: one per "g"
// group and material. A group whose faces use one material keeps the group's name; one whose
// faces use several becomes GROUP_MATERIAL for each; faces before any "g" go to a group named
// after their material. Vertex colours stand in for a material where none applies.
class CObjMaterials
{
public:
    CObjMaterials(C3dModel& model, const char* path) : m_model(model)
    {
        if (path)
            m_folder = std::filesystem::path(path).parent_path();
    }

    // "mtllib": one or more file names, each ending in ".mtl" (names may hold blanks).
    void ReadLibraries(const char* rest, long lineNo)
    {
        const std::string text = Trimmed(rest);
        std::size_t start = 0;
        while (start < text.size())
        {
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

    void Use(const char* rest)
    {
        m_material = Trimmed(rest);
        m_haveMaterial = true;
    }

    void SetGroupName(const std::string& name)
    {
        m_groupName = name;
        m_haveGroupName = true;
    }

    void Smooth()
    {
        if (m_haveGroupName)
            m_smoothNames.insert(m_groupName);
    }

    void SetVertexColor(long vertexIndex, const float (&rgb)[3])
    {
        const std::size_t i = static_cast<std::size_t>(vertexIndex);
        if (m_colors.size() < 3 * (i + 1))
        {
            m_colors.resize(3 * (i + 1));
            m_colored.resize(i + 1);
        }
        for (int k = 0; k < 3; ++k)
            m_colors[3 * i + static_cast<std::size_t>(k)] = rgb[k];
        m_colored[i] = 1;
    }

    // The group for a face of these vertex numbers; null where no material or colour applies.
    C3dGroup* GroupFor(const std::vector<int>& corners)
    {
        if (m_haveMaterial)
        {
            const auto found = m_materials.find(m_material);
            const CMaterial m = found != m_materials.end() ? found->second : Default();
            return Keyed(CleanGroupName(m_material.c_str()), m.color, m.texture);
        }
        if (m_colored.empty())
            return nullptr;
        float sum[3] = {0, 0, 0};
        for (int c : corners)
        {
            const std::size_t i = static_cast<std::size_t>(c - 1);
            if (i >= m_colored.size() || !m_colored[i])
                return nullptr;
            for (int k = 0; k < 3; ++k)
                sum[k] += m_colors[3 * i + static_cast<std::size_t>(k)];
        }
        const float n = static_cast<float>(corners.size());
        const short color = NearestColorIndex(sum[0] / n, sum[1] / n, sum[2] / n);
        return Keyed(ColorTable[color].name, color, FindTextureIndex("Shiny"));
    }

    // Gives the material groups their names once the whole file is known.
    void NameGroups()
    {
        std::map<std::string, int> used; // groups with faces, per group line's name
        std::set<const C3dGroup*> keyed;
        for (const CKeyed& k : m_keyed)
        {
            keyed.insert(k.group);
            if (k.group->m_polygons.GetSize() > 0)
                ++used[k.groupName];
        }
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

private:
    struct CKeyed
    {
        std::string groupName, part;
        C3dGroup* group;
    };

    static bool EndsName(const std::string& text, std::size_t i)
    {
        if (text[i] != '.' || i + 4 > text.size())
            return false;
        for (int k = 1; k < 4; ++k)
            if (std::tolower(static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])) !=
                "mtl"[k - 1])
                return false;
        return i + 4 == text.size() || IsBlank(text[i + 4]);
    }

    static CMaterial Default() { return {FindColorIndex("Red"), FindTextureIndex("Shiny")}; }

    void ReadLibrary(const std::string& name, long lineNo)
    {
        const std::filesystem::path file = m_folder / name;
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
        CMaterial* current = nullptr;
        float kd[3] = {0, 0, 0};
        bool haveKd = false;
        auto finish = [&]
        {
            if (current && haveKd)
                current->color = NearestColorIndex(kd[0], kd[1], kd[2]);
        };
        while (line.Next())
        {
            const char* text = SkipBlanks(line.Text());
            const char* end = SkipToSpace(text);
            const std::string keyword(text, end);
            const char* rest = SkipBlanks(end);
            float value = 0;
            if (keyword == "newmtl")
            {
                finish();
                current = &(m_materials[Trimmed(rest)] = Default());
                haveKd = false;
            }
            else if (!current)
                continue;
            else if (keyword == "Kd")
                haveKd = TakeFloat(rest, kd[0]) && TakeFloat(rest, kd[1]) && TakeFloat(rest, kd[2]);
            else if (keyword == "d" && TakeFloat(rest, value) && value < 1)
                current->texture = FindTextureIndex("Glass_Finish");
            else if (keyword == "Tr" && TakeFloat(rest, value) && value > 0)
                current->texture = FindTextureIndex("Glass_Finish");
        }
        finish();
        std::fclose(in);
    }

    C3dGroup* Keyed(const std::string& part, short color, short texture)
    {
        if (!m_haveGroupName) // before any group line the material names the group
            return m_model.SetGroup(part.c_str(), color, texture);
        const auto key = std::make_pair(m_groupName, part);
        const auto found = m_groups.find(key);
        if (found != m_groups.end())
            return found->second;
        // Made under a name no group line can give, and named at the end.
        std::string name(1, '\n');
        name += std::to_string(m_keyed.size());
        C3dGroup* previous = m_model.m_currentGroup;
        C3dGroup* group = m_model.SetGroup(name.c_str(), color, texture);
        if (!group || group == previous)
            return nullptr;
        m_groups[key] = group;
        m_keyed.push_back({m_groupName, part, group});
        return group;
    }

    C3dModel& m_model;
    std::filesystem::path m_folder;
    std::unordered_map<std::string, CMaterial> m_materials;
    std::set<std::string> m_missing;
    std::string m_material, m_groupName;
    bool m_haveMaterial = false, m_haveGroupName = false;
    std::vector<float> m_colors; // red, green, blue per vertex
    std::vector<char> m_colored;
    std::map<std::pair<std::string, std::string>, C3dGroup*> m_groups;
    std::vector<CKeyed> m_keyed;
    std::set<std::string> m_smoothNames; // group lines whose groups have normals
};
} // namespace

int C3dModel::ReadObj(FILE* in, const char* path)
{
    BeginWait();
    Clear(true);
    auto reject = [this]
    {
        EndWait();
        Clear(true);
        return -1; // nothing of the file survives
    };

    const bool materials = m_objMaterials != 0;
    CObjMaterials objMaterials(*this, path);
    C3dGroup* plain = nullptr; // the group of the last group line, for faces without material
    CLineReader line(in, &m_place);
    std::vector<long> numbers;
    std::vector<int> corners;
    while (line.Next())
    {
        const long lineNo = line.Number();
        if (line.IsStatusLine())
            StatusMessage("Reading Line# %ld", lineNo);
        const char* text = line.Text();
        const char* keywordEnd = SkipToSpace(text);
        const char* rest = SkipBlanks(keywordEnd);
        Kind kind = KindOf(text, static_cast<std::size_t>(keywordEnd - text));
        if (!materials && (kind == Kind::Library || kind == Kind::Material))
            kind = Kind::Ignored;
        switch (kind)
        {
        case Kind::Group:
        {
            const std::string name = CleanGroupName(rest);
            plain = SetGroup(name.c_str(), FindColorIndex("Red"), FindTextureIndex("Shiny"));
            objMaterials.SetGroupName(name);
            break;
        }
        case Kind::Normal:
            m_currentGroup = plain;
            SmoothCurrentGroup();
            if (plain)
                objMaterials.Smooth();
            break;
        case Kind::Vertex:
        {
            C3dPoint point;
            if (!TakeCoordinate(rest, point.x) || !TakeCoordinate(rest, point.y) ||
                !TakeCoordinate(rest, point.z))
            {
                ErrorMessage("Syntax error line %ld", lineNo);
                return reject();
            }
            if (m_vertices.Add(C3dVertex(point)) < 0)
            {
                ReportOutOfMemory("m_vertices.Add()");
                return reject();
            }
            float rgb[3]; // "v x y z r g b": a colour after the point
            if (materials && TakeCoordinate(rest, rgb[0]) && TakeCoordinate(rest, rgb[1]) &&
                TakeCoordinate(rest, rgb[2]))
                objMaterials.SetVertexColor(m_vertices.GetSize() - 1, rgb);
            break;
        }
        case Kind::Face:
        {
            const long vertexCount = m_vertices.GetSize();
            CollectCorners(rest, vertexCount, numbers);
            if (!plain)
                plain = SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
            for (long c : numbers)
                if (c < 1 || c > vertexCount)
                {
                    ErrorMessage("Bad face value, line %d", static_cast<int>(lineNo));
                    return reject();
                }
            corners.assign(numbers.begin(), numbers.end());
            C3dGroup* group = materials ? objMaterials.GroupFor(corners) : nullptr;
            m_currentGroup = group ? group : plain;
            AddFace(*this, corners);
            break;
        }
        case Kind::Library:
            objMaterials.ReadLibraries(rest, lineNo);
            break;
        case Kind::Material:
            objMaterials.Use(rest);
            break;
        case Kind::Ignored:
            if ((text[0] == 'p' || text[0] == 'l') && keywordEnd == text + 1)
                m_emptyReason = "only points and lines";
            break;
        }
    }
    objMaterials.NameGroups();
    m_currentGroup = plain;
    FinishRead();
    return 1;
}
