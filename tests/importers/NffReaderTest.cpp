/*
 * Reads NFF text into a recording model and checks the groups, vertices, errors and status
 * messages that ReadNff leaves there. Shape reduces a model to comparable groups, while
 * GroupPoints and TurnedOneWay measure tessellated solids by their geometry. Two dialects are
 * covered, and they treat faults differently: in the first, a bad or missing number quietly ends
 * the read with success, while in the object dialect it ends with 0 and one message naming the
 * line. What was read before the stop stays in the model in both.
 */
#include "TestSupport.h"

#include <algorithm>
#include <array>

namespace
{
// The part of a group that the tests compare. A triangle holds vertex numbers counted from 1, and
// the defaulted comparison covers all four members, so texture and smoothing must match too.
struct CGroupShape
{
    std::string name;
    std::vector<std::array<int, 3>> triangles;
    bool smooth = false;
    short texture = 0;
    bool operator==(const CGroupShape&) const = default;
};

// GoogleTest prints a group through this when a comparison fails, for example as "Red texture 0
// smooth: (1,2,3)".
std::ostream& operator<<(std::ostream& out, const CGroupShape& g)
{
    out << g.name << " texture " << g.texture << (g.smooth ? " smooth:" : ":");
    for (const auto& t : g.triangles)
        out << " (" << t[0] << "," << t[1] << "," << t[2] << ")";
    return out;
}

// Skips empty slots in both arrays and takes the first three corners of each polygon. A polygon
// kept with four corners therefore looks like a triangle here, and tests that expect one check
// GetCount as well.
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

// The texture expected on the starting group Red and on the object dialect's groups; groups begun
// by a fill of another colour expect 0.
const short kShiny = FindTextureIndex("Shiny");
const std::string kTriangle = "p 3\n0 0 0\n1 0 0\n0 1 0\n";
const std::string kOther = "p 3\n5 5 5\n6 5 5\n5 6 5\n"; // three new vertices
const std::string kView = "v\nfrom 0 3 10\nat 0 0 0\nup 0 1 0\nangle 60\nhither 0\n"
                          "resolution 640 480\n";
} // namespace

