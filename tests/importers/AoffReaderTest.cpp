/*
 * Feeds small texts of points and polygons to ReadAoff and checks what the model holds afterwards.
 * A text is a header with the point and polygon counts, then a line per point, then a line per
 * polygon: its corner count and its corner numbers, counted from 1. The recording models keep
 * errors, notices and status lines, which the tests compare word for word. Tables run each case on
 * a fresh model: files that read, files that are refused, and files that read in part when the
 * options allow it.
 */
#include "TestSupport.h"

#include <algorithm>
#include <array>

namespace
{
using Corners = std::vector<std::array<int, 3>>;

// The stored corner numbers of every triangle, in group order.
Corners Triangles(const C3dModel& m)
{
    // Empty group and polygon slots are stepped over. The first three corners are taken and no
    // more, which is enough because this reader's polygons arrive as triangles.
    Corners corners;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m.m_groups.GetAt(g))
            for (int p = 0; p < group->m_polygons.GetSize(); ++p)
                if (const C3dPolygon* polygon = group->m_polygons.GetAt(p))
                    corners.push_back(
                        {polygon->m_index[0], polygon->m_index[1], polygon->m_index[2]});
    return corners;
}

const std::string kSquarePoints = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

// Compares whole lines: "Reading Line# 100" is not found in "Reading Line# 1000".
bool HasStatus(const CRecordingModel& m, const std::string& text)
{
    return std::find(m.m_status.begin(), m.m_status.end(), text) != m.m_status.end();
}
} // namespace

// A polygon of n corners becomes n - 2 triangles that all start at its first corner: 4 1 4 3 2
// gives (1, 4, 3) and (1, 3, 2).
TEST(AoffReader, PolygonsBecomeFans)
{
    // Six quadrilaterals, hence twelve triangles. The header's third number is 24 here and 0 in
    // other cases that hold polygons as well, so the read does not depend on it.
    const std::string cube = "8 6 24\n"
                             "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
                             "4 1 4 3 2\n4 5 6 7 8\n4 1 2 6 5\n4 2 3 7 6\n4 3 4 8 7\n4 4 1 5 8\n";
    const struct
    {
        const char* name;
        std::string text;
        int vertices;
        Corners triangles;
    } kCases[] = {
        {"cube",
         cube,
         8,
         {{1, 4, 3},
          {1, 3, 2},
          {5, 6, 7},
          {5, 7, 8},
          {1, 2, 6},
          {1, 6, 5},
          {2, 3, 7},
          {2, 7, 6},
          {3, 4, 8},
          {3, 8, 7},
          {4, 1, 5},
          {4, 5, 8}}},
        {"numbers after the count's corners are ignored",
         "4 1 0\n" + kSquarePoints + "3 1 2 3 4 5\n",
         4,
         {{1, 2, 3}}},
        {"fan of five",
         "5 1 0\n" + kSquarePoints + "0 0 5\n5 1 2 3 4 5\n",
         5,
         {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}},
        {"eight corners make six triangles",
         "8 1 0\n" + kSquarePoints + "0 0 5\n0 5 5\n5 5 5\n5 0 5\n8 1 2 3 4 5 6 7 8\n",
         8,
         {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 7}, {1, 7, 8}}},
        // Point 5 repeats point 1: both numbers name the first vertex, later points shift down.
        {"equal points share a vertex",
         "6 2 0\n" + kSquarePoints + "0 0 0\n0 0 3\n3 5 2 6\n3 1 3 4\n",
         5,
         {{1, 2, 5}, {1, 3, 4}}},
        {"a repeated point keeps the triangle",
         "4 1 0\n" + kSquarePoints + "3 1 1 2\n",
         4,
         {{1, 1, 2}}},
        {"fewer polygons than announced", "4 5 0\n" + kSquarePoints + "3 1 2 3\n", 4, {{1, 2, 3}}},
        {"lines after the announced polygons are not read",
         "4 1 0\n" + kSquarePoints + "3 1 2 3\n9 garbage\n",
         4,
         {{1, 2, 3}}},
        {"last line without line feed", "4 1 0\n" + kSquarePoints + "3 2 3 4", 4, {{2, 3, 4}}},
        {"signs and tabs", "4 1 0\n" + kSquarePoints + "\t+3\t1  +2 3\n", 4, {{1, 2, 3}}},
        {"no points, no polygons", "0 0 0\n", 0, {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadAoff(in), 1);
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(Triangles(m), c.triangles);
        // The depth must be back at 0 however the read ends; the refused files below check the
        // same.
        EXPECT_EQ(m.m_waitDepth, 0);
        // All triangles of a file share one group with a fixed name and texture. A file without
        // polygons promises nothing about groups, so it is not asked.
        if (!c.triangles.empty())
        {
            ASSERT_EQ(m.GroupCount(), 1);
            EXPECT_EQ(m.m_groups.GetAt(0)->m_name, "Red");
            EXPECT_EQ(m.m_groups.GetAt(0)->m_textureIndex, FindTextureIndex("Shiny"));
        }
    }
}

