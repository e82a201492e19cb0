#include "TestSupport.h"

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

namespace
{
// A number after "NAME ... =" in the converter's --info text, or -1.
long InfoNumber(const std::string& info, const char* name)
{
    const std::size_t at = info.find(name);
    const std::size_t eq = info.find('=', at);
    return at == std::string::npos || eq == std::string::npos ? -1 : std::stol(info.substr(eq + 1));
}

// The lines of standard error that name the file.
std::vector<std::string> LinesNaming(const std::string& err, const std::string& file)
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.find(file) != std::string::npos)
            lines.push_back(line);
    return lines;
}
} // namespace

// Counts by our rules: corners of the same numbers are one vertex, and a triangle with two
// such corners is dropped (56 of the spider's 1368 facets).
TEST(CorpusModernFormats, EveryFileReadsWithItsCounts)
{
    MW_SKIP_WITHOUT_CORPUS();
    const struct
    {
        const char* file;
        long vertices, polygons, groups;
    } kCases[] = {
        {"stl/Spider_ascii.stl", 722, 1312, 1}, // one solid, "NoName_1"
        {"stl/Spider_binary.stl", 722, 1312, 1},
        {"stl/3DSMaxExport.STL", 1042, 2000, 1}, // binary; its header is text
        {"stl/triangle_with_two_solids.stl", 6, 2, 2},
        {"ply/cube.ply", 8, 6, 1}, // quads stay quads
        {"ply/cube_binary.ply", 8, 12, 1},
        {"ply/cube_binary_header_with_RN_newline.ply", 8, 12, 1},
        {"ply/float-color.ply", 3, 1, 1},
        {"gltf/BoxTextured/BoxTextured.gltf", 8, 12, 1}, // 24 corners, 8 places
        {"gltf/BoxTextured.glb", 8, 12, 1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        const CCommandResult r = RunProgram({ConvertExe(), "--info", CorpusPath(c.file)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(InfoNumber(r.out, "vertices"), c.vertices) << r.out;
        EXPECT_EQ(InfoNumber(r.out, "polygons"), c.polygons) << r.out;
        EXPECT_EQ(InfoNumber(r.out, "groups"), c.groups) << r.out;
    }
}

// Broken files: exit 1, one message naming the file, nothing written, and nothing allocated
// for a count the file cannot hold.
TEST(CorpusModernFormats, BrokenFilesWriteNothing)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    WriteFileBytes(dir.Path("IndexOutOfRange.bin"),
                   ReadFileBytes(CorpusPath("gltf/bad/IndexOutOfRange.bin")));
    const std::string spider = ReadFileBytes(CorpusPath("stl/Spider_binary.stl"));
    const struct
    {
        const char* name;
        std::string bytes;
        const char* message; // after the file name: ": text" or ":LINE: text"
    } kCases[] = {
        {"half.stl", spider.substr(0, spider.size() / 2),
         ": binary STL counts 1368 triangles (68484 bytes), but the file holds 34242 bytes"},
        {"points.ply", ReadFileBytes(CorpusPath("ply/points.ply")),
         ": 4 vertices and no faces: there is nothing to convert"},
        {"past.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         ":13: face 0 names vertex 3, but the file has 3 vertices (0 to 2)"},
        {"IndexOutOfRange.gltf", ReadFileBytes(CorpusPath("gltf/bad/IndexOutOfRange.gltf")),
         ": accessor 0: index 255 at 0 is past the end of accessor 2 (24 positions)"},
        {"more.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\n"
         "property float y\nproperty float z\nend_header\n" +
             std::string(24, '\0'),
         ":3: the header declares 2000000000 vertices of at least 12 bytes, but 24 bytes follow "
         "it"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string in = dir.Path(c.name);
        const std::string out = dir.Path("out.obj");
        WriteFileBytes(in, c.bytes);
        // Under the sanitizers an allocation the file's size does not warrant ends the run.
        const CCommandResult r =
            RunProgram({"/usr/bin/env", "ASAN_OPTIONS=max_allocation_size_mb=64:detect_leaks=1",
                        ConvertExe(), in, out});
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> lines = LinesNaming(r.err, in);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0], "meshwright-convert: " + in + c.message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A file without its extension is read by --from, as are the same bytes from a pipe.
TEST(CorpusModernFormats, FromNamesTheReaderOfAFileWithoutExtension)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    for (const char* file :
         {"stl/Spider_binary.stl", "ply/cube_binary.ply", "gltf/BoxTextured.glb"})
    {
        SCOPED_TRACE(file);
        const std::string format = std::filesystem::path(file).extension().string().substr(1);
        const std::string copy = dir.Path("model");
        WriteFileBytes(copy, ReadFileBytes(CorpusPath(file)));
        const CCommandResult plain = RunProgram({ConvertExe(), "--info", CorpusPath(file)});
        const CCommandResult named = RunProgram({ConvertExe(), "--from", format, "--info", copy});
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(InfoNumber(named.out, "polygons"), InfoNumber(plain.out, "polygons"));
        const CCommandResult piped =
            RunProgram({"/bin/sh", "-c", "exec \"$0\" --from " + format + " --info - < \"$1\"",
                        ConvertExe(), copy});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(InfoNumber(piped.out, "polygons"), InfoNumber(plain.out, "polygons"));
    }
}

// The cube's faces lie along the axes: every normal written is a unit axis, exactly, as it is
// made from the float positions written.
TEST(CorpusModernFormats, CubeFaceNormalsInGltfAreExactAxes)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    const CCommandResult r =
        RunProgram({ConvertExe(), CorpusPath("ply/cube.ply"), dir.Path("cube.gltf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json json = nlohmann::json::parse(ReadFileBytes(dir.Path("cube.gltf")));
    const nlohmann::json& view = json["bufferViews"][json["accessors"][1]["bufferView"].get<int>()];
    const std::string bin = ReadFileBytes(dir.Path("cube.bin"));
    const std::size_t at = view.value("byteOffset", std::size_t{0});
    const std::size_t length = view["byteLength"];
    ASSERT_GE(bin.size(), at + length);
    for (std::size_t i = 0; i < length / sizeof(float); ++i)
    {
        float v;
        std::memcpy(&v, bin.data() + at + i * sizeof v, sizeof v);
        EXPECT_TRUE(v == 0.0f || v == 1.0f || v == -1.0f) << "component " << i << ": " << v;
    }
}
