/*
 * Covers two plain triangle formats, ReadRaw with one triangle or group name to a line and
 * ReadTpoly with a count before each triangle. Tables of short texts are read into new models, and
 * the counts of vertices, polygons and groups are compared with the expected ones. Further tests
 * look at long lines, at lines that begin with a colour, and at a triangle with a coordinate
 * missing.
 */
#include "TestSupport.h"

TEST(RawReader, LinesAndGroups)
{
    const std::string tri = "0 0 0 1 0 0 0 1 0\n";
    // A line starts a triangle if its first character after white space is a digit or a minus;
    // with a plus or a point it is a name, and "+1 0 0 ..." selects the group "+1". Eight numbers
    // are too few, so that line is skipped without a message. Equal corners share one vertex,
    // which is why the same triangle twice gives 3 vertices and 2 polygons.
    const struct
    {
        const char* name;
        std::string text;
        int vertices, polygons;
        std::vector<std::pair<std::string, int>> groups;
    } kCases[] = {
        {"same line twice merges corners", tri + tri, 3, 2, {{"Red", 2}}},
        {"two equal corners are dropped", "0 0 0 0 0 0 1 1 1\n" + tri, 3, 1, {{"Red", 1}}},
        {"last line without line feed", "0 0 0 1 0 0 0 1 0", 3, 1, {{"Red", 1}}},
        {"words and quoted names",
         "wing\n" + tri + "\"left wing\"\n1 1 1 2 1 1 1 2 1\n2 2 2 3 2 2 2 3 2\n",
         9,
         3,
         {{"wing", 1}, {"left wing", 2}}},
        {"open quote takes the rest with the line feed", "\"open\n" + tri, 3, 1, {{"open\n", 1}}},
        {"empty line selects the empty name", "\n" + tri, 3, 1, {{"", 1}}},
        {"plus or point starts a name", "+1 0 0 1 0 0 0 1 0\n" + tri, 3, 1, {{"+1", 1}}},
        {"point starts a name", ".5 0 0 1 0 0 0 1 0\n" + tri, 3, 1, {{".5", 1}}},
        {"short number line is skipped", "0 0 0 1 0 0 0 1\n" + tri, 3, 1, {{"Red", 1}}},
        {"leading white space before numbers", "  \t-1 0 0 1 0 0 0 1 0\n", 3, 1, {{"Red", 1}}},
        {"name cut to 79 characters",
         std::string(100, 'n') + "\n" + tri,
         3,
         1,
         {{std::string(79, 'n'), 1}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadRaw(in), 1);
        EXPECT_EQ(m.VertexCount(), c.vertices);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        // The count also shows that the starting group Red is gone when nothing went into it: the
        // case with two names expects two groups, not three.
        EXPECT_EQ(m.GroupCount(), static_cast<int>(c.groups.size()));
        for (const auto& [name, count] : c.groups)
        {
            const C3dGroup* g = FindGroup(m, name);
            // Fatal because the checks below read through the pointer.
            ASSERT_NE(g, nullptr) << name;
            EXPECT_EQ(g->m_polygons.GetSize(), count) << name;
            EXPECT_EQ(g->m_colorIndex, 96);
            EXPECT_EQ(g->m_textureIndex, 5);
        }
        EXPECT_TRUE(m.m_errors.empty());
    }
}

TEST(RawReader, LongLinesAreWholeAndCountedForStatus)
{
    // A 1500-character name line is one line and one name.
    std::string text = std::string(1500, 'a') + "\n";
    // The last coordinate changes from line to line, so no two triangles are the same. With the
    // name line there are 251 lines, and progress is due at 100 and 200.
    for (int i = 0; i < 250; ++i)
        text += "0 0 0 1 0 0 0 1 " + std::to_string(i + 1) + "\n";
    CRecordingModel m;
    CTextFixture in(text);
    m.ReadRaw(in);
    EXPECT_EQ(m.PolygonCount(), 250);
    ASSERT_EQ(m.GroupCount(), 1);
    EXPECT_EQ(m.m_groups.GetAt(0)->m_name, std::string(79, 'a'));
    std::vector<std::string> lines;
    for (const std::string& s : m.m_status)
        if (s.rfind("Reading Line# ", 0) == 0)
            lines.push_back(s);
    EXPECT_EQ(lines, (std::vector<std::string>{"Reading Line# 100", "Reading Line# 200"}));
}

// Twelve numbers: a colour, then the triangle. Before any group-name line the colour picks
// the group; after one, the named group holds the triangle whatever its colour.
TEST(RawReader, ColouredLines)
{
    const std::string blue = "0 0 1  0 0 0  4 0 0  0 4 0\n";
    const std::string tri = "5 5 5 6 5 5 5 6 5\n";
    // Red picks the group that is there from the start, so no second one is made for it. With
    // thirteen numbers the line is plain again: the first nine are the triangle and the rest are
    // ignored.
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, int>> groups;
    } kCases[] = {
        {"a colour picks its group", blue, {{"Blue", 1}}},
        {"red picks the starting group", "1 0 0 " + tri, {{"Red", 1}}},
        {"a plain line after a coloured one goes to the starting group",
         blue + tri,
         {{"Red", 1}, {"Blue", 1}}},
        {"under a group name the colour picks nothing", "wing\n" + blue, {{"wing", 1}}},
        {"thirteen numbers are a plain line", "0 0 0 1 0 0 0 1 0 7 7 7 7\n", {{"Red", 1}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        ASSERT_EQ(m.ReadRaw(in), 1);
        ASSERT_EQ(m.GroupCount(), static_cast<int>(c.groups.size()));
        for (const auto& [name, count] : c.groups)
        {
            const C3dGroup* g = FindGroup(m, name);
            ASSERT_NE(g, nullptr) << name;
            EXPECT_EQ(g->m_polygons.GetSize(), count) << name;
            // A group made for a colour carries that colour's name, while wing keeps the starting
            // colour even though its line asks for blue.
            EXPECT_EQ(ColorTable[g->m_colorIndex].name, name == "wing" ? "Red" : name);
            EXPECT_EQ(g->m_textureIndex, FindTextureIndex("Shiny"));
        }
    }

    // The corners are the last nine numbers: a right angle with sides of 4, not the colour
    // taken as a corner.
    CRecordingModel m;
    CTextFixture in(blue);
    ASSERT_EQ(m.ReadRaw(in), 1);
    ASSERT_EQ(m.PolygonCount(), 1);
    const C3dPolygon* t = m.m_groups.GetAt(0)->m_polygons.GetAt(0);
    // Differences between corners are compared because the model moves and scales the points. Had
    // the colour 0 0 1 been read as the first corner, the side from a to b would be 1 long and not
    // 4.
    const C3dPoint a = *t->GetVertex(0), b = *t->GetVertex(1), d = *t->GetVertex(2);
    const float scale = m.m_outputScale;
    EXPECT_NEAR(Length(b - a) * scale, 4.0f, 1e-4f);
    EXPECT_NEAR(Length(d - a) * scale, 4.0f, 1e-4f);
    EXPECT_NEAR(Dot(b - a, d - a), 0.0f, 1e-6f);
    EXPECT_NEAR((b - a).x * scale, 4.0f, 1e-4f);
    EXPECT_NEAR((d - a).y * scale, 4.0f, 1e-4f);
}

// The text is read as a stream of numbers, so line ends do not matter. A count other than 3, or a
// word where a count is due, ends the read; the triangles before it stay and the result is still 1
// without a message.
TEST(TpolyReader, CountsAndEnds)
{
    const std::string tri = "3\n0 0 0\n1 0 0\n0 1 0\n";
    const struct
    {
        const char* name;
        std::string text;
        int polygons;
    } kCases[] = {
        {"two triangles", tri + "3 0 0 1 1 0 1 0 1 1\n", 2},
        {"trailing line feeds add nothing", tri + "\n\n", 1},
        {"count 4 ends the read", tri + "4\n1 1 1\n", 1},
        {"numbers may share a line", "3 0 0 0 1 0 0 0 1 0 3 5 5 5 6 5 5 5 6 5", 2},
        {"empty file", "", 0},
        {"garbage ends the read", tri + "x", 1},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadTpoly(in), 1);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        EXPECT_TRUE(m.m_errors.empty());
    }
}

TEST(TpolyReader, AMissingCoordinateKeepsThePreviousValue)
{
    CRecordingModel m;
    m.m_outputScale = 1;
    // The x stands where the ninth coordinate is due and not where a count is, so the triangle
    // already begun is still added. Its corners equal those of the first, which leaves 3 vertices.
    CTextFixture in("3 0 0 0 4 0 0 0 4 0\n3 0 0 0 4 0 0 0 4 x");
    m.ReadTpoly(in);
    EXPECT_EQ(m.PolygonCount(), 2); // the second reuses (0, 4, 0) for its third corner
    EXPECT_EQ(m.VertexCount(), 3);
}
