/*
 * Checks what ReadPly makes of PLY files that the tests build in memory, ASCII and binary. Most
 * tests are tables: a row holds a file's bytes and the result expected, and a loop gives the row a
 * fresh model and a CTextFixture, calls ReadPly, then compares groups, polygons, corner data or
 * recorded messages. CBytes and BinarySquare make binary input, and kAsciiHeader starts the ASCII
 * files. Expected messages carry line numbers counted from the top of the assembled text, so a
 * line added to a shared header piece shifts them. The texture test alone makes a directory and an
 * image file of its own.
 */
#include "TestSupport.h"

#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace
{
// The stem names the group for faces without colours, hence "scan" in the expected groups.
const char* const kPath = "/models/scan.ply";

// Binary data in either byte order.
class CBytes
{
public:
    explicit CBytes(bool big) : m_big(big) {}
    // Callers spell out T because it alone sets how many bytes are written: a bare 4 would go out
    // as a four-byte int where an int8 count takes one.
    template <typename T> CBytes& Put(T value)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &value, sizeof b);
        // Reverses the bytes just when the wanted order differs from the host's. On a
        // little-endian host the right side is true, so big = true swaps; on a big-endian host it
        // is false, so big = false swaps. An int16 of 1 written big-endian becomes 00 01. For
        // one-byte values the loop runs zero times.
        if (m_big == (std::endian::native == std::endian::little))
            for (std::size_t i = 0; i < sizeof b / 2; ++i)
                std::swap(b[i], b[sizeof b - 1 - i]);
        // The explicit length matters: the data is full of zero bytes, which would end a C string.
        m_text.append(reinterpret_cast<const char*>(b), sizeof b);
        return *this;
    }
    const std::string& Text() const { return m_text; }

private:
    bool m_big;
    std::string m_text;
};

// Four vertices of a unit square (double x, a skipped short, float y and z, in that order),
// an extra element with a list, then one quad and one triangle with int8 counts and uint16
// indices.
std::string BinarySquare(bool big)
{
    const std::string header =
        std::string("ply\r\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
        " 1.0\r\ncomment made by hand\r\nelement vertex 4\r\nproperty double x\r\n"
        "property short skipped\r\nproperty float y\r\nproperty float z\r\nelement note 1\r\n"
        "property list uchar int words\r\nproperty float weight\r\nelement face 2\r\n"
        "property uchar flags\r\nproperty list char ushort vertex_index\r\nend_header\r\n";
    CBytes b(big);
    const float square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The -7 fills the skipped short. A reader that dropped the property without stepping over its
    // two bytes would take y, z and all that follows from the wrong offset.
    for (const auto& p : square)
        b.Put<double>(p[0]).Put<std::int16_t>(-7).Put<float>(p[1]).Put<float>(0);
    // The note row: a count of 2, the ints 5 and 6, then the weight. Its length depends on its own
    // count, so the faces can be found only by reading that count.
    b.Put<std::uint8_t>(2).Put<std::int32_t>(5).Put<std::int32_t>(6).Put<float>(0.5f);
    // The 0 is the flags byte ahead of the list, the 4 the list's count in a single byte.
    b.Put<std::uint8_t>(0).Put<std::int8_t>(4);
    for (std::uint16_t i : {0, 1, 2, 3})
        b.Put<std::uint16_t>(i);
    // The triangle fills the last eight bytes: flags, count and three two-byte indices. The
    // bad-file test cuts four bytes off the end, which removes its last two indices and leaves the
    // quad whole.
    b.Put<std::uint8_t>(0).Put<std::int8_t>(3);
    for (std::uint16_t i : {0, 2, 3})
        b.Put<std::uint16_t>(i);
    return header + b.Text();
}

const char* const kAsciiHeader = "ply\nformat ascii 1.0\n";
} // namespace

