#include "TestSupport.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

namespace
{
// The buffer of every fixture: three corners of a unit right triangle (36 bytes), then the
// indices 0 1 2 0 as 16-bit numbers (8 bytes).
std::string Buffer(float firstX = 0)
{
    // Only the first corner's x can be changed, which lets a test spoil position 0 while the other
    // corners and the indices stay valid.
    const float corners[9] = {firstX, 0, 0, 1, 0, 0, 0, 1, 0};
    const unsigned short indices[4] = {0, 1, 2, 0};
    std::string bytes(44, '\0');
    std::memcpy(bytes.data(), corners, sizeof corners);
    // Nine floats of 4 bytes end at 36, which is the byteOffset that Gltf gives buffer view 1.
    std::memcpy(bytes.data() + 36, indices, sizeof indices);
    return bytes;
}

// A glTF file around that buffer: positions are accessor 0, three indices accessor 1,
// one mesh whose primitives are given, the nodes and scenes given, and further accessors and
// buffer views where given.
std::string Gltf(const std::string& primitives, const std::string& nodes,
                 const std::string& scenes = R"("scene": 0, "scenes": [{"nodes": [0]}],)",
                 const std::string& accessors = "", const std::string& views = "")
{
    // The pieces are joined as plain text: scenes must bring its own trailing comma or be empty,
    // while accessors and views must start with a comma. Primitives and nodes are lists without
    // their outer brackets.
    return R"({"asset": {"version": "2.0"}, )" + scenes +
           R"( "buffers": [{"uri": "m.bin", "byteLength": 44}],
 "bufferViews": [{"buffer": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 8})" +
           views + R"(],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
               {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"})" +
           accessors + R"(],
 "materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
 "meshes": [{"primitives": [)" +
           primitives + R"(]}], "nodes": [)" + nodes + "]}";
}

// No mode is given, which in glTF means triangles, so the three indices of accessor 1 make one
// polygon.
const std::string kTriangles = R"({"attributes": {"POSITION": 0}, "indices": 1, "material": 0})";

// Reads the file pair; the model's size in output units along x comes back in `width`.
void ReadPair(CRecordingModel& m, const std::string& json, const std::string& bin = Buffer())
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.gltf"), json);
    // An empty bin leaves m.bin unwritten; the missing buffer case gets its "File not found"
    // message this way. The name must stay equal to the uri in Gltf.
    if (!bin.empty())
        WriteFileBytes(dir.Path("m.bin"), bin);
    m.ReadGltf(dir.Path("m.gltf").c_str());
}

// The extent is multiplied by m_outputScale so that tests can state widths in the fixture's own
// units: the unmoved triangle is 1 wide. The range is computed first because m_minX and m_maxX are
// read from the model afterwards.
float Width(C3dModel& m)
{
    m.ComputeRange();
    return (m.m_maxX - m.m_minX) * m.m_outputScale;
}
} // namespace

TEST(GltfReader, ScenesNodesAndPrimitives)
{
    const struct
    {
        const char* name;
        std::string json;
        long polygons;
        // Extent along x over all instances together: one copy from 0 to 1 and one moved by 10
        // reach from 0 to 11, while a copy moved along z leaves the width at 1.
        float width;
        const char* info;
    } kCases[] = {
        {"one triangle", Gltf(kTriangles, R"({"mesh": 0})"), 1, 1, nullptr},
        {"each instance once, moved by its node",
         Gltf(kTriangles, R"({"mesh": 0}, {"mesh": 0, "translation": [10, 0, 0]})",
              R"("scenes": [{"nodes": [0, 1]}],)"),
         2, 11, nullptr},
        {"a child takes its parent's scale and rotation",
         Gltf(kTriangles,
              R"({"children": [1], "scale": [3, 3, 3], "rotation": [0, 0, 0.7071068, 0.7071068]},
                             {"mesh": 0, "translation": [1, 0, 0]})"),
         1, 3, nullptr}, // turned a quarter about z: the unit along y is 3 wide
        {"a matrix",
         Gltf(kTriangles, R"({"mesh": 0, "matrix": [5,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]})"), 1, 5,
         nullptr},
        {"no scene: every root node",
         Gltf(kTriangles, R"({"mesh": 0}, {"mesh": 0, "translation": [0, 0, 4]})", ""), 2, 1,
         nullptr},
        {"strip and fan",
         Gltf(R"({"attributes": {"POSITION": 0}, "indices": 2, "mode": 5},
                {"attributes": {"POSITION": 0}, "indices": 2, "mode": 6})",
              R"({"mesh": 0})", R"("scenes": [{"nodes": [0]}],)",
              R"(, {"bufferView": 1, "componentType": 5123, "count": 4, "type": "SCALAR"})"),
         3, 1, nullptr}, // 0 1 2 0: a strip of two, a fan of one and one with equal corners
        {"points and lines are left out with one message",
         Gltf(kTriangles + R"(, {"attributes": {"POSITION": 0}, "mode": 0},
                              {"attributes": {"POSITION": 0}, "mode": 1})",
              R"({"mesh": 0})"),
         1, 1, "2 primitives of points or lines are left out"},
        {"without indices the positions are the corners",
         Gltf(R"({"attributes": {"POSITION": 0}})", R"({"mesh": 0})"), 1, 1, nullptr},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        ReadPair(m, c.json);
        // The streamed front() is evaluated only when the expectation fails, so it is not called
        // on an empty list.
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        // The tolerance leaves room for the quarter turn, whose quaternion is written with seven
        // digits, and for float rounding.
        EXPECT_NEAR(Width(m), c.width, 1e-4);
        // The whole list is compared, so a second message about the same left-out primitives would
        // fail the test.
        if (c.info)
            EXPECT_EQ(m.m_infos, std::vector<std::string>{c.info});
        else
            EXPECT_TRUE(m.m_infos.empty());
    }
}

