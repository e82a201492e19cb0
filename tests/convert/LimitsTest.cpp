#include "TestSupport.h"

#include <functional>
#include <string>

namespace
{
constexpr int kCapacity = 102000;
constexpr int kVertices = 110000; // distinct: more than the model holds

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
};

CCommandResult Info(const std::string& path, const std::string& output)
{
    return RunProgram({ConvertExe(), "--info", "--partial", path, output});
}
} // namespace

// Past 102,000 vertices every reader keeps what fitted, says so once, and the converter
// fails; a flood of one message per vertex made the desktop program unusable.
TEST(Limits, TooManyVerticesKeepsWhatFittedWithOneMessage)
{
    const CLimitCase cases[] = {{"many.raw", RawModel},
                                {"many.obj", ObjModel},
                                {"many.geo", AoffModel},
                                {"many.nff", NffModel}};
    for (const CLimitCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        CTempDir dir;
        WriteFileBytes(dir.Path(c.file), c.make());
        const CCommandResult result = Info(dir.Path(c.file), dir.Path("out.raw"));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(Occurrences(result.err, "\n"), 1) << result.err;
        EXPECT_EQ(Occurrences(result.err, ": Too many vertices: this model holds at "
                                          "most 102000\n"),
                  1)
            << result.err;
        EXPECT_NE(result.out.find("vertices   = 102000"), std::string::npos) << result.out;
        // Every whole triangle of the first 102,000 vertices, none that lost a corner.
        EXPECT_NE(result.out.find("polygons = 34000 "), std::string::npos) << result.out;
        EXPECT_EQ(Occurrences(ReadFileBytes(dir.Path("out.raw")), "\n"), 1 + kCapacity / 3);
    }
}

TEST(Limits, FullGroupKeepsWhatFittedWithOneMessage)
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
    const CCommandResult result = Info(dir.Path("grid.raw"), dir.Path("out.tpo"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Occurrences(result.err, "\n"), 1) << result.err;
    EXPECT_EQ(Occurrences(result.err, ": Too many polygons in group Red: a group "
                                      "holds at most 102000\n"),
              1)
        << result.err;
    EXPECT_NE(result.out.find("polygons = 102000"), std::string::npos) << result.out;

    // Without --partial nothing is written.
    const CCommandResult plain =
        RunProgram({ConvertExe(), dir.Path("grid.raw"), dir.Path("plain.tpo")});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("not written because reading reported an error"), std::string::npos);
}