// A fault anywhere refuses the whole file: result 0, exactly one message and an empty model.
TEST(AoffReader, FaultsRejectTheFileWithTheirLine)
{
    // Lines count from 1, and a missing line is named by the number it would have had: after a
    // header and two points that is 4. In a field count mismatch, "read" includes the leading
    // count itself, so "4 1 2 3" reads 4 numbers where 5 are needed, and "4 1 2 x 4" stops at the
    // word after 3.
    const struct
    {
        const char* name;
        std::string text;
        const char* message;
    } kCases[] = {
        {"empty file", "", "Premature EOF on line 1"},
        {"points missing at the end", "3 1 0\n0 0 0\n1 0 0\n",
         "Premature EOF line# 4, expecting 3 points, got 2"},
        {"point line with two numbers", "3 1 0\n0 0 0\n1 0\n0 1 0\n3 1 2 3\n",
         "Syntax error, incorrect number of floats, line# 3"},
        {"point line with a word", "3 1 0\n0 0 0\nx 1 0\n0 1 0\n3 1 2 3\n",
         "Syntax error, incorrect number of floats, line# 3"},
        {"count 9", "4 2 0\n" + kSquarePoints + "3 1 2 3\n9 1 2 3 4 1 2 3 4 1\n",
         "Unsupported polygon count of 9 at line# 7"},
        {"count 2", "4 1 0\n" + kSquarePoints + "2 1 2\n",
         "Unsupported polygon count of 2 at line# 6"},
        {"blank polygon line", "4 2 0\n" + kSquarePoints + "3 1 2 3\n\n3 1 3 4\n",
         "Unsupported polygon count of 0 at line# 7"},
        {"polygon line shorter than its count", "4 1 0\n" + kSquarePoints + "4 1 2 3\n",
         "Field Count Mismatch(count=4, read = 4) line# 6"},
        {"word among the corners", "4 1 0\n" + kSquarePoints + "4 1 2 x 4\n",
         "Field Count Mismatch(count=4, read = 3) line# 6"},
        {"header without counts", "points\n0 0 0\n",
         "Syntax error, expecting point and polygon counts, line# 1"},
        {"negative point count", "-3 1 0\n",
         "Syntax error, expecting point and polygon counts, line# 1"},
        {"more points than memory allows", "2000000000 1 0\n0 0 0\n",
         "Out of Memory: cannot hold 2000000000 points, line# 1"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadAoff(in), 0);
        EXPECT_EQ(m.m_errors, std::vector<std::string>{c.message});
        EXPECT_EQ(m.VertexCount(), 0);
        EXPECT_EQ(m.GroupCount(), 0);
        EXPECT_EQ(m.m_waitDepth, 0);
    }
}

TEST(AoffReader, LongLinesAreWholeAndLinesAreCounted)
{
    // 1500 characters: the spaces after the numbers belong to the same point line.
    const std::string longLine = "0 0 0" + std::string(1495, ' ') + "\n";
    {
        // Were the long line read in pieces, its blank rest would pass for a point line without
        // numbers and the file would be refused.
        CRecordingModel m;
        CTextFixture in("3 1 0\n" + longLine + "1 0 0\n0 1 0\n3 1 2 3\n");
        EXPECT_EQ(m.ReadAoff(in), 1);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.PolygonCount(), 1);
    }
    std::string text = "150 50 0\n";
    for (int i = 0; i < 150; ++i)
        text += std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    // Uses each point once, the last triangle being 148 149 150.
    for (int i = 0; i < 50; ++i)
        text += "3 " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
                std::to_string(3 * i + 3) + "\n";
    CRecordingModel m;
    CTextFixture in(text);
    EXPECT_EQ(m.ReadAoff(in), 1);
    EXPECT_EQ(m.PolygonCount(), 50);
    EXPECT_TRUE(HasStatus(m, "Reading Line# 100")); // a point line
    EXPECT_TRUE(HasStatus(m, "Reading Line# 200")); // a polygon line
    EXPECT_EQ(std::count_if(m.m_status.begin(), m.m_status.end(),
                            [](const std::string& s) { return s.rfind("Reading Line# ", 0) == 0; }),
              2);
}

