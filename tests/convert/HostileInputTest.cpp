// Files a fuzz campaign made, and others like them: each converts with the stated exit code
// and message, writes what it says, and leaves nothing behind.

#include "TestSupport.h"

#include <filesystem>
#include <nlohmann/json.hpp>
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
