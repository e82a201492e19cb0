/*
 * Feeds OBJ text to ReadObj on a recording model and compares the vertices, groups, polygons,
 * messages and status lines that it leaves. Most tests are tables of cases: the text goes in
 * through a fixture, ReadObj returns 1 or 0, and Shape or Looks flattens the model into plain
 * values that the test framework can compare and print. A new model is built for each read, so
 * nothing carries over between cases. The tests about materials write a model and its libraries to
 * a temporary directory and hand ReadObj the path as well. Expected corner numbers count from 1,
 * as in the file format.
 */
#include "TestSupport.h"

#include <cmath>

namespace
{
// A polygon as its stored corner numbers, 3 or 4 of them.
using Polygon = std::vector<int>;

// A group reduced to copied values, so it does not depend on the model's lifetime. The member-wise
// comparison takes order into account: the same polygons in another order, or a polygon starting
// at another corner, count as different.
struct CGroupShape
{
    std::string name;
    std::vector<Polygon> polygons;
    // The default lets the tables leave this out for groups that are not smoothed.
    bool smooth = false;
    bool operator==(const CGroupShape&) const = default;
};

// Keeps the model's own order of groups and polygons, so the expected lists must follow it too.
// Null entries are left out, which means an index into the result can differ from the index in
// m_groups.
std::vector<CGroupShape> Shape(const C3dModel& m)
{
    std::vector<CGroupShape> groups;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m.m_groups.GetAt(g);
        if (!group)
            continue;
        CGroupShape shape{group->m_name, {}, group->m_smooth != 0};
        // The first GetCount() entries of m_index are copied as the two ends of a range. The
        // numbers are taken as stored, without conversion.
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            if (const C3dPolygon* polygon = group->m_polygons.GetAt(p))
                shape.polygons.push_back(
                    Polygon(polygon->m_index, polygon->m_index + polygon->GetCount()));
        groups.push_back(shape);
    }
    return groups;
}

// The test framework finds this through the argument's namespace and uses it to print mismatches.
// A smoothed group b with one triangle prints as "b smooth: (3,2,1,)".
std::ostream& operator<<(std::ostream& out, const CGroupShape& g)
{
    out << g.name << (g.smooth ? " smooth:" : ":");
    for (const Polygon& p : g.polygons)
    {
        out << " (";
        for (int i : p)
            out << i << ",";
        out << ")";
    }
    return out;
}

// The corners of a regular polygon of n sides, one "v" line each.
std::string Circle(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
    {
        // Corner i lies at the angle 2 pi i / n, counterclockwise from (1, 0). For n = 4 the
        // corners are (1, 0), (0, 1), (-1, 0) and (0, -1), up to rounding. The outline is convex,
        // so the expected triangles are a plain fan.
        const double a = 2 * 3.141592653589793 * i / n;
        text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    return text;
}

// Gives n vertices that all differ, since x is the index. The y values repeat 0, 1, 4, 2, 2, 4, 1,
// which keeps the first three points off a common line, so that f 1 2 3 is a real triangle.
std::string Vertices(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "v " + std::to_string(i) + " " + std::to_string((i % 7) * (i % 7) % 7) + " 1\n";
    return text;
}
} // namespace

