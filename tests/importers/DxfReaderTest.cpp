/*
 * Builds DXF drawings from small text helpers, reads them through ReadDxf and checks the groups,
 * corners, messages and counts that come out. Pair writes one code and value; Point, Face, Vertex
 * and the later Block and Insert are made of pairs, and Entities or Drawing wraps them in
 * sections. Read puts the text in a temporary file, because the reader takes a path. A read
 * centres and scales the model, so PolygonCorners turns corners back into drawing units with the
 * centre its caller works out. The tests go from plain faces through polylines, meshes and blocks
 * to binary files and outlines in tilted planes.
 */
#include "importers/DxfReader.h"

#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace
{
using Corners = std::vector<C3dPoint>;

// A pair is two lines, the code and then the value: Pair(62, "3") is "62\n3\n". Line counts in the
// tests are therefore twice the pair counts.
std::string Pair(int code, const std::string& value)
{
    return std::to_string(code) + "\n" + value + "\n";
}

// Six significant digits, with no trailing zeros: 1.0 becomes "1" and 0.5 stays "0.5".
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// y and z go under the x code plus 10 and plus 20, so Point(11, p) writes codes 11, 21 and 31.
std::string Point(int code, const C3dPoint& p)
{
    return Pair(code, Num(p.x)) + Pair(code + 10, Num(p.y)) + Pair(code + 20, Num(p.z));
}

// Repeat the third corner as the fourth to get a triangle. A colour of -1 leaves the colour pair
// out altogether, which is not the same input as writing some default number.
std::string Face(const std::string& layer, int colour, const C3dPoint& p1, const C3dPoint& p2,
                 const C3dPoint& p3, const C3dPoint& p4)
{
    std::string s = Pair(0, "3DFACE") + Pair(8, layer);
    if (colour != -1)
        s += Pair(62, std::to_string(colour));
    return s + Point(10, p1) + Point(11, p2) + Point(12, p3) + Point(13, p4);
}

// Closes the section and the file. Cases that need a file without its end cut this text or build
// the section by hand.
std::string Entities(const std::string& body)
{
    return Pair(0, "SECTION") + Pair(2, "ENTITIES") + body + Pair(0, "ENDSEC") + Pair(0, "EOF");
}

// The flags tell what kind of vertex this is: the tests pass 64 for the grid points of a mesh and
// 192 for the corners of a polyface mesh.
std::string Vertex(const C3dPoint& p, int flags)
{
    return Pair(0, "VERTEX") + Pair(8, "M") + Point(10, p) + Pair(70, std::to_string(flags));
}

// Flag 128 without 64 marks a face, not a position, so the point is a filler. The vertex numbers
// go under 71 and up; three numbers leave code 74 out, which differs from writing a 0 there.
std::string FaceRecord(const std::vector<int>& numbers)
{
    std::string s = Pair(0, "VERTEX") + Pair(8, "M") + Point(10, {}) + Pair(70, "128");
    for (std::size_t i = 0; i < numbers.size(); ++i)
        s += Pair(71 + static_cast<int>(i), std::to_string(numbers[i]));
    return s;
}

// Bit 1 of the flags closes the outline. No colour is written, so its polygons are found in the
// group "P_Red".
std::string Polyline2d(const std::vector<C3dPoint>& points, int flags = 0)
{
    std::string s =
        Pair(0, "POLYLINE") + Pair(8, "P") + Pair(66, "1") + Pair(70, std::to_string(flags));
    for (const C3dPoint& p : points)
        s += Pair(0, "VERTEX") + Pair(8, "P") + Point(10, p);
    return s + Pair(0, "SEQEND") + Pair(8, "P");
}

// An M by N mesh of grid points (m, n, m * n / 10), vertices in the file's row order.
std::string Mesh(int m, int n, int flags, bool withVertices = true)
{
    // Without vertices the 66 pair is missing as well and the text ends after the header; the
    // caller decides what follows it.
    std::string s = Pair(0, "POLYLINE") + Pair(8, "M");
    if (withVertices)
        s += Pair(66, "1");
    s +=
        Pair(70, std::to_string(flags)) + Pair(71, std::to_string(m)) + Pair(72, std::to_string(n));
    if (!withVertices)
        return s;
    // Point (i, j) is vertex i * n + j of the list. All positions differ, so none are merged and a
    // 3 by 4 mesh keeps 12 vertices.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            s += Vertex({float(i), float(j), float(i * j) / 10.0f}, 64);
    return s + Pair(0, "SEQEND") + Pair(8, "M");
}

void Read(CRecordingModel& m, const std::string& text)
{
    CTempDir dir;
    const std::string path = dir.Path("in.dxf");
    WriteFileBytes(path, text);
    // The model may hold errors from an earlier read, so the result is judged by whether this read
    // added one.
    const std::size_t errors = m.m_errors.size();
    const int read = m.ReadDxf(path.c_str());
    EXPECT_EQ(read, m.m_errors.size() == errors ? 1 : 0); // failed: reported
}

// The map sorts by name, so the order in which groups were made does not matter. A group without
// polygons would show up with size 0, hence an expected empty map means no groups at all.
std::map<std::string, int> GroupSizes(const C3dModel& m)
{
    std::map<std::string, int> sizes;
    for (int i = 0; i < m.m_groups.GetSize(); ++i)
        if (const C3dGroup* g = m.m_groups.GetAt(i))
            sizes[g->m_name] = g->m_polygons.GetSize();
    return sizes;
}

// The corners of every polygon of a group in the file's units: every read centres the model
// on its range midpoint and divides by m_outputScale.
std::vector<Corners> PolygonCorners(const C3dModel& m, const C3dGroup& g, const C3dPoint& centre)
{
    // The centre is the midpoint of the whole model's range, not of this group's. With a scale s
    // and a centre at x = 3, a stored x of 0 comes back as 3.
    std::vector<Corners> result;
    for (int i = 0; i < g.m_polygons.GetSize(); ++i)
    {
        const C3dPolygon* p = g.m_polygons.GetAt(i);
        Corners corners;
        for (int c = 0; c < p->GetCount(); ++c)
        {
            const C3dVertex* v = p->GetVertex(c);
            const float s = static_cast<float>(m.m_outputScale);
            corners.push_back({v->x * s + centre.x, v->y * s + centre.y, v->z * s + centre.z});
        }
        result.push_back(corners);
    }
    return result;
}

// Order counts: the same triangle starting at another corner fails. A wrong number of corners
// leaves this helper early, before the indexing, but the calling test goes on.
void ExpectCorners(const Corners& actual, const Corners& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5) << "corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5) << "corner " << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-5) << "corner " << i;
    }
}

// Counts the lines that begin with the prefix, so a test can leave out the part that varies.
int CountStatus(const CRecordingModel& m, const std::string& prefix)
{
    return static_cast<int>(std::count_if(m.m_status.begin(), m.m_status.end(),
                                          [&](const std::string& s)
                                          { return s.rfind(prefix, 0) == 0; }));
}

// The unit square in outline order; kA to kC is the diagonal along which a face is split.
const C3dPoint kA(0, 0, 0), kB(1, 0, 0), kC(1, 1, 0), kD(0, 1, 0);
const C3dPoint kUp(0, 0, 1);

// Works on a copy. The default height equals the extrusion the reader uses when the options are
// left alone.
C3dPoint Up(C3dPoint p, float h = 1.0f)
{
    p.z += h;
    return p;
}
} // namespace

