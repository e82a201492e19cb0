/*
 * Saves models as glTF and GLB, parses the JSON back and checks it together with the raw buffer
 * bytes. WriteGltfText is the common path: it lends the model a CSaveFile so that the buffer can
 * be written beside the .gltf, commits, and returns the text, while WriteGlb is captured straight
 * from a stream. The tests then follow the JSON's own indices from mesh to accessor to buffer
 * view, and some read the result back with ReadGltf. Groups come out as meshes in their order in
 * the model, which the index-based expectations rely on.
 */
#include "TestSupport.h"
#include "document/SaveFile.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace
{
// Saves the model as .gltf named `name` in the folder, its buffer beside it, and returns the
// JSON text.
std::string WriteGltfText(CRecordingModel& m, const CTempDir& dir, const std::string& name,
                          double scale = 1.0)
{
    m.m_place.file = dir.Path(name);
    CSaveFile file(m.m_place.file);
    m.m_beside = &file;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
    // function that returns a string.
    EXPECT_EQ(m.WriteGltf(file.Open(), scale), 1);
    // The save file is a local, so the pointer is cleared before it would dangle; the model may be
    // written again later.
    m.m_beside = nullptr;
    EXPECT_TRUE(file.Commit());
    return ReadFileBytes(dir.Path(name));
}

void Triangle(CRecordingModel& m, const char* name, short color, short texture, float z = 0)
{
    m.SetGroup(name, color, texture);
    m.AddTriangle({0, 0, z}, {1, 0, z}, {0, 1, z});
}
} // namespace

TEST(GltfWriter, GoldenOutputWithItsBufferBeside)
{
    CRecordingModel m;
    Triangle(m, "tri", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    CTempDir dir;
    EXPECT_TRUE(MatchesGolden("gltf/red_triangle_scale2.gltf",
                              WriteGltfText(m, dir, "red_triangle.gltf", 2.0)));
    EXPECT_TRUE(
        MatchesGolden("gltf/red_triangle_scale2.bin", ReadFileBytes(dir.Path("red_triangle.bin"))));
    EXPECT_EQ(m.m_status.back(), "File Saved");
    EXPECT_TRUE(m.m_errors.empty());
}

TEST(GltfWriter, FinishesBecomeMaterials)
{
    // The order matters: group i makes material i, and the checks below index both lists with one
    // counter. The colour is the same throughout, so the materials differ by finish alone.
    const struct
    {
        const char* texture;
        double metallic, roughness, alpha;
        bool emissive;
    } kCases[] = {
        {"Dull", 0, 0.9, 1, false},           {"Shiny", 0, 0.4, 1, false},
        {"Metal", 1, 0.3, 1, false},          {"Mirror", 1, 0.05, 1, false},
        {"Glass_Finish", 0, 0.1, 0.5, false}, {"Luminous", 0, 0.5, 1, true},
    };
    CRecordingModel m;
    float z = 0;
    for (const auto& c : kCases)
        Triangle(m, c.texture, FindColorIndex("Gray50"), FindTextureIndex(c.texture), z++);
    CTempDir dir;
    const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "f.gltf"));
    ASSERT_EQ(json["materials"].size(), std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i)
    {
        const auto& c = kCases[i];
        SCOPED_TRACE(c.texture);
        const nlohmann::json& material = json["materials"][i];
        const nlohmann::json& pbr = material["pbrMetallicRoughness"];
        // glTF lets a writer leave out a factor of 1, so the default stands in for a missing one.
        EXPECT_EQ(pbr.value("metallicFactor", 1.0), c.metallic);
        EXPECT_EQ(pbr.value("roughnessFactor", 1.0), c.roughness);
        // glTF colours are linear: ((0.5 + 0.055) / 1.055) ^ 2.4 is about 0.214041.
        EXPECT_NEAR(pbr["baseColorFactor"][0].get<double>(), 0.214041, 1e-6); // 0.5 in sRGB
        EXPECT_EQ(pbr["baseColorFactor"][3].get<double>(), c.alpha);
        EXPECT_EQ(material.value("alphaMode", "OPAQUE"), c.alpha < 1 ? "BLEND" : "OPAQUE");
        EXPECT_EQ(material.contains("emissiveFactor"), c.emissive);
    }
    // Read back, each group keeps its name, colour and finish.
    CRecordingModel back;
    back.ReadGltf(dir.Path("f.gltf").c_str());
    ASSERT_EQ(back.GroupCount(), static_cast<int>(std::size(kCases)));
    for (int g = 0; g < back.GroupCount(); ++g)
    {
        EXPECT_EQ(back.m_groups.GetAt(g)->m_name, kCases[g].texture);
        EXPECT_EQ(back.m_groups.GetAt(g)->m_colorIndex, FindColorIndex("Gray50"));
        EXPECT_EQ(back.m_groups.GetAt(g)->m_textureIndex, FindTextureIndex(kCases[g].texture));
    }
}