// Corners merge only where they are the same floats: an instance moved by 5e-7 keeps its own.
TEST(GltfReader, CornersMergeOnlyWhereTheNumbersAreTheSame)
{
    const struct
    {
        const char* name;
        const char* translation;
        int vertices;
    } kCases[] = {{"the same corners twice", "[0, 0, 0]", 3}, {"moved by 5e-7", "[5e-7, 0, 0]", 6}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        ReadPair(m, Gltf(kTriangles,
                         std::string(R"({"mesh": 0}, {"mesh": 0, "translation": )") +
                             c.translation + "}",
                         R"("scenes": [{"nodes": [0, 1]}],)"));
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.PolygonCount(), 2);
        EXPECT_EQ(m.VertexCount(), c.vertices);
    }
}

// Nodes are walked without recursion: a chain deeper than any stack is read.
TEST(GltfReader, AChainOfFiftyThousandNodes)
{
    constexpr int kDepth = 50000;
    std::string nodes;
    // Node i names node i + 1 as its child, and only the last node carries the mesh. One polygon
    // at the end therefore proves that the walk from root node 0 got to the bottom.
    for (int i = 0; i + 1 < kDepth; ++i)
        nodes += R"({"children": [)" + std::to_string(i + 1) + "]},";
    nodes += R"({"mesh": 0, "translation": [0, 0, 1]})";
    CRecordingModel m;
    ReadPair(m, Gltf(kTriangles, nodes));
    EXPECT_TRUE(m.m_errors.empty());
    EXPECT_EQ(m.PolygonCount(), 1);
}

TEST(GltfReader, MaterialsNameTheGroupsAndGiveTheirColour)
{
    CRecordingModel m;
    // The second primitive has no material and no indices, so it yields a triangle that must not
    // join the "paint" group.
    ReadPair(m, Gltf(kTriangles + R"(, {"attributes": {"POSITION": 0}})", R"({"mesh": 0})"));
    ASSERT_EQ(m.GroupCount(), 2);
    EXPECT_EQ(m.m_groups.GetAt(0)->m_name, "paint");
    EXPECT_EQ(m.m_groups.GetAt(0)->m_colorIndex, FindColorIndex("Red"));
    EXPECT_EQ(m.m_groups.GetAt(1)->m_name, "m"); // no material: named after the file
}

