/*
 * Writes small OBJ files, with their material libraries and textures, to a temporary folder and
 * checks what ReadObj attaches to the faces beyond positions: corner references, materials and
 * vertex colours. ReadFrom does the writing and reading for every test, so anything the model
 * refers to must be in the folder before it is called, and read options must be set on the model
 * by then.
 */
#include "TestSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
// Reads `obj` from a file of its own in `dir` (with whatever else the test put there).
void ReadFrom(CRecordingModel& model, const CTempDir& dir, const std::string& obj)
{
    WriteFileBytes(dir.Path("model.obj"), obj);
    std::FILE* in = std::fopen(dir.Path("model.obj").c_str(), "r");
    // A failed ASSERT leaves only this helper, not the calling test. The read itself is checked
    // with EXPECT so that the file is still closed after a failure.
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(model.ReadObj(in, dir.Path("model.obj").c_str()), 1);
    std::fclose(in);
}

// Four positions, four texture coordinates and two opposite normals for the faces to refer to,
// each list numbered from 1.
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0 -1\n";
} // namespace

TEST(ObjAttributes, EveryCornerFormNamesItsData)
{
    // Negative numbers count back from the end of their own list: -4 among four texture
    // coordinates is 1, and -1 among two normals is 2. A reference past the list, such as 9 of 4,
    // becomes 0 for that corner alone and the face is kept.
    const struct
    {
        const char* name;
        const char* face;
        int texCoord[3]; // the references of the first triangle's corners, 0 for none
        int normal[3];
    } kCases[] = {
        {"positions only", "f 1 2 3\n", {0, 0, 0}, {0, 0, 0}},
        {"texture coordinates", "f 1/1 2/2 3/3\n", {1, 2, 3}, {0, 0, 0}},
        {"normals", "f 1//1 2//2 3//1\n", {0, 0, 0}, {1, 2, 1}},
        {"both", "f 1/4/2 2/3/2 3/2/2\n", {4, 3, 2}, {2, 2, 2}},
        {"counted back from the latest", "f -4/-4/-2 -3/-3/-1 -2/-2/-2\n", {1, 2, 3}, {1, 2, 1}},
        {"a number past the list gives none", "f 1/9/1 2/2/1 3/3/1\n", {0, 2, 3}, {1, 1, 1}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        CRecordingModel model;
        ReadFrom(model, dir, std::string(kSquare) + c.face);
        ASSERT_EQ(model.PolygonCount(), 1);
        const C3dGroup& group = *model.m_groups.GetAt(0);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(group.CornerRef(CCornerData::texCoord, 0, k), c.texCoord[k]) << k;
            EXPECT_EQ(group.CornerRef(CCornerData::normal, 0, k), c.normal[k]) << k;
        }
        // The lists hold everything the file defines, whether or not a face refers to it.
        EXPECT_EQ(model.m_texCoords.GetSize(), 4);
        EXPECT_EQ(model.m_cornerNormals.GetSize(), 2);
        EXPECT_EQ(model.m_cornerNormals.GetAt(1)->z, -1.0f);
    }
}

TEST(ObjAttributes, AFaceCutIntoTrianglesKeepsEachCornersData)
{
    // A concave pentagon, ear-clipped: each triangle's corners keep their own coordinates.
    CTempDir dir;
    CRecordingModel model;
    ReadFrom(model, dir,
             "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 2 1 0\nv 0 4 0\n"
             "vt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.25\nvt 0 1\n"
             "f 1/1 2/2 3/3 4/4 5/5\n");
    const C3dGroup& group = *model.m_groups.GetAt(0);
    ASSERT_EQ(group.m_polygons.GetSize(), 3);
    // The face pairs position n with texture coordinate n, so the two numbers must agree at each
    // corner whatever triangles the clipping chooses. Data handed out by place in the triangle
    // would fail here.
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(group.CornerRef(CCornerData::texCoord, p, k),
                      group.m_polygons.At(p).m_index[k]);
}