TEST(NffReader, PolygonsPatchesAndFills)
{
    // Each text is a whole file in the first dialect. In the case of the blank line after a
    // comment, "p 3" is the line dropped, so the coordinates that follow are unrecognised lines
    // and the triangle after the second comment gets vertices 1 to 3.
    const struct
    {
        const char* name;
        std::string text;
        // Counts vertices stored before a read broke off as well. With "6 5 x" the corner 5 5 5 is
        // already in the model as the fourth vertex, though its polygon is never made.
        int vertices;
        // Groups stand in the order in which they first received a polygon. A fill ahead of the
        // first polygon leaves no empty Red behind, and a return to pure red goes back to the
        // first group instead of adding another.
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
         "# scene\n" + kView + "b 0.1 0.2 0.3\nl 1 2 3\n" + kTriangle,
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
        {"a file name after the fill numbers is no entity, even one starting with c",
         "f 0 0 1 0.5 0.5 45 0 1 cantfindme.png\n" + kTriangle,
         3,
         {{"Blue", {{1, 2, 3}}, false, 0}}},
        {"a fill of three or five numbers gives its colour",
         "f 0 0 1\n" + kTriangle + "f 0 1 0 1 1\n" + kOther,
         6,
         {{"Blue", {{1, 2, 3}}, false, 0}, {"Green", {{4, 5, 6}}, false, 0}}},
        {"a fill of five numbers and a file name",
         "f 0 0 1 1 1 earth.jpg\n" + kTriangle,
         3,
         {{"Blue", {{1, 2, 3}}, false, 0}}},
        {"a fill of two numbers ends the read", "f 1 0\n" + kTriangle, 0, {}},
        {"empty file", "", 0, {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        // The result is 1 for the texts that break off too, and no error is recorded.
        EXPECT_EQ(m.ReadNff(in), 1);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(Shape(m), c.groups);
        // The wait depth must be back at 0 however the read ended.
        EXPECT_EQ(m.m_waitDepth, 0);
    }
}

TEST(NffReader, CountsLinesForStatus)
{
    // Returns just the line count messages among the status texts; rfind with position 0 matches
    // only at the start of the string.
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
    // The 100 lines take the counter from 1 to 101, so it passes 100 once and the message must
    // appear exactly once.
    for (int i = 0; i < 25; ++i) // 100 lines, the counter starting at 1
        triangles += "p 3\n" + std::to_string(i) + " 0 0\n1 " + std::to_string(i) + " 0\n0 1 " +
                     std::to_string(i) + "\n";
    // With the counter starting at 1, 99 comment lines bring it to exactly 100. Each is 7 bytes
    // long, so the substr calls below cut after whole lines.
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
    // More than a signed 16-bit number can hold, which ends at 32,767. The pair i % 200 and i /
    // 200 differs for every i, so no corners are shared and the vertex count equals n.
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
    // The fan over n corners has n - 2 triangles, so the last is at index n - 3 and joins the
    // first corner to the last two.
    const C3dPolygon* last = m.m_groups.GetAt(0)->m_polygons.GetAt(n - 3);
    EXPECT_EQ(last->m_index[0], 1);
    EXPECT_EQ(last->m_index[1], n - 1);
    EXPECT_EQ(last->m_index[2], n);
}

TEST(NffReader, UnusualNumbersFollowScanf)
{
    // Hexadecimal and a cut exponent are numbers to scanf; "0x" alone is not.
    CRecordingModel m;
    // 0x1p1 reads as 2 and 1e as 1, which gives two triangles with no corner in common and so 6
    // vertices. The third polygon fails at its first number and ends the read before it adds
    // anything.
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
        // The cut runs from the empty file to the whole one, so it falls inside every number,
        // keyword and line end. None of these may give an error, since an early end is a normal
        // end in this dialect.
        for (std::size_t n = 0; n <= bytes.size(); ++n)
        {
            CRecordingModel m;
            CTextFixture in(bytes.substr(0, n));
            ASSERT_EQ(m.ReadNff(in), 1) << file << " cut at " << n;
            ASSERT_TRUE(m.m_errors.empty());
        }
    }
}

namespace
{
struct CPointSet
{
    C3dPoint mean;
    std::vector<C3dPoint> points;
};

// The distinct vertices the group's triangles use, with their mean.
CPointSet GroupPoints(const C3dGroup& group)
{
    // Vertices are told apart by their number, not by their position. The group needs at least one
    // polygon and no empty slots: polygons are used without a null check, and the mean divides by
    // the number of points.
    CPointSet set;
    std::vector<int> seen;
    for (int p = 0; p < group.m_polygons.GetSize(); ++p)
        for (int k = 0; k < 3; ++k)
        {
            const C3dPolygon* polygon = group.m_polygons.GetAt(p);
            if (std::find(seen.begin(), seen.end(), polygon->m_index[k]) != seen.end())
                continue;
            seen.push_back(polygon->m_index[k]);
            set.points.push_back(*polygon->GetVertex(k));
        }
    C3dPoint sum;
    for (const C3dPoint& q : set.points)
        sum = sum + q;
    set.mean = sum / static_cast<float>(set.points.size());
    return set;
}

// Every triangle's normal points to the same side of the point (inwards or outwards alike).
bool TurnedOneWay(const C3dGroup& group, const C3dPoint& centre)
{
    // Compares each normal with the direction from the centre to the triangle's middle, so the
    // point must lie inside the shape. It tells whether the winding is consistent, not which way
    // it faces; a product of 0 counts as inwards, and an empty group passes.
    int outwards = 0, inwards = 0;
    for (int p = 0; p < group.m_polygons.GetSize(); ++p)
    {
        const C3dPolygon* polygon = group.m_polygons.GetAt(p);
        const C3dPoint middle =
            (*polygon->GetVertex(0) + *polygon->GetVertex(1) + *polygon->GetVertex(2)) / 3.0f;
        (Dot(polygon->GetNormal(), middle - centre) > 0 ? outwards : inwards) += 1;
    }
    return outwards == 0 || inwards == 0;
}
} // namespace

// One sphere and one cone, each in its fill's group: the sphere's points all lie at one
// distance from its centre, the cone's on two circles whose radii and spacing are the file's.
TEST(NffReader, SpheresAndConesAreTessellated)
{
    // The file's sizes are checked further down only as ratios to one another, so the test does
    // not depend on the scale or position the model ends up with.
    const std::string text = "f 0 0 1 1 0 0 0 0\ns 10 0 0 2\n"
                             "f 0 1 0 1 0 0 0 0\nc\n0 0 0 1\n0 0 4 0.5\n";
    CRecordingModel m;
    CTextFixture in(text);
    ASSERT_EQ(m.ReadNff(in), 1);
    EXPECT_TRUE(m.m_errors.empty());
    const C3dGroup* sphere = FindGroup(m, "Blue");
    const C3dGroup* cone = FindGroup(m, "Green");
    ASSERT_TRUE(sphere && cone);
    // The two pole rows give 16 triangles each and the six rows between them 32 each: 32 + 192 =
    // 224.
    EXPECT_EQ(sphere->m_polygons.GetSize(), 224); // 16 columns, 8 rows, one triangle at the poles
    EXPECT_EQ(cone->m_polygons.GetSize(), 32);    // an open side of 16 quadrilaterals

    const CPointSet ball = GroupPoints(*sphere);
    // Seven rings of 16 points lie between the two poles, which are single shared vertices: 114
    // points in all.
    EXPECT_EQ(ball.points.size(), 16u * 7 + 2);
    const float r = Length(ball.points[0] - ball.mean);
    for (const C3dPoint& q : ball.points)
        EXPECT_NEAR(Length(q - ball.mean), r, 1e-4f * r);
    EXPECT_TRUE(TurnedOneWay(*sphere, ball.mean));

    // Both circles are evenly divided, so the points' mean lies halfway between their centres
    // and the wider base circle's points lie farther from it.
    const CPointSet side = GroupPoints(*cone);
    ASSERT_EQ(side.points.size(), 32u);
    float farthest = 0;
    for (const C3dPoint& q : side.points)
        farthest = std::max(farthest, Length(q - side.mean));
    std::vector<C3dPoint> rings[2]; // base, apex
    // In the file's units the mean lies 2 from both circles, so base points are sqrt(1 + 4) = 2.24
    // away and apex points sqrt(0.25 + 4) = 2.06. The ratio of 0.92 is well below the limit of
    // 0.99, while rounding cannot push a base point under it.
    for (const C3dPoint& q : side.points)
        rings[Length(q - side.mean) > farthest * 0.99f ? 0 : 1].push_back(q);
    ASSERT_EQ(rings[0].size(), 16u);
    ASSERT_EQ(rings[1].size(), 16u);
    C3dPoint centres[2];
    float radii[2];
    for (int k = 0; k < 2; ++k)
    {
        C3dPoint sum;
        for (const C3dPoint& q : rings[k])
            sum = sum + q;
        centres[k] = sum / 16.0f;
        radii[k] = Length(rings[k][0] - centres[k]);
        for (const C3dPoint& q : rings[k])
            EXPECT_NEAR(Length(q - centres[k]), radii[k], 1e-4f);
    }
    // The file gives radii of 1 and 0.5 and a distance of 4 between the centres, here measured in
    // base radii.
    EXPECT_NEAR(radii[1] / radii[0], 0.5f, 1e-4f);
    EXPECT_NEAR(Length(centres[1] - centres[0]) / radii[0], 4.0f, 1e-3f);
    // The sphere's radius against the cone's base radius: 2 against 1.
    EXPECT_NEAR(r / radii[0], 2.0f, 1e-3f);
}

TEST(NffReader, SolidSegmentsSetTheResolution)
{
    // A sphere has as many columns as segments and half as many rows: 8 segments give two pole
    // rows of 8 triangles and two rows of 16, so 48. Shapes without a surface add nothing and are
    // no error, and with 0 segments only the triangle after the solids remains.
    const struct
    {
        const char* name;
        short segments;
        std::string text;
        long triangles;
    } kCases[] = {
        {"a cone to a point has one triangle per segment", 16, "c 0 0 0 1 0 0 4 0\n", 16},
        {"a cylinder", 16, "c 0 0 0 1 0 3 0 1\n", 32},
        {"a cone whose circles share their centre has no side", 16, "c 1 1 1 1 1 1 1 2\n", 0},
        {"a sphere of 8 segments", 8, "s 0 0 0 1\n", 48},
        {"a sphere of radius 0", 16, "s 0 0 0 0\n", 0},
        {"0 segments read solids past", 0, "s 0 0 0 1\nc 0 0 0 1 0 0 4 0\n" + kTriangle, 1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        // ReadNff takes the option from the model, so it has to be set before the read.
        m.m_readOptions.nffSolidSegments = c.segments;
        CTextFixture in(c.text);
        ASSERT_EQ(m.ReadNff(in), 1);
        EXPECT_EQ(m.PolygonCount(), c.triangles);
    }
}

// The second dialect: a line "nff", a version, then objects of vertices and polygons numbered
// from 0, each polygon with an optional colour and "both".
// As tools write the second dialect: "//" comments after values, "norm" and "uv" after a
// vertex's coordinates, a material table line, attributes after a polygon's corners.
TEST(NffReader, ObjectDialectAsToolsWriteIt)
{
    CRecordingModel m;
    CTextFixture in(ReadFileBytes(MW_DATA_DIR "/nff-second-dialect-comments-attributes.nff"));
    ASSERT_EQ(m.ReadNff(in), 1);
    // The message is evaluated only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
    EXPECT_EQ(m.VertexCount(), 5);
    // Polygons in a colour other than the group's own go to a group named after both, here
    // box_Green. The first entry is a square of which Shape shows three corners; its count is
    // checked below.
    const std::vector<CGroupShape> expected{
        {"box", {{1, 2, 3}}, false, kShiny},
        {"box_Green", {{1, 2, 5}, {2, 3, 5}}, false, kShiny},
    };
    EXPECT_EQ(Shape(m), expected);
    EXPECT_EQ(m.m_groups.GetAt(0)->m_polygons.GetAt(0)->GetCount(), 4);
    EXPECT_EQ(m.m_groups.GetAt(0)->m_colorIndex, FindColorIndex("Blue"));
    EXPECT_EQ(m.m_groups.GetAt(1)->m_colorIndex, FindColorIndex("Green"));
}

TEST(NffReader, ObjectDialect)
{
    const std::string kObjects = ReadFileBytes(MW_DATA_DIR "/nff-two-objects.nff");
    CRecordingModel m;
    CTextFixture in(kObjects);
    ASSERT_EQ(m.ReadNff(in), 1);
    EXPECT_TRUE(m.m_errors.empty());
    EXPECT_EQ(m.VertexCount(), 8);
    // The square stays one polygon of four corners ("both": added once).
    const std::vector<CGroupShape> expected{
        {"floor_tile", {{1, 2, 3}}, false, kShiny},
        {"wedge", {{5, 6, 7}, {5, 8, 6}}, false, kShiny},
        {"wedge_Green", {{5, 7, 8}}, false, kShiny},
    };
    EXPECT_EQ(Shape(m), expected);
    ASSERT_EQ(m.m_groups.GetAt(0)->m_polygons.GetAt(0)->GetCount(), 4);
    EXPECT_EQ(m.m_groups.GetAt(0)->m_polygons.GetAt(0)->m_index[3], 4);
    EXPECT_EQ(m.m_groups.GetAt(0)->m_colorIndex, FindColorIndex("Blue"));
    EXPECT_EQ(m.m_groups.GetAt(1)->m_colorIndex, FindColorIndex("Red"));
    EXPECT_EQ(m.m_groups.GetAt(2)->m_colorIndex, FindColorIndex("Green"));

    // Faults end the read where they are found, with the line; what came before stays.
    const struct
    {
        const char* name;
        std::string text;
        const char* message;
        long polygons;
    } kFaults[] = {
        {"a vertex number past the object's vertices",
         "nff\nt\n3\n0 0 0\n1 0 0\n0 1 0\n2\n3 0 1 2\n3 0 1 3\n", "Bad face value, line 9", 1},
        {"a count that is no number", "nff\nt\nthree\n", "Syntax error line 3", 0},
        {"a short vertex line", "nff\nt\n3\n0 0 0\n1 0\n", "Syntax error line 5", 0},
        {"an object cut short in its vertices", "nff\nt\n3\n0 0 0\n",
         "Premature EOF line# 5, expecting 3 vertices, got 1", 0},
        {"an object cut short in its polygons", "nff\nt\n3\n0 0 0\n1 0 0\n0 1 0\n2\n3 0 1 2\n",
         "Premature EOF line# 9, expecting 2 polygons, got 1", 1},
        {"a name without its object", "nff\nversion 2.0\nt\n",
         "Premature EOF line# 4, expecting the vertex count", 0},
    };
    for (const auto& c : kFaults)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel bad;
        CTextFixture file(c.text);
        ASSERT_EQ(bad.ReadNff(file), 0);
        // Comparing the whole list also makes sure that one fault gives one message and no others
        // after it.
        EXPECT_EQ(bad.m_errors, std::vector<std::string>{c.message});
        EXPECT_EQ(bad.PolygonCount(), c.polygons);
    }
}