// Pins how face lines become polygons: three or four corners are kept as they are, five convex
// corners become triangles sharing the first corner, and fewer than three give nothing. Faces
// before the first group line land in a group called Red.
TEST(ObjReader, FacesGroupsAndSmoothing)
{
    std::string thirty = "f";
    for (int i = 1; i <= 30; ++i)
    {
        thirty += ' ';
        thirty += std::to_string(i);
    }
    // A negative corner counts from the vertices read so far: with four of them, -3 means 4 + 1 -
    // 3 = 2. That is why the same words "f -1 -2 -3" give 3 2 1 after three vertices and 4 3 2
    // once a fourth has been read.
    const struct
    {
        const char* name;
        std::string text;
        // Counts "v" lines only. Two with equal coordinates count twice, because merging them
        // would shift the numbers that later faces use.
        int vertices;
        // Groups stand in the order in which they were first named; a name that comes back adds to
        // its earlier entry, as left_wing does. A run of blanks and tabs becomes one underscore, a
        // trailing blank also leaves one ("tail_"), and a carriage return leaves none.
        std::vector<CGroupShape> groups;
    } kCases[] = {
        {"a quad stays a quad in Red", Circle(4) + "f 1 2 3 4\n", 4, {{"Red", {{1, 2, 3, 4}}}}},
        {"five corners make a fan",
         Circle(5) + "f 1 2 3 4 5\n",
         5,
         {{"Red", {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}}}},
        {"two corners make nothing", Vertices(3) + "f 1 2\nf 1 2 3\n", 3, {{"Red", {{1, 2, 3}}}}},
        {"slashes after a corner number",
         Vertices(3) + "f 1/1/1 2/2/2 3/3/3\nf 3//1 2//2 1//3\n",
         3,
         {{"Red", {{1, 2, 3}, {3, 2, 1}}}}},
        {"negative numbers count back from the latest vertex",
         Vertices(4) + "f -3 -2 -1\nf -1/-1/-1 -4/-2/-2 2\n",
         4,
         {{"Red", {{2, 3, 4}, {4, 1, 2}}}}},
        {"relative numbers are taken at their line",
         Vertices(3) + "f -1 -2 -3\n" + "v 9 9 9\nf -1 -2 -3\n",
         4,
         {{"Red", {{3, 2, 1}, {4, 3, 2}}}}},
        {"thirty corners are all used", Circle(30) + thirty + "\n", 30, {}},
        {"fo is a face keyword",
         Vertices(3) + "fo 1 2 3\nfoo 3 2 1\nfa 1 2 3\n",
         3,
         {{"Red", {{1, 2, 3}, {3, 2, 1}}}}},
        {"equal coordinates stay two vertices",
         "v 1 1 1\nv 1 1 1\nv 0 0 0\nf 1 2 3\n",
         3,
         {{"Red", {{1, 2, 3}}}}},
        {"names are cleaned and reselected",
         Vertices(3) + "g left wing\nf 1 2 3\ng my-part.1\nf 2 3 1\ng left  \t wing\nf 3 1 2\n"
                       "g tail \nf 1 3 2\ng cr\r\nf 2 1 3\n",
         3,
         {{"left_wing", {{1, 2, 3}, {3, 1, 2}}},
          {"my_part_1", {{2, 3, 1}}},
          {"tail_", {{1, 3, 2}}},
          {"cr", {{2, 1, 3}}}}},
        {"any keyword starting with g names a group",
         Vertices(3) + "group x\nf 1 2 3\n",
         3,
         {{"x", {{1, 2, 3}}}}},
        {"normals before any group mark nothing, after a group line they smooth it",
         "vn 0 0 1\n" + Vertices(3) + "f 1 2 3\ng a\nf 1 2 3\ng b\nvn 0 0 1\nf 3 2 1\n",
         3,
         {{"Red", {{1, 2, 3}}}, {"a", {{1, 2, 3}}}, {"b", {{3, 2, 1}}, true}}},
        {"other keywords are ignored",
         "# v 1 2\no thing\n" + Vertices(3) + "s 1\nl 1 2\n  v 1 2\n\nf 1 2 3\n",
         3,
         {{"Red", {{1, 2, 3}}}}},
        {"texture and parameter coordinates are not vertices",
         "v 0 0 0\nvt 0.5 0.5\nv 1 0 0\nvt 0.2 0.7 0\nvp 0.5\nv 0 1 0\nf 1/1 2/2 3/3\n",
         3,
         {{"Red", {{1, 2, 3}}}}},
        {"last line without line feed", Vertices(3) + "f 1 2 3", 3, {{"Red", {{1, 2, 3}}}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadObj(in), 1);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.VertexCount(), c.vertices);
        // The wait depth has to be back at 0 after a read; the fault test below asks the same of
        // reads that fail.
        EXPECT_EQ(m.m_waitDepth, 0);
        // The table gives this case no groups, and it is recognised by the start of its name.
        // Renaming it would send it to the general comparison below, where an empty list cannot
        // match.
        if (std::string(c.name).rfind("thirty", 0) == 0)
        {
            // A convex face keeps its fan: 28 triangles, the last ending at corner 30.
            const auto shape = Shape(m);
            // A failed ASSERT leaves the test here, before shape[0] is used on an empty list.
            ASSERT_EQ(shape.size(), 1u);
            ASSERT_EQ(shape[0].polygons.size(), 28u);
            EXPECT_EQ(shape[0].polygons.front(), (Polygon{1, 2, 3}));
            EXPECT_EQ(shape[0].polygons.back(), (Polygon{1, 29, 30}));
            continue;
        }
        EXPECT_EQ(Shape(m), c.groups);
    }
}

