// Files a fuzz campaign made, and others like them: each converts with the stated exit code
// and message, writes what it says, and leaves nothing behind.

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace
{
CCommandResult Convert(std::vector<std::string> args)
{
    args.insert(args.begin(), ConvertExe());
    return RunProgram(args);
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The JSON of a .gltf, or of a .glb's first chunk.
nlohmann::json GltfJson(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    if (bytes.compare(0, 4, "glTF") != 0)
        return nlohmann::json::parse(bytes);
    const auto length = static_cast<unsigned char>(bytes[12]) |
                        static_cast<unsigned char>(bytes[13]) << 8 |
                        static_cast<unsigned char>(bytes[14]) << 16;
    return nlohmann::json::parse(bytes.substr(20, static_cast<std::size_t>(length)));
}
} // namespace

TEST(HostileInput, NamesThatAreNotUtf8ReachGltfAndJsonAsLatin1)
{
    const struct
    {
        const char* file;
        std::string text;
        const char* name; // as UTF-8
    } kCases[] = {
        {"raw-name.raw", "A\xa5\n0 0 0 1 0 0 0 1 0\n", "A\xc2\xa5"},
        {"stl-name.stl",
         "solid W\xfcrfel\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
         "vertex 0 1 0\nendloop\nendfacet\nendsolid\n",
         "W\xc3\xbcrfel"},
        // Valid UTF-8 stays as it is, a stray byte among it is taken alone.
        {"mixed.raw", "W\xc3\xbcrfel\xff\n0 0 0 1 0 0 0 1 0\n", "W\xc3\xbcrfel\xc3\xbf"},
    };
    CTempDir dir;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        const std::string input = dir.Path(c.file);
        WriteFileBytes(input, c.text);
        for (const char* format : {"gltf", "glb"})
        {
            SCOPED_TRACE(format);
            const std::string output = dir.Path(std::string("out.") + format);
            const CCommandResult r = Convert({input, output});
            EXPECT_EQ(r.status, 0) << r.err;
            const nlohmann::json json = GltfJson(output);
            EXPECT_EQ(json["nodes"][0]["name"], c.name);
            EXPECT_EQ(json["meshes"][0]["name"], c.name);
            EXPECT_EQ(json["materials"][0]["name"], c.name);
        }
        const CCommandResult info = Convert({"--info", "--json", input});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(nlohmann::json::parse(info.out)["groups"][0]["name"], c.name);
        std::filesystem::remove(dir.Path("out.bin"));
        std::filesystem::remove(dir.Path("out.gltf"));
        std::filesystem::remove(dir.Path("out.glb"));
    }
    // A PLY without colours is named after its file, whose name is Latin-1 here.
    const std::string ply = dir.Path("w\xfcrfel.ply");
    WriteFileBytes(ply, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty "
                        "float y\nproperty float z\nelement face 1\nproperty list uchar int "
                        "vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    ASSERT_EQ(Convert({ply, dir.Path("out.glb")}).status, 0);
    EXPECT_EQ(GltfJson(dir.Path("out.glb"))["nodes"][0]["name"], "w\xc3\xbcrfel");
    std::filesystem::remove(dir.Path("out.glb"));

    // The legacy writers keep a name's bytes as read.
    ASSERT_EQ(Convert({dir.Path("raw-name.raw"), dir.Path("back.raw")}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.Path("back.raw")).substr(0, 3), "A\xa5\n");
    std::filesystem::remove(dir.Path("back.raw"));
    EXPECT_EQ(Entries(dir.Root()).size(), std::size(kCases) + 1); // the inputs, nothing else
}

namespace
{
std::string Base64(const std::string& bytes)
{
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 2]);
        text += kDigits[v >> 18 & 63];
        text += kDigits[v >> 12 & 63];
        text += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return text;
}