TEST(GltfWriter, SmoothGroupsShareCornersAndFlatOnesDoNot)
{
    for (short smooth : {0, 1})
    {
        SCOPED_TRACE(smooth ? "smooth" : "flat");
        CRecordingModel m;
        m.SetGroup("g", 96, 5);
        // The raised third corner makes the quad non-planar, so its two triangles face different
        // ways.
        m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0.2f}, {0, 1, 0});
        m.BuildVertexPolygonXRef();
        m.CalculateNormals();
        m.m_groups.GetAt(0)->m_smooth = smooth;
        CTempDir dir;
        const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "s.gltf"));
        // Accessor 0 holds the positions and accessor 2 the indices. Smooth shading shares the
        // diagonal's two corners, giving 4 vertices; flat gives 2 * 3 = 6. The index count is 6
        // either way.
        EXPECT_EQ(json["accessors"][0]["count"], smooth ? 4 : 6);
        EXPECT_EQ(json["accessors"][2]["count"], 6);
    }
}

TEST(GltfWriter, IndicesAre32BitOnlyWhereTheyDoNotFit16)
{
    for (int triangles : {21844, 21845}) // 65532 and 65535 corners
    {
        SCOPED_TRACE(triangles);
        CRecordingModel m;
        m.SetGroup("g", 96, 5);
        // Neighbouring triangles touch at (i + 1, 0, 0), but a new group is flat, so each triangle
        // keeps three vertices of its own.
        for (int i = 0; i < triangles; ++i)
            m.AddTriangle({float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0});
        CTempDir dir;
        const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "big.gltf"));
        // 5123 is glTF's unsigned short and 5125 its unsigned int. One triangle more takes the
        // count from 65532 to 65535, so the switch is pinned between these neighbours.
        EXPECT_EQ(json["accessors"][2]["componentType"], triangles == 21844 ? 5123 : 5125);
    }
}

TEST(GltfWriter, EmbeddedAndBinaryFormsStandAlone)
{
    CRecordingModel m;
    Triangle(m, "tri", 96, 5);
    m.m_writeOptions.gltfEmbed = 1;
    CTempDir dir;
    const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "e.gltf"));
    EXPECT_EQ(json["buffers"][0]["uri"].get<std::string>().rfind("data:", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("e.bin")));

    const std::string glb = CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteGlb(f, 1.0), 1); });
    // The reads below reach byte 19: a 12-byte header, then the first chunk's length at 12 and its
    // type at 16.
    ASSERT_GE(glb.size(), 20u);
    std::uint32_t header[3];
    // GLB numbers are little-endian, so copying them into integers works as it stands on a
    // little-endian machine.
    std::memcpy(header, glb.data(), sizeof header);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_EQ(header[1], 2u);         // version
    EXPECT_EQ(header[2], glb.size()); // total length
    EXPECT_EQ(glb.substr(16, 4), "JSON");
    WriteFileBytes(dir.Path("b.glb"), glb);
    CRecordingModel back;
    back.ReadGltf(dir.Path("b.glb").c_str());
    EXPECT_TRUE(back.m_errors.empty());
    EXPECT_EQ(back.PolygonCount(), 1);
}

