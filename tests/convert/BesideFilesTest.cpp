// The textures the OBJ, glTF and PLY writers copy beside the model never replace a file of the
// user's that holds something else; the model names the file it wrote. What cannot be written
// is told of once.

#include "TestSupport.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

TEST(BesideFiles, ATextureCopiedBesideKeepsAnotherFileOfItsName)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.Path("in"));
    std::filesystem::create_directories(dir.Path("out"));
    const std::string texture = "\xFF\xD8\xFF the texture's bytes"; // a JPEG's signature
    WriteFileBytes(dir.Path("in/wood.jpg"), texture);
    WriteFileBytes(dir.Path("in/m.mtl"), "newmtl wood\nmap_Kd wood.jpg\n");
    WriteFileBytes(dir.Path("in/m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                                         "usemtl wood\nf 1/1 2/1 3/1\n");
    WriteFileBytes(dir.Path("out/wood.jpg"), "a picture of the user's");
    // Each writer, the file that names the texture.
    for (const auto& [output, naming] : {std::pair{"out/m.obj", "out/m.mtl"},
                                         {"out/m.gltf", "out/m.gltf"},
                                         {"out/m.ply", "out/m.ply"}})
    {
        SCOPED_TRACE(output);
        std::filesystem::remove(dir.Path("out/wood_2.jpg"));
        const CCommandResult r = RunProgram({ConvertExe(), dir.Path("in/m.obj"), dir.Path(output)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFileBytes(dir.Path("out/wood.jpg")), "a picture of the user's");
        EXPECT_EQ(ReadFileBytes(dir.Path("out/wood_2.jpg")), texture);
        const std::string named = ReadFileBytes(dir.Path(naming));
        EXPECT_NE(named.find("wood_2.jpg"), std::string::npos) << named;
    }
    // The same bytes there already (the conversion run again) are the file to name.
    ASSERT_EQ(RunProgram({ConvertExe(), dir.Path("in/m.obj"), dir.Path("out/m.obj")}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out/wood_3.jpg")));
}

// A texture whose file was not there is told of once, however many groups use it, naming the
// file being written, in a batch too.
TEST(BesideFiles, AMissingTextureSharedByGroupsIsToldOfOnce)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.mtl"), "newmtl wood\nmap_Kd gone.jpg\n");
    WriteFileBytes(dir.Path("m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\n"
                                      "usemtl wood\ng a\nf 1/1 2/1 3/1\ng b\nf 2/1 4/1 3/1\n");
    std::filesystem::create_directories(dir.Path("out"));
    const std::vector<std::string> kRuns[] = {
        {ConvertExe(), dir.Path("m.obj"), dir.Path("out/m.glb")},
        {ConvertExe(), "--to", "glb", "--output-dir", dir.Path("out"), dir.Path("m.obj")},
    };
    for (const std::vector<std::string>& run : kRuns)
    {
        SCOPED_TRACE(run[1]);
        std::filesystem::remove(dir.Path("out/m.glb"));
        const CCommandResult r = RunProgram(run);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string notice = dir.Path("out/m.glb") + ": texture gone.jpg is not written";
        const std::size_t first = r.err.find(notice);
        ASSERT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("texture gone.jpg is not written", first + notice.size()),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(dir.Path("m.obj") + ":"), std::string::npos) << r.err; // the read's
    }
}