// Each row must be read with result 1 and no error. Polygons are gathered group by group, so the
// corner counts are compared in group order, which need not be the order of faces in the file.
TEST(PlyReader, EncodingsPropertiesAndFaces)
{
    // Triangles and quads stay whole; five corners become 5 - 2 = 3 triangles. In the concave row
    // the corner (1, 1) lies on the line from (2, 2) to (0, 0), so a fan from the first corner
    // would hold a triangle without area. The element "nothing" counts 9e18 rows, which no loop
    // over them would finish. In the merging row the fourth vertex (-0, 0, 0) becomes the first,
    // while points 5e-7 apart stay separate: four declared, three left.
    const struct
    {
        const char* name;
        std::string text;
        // Counted after equal points are merged, so it can be lower than the count in the header.
        int vertices;
        std::vector<int> corners; // per polygon, in order
        // Name and number of polygons of each group, in the model's order.
        std::vector<std::pair<std::string, int>> groups;
    } kCases[] = {
        {"binary little-endian with CR LF header", BinarySquare(false), 4, {4, 3}, {{"scan", 2}}},
        {"binary big-endian", BinarySquare(true), 4, {4, 3}, {{"scan", 2}}},
        {"ASCII, obj_info, properties in any order",
         std::string(kAsciiHeader) +
             "obj_info scanner\nelement vertex 5\nproperty float z\nproperty float x\n"
             "property float y\nelement face 1\nproperty list uchar uint vertex_indices\n"
             "end_header\n0 0 0\n0 1 0\n0 1 1\n0 0 1\n0 -1 2\n5 0 1 2 3 4\n",
         5,
         {3, 3, 3}, // a pentagon is split
         {{"scan", 3}}},
        {"a concave face is ear-clipped, not fanned",
         std::string(kAsciiHeader) +
             "element vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
             "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
             "2 2 0\n0 2 0\n0 0 0\n1 1 0\n2 0 0\n5 0 1 2 3 4\n",
         5,
         {3, 3, 3},
         {{"scan", 3}}},
        {"uchar colours choose groups by the face's mean",
         std::string(kAsciiHeader) +
             "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
             "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 2\n"
             "property list uchar int vertex_indices\nend_header\n0 0 0 255 0 0\n1 0 0 255 0 0\n"
             "0 1 0 255 0 0\n1 1 0 0 0 255\n3 0 1 2\n3 1 3 2\n",
         4,
         {3, 3},
         {{"Red", 1}, {"Maroon", 1}}}, // (2/3, 0, 1/3) is nearest Maroon
        {"float colours",
         std::string(kAsciiHeader) +
             "element vertex 3\nproperty float x\nproperty float y\nproperty "
             "float z\nproperty float red\nproperty float green\nproperty float "
             "blue\nelement face 1\nproperty list uchar int vertex_indices\n"
             "end_header\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n",
         3,
         {3},
         {{"Blue", 1}}},
        {"an element without properties is passed over whatever its count",
         std::string(kAsciiHeader) +
             "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
             "element nothing 9000000000000000000\nelement face 1\n"
             "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         3,
         {3},
         {{"scan", 1}}},
        {"corners merge only where the numbers are the same, -0 as 0",
         std::string(kAsciiHeader) +
             "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
             "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
             "0 0 0\n5e-7 0 0\n0 5e-7 0\n-0 0 0\n3 0 1 2\n3 3 1 2\n",
         3,
         {3, 3},
         {{"scan", 2}}},
        {"faces of fewer than three corners add nothing",
         std::string(kAsciiHeader) +
             "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
             "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
             "0 0 0\n1 0 0\n0 1 0\n2 0 1\n3 0 1 2\n",
         3,
         {3},
         {{"scan", 1}}},
    };
    for (const auto& c : kCases)
    {
        // Adds the row's name to any failure below, which would otherwise show only the shared
        // source line.
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadPly(in, kPath), 1);
        // front() is evaluated only when the check fails, and then the list has an element.
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.VertexCount(), c.vertices);
        std::vector<int> corners;
        // An ASSERT, because the loop indexes c.groups by the model's group count and would run
        // past its end if the model had more groups.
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

