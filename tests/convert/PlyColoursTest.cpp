/*
 * Sends a model with one colour per vertex through the converter and checks the colours in what
 * comes out. The fixture is a torus built in memory as binary PLY, together with a map from each
 * vertex position to its colour. The converter runs as a separate process, and its output is read
 * back here with the project's own readers. The first test finds each corner's expected colour by
 * its position, so positions must survive as well; the second needs only the one chosen colour.
 */
#include "TestSupport.h"
#include "importers/Readers.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace
{
using CKey = std::array<long, 3>;

// A point as a key: the torus's vertices lie far apart.
CKey KeyOf(const C3dPoint& p)
{
    // Rounding to thousandths lets a position that returns with a tiny float error still find its
    // entry: 2.99996 and 3.0 both give 3000. Neighbouring vertices are about 0.2 apart or more,
    // some 200 steps, so they cannot share a key.
    return {std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)};
}

// A torus of 60 x 30 vertices, each its own colour, as binary PLY with uchar red green blue.
std::string GradientTorus(std::map<CKey, std::array<int, 3>>& colours)
{
    // 60 x 30 gives 1800 vertices and, at two triangles a quad, 3600 faces. The header below and
    // the tests state these numbers as literals, so they must change together.
    const int nu = 60, nv = 30;
    std::string body;
    // Appends the bytes in the machine's own order while the header promises little endian, hence
    // the skip at the start of both tests. Writing field by field keeps padding out: 12 bytes of
    // position and 3 of colour make 15 a vertex.
    auto put = [&body](const void* p, std::size_t n)
    { body.append(static_cast<const char*>(p), n); };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const double a = 2 * 3.141592653589793 * i / nu, b = 2 * 3.141592653589793 * j / nv;
            const float xyz[3] = {static_cast<float>((3 + std::cos(b)) * std::cos(a)),
                                  static_cast<float>((3 + std::cos(b)) * std::sin(a)),
                                  static_cast<float>(std::sin(b))};
            // Red depends only on i and green only on j, so no two vertices share a colour. The
            // largest values are 59 * 4 = 236 and 29 * 8 = 232, and blue stays at 137 or above, so
            // nothing overflows a byte.
            const unsigned char rgb[3] = {static_cast<unsigned char>(i * 4),
                                          static_cast<unsigned char>(j * 8),
                                          static_cast<unsigned char>(255 - i * 2)};
            put(xyz, sizeof xyz);
            put(rgb, sizeof rgb);
            // The key is made from the floats that go into the file, not from the doubles they
            // were computed from.
            colours[KeyOf({xyz[0], xyz[1], xyz[2]})] = {rgb[0], rgb[1], rgb[2]};
        }
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            // Vertex (i, j) has index i * nv + j, and the remainders close the torus both ways.
            // The last quad, i = 59 and j = 29, gets a = 1799, b = 29, c = 0 and d = 1770.
            const std::int32_t a = i * nv + j, b = (i + 1) % nu * nv + j,
                               c = (i + 1) % nu * nv + (j + 1) % nv, d = i * nv + (j + 1) % nv;
            const std::int32_t triangles[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& t : triangles)
            {
                // Each face is a list: one count byte, then three 32-bit indices, 13 bytes in all.
                const unsigned char three = 3;
                put(&three, 1);
                put(t, sizeof t);
            }
        }
    return "ply\nformat binary_little_endian 1.0\nelement vertex 1800\nproperty float x\n"
           "property float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nelement face 3600\nproperty list uchar int vertex_indices\n"
           "end_header\n" +
           body;
}
} // namespace