// Covers the spellings C accepts: no digit before or after the point, a leading plus, an exponent.
// A number ends at the first character that cannot belong to it, so "1e1x" is 10 and "3.1+e2" is
// 3.1; the rest of the word is dropped without an error.
TEST(ObjReader, CoordinatesAreReadAsCNumbers)
{
    // Symmetric points keep the centre at the origin, so scale times coordinate gives the text.
    CRecordingModel m;
    CTextFixture in("v 0 .5 1\nv 0 -.5 -1\nv +1 -2.5e-1 4.\nv -1 +.25 -4\n"
                    "v 1e1x 3.1+e2 -0\nv -10 -3.1 0\n");
    ASSERT_EQ(m.ReadObj(in), 1);
    ASSERT_EQ(m.VertexCount(), 6);
    const float expected[6][3] = {{0, 0.5f, 1},    {0, -0.5f, -1}, {1, -0.25f, 4},
                                  {-1, 0.25f, -4}, {10, 3.1f, 0},  {-10, -3.1f, 0}};
    for (int i = 0; i < 6; ++i)
    {
        // The model holds rescaled coordinates, and m_outputScale leads back to the file's units.
        // The tolerance leaves room for float rounding on both ways.
        const C3dVertex* v = m.m_vertices.GetAt(i);
        EXPECT_NEAR(v->x * m.m_outputScale, expected[i][0], 1e-5) << i;
        EXPECT_NEAR(v->y * m.m_outputScale, expected[i][1], 1e-5) << i;
        EXPECT_NEAR(v->z * m.m_outputScale, expected[i][2], 1e-5) << i;
    }
}

// A fault anywhere makes ReadObj return 0 with one message naming the line, and leaves the model
// empty, even of what was read correctly before the fault.
TEST(ObjReader, FaultsRejectTheWholeFile)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* message;
    } kCases[] = {
        {"vertex with two numbers", "g a\n" + Vertices(3) + "f 1 2 3\nv 1 2\n",
         "Syntax error line 6"},
        {"vertex with a word", "v 1 2 z\n", "Syntax error line 1"},
        {"forward reference", Vertices(2) + "f 1 2 3\n" + Vertices(1), "Bad face value, line 3"},
        {"corner 0", Vertices(3) + "f 0 1 2\n", "Bad face value, line 4"},
        {"counting back too far", Vertices(3) + "f -1 -2 -4\n", "Bad face value, line 4"},
        {"minus zero counts back to nothing", Vertices(3) + "f 1 2 -0\n", "Bad face value, line 4"},
        {"number beyond 32 bits", Vertices(3) + "f 1 2 99999999999\n", "Bad face value, line 4"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadObj(in), 0);
        // Comparing the whole list also proves that no second message follows the first.
        EXPECT_EQ(m.m_errors, std::vector<std::string>{c.message});
        EXPECT_EQ(m.VertexCount(), 0);
        EXPECT_EQ(m.GroupCount(), 0);
        EXPECT_EQ(m.m_waitDepth, 0);
    }
}