TEST(ObjAttributes, TheMaterialLibraryGivesTheTrueMaterial)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.Path("lib/tex dir"));
    WriteFileBytes(dir.Path("lib/tex dir/wood grain.png"), "not really a PNG");
    // Names with blanks have to survive in the library, the material and the texture, the last one
    // after options with varying numbers of values.
    WriteFileBytes(dir.Path("lib/my mats.mtl"),
                   "newmtl red paint\n"
                   "Ka 0.1 0.2 0.3\nKd 0.8 0.1 0.3\nKs 0.5 0.5 0.5\nNs 96.1\nd 0.25\n"
                   "Ke 0 0.5 0\n"
                   "map_Kd -s 2 2 1 -o 0.5 0 -blendu off tex dir/wood grain.png\n"
                   "newmtl glass\nTr 0.75\nmap_Kd .\\missing.png\n");
    CRecordingModel model;
    ReadFrom(model, dir,
             std::string("mtllib lib/my mats.mtl\n") + kSquare +
                 "g box\nusemtl red paint\nf 1/1 2/2 3/3\nusemtl glass\nf 1 3 4\n"
                 "usemtl undefined\nf 1 2 4\n");
    ASSERT_EQ(model.GroupCount(), 3);
    const C3dMaterial* paint = model.MaterialOf(*model.m_groups.GetAt(0));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->name, "red paint");
    EXPECT_TRUE(paint->hasBaseColor);
    // Colours are stored in linear light. Converting back and narrowing to float recovers the 0.8
    // in the file.
    EXPECT_EQ(static_cast<float>(LinearToSrgb(paint->baseColor[0])), 0.8f);
    EXPECT_EQ(static_cast<float>(LinearToSrgb(paint->baseColor[2])), 0.3f);
    EXPECT_EQ(paint->baseColor[3], 0.25);
    EXPECT_EQ(paint->alphaMode, CAlphaMode::blend);
    // Ambient keeps the file's numbers without conversion to linear light; they are read as float,
    // hence the f suffixes.
    EXPECT_EQ(paint->ambient, (std::array<double, 3>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(*paint->specularExponent, 96.1f);
    EXPECT_NEAR((*paint->emissive)[1], SrgbToLinear(0.5), 1e-12);
    EXPECT_EQ(paint->baseColorTexture.path, "lib/tex dir/wood grain.png");
    EXPECT_FALSE(paint->metallic.has_value()); // nothing invented
    // The palette colour is the nearest as before.
    EXPECT_EQ(model.m_groups.GetAt(0)->m_colorIndex, NearestColorIndex(0.8f, 0.1f, 0.3f));

    const C3dMaterial* glass = model.MaterialOf(*model.m_groups.GetAt(1));
    ASSERT_NE(glass, nullptr);
    // Tr is the opposite of d: 1 - 0.75 = 0.25. Opacity alone does not count as a base colour, as
    // the next check shows.
    EXPECT_EQ(glass->baseColor[3], 0.25);
    EXPECT_FALSE(glass->hasBaseColor);
    EXPECT_EQ(glass->baseColorTexture.path, "lib/missing.png"); // the reference is kept
    const C3dMaterial* undefined = model.MaterialOf(*model.m_groups.GetAt(2));
    ASSERT_NE(undefined, nullptr);
    EXPECT_EQ(undefined->name, "undefined");
    EXPECT_FALSE(undefined->hasBaseColor);
    // One notice for the material no library defines, one for the missing texture, naming it
    // and where.
    ASSERT_EQ(model.m_infos.size(), 2u);
    EXPECT_EQ(model.m_infos[0], "material undefined is not defined in any material library");
    EXPECT_EQ(model.m_infos[1], "texture lib/missing.png of material glass, named in lib/my "
                                "mats.mtl line 11, is not found (no such file); its name is kept");
    // The size is that of the 16 characters written above, so the bytes are kept as they are
    // although they form no image.
    EXPECT_EQ(paint->baseColorTexture.bytes.size(), 16u); // read: a face uses it
}

TEST(ObjAttributes, VertexColoursAreCornerColoursInLinearLight)
{
    CTempDir dir;
    CRecordingModel model;
    ReadFrom(model, dir, "v 0 0 0 1 0.5 0\nv 1 0 0 0 0 1\nv 0 1 0\nf 1 2 3\n");
    const C3dGroup& group = *model.m_groups.GetAt(0);
    ASSERT_TRUE(group.Has(CCornerData::color));
    const C3dRgba* c = model.CornerColorAt(group, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->red, 1.0f);
    // The file's 0.5 is about 0.21 in linear light, while 0 and 1 stay as they are. Alpha is not
    // in the file and comes out as 1.
    EXPECT_EQ(c->green, static_cast<float>(SrgbToLinear(0.5f)));
    EXPECT_EQ(c->alpha, 1.0f);
    EXPECT_EQ(model.CornerColorAt(group, 0, 2), nullptr); // a vertex without one
}

TEST(ObjAttributes, OffReadsPositionsAndPaletteColoursOnly)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.mtl"), "newmtl m\nKd 0 0 1\nmap_Kd gone.png\n");
    CRecordingModel model;
    // Switching attributes off also stops the search for gone.png, but the library is still read,
    // since its Kd picks the palette colour. The face mixes corner forms to show that they still
    // parse.
    model.m_readOptions.attributes = 0;
    ReadFrom(model, dir,
             std::string("mtllib m.mtl\n") + kSquare +
                 "v 0 0 0 1 0 0\nusemtl m\nf 1/1/1 2/2/1 5\n");
    EXPECT_FALSE(model.HasAttributes());
    EXPECT_EQ(model.m_texCoords.GetSize(), 0);
    EXPECT_TRUE(model.m_infos.empty()); // no texture looked for
    EXPECT_EQ(model.m_groups.GetAt(0)->m_colorIndex, NearestColorIndex(0, 0, 1));
}