// A scan's vertex colours survive a conversion to PLY, GLB and OBJ: every corner of the
// written file has its vertex's colour within one step of 255, as sRGB bytes.
TEST(PlyColours, GradientTorusKeepsEveryVertexColour)
{
    if (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the fixture is written in the machine's byte order";
    const CTempDir dir;
    std::map<CKey, std::array<int, 3>> colours;
    WriteFileBytes(dir.Path("gradient.ply"), GradientTorus(colours));
    // Two vertices with the same key would have overwritten each other, so the full count shows
    // that the lookup is unambiguous.
    ASSERT_EQ(colours.size(), 1800u);
    for (const char* target : {"out.ply", "out.glb", "out.obj"})
    {
        SCOPED_TRACE(target);
        const std::string out = dir.Path(target);
        // Keeping the position matters here: the corners are looked up by the coordinates of the
        // source file.
        const CCommandResult r =
            RunProgram({ConvertExe(), "--keep-position", dir.Path("gradient.ply"), out});
        ASSERT_EQ(r.status, 0) << r.err;
        CRecordingModel back;
        std::FILE* in = std::fopen(out.c_str(), "rb");
        ASSERT_TRUE(in);
        const ReadFunction reader = std::strstr(target, ".ply")   ? ReadPly
                                    : std::strstr(target, ".obj") ? ReadObj
                                                                  : ReadGltf;
        const ReadResult read = reader(back, {in, out.c_str()}, {}, back);
        // Closed before the assertion, so that a failed read does not leave the file open.
        std::fclose(in);
        ASSERT_FALSE(read.failed) << read.why;
        std::size_t corners = 0;
        // Corners met per source vertex; its size tells in the end whether each vertex was found.
        std::map<CKey, int> seen;
        for (int g = 0; g < back.GroupCount(); ++g)
        {
            const C3dGroup& group = *back.m_groups.GetAt(g);
            for (int p = 0; p < group.m_polygons.GetSize(); ++p)
                for (int k = 0; k < group.m_polygons.At(p).GetCount(); ++k)
                {
                    const C3dRgba* c = back.CornerColorAt(group, p, k);
                    ASSERT_TRUE(c);
                    // The reader's model is centred and unitized: back to the file's units.
                    const C3dVertex& v = *group.m_polygons.At(p).GetVertex(k);
                    // Scale first, then shift: with a scale of 4 and an origin of 0, a coordinate
                    // of 0.75 becomes 3.0.
                    const double s = back.m_fileScale;
                    const C3dPoint at(static_cast<float>(v.x * s + back.m_fileOrigin[0]),
                                      static_cast<float>(v.y * s + back.m_fileOrigin[1]),
                                      static_cast<float>(v.z * s + back.m_fileOrigin[2]));
                    const auto expected = colours.find(KeyOf(at));
                    ASSERT_NE(expected, colours.end());
                    // The model holds linear colour while the source bytes are sRGB, so the
                    // comparison is made after converting back. The step allowed is for rounding:
                    // for 40, anything from 39 to 41 passes.
                    const int got[3] = {LinearToSrgbByte(c->red), LinearToSrgbByte(c->green),
                                        LinearToSrgbByte(c->blue)};
                    for (int i = 0; i < 3; ++i)
                        EXPECT_LE(std::abs(got[i] - expected->second[static_cast<std::size_t>(i)]),
                                  1);
                    ++seen[expected->first];
                    ++corners;
                }
        }
        // 10,800 corners show that no triangle was lost or added, which the colour checks alone
        // would not notice.
        EXPECT_EQ(corners, 3u * 3600);
        EXPECT_EQ(seen.size(), 1800u);
    }
}

// A colour chosen for a group replaces its vertex colours: the written file is that colour.
TEST(PlyColours, AChosenColourReplacesTheVertexColours)
{
    if (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the fixture is written in the machine's byte order";
    const CTempDir dir;
    std::map<CKey, std::array<int, 3>> colours;
    WriteFileBytes(dir.Path("gradient.ply"), GradientTorus(colours));
    const std::string out = dir.Path("blue.ply");
    // The positions are not compared here, so they need not be kept.
    const CCommandResult r = RunProgram(
        {ConvertExe(), "--group", "*", "--color", "Blue", dir.Path("gradient.ply"), out});
    ASSERT_EQ(r.status, 0) << r.err;
    CRecordingModel back;
    std::FILE* in = std::fopen(out.c_str(), "rb");
    ASSERT_TRUE(in);
    const ReadResult read = ReadPly(back, {in, out.c_str()}, {}, back);
    std::fclose(in);
    ASSERT_FALSE(read.failed) << read.why;
    std::size_t corners = 0;
    for (int g = 0; g < back.GroupCount(); ++g)
    {
        const C3dGroup& group = *back.m_groups.GetAt(g);
        for (int p = 0; p < group.m_polygons.GetSize(); ++p)
            for (int k = 0; k < group.m_polygons.At(p).GetCount(); ++k, ++corners)
                if (const C3dRgba* c = back.CornerColorAt(group, p, k))
                {
                    // The colour may arrive in two ways: on the corners, where it must be exactly
                    // 0, 0, 255, or, where a corner has none, as the group's own entry in the
                    // colour table.
                    EXPECT_EQ(LinearToSrgbByte(c->red), 0);
                    EXPECT_EQ(LinearToSrgbByte(c->green), 0);
                    ASSERT_EQ(LinearToSrgbByte(c->blue), 255);
                }
                else
                    ASSERT_STREQ(ColorTable[group.m_colorIndex].name, "Blue");
    }
    // Corners are counted in the loop header, whichever branch they take. Without this total, an
    // empty file would pass.
    EXPECT_EQ(corners, 3u * 3600);
}
