#include "TestSupport.h"

#include <algorithm>
#include <array>

namespace
{
struct CGroupShape
{
    std::string name;
    std::vector<std::array<int, 3>> triangles;
    bool smooth = false;
    short texture = 0;
    bool operator==(const CGroupShape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CGroupShape& g)
{
    out << g.name << " texture " << g.texture << (g.smooth ? " smooth:" : ":");
    for (const auto& t : g.triangles)
        out << " (" << t[0] << "," << t[1] << "," << t[2] << ")";
    return out;
}

std::vector<CGroupShape> Shape(const C3dModel& m)
{
    std::vector<CGroupShape> groups;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m.m_groups.GetAt(g);
        if (!group)
            continue;
        CGroupShape shape{group->m_name, {}, group->m_smooth != 0, group->m_textureIndex};
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
            if (const C3dPolygon* polygon = group->m_polygons.GetAt(p))
                shape.triangles.push_back(
                    {polygon->m_index[0], polygon->m_index[1], polygon->m_index[2]});
        groups.push_back(shape);
    }
    return groups;
}

const short kShiny = FindTextureIndex("Shiny");
const std::string kTriangle = "p 3\n0 0 0\n1 0 0\n0 1 0\n";
const std::string kOther = "p 3\n5 5 5\n6 5 5\n5 6 5\n"; // three new vertices
const std::string kView = "v\nfrom 0 3 10\nat 0 0 0\nup 0 1 0\nangle 60\nhither 0\n"
                          "resolution 640 480\n";
} // namespace

