/*
 * Checks ReadStl on ASCII and binary STL built in memory by Facet and BinaryStl: which groups and
 * polygons arise, how corners merge into vertices, and what is reported for damaged files. Tests
 * pass the bytes through a CTextFixture into a fresh model and compare its counts, names and
 * messages. One test also writes a model with WriteStl in both forms and reads the result back.
 * The last compares vertex numbering with a plain sequential merge computed in the test.
 */
#include "TestSupport.h"
#include "model/ByteOrder.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <map>

namespace
{
// The stem "part" is the group name expected for binary files and for solids without a name.
const char* const kPath = "/models/part.stl";

// One facet is seven lines of text, which the line numbers in the error test count on.
std::string Facet(const char* a, const char* b, const char* c)
{
    return std::string(" facet normal 0 0 1\n  outer loop\n   vertex ") + a + "\n   vertex " + b +
           "\n   vertex " + c + "\n  endloop\n endfacet\n";
}

// A binary STL: the header text, then each triangle as nine floats.
std::string BinaryStl(const std::string& header, const std::vector<std::vector<float>>& triangles,
                      std::uint32_t count)
{
    std::string bytes(84, '\0');
    // The text must fit the 80 bytes ahead of the count: the count overwrites what lies beyond
    // them, and more than 84 bytes would run past the buffer. A shorter text leaves zeros behind
    // it.
    std::memcpy(bytes.data(), header.data(), header.size());
    StoreU32LE(reinterpret_cast<unsigned char*>(bytes.data() + 80), count);
    for (const auto& t : triangles)
    {
        // A facet is 12 bytes of normal, 36 bytes of corners and 2 bytes of attribute. Only the
        // corners are filled, from offset 12; the rest stays zero.
        unsigned char facet[50] = {};
        for (int i = 0; i < 9; ++i)
            StoreF32LE(facet + 12 + 4 * i, t[i]);
        bytes.append(reinterpret_cast<const char*>(facet), sizeof facet);
    }
    return bytes;
}

// Two triangles sharing an edge: six corners, four distinct points. As binary they take 84 + 2 *
// 50 = 184 bytes.
const std::vector<std::vector<float>> kTwoTriangles = {{0, 0, 0, 1, 0, 0, 0, 1, 0},
                                                       {1, 0, 0, 1, 1, 0, 0, 1, 0}};
} // namespace

TEST(StlReader, AsciiSolidsBecomeGroups)
{
    const std::string t1 = Facet("0 0 0", "1 0 0", "0 1 0");
    const std::string t2 = Facet("1 0 0", "1 1 0", "0 1 0");
    // Vertices are shared across groups: the two solids of the first row have six corners but four
    // vertices. A name runs to the end of its line, as "b b" shows, and the last endsolid may lack
    // a line end.
    const struct
    {
        const char* name;
        std::string text;
        int vertices;
        std::vector<std::pair<std::string, int>> groups;
    } kCases[] = {
        {"two solids, two groups",
         "solid a\n" + t1 + "endsolid a\nsolid b b\n" + t2 + "endsolid\n",
         4,
         {{"a", 1}, {"b b", 1}}},
        {"an empty solid adds nothing",
         "solid empty\nendsolid empty\nsolid a\n" + t1 + "endsolid",
         3,
         {{"a", 1}}},
        {"a nameless solid is named after the file",
         "solid\n" + t1 + "endsolid\n",
         3,
         {{"part", 1}}},
        {"CR LF, tabs and upper case",
         "SOLID Up\r\n\tFACET NORMAL 0 0 1\r\n\tOUTER LOOP\r\n"
         "\t\tVERTEX 0 0 0\r\n\t\tVERTEX 1e0 0 0\r\n\t\tVERTEX 0 +1 "
         "0\r\n\tENDLOOP\r\n\tENDFACET\r\nENDSOLID Up\r\n",
         3,
         {{"Up", 1}}},
        {"a solid named again adds to its group",
         "solid a\n" + t1 + "endsolid\nsolid a\n" + t2 + "endsolid\n",
         4,
         {{"a", 2}}},
        {"a facet of equal corners is dropped",
         "solid a\n" + Facet("0 0 0", "0 0 0", "0 1 0") + t1 + "endsolid\n",
         3,
         {{"a", 1}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadStl(in, kPath), 1);
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.VertexCount(), c.vertices);
        ASSERT_EQ(m.GroupCount(), static_cast<int>(c.groups.size()));
        for (int g = 0; g < m.GroupCount(); ++g)
        {
            EXPECT_EQ(m.m_groups.GetAt(g)->m_name, c.groups[g].first);
            EXPECT_EQ(m.m_groups.GetAt(g)->m_polygons.GetSize(), c.groups[g].second);
        }
    }
}

