#pragma once

// The materials of an OBJ file: the libraries it names, and the groups its faces go to.

#include "importers/ReadContext.h"
#include "model/C3dModel.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace obj
{
// Takes the model being built and the path of the OBJ file (null for a stream without one:
// libraries are then looked for in the working folder). Promises the groups of faces: one per
// "g" group and material. A group whose faces use one material keeps the group's name; one
// whose faces use several becomes GROUP_MATERIAL for each (named by NameGroups, once the whole
// file is known); faces before any "g" go to a group named after their material. A material
// gives its group the colour nearest its Kd and a glass finish when it is transparent (d below
// 1, Tr above 0); a material named but not defined is red and shiny. With attributes the model
// keeps each material (Kd, Ka, Ks, Ns, d or Tr, Ke, map_Kd) and the group names it. Vertex colours
// stand in for a material where none applies: the group of the colour nearest the mean of the
// face's. On bad input: a library that is missing or no plain file is one notice per name
// (InfoMessage with the line that names it), and the read goes on without it; library lines it does
// not know, and numbers it cannot read, are passed over.
class CObjMaterials
{
public:
    CObjMaterials(CReadContext& model, const char* path);

    // "mtllib": one or more file names, each ending in ".mtl" (names may hold blanks).
    void ReadLibraries(const char* rest, long lineNo);
    // "usemtl" on line `lineNo`: the material of the faces that follow (where the file names
    // libraries and all were read, one notice per name none defines, at the first face using
    // it).
    void Use(const char* rest, long lineNo);
    // A "g" line: the faces that follow belong to the group of this name.
    void SetGroupName(const std::string& name);
    // A normal after a group line: every group made of that group is smooth.
    void Smooth();
    // The colour of a vertex (0-based), 0 to 1 a channel.
    void SetVertexColor(long vertexIndex, const float (&rgb)[3]);

    // The group for a face of these 1-based vertex numbers, made current in the model where it
    // is new; null where no material or colour applies (the caller's group holds the face).
    C3dGroup* GroupFor(const std::vector<int>& corners)
    {
        if (!m_haveMaterial && m_colored.empty())
            return nullptr; // as most files are: no test per face beyond this one
        return MaterialGroupFor(corners);
    }

    // Gives the material groups their names once the whole file is known.
    void NameGroups();
    // Reads the images of the materials that faces use (one notice for each that is not
    // there: its name is kept).
    void ReadTextures();

private:
    struct CMaterial
    {
        short color;
        short texture;
        int material = -1; // in the model's m_materials, with attributes
    };
    struct CKeyed
    {
        std::string groupName, part;
        C3dGroup* group;
    };

    C3dGroup* MaterialGroupFor(const std::vector<int>& corners);
    static bool EndsName(const std::string& text, std::size_t i);
    static CMaterial Default();
    void ReadLibrary(const std::string& name, long lineNo);
    C3dGroup* Keyed(const std::string& part, short color, short texture, int material = -1);
    // The model's material of this name, made where a face names one no library defines.
    int UndefinedMaterial(const std::string& name);
    // A map_Kd line's file, past its options, as a path from the model's folder.
    std::string TexturePath(const char* rest, const std::string& library, long lineNo);

    CReadContext& m_model;
    std::filesystem::path m_folder;
    std::unordered_map<std::string, CMaterial> m_materials;
    std::set<std::string> m_missing, m_missingTextures;
    std::unordered_map<std::string, int> m_undefined; // materials named, not defined
    std::set<std::string> m_undefinedTold;
    long m_materialLine = 0;                           // of the "usemtl" line in force
    bool m_haveLibrary = false;                        // an "mtllib" line was read
    std::map<std::string, std::string> m_textureNamed; // texture path: the line naming it
    bool m_attributes;
    std::string m_material, m_groupName;
    bool m_haveMaterial = false, m_haveGroupName = false;
    std::vector<float> m_colors; // red, green, blue per vertex
    std::vector<char> m_colored;
    std::map<std::pair<std::string, std::string>, C3dGroup*> m_groups;
    std::vector<CKeyed> m_keyed;
    std::set<std::string> m_smoothNames; // group lines whose groups have normals
};
} // namespace obj