// What other writers put in their files: lines of their own in the header, faces before the
// vertices, values past those the header declares. Each is read, with one notice.
TEST(PlyReader, FilesOfOtherWritersReadWithOneNotice)
{
    const std::string vertexElement =
        "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";
    const std::string faceElement = "element face 2\nproperty list uchar int vertex_indices\n";
    const std::string square = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    const std::string faces = "3 0 1 2\n3 0 2 3\n";
    // Two faces of 1 + 3 * 4 = 13 bytes, (0, 1, 2) and (0, 2, 3), ahead of the vertices. Their
    // indices name points that are not read yet, so the reader cannot look up positions when it
    // meets them.
    CBytes facesFirst(false);
    for (int f = 0; f < 2; ++f)
        facesFirst.Put<std::uint8_t>(3)
            .Put<std::int32_t>(0)
            .Put<std::int32_t>(f + 1)
            .Put<std::int32_t>(f + 2);
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : corners)
        facesFirst.Put<float>(p[0]).Put<float>(p[1]).Put<float>(p[2]);
    const struct
    {
        const char* name;
        std::string text;
        long polygons;
        const char* notice; // with its line; null for none
    } kCases[] = {
        {"a line another writer added",
         std::string(kAsciiHeader) +
             "Created by Blender3D 247 - www.blender.org, source file: 'scan.blend'\n" +
             vertexElement + faceElement + "end_header\n" + square + faces,
         2,
         "3: header line 'Created by Blender3D 247 - www.blender.o...' is not PLY and is "
         "passed over"},
        {"two such lines, one notice",
         std::string(kAsciiHeader) + "exported by tool\n" + vertexElement + faceElement +
             "  generator x 1.2\nend_header\n" + square + faces,
         2,
         "3: header line 'exported by tool' and 1 more after it are not PLY and are passed "
         "over"},
        {"faces before vertices, ASCII",
         std::string(kAsciiHeader) + faceElement + vertexElement + "end_header\n" + faces + square,
         2, nullptr},
        {"faces before vertices, binary",
         "ply\nformat binary_little_endian 1.0\n" + faceElement + vertexElement + "end_header\n" +
             facesFirst.Text(),
         2, nullptr},
        {"a face line with more values than declared",
         std::string(kAsciiHeader) + vertexElement + faceElement + "end_header\n" + square +
             "3 0 1 2 0.5 1.5\n3 0 2 3\n",
         2,
         "14: face 0 holds more values than the header declares: the rest of its line is "
         "passed over"},
        {"vertex and face lines with more values, one notice",
         std::string(kAsciiHeader) + vertexElement + faceElement + "end_header\n" +
             "0 0 0 0.25 0.75\n1 0 0\n1 1 0 7\n0 1 0\n3 0 1 2 1\n3 0 2 3\n",
         2,
         "10: 3 lines hold more values than the header declares (the first: vertex 0): the rest "
         "of each is passed over"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The messages this model records begin with the line number and a colon; those of
        // CRecordingModel, as the binary STL tests show, do not.
        CLineModel m;
        CTextFixture in(c.text);
        EXPECT_EQ(m.ReadPly(in, kPath), 1);
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(m.VertexCount(), 4);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
        // Building a std::string from a null pointer is undefined, so rows without a notice take
        // the other branch and demand that nothing was reported.
        if (c.notice)
            EXPECT_EQ(m.m_infos, std::vector<std::string>{c.notice});
        else
            EXPECT_TRUE(m.m_infos.empty());
    }
}

