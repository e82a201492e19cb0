#include "TestSupport.h"

#include <filesystem>
#include <set>
#include <sstream>

namespace
{
struct CRawSummary
{
    int triangles = 0;
    std::set<std::string> groups;
};

CRawSummary Summarise(const std::string& raw)
{
    CRawSummary s;
    std::istringstream in(raw);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && (line[0] == '-' || (line[0] >= '0' && line[0] <= '9')))
            ++s.triangles;
        else
            s.groups.insert(line);
    }
    return s;
}
} // namespace

// Every DXF file of the corpus converts to RAW, with the triangles our rules give; one without
// any fails saying so.
TEST(CorpusDxf, EveryFileConvertsToRaw)
{
    MW_SKIP_WITHOUT_CORPUS();
    const struct
    {
        const char* file;
        int triangles;
        std::set<std::string> groups;
    } kCases[] = {
        // 288 faces; the 48 at the two poles repeat a corner and give one triangle each.
        {"dxf/PinkEggFromLW.dxf", 528, {"Layer0_Red"}},
        // A quadrilateral and a triangular face; the LINE adds nothing.
        {"dxf/lineTest.dxf", 3, {"Layer1_Red"}},
        // POINT entities only.
        {"dxf/points.dxf", 0, {}},
        // A polyface mesh of 3,205 vertices and 3,732 triangular faces inside a block.
        {"dxf/wuson.dxf", 3732, {"Meshes_Gray85"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        CTempDir dir;
        const CCommandResult r =
            RunProgram({ConvertExe(), CorpusPath(c.file), dir.Path("out.raw")});
        if (c.triangles == 0)
        {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(": no polygons found"), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.Path("out.raw")));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const CRawSummary s = Summarise(ReadFileBytes(dir.Path("out.raw")));
        EXPECT_EQ(s.triangles, c.triangles);
        EXPECT_EQ(s.groups, c.groups);
    }
}