// A point number outside 1 to P, or a point that is not finite, would leave a corner naming
// no vertex, which writers once wrote as an index of their own ("f 1 2 -1"): the file is
// refused at the first, as at every other error; read partially, those polygons are left out
// and counted.
TEST(AoffReader, PointsTheFileDoesNotHaveOrThatAreNotFinite)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* error;
        const char* notice; // reading partially
        Corners triangles;  // reading partially
    } kCases[] = {
        {"past the points",
         "3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 1 2 9\n3 1 2 3\n",
         "5: polygon 1 names point 9, but there are 3",
         "0: 1 polygon left out: it names points the file does not have",
         {{1, 2, 3}}},
        {"zero and negative",
         "3 3 0\n0 0 0\n1 0 0\n0 1 0\n3 1 2 3\n3 0 1 2\n4 1 2 3 -1\n",
         "6: polygon 2 names point 0, but there are 3",
         "0: 2 polygons left out: they name points the file does not have",
         {{1, 2, 3}}},
        {"infinite",
         "4 2 0\n0 0 0\n1 0 0\n0 1 0\ninf 0 1\n3 1 2 4\n3 1 2 3\n",
         "5: vertex 4 is not a finite number",
         "0: 1 polygon left out: 1 vertex is not a finite number",
         {{1, 2, 3}}},
        {"past the float range",
         "4 1 0\n0 0 0\n1 0 0\n0 1 0\n0 -1e39 1\n3 1 2 3\n",
         "5: vertex 4 is not a finite number",
         "0: 1 vertex is not a finite number, used by no polygon",
         {{1, 2, 3}}},
        {"not a number",
         "4 1 0\n0 0 0\nnan 0 0\n0 1 0\n0 0 1\n3 1 3 4\n",
         "3: vertex 2 is not a finite number",
         "0: 1 vertex is not a finite number, used by no polygon",
         {{1, 2, 3}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        {
            // With the options untouched the first fault ends the read.
            CLineModel m;
            CTextFixture in(c.text);
            EXPECT_EQ(m.ReadAoff(in), 0);
            EXPECT_EQ(m.m_errors, std::vector<std::string>{c.error});
            EXPECT_EQ(m.VertexCount(), 0);
            EXPECT_EQ(m.m_waitDepth, 0);
        }
        CLineModel m;
        m.m_readOptions.partialRead = 1;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadAoff(in), 1);
        // A partial read that left something out still succeeds: it gives a notice, not an error.
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.m_infos, std::vector<std::string>{c.notice});
        EXPECT_EQ(Triangles(m), c.triangles);
    }
}

TEST(AoffReader, EveryPrefixOfARealFileReadsOrRejects)
{
    MW_SKIP_WITHOUT_CORPUS();
    const std::string bytes = ReadFileBytes(CorpusPath("geo/Cube.geo"));
    // An empty text would leave the loop with nothing but the empty prefix to try.
    ASSERT_FALSE(bytes.empty());
    for (std::size_t n = 0; n <= bytes.size(); ++n)
    {
        CRecordingModel m;
        CTextFixture in(bytes.substr(0, n));
        const int result = m.ReadAoff(in);
        // Both results are allowed, as a cut between polygon lines merely leaves fewer than
        // announced. What may not happen is a refusal that leaves vertices behind, or one without
        // its single message.
        ASSERT_TRUE(result == 1 || (result == 0 && m.VertexCount() == 0)) << "cut at " << n;
        ASSERT_EQ(m.m_errors.size(), result == 1 ? 0u : 1u) << "cut at " << n;
    }
}