// A group's name is the cleaned layer, an underscore and the colour: "WALL-1.A" with colour 1
// gives "WALL_1_A_Red". Since cleaning comes first, layers "A-B" and "A_B" end in one group. A
// quadrilateral counts as two triangles; one whose last two corners are equal counts as one, and a
// face with no area makes no group.
TEST(DxfReader, FacesLandInLayerColourGroups)
{
    const struct
    {
        const char* name;
        std::string body;
        std::map<std::string, int> groups;
    } kCases[] = {
        {"triangular face", Face("A", 3, kA, kB, kC, kC), {{"A_Green", 1}}},
        {"quadrilateral face", Face("A", 3, kA, kB, kC, kD), {{"A_Green", 2}}},
        {"layer cleaned", Face("WALL-1.A", 1, kA, kB, kC, kC), {{"WALL_1_A_Red", 1}}},
        {"digit layer", Face("0", 5, kA, kB, kC, kC), {{"Layer0_Blue", 1}}},
        {"no colour number is red", Face("A", -1, kA, kB, kC, kC), {{"A_Red", 1}}},
        {"BYLAYER is red", Face("A", 256, kA, kB, kC, kC), {{"A_Red", 1}}},
        {"same layer and colour share a group",
         Face("A", 3, kA, kB, kC, kC) + Face("A", 3, kA, kC, kD, kD),
         {{"A_Green", 2}}},
        {"cleaned layers meet",
         Face("A-B", 3, kA, kB, kC, kC) + Face("A_B", 3, kA, kC, kD, kD),
         {{"A_B_Green", 2}}},
        {"two colours two groups",
         Face("A", 3, kA, kB, kC, kC) + Face("A", 5, kA, kC, kD, kD),
         {{"A_Green", 1}, {"A_Blue", 1}}},
        {"all corners equal gives nothing", Face("A", 3, kA, kA, kA, kA), {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, Entities(c.body));
        EXPECT_EQ(GroupSizes(m), c.groups);
        EXPECT_TRUE(m.m_errors.empty());
    }
}

TEST(DxfReader, QuadrilateralFaceIsSplitAlongTheFirstDiagonal)
{
    CRecordingModel m;
    Read(m, Entities(Face("A", 3, kA, kB, kC, kD)));
    const C3dGroup* g = FindGroup(m, "A_Green");
    ASSERT_NE(g, nullptr);
    // The square spans 0 to 1 in x and y and lies flat, so its midpoint is (0.5, 0.5, 0).
    const auto polygons = PolygonCorners(m, *g, {0.5f, 0.5f, 0.0f});
    ASSERT_EQ(polygons.size(), 2u);
    ExpectCorners(polygons[0], {kA, kB, kC});
    ExpectCorners(polygons[1], {kA, kC, kD});
    EXPECT_EQ(g->m_colorIndex, FindColorIndex("Green"));
    EXPECT_EQ(g->m_textureIndex, 0);
}

// Corner values stay from one face to the next within a read: the second face writes no code 13
// and so gets the first one's fourth corner.
TEST(DxfReader, FaceWithoutFourthCornerTakesThePreviousOne)
{
    const C3dPoint far(0, 2, 0);
    const std::string stale = Pair(0, "3DFACE") + Pair(8, "A") + Pair(62, "3") + Point(10, kA) +
                              Point(11, kB) + Point(12, kC);
    CRecordingModel m;
    Read(m, Entities(Face("A", 3, {5, 5, 5}, {6, 5, 5}, {6, 6, 5}, far) + stale));
    const C3dGroup* g = FindGroup(m, "A_Green");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->m_polygons.GetSize(), 4);
    // The faces span 0 to 6 in x and y and 0 to 5 in z. Polygons 0 and 1 are the first face's, 2
    // and 3 the second's, and the borrowed corner shows in the last.
    const auto polygons = PolygonCorners(m, *g, {3.0f, 3.0f, 2.5f});
    ExpectCorners(polygons[3], {kA, kC, far});
}