// Four positions, the fourth's x given, and the triangles (0 1 2) and (0 3 2); embedded. With
// a material of the name given (as JSON text) where there is one.
std::string GltfWithFourthX(float x, const std::string& material = "")
{
    const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, x, 1, 1};
    const std::uint16_t indices[6] = {0, 1, 2, 0, 3, 2};
    std::string buffer(reinterpret_cast<const char*>(positions), sizeof positions);
    buffer.append(reinterpret_cast<const char*>(indices), sizeof indices);
    const std::string use = material.empty() ? "" : R"(,"material":0)";
    const std::string materials =
        material.empty() ? "" : R"("materials":[{"name":)" + material + "}],";
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
           R"("nodes":[{"mesh":0,"name":"g"}],"meshes":[{"primitives":[{"attributes":)"
           R"({"POSITION":0},"indices":1)" +
           use + R"(}]}],)" + materials +
           R"("accessors":[{"bufferView":0,"componentType":)"
           R"(5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},{"bufferView":1,)"
           R"("componentType":5123,"count":6,"type":"SCALAR"}],"bufferViews":[{"buffer":0,)"
           R"("byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],"buffers":)"
           R"([{"byteLength":60,"uri":"data:application/octet-stream;base64,)" +
           Base64(buffer) + R"("}]})";
}
} // namespace

// Not finite: inf, nan, or past the float range. An error naming the file, the line and the
// vertex as the file counts them; read partially, the vertex's polygons are left out with one
// notice and the rest is written, holding no nan or inf.
TEST(HostileInput, CoordinatesThatAreNotFiniteAreRefusedOrLeftOut)
{
    struct CCase
    {
        std::string file, text;
        std::string where; // ":LINE: vertex N" after the file's name
    };
    std::vector<CCase> cases;
    for (const std::string v : {"inf", "1e39", "nan", "-inf", "-1e39"})
    {
        std::string name = "c"; // GCC 12 warns of "c" + std::to_string (restrict)
        name += std::to_string(cases.size());
        cases.push_back({name + ".obj",
                         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv " + v + " 1 1\nf 1 2 3\nf 1 4 3\n",
                         ":4: vertex 4"});
        cases.push_back({name + ".stl",
                         "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                         "vertex 0 1 0\nendloop\nendfacet\nfacet normal 0 0 1\nouter loop\n"
                         "vertex 0 0 0\nvertex 0 " +
                             v +
                             " 1\nvertex 0 1 0\nendloop\nendfacet\n"
                             "endsolid s\n",
                         ":12: vertex 5"});
        cases.push_back({name + ".ply",
                         "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty "
                         "float y\nproperty float z\nelement face 2\nproperty list uchar int "
                         "vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n1 1 " +
                             v + "\n3 0 1 2\n3 0 3 2\n",
                         ":13: vertex 3"});
    }
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float x : {inf, -inf, nan})
    {
        std::string name = "c";
        name += std::to_string(cases.size()) + ".gltf";
        cases.push_back({name, GltfWithFourthX(x), ": vertex 3"});
    }
    // Binary STL: no lines, vertices counted three to a facet.
    {
        std::string stl(80, ' ');
        const std::uint32_t facets = 2;
        stl.append(reinterpret_cast<const char*>(&facets), 4);
        const float corners[2][12] = {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0},
                                      {0, 0, 1, 0, 0, 0, 0, nan, 1, 0, 1, 0}};
        for (const auto& facet : corners)
        {
            stl.append(reinterpret_cast<const char*>(facet), sizeof facet);
            stl.append(2, '\0');
        }
        cases.push_back({"binary.stl", stl, ": vertex 5"});
    }

    CTempDir dir;
    for (const CCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string input = dir.Path(c.file);
        WriteFileBytes(input, c.text);
        const std::string output = dir.Path("out.obj");
        const CCommandResult refused = Convert({"--as", "obj", input, output});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err.rfind(
                      "meshwright-convert: " + input + c.where + " is not a finite number\n", 0),
                  0u)
            << refused.err;
        EXPECT_FALSE(std::filesystem::exists(output));

        const CCommandResult partial = Convert({"--partial", "--as", "obj", input, output});
        EXPECT_EQ(partial.status, 0) << partial.err;
        EXPECT_EQ(partial.err, "meshwright-convert: " + input +
                                   ": 1 polygon left out: 1 vertex is not a finite number\n");
        const std::string written = ReadFileBytes(output);
        EXPECT_EQ(written.find("nan"), std::string::npos) << written;
        EXPECT_EQ(written.find("inf"), std::string::npos) << written;
        EXPECT_NE(written.find("\nf 1 2 3 \n"), std::string::npos) << written;
        std::filesystem::remove(output);
    }
}