// Images are taken only where a material that a primitive uses has them as its texture. The
// others are never read, whatever they hold: a name that is a folder (whose stream reports a
// size of 2^63 bytes to a reader that trusts it), a missing file, an empty one, a broken data
// URI, a buffer view that does not exist; each used to sink the file or its load. Those in use
// that cannot be had are one notice each, a missing file's name kept.
TEST(GltfReader, ImagesAreTakenOnlyWhereAMaterialUsesThem)
{
    const std::string images =
        R"(, "images": [{"uri": "folder"}, {"uri": "gone.png"}, {"uri": "empty.png"},
 {"uri": "data:image/png;base64,@@@"}, {"bufferView": 99, "mimeType": "image/png"}],
 "textures": [{"source": 0}, {"source": 1}, {"source": 2}, {"source": 3}, {"source": 4}])";
    const struct
    {
        const char* name;
        std::string primitives;
        std::vector<std::string> infos;
    } kCases[] = {
        {"no material uses them", R"({"attributes": {"POSITION": 0}, "indices": 1})", {}},
        {"materials that use them",
         kTriangles + R"(, {"attributes": {"POSITION": 0}, "indices": 1, "material": 1},
 {"attributes": {"POSITION": 0}, "indices": 1, "material": 2})",
         {"texture gone.png of material paint is not found (no such file); its name is kept",
          "texture folder of material wall is not found (a folder, not a file); its name is kept",
          "image 3, the texture of material data, is not read (its data URI is not base64)"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::string json = Gltf(c.primitives, R"({"mesh": 0})");
        json.insert(json.rfind('}'), images);
        const std::string materials =
            R"("materials": [{"name": "paint", "pbrMetallicRoughness": {"baseColorTexture":
 {"index": 1}}}, {"name": "wall", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
 {"name": "data", "pbrMetallicRoughness": {"baseColorTexture": {"index": 3}}},
 {"name": "unused", "pbrMetallicRoughness": {"baseColorTexture": {"index": 4}}}],)";
        const std::size_t at = json.find(R"("materials")");
        json.replace(at, json.find("\n", at) - at, materials);
        CRecordingModel m;
        CTempDir dir;
        WriteFileBytes(dir.Path("m.gltf"), json);
        WriteFileBytes(dir.Path("m.bin"), Buffer());
        WriteFileBytes(dir.Path("empty.png"), "");
        std::filesystem::create_directory(dir.Path("folder"));
        EXPECT_EQ(m.ReadGltf(dir.Path("m.gltf").c_str()), 1);
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_GE(m.PolygonCount(), 1);
        EXPECT_EQ(m.m_infos, c.infos);
    }
}