TEST(StlReader, AsciiErrorsNameFileAndLine)
{
    const struct
    {
        const char* name;
        std::string text;
        const char* error;
        long kept;
    } kCases[] = {
        {"short vertex",
         "solid a\n" + Facet("0 0 0", "1 0 0", "0 1 0") +
             " facet normal 0 0 1\n  outer loop\n   vertex 0 1\n   vertex 1 1 1\n",
         "11: a vertex needs three numbers", 1},
        {"two corners",
         "solid a\n facet normal 0 0 1\n  outer loop\n vertex 0 0 0\n vertex 1 0 "
         "0\n  endloop\n",
         "6: a facet needs three vertices", 0},
        {"stray word", "solid a\n wobble\n", "2: expected a facet, not 'wobble'", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CLineModel m;
        CTextFixture in(c.text);
        m.ReadStl(in, kPath);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], c.error);
        EXPECT_EQ(m.PolygonCount(), c.kept);
    }
}

TEST(StlReader, BinaryIsToldBySizeNotByTheWordSolid)
{
    // The file is 184 bytes, just what a count of 2 calls for, so even a header that starts with
    // "solid" must be read as binary.
    for (const char* header : {"solid but binary", "Exported", ""})
    {
        SCOPED_TRACE(header);
        CRecordingModel m;
        CTextFixture in(BinaryStl(header, kTwoTriangles, 2));
        EXPECT_EQ(m.ReadStl(in, kPath), 1);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.VertexCount(), 4);
        ASSERT_EQ(m.GroupCount(), 1);
        EXPECT_EQ(m.m_groups.GetAt(0)->m_name, "part");
        EXPECT_EQ(m.m_groups.GetAt(0)->m_polygons.GetSize(), 2);
    }
}

TEST(StlReader, TruncatedBinaryNamesBothNumbersAndKeepsWholeTriangles)
{
    // Cut to 84 + 70 bytes, the file has one whole facet and 20 bytes of the next, so one polygon
    // stays. The size called for by the largest count, 84 + 50 * 4294967295, exceeds 32 bits and
    // has to be computed in a wider type to appear correctly in the message.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;
        long kept;
    } kCases[] = {
        {"cut in the second triangle", BinaryStl("x", kTwoTriangles, 2).substr(0, 84 + 70),
         "binary STL counts 2 triangles (184 bytes), but the file holds 154 bytes", 1},
        // Nothing is allocated for the count before it is checked against the size.
        {"count near four billion", BinaryStl("x", kTwoTriangles, 0xFFFFFFFFu),
         "binary STL counts 4294967295 triangles (214748364834 bytes), but the file holds 184 "
         "bytes",
         2},
        {"shorter than the header", std::string(40, 'x'),
         "40 bytes are too few for a binary STL file (84 at least)", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.bytes);
        m.ReadStl(in, kPath);
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], c.error);
        EXPECT_EQ(m.PolygonCount(), c.kept);
    }
}

// A part modelled in metres: corners 5e-7 apart are distinct points of the file and stay so;
// only the same numbers (0 and -0 alike) are one corner. Written and read back, nothing is lost.
TEST(StlReader, CornersMergeOnlyWhereTheNumbersAreTheSame)
{
    // The three corners met before are (0, 0, 0) and (5e-7, 0, 0) in the fourth triangle and (0,
    // 1, 0) in the fifth, which leaves 15 - 3 = 12 vertices.
    const std::vector<std::vector<float>> fine = {
        {0, 0, 0, 5e-7f, 0, 0, 0, 5e-7f, 0},            // a triangle of 5e-7 sides
        {1, 0, 0, 1, 1, 0, 0, 1, 0},                    // beside one at 1.0000005
        {1.0000005f, 0, 0, 1.0000005f, -1, 0, 2, 0, 0}, // x 1.0000005 is not 1
        {-0.0f, 0, 0, 0, -5e-7f, 0, 5e-7f, 0, 0},       // -0 is the corner at 0
        {0, 1, 0, 0, 1.0000001f, 0, 1e-7f, 1, 0}};      // one float apart
    std::string ascii = "solid part\n";
    for (const auto& t : fine)
    {
        char corner[3][64];
        // Nine significant digits bring any float back unchanged, and -0 keeps its sign in the
        // text. A number takes at most 15 characters, as in -1.23456789e-38, so three with two
        // spaces and the terminator need 48 of the 64.
        for (int k = 0; k < 3; ++k)
            std::snprintf(corner[k], sizeof corner[k], "%.9g %.9g %.9g", t[3 * k], t[3 * k + 1],
                          t[3 * k + 2]);
        ascii += Facet(corner[0], corner[1], corner[2]);
    }
    ascii += "endsolid part\n";
    const struct
    {
        const char* name;
        std::string bytes;
    } kForms[] = {{"ASCII", ascii}, {"binary", BinaryStl("part", fine, 5)}};
    for (const auto& form : kForms)
    {
        SCOPED_TRACE(form.name);
        CRecordingModel m;
        CTextFixture in(form.bytes);
        EXPECT_EQ(m.ReadStl(in, kPath), 1);
        EXPECT_TRUE(m.m_errors.empty());
        EXPECT_EQ(m.PolygonCount(), 5);
        EXPECT_EQ(m.VertexCount(), 12); // 15 corners, 3 of them met before
        // Writes the same model in both forms. Digits lost on the way would merge neighbouring
        // points and bring the count below 12.
        for (short asciiOut : {0, 1})
        {
            m.m_writeOptions.stlAscii = asciiOut;
            CTextFixture written(CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteStl(f, 1.0), 1); }));
            CRecordingModel back;
            back.ReadStl(written, kPath);
            EXPECT_EQ(back.PolygonCount(), 5) << (asciiOut ? "ASCII" : "binary") << " written";
            EXPECT_EQ(back.VertexCount(), 12);
        }
    }
}