// A backslash at the end of a line continues it on the next, as exporters write long faces;
// the lines keep their numbers. A comment's last backslash is a folder's, not a continuation.
TEST(ObjReader, ContinuedLinesAreJoined)
{
    // Taken in order these five points cross themselves: the edge from (0.5, 1.5) back to (0, 0)
    // cuts the one from (1, 1) to (0, 1). The expected result is therefore the fan from corner 1.
    // The five lines also set the line numbers in the errors below.
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\n";
    const std::vector<CGroupShape> pentagon = {{"Red", {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}, false}};
    const struct
    {
        const char* name;
        std::string text;
        // If the comment ending in a backslash were joined to the next line, its face would vanish
        // and this list would be empty.
        std::vector<CGroupShape> shape;
        const char* error; // null when the file reads
    } kCases[] = {
        {"a face over three continued lines", square + "f 1 2 \\\n3 \\\n 4 \\\n5\n", pentagon,
         nullptr},
        {"returns and line feeds, returns alone", square + "f 1 2 \\\r\n3\\\r4 \\\r\n 5\r\n",
         pentagon, nullptr},
        {"a vertex continued, the backslash on a number",
         "v 0 0 0\nv 1 \\\n 0 0\nv 1 1\\\n0\nv 0 1 0\nv 0.5 1.5 \\\n\\\n0\nf 1 2 3 4 5\n", pentagon,
         nullptr},
        {"a group name continued",
         square + "g left \\\n  half\nf 1 2 3\n",
         {{"left_half", {{1, 2, 3}}, false}},
         nullptr},
        {"a comment ends at its backslash",
         square + "# C:\\models\\\nf 1 2 3\n",
         {{"Red", {{1, 2, 3}}, false}},
         nullptr},
        {"a later line keeps its number",
         square + "f 1 2 \\\n 3\nvt 0 \\\n 1\nf 1 2 6\n",
         {},
         "Bad face value, line 10"},
        {"a continued line is named by its first",
         square + "f 1 2 \\\n 3 \\\n 9\n",
         {},
         "Bad face value, line 6"},
        {"a vertex continued into nothing", "v 1 2 \\\n", {}, "Syntax error line 1"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        if (c.error)
        {
            EXPECT_EQ(m.ReadObj(in), 0);
            EXPECT_EQ(m.m_errors, std::vector<std::string>{c.error});
            // A rejected file has no shape to compare; the checks below are for files that read.
            continue;
        }
        ASSERT_EQ(m.ReadObj(in), 1);
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(Shape(m), c.shape);
        // Holds for all the readable cases, since each text declares five vertices, whether on one
        // line or continued.
        EXPECT_EQ(m.VertexCount(), 5);
    }
}

// The model once held 102,000 vertices and left out the faces naming later ones.
TEST(ObjReader, VerticesPastTheOldCapacityAreKeptWithTheirFaces)
{
    // Two above the old limit, so corners 102001 and 102002 lie past it. The last face, -1 -2 -3,
    // resolves to 102002, 102001 and 102000 and so straddles the limit.
    constexpr int kCount = 102002;
    CRecordingModel m;
    CTextFixture in(Vertices(kCount) + "f 1 2 3\nf 1 2 " + std::to_string(kCount - 1) +
                    "\nf -1 -2 -3\n");
    EXPECT_EQ(m.ReadObj(in), 1);
    EXPECT_TRUE(m.m_errors.empty());
    EXPECT_EQ(m.VertexCount(), kCount);
    EXPECT_EQ(Shape(m),
              (std::vector<CGroupShape>{
                  {"Red", {{1, 2, 3}, {1, 2, kCount - 1}, {kCount, kCount - 1, kCount - 2}}}}));
}

TEST(ObjReader, LongLinesAreWholeAndLinesAreCounted)
{
    // A face line of 400 corners (2000 characters) is one face, not a face and some junk.
    std::string face = "f";
    // The corners run 2, 3, 1, 2, 3, 1 and so on over the three vertices, so the shape is
    // degenerate and only the count matters: 400 corners give 400 - 2 = 398 triangles. The "/1/1"
    // lengthens the line and is ignored, as the text has no texture coordinates or normals.
    for (int i = 1; i <= 400; ++i)
    {
        face += ' ';
        face += static_cast<char>('1' + i % 3);
        face += "/1/1";
    }
    // The name is 1023 characters long and ends in different letters, so a name cut short shows up
    // in the comparison.
    const std::string longName = "g " + std::string(1020, 'a') + "bbb\n";
    std::string text = Vertices(3) + longName + face + "\n";
    for (int i = 0; i < 200; ++i)
        text += "# filler\n";
    CRecordingModel m;
    CTextFixture in(text);
    ASSERT_EQ(m.ReadObj(in), 1);
    const auto shape = Shape(m);
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_EQ(shape[0].name, std::string(1020, 'a') + "bbb");
    EXPECT_EQ(shape[0].polygons.size(), 398u); // every corner is used
    // The model records other status texts too; only the line counter is compared.
    std::vector<std::string> lines;
    for (const std::string& s : m.m_status)
        if (s.rfind("Reading Line# ", 0) == 0)
            lines.push_back(s);
    EXPECT_EQ(lines, (std::vector<std::string>{"Reading Line# 100", "Reading Line# 200"}));
}

// A file of some megabytes is read in pieces, on several threads: its groups, its corners
// counted back from the latest vertex, its line numbers and its first fault come out as the
// lines say wherever the pieces fall.
TEST(ObjReader, LargeFilesReadAsTheirLines)
{
    constexpr int kBlocks = 12000; // 10 vertices and 2 faces each: some 2.5 MB
    const struct
    {
        const char* name;
        const char* lineEnd;
        int faultBlock; // -1: none
        const char* fault;
        // Left out of the first four cases, which therefore write the second face of each block on
        // one line.
        bool continued = false; // every second face over three lines
    } kCases[] = {
        {"line feeds", "\n", -1, ""},
        {"returns and line feeds", "\r\n", -1, ""},
        {"a bad corner late in the file", "\n", 11000, "f 1 2 999999"},
        {"a vertex short of a number", "\r\n", 7000, "v 1 2"},
        {"continued faces", "\r\n", -1, "", true},
        {"a bad corner after continued faces", "\n", 11000, "f 1 2 999999", true},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::string text;
        std::vector<CGroupShape> expected;
        long line = 0, faultLine = 0;
        // Appends one physical line with the case's line ending and returns its number, counted
        // from 1. All text goes through here, which is what makes faultLine and the expected
        // progress lines right.
        auto add = [&](const std::string& words)
        {
            text.append(words).append(c.lineEnd);
            return ++line;
        };
        for (int b = 0; b < kBlocks; ++b)
        {
            // Opens groups G0 to G3, one for each 3000 blocks, so that faces deep inside a group
            // must still find the group line far above them.
            if (b % 3000 == 0)
            {
                const std::string name = std::string("G").append(std::to_string(b / 3000));
                expected.push_back({name, {}});
                add(std::string("g ").append(name));
            }
            for (int k = 0; k < 10; ++k)
                add(std::string("v ")
                        .append(std::to_string(b))
                        .append(" ")
                        .append(std::to_string(k))
                        .append(" 0"));
            // These two extra lines in every seventh block keep the line number from being a fixed
            // multiple of the block number.
            if (b % 7 == 0)
                add("# a note, and a line that is blank");
            if (b % 7 == 0)
                add("");
            // The fault comes after the block's vertices and before its faces. Corner 999999 is
            // out of range wherever it stands, as the complete file has only 120,000 vertices.
            if (b == c.faultBlock)
                faultLine = add(c.fault);
            // The number of the latest vertex. In block 0 it is 10, so the first face is 10 9 8
            // and the second 1 5 7; in block 1 they are 20 19 18 and 11 15 17. One face counts
            // back and the other uses plain numbers, so a wrong vertex offset shows in both forms.
            const int last = 10 * (b + 1);
            add("f -1 -2/7 -3//1");
            const std::string c1 = std::to_string(last - 9), c2 = std::to_string(last - 5),
                              c3 = std::to_string(last - 3);
            if (c.continued)
            {
                // One backslash follows a blank and the other touches the number, with the blank
                // at the start of the next line. Each of the three pieces counts as a line of its
                // own.
                add("f " + c1 + " \\");
                add(c2 + "\\");
                add(" " + c3);
            }
            else
                add("f " + c1 + " " + c2 + " " + c3);
            expected.back().polygons.push_back({last, last - 1, last - 2});
            expected.back().polygons.push_back({last - 9, last - 5, last - 3});
        }
        CRecordingModel m;
        CTextFixture in(text);
        if (c.faultBlock >= 0)
        {
            EXPECT_EQ(m.ReadObj(in), 0);
            // The faulty text decides which message is due: a face line gives a bad face value, a
            // vertex line a syntax error.
            const std::string message =
                c.fault[0] == 'f' ? "Bad face value, line " : "Syntax error line ";
            EXPECT_EQ(m.m_errors, std::vector<std::string>{message + std::to_string(faultLine)});
            EXPECT_EQ(m.VertexCount(), 0);
            continue;
        }
        ASSERT_EQ(m.ReadObj(in), 1);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.VertexCount(), 10 * kBlocks);
        EXPECT_EQ(Shape(m), expected);
        std::vector<std::string> status, expectedStatus;
        for (const std::string& s : m.m_status)
            if (s.rfind("Reading Line# ", 0) == 0)
                status.push_back(s);
        // One progress text is due for each hundredth line, in rising order and without repeats,
        // although the pieces are read on several threads.
        for (long n = 100; n <= line; n += 100)
            expectedStatus.push_back(std::string("Reading Line# ").append(std::to_string(n)));
        EXPECT_EQ(status, expectedStatus);
    }
}