// A writer that would write no polygon fails and leaves no file: every group ignored (every
// writer), or a sliver that is one line at the model's size (the writers that leave such
// triangles out).
TEST(HostileInput, AWriterWithNothingToWriteFails)
{
    CTempDir dir;
    const std::string one = dir.Path("one.obj");
    WriteFileBytes(one, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string sliver = dir.Path("sliver.obj");
    WriteFileBytes(sliver, "v 0 0 0\nv 1 0 0\nv 1 1e-7 0\nf 1 2 3\n");
    const struct
    {
        std::string input;
        std::vector<std::string> formats, options;
        const char* counts;
    } kCases[] = {
        {one,
         {"pov", "inc", "dxf", "raw", "tpo", "nff", "psb", "obj", "asc", "stl", "ply", "gltf",
          "glb"},
         {"--group", "*", "--ignore"},
         "(0 degenerate, 1 in ignored groups)"},
        {sliver, {"pov", "inc", "asc"}, {}, "(1 degenerate, 0 in ignored groups)"},
    };
    const std::vector<std::string> before = Entries(dir.Root());
    for (const auto& c : kCases)
        for (const std::string& format : c.formats)
        {
            SCOPED_TRACE(c.input + " to " + format);
            const std::string output = dir.Path("out." + format);
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"--as", format, c.input, output});
            const CCommandResult r = Convert(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "meshwright-convert: " + output +
                                 ": nothing to write: every polygon was dropped " + c.counts +
                                 "\n");
            EXPECT_EQ(Entries(dir.Root()), before); // no output, no temporary file
        }
    // The sliver is a triangle still where its corners stay apart (STL keeps what is not two
    // same corners in output units).
    EXPECT_EQ(Convert({"--as", "stl", sliver, dir.Path("sliver.stl")}).status, 0);
}

// A name holding a line end (glTF allows any text) would start a line of the output's own: in
// OBJ, "g red" and then a face the model does not have.
TEST(HostileInput, LineEndsInNamesDoNotReachTheOutputsLines)
{
    CTempDir dir;
    const std::string input = dir.Path("named.gltf");
    WriteFileBytes(input, GltfWithFourthX(1, R"("red\nf 1 1 1\r\tv 9 9 9")"));
    const std::string output = dir.Path("named.obj");
    ASSERT_EQ(Convert({"--as", "obj", input, output}).status, 0);
    const std::string text = ReadFileBytes(output);
    EXPECT_NE(text.find("\ng red_f 1 1 1__v 9 9 9\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nf 1 1 1"), std::string::npos) << text;
}

// Every file the fuzzers kept, read partially and written by every writer: the conversion ends
// (0 or 1), and no text output holds a number that is not finite.
TEST(HostileInput, RegressionFilesWriteNoNanOrInf)
{
    const std::string folder = std::string(MW_DATA_DIR) + "/regressions";
    CTempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        for (const char* format : {"obj", "raw", "tpo", "asc", "nff", "dxf", "inc", "psb"})
        {
            SCOPED_TRACE(entry.path().filename().string() + " to " + format);
            const std::string output = dir.Path(std::string("out.") + format);
            const CCommandResult r =
                Convert({"--partial", "--as", format, entry.path().string(), output});
            EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << r.err;
            if (!std::filesystem::exists(output))
                continue;
            const std::string text = ReadFileBytes(output);
            for (const char* bad : {" nan", " -nan", " inf", " -inf", "<nan", "<inf", "<-inf"})
                EXPECT_EQ(text.find(bad), std::string::npos) << bad;
            std::filesystem::remove(output);
        }
}

