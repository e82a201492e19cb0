/*
 * Writes models as binary and ASCII STL and checks the bytes against golden files, by reading them
 * back through ReadStl, and by decoding a large binary file facet by facet. The stlAscii option
 * chooses the form at the time of the write. TwoGroups supplies the shared model of three facets,
 * with one more in an inactive group that must not appear.
 */
#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// A triangle in group "tri", a clockwise quad in "quad", and an ignored group.
void TwoGroups(CRecordingModel& m)
{
    m.SetGroup("tri", 96, 5);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.SetGroup("quad", 3, 0);
    m.AddQuad({0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1});
    C3dGroup* ignored = m.SetGroup("ignored", 3, 0);
    m.AddTriangle({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    ignored->m_active = 0;
}
} // namespace

TEST(StlWriter, GoldenOutput)
{
    CRecordingModel m;
    TwoGroups(m);
    EXPECT_TRUE(MatchesGolden("stl/two_groups_scale2_binary.stl",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteStl(f, 2.0), 1); })));
    m.m_writeOptions.stlAscii = 1;
    EXPECT_TRUE(MatchesGolden("stl/two_groups_scale2.stl",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteStl(f, 2.0), 1); })));
    EXPECT_EQ(m.m_status.back(), "File Saved");
    EXPECT_TRUE(m.m_errors.empty());
}

TEST(StlWriter, BothFormsReadBackAsWritten)
{
    for (short ascii : {0, 1})
    {
        SCOPED_TRACE(ascii ? "ASCII" : "binary");
        CRecordingModel m;
        TwoGroups(m);
        m.m_writeOptions.stlAscii = ascii;
        CTextFixture in(CaptureOutput([&](FILE* f) { m.WriteStl(f, 3.0); }));
        CRecordingModel back;
        back.ReadStl(in, "/x/back.stl");
        EXPECT_TRUE(back.m_errors.empty());
        // The triangle gives one facet and the quad two. Their nine stored corners merge to seven
        // vertices: three, plus the quad's four at another height.
        EXPECT_EQ(back.PolygonCount(), 3);
        EXPECT_EQ(back.VertexCount(), 7);
        EXPECT_NEAR(back.m_outputScale, 1.5 * std::sqrt(3.0), 1e-5); // the corner of a 3-cube
        // Binary STL has no place for group names, so all facets land in one group named after the
        // file; the ASCII form keeps both.
        EXPECT_EQ(back.GroupCount(), ascii ? 2 : 1);
        EXPECT_EQ(back.m_groups.GetAt(0)->m_name, ascii ? "tri" : "back");
    }
}

// More facets than fit in the pieces the body is written in, some left out for two equal
// corners: the count and every facet in place.
TEST(StlWriter, ALargeBinaryFileHoldsEveryFacetInOrder)
{
    constexpr int kTriangles = 30000;
    CRecordingModel m;
    m.SetGroup("g", 96, 5);
    for (int t = 0; t < kTriangles; ++t)
        if (t % 1000 == 7)
            m.AddTriangle({float(t), 0, 0}, {float(t), 0, 0}, {float(t), 1, 0}); // left out
        else
            m.AddTriangle({float(t), 0, 0}, {float(t) + 1, 0, 0}, {float(t), 1, 0});
    const std::string stl = CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteStl(f, 1.0), 1); });
    // 30 of the 30000 triangles have two equal corners, which leaves 29970. The file is an 80-byte
    // header, a 4-byte count and 50 bytes a facet: 1498584 bytes.
    const std::uint32_t kept = kTriangles - kTriangles / 1000;
    ASSERT_EQ(stl.size(), 84 + 50 * std::size_t{kept});
    std::uint32_t count;
    std::memcpy(&count, stl.data() + 80, 4);
    EXPECT_EQ(count, kept);
    // Counted rather than expected one by one, so a shifted body gives one failure and not
    // thousands.
    int wrong = 0;
    for (std::uint32_t i = 0, t = 0; i < kept; ++i, ++t)
    {
        // i counts facets in the file and t the triangles added. At i = 7, t steps from 7 to 8
        // past the one left out; one step is enough because those are never neighbours.
        t += t % 1000 == 7;
        float f[12];
        std::memcpy(f, stl.data() + 84 + 50 * std::size_t{i}, sizeof f);
        // Normal first, then the corners. The comparison is bytewise, so a normal holding -0.0
        // would count as wrong; the whole numbers used here are exact in a float.
        const float expected[12] = {0, 0, 1, float(t), 0, 0, float(t) + 1, 0, 0, float(t), 1, 0};
        wrong += std::memcmp(f, expected, sizeof f) != 0 || stl[84 + 50 * i + 48] != 0 ||
                 stl[84 + 50 * i + 49] != 0;
    }
    EXPECT_EQ(wrong, 0);
}