TEST(GltfReader, BadFilesNameWhatIsWrongAndKeepTheValidPrimitives)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::string json, bin;
        const char* error;
        long polygons;
    } kCases[] = {
        {"index past its accessor", // the byte 0x80 of the float 1.0 as an index
         Gltf(kTriangles + R"(, {"attributes": {"POSITION": 0}, "indices": 2})", R"({"mesh": 0})",
              R"("scenes": [{"nodes": [0]}],)",
              R"(, {"bufferView": 0, "componentType": 5121, "count": 1, "byteOffset": 14,
                    "type": "SCALAR"})"),
         Buffer(), "accessor 2: index 128 at 0 is past the end of accessor 0 (3 positions)", 1},
        {"buffer view past its buffer",
         Gltf(kTriangles + R"(, {"attributes": {"POSITION": 2}})", R"({"mesh": 0})",
              R"("scenes": [{"nodes": [0]}],)",
              R"(, {"bufferView": 2, "componentType": 5126, "count": 1, "type": "VEC3"})",
              R"(, {"buffer": 0, "byteOffset": 40, "byteLength": 12})"),
         Buffer(), "buffer view 2 (12 bytes at 40) is past the end of buffer 0 (44 bytes)", 1},
        {"missing buffer file", Gltf(kTriangles, R"({"mesh": 0})"), "", "File not found : m.bin",
         0},
        {"accessor past its buffer view",
         Gltf(kTriangles + R"(, {"attributes": {"POSITION": 2}})", R"({"mesh": 0})",
              R"("scenes": [{"nodes": [0]}],)",
              R"(, {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"})"),
         Buffer(), "accessor 2 (4 elements at 0) is past the end of buffer view 0 (36 bytes)", 1},
        {"a node that is its own ancestor",
         Gltf(kTriangles, R"({"mesh": 0, "children": [1]}, {"children": [0]})"), Buffer(),
         "node 0 is its own ancestor", 1},
        {"a node with two parents",
         Gltf(kTriangles, R"({"children": [2]}, {"children": [2]}, {"mesh": 0})",
              R"("scenes": [{"nodes": [0, 1]}],)"),
         Buffer(), "node 2 has a second parent", 1},
        {"a position that is not a number", Gltf(kTriangles, R"({"mesh": 0})"), Buffer(nan),
         "vertex 0 is not a finite number", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        ReadPair(m, c.json, c.bin);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], c.error);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
    }
}

namespace
{
// A triangle without indices whose corners carry one attribute of the given accessor fields
// and bytes (padded here), with the material's further fields, the node and top-level entries
// given; the positions come first.
std::string AttributeGltf(const std::string& name, const std::string& accessor, std::size_t bytes,
                          const std::string& material = "",
                          const std::string& node = "{\"mesh\": 0}", const std::string& top = "")
{
    const std::size_t padded = (bytes + 3) / 4 * 4;
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
 "buffers": [{"uri": "m.bin", "byteLength": )" +
           std::to_string(36 + padded) + R"(}],
 "bufferViews": [{"buffer": 0, "byteLength": 36},
                 {"buffer": 0, "byteOffset": 36, "byteLength": )" +
           std::to_string(bytes) + R"(}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
               {"bufferView": 1, )" +
           accessor + R"(}],
 "materials": [{"name": "paint")" +
           material + R"(}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0, ")" +
           name + R"(": 1}, "material": 0}]}], )" + top + R"( "nodes": [)" + node + "]}";
}

template <typename T> std::string Bytes(std::initializer_list<T> values)
{
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::string bytes(sizeof corners, '\0');
    std::memcpy(bytes.data(), corners, sizeof corners);
    for (T v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    bytes.resize(36 + (bytes.size() - 36 + 3) / 4 * 4, '\0');
    return bytes;
}

// The model's data of each corner of its first polygon: texture coordinates, normal or colour
// as up to four numbers; empty where the corner has none.
std::vector<std::vector<float>> CornerValues(const C3dModel& m, const std::string& name)
{
    std::vector<std::vector<float>> out;
    const C3dGroup& group = *m.m_groups.GetAt(0);
    for (int k = 0; k < 3; ++k)
    {
        std::vector<float> v;
        if (name.rfind("TEXCOORD", 0) == 0)
        {
            if (const C3dTexCoord* uv = m.TexCoordAt(group, 0, k))
                v = {uv->u, uv->v};
        }
        else if (name == "NORMAL")
        {
            if (const C3dPoint* n = m.CornerNormalAt(group, 0, k))
                v = {n->x, n->y, n->z};
        }
        else if (const C3dRgba* c = m.CornerColorAt(group, 0, k))
            v = {c->red, c->green, c->blue, c->alpha};
        out.push_back(v);
    }
    return out;
}
} // namespace