// A bad file yields one error and the polygons completed before it. The messages count faces in
// two ways: "face 1 names vertex 3" numbers them from 0, "face 2 of the 2" from 1. Both mean the
// second face.
TEST(PlyReader, BadFilesAreReportedOnceAndKeepWhatCameBefore)
{
    const std::string vertices3 = std::string(kAsciiHeader) +
                                  "element vertex 3\nproperty float x\nproperty float y\n"
                                  "property float z\nelement face 2\n"
                                  "property list uchar int vertex_indices\nend_header\n"
                                  "0 0 0\n1 0 0\n0 1 0\n";
    std::string binary = BinarySquare(false);
    // A row below replaces these 16 characters in place and leaves the 103 data bytes as they are.
    // Should BinarySquare word its vertex element differently, find returns npos and replace
    // throws std::out_of_range.
    const std::size_t vertexCount = binary.find("element vertex 4");
    const struct
    {
        const char* name;
        std::string text;
        const char* error;
        long polygons;
    } kCases[] = {
        {"face index past the end", vertices3 + "3 0 1 2\n3 0 1 3\n",
         "14: face 1 names vertex 3, but the file has 3 vertices (0 to 2)", 1},
        {"list longer than the file, its count an integer", vertices3 + "4000000000 0 1 2\n",
         "13: face 0 has a list of 4000000000 values", 0},
        {"ASCII ends early", vertices3 + "3 0 1 2\n",
         "14: the file ends in face 2 of the 2 its header declares", 1},
        {"binary header declares more than the file holds",
         binary.replace(vertexCount, 16, "element vertex 4000000000"),
         "4: the header declares 4000000000 vertices of at least 18 bytes, but 103 bytes follow it",
         0},
        {"binary list past the end", BinarySquare(false).substr(0, BinarySquare(false).size() - 4),
         "0: the file ends in face 2 of the 2 its header declares", 1},
        {"vertices without faces",
         std::string(kAsciiHeader) + "element vertex 1\nproperty float x\nproperty float y\n"
                                     "property float z\nend_header\n0 0 0\n",
         "0: 1 vertices and no faces: there is nothing to convert", 0},
        {"not a number", vertices3 + "3 0 one 2\n", "13: 'one' is not a number", 0},
        {"faces before vertices, one past the end",
         std::string(kAsciiHeader) +
             "element face 2\nproperty list uchar int vertex_indices\nelement vertex 3\n"
             "property float x\nproperty float y\nproperty float z\nend_header\n"
             "3 0 1 2\n3 0 1 3\n0 0 0\n1 0 0\n0 1 0\n",
         "11: face 1 names vertex 3, but the file has 3 vertices (0 to 2)", 1},
        {"faces and no vertices",
         std::string(kAsciiHeader) +
             "element face 1\nproperty list uchar int vertex_indices\nend_header\n3 0 1 2\n",
         "3: the file has faces but no vertices", 0},
        {"not PLY", "solid x\n", "0: not a PLY file: it does not start with a 'ply' line", 0},
        {"unknown type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float128 x\n",
         "4: unknown property type in 'property float128 x'", 0},
        {"no end of header", "ply\nformat ascii 1.0\n", "0: the header has no end_header line", 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CLineModel m;
        CTextFixture in(c.text);
        m.ReadPly(in, kPath);
        // Exactly one: a second error following from the first fails here, and m_errors[0] needs
        // an element.
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], c.error);
        EXPECT_EQ(m.PolygonCount(), c.polygons);
    }
}