// Reads a stored file through a plain handle, without giving a path. Another kind of line taken
// for a vertex would raise the count above 4 and shift the corner numbers.
TEST(ObjReader, TexturedFileKeepsItsNumbering)
{
    std::FILE* in = std::fopen(MW_DATA_DIR "/obj-texture-coordinates-between-vertices.obj", "r");
    ASSERT_NE(in, nullptr);
    CRecordingModel m;
    EXPECT_EQ(m.ReadObj(in), 1);
    std::fclose(in);
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(Shape(m), (std::vector<CGroupShape>{{"Red", {{1, 2, 3}, {1, 3, 4}}}}));
}

// Cuts the file after each byte, from the empty text to the whole, so that words, numbers and
// lines all get broken somewhere.
TEST(ObjReader, EveryPrefixOfARealFileReadsOrRejects)
{
    MW_SKIP_WITHOUT_CORPUS();
    const std::string bytes = ReadFileBytes(CorpusPath("obj/box.obj"));
    ASSERT_FALSE(bytes.empty());
    for (std::size_t n = 0; n <= bytes.size(); ++n)
    {
        CRecordingModel m;
        CTextFixture in(bytes.substr(0, n));
        const int result = m.ReadObj(in);
        // Either result is right for a cut file. What must not happen is a rejection that leaves
        // vertices behind or, as the next check has it, a success with an error message or a
        // rejection without exactly one.
        ASSERT_TRUE(result == 1 || (result == 0 && m.VertexCount() == 0)) << "cut at " << n;
        ASSERT_EQ(m.m_errors.size(), result == 1 ? 0u : 1u) << "cut at " << n;
    }
}