namespace
{
// The numbers of RAW text, group lines left out.
std::vector<double> RawNumbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        std::vector<double> row;
        double v;
        while (fields >> v)
            row.push_back(v);
        if (row.size() == 9)
            numbers.insert(numbers.end(), row.begin(), row.end());
    }
    return numbers;
}
} // namespace

// The campaign's other reproducers, as the converter meets them: what once hung, made NaN of
// finite numbers, invented a corner or squashed a model now ends at once with the stated
// result.
TEST(HostileInput, TheCampaignsReproducers)
{
    CTempDir dir;
    std::string raw16k;
    for (int i = 0; i < 16000; ++i)
        raw16k += i == 5000 ? "1e39 0 0 1 1 0 0 0 1\n"
                            : std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 1 0 " +
                                  std::to_string(i) + " 0 1\n";
    const struct
    {
        const char* file;
        std::string text;
        std::vector<std::string> options;
        int status;
        const char* message; // after "meshwright-convert: INPUT", empty for none
    } kCases[] = {
        // Once 77 s: every corner NaN, all in one hash chain.
        {"sphere.nff",
         "s 0 0 0 1e308\n",
         {"--nff-solids", "256", "--as", "raw"},
         1,
         ":1: a vertex is not a finite number\n"},
        // Once 5 s to ASC, four times longer per doubling.
        {"one1e39.raw", raw16k, {"--as", "asc"}, 1, ":5001: a vertex is not a finite number\n"},
        {"one1e39.raw",
         raw16k,
         {"--as", "asc", "--partial"},
         0,
         ": 1 polygon left out: 1 vertex is not a finite number\n"},
        // Once exit 0 and "f 1 2 -1".
        {"past.geo",
         "3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 1 2 9\n",
         {"--as", "obj"},
         1,
         ":5: polygon 1 names point 9, but there are 3\n"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        const std::string input = dir.Path(c.file);
        WriteFileBytes(input, c.text);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {input, dir.Path("out")});
        const CCommandResult r = Convert(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  "meshwright-convert: " + input + c.message);
        EXPECT_EQ(std::filesystem::exists(dir.Path("out")), c.status == 0);
        std::filesystem::remove(dir.Path("out"));
    }

    // Once all NaN: x from -3e38 to 3e38 overflowed the centre in float. And a model of radius
    // 1000 beside a small triangle: the scale was capped at 500 and everything squashed.
    const struct
    {
        const char* file;
        std::string text;
        std::vector<double> numbers; // as written to RAW
    } kWritten[] = {
        {"wide.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty "
         "float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n-3e38 0 "
         "0\n3e38 0 0\n0 1 0\n3 0 1 2\n",
         {-3e38, -0.5, 0, 3e38, -0.5, 0, 0, 0.5, 0}},
        {"big.raw",
         "0 0 0 1000 0 0 0 1000 0\n0 0 0 1 0 0 0 1 0\n",
         {-500, -500, 0, 500, -500, 0, -500, 500, 0, -500, -500, 0, -499, -500, 0, -500, -499, 0}},
    };
    for (const auto& c : kWritten)
    {
        SCOPED_TRACE(c.file);
        const std::string input = dir.Path(c.file);
        WriteFileBytes(input, c.text);
        const CCommandResult r = Convert({"--as", "raw", input, dir.Path("out.raw")});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<double> got = RawNumbers(ReadFileBytes(dir.Path("out.raw")));
        ASSERT_EQ(got.size(), c.numbers.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.numbers[i], 1e-4 * std::max(1.0, std::fabs(c.numbers[i]))) << i;
    }
}