// A buffer of more than a megabyte in two groups, an odd number of 16-bit indices each (so that
// the views between them are padded): every byte in place in the GLB chunk and the .bin file.
TEST(GltfWriter, ALargeBufferIsWrittenWhole)
{
    // Each group has 3 * 15001 = 45003 vertices, few enough for 16-bit indices. Those take 90006
    // bytes, which is 2 short of a multiple of 4, so the next view must start after padding.
    constexpr int kTriangles = 15001;
    CRecordingModel m;
    for (int g = 0; g < 2; ++g)
    {
        m.SetGroup(g ? "b" : "a", 96, 5);
        for (int t = 0; t < kTriangles; ++t)
            m.AddTriangle({float(t), float(g), 0}, {float(t) + 1, float(g), 0},
                          {float(t), float(g) + 1, 0});
    }
    CTempDir dir;
    const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "big.gltf"));
    const std::string bin = ReadFileBytes(dir.Path("big.bin"));
    const std::string glb = CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteGlb(f, 1.0), 1); });
    std::uint32_t jsonLength = 0;
    ASSERT_GE(glb.size(), 20u);
    std::memcpy(&jsonLength, glb.data() + 12, 4);
    // 12 bytes of header and 8 of chunk header come before the JSON, and another 8 before the
    // binary chunk, whose data therefore starts at 28 + jsonLength.
    ASSERT_EQ(glb.size(), 20 + jsonLength + 8 + bin.size());
    EXPECT_TRUE(glb.compare(28 + jsonLength, bin.size(), bin) == 0);
    ASSERT_EQ(json["buffers"][0]["byteLength"], bin.size());

    // Goes from an accessor's index to its buffer view and returns the view's start in bin. A
    // missing byteOffset counts as 0, as glTF defines. An accessor's own offset is not added, so
    // this fits accessors that begin where their view does.
    auto view = [&](const nlohmann::json& accessor)
    {
        const nlohmann::json& v =
            json["bufferViews"]
                [json["accessors"][accessor.get<std::size_t>()]["bufferView"].get<std::size_t>()];
        return bin.data() + v.value("byteOffset", std::size_t{0});
    };
    for (int g = 0; g < 2; ++g)
    {
        SCOPED_TRACE(g);
        const nlohmann::json& primitive = json["meshes"][g]["primitives"][0];
        const char* positions = view(primitive["attributes"]["POSITION"]);
        const char* normals = view(primitive["attributes"]["NORMAL"]);
        const char* indices = view(primitive["indices"]);
        int wrong = 0;
        for (int t = 0; t < kTriangles; ++t)
        {
            float p[9], n[9];
            // A triangle takes 3 corners * 3 floats * 4 bytes = 36 bytes. Copying avoids reading
            // floats through a pointer that may not be aligned.
            std::memcpy(p, positions + 36 * t, sizeof p);
            std::memcpy(n, normals + 36 * t, sizeof n);
            const float expected[9] = {float(t), float(g),     0, float(t) + 1, float(g), 0,
                                       float(t), float(g) + 1, 0};
            const float up[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
            wrong += std::memcmp(p, expected, sizeof p) != 0 || std::memcmp(n, up, sizeof n) != 0;
            for (int k = 0; k < 3; ++k)
            {
                std::uint16_t i;
                std::memcpy(&i, indices + 2 * (3 * t + k), 2);
                // A flat group's vertices are numbered in order: triangle 2 uses 6, 7 and 8.
                wrong += i != 3 * t + k;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// POSITION's min and max start from the group's own first corner: a group lying wholly below
// zero (or wholly beyond any starting bound) keeps its true box, as the validator requires.
TEST(GltfWriter, PositionBoundsOfAGroupWhollyAtNegativeCoordinates)
{
    CRecordingModel m;
    m.SetGroup("low", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    m.AddTriangle({-3, -2, -7}, {-1, -5, -7}, {-2, -4, -6});
    m.SetGroup("far", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    m.AddTriangle({-3e20f, 1e20f, 2e20f}, {-2e20f, 3e20f, 2e20f}, {-3e20f, 3e20f, 4e20f});
    CTempDir dir;
    const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "low.gltf", 2.0));
    // The bounds are taken per axis and doubled by the scale: in the first group x runs from -3 to
    // -1, giving -6 to -2, and the smallest y, -5, gives -10.
    const struct
    {
        std::vector<double> min, max;
    } kBounds[] = {{{-6, -10, -14}, {-2, -4, -12}}, {{-6e20, 2e20, 4e20}, {-4e20, 6e20, 8e20}}};
    for (std::size_t g = 0; g < std::size(kBounds); ++g)
    {
        SCOPED_TRACE(g);
        const int position = json["meshes"][g]["primitives"][0]["attributes"]["POSITION"];
        const nlohmann::json& accessor = json["accessors"][static_cast<std::size_t>(position)];
        for (int i = 0; i < 3; ++i)
        {
            // Allows a few units in the last place, as the values pass through scaling, decimal
            // text and a narrowing to float.
            EXPECT_FLOAT_EQ(accessor["min"][i].get<float>(), static_cast<float>(kBounds[g].min[i]));
            EXPECT_FLOAT_EQ(accessor["max"][i].get<float>(), static_cast<float>(kBounds[g].max[i]));
        }
    }
}

// A quad of two triangles whose corners carry texture coordinates and colours: the written
// vertices are shared only where every attribute of the corners is equal, so a seam of the
// coordinates along the diagonal splits its two vertices; without attributes the writer writes
// as it always did, whatever the model holds.
TEST(GltfWriter, VerticesAreSharedOnlyWhereTheCornersAttributesAreEqual)
{
    // The quad is planar and one colour, so coordinates alone can split the diagonal. With no seam
    // both triangles give it (0, 0) and (1, 1), leaving 4 vertices; a seam of 0.5 makes the
    // second's (0.5, 0) and (0.5, 1), leaving 6. With attributes off the flat group shares
    // nothing, which is 2 * 3 = 6.
    const struct
    {
        const char* name;
        float seam; // how far the second triangle's diagonal coordinates are moved
        short attributes;
        bool colors;
        std::size_t vertices;
    } kCases[] = {
        {"one piece", 0.0f, 1, true, 4},
        {"a seam along the diagonal", 0.5f, 1, true, 6},
        {"coordinates alone", 0.5f, 1, false, 6},
        {"attributes off", 0.0f, 0, true, 6},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        m.SetGroup("quad", FindColorIndex("Red"), FindTextureIndex("Shiny"));
        const C3dPoint p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        int v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = m.AddVertex(p[i]) + 1;
        auto uv = [&](float u, float w) { return m.AddTexCoord(C3dTexCoord{u, w}); };
        const int red = m.AddCornerColor(C3dRgba{1, 0, 0, 1});
        const CCornerRefs colors{{red, red, red, 0}};
        const CCornerRefs first{{uv(0, 0), uv(1, 0), uv(1, 1), 0}};
        const CCornerRefs second{{uv(c.seam, 0), uv(1 - c.seam, 1), uv(0, 1), 0}};
        // One slot per kind of corner data, coordinates first and colours last; null means that
        // the polygon carries none of that kind.
        const CCornerRefs* const a[kCornerDataKinds] = {&first, nullptr,
                                                        c.colors ? &colors : nullptr};
        const CCornerRefs* const b[kCornerDataKinds] = {&second, nullptr,
                                                        c.colors ? &colors : nullptr};
        m.AddPolygon(C3dPolygon(&m, v[0], v[1], v[2]), a);
        m.AddPolygon(C3dPolygon(&m, v[0], v[2], v[3]), b);
        m.m_writeOptions.attributes = c.attributes;
        CTempDir dir;
        const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "q.gltf"));
        const nlohmann::json& attributes = json["meshes"][0]["primitives"][0]["attributes"];
        EXPECT_EQ(json["accessors"][attributes["POSITION"].get<int>()]["count"], c.vertices);
        EXPECT_EQ(attributes.contains("TEXCOORD_0"), c.attributes != 0);
        EXPECT_EQ(attributes.contains("COLOR_0"), c.attributes != 0 && c.colors);
    }
}

// Groups of one material share one written material named as the material is; a group without
// one keeps a material named after it, and so does a group whose finish makes another of a
// material that gives no colour.
TEST(GltfWriter, GroupsOfOneMaterialShareItsWrittenMaterial)
{
    CRecordingModel m;
    C3dMaterial paint;
    paint.name = "01___Default";
    paint.hasBaseColor = true;
    C3dMaterial plain;
    plain.name = "plain";
    const int painted = m.AddMaterial(paint), bare = m.AddMaterial(plain);
    const struct
    {
        const char* group;
        const char* color;
        const char* finish;
        int material;
    } kGroups[] = {
        {"Quader01", "Red", "Shiny", painted},
        {"none", "Red", "Shiny", -1},
        {"Quader02", "Blue", "Shiny", painted}, // the material's colour, not the palette's
        {"c", "Red", "Shiny", bare},
        {"d", "Red", "Glass_Finish", bare},
        {"e", "Red", "Shiny", bare},
    };
    float z = 0;
    for (const auto& g : kGroups)
    {
        Triangle(m, g.group, FindColorIndex(g.color), FindTextureIndex(g.finish), z++);
        m.m_groups.GetAt(m.m_groups.GetSize() - 1)->m_material = g.material;
    }
    CTempDir dir;
    const nlohmann::json json = nlohmann::json::parse(WriteGltfText(m, dir, "m.gltf"));
    std::vector<std::string> names;
    for (const nlohmann::json& material : json["materials"])
        names.push_back(material["name"]);
    // Materials are listed in the order in which groups first use them. "c" and "e" agree in
    // colour and finish and share "plain"; "d" differs in its finish, so it gets a material of its
    // own, named after the group.
    EXPECT_EQ(names, (std::vector<std::string>{"01___Default", "none", "plain", "d"}));
    std::vector<int> used;
    for (const nlohmann::json& mesh : json["meshes"])
        used.push_back(mesh["primitives"][0]["material"]);
    EXPECT_EQ(used, (std::vector<int>{0, 1, 0, 2, 3, 2}));
    // The group's name goes with its mesh where its material has another, for a reader that
    // names groups after materials.
    EXPECT_EQ(json["meshes"][2]["extras"]["group"], "Quader02");
    EXPECT_FALSE(json["meshes"][1].contains("extras"));
    EXPECT_FALSE(json["meshes"][4].contains("extras"));
}
