#include "TestSupport.h"

#include <fstream>
#include <functional>
#include <string>

namespace
{
constexpr int kVertices = 110000; // distinct: more than the model once held

// Vertex k: x alone makes it distinct, y and z keep every triangle of three in a row flat-free.
std::string Coordinates(int k, const char* separator = " ")
{
    return std::to_string(k) + separator + std::to_string(k % 3 == 1) + separator +
           std::to_string(k % 3 == 2);
}

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string RawModel()
{
    std::string text;
    for (int k = 0; k + 2 < kVertices + 2; k += 3)
        text += Coordinates(k) + " " + Coordinates(k + 1) + " " + Coordinates(k + 2) + "\n";
    return text;
}

std::string ObjModel()
{
    std::string text;
    for (int k = 0; k < kVertices; ++k)
        text += "v " + Coordinates(k) + "\n";
    for (int k = 1; k + 2 <= kVertices; k += 3)
        text += "f " + std::to_string(k) + " " + std::to_string(k + 1) + " " +
                std::to_string(k + 2) + "\n";
    return text;
}

std::string AoffModel()
{
    std::string text = std::to_string(kVertices) + " " + std::to_string(kVertices / 3) + " 0\n";
    for (int k = 0; k < kVertices; ++k)
        text += Coordinates(k) + "\n";
    for (int k = 1; k + 2 <= kVertices; k += 3)
        text += "3 " + std::to_string(k) + " " + std::to_string(k + 1) + " " +
                std::to_string(k + 2) + "\n";
    return text;
}

std::string NffModel()
{
    std::string text;
    for (int k = 0; k + 2 < kVertices; k += 3)
        text +=
            "p 3\n" + Coordinates(k) + "\n" + Coordinates(k + 1) + "\n" + Coordinates(k + 2) + "\n";
    return text;
}

struct CLimitCase
{
    const char* file;
    std::function<std::string()> make;
    const char* vertices; // as the information text shows them, padding and all
    const char* polygons;
};

bool UnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}
} // namespace

// The model once held at most 102,000 vertices and 102,000 polygons a group, refusing larger
// files for no reason a user could see; now they convert in full.
TEST(Limits, ModelsPastTheOldCapacityConvertInFull)
{
    const CLimitCase cases[] = {{"many.raw", RawModel, "110001\n", "36667 \n"},
                                {"many.obj", ObjModel, "110000\n", "36666 \n"},
                                {"many.geo", AoffModel, "110000\n", "36666 \n"},
                                {"many.nff", NffModel, "109998\n", "36666 \n"}};
    for (const CLimitCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        CTempDir dir;
        WriteFileBytes(dir.Path(c.file), c.make());
        const CCommandResult result =
            RunProgram({ConvertExe(), "--info", dir.Path(c.file), dir.Path("out.raw")});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find(std::string("vertices   = ") + c.vertices), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(std::string("polygons = ") + c.polygons), std::string::npos)
            << result.out;
        EXPECT_EQ(Occurrences(ReadFileBytes(dir.Path("out.raw")), "\n"), 1 + std::stoi(c.polygons));
    }
}

TEST(Limits, AGroupPastTheOldCapacityConvertsInFull)
{
    // A 240 x 240 grid: 57,600 vertices and 114,242 triangles, all in group "Red".
    constexpr int kSide = 240;
    std::string text;
    auto point = [](int i, int j) { return std::to_string(i) + " " + std::to_string(j) + " 0"; };
    for (int i = 0; i + 1 < kSide; ++i)
        for (int j = 0; j + 1 < kSide; ++j)
        {
            text += point(i, j) + " " + point(i + 1, j) + " " + point(i + 1, j + 1) + "\n";
            text += point(i, j) + " " + point(i + 1, j + 1) + " " + point(i, j + 1) + "\n";
        }
    CTempDir dir;
    WriteFileBytes(dir.Path("grid.raw"), text);
    const CCommandResult result =
        RunProgram({ConvertExe(), "--info", dir.Path("grid.raw"), dir.Path("out.tpo")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("vertices   = 57600 "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("polygons = 114242\n"), std::string::npos) << result.out;
    EXPECT_EQ(Occurrences(ReadFileBytes(dir.Path("out.tpo")), "\n"), 4 * 114242);
}

// Memory is now the limit: running out of it is said once and the conversion fails, with
// nothing written; it never crashes nor writes a silently cut model.
TEST(Limits, RunningOutOfMemoryFailsWithOneMessage)
{
    if (UnderSanitizer())
        GTEST_SKIP() << "the sanitizer's own address space does not fit under a limit";
    CTempDir dir;
    std::string text;
    for (int k = 0; k < 1500000; k += 3)
        text += Coordinates(k) + " " + Coordinates(k + 1) + " " + Coordinates(k + 2) + "\n";
    WriteFileBytes(dir.Path("big.raw"), text);
    // Room for the program and some of the vertices, not for all 1,500,000.
    const CCommandResult result =
        RunProgram({"/bin/sh", "-c", "ulimit -v 40000 && exec \"$0\" \"$@\"", ConvertExe(),
                    dir.Path("big.raw"), dir.Path("out.pov")});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(Occurrences(result.err, "\n"), 2) << result.err; // the reason and the outcome
    EXPECT_EQ(Occurrences(result.err, "failed, Out of Memory\n"), 1) << result.err;
    EXPECT_NE(result.err.find("not written because reading reported an error"), std::string::npos)
        << result.err;
    EXPECT_FALSE(std::ifstream(dir.Path("out.pov")).good());
}