// What a vertex carries beside its position, in the spellings writers use, kept per corner:
// sRGB colours in linear light (bytes and floats, with alpha), texture coordinates, normals.
TEST(PlyReader, VertexColoursTextureCoordinatesAndNormals)
{
    // The face element and the end of the header; the vertex rows come directly after it in the
    // text.
    const std::string square = "element face 2\nproperty list uchar int vertex_indices\n"
                               "end_header\n";
    // A colour byte of 255 gives 1 and 188 goes through the sRGB curve, but alpha is no light
    // value and is just divided: 128 / 255, about 0.502. Colours without an alpha property expect
    // alpha 1. Texture coordinates arrive as written, so a v of 2 is neither wrapped nor clamped.
    const struct
    {
        const char* name;
        std::string header; // the vertex element's properties after x, y and z
        // Starts with a space because it is appended straight to the position.
        std::string rows;   // what follows x y z on each of the three vertex lines
        C3dRgba color;      // of the first vertex, where there are colours
        C3dTexCoord uv;
        C3dPoint normal;
        // Which kinds of data the file holds. The values above are compared only where the flag is
        // true, so an empty {} in the other places is a filler.
        bool colors, uvs, normals;
    } kCases[] = {
        {"uchar colours with alpha",
         "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n",
         " 255 188 0 128",
         {1, SrgbByteToLinear(188), 0, 128 / 255.0f},
         {},
         {},
         true,
         false,
         false},
        {"float colours, s t",
         "property float red\nproperty float green\nproperty float blue\nproperty float s\n"
         "property float t\n",
         " 0.5 0 1 0.25 0.75",
         {static_cast<float>(SrgbToLinear(0.5)), 0, 1, 1},
         {0.25f, 0.75f},
         {},
         true,
         true,
         false},
        {"u v and normals",
         "property float nx\nproperty float ny\nproperty float nz\n"
         "property float u\nproperty float v\n",
         " 0 0 -1 1 0",
         {},
         {1, 0},
         {0, 0, -1},
         false,
         true,
         true},
        {"texture_u texture_v",
         "property float texture_u\nproperty float texture_v\n",
         " 0.5 2",
         {},
         {0.5f, 2},
         {},
         false,
         true,
         false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The three vertices carry the same row, so with colours too both faces have one mean and
        // land in one group, the group 0 inspected below. The second face is a quad that returns
        // to its first vertex.
        const std::string text = std::string(kAsciiHeader) +
                                 "element vertex 3\nproperty float x\nproperty float y\n"
                                 "property float z\n" +
                                 c.header + square + "0 0 0" + c.rows + "\n1 0 0" + c.rows +
                                 "\n0 1 0" + c.rows + "\n3 0 1 2\n4 0 1 2 0\n";
        // Reads the same text with attributes switched on and off. With 0 the polygons must still
        // arrive, but the group may hold none of the three kinds of corner data, whatever the file
        // has.
        for (short attributes : {1, 0})
        {
            CRecordingModel m;
            m.m_readOptions.attributes = attributes;
            CTextFixture in(text);
            EXPECT_EQ(m.ReadPly(in, kPath), 1);
            EXPECT_TRUE(m.m_errors.empty());
            ASSERT_EQ(m.PolygonCount(), 2);
            const C3dGroup& group = *m.m_groups.GetAt(0);
            EXPECT_EQ(group.Has(CCornerData::color), attributes && c.colors);
            EXPECT_EQ(group.Has(CCornerData::texCoord), attributes && c.uvs);
            EXPECT_EQ(group.Has(CCornerData::normal), attributes && c.normals);
            if (!attributes)
                continue;
            // The quad (0, 1, 2, 0) keeps the first vertex's data at both of its corners.
            for (int corner : {0, 3})
            {
                if (c.colors)
                {
                    EXPECT_EQ(*m.CornerColorAt(group, 1, corner), c.color);
                }
                if (c.uvs)
                {
                    EXPECT_EQ(*m.TexCoordAt(group, 1, corner), c.uv);
                }
                if (c.normals)
                {
                    EXPECT_EQ(*m.CornerNormalAt(group, 1, corner), c.normal);
                }
            }
        }
    }
}

// A TextureFile comment gives every face one material with the image, read beside the file;
// a missing one is one notice and its name is kept.
TEST(PlyReader, TextureFileComment)
{
    const CTempDir dir;
    // The image path contains a space, so it has to be taken up to the end of the line and not to
    // the next blank. The material gets its name from the path without folder and extension: "wood
    // grain".
    const std::string text = std::string(kAsciiHeader) +
                             "comment TextureFile maps/wood grain.png\nelement vertex 3\n"
                             "property float x\nproperty float y\nproperty float z\n"
                             "property float s\nproperty float t\nelement face 1\n"
                             "property list uchar int vertex_indices\nend_header\n"
                             "0 0 0 0 0\n1 0 0 1 0\n0 1 0 0 1\n3 0 1 2\n";
    const std::string path = dir.Path("scan.ply");
    // This read has to come before the image is written below, since it expects the notice about
    // the missing file.
    CLineModel missing;
    CTextFixture in(text);
    missing.ReadPly(in, path.c_str());
    ASSERT_EQ(missing.m_materials.size(), 1u);
    EXPECT_EQ(missing.m_materials[0].baseColorTexture.path, "maps/wood grain.png");
    EXPECT_EQ(missing.m_infos,
              std::vector<std::string>{"0: texture maps/wood grain.png of material wood grain is "
                                       "not found (no such file); its name is kept"});

    // The relative path in the comment is resolved against the folder of scan.ply, so the image
    // goes into maps under the same temporary directory.
    std::filesystem::create_directories(dir.Path("maps"));
    // Only the eight-byte PNG signature is genuine; the dots are no image data. The comparison
    // below therefore holds only while the reader stores the bytes as they are, without decoding
    // them.
    const std::string png = "\x89PNG\r\n\x1a\n....";
    WriteFileBytes(dir.Path("maps/wood grain.png"), png);
    CLineModel found;
    CTextFixture again(text);
    found.ReadPly(again, path.c_str());
    ASSERT_EQ(found.m_materials.size(), 1u);
    const C3dImage& image = found.m_materials[0].baseColorTexture;
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), png);
    EXPECT_EQ(image.mimeType, "image/png");
    EXPECT_TRUE(found.m_infos.empty());
    // Compares addresses: the group has to lead to the model's own entry, not to an equal copy.
    EXPECT_EQ(found.MaterialOf(*found.m_groups.GetAt(0)), &found.m_materials[0]);
}