TEST(DxfReader, PairsAreWholeLines)
{
    const std::string corners = Point(10, kA) + Point(11, kB) + Point(12, kC) + Point(13, kC);
    // A line split or skipped in the wrong place would turn values into codes for the rest of the
    // file, so each odd line is followed by a face that must still arrive. In the last case the
    // LINE's layer "3DFACE" starts a face by itself; that value is not stored as a layer, so the
    // face keeps layer X from the one before and takes the new colour, blue.
    const struct
    {
        const char* name;
        std::string body;
        std::map<std::string, int> groups;
    } kCases[] = {
        {"a value with blanks is one value",
         Pair(0, "3DFACE") + "8\nROOF EAVE\n62\n3\n" + corners,
         {{"ROOF_EAVE_Green", 1}}},
        // An empty layer selects the group named after the colour.
        {"an empty value is empty, and the pairs after it stay in step",
         Pair(0, "3DFACE") + "8\n\n62\n3\n" + corners,
         {{"Green", 1}}},
        {"codes with blanks and signs",
         Pair(0, "3DFACE") + "  8\nR\n +62\n3\n" + corners,
         {{"R_Green", 1}}},
        {"blanks around a value",
         Pair(0, "3DFACE") + "8\n  ROOF \t\n62\n 3 \n" + corners,
         {{"ROOF_Green", 1}}},
        {"windows line ends",
         Pair(0, "3DFACE") + "8\r\nWIN\r\n62\r\n3\r\n" + corners,
         {{"WIN_Green", 1}}},
        {"carriage returns alone",
         Pair(0, "3DFACE") + "8\rMAC\r62\r3\r" + corners,
         {{"MAC_Green", 1}}},
        {"a long line is read whole",
         Pair(999, std::string(100000, 'x')) + Face("A", 3, kA, kB, kC, kC),
         {{"A_Green", 1}}},
        {"an entity name in any field starts that entity",
         Face("X", 3, kA, kB, kD, kD) + Pair(0, "LINE") + Pair(8, "3DFACE") + Pair(62, "5") +
             corners,
         {{"X_Green", 1}, {"X_Blue", 1}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, Entities(c.body));
        EXPECT_EQ(GroupSizes(m), c.groups);
    }
}

TEST(DxfReader, ReportsEveryHundredLines)
{
    // 2 + 246 + 2 = 250 pairs, 500 lines.
    std::string text = Pair(0, "SECTION") + Pair(2, "ENTITIES");
    // These pairs draw nothing; they are there to fill lines.
    for (int i = 0; i < 246; ++i)
        text += Pair(999, "note");
    text += Pair(0, "ENDSEC") + Pair(0, "EOF");
    CRecordingModel m;
    Read(m, text);
    // Collected in order, so a message that is missing, doubled or out of place fails the
    // comparison. The last one falls on the very last line, the EOF value.
    std::vector<std::string> lines;
    for (const std::string& s : m.m_status)
        if (s.rfind("Reading Line# ", 0) == 0)
            lines.push_back(s);
    EXPECT_EQ(lines, (std::vector<std::string>{"Reading Line# 100", "Reading Line# 200",
                                               "Reading Line# 300", "Reading Line# 400",
                                               "Reading Line# 500"}));
    EXPECT_EQ(CountStatus(m, "Reading DXF File..."), 1);
}

// Damage is not an error here: the read returns 1, reports its end once and keeps the polygons
// completed so far.
TEST(DxfReader, ShortDamagedAndMissingFilesKeepWhatWasRead)
{
    const std::string face = Face("A", 3, kA, kB, kC, kC);
    const std::string full = Entities(face + Face("A", 3, kA, kC, kD, kD));
    const std::string header = Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") +
                               Pair(1, "AC1009") + Pair(0, "ENDSEC") + Pair(0, "SECTION") +
                               Pair(2, "TABLES") + Pair(0, "TABLE") + Pair(2, "LAYER") +
                               Pair(0, "ENDTAB") + Pair(0, "ENDSEC") + Pair(0, "EOF");
    // The second face loses its third and fourth corners: both triangles collapse.
    const std::size_t secondFace = full.find("3DFACE", full.find("3DFACE") + 1);
    // Steps past the line feed that ends the previous value, so the cut falls right before code
    // 12. The face then has kA and kC of its own and takes two more kC from the first face, which
    // leaves no area.
    const std::size_t secondFaceCut = full.find("\n12\n", secondFace) + 1;
    // The text has null characters inside; the length is passed below because a plain C string
    // would end at the first of them.
    const char kGarbage[] = "\x01\x02\xff garbage -- + - 12x 0 \0\0 3DFACE";
    const struct
    {
        const char* name;
        std::string text;
        long polygons;
    } kCases[] = {
        {"empty file", "", 0},
        {"header and tables only", header, 0},
        {"no ENDSEC or EOF pair", full.substr(0, full.find("0\nENDSEC")), 2},
        {"ends inside the second face", full.substr(0, secondFaceCut), 1},
        {"ends after a code", Pair(0, "SECTION") + Pair(2, "ENTITIES") + "0\n", 0},
        {"ends without a line feed", Pair(0, "SECTION") + Pair(2, "ENTITIES") + face + "0\nEOF", 1},
        {"ends inside a polyline",
         Pair(0, "SECTION") + Pair(2, "ENTITIES") + Pair(0, "POLYLINE") + Pair(66, "1") +
             Pair(70, "64") + Vertex(kA, 192),
         0},
        {"ends inside a block",
         Pair(0, "SECTION") + Pair(2, "BLOCKS") + Pair(0, "BLOCK") + Pair(2, "DOOR") + face, 0},
        {"garbage", std::string(kGarbage, sizeof kGarbage - 1), 0},
        {"numbers only", "1 2 3 4 5 6 7 8 9 10", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, c.text);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        EXPECT_EQ(CountStatus(m, "File Read Finished"), 1);
        EXPECT_TRUE(m.m_errors.empty());
    }

    // A path that does not exist gives the same outcome as an empty file: result 1, the closing
    // status line and no error.
    CRecordingModel missing;
    EXPECT_EQ(missing.ReadDxf("/nonexistent/dir/none.dxf"), 1);
    EXPECT_EQ(missing.PolygonCount(), 0);
    EXPECT_EQ(CountStatus(missing, "File Read Finished"), 1);
    EXPECT_TRUE(missing.m_errors.empty());
}

TEST(DxfReader, PairThatEndsTheFileIsNotStored)
{
    // The second face's last value ends the file without a line feed: the read stops there,
    // so its fourth corner keeps the z of the first face's fourth corner.
    const std::string cut = Pair(0, "SECTION") + Pair(2, "ENTITIES") +
                            Face("A", 3, kA, kB, kC, kD) + Pair(0, "3DFACE") + Pair(8, "A") +
                            Pair(62, "3") + Point(10, kA) + Point(11, kB) + Point(12, kC) +
                            Pair(13, "0") + Pair(23, "1") + "33\n5";
    // Had the 5 been stored, the last corner would be (0, 1, 5) and a fifth vertex. With z still 0
    // it falls on kD, so both faces share four vertices.
    CRecordingModel m;
    Read(m, cut);
    EXPECT_EQ(m.PolygonCount(), 4);
    EXPECT_EQ(m.VertexCount(), 4);
}

// The longest leading part that is a number counts, hexadecimal included, and the rest is ignored;
// text with no number at its start gives 0. A value too large for a double becomes infinity.
TEST(DxfReader, NumbersAreReadAsDoublesThenNarrowed)
{
    const struct
    {
        const char* text;
        float value;
    } kCases[] = {
        // Half way between two floats once read as a double; a float conversion rounds up.
        {"1.0000000596046448", 1.0f},
        {"-1.0000000596046448", -1.0f},
        {"+1.5", 1.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"2.5e2", 250.0f},
        {"0x10", 16.0f},
        {"1.5abc", 1.5f},
        {"abc", 0.0f},
        {"+-1", 0.0f},
        {"1e400", HUGE_VALF},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dxf::ToFloat(c.text), c.value);
    }
    // 0 and -0 compare equal, so the sign has to be asked for separately.
    EXPECT_TRUE(std::signbit(dxf::ToFloat("-0")));
}

// The second face shows that the overlong value ends at its own line: the pairs after it are read
// as usual.
TEST(DxfReader, LongTokensAndNamesAreCut)
{
    const std::string layer(300, 'L');
    CRecordingModel m;
    Read(m, Entities(Face(layer, 3, kA, kB, kC, kC) + Face("A", 3, kA, kC, kD, kD)));
    // The layer keeps 255 characters, which leaves no room for the colour in the name.
    EXPECT_EQ(GroupSizes(m),
              (std::map<std::string, int>{{std::string(255, 'L'), 1}, {"A_Green", 1}}));
}

TEST(DxfReader, UnitSquareOutlineIsExtrudedIntoWallsFloorAndRoof)
{
    // The reader joins the last point to the first in either case, so both flags give the same
    // twelve triangles.
    for (int flags : {0, 1}) // open, or closed
    {
        SCOPED_TRACE(flags);
        CRecordingModel m;
        Read(m, Entities(Polyline2d({kA, kB, kC, kD}, flags)));
        const C3dGroup* g = FindGroup(m, "P_Red");
        ASSERT_NE(g, nullptr);
        // Four walls of two triangles each, plus two for the floor and two for the roof.
        ASSERT_EQ(g->m_polygons.GetSize(), 12);
        const auto polygons = PolygonCorners(m, *g, {0.5f, 0.5f, 0.5f});
        const C3dPoint p[] = {kA, kB, kC, kD};
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            const C3dPoint& a = p[i];
            // The last wall runs from kD back to kA.
            const C3dPoint& b = p[(i + 1) % 4];
            ExpectCorners(polygons[2 * i], {a, b, Up(b)});
            ExpectCorners(polygons[2 * i + 1], {a, Up(b), Up(a)});
        }
        // After the walls, floor and roof triangles alternate, each roof triangle being the floor
        // one before it raised by the extrusion.
        ExpectCorners(polygons[8], {kA, kB, kC});
        ExpectCorners(polygons[9], {Up(kA), Up(kB), Up(kC)});
        ExpectCorners(polygons[10], {kA, kC, kD});
        ExpectCorners(polygons[11], {Up(kA), Up(kC), Up(kD)});
        // The message comes as an outline reaches ten polygons; twelve are enough for one and too
        // few for a second.
        EXPECT_EQ(CountStatus(m, "2d item(1): 3d extrusion 10"), 1);
    }
}

TEST(DxfReader, ExtrusionFollowsThePreferences)
{
    {
        CRecordingModel m;
        // Without extrusion just the floor is made, n - 2 triangles for n points: 2 for the square
        // and 10 for the circle.
        m.m_readOptions.extrude2dPolylines = 0;
        // Two outlines: the second one's messages carry item number 2.
        std::vector<C3dPoint> circle;
        // 0.5236 is about 30 degrees in radians, so the twelve points go once around the unit
        // circle.
        for (int i = 0; i < 12; ++i)
            circle.push_back({std::cos(float(i) * 0.5236f), std::sin(float(i) * 0.5236f), 0.0f});
        Read(m, Entities(Polyline2d({kA, kB, kC, kD}) + Polyline2d(circle)));
        const C3dGroup* g = FindGroup(m, "P_Red");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->m_polygons.GetSize(), 2 + 10);
        EXPECT_EQ(CountStatus(m, "2d item(2): 3d polygon 10"), 1);
        // The square's two triangles never reach the tenth, so it stays silent.
        EXPECT_EQ(CountStatus(m, "2d item(1)"), 0);
    }
    {
        CRecordingModel m;
        m.m_readOptions.extrusionAmount = 2.5f;
        Read(m, Entities(Polyline2d({kA, kB, kC, kD})));
        const C3dGroup* g = FindGroup(m, "P_Red");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->m_polygons.GetSize(), 12);
        // The model now reaches from 0 to 2.5 in z, so its midpoint is 1.25. Polygon 11 is the
        // last roof triangle.
        const auto polygons = PolygonCorners(m, *g, {0.5f, 0.5f, 1.25f});
        ExpectCorners(polygons[11], {Up(kA, 2.5f), Up(kC, 2.5f), Up(kD, 2.5f)});
    }
}

