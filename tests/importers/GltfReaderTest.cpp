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
    const float corners[9] = {firstX, 0, 0, 1, 0, 0, 0, 1, 0};
    const unsigned short indices[4] = {0, 1, 2, 0};
    std::string bytes(44, '\0');
    std::memcpy(bytes.data(), corners, sizeof corners);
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

const std::string kTriangles = R"({"attributes": {"POSITION": 0}, "indices": 1, "material": 0})";

// Reads the file pair; the model's size in output units along x comes back in `width`.
void ReadPair(CRecordingModel& m, const std::string& json, const std::string& bin = Buffer())
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.gltf"), json);
    if (!bin.empty())
        WriteFileBytes(dir.Path("m.bin"), bin);
    m.ReadGltf(dir.Path("m.gltf").c_str());
}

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
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        EXPECT_NEAR(Width(m), c.width, 1e-4);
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