// Texture coordinates a face holds for its corners (a "texcoord" list, two per corner), in
// text and binary: each corner keeps its own, also where faces share a vertex.
TEST(PlyReader, FaceTextureCoordinates)
{
    const std::string header = "element vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 2\n"
                               "property list uchar int vertex_indices\n"
                               "property list uchar float texcoord\nend_header\n";
    // The binary twin of the ASCII text: 4 * 12 bytes of vertices, then two faces of 1 + 12 + 1 +
    // 24 = 38 bytes, 124 in all.
    CBytes binary(false);
    const float square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& p : square)
        binary.Put<float>(p[0]).Put<float>(p[1]).Put<float>(p[2]);
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // Three u, v pairs per face. Vertex 0 has (0, 0) in the first face and (0.5, 0.5) in the
    // second, so coordinates kept per vertex would lose one of them; vertex 2 has (1, 1) in both.
    const float uvs[2][6] = {{0, 0, 1, 0, 1, 1}, {0.5f, 0.5f, 1, 1, 0, 1}};
    for (int f = 0; f < 2; ++f)
    {
        binary.Put<std::uint8_t>(3);
        for (int i : faces[f])
            binary.Put<std::int32_t>(i);
        // The list's count is of single floats, two for each of the three corners.
        binary.Put<std::uint8_t>(6);
        for (float u : uvs[f])
            binary.Put<float>(u);
    }
    // Both forms hold the same numbers, so one set of expectations serves them.
    const std::string texts[] = {
        std::string(kAsciiHeader) + header +
            "0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 6 0 0 1 0 1 1\n3 0 2 3 6 0.5 0.5 1 1 0 1\n",
        "ply\nformat binary_little_endian 1.0\n" + header + binary.Text()};
    for (const std::string& text : texts)
    {
        CRecordingModel m;
        CTextFixture in(text);
        EXPECT_EQ(m.ReadPly(in, kPath), 1);
        ASSERT_EQ(m.PolygonCount(), 2);
        const C3dGroup& group = *m.m_groups.GetAt(0);
        // Checked with ASSERT because the loop dereferences what TexCoordAt returns.
        ASSERT_TRUE(group.Has(CCornerData::texCoord));
        // Corner k owns the floats 2k and 2k + 1: for f = 1, k = 2 these are uvs[1][4] and
        // uvs[1][5], so (0, 1). The parentheses around the expected value keep its comma from
        // splitting the macro's arguments.
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(*m.TexCoordAt(group, f, k),
                          (C3dTexCoord{uvs[f][2 * k], uvs[f][2 * k + 1]}));
    }
}