// Each corner's texture coordinates (v turned to run up the image), normal and colour, in
// every component type glTF and its quantization allow, normalized integers scaled into their
// range; what cannot serve is one notice and the corners go without.
TEST(GltfReader, CornerAttributesInEveryComponentType)
{
    using V = std::vector<std::vector<float>>;
    const struct
    {
        const char* name;
        std::string attribute, accessor, bin;
        V corners;
        const char* info;
    } kCases[] = {
        {"float coordinates", "TEXCOORD_0", R"("componentType": 5126, "count": 3, "type": "VEC2")",
         Bytes<float>({0.25f, 0.75f, 1, 0, 0, 1}), V{{0.25f, 0.25f}, {1, 1}, {0, 0}}, nullptr},
        {"normalized unsigned short coordinates", "TEXCOORD_0",
         R"("componentType": 5123, "normalized": true, "count": 3, "type": "VEC2")",
         Bytes<std::uint16_t>({65535, 0, 0, 65535, 0, 0}), V{{1, 1}, {0, 0}, {0, 1}}, nullptr},
        {"normalized unsigned byte coordinates", "TEXCOORD_0",
         R"("componentType": 5121, "normalized": true, "count": 3, "type": "VEC2")",
         Bytes<std::uint8_t>({255, 0, 51, 255, 0, 0}), V{{1, 1}, {0.2f, 0}, {0, 1}}, nullptr},
        {"normalized byte normals", "NORMAL",
         R"("componentType": 5120, "normalized": true, "count": 3, "type": "VEC3")",
         Bytes<std::int8_t>({127, 0, 0, 0, -128, 0, 0, 0, 127}),
         V{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, nullptr},
        {"normalized short normals", "NORMAL",
         R"("componentType": 5122, "normalized": true, "count": 3, "type": "VEC3")",
         Bytes<std::int16_t>({0, 32767, 0, -32767, 0, 0, 0, 0, -32767}),
         V{{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, nullptr},
        {"normalized unsigned byte colours", "COLOR_0",
         R"("componentType": 5121, "normalized": true, "count": 3, "type": "VEC4")",
         Bytes<std::uint8_t>({255, 0, 51, 255, 0, 255, 0, 0, 0, 0, 255, 102}),
         V{{1, 0, 0.2f, 1}, {0, 1, 0, 0}, {0, 0, 1, 0.4f}}, nullptr},
        {"float colours of three numbers", "COLOR_0",
         R"("componentType": 5126, "count": 3, "type": "VEC3")",
         Bytes<float>({0.5f, 0.25f, 0, 1, 1, 1, 0, 0, 0}),
         V{{0.5f, 0.25f, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}, nullptr},
        {"normalized unsigned short colours", "COLOR_0",
         R"("componentType": 5123, "normalized": true, "count": 3, "type": "VEC4")",
         Bytes<std::uint16_t>({65535, 0, 0, 65535, 0, 0, 0, 0, 0, 0, 0, 0}),
         V{{1, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}, nullptr},
        {"coordinates as unsigned integers", "TEXCOORD_0",
         R"("componentType": 5125, "count": 3, "type": "VEC2")",
         Bytes<std::uint32_t>({0, 0, 0, 0, 0, 0}), V{{}, {}, {}},
         "accessor 1: TEXCOORD_0 of this component type is not read; the corners are read "
         "without TEXCOORD_0"},
        {"fewer normals than positions", "NORMAL",
         R"("componentType": 5126, "count": 2, "type": "VEC3")", Bytes<float>({0, 0, 1, 0, 0, 1}),
         V{{}, {}, {}},
         "accessor 1 has 2 elements for 3 positions; the corners are read without NORMAL"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        ReadPair(m, AttributeGltf(c.attribute, c.accessor, c.bin.size() - 36), c.bin);
        ASSERT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        ASSERT_EQ(m.PolygonCount(), 1);
        const V got = CornerValues(m, c.attribute);
        for (std::size_t k = 0; k < 3; ++k)
        {
            ASSERT_EQ(got[k].size(), c.corners[k].size()) << "corner " << k;
            for (std::size_t i = 0; i < got[k].size(); ++i)
                EXPECT_NEAR(got[k][i], c.corners[k][i], 1e-6) << "corner " << k;
        }
        EXPECT_EQ(m.m_infos,
                  c.info ? std::vector<std::string>{c.info} : std::vector<std::string>{});
    }
}

// The texture's transform is applied to the set of coordinates it names; where the primitive
// lacks that set, one notice and the texture's own set in its place, or none where that is
// missing too. Normals follow the node's transform as normals do (its inverse transposed), and
// come out of unit length.
TEST(GltfReader, TextureTransformAndNodeTransformOfNormals)
{
    const std::string texture =
        R"(, "pbrMetallicRoughness": {"baseColorTexture": {"index": 0, "extensions":
 {"KHR_texture_transform": {"offset": [0.5, 0], "rotation": 1.5707963267948966,
  "scale": [2, 2], "texCoord": 1}}}})";
    const std::string top =
        R"("textures": [{"source": 0}], "images": [{"uri": "data:image/png;base64,iVBORw0KGgo="}],
 "extensionsUsed": ["KHR_texture_transform"], "extensionsRequired": ["KHR_texture_transform"],)";
    const struct
    {
        const char* set; // the one the primitive has
        const char* info;
    } cases[] = {
        {"TEXCOORD_1", nullptr},
        {"TEXCOORD_0", "material paint: a primitive has no TEXCOORD_1, which its texture's "
                       "KHR_texture_transform names; its TEXCOORD_0 is read instead"},
        {"TEXCOORD_2", "material paint: a primitive has no TEXCOORD_1, which its texture's "
                       "KHR_texture_transform names, nor TEXCOORD_0; its corners have no "
                       "texture coordinates"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        CRecordingModel m;
        ReadPair(m,
                 AttributeGltf(c.set, R"("componentType": 5126, "count": 3, "type": "VEC2")", 24,
                               texture, "{\"mesh\": 0}", top),
                 Bytes<float>({0, 0, 0.25f, 0, 0, 0.25f}));
        ASSERT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.m_infos,
                  c.info ? std::vector<std::string>{c.info} : std::vector<std::string>{});
        // (u, v) -> offset + rotate(scale * (u, v)): (0.5, 0) (0.5, -0.5) (1, 0); v up: 1 - v.
        const auto uv = CornerValues(m, "TEXCOORD");
        const float want[3][2] = {{0.5f, 1}, {0.5f, 1.5f}, {1, 1}};
        for (int k = 0; k < 3; ++k)
        {
            if (std::string(c.set) == "TEXCOORD_2")
            {
                EXPECT_TRUE(uv[k].empty());
                continue;
            }
            ASSERT_EQ(uv[k].size(), 2u);
            EXPECT_NEAR(uv[k][0], want[k][0], 1e-6);
            EXPECT_NEAR(uv[k][1], want[k][1], 1e-6);
        }
        const C3dMaterial* material = m.MaterialOf(*m.m_groups.GetAt(0));
        ASSERT_TRUE(material);
        EXPECT_EQ(material->baseColorTexture.mimeType, "image/png");
        EXPECT_EQ(material->baseColorTexture.bytes.size(), 8u);
    }

    CRecordingModel n;
    ReadPair(n,
             AttributeGltf("NORMAL", R"("componentType": 5126, "count": 3, "type": "VEC3")", 36, "",
                           R"({"mesh": 0, "scale": [2, 1, 1]})"),
             Bytes<float>({0.70710678f, 0.70710678f, 0, 0, 0, 1, 1, 0, 0}));
    const auto normals = CornerValues(n, "NORMAL");
    const float turned[3][3] = {{0.4472136f, 0.8944272f, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(normals[k][i], turned[k][i], 1e-6) << k << " " << i;
}