// A large binary file merges on several threads: the vertices numbered where each point is
// first met, as one corner after another numbers them; -0 is 0, degenerate triangles go.
TEST(StlReader, ALargeBinaryFileMergesAsCornerAfterCorner)
{
    std::vector<std::vector<float>> triangles;
    unsigned seed = 7;
    auto next = [&seed]
    {
        // Unsigned arithmetic wraps by definition, so the fixed seed repeats the same sequence
        // from run to run.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % 40);
    };
    // Coordinates are multiples of 0.25 from -5 to 4.75, exact as floats. That allows 40 * 40 * 40
    // = 64000 points for 90000 corners, so repeats are certain.
    for (int t = 0; t < 30000; ++t)
    {
        std::vector<float> corners;
        for (int k = 0; k < 9; ++k)
            corners.push_back(static_cast<float>(next() - 20) * 0.25f);
        // Copies the first corner onto the second, which makes this triangle degenerate.
        if (t % 97 == 0)
            corners[3] = corners[0], corners[4] = corners[1], corners[5] = corners[2];
        // Comes after the copy, so when t is a multiple of both 97 and 89 the two corners may
        // differ in the sign of zero, and they must still count as equal.
        if (t % 89 == 0 && corners[0] == 0)
            corners[0] = -0.0f;
        triangles.push_back(corners);
    }
    // The reference: first met, first numbered.
    std::map<std::array<float, 3>, int> numbers;
    std::vector<std::array<int, 3>> expected;
    for (const auto& t : triangles)
    {
        std::array<float, 3> p[3];
        // Adding 0.0f turns -0 into 0, so both zeros give the same key.
        for (int k = 0; k < 3; ++k)
            p[k] = {t[3 * k] + 0.0f, t[3 * k + 1] + 0.0f, t[3 * k + 2] + 0.0f};
        // Skipped before numbering, so a point that occurs only in degenerate triangles gets no
        // number.
        if (p[0] == p[1] || p[1] == p[2] || p[2] == p[0])
            continue;
        std::array<int, 3> tri;
        // emplace leaves an existing entry alone and returns it, so a point met again keeps its
        // first number. New ones get size + 1: numbers start at 1, as the polygon indices compared
        // below do.
        for (int k = 0; k < 3; ++k)
            tri[k] = numbers.emplace(p[k], static_cast<int>(numbers.size()) + 1).first->second;
        expected.push_back(tri);
    }
    CRecordingModel m;
    CTextFixture in(BinaryStl("part", triangles, static_cast<std::uint32_t>(triangles.size())));
    EXPECT_EQ(m.ReadStl(in, kPath), 1);
    EXPECT_TRUE(m.m_errors.empty());
    // Both counts are asserted first, since the loop reads one polygon for each expected triangle.
    ASSERT_EQ(m.VertexCount(), static_cast<int>(numbers.size()));
    ASSERT_EQ(m.PolygonCount(), static_cast<long>(expected.size()));
    const C3dGroup* group = m.m_groups.GetAt(0);
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const C3dPolygon& polygon = *group->m_polygons.GetAt(static_cast<int>(i));
        // ASSERT stops at the first wrong index, where one early slip in numbering could otherwise
        // report tens of thousands.
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(polygon.m_index[k], expected[i][static_cast<std::size_t>(k)]) << i;
    }
}