TEST(NffReader, PolygonsPatchesAndFills)
{
    const struct
    {
        const char* name;
        std::string text;
        int vertices;
        std::vector<CGroupShape> groups;
    } kCases[] = {
        {"a triangle goes to Red", kTriangle, 3, {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"a square is a fan",
         "p 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n",
         4,
         {{"Red", {{1, 2, 3}, {1, 3, 4}}, false, kShiny}}},
        {"shared corners share vertices",
         kTriangle + "p 3\n1 0 0\n0 1 0\n1 1 0\n",
         4,
         {{"Red", {{1, 2, 3}, {2, 3, 4}}, false, kShiny}}},
        {"fills of one nearest colour share a group",
         "f 0 0 1 1 0 0 0 0\n" + kTriangle + "f 0 0 0.95 0.5 0.5 3 0 1\n" + kOther,
         6,
         {{"Blue", {{1, 2, 3}, {4, 5, 6}}, false, 0}}},
        {"pure red fill selects the starting group",
         kTriangle + "f 0 0 1 1 0 0 0 0\n" + kOther + "f 1 0 0 1 0 0 0 0\n" +
             "p 3\n9 9 9\n8 9 9\n9 8 9\n",
         9,
         {{"Red", {{1, 2, 3}, {7, 8, 9}}, false, kShiny}, {"Blue", {{4, 5, 6}}, false, 0}}},
        {"a patch smooths its group and a later polygon keeps it smooth",
         "pp 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n" + kOther,
         6,
         {{"Red", {{1, 2, 3}, {4, 5, 6}}, true, kShiny}}},
        {"count 0 ends the read",
         kTriangle + "p 0\n" + kOther,
         3,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"a short vertex line ends the read",
         kTriangle + "p 3\n5 5 5\n6 5 x\n5 6 5\n" + kOther,
         4,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"other entities leave no trace",
         "# scene\n" + kView + "b 0.1 0.2 0.3\nl 1 2 3\nc\n0 0 0 1\n0 5 0 0.5\ns 1 2 3 4\n" +
             kTriangle,
         3,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"numbers may run over lines and share them",
         "p 3 0 0 0 1 0\n0\n0 1 0\n",
         3,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"an indented entity is skipped as unrecognised",
         " " + kTriangle + kOther,
         3,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"a blank line after a comment drops the line after it",
         "# first\n\n" + kTriangle + "# second\n" + kOther,
         3,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"blank lines after an entity are skipped",
         kTriangle + "\n\n\n" + kOther,
         6,
         {{"Red", {{1, 2, 3}, {4, 5, 6}}, false, kShiny}}},
        {"text after the fill numbers is read as the next entity",
         "f 1 0 0 0.5 0.5 45 0 1 earth.jpg\n" + kTriangle,
         3,
         {{"Red", {{1, 2, 3}}, false, kShiny}}},
        {"a fill short of numbers ends the read", "f 1 0 0\n" + kTriangle, 0, {}},
        {"empty file", "", 0, {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadNff(in), 1);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(Shape(m), c.groups);
        EXPECT_EQ(m.m_waitDepth, 0);
    }
}

TEST(NffReader, CountsLinesForStatus)
{
    auto lineMessages = [](const std::string& text)
    {
        CRecordingModel m;
        CTextFixture in(text);
        m.ReadNff(in);
        std::vector<std::string> lines;
        for (const std::string& s : m.m_status)
            if (s.rfind("Reading Line# ", 0) == 0)
                lines.push_back(s);
        return lines;
    };
    std::string triangles, comments, unknown;
    for (int i = 0; i < 25; ++i) // 100 lines, the counter starting at 1
        triangles += "p 3\n" + std::to_string(i) + " 0 0\n1 " + std::to_string(i) + " 0\n0 1 " +
                     std::to_string(i) + "\n";
    for (int i = 0; i < 99; ++i)
        comments += "# note\n";
    for (int i = 0; i < 300; ++i)
        unknown += "tess 4\n";
    const std::vector<std::string> kAt100{"Reading Line# 100"};
    EXPECT_EQ(lineMessages(triangles), kAt100);
    EXPECT_EQ(lineMessages(comments), kAt100);
    EXPECT_EQ(lineMessages(kView + comments.substr(0, 93 * 7)), kAt100); // six viewpoint lines
    EXPECT_TRUE(lineMessages(unknown).empty()); // unrecognised lines are not counted
    // A count of 0 ends the read, but its line has been read and counted first.
    EXPECT_EQ(lineMessages(comments.substr(0, 98 * 7) + "p 0\n" + kTriangle), kAt100);
}

TEST(NffReader, VertexNumbersAreNotCutTo16Bits)
{
    const int n = 40000;
    std::string text = "p " + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i % 200) + " " + std::to_string(i / 200) + " " +
                std::to_string(i % 3) + "\n";
    CRecordingModel m;
    CTextFixture in(text);
    ASSERT_EQ(m.ReadNff(in), 1);
    ASSERT_EQ(m.VertexCount(), n);
    ASSERT_EQ(m.PolygonCount(), n - 2);
    const C3dPolygon* last = m.m_groups.GetAt(0)->m_polygons.GetAt(n - 3);
    EXPECT_EQ(last->m_index[0], 1);
    EXPECT_EQ(last->m_index[1], n - 1);
    EXPECT_EQ(last->m_index[2], n);
}

TEST(NffReader, UnusualNumbersFollowScanf)
{
    // Hexadecimal and a cut exponent are numbers to scanf; "0x" alone is not.
    CRecordingModel m;
    CTextFixture in("p 3\n0x1p1 0 0\n0 2 0\n0 0 2\np 3\n1e 0 0\n0 1 0\n0 0 1\n"
                    "p 3\n0x 0 0\n0 1 0\n0 0 1\n");
    ASSERT_EQ(m.ReadNff(in), 1);
    EXPECT_EQ(m.PolygonCount(), 2);
    EXPECT_EQ(m.VertexCount(), 6);
}

TEST(NffReader, EveryPrefixOfARealFileReads)
{
    MW_SKIP_WITHOUT_CORPUS();
    for (const char* file : {"nff/WithCamera.nff", "nff/spheres.nff"})
    {
        const std::string bytes = ReadFileBytes(CorpusPath(file));
        ASSERT_FALSE(bytes.empty()) << file;
        for (std::size_t n = 0; n <= bytes.size(); ++n)
        {
            CRecordingModel m;
            CTextFixture in(bytes.substr(0, n));
            ASSERT_EQ(m.ReadNff(in), 1) << file << " cut at " << n;
            ASSERT_TRUE(m.m_errors.empty());
        }
    }
}