namespace
{
// The counterpart of CGroupShape for appearance. Colour and texture are held as names, so a
// mismatch prints as words instead of table indexes, and polygons are only counted.
struct CGroupLook
{
    std::string name;
    std::string color, texture;
    int polygons;
    bool operator==(const CGroupLook&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CGroupLook& g)
{
    return out << g.name << " " << g.color << " " << g.texture << " " << g.polygons;
}

// Looks up the group's indexes in ColorTable and TextureTable, which requires both to be in range.
// Null groups are skipped, as in Shape.
std::vector<CGroupLook> Looks(const C3dModel& m)
{
    std::vector<CGroupLook> looks;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m.m_groups.GetAt(g))
            looks.push_back({group->m_name, ColorTable[group->m_colorIndex].name,
                             TextureTable[group->m_textureIndex], group->m_polygons.GetSize()});
    return looks;
}

// Hands the path over with the open file, so that material libraries can be looked for beside it.
// The file must have been written before the call.
int ReadObjFile(CRecordingModel& m, const std::string& path)
{
    std::FILE* in = std::fopen(path.c_str(), "r");
    const int result = m.ReadObj(in, path.c_str());
    std::fclose(in);
    return result;
}

// Four lines, which the line numbers in expected notices depend on when this stands in front of
// other text.
const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
} // namespace

// Libraries beside the file: one named with a blank, two on one line, one missing. A group
// whose faces use two materials splits in two; faces before any group line take the
// material's name; a material stays in force across group lines.
TEST(ObjReader, MaterialsColourTheirGroups)
{
    CTempDir dir;
    // Both materials that are less than opaque, glass through "d" and clear coat through "Tr", are
    // expected as Glass_Finish, while blue says nothing of opacity and stays Shiny. The second
    // library also has carriage returns and a blank in a material name.
    WriteFileBytes(dir.Path("my mats.mtl"), "newmtl blue\nKd 0 0 1\n"
                                            "newmtl glass\n  Kd 0 1 0\n  d 0.5\n");
    WriteFileBytes(dir.Path("b.mtl"), "# clear\r\nnewmtl clear coat\r\nKd 1 1 1\r\nTr 0.3\r\n");
    WriteFileBytes(dir.Path("model.obj"), "mtllib my mats.mtl b.mtl missing.mtl\n" + kSquare +
                                              "usemtl blue\nf 1 2 3\n"
                                              "g body\nvn 0 0 1\nf 1 2 3\nusemtl glass\nf 1 3 4\n"
                                              "g lid\nusemtl clear coat\nf 2 3 4\n"
                                              "g rim\nf 1 2 4\n"
                                              "mtllib missing.mtl\n"
                                              "g rest\nusemtl unknown\nf 4 3 2\n");
    CRecordingModel m;
    ASSERT_EQ(ReadObjFile(m, dir.Path("model.obj")), 1);
    EXPECT_TRUE(m.m_errors.empty());
    // The missing library's notice stands for the names it would define ("unknown").
    EXPECT_EQ(m.m_infos,
              std::vector<std::string>{"Couldn't open material library missing.mtl, line 1"});
    // The blue in force when body begins covers its first face and glass its second, hence two
    // entries. lid has changed material before its only face, so it keeps its plain name, and rim
    // inherits clear coat from it.
    const std::vector<CGroupLook> expected{
        {"blue", "Blue", "Shiny", 1},
        {"body_blue", "Blue", "Shiny", 1},
        {"body_glass", "Green", "Glass_Finish", 1},
        {"lid", "White", "Glass_Finish", 1},
        {"rim", "White", "Glass_Finish", 1},
        {"rest", "Red", "Shiny", 1},
    };
    EXPECT_EQ(Looks(m), expected);
    // The group's normals smooth both its parts, and no other group.
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        EXPECT_EQ(m.m_groups.GetAt(g)->m_smooth, g == 1 || g == 2) << g;

    // Without materials the file reads by the plain rule, without a message.
    CRecordingModel plain;
    plain.m_readOptions.objMaterials = 0;
    ASSERT_EQ(ReadObjFile(plain, dir.Path("model.obj")), 1);
    EXPECT_TRUE(plain.m_infos.empty());
    // With materials off, body keeps its two faces in one group, and the face before the first
    // group line goes to Red instead of blue.
    const std::vector<CGroupLook> plainGroups{
        {"Red", "Red", "Shiny", 1}, {"body", "Red", "Shiny", 2}, {"lid", "Red", "Shiny", 1},
        {"rim", "Red", "Shiny", 1}, {"rest", "Red", "Shiny", 1},
    };
    EXPECT_EQ(Looks(plain), plainGroups);
}