TEST(DxfReader, LShapedFloorIsClippedInsideTheOutline)
{
    const C3dPoint p[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    CRecordingModel m;
    m.m_readOptions.extrude2dPolylines = 0;
    Read(m, Entities(Polyline2d({p[0], p[1], p[2], p[3], p[4], p[5]})));
    const C3dGroup* g = FindGroup(m, "P_Red");
    ASSERT_NE(g, nullptr);
    const auto polygons = PolygonCorners(m, *g, {1.0f, 1.0f, 0.0f});
    ASSERT_EQ(polygons.size(), 4u);
    // From the outer corner p[0] every other corner can be reached inside the outline, so the four
    // triangles form a fan: (0, 1, 2), (0, 2, 3), (0, 3, 4) and (0, 4, 5). The inner corner is
    // p[3].
    for (int i = 0; i < 4; ++i)
        ExpectCorners(polygons[static_cast<std::size_t>(i)], {p[0], p[i + 1], p[i + 2]});
}

TEST(DxfReader, OutlinesWithoutAFloor)
{
    // Two points make a wall out and a wall back, two triangles each. A floor needs three points
    // and a wall needs two, so a single point gives nothing.
    const struct
    {
        const char* name;
        std::string body;
        long polygons;
    } kCases[] = {
        {"two points: walls there and back", Polyline2d({kA, kB}), 4},
        {"one point", Polyline2d({kA}), 0},
        {"no points", Polyline2d({}), 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, Entities(c.body));
        EXPECT_EQ(m.PolygonCount(), c.polygons);
    }
}

TEST(DxfReader, PolyfaceMeshFaces)
{
    const C3dPoint v[] = {kA, kB, kC, kD};
    std::string vertices;
    for (const C3dPoint& p : v)
        vertices += Vertex(p, 192);
    // Every case has the same header, which announces 4 vertices and 1 face whatever the records
    // hold.
    const auto polyface = [&](const std::string& faces)
    {
        return Entities(Pair(0, "POLYLINE") + Pair(8, "M") + Pair(66, "1") + Pair(70, "64") +
                        Pair(71, "4") + Pair(72, "1") + vertices + faces + Pair(0, "SEQEND") +
                        Pair(8, "M"));
    };
    // Numbers count from 1 into the four vertices above. A 0 in the fourth place means there is no
    // fourth corner; a 0 or a number without a vertex in the first three drops the whole face.
    // Negative numbers are taken by their size alone.
    const struct
    {
        const char* name;
        std::string faces;
        int triangles, quads;
    } kCases[] = {
        {"three numbers: triangle", FaceRecord({1, 2, 3}), 1, 0},
        {"four numbers: quadrilateral", FaceRecord({1, 2, 3, 4}), 0, 1},
        {"negative numbers are invisible edges", FaceRecord({-1, 2, -3, 4}), 0, 1},
        {"two numbers: nothing", FaceRecord({1, 2}), 0, 0},
        {"fourth number 0: triangle", FaceRecord({1, 3, 4, 0}), 1, 0},
        {"unfilled slot: nothing", FaceRecord({1, 2, 5}), 0, 0},
        {"slot 0: nothing", FaceRecord({0, 2, 3}), 0, 0},
        {"far out of range: nothing", FaceRecord({1, 2, 200000}) + FaceRecord({1, 2, -2147483647}),
         0, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, polyface(c.faces));
        int triangles = 0, quads = 0;
        // A file whose faces were all dropped has no such group. Both counts then stay 0, and the
        // group count below checks that no empty group was left behind.
        if (const C3dGroup* g = FindGroup(m, "M_Red"))
            for (int i = 0; i < g->m_polygons.GetSize(); ++i)
                (g->m_polygons.GetAt(i)->GetCount() == 3 ? triangles : quads) += 1;
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_EQ(quads, c.quads);
        EXPECT_EQ(m.GroupCount(), c.triangles + c.quads > 0 ? 1 : 0);
    }

    // The negative numbers name the same vertices as the positive ones.
    CRecordingModel m;
    Read(m, polyface(FaceRecord({-1, 2, -3, 4})));
    const C3dGroup* g = FindGroup(m, "M_Red");
    ASSERT_NE(g, nullptr);
    // Unlike a 3DFACE, a four-cornered polyface record stays one polygon with four corners.
    ExpectCorners(PolygonCorners(m, *g, {0.5f, 0.5f, 0.0f})[0], {kA, kB, kC, kD});
}

TEST(DxfReader, LargePolyfaceMeshKeepsEveryFace)
{
    // 1,000 by 2 vertices of a strip, 1,998 triangles: far beyond 600 vertices and faces.
    constexpr int kColumns = 1000;
    // Codes 71 and 72 are left out, so the reader has no announced counts to lean on and must take
    // vertices and faces as they come.
    std::string body = Pair(0, "POLYLINE") + Pair(8, "M") + Pair(66, "1") + Pair(70, "64");
    for (int i = 0; i < kColumns; ++i)
        body += Vertex({float(i), 0, 0}, 192) + Vertex({float(i), 1, 0}, 192);
    for (int i = 0; i + 1 < kColumns; ++i)
    {
        // Column i owns vertices 2i + 1 at the bottom and 2i + 2 at the top. For the first column
        // a is 1, and the faces are 1 3 4 and 1 4 2.
        const int a = 2 * i + 1;
        body += FaceRecord({a, a + 2, a + 3}) + FaceRecord({a, a + 3, a + 1});
    }
    body += Pair(0, "SEQEND") + Pair(8, "M");
    CRecordingModel m;
    Read(m, Entities(body));
    EXPECT_EQ(m.PolygonCount(), 2 * (kColumns - 1));
    // All 2,000 positions differ and each is used, so a smaller count would mean lost vertices.
    EXPECT_EQ(m.VertexCount(), 2 * kColumns);
}

TEST(DxfReader, PolygonMeshCells)
{
    // Changes N from 4 to 5 in the header and leaves the twelve vertices as they are. Rows are
    // then taken five apart: the first row of cells needs vertices up to 9 and is whole, while the
    // second has one cell, using 5, 6, 10 and 11, before it runs past the end.
    std::string wideHeader = Mesh(3, 4, 16);
    wideHeader.replace(wideHeader.find("72\n4"), 4, "72\n5");
    // Each cell gives two triangles. An open 3 by 4 mesh has 2 * 3 cells; closing it in M adds a
    // row (3 * 3), closing it in N adds a column (2 * 4), and both give 3 * 4, so 24 triangles.
    // Counts that are zero, negative or too large must leave the mesh read before them untouched.
    const struct
    {
        const char* name;
        std::string body;
        long triangles;
    } kCases[] = {
        {"3 by 4 open", Mesh(3, 4, 16), 12},
        {"3 by 4 closed in M", Mesh(3, 4, 16 + 1), 18},
        {"3 by 4 closed in N", Mesh(3, 4, 16 + 32), 16},
        {"3 by 4 closed both ways", Mesh(3, 4, 16 + 1 + 32), 24},
        // 3 by 5 cells over 12 vertices: only the 5 cells whose corners were read.
        {"header claims more vertices than the list holds", wideHeader, 10},
        {"no cells for a zero count", Mesh(0, 4, 16), 0},
        {"a negative count adds nothing", Mesh(3, 4, 16) + Mesh(-3, 4, 16, false), 12},
        {"too many cells add nothing",
         Mesh(3, 4, 16) + Pair(0, "POLYLINE") + Pair(70, "16") + Pair(71, "400") + Pair(72, "400"),
         12},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, Entities(c.body));
        EXPECT_EQ(m.PolygonCount(), c.triangles);
    }
}

