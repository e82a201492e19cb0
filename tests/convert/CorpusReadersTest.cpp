#include "TestSupport.h"

#include <filesystem>
#include <sstream>

namespace
{
struct CRawCounts
{
    int triangles = 0, groupLines = 0;
};

// RAW output: a line of nine numbers is a triangle, any other line names a group.
CRawCounts CountRaw(const std::string& text)
{
    CRawCounts counts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream numbers(line);
        int n = 0;
        double v;
        while (numbers >> v)
            ++n;
        if (n == 9)
            ++counts.triangles;
        else
            ++counts.groupLines;
    }
    return counts;
}

int InfoVertices(const std::string& info)
{
    const std::size_t at = info.find("vertices");
    const std::size_t eq = info.find('=', at);
    return at == std::string::npos || eq == std::string::npos ? -1 : std::stoi(info.substr(eq + 1));
}
} // namespace

// Every corpus file of the three formats converts without an error, or, holding no polygon
// that we read, fails saying so. The counts are those of our rules: AOFF merges equal points,
// OBJ keeps every "v" line, NFF tessellates spheres and cones and stops at the first entity it
// cannot read.
TEST(CorpusReaders, EveryFileConvertsToRaw)
{
    MW_SKIP_WITHOUT_CORPUS();
    const struct
    {
        const char* file;
        int vertices, triangles, groups;
    } kCases[] = {
        {"geo/Cube.geo", 8, 12, 1},
        {"geo/Wuson.geo", 2114, 3732, 1}, // three repeated points merge
        {"obj/WusonOBJ.obj", 2117, 3732, 1},
        {"obj/box.obj", 8, 12, 1}, // six quads, written as two triangles each
        {"obj/box_without_lineending.obj", 8, 12, 1},
        {"obj/concave_polygon.obj", 64, 64, 1}, // one concave face of 66 corners
        {"obj/multiple_spaces.obj", 4, 1, 1},   // the "vt" lines are not vertices
        {"obj/number_formats.obj", 15, 1, 1},
        {"obj/regr01.obj", 2108, 2710, 55}, // 111 group lines name 55 groups
        {"obj/spider.obj", 762, 1368, 19},
        // Spheres of 224 triangles, cones and cylinders of 32, each in its fill's group.
        {"nff/ManyEarthsNotJustOne.nff", 1140, 2240, 1}, // ten spheres
        {"nff/WithCamera.nff", 346, 674, 4},             // three spheres and one square
        // The file name after a fill's numbers is passed over, not read as a cone.
        {"nff/cone.nff", 275, 496, 2},
        {"nff/cylinder.nff", 32, 32, 1},
        {"nff/hexahedron.nff", 0, 0, 0},         // "hex" is no entity of the format
        {"nff/positionTest.nff", 1628, 3168, 2}, // the fills have five numbers
        {"nff/spheres.nff", 456, 896, 3},
    };
    CTempDir dir;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        const std::string out = dir.Path("out.raw");
        std::remove(out.c_str());
        const CCommandResult r = RunProgram({ConvertExe(), "--info", CorpusPath(c.file), out});
        if (c.triangles == 0)
        {
            // Nothing to convert is a failure with its message, no figures and no output file.
            EXPECT_EQ(InfoVertices(r.out), -1) << r.out;
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(CorpusPath(c.file) + ": no polygons found"), std::string::npos)
                << r.err;
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_EQ(InfoVertices(r.out), c.vertices) << r.out;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const CRawCounts counts = CountRaw(ReadFileBytes(out));
        EXPECT_EQ(counts.triangles, c.triangles);
        EXPECT_EQ(counts.groupLines, c.groups);
    }
}

// The messages a rejected file gives on the way through the converter.
TEST(CorpusReaders, RejectedFilesNameTheirLine)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* message;
    } kCases[] = {
        {"short.geo", "3 1 0\n0 0 0\n1 0 0\n",
         "short.geo:4: Premature EOF line# 4, expecting 3 points, got 2\n"},
        {"nine.geo", "3 1 0\n0 0 0\n1 0 0\n0 1 0\n9 1 2 3\n",
         "nine.geo:5: Unsupported polygon count of 9 at line# 5\n"},
        {"forward.obj", "v 0 0 0\nf 1 2 3\n", "forward.obj:2: Bad face value, line 2\n"},
        {"short.obj", "v 0 0\n", "short.obj:1: Syntax error line 1\n"},
        {"bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "bad.obj:4: Bad face value, line 4\n"},
        {"empty.geo", "", "empty.geo:1: Premature EOF on line 1\n"},
    };
    CTempDir dir;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.Path(c.name), c.text);
        const CCommandResult r = RunProgram({ConvertExe(), dir.Path(c.name), dir.Path("out.raw")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("meshwright-convert: " + dir.Path(c.message)), std::string::npos)
            << r.err;
    }
}