// A face whose corners all carry colours takes the nearest colour to their mean, unless a
// material applies; colours split a group as materials do.
TEST(ObjReader, VertexColoursColourFaces)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.mtl"), "newmtl blue\nKd 0 0 1\n");
    // Vertices 1 to 3 are red, 4 to 6 green, and 7 has no colour.
    WriteFileBytes(dir.Path("scan.obj"),
                   "mtllib m.mtl\n"
                   "v 0 0 0 1 0 0\nv 1 0 0 1 0 0\nv 0 1 0 1 0 0\n"
                   "v 1 1 0 0 1 0\nv 2 1 0 0 1 0\nv 2 2 0 0 1 0\nv 3 3 0\n"
                   "f 1 2 3\n" // red corners before any group: a group named Red
                   "g scan\n"
                   "f 1 2 3\n" // red
                   "f 4 5 6\n" // green
                   "f 1 2 7\n" // a corner without colour: the group's own
                   "f 1 4 5\n" // mean (1/3, 2/3, 0)
                   "g capped\nusemtl blue\nf 4 5 6\n");
    CRecordingModel m;
    ASSERT_EQ(ReadObjFile(m, dir.Path("scan.obj")), 1);
    EXPECT_TRUE(m.m_errors.empty());
    EXPECT_TRUE(m.m_infos.empty());
    // Corner 1 is red, 4 and 5 are green, which gives (1/3, 2/3, 0). Asking NearestColorIndex
    // keeps the test independent of which table entry lies closest.
    const std::string mean = ColorTable[NearestColorIndex(1 / 3.0f, 2 / 3.0f, 0)].name;
    // The faces without a colour of their own form the plain "scan" entry, listed first although
    // its face comes third. Coloured parts get a suffix even when their colour is the default Red.
    // In capped the material wins over the green corners.
    const std::vector<CGroupLook> expected{
        {"Red", "Red", "Shiny", 1},         {"scan", "Red", "Shiny", 1},
        {"scan_Red", "Red", "Shiny", 1},    {"scan_Green", "Green", "Shiny", 1},
        {"scan_" + mean, mean, "Shiny", 1}, {"capped", "Blue", "Shiny", 1},
    };
    EXPECT_EQ(Looks(m), expected);
}