TEST(DxfReader, PolylineWithoutVerticesFollow)
{
    // The code-0 pair that ends the header is not read again: the face after it is missed.
    {
        CRecordingModel m;
        Read(m, Entities(Pair(0, "POLYLINE") + Pair(8, "P") + Pair(70, "0") +
                         Face("A", 3, kA, kB, kC, kC) + Face("A", 3, kA, kC, kD, kD)));
        EXPECT_EQ(m.PolygonCount(), 1);
    }
    // A mesh header without vertices builds its cells from the previous mesh's vertices.
    {
        CRecordingModel m;
        Read(m, Entities(Mesh(3, 4, 16) + Mesh(3, 4, 16, false) + Pair(0, "SEQEND")));
        EXPECT_EQ(m.PolygonCount(), 24);
        // The second set of cells lies on the same positions as the first, so no vertices are
        // added.
        EXPECT_EQ(m.VertexCount(), 12);
    }
}

// Nothing of one read reaches the next: the second of two reads gives what it gives alone.
TEST(DxfReader, EachReadStartsAfresh)
{
    // Ends inside a polyline, leaves mesh vertices, a 3DFACE's fourth corner and a block.
    const std::string first = Entities(Mesh(2, 2, 16) + Face("A", 3, kA, kB, kC, {0, 5, 0})) +
                              Pair(0, "SECTION") + Pair(2, "BLOCKS") + Pair(0, "BLOCK") +
                              Pair(2, "DOOR") + Face("D", 1, kA, kB, kC, kC) + Pair(0, "ENDBLK") +
                              Pair(0, "ENDSEC") + Pair(0, "SECTION") + Pair(2, "ENTITIES") +
                              Pair(0, "POLYLINE") + Pair(8, "P") + Pair(66, "1") + Pair(70, "0") +
                              Pair(0, "VERTEX") + Point(10, kA);
    // Uses whatever a previous read could have left: mesh vertices, the fourth corner, the
    // open polyline, the block.
    const std::string second = Entities(
        Mesh(2, 2, 16, false) + Pair(0, "SEQEND") + Pair(0, "3DFACE") + Pair(8, "B") +
        Point(10, kA) + Point(11, kB) + Point(12, kD) + Pair(0, "INSERT") + Pair(2, "DOOR") +
        Pair(0, "VERTEX") + Point(10, kB) + Pair(0, "VERTEX") + Point(10, kC) + Pair(0, "SEQEND"));
    // The reference: what the second text gives on a model that has read nothing before.
    CRecordingModel alone;
    Read(alone, second);
    CRecordingModel twice;
    // The same model object reads both texts, so the second read also has to replace the first
    // one's groups and vertices, not add to them.
    Read(twice, first);
    Read(twice, second);
    EXPECT_EQ(GroupSizes(twice), GroupSizes(alone));
    // Spelled out so that two equally wrong reads cannot pass: of the second text just one
    // triangle of the face on layer B is left. The mesh header, the DOOR reference and the loose
    // vertices all lack what they refer to.
    EXPECT_EQ(GroupSizes(alone), (std::map<std::string, int>{{"B_Red", 1}}));
    EXPECT_EQ(twice.VertexCount(), alone.VertexCount());
}

