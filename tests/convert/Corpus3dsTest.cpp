#include "TestSupport.h"

#include <filesystem>
#include <map>
#include <sstream>

namespace
{
struct CRawCounts
{
    int groups = 0;
    int triangles = 0;
};

// Group-name lines and triangle lines of RAW text.
CRawCounts CountRaw(const std::string& text)
{
    CRawCounts counts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        if ((line[0] >= '0' && line[0] <= '9') || line[0] == '-')
            ++counts.triangles;
        else
            ++counts.groups;
    }
    return counts;
}
} // namespace

// Real files from other programs: each one converts cleanly, and the named objects with their
// triangles all arrive (vertices merged, so the counts are the model's, not the file's).
TEST(Corpus3ds, EveryFileConvertsToRaw)
{
    MW_SKIP_WITHOUT_CORPUS();
    const std::map<std::string, CRawCounts> kExpected = {
        {"RotatingCube.3DS", {1, 12}},     {"cube_with_diffuse_texture.3DS", {1, 12}},
        {"cubes_with_alpha.3DS", {5, 60}}, {"fels.3ds", {1, 768}},
        {"test1.3ds", {9, 108}}, // nine boxes, every one a named object of its own
    };
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusPath("3ds")))
    {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        CTempDir dir;
        const CCommandResult result =
            RunProgram({ConvertExe(), entry.path().string(), dir.Path("out.raw")});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("ErrorMessage"), std::string::npos) << result.err;
        const CRawCounts counts = CountRaw(ReadFileBytes(dir.Path("out.raw")));
        const auto expected = kExpected.find(name);
        if (expected == kExpected.end())
        {
            EXPECT_GT(counts.triangles, 0) << "a new corpus file: add its counts above";
            continue;
        }
        ++seen;
        EXPECT_EQ(counts.groups, expected->second.groups);
        EXPECT_EQ(counts.triangles, expected->second.triangles);
    }
    EXPECT_EQ(seen, static_cast<int>(kExpected.size()));
}

TEST(Corpus3ds, ObjectNamesAndMaterialsReachTheGroups)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    const CCommandResult result =
        RunProgram({ConvertExe(), CorpusPath("3ds/cubes_with_alpha.3DS"), dir.Path("out.raw")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = ReadFileBytes(dir.Path("out.raw"));
    for (const char* group : {"Quader01\n", "Quader02\n", "Quader03\n", "Quader04\n", "Quader05\n"})
        EXPECT_NE(text.find(group), std::string::npos) << group;
}
