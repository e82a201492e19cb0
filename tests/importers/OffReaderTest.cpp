/*
 * Runs OFF texts through ReadOff on a recording model. The first test checks how headers, colours
 * and faces turn into vertices, polygons and named groups; the second checks that a faulty text
 * gives one message with its line. In both, the text comes from a fixture and the path is passed
 * beside it, where it serves to name the group of faces without colour.
 */
#include "TestSupport.h"

#include <string>
#include <vector>

namespace
{
// Without directory and extension this gives the group name chair_0001 that the uncoloured cases
// expect.
const char* const kPath = "/models/chair_0001.off";

// Corners 0 to 3 are the bottom of the cube and 4 to 7 the top; OFF counts vertices from 0.
const std::string kCubeCorners = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n";
const std::string kCubeFaces = "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
} // namespace

TEST(OffReader, HeadersColoursCommentsAndFaces)
{
    const struct
    {
        const char* name;
        std::string text;
        // The count after merging: four vertex lines give three here when -0 0 0 repeats 0 0 0,
        // while points only 5e-7 apart stay separate.
        int vertices;
        // A face of 7 corners appears as 7 - 2 = 5 triangles, the concave one of 5 as three, and a
        // face of two corners not at all.
        std::vector<int> corners; // per polygon, in order
        // Names and polygon counts in model order. In the coloured cube the bottom is all red and
        // the top all blue, while each side has two corners of both, a mean of (0.5, 0, 0.5),
        // which lands on DarkPurple.
        std::vector<std::pair<std::string, int>> groups;
    } kCases[] = {
        {"a cube",
         "OFF\n8 6 12\n" + kCubeCorners + kCubeFaces,
         8,
         {4, 4, 4, 4, 4, 4},
         {{"chair_0001", 6}}},
        {"the counts glued to the keyword, as a dataset has them",
         "OFF8 6 12\n" + kCubeCorners + kCubeFaces,
         8,
         {4, 4, 4, 4, 4, 4},
         {{"chair_0001", 6}}},
        {"no keyword",
         "8 6 0\n" + kCubeCorners + kCubeFaces,
         8,
         {4, 4, 4, 4, 4, 4},
         {{"chair_0001", 6}}},
        {"a coloured cube: corner colours in 0..255 and with alpha, by the faces' means",
         "COFF\n8 6 12\n0 0 0 255 0 0 255\n1 0 0 255 0 0 255\n1 1 0 255 0 0 255\n"
         "0 1 0 255 0 0 255\n0 0 1 0 0 255 255\n1 0 1 0 0 255 255\n1 1 1 0 0 255 255\n"
         "0 1 1 0 0 255 255\n" +
             kCubeFaces,
         8,
         {4, 4, 4, 4, 4, 4},
         {{"Red", 1}, {"Blue", 1}, {"DarkPurple", 4}}},
        {"float corner colours after normals",
         "CNOFF\n3 1 0\n0 0 0 0 0 1 0 1 0\n1 0 0 0 0 1 0 1 0\n0 1 0 0 0 1 0 1 0\n3 0 1 2\n",
         3,
         {3},
         {{"Green", 1}}},
        {"comments, blank lines and a face of 7 corners in its own colour",
         "# made by hand\nOFF # keyword\n\n7 1 0 # counts\n1 0 0\n0.62 0.78 0\n-0.22 0.97 0\n"
         "-0.9 0.43 0\n  # between vertices\n-0.9 -0.43 0\n-0.22 -0.97 0\n0.62 -0.78 0\n"
         "7 0 1 2 3 4 5 6 0 0 1 1\n",
         7,
         {3, 3, 3, 3, 3},
         {{"Blue", 5}}},
        {"a concave face is ear-clipped and faces of two corners add nothing",
         "OFF\n5 2 0\n2 2 0\n0 2 0\n0 0 0\n1 1 0\n2 0 0\n5 0 1 2 3 4\n2 0 1\n",
         5,
         {3, 3, 3},
         {{"chair_0001", 3}}},
        {"corners merge only where the numbers are the same, -0 as 0",
         "OFF\n4 2 0\n0 0 0\n5e-7 0 0\n0 5e-7 0\n-0 0 0\n3 0 1 2\n3 3 1 2\n",
         3,
         {3, 3},
         {{"chair_0001", 2}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadOff(in, kPath), 1);
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.VertexCount(), c.vertices);
        std::vector<int> corners;
        // Must stop the test on a mismatch, since the loop indexes c.groups by the model's group
        // number.
        ASSERT_EQ(m.GroupCount(), static_cast<int>(c.groups.size()));
        for (int g = 0; g < m.GroupCount(); ++g)
        {
            const C3dGroup* group = m.m_groups.GetAt(g);
            EXPECT_EQ(group->m_name, c.groups[g].first);
            EXPECT_EQ(group->m_polygons.GetSize(), c.groups[g].second);
            for (int p = 0; p < group->m_polygons.GetSize(); ++p)
                corners.push_back(group->m_polygons.GetAt(p)->GetCount());
        }
        EXPECT_EQ(corners, c.corners);
    }
}

TEST(OffReader, BadFilesAreReportedOnceWithTheirLine)
{
    const std::string triangle = "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const struct
    {
        const char* name;
        std::string text;
        // Starts with the line number, or 0 where the fault belongs to no single line. "face 1"
        // counts from 0 and is the second face, whereas "face 2 of the 2" counts from 1.
        const char* error;
        // Faces read before the fault stay in the model, unlike with ReadObj, which leaves it
        // empty. The cases built on the triangle therefore expect 1.
        long polygons;
    } kCases[] = {
        {"a corner past the last vertex", triangle + "3 0 1 3\n",
         "7: face 1 names vertex 3, but the file has 3 (0 to 2)", 1},
        {"the file ends early", triangle,
         "6: the file ends in face 2 of the 2 its counts line "
         "declares",
         1},
        {"a vertex short of numbers", "OFF\n3 1 0\n0 0 0\n1 0\n",
         "4: vertex 1 needs 3 "
         "numbers, the line has 2",
         0},
        {"not a number", "OFF\n3 1 0\n0 0 0\n1 zero 0\n", "4: vertex 1: \"zero\" is not a number",
         0},
        {"a face with more corners than its line", triangle + "5 0 1 2\n",
         "7: face 1: \"5\" corners, and the line has 3", 1},
        {"four dimensions", "4OFF\n1 0 0\n0 0 0 0\n",
         "1: 4OFF: only three-dimensional OFF files are read", 0},
        {"binary", "OFF BINARY\n", "1: binary OFF files are not read", 0},
        {"no counts", "OFF\nx y z\n", "2: the counts line needs the numbers of vertices and faces",
         0},
        {"counts larger than the file", "OFF\n4000000000 1 0\n0 0 0\n",
         "2: 4000000000 vertices are more than a model holds", 0},
        {"vertices without faces", "OFF\n1 0 0\n0 0 0\n",
         "0: 1 vertices and no faces: there is nothing to convert", 0},
        {"not finite", "OFF\n3 1 0\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n",
         "4: vertex 1 is not a finite number", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CLineModel m;
        CTextFixture in(c.text);
        // The result is not compared here; the message and the polygon count decide.
        m.ReadOff(in, kPath);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], c.error);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
    }
}