TEST(DxfReader, BlockReferencesPlaceTheirBlock)
{
    const std::string path = std::string(MW_DATA_DIR) + "/dxf/blocks.dxf";
    // DOOR holds one face at (0, 0), (1, 0), (1, 1); *MODEL_SPACE and AME_SOL are passed over.
    // The first INSERT puts it at (5, 0), the second, with attributes, at (8, 0) twice as
    // large and turned by 90 degrees; the face after the attributes is still read.
    CRecordingModel m;
    EXPECT_EQ(m.ReadDxf(path.c_str()), 1);
    EXPECT_EQ(GroupSizes(m), (std::map<std::string, int>{{"DOOR_Green", 2}, {"WALLS_Blue", 1}}));
    const C3dGroup* door = FindGroup(m, "DOOR_Green");
    ASSERT_NE(door, nullptr);
    // The WALLS face widens the range, so the centre is not that of the two doors. In the second
    // door (1, 1) is doubled to (2, 2), turned to (-2, 2) and moved by (8, 0) to (6, 2).
    const auto placed = PolygonCorners(m, *door, {7.5f, 1.0f, 0.0f});
    ExpectCorners(placed[0], {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}});
    ExpectCorners(placed[1], {{8, 0, 0}, {8, 2, 0}, {6, 2, 0}});
    EXPECT_TRUE(m.m_errors.empty());

    // The old rule: drawn once where defined, INSERT adding nothing.
    CRecordingModel inPlace;
    inPlace.m_readOptions.dxfBlocksInPlace = 1;
    EXPECT_EQ(inPlace.ReadDxf(path.c_str()), 1);
    EXPECT_EQ(GroupSizes(inPlace),
              (std::map<std::string, int>{{"DOOR_Green", 1}, {"WALLS_Blue", 1}}));
    door = FindGroup(inPlace, "DOOR_Green");
    ASSERT_NE(door, nullptr);
    // The door now stands at its own coordinates, which stretches the range in x and moves the
    // centre to 5.
    ExpectCorners(PolygonCorners(inPlace, *door, {5.0f, 0.5f, 0.0f})[0],
                  {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
}

TEST(DxfReader, Release2000DrawingWithThreeDoors)
{
    // Values with blanks and an empty one (the block's path), an even CLASSES section, ENDBLK
    // with its own pairs, anonymous blocks, OBJECTS, CR LF line ends. DOOR's base point is
    // (1, 0): its face (1, 0), (2, 0), (2, 1) lands at each insertion point as drawn from there.
    const std::string path = std::string(MW_DATA_DIR) + "/dxf/r2000-doors.dxf";
    CRecordingModel m;
    EXPECT_EQ(m.ReadDxf(path.c_str()), 1);
    EXPECT_EQ(GroupSizes(m), (std::map<std::string, int>{{"DOOR_Green", 3}}));
    const C3dGroup* door = FindGroup(m, "DOOR_Green");
    ASSERT_NE(door, nullptr);
    // The doors span 10 to 30 in x and 0 to 5 in y. The base point is taken off first: (2, 1)
    // becomes (1, 1), which for the second door is doubled, turned to (-2, 2) and moved to (18,
    // 2).
    const auto placed = PolygonCorners(m, *door, {20.0f, 2.5f, 0.0f});
    ExpectCorners(placed[0], {{10, 0, 0}, {11, 0, 0}, {11, 1, 0}}); // as drawn
    ExpectCorners(placed[1], {{20, 0, 0}, {20, 2, 0}, {18, 2, 0}}); // scale 2, turned 90
    ExpectCorners(placed[2], {{30, 5, 0}, {29, 5, 0}, {29, 4, 0}}); // turned 180
    EXPECT_TRUE(m.m_errors.empty());
}

namespace
{
// The base point is the spot of the block that lands on the insertion point; an empty body is
// allowed.
std::string Block(const std::string& name, const C3dPoint& base, const std::string& body)
{
    return Pair(0, "BLOCK") + Pair(8, "0") + Pair(2, name) + Pair(70, "0") + Point(10, base) +
           body + Pair(0, "ENDBLK") + Pair(8, "0");
}

// Takes the optional pairs ready made in the last argument: the cases use 41 to 43 for scales, 50
// for the angle, 70 and 71 with 44 and 45 for columns and rows and their spacing, and 210 to 230
// for the extrusion.
std::string Insert(const std::string& name, const C3dPoint& at, const std::string& more = "")
{
    return Pair(0, "INSERT") + Pair(8, "0") + Pair(2, name) + Point(10, at) + more;
}

// Blocks come before the entities, so each is defined by the time the entities refer to it.
std::string Drawing(const std::string& blocks, const std::string& entities)
{
    return Pair(0, "SECTION") + Pair(2, "BLOCKS") + blocks + Pair(0, "ENDSEC") + Entities(entities);
}
} // namespace

TEST(DxfReader, BlockReferencesNestArrayAndTilt)
{
    // The face is on its own layer, so its copies gather in "U_Green" whichever block brings them.
    const std::string unit = Face("U", 3, kA, kB, kC, kC); // (0, 0), (1, 0), (1, 1)
    // Steps apply from the inside out: base point, scale, turn, move. In the nested case (1, 1)
    // goes to (2, 1) in OUTER, turns to (-1, 2) and lands on (9, 2). In the scaled case (0, 0)
    // becomes (-1, -1) by the base point and then (-2, -3). Arrays fill a row column by column
    // before the next row.
    const struct
    {
        const char* name;
        std::string text;
        std::vector<Corners> triangles; // in the order placed
        int errors;
    } kCases[] = {
        {"nested: INNER at (1, 0) in OUTER, OUTER at (10, 0) turned 90",
         Drawing(Block("INNER", {}, unit) + Block("OUTER", {}, Insert("INNER", {1, 0, 0})),
                 Insert("OUTER", {10, 0, 0}, Pair(50, "90"))),
         {{{10, 1, 0}, {10, 2, 0}, {9, 2, 0}}},
         0},
        {"columns and rows turn with the insert",
         Drawing(Block("U", {}, unit),
                 Insert("U", {0, 0, 0},
                        Pair(70, "2") + Pair(71, "2") + Pair(44, "5") + Pair(45, "10"))),
         {{kA, kB, kC},
          {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}},
          {{0, 10, 0}, {1, 10, 0}, {1, 11, 0}},
          {{5, 10, 0}, {6, 10, 0}, {6, 11, 0}}},
         0},
        {"extrusion (0, 0, -1) mirrors x, insertion point included",
         Drawing(Block("U", {}, unit),
                 Insert("U", {5, 0, 0}, Pair(210, "0") + Pair(220, "0") + Pair(230, "-1"))),
         {{{-5, 0, 0}, {-6, 0, 0}, {-6, 1, 0}}},
         0},
        {"per-axis scale, base point (1, 1)",
         Drawing(Block("U", {1, 1, 0}, unit),
                 Insert("U", {0, 0, 0}, Pair(41, "2") + Pair(42, "3") + Pair(43, "1"))),
         {{{-2, -3, 0}, {0, -3, 0}, {0, 0, 0}}},
         0},
        {"a block that inserts itself stops 16 deep",
         Drawing(Block("SELF", {}, unit + Insert("SELF", {0, 0, 1})), Insert("SELF", {})),
         []
         {
             // Each level sits 1 higher than the one that placed it, so the sixteen copies lie at
             // z = 0 to 15. The next level is refused with one error, and the copies already made
             // stay.
             std::vector<Corners> copies;
             for (int i = 0; i < 16; ++i)
                 copies.push_back({{0, 0, float(i)}, {1, 0, float(i)}, {1, 1, float(i)}});
             return copies;
         }(),
         1},
        {"an undefined block draws nothing",
         Drawing("", Insert("NONE", {}) + unit),
         {{kA, kB, kC}},
         0},
        {"a block never inserted draws nothing", Drawing(Block("U", {}, unit), ""), {}, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, c.text);
        EXPECT_EQ(static_cast<int>(m.m_errors.size()), c.errors);
        const C3dGroup* g = FindGroup(m, "U_Green");
        // Leaves before the code below takes the first corner of an empty list.
        if (c.triangles.empty())
        {
            EXPECT_EQ(m.PolygonCount(), 0);
            continue;
        }
        ASSERT_NE(g, nullptr);
        // Undo the read's centring: the range midpoint of all corners.
        C3dPoint low = c.triangles[0][0], high = low;
        for (const Corners& t : c.triangles)
            for (const C3dPoint& p : t)
            {
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
        // For the mirrored case x runs from -6 to -5 and y from 0 to 1, which makes the centre
        // (-5.5, 0.5, 0).
        const C3dPoint centre((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2);
        const auto placed = PolygonCorners(m, *g, centre);
        ASSERT_EQ(placed.size(), c.triangles.size());
        for (std::size_t i = 0; i < placed.size(); ++i)
            ExpectCorners(placed[i], c.triangles[i]);
    }
}

TEST(DxfReader, NestedBlocksWithPolylinesAndASelfReference)
{
    // OUTER holds a 2 by 2 array of INNER, a face and a closed, extruded square (13 polygons);
    // OUTER is placed scaled, turned and tilted; SELF places itself until 16 deep.
    const std::string path = std::string(MW_DATA_DIR) + "/dxf/nested-blocks.dxf";
    CRecordingModel m;
    EXPECT_EQ(m.ReadDxf(path.c_str()), 0); // the self reference is an error
    // The array gives four U faces and SELF sixteen. Each of the four extruded squares gives
    // twelve triangles: eight for the walls and two each for floor and roof.
    EXPECT_EQ(GroupSizes(m), (std::map<std::string, int>{{"U_Green", 4 + 16}, {"P_Red", 4 * 12}}));
    ASSERT_EQ(m.m_errors.size(), 1u);
    // Looks for part of the message, so the test does not depend on what else it says.
    EXPECT_NE(m.m_errors[0].find("Block SELF: references nested more than 16 deep"),
              std::string::npos);
}

TEST(DxfReader, BlockReferencesThatAskForBillionsOfCopiesEnd)
{
    const std::string unit = Face("U", 3, kA, kB, kC, kC);
    // 32767 columns by 32767 rows are 1,073,676,289 copies.
    const std::string huge = Pair(70, "32767") + Pair(71, "32767");
    // Sixteen empty blocks, each a 100 by 100 array of the one before: nothing to draw.
    std::string empty = Block("E0", {}, "");
    // Every level multiplies the copies by 10,000 without making a polygon, so a limit on polygons
    // alone would never end this. E15 down to E0 is 16 levels, which the nesting limit still
    // allows; the number of placements has to be what stops it.
    for (int i = 1; i <= 15; ++i)
    {
        char name[8], inner[8];
        std::snprintf(name, sizeof name, "E%d", i);
        std::snprintf(inner, sizeof inner, "E%d", i - 1);
        empty += Block(name, {}, Insert(inner, {}, Pair(70, "100") + Pair(71, "100")));
    }
    const struct
    {
        const char* name;
        std::string text;
    } kCases[] = {
        {"one array of a face", Drawing(Block("U", {}, unit), Insert("U", {}, huge))},
        {"arrays of empty blocks", Drawing(empty, Insert("E15", {}))},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, c.text);
        // One message for the whole drawing, not one per copy left out.
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_NE(m.m_errors[0].find("the rest are left out"), std::string::npos);
        // The face yields one triangle per placement, so the placement limit bounds the polygons
        // too.
        EXPECT_LE(m.PolygonCount(), dxf::kPlacements);
    }
}

TEST(DxfReader, DxfWriterRoundTripKeepsTrianglesAndCoordinates)
{
    CRecordingModel source;
    source.SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    source.AddTriangle({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    source.AddTriangle({0, 0, 0}, {1, 1, 0}, {0, 1, 0.5f});
    source.SetGroup("Blue", FindColorIndex("Blue"), 0);
    source.AddTriangle({0, 0, 0}, {0, 1, 0.5f}, {-0.25f, 0.75f, 1});
    // Centres and scales the source as the end of a read does, and so gives it the output scale
    // that the writer is handed below.
    source.FinishRead();

    CTempDir dir;
    const std::string path = dir.Path("round.dxf");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Whatever building the model reported is dropped, so the messages looked at after writing are
    // the writer's own.
    source.m_errors.clear();
    const int written = source.WriteDxf(out, source.m_outputScale);
    // Closed before anything can leave the test, and before the file is opened again, so that all
    // of it is on disk.
    std::fclose(out);
    for (const std::string& e : source.m_errors)
        if (e.find("not available in this version") != std::string::npos)
            GTEST_SKIP() << "the DXF writer is not built yet";
    ASSERT_EQ(written, 1);

    CRecordingModel back;
    ASSERT_EQ(back.ReadDxf(path.c_str()), 1);
    ASSERT_EQ(back.PolygonCount(), source.PolygonCount());
    // Both models are centred and unitized the same way; compare the triangles as sets.
    std::vector<std::vector<float>> a, b;
    for (const C3dModel* model :
         {static_cast<const C3dModel*>(&source), static_cast<const C3dModel*>(&back)})
    {
        // Nine numbers per triangle, in drawing units. The centre is not added back, since both
        // models have theirs at the origin.
        auto& list = model == &source ? a : b;
        for (int gi = 0; gi < model->m_groups.GetSize(); ++gi)
        {
            const C3dGroup* g = model->m_groups.GetAt(gi);
            for (int i = 0; i < g->m_polygons.GetSize(); ++i)
            {
                std::vector<float> t;
                const C3dPolygon* p = g->m_polygons.GetAt(i);
                for (int c = 0; c < p->GetCount(); ++c)
                    for (float v : {p->GetVertex(c)->x, p->GetVertex(c)->y, p->GetVertex(c)->z})
                        t.push_back(v * model->m_outputScale);
                list.push_back(t);
            }
        }
    }
    ASSERT_EQ(a.size(), b.size());
    // The corners must come in the same order; the tolerance covers the rounding of numbers
    // written as text.
    auto near = [](const std::vector<float>& x, const std::vector<float>& y)
    {
        if (x.size() != y.size())
            return false;
        for (std::size_t k = 0; k < x.size(); ++k)
            if (std::fabs(x[k] - y[k]) > 2e-5f)
                return false;
        return true;
    };
    // Groups and triangles may come back in another order, so each source triangle is searched for
    // in the whole list. The sizes were found equal above.
    for (const auto& t : a)
        EXPECT_TRUE(std::any_of(b.begin(), b.end(), [&](const auto& u) { return near(t, u); }));
}

namespace
{
// Binary pairs with two-byte codes: doubles for 10 to 59 and 210 to 239, 16-bit integers for
// 60 to 79, 32-bit ones for 90 to 99, text for the rest.
std::string BinaryPair(int code, const std::string& value)
{
    // The low byte of the code comes first: 210 becomes the bytes 210 and 0.
    std::string s{static_cast<char>(code & 255), static_cast<char>(code >> 8)};
    auto bytes = [&s](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
    // Values arrive as text, as for Pair, and are converted by the range of their code. Codes
    // outside the three ranges get the text itself with a closing null character.
    if ((code >= 10 && code <= 59) || (code >= 210 && code <= 239))
        bytes(std::stod(value));
    else if (code >= 60 && code <= 79)
        bytes(static_cast<std::int16_t>(std::stoi(value)));
    else if (code >= 90 && code <= 99)
        bytes(static_cast<std::int32_t>(std::stoi(value)));
    else
        s += value + '\0';
    return s;
}

std::string LwPolyline(const std::vector<std::pair<int, std::string>>& pairs)
{
    // Left open at the end, so a case can append points to it. The pairs are a list, not a map,
    // because codes repeat and their order matters.
    std::string s = Pair(0, "LWPOLYLINE") + Pair(8, "L");
    for (const auto& [code, value] : pairs)
        s += Pair(code, value);
    return s;
}

// A MESH of the unit square's four corners and the given face list.
std::string MeshEntity(int level, const std::vector<int>& list, int listSize)
{
    // The list size is passed separately from the list, so that a case can announce more entries
    // than it writes.
    std::string s =
        Pair(0, "MESH") + Pair(8, "M") + Pair(91, std::to_string(level)) + Pair(92, "4");
    for (const C3dPoint& p : {kA, kB, kC, kD})
        s += Point(10, p);
    s += Pair(93, std::to_string(listSize));
    // The list holds each face as its corner count followed by vertex numbers from 0: 3, 0, 1, 2,
    // 3, 0, 2, 3 is two triangles in 8 entries.
    for (int n : list)
        s += Pair(90, std::to_string(n));
    return s + Pair(94, "0") + Pair(95, "0") + Pair(90, "0");
}
} // namespace

TEST(DxfReader, NewerEntitiesTakeWhatIsWholeOfDamagedRecords)
{
    // Every code 10 begins a new point, and the 20 after it belongs to that point.
    const std::string square = Pair(10, "0") + Pair(20, "0") + Pair(10, "1") + Pair(20, "0") +
                               Pair(10, "1") + Pair(20, "1") + Pair(10, "0") + Pair(20, "1");
    // Twelve is the extruded square again: eight wall triangles, two for the floor, two for the
    // roof. A repeated first point must not add a fifth wall. Unlike 3DFACE, the name LWPOLYLINE
    // starts an entity as an entity name alone, not as a layer. A MESH face that names a missing
    // vertex or runs past the list is dropped whole, and the good faces around it stay.
    const struct
    {
        const char* name;
        std::string body;
        long polygons;
    } kCases[] = {
        {"a square, closed by the reader", LwPolyline({}) + square, 12},
        {"its first point repeated at the end",
         LwPolyline({}) + square + Pair(10, "0") + Pair(20, "0"), 12},
        {"a y and a bulge before any point", LwPolyline({{20, "5"}, {42, "1"}}) + square, 12},
        {"bulges that are no number or past any arc",
         LwPolyline({}) + Pair(10, "0") + Pair(20, "0") + Pair(42, "nan") + Pair(10, "1") +
             Pair(20, "0") + Pair(42, "1e30") + Pair(10, "1") + Pair(20, "1"),
         8 + 2 * 70},
        {"an extrusion of zero length lies in the drawing's plane",
         LwPolyline({{210, "0"}, {220, "0"}, {230, "0"}}) + square, 12},
        {"a layer named LWPOLYLINE starts nothing",
         Pair(0, "LINE") + Pair(8, "LWPOLYLINE") + square + Face("F", 3, kA, kB, kC, kC), 1},
        {"a MESH of two triangles", MeshEntity(0, {3, 0, 1, 2, 3, 0, 2, 3}, 8), 2},
        {"a MESH quadrilateral", MeshEntity(0, {4, 0, 1, 2, 3}, 5), 1},
        {"a MESH face naming a vertex it lacks", MeshEntity(0, {3, 0, 1, 9, 3, 0, 2, 3}, 8), 1},
        {"a MESH face longer than its list", MeshEntity(0, {3, 0, 1, 2, 9, 0, 2}, 7), 1},
        {"a MESH list longer than its entries", MeshEntity(0, {3, 0, 1, 2}, 1000), 1},
        {"a negative MESH corner count", MeshEntity(0, {-3, 0, 1, 2}, 4), 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, Entities(c.body));
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        EXPECT_TRUE(m.m_errors.empty());
    }
}

TEST(DxfReader, MeshSubdivisionIsNotedOnce)
{
    CRecordingModel m;
    // Both ask for subdivision, at levels 2 and 1. Each quadrilateral is kept as the single
    // polygon it is in the file, and one notice serves for both.
    Read(m, Entities(MeshEntity(2, {4, 0, 1, 2, 3}, 5) + MeshEntity(1, {4, 0, 1, 2, 3}, 5)));
    EXPECT_EQ(m.PolygonCount(), 2);
    ASSERT_EQ(m.m_infos.size(), 1u);
    EXPECT_NE(m.m_infos[0].find("subdivision"), std::string::npos);
}

TEST(DxfReader, BinaryFilesCutShortKeepWhatWasRead)
{
    // The length is given because the last of the 22 bytes is a null character, which a plain C
    // string would lose.
    const std::string sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
    std::string face = BinaryPair(0, "3DFACE") + BinaryPair(8, "A") + BinaryPair(62, "3");
    const C3dPoint corners[] = {kA, kB, kC, kC};
    // Same order as Point, x, y and z of a corner under 10, 20 and 30 plus its index, so the last
    // pair of the face is the z of the fourth corner.
    for (int i = 0; i < 4; ++i)
        face += BinaryPair(10 + i, Num(corners[i].x)) + BinaryPair(20 + i, Num(corners[i].y)) +
                BinaryPair(30 + i, Num(corners[i].z));
    const std::string start = sentinel + BinaryPair(0, "SECTION") + BinaryPair(2, "ENTITIES");
    const std::string whole = start + face + BinaryPair(0, "ENDSEC") + BinaryPair(0, "EOF");
    // A pair that is not whole is not stored, and the face before it is still finished. Cutting 3
    // bytes off the last double loses a z of 0, which leaves the triangle as it was. The first
    // double starts two bytes after its code, so 5 bytes from there keep 3 of its 8. With a byte
    // missing from the sentinel the file no longer counts as binary and yields nothing, again
    // without an error.
    const struct
    {
        const char* name;
        std::string bytes;
        long polygons;
    } kCases[] = {
        {"whole", whole, 1},
        {"the sentinel alone", sentinel, 0},
        {"cut inside the last double", whole.substr(0, start.size() + face.size() - 3), 1},
        {"cut inside the first double", whole.substr(0, start.size() + face.find("\x0a\0") + 5), 0},
        {"cut inside a text", start + BinaryPair(0, "3DF").substr(0, 4), 0},
        {"cut inside a code", start + face + std::string(1, '\0'), 1},
        {"a text without its null", start + face + std::string("\0\0ENDSEC", 8), 1},
        {"the sentinel a byte short", sentinel.substr(0, 21) + whole.substr(22), 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, c.bytes);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        EXPECT_TRUE(m.m_errors.empty());
    }
}

// Without ezdxf at hand: an outline on the plane x = 2 (extrusion (1, 0, 0), elevation 2), its
// walls reaching x = 3; a spline-fit one drawn through its spline vertices alone.
TEST(DxfReader, OutlinesLieInThePlaneOfTheirExtrusion)
{
    const std::string tilt = Pair(210, "1") + Pair(220, "0") + Pair(230, "0");
    // Flag 4 says that the outline was fitted with a spline and does not close it; the reader
    // joins its ends as for other open outlines.
    std::string spline =
        Pair(0, "POLYLINE") + Pair(8, "P") + Pair(66, "1") + Pair(70, "4") + Pair(30, "2") + tilt;
    // These lie well outside the unit square, so taking them into the outline would change both
    // the polygon count and the range.
    for (const C3dPoint& p : {C3dPoint(-5, -5, 0), C3dPoint(9, 9, 0)})
        spline += Pair(0, "VERTEX") + Point(10, p) + Pair(70, "16"); // the frame: left out
    for (const C3dPoint& p : {kA, kB, kC, kD})
        spline += Pair(0, "VERTEX") + Point(10, p) + Pair(70, "8");
    spline += Pair(0, "SEQEND");
    const struct
    {
        const char* name;
        std::string body;
    } kCases[] = {
        {"POLYLINE", Pair(0, "POLYLINE") + Pair(8, "P") + Pair(66, "1") + Pair(70, "129") +
                         Pair(30, "2") + tilt + Pair(0, "VERTEX") + Point(10, kA) +
                         Pair(0, "VERTEX") + Point(10, kB) + Pair(0, "VERTEX") + Point(10, kC) +
                         Pair(0, "VERTEX") + Point(10, kD) + Pair(0, "SEQEND")},
        {"LWPOLYLINE", Pair(0, "LWPOLYLINE") + Pair(8, "P") + Pair(70, "1") + Pair(38, "2") + tilt +
                           Pair(10, "0") + Pair(20, "0") + Pair(10, "1") + Pair(20, "0") +
                           Pair(10, "1") + Pair(20, "1") + Pair(10, "0") + Pair(20, "1")},
        {"spline-fit POLYLINE", spline},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        Read(m, Entities(c.body));
        const C3dGroup* g = FindGroup(m, "P_Red");
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->m_polygons.GetSize(), 12);
        // Four outline points and the same four raised by the extrusion; walls, floor and roof
        // share them.
        EXPECT_EQ(m.VertexCount(), 8);
        // Outline (x, y) goes to drawing (elevation, x, y); the walls rise along x.
        for (const Corners& polygon : PolygonCorners(m, *g, {2.5f, 0.5f, 0.5f}))
            for (const C3dPoint& p : polygon)
            {
                // Each corner lies on the outline's own plane or one unit further along the
                // extrusion, with nothing in between.
                EXPECT_TRUE(std::fabs(p.x - 2) < 1e-5f || std::fabs(p.x - 3) < 1e-5f) << p.x;
                EXPECT_TRUE(p.y > -1e-5f && p.y < 1 + 1e-5f && p.z > -1e-5f && p.z < 1 + 1e-5f);
            }
    }
}

// Filling an outline that crosses itself grows with the cube of its points: arcs add at most
// about 1024 to one outline, however many the bulges ask for.
TEST(DxfReader, ArcsAddABoundedNumberOfPointsToAnOutline)
{
    std::string lw = Pair(0, "LWPOLYLINE") + Pair(8, "L") + Pair(70, "1");
    // 0.0628 is about a hundredth of a full turn in radians, so the points go once around the unit
    // circle. At 70 points for each arc the bulges would ask for some 7,000.
    for (int i = 0; i < 100; ++i)
        lw += Pair(10, Num(std::cos(i * 0.0628))) + Pair(20, Num(std::sin(i * 0.0628))) +
              Pair(42, "1e30"); // each nearly a whole circle: 70 points at the usual tolerance
    CRecordingModel m;
    Read(m, Entities(lw));
    // Every point of the outline has its wall, floor or not.
    EXPECT_GT(m.VertexCount(), 2 * 1000);
    // The 100 given points, the 1,024 that arcs may add and 100 to spare, each twice: 2,448.
    EXPECT_LE(m.VertexCount(), 2 * (100 + 1024 + 100));
}