namespace
{
// Twice the signed area of a triangle or outline in the xy plane.
double Area2(const std::vector<C3dPoint>& p)
{
    // The shoelace sum over the edges, with the last corner joined to the first; it is positive
    // when the corners run counterclockwise. The triangle (0, 0), (1, 0), (0, 1) gives 0 + 1 + 0 =
    // 1, twice its area of 1/2.
    double sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
    {
        const C3dPoint& a = p[i];
        const C3dPoint& b = p[(i + 1) % p.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum;
}

// Counts the edges that a ray from the point towards larger x crosses; an odd number means inside.
// j trails i by one corner and starts at the last, so the closing edge is included.
bool InsideOutline(const std::vector<C3dPoint>& outline, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++)
    {
        const C3dPoint& a = outline[i];
        const C3dPoint& b = outline[j];
        // Comparing both ends with the same strict test counts a corner at the ray's height once,
        // not twice. It also rules out level edges, so the division by b.y - a.y never meets zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}
} // namespace

// A comb of 40 corners: ten teeth along a base. Its ear-clipped triangles lie inside the
// outline, turn its way and cover exactly its area; the fan from the first corner would not.
TEST(ObjReader, ConcaveFacesAreEarClipped)
{
    std::string text;
    std::vector<std::pair<double, double>> comb;
    for (int t = 0; t < 10; ++t) // up and down each tooth, left to right along the top
    {
        comb.push_back({2.0 * t, 1});
        comb.push_back({2.0 * t, 4});
        comb.push_back({2.0 * t + 1, 4});
        comb.push_back({2.0 * t + 1, 1});
    }
    // Moves the outer feet from height 1 down to 0, which gives the comb a base one unit high. Its
    // area is 19 for the base plus 10 teeth of 3, or 49.
    comb.back() = {19, 0}; // the last tooth's foot and the first's close the base
    comb.front() = {0, 0};
    std::string face = "f";
    for (std::size_t i = 0; i < comb.size(); ++i)
    {
        text +=
            "v " + std::to_string(comb[i].first) + ' ' + std::to_string(comb[i].second) + " 0\n";
        face += ' ';
        face += std::to_string(i + 1);
    }
    CRecordingModel m;
    CTextFixture in(text + face + "\n");
    ASSERT_EQ(m.ReadObj(in), 1);
    // Taken from the model and not from comb, because the reader rescales coordinates and the
    // triangles must be measured in the same units.
    std::vector<C3dPoint> outline;
    for (int i = 0; i < m.VertexCount(); ++i)
        outline.push_back(*m.m_vertices.GetAt(i));
    ASSERT_EQ(outline.size(), 40u);
    const C3dGroup* group = m.m_groups.GetAt(0);
    ASSERT_EQ(group->m_polygons.GetSize(), 38);
    // The sum guards against overlaps and gaps, which the checks on single triangles below cannot
    // see.
    double covered = 0;
    for (int p = 0; p < group->m_polygons.GetSize(); ++p)
    {
        const C3dPolygon* t = group->m_polygons.GetAt(p);
        ASSERT_EQ(t->GetCount(), 3);
        const std::vector<C3dPoint> corners{*t->GetVertex(0), *t->GetVertex(1), *t->GetVertex(2)};
        const double area = Area2(corners);
        // The product is positive when both turn the same way, whichever that is. The comb runs
        // clockwise, so both areas are negative here.
        EXPECT_GT(area * Area2(outline), 0) << "triangle " << p << " turns against the outline";
        covered += area;
        const C3dPoint middle = (corners[0] + corners[1] + corners[2]) / 3.0f;
        EXPECT_TRUE(InsideOutline(outline, middle.x, middle.y)) << "triangle " << p;
    }
    EXPECT_NEAR(covered, Area2(outline), 1e-4 * std::fabs(Area2(outline)));

    // A concave quadrilateral becomes two triangles; one crossing itself keeps its fan.
    CRecordingModel dart;
    // The second corner, (2, 1), bends inwards, so this face cannot stay a quad as the convex one
    // in the first test does. The star lies in its own plane, z = 1, and uses vertices 5 to 9.
    CTextFixture darts("v 0 0 0\nv 2 1 0\nv 4 0 0\nv 2 3 0\nf 1 2 3 4\n"
                       "v 0 0 1\nv 1 3 1\nv 2 0 1\nv -0.5 2 1\nv 2.5 2 1\nf 5 6 7 8 9\n");
    ASSERT_EQ(dart.ReadObj(darts), 1);
    const auto shape = Shape(dart);
    ASSERT_EQ(shape.size(), 1u);
    ASSERT_GE(shape[0].polygons.size(), 2u);
    EXPECT_EQ(shape[0].polygons[0].size(), 3u);
    EXPECT_EQ(shape[0].polygons[1].size(), 3u);
    EXPECT_EQ(shape[0].polygons.size(), 2u + 3u); // the star of five corners: three triangles
}

// A material that the libraries, all read, do not define is one notice per name, at the line of
// the first usemtl naming it that faces use.
TEST(ObjReader, AnUndefinedMaterialIsOneNoticePerNameWithItsLine)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.mtl"), "newmtl blue\nKd 0 0 1\n");
    WriteFileBytes(dir.Path("m.obj"), "mtllib m.mtl\n" + kSquare +
                                          "usemtl blue\nf 1 2 3\nusemtl rust\nf 1 3 4\n"
                                          "usemtl blue\nf 2 3 4\nusemtl rust\nf 1 2 4\n");
    CLineModel m;
    ASSERT_EQ(ReadObjFile(m, dir.Path("m.obj")), 1);
    EXPECT_EQ(m.m_infos,
              std::vector<std::string>{"8: material rust is not defined in any material library"});
}
