/*
 * Builds 3DS files as byte strings in memory, runs them through Read3ds and checks the groups,
 * colours, counts and messages left in a recording model. The writer helpers nest: numbers go into
 * chunks, chunks into meshes and objects, and File3ds wraps the result as a whole file. CRead
 * reads in its constructor, so a test hands over the bytes and then looks at the finished model.
 * Most tests are tables of small files, and the later ones cut or overwrite bytes to show how far
 * the effect of a broken chunk spreads.
 */
#include "importers/ThreeDsReader.h"

#include "TestSupport.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// ---- a little 3DS chunk writer: every number little-endian ----

std::string U16(unsigned v)
{
    // Low byte first, and bits above the sixteenth are lost: 33000 is 0x80E8 and gives E8 80. The
    // braces list the characters one by one, so a zero byte stays in the string instead of ending
    // it.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

std::string U32(std::uint32_t v)
{
    // The low half goes first, so 0x12345678 comes out as 78 56 34 12.
    return U16(v & 0xFFFF) + U16(v >> 16);
}

std::string F32(float f)
{
    // The bits of the float are written unchanged: 1.0f is 0x3F800000 and gives 00 00 80 3F.
    return U32(std::bit_cast<std::uint32_t>(f));
}

std::string Str(const std::string& text)
{
    // The NUL is added as a counted string, because a "\0" literal would be taken as empty text
    // and add nothing.
    return text + std::string(1, '\0');
}

// A header whose length is given as is, for damaged files.
std::string Header(unsigned id, std::uint32_t length)
{
    return U16(id) + U32(length);
}

std::string Chunk(unsigned id, const std::string& body)
{
    // The length counts the six header bytes too: an empty body gives 6, and Str("Box") gives 10.
    // The damage tests rely on this, since a length below 6 cannot even cover its own header.
    return Header(id, static_cast<std::uint32_t>(6 + body.size())) + body;
}

std::string ByteColor(int r, int g, int b)
{
    // Three bytes in braces, so a component of 0 is kept as data and the body is 3 bytes long for
    // every colour.
    return Chunk(0x0011, {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)});
}

std::string FloatColor(float r, float g, float b)
{
    return Chunk(0x0010, F32(r) + F32(g) + F32(b));
}

std::string Material(const std::string& name, const std::string& diffuse)
{
    // The diffuse argument is itself a whole colour chunk placed inside 0xA020. That lets a test
    // pass byte colours, float colours or a chunk id the reader does not take as a colour.
    return Chunk(0xAFFF, Chunk(0xA000, Str(name)) + Chunk(0xA020, diffuse));
}

std::string FaceMaterial(const std::string& name, const std::vector<unsigned>& faces)
{
    // The count comes from the list, but the face numbers are not checked against a mesh, so a
    // test can name faces that do not exist.
    std::string body = Str(name) + U16(static_cast<unsigned>(faces.size()));
    for (unsigned f : faces)
        body += U16(f);
    return Chunk(0x4130, body);
}

struct Tri
{
    unsigned a, b, c;
};

std::string VertexList(const std::vector<C3dPoint>& points)
{
    // The count is kept to 16 bits, so a list can hold at most 65535 points. Each point takes 12
    // bytes, which makes the cube's list 6 + 2 + 8 * 12 = 104 bytes long.
    std::string body = U16(static_cast<unsigned>(points.size()));
    for (const C3dPoint& p : points)
        body += F32(p.x) + F32(p.y) + F32(p.z);
    return Chunk(0x4110, body);
}

std::string FaceList(const std::vector<Tri>& faces, const std::string& subChunks = "")
{
    std::string body = U16(static_cast<unsigned>(faces.size()));
    // Each face takes four 16-bit words, three corners and one more, so 8 bytes. The sub-chunks
    // follow the last face and are counted in the length of the face list, which is where the
    // material assignments must lie.
    for (const Tri& t : faces)
        body += U16(t.a) + U16(t.b) + U16(t.c) + U16(7);
    return Chunk(0x4120, body + subChunks);
}

std::string Object(const std::string& name, const std::string& body)
{
    // The name with its NUL comes straight after the header, before the sub-chunks, so a name that
    // does not end properly hides where the sub-chunks begin.
    return Chunk(0x4000, Str(name) + body);
}

std::string File3ds(const std::string& meshData)
{
    // A 10-byte chunk stands before the mesh data, so the reader has to step over a sibling to
    // find it in every file made here.
    return Chunk(0x4D4D, Chunk(0x0002, U32(3)) + Chunk(0x3D3D, meshData));
}

// Corners 0 to 3 lie at z = 0 and 4 to 7 straight above them at z = 1.
const std::vector<C3dPoint> kCubePoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Two triangles for each side, with the corners ordered so that the normals point outwards: 0, 2,
// 1 on the bottom gives a normal along -z.
const std::vector<Tri> kCubeFaces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                     {0, 1, 5}, {0, 5, 4}, {3, 7, 6}, {3, 6, 2},
                                     {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
// One number for each entry of kCubeFaces; the two lists must be changed together.
const std::vector<unsigned> kAllFaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// A triangle mesh chunk holding the cube, with the given face-list sub-chunks.
std::string CubeMesh(const std::string& faceSubChunks = "")
{
    return Chunk(0x4100, VertexList(kCubePoints) + FaceList(kCubeFaces, faceSubChunks));
}

std::string GreenPlastic()
{
    return Material("GREEN PLASTIC", ByteColor(0, 255, 0));
}

// Names the material but does not hold it. The colour is green only when GreenPlastic() comes
// earlier in the file; otherwise the box turns out Red.
std::string GreenBox(const std::string& name = "Box 01")
{
    return Object(name, CubeMesh(FaceMaterial("GREEN PLASTIC", kAllFaces)));
}

// ---- reading and looking at the result ----

struct CRead
{
    CRecordingModel model;

    // The input lives only as long as this constructor, and the checks afterwards look at the
    // model alone. The read uses the model's default options, so a test that needs others has to
    // set up its own model.
    explicit CRead(const std::string& bytes)
    {
        CTextFixture in(bytes);
        model.Read3ds(in);
    }

    // Can give null when no group has the name, so a caller must test the result or first assert
    // that the group exists.
    const C3dGroup* Group(const std::string& name) const { return FindGroup(model, name); }

    // Keeps the order of the model's list, which lets a test check that groups appear in file
    // order. Empty slots are passed over.
    std::vector<std::string> GroupNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < model.m_groups.GetSize(); ++i)
            if (const C3dGroup* g = model.m_groups.GetAt(i))
                names.push_back(g->m_name);
        return names;
    }

    // A missing group gives a text instead of a crash, so the failed comparison shows what went
    // wrong.
    std::string ColorOf(const std::string& group) const
    {
        const C3dGroup* g = Group(group);
        return g ? ColorTable[g->m_colorIndex].name : "(no group)";
    }

    // The whole line must match, but it may stand anywhere among the status messages.
    bool Said(const std::string& status) const
    {
        return std::find(model.m_status.begin(), model.m_status.end(), status) !=
               model.m_status.end();
    }
};
} // namespace

TEST(ThreeDsReader, MaterialOfFaceZeroColoursTheGroup)
{
    // Red stands for the colour of a material that is not known when the object is read, be it
    // Default or one defined later in the file. A material of the same name read before the object
    // replaces it. Names are compared here in their cleaned form, with the space turned into an
    // underscore.
    const struct
    {
        const char* name;
        std::string meshData;
        const char* color;
        const char* status;
        // Compared as a whole list, so an empty one demands that nothing was reported.
        std::vector<std::string> errors;
    } kCases[] = {
        {"material read before the object",
         GreenPlastic() + GreenBox(),
         "Green",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
        {"material read after the object is not known yet",
         GreenBox() + GreenPlastic(),
         "Red",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
        {"faces without a material chunk use Default",
         Object("Box 01", CubeMesh()),
         "Red",
         "Processing Group 'Box_01', material 'Default'",
         {}},
        {"a file material named Default supplies its colour",
         Material("Default", ByteColor(0, 0, 255)) + Object("Box 01", CubeMesh()),
         "Blue",
         "Processing Group 'Box_01', material 'Default'",
         {}},
        {"float colour",
         Material("GREEN PLASTIC", FloatColor(0, 0, 1)) + GreenBox(),
         "Blue",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
        {"colour chunk 0x0012 leaves the colour black",
         Material("GREEN PLASTIC", Chunk(0x0012, "\x10\x20\x30")) + GreenBox(),
         "Black",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {"Error parsing colour"}},
        {"of two materials of one name the later wins",
         GreenPlastic() + Material("GREEN PLASTIC", ByteColor(0, 0, 255)) + GreenBox(),
         "Blue",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
        {"only face 0 counts",
         GreenPlastic() + Material("Sea", ByteColor(0, 0, 255)) +
             Object("Box 01",
                    CubeMesh(FaceMaterial("Sea", {1, 2, 3}) + FaceMaterial("GREEN PLASTIC", {0}))),
         "Green",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
        {"a later assignment of a face replaces the earlier",
         GreenPlastic() + Material("Sea", ByteColor(0, 0, 255)) +
             Object("Box 01",
                    CubeMesh(FaceMaterial("GREEN PLASTIC", kAllFaces) + FaceMaterial("Sea", {0}))),
         "Blue",
         "Processing Group 'Box_01', material 'Sea'",
         {}},
        {"face numbers past the faces are ignored",
         GreenPlastic() + Material("Sea", ByteColor(0, 0, 255)) +
             Object("Box 01", CubeMesh(FaceMaterial("GREEN PLASTIC", kAllFaces) +
                                       FaceMaterial("Sea", {12, 40000, 65535}))),
         "Green",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
        {"ambient and specular colours do not change the diffuse colour",
         Chunk(0xAFFF, Chunk(0xA000, Str("GREEN PLASTIC")) + Chunk(0xA010, ByteColor(255, 0, 0)) +
                           Chunk(0xA020, ByteColor(0, 255, 0)) +
                           Chunk(0xA030, ByteColor(0, 0, 255)) +
                           Chunk(0xA040, Chunk(0x0030, U16(50))) +
                           Chunk(0xA200, Chunk(0x0031, F32(0.5f)) + Chunk(0xA300, Str("a.gif")))) +
             GreenBox(),
         "Green",
         "Processing Group 'Box_01', material 'GREEN_PLASTIC'",
         {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRead read(File3ds(c.meshData));
        // An assertion that stops the test, because the lines below follow the pointer from
        // Group("Box_01") without testing it.
        ASSERT_EQ(read.GroupNames(), std::vector<std::string>{"Box_01"});
        EXPECT_EQ(read.ColorOf("Box_01"), c.color);
        EXPECT_EQ(TextureTable[read.Group("Box_01")->m_textureIndex], std::string("Shiny"));
        EXPECT_EQ(read.Group("Box_01")->m_polygons.GetSize(), 12);
        // The 12 triangles have 36 corners between them, but they share the cube's 8 points and
        // each point counts once.
        EXPECT_EQ(read.model.VertexCount(), 8);
        EXPECT_TRUE(read.Said(c.status));
        EXPECT_EQ(read.model.m_errors, c.errors);
    }
}

TEST(ThreeDsReader, ObjectsBecomeGroups)
{
    // An empty chunk of 6 bytes. Its place matters: after the mesh it hides the object, before the
    // mesh it does nothing.
    const std::string hiddenChunk = Chunk(0x4010, "");
    // Has the same name as GreenBox() but another material, so the two can show which object
    // decides the colour of a shared group.
    const std::string blueBox = Object("Box 01", CubeMesh(FaceMaterial("Sea", kAllFaces)));
    const struct
    {
        const char* name;
        std::string meshData;
        std::vector<std::string> groups;
        // Summed over all groups, so two cubes give 24 whether they share a group or not.
        long polygons;
    } kCases[] = {
        {"two objects of one name share a group coloured by the first",
         GreenPlastic() + Material("Sea", ByteColor(0, 0, 255)) + GreenBox() + blueBox,
         {"Box_01"},
         24},
        {"each object its own group, in file order", GreenBox("B") + GreenBox("A"), {"B", "A"}, 24},
        {"hidden after the mesh hides the object",
         Object("Box 01", CubeMesh() + hiddenChunk) + GreenBox("Shown"),
         {"Shown"},
         12},
        {"hidden before the mesh has no effect",
         Object("Box 01", hiddenChunk + CubeMesh()),
         {"Box_01"},
         12},
        {"a second triangle mesh replaces the first",
         Object("Box 01",
                CubeMesh() + Chunk(0x4100, VertexList(kCubePoints) + FaceList({{0, 1, 2}}))),
         {"Box_01"},
         1},
        {"vertex lists append",
         Object("Box 01", Chunk(0x4100, VertexList({{0, 0, 0}, {1, 0, 0}}) +
                                            VertexList({{0, 1, 0}}) + FaceList({{0, 1, 2}}))),
         {"Box_01"},
         1},
        {"degenerate faces are dropped by the model",
         Object("Box 01", Chunk(0x4100, VertexList(kCubePoints) + FaceList({{0, 1, 1}}))),
         {},
         0},
        {"lights, cameras and unknown chunks are passed over",
         Chunk(0x1200, ByteColor(1, 2, 3)) + Chunk(0x2100, FloatColor(0, 0, 0)) +
             Chunk(0x2200,
                   F32(1) + F32(2) + F32(3) + F32(4) + ByteColor(9, 9, 9) + Chunk(0x2210, "")) +
             Object("Lamp", Chunk(0x4600, F32(1) + F32(2) + F32(3) + ByteColor(255, 255, 255) +
                                              Chunk(0x4610, std::string(20, '\0')))) +
             Object("Eye", Chunk(0x4700, std::string(32, '\0'))) + Chunk(0x7777, "junk") +
             GreenBox(),
         {"Box_01"},
         12},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRead read(File3ds(c.meshData));
        EXPECT_EQ(read.GroupNames(), c.groups);
        EXPECT_EQ(read.model.PolygonCount(), c.polygons);
        // None of these files counts as faulty, not even the one whose single face names corner 1
        // twice and leaves no group behind.
        EXPECT_TRUE(read.model.m_errors.empty());
    }
    // A face naming a point past the list is refused, or left out when reading partially.
    const std::string past = File3ds(Object(
        "Box 01", Chunk(0x4100, VertexList(kCubePoints) + FaceList({{0, 1, 2}, {0, 1, 8}}))));
    CRead refused(past);
    // The message counts polygons from 1 but gives the point number as the file has it, from 0.
    // The second face is therefore polygon 2.
    EXPECT_EQ(refused.model.m_errors,
              std::vector<std::string>{"polygon 2 names point 8, but there are 8"});
    // Built by hand because the option has to be set before the read, which CRead starts at once.
    CRecordingModel partial;
    partial.m_readOptions.partialRead = 1;
    CTextFixture in(past);
    partial.Read3ds(in);
    EXPECT_TRUE(partial.m_errors.empty());
    EXPECT_EQ(partial.PolygonCount(), 1);
    EXPECT_EQ(partial.m_infos, std::vector<std::string>{
                                   "1 polygon left out: it names points the file does not have"});
    // The table above counts the triangles of this file but not its colour: the green box comes
    // first, and the blue one that joins its group does not recolour it.
    CRead same(
        File3ds(GreenPlastic() + Material("Sea", ByteColor(0, 0, 255)) + GreenBox() + blueBox));
    EXPECT_EQ(same.ColorOf("Box_01"), "Green");
}

TEST(ThreeDsReader, MeshWithoutFacesLeavesNoGroup)
{
    CRead read(File3ds(Object("Lonely", Chunk(0x4100, VertexList(kCubePoints)))));
    // The object is announced although it ends up without a group, and the line lacks the material
    // part that boxes with faces get.
    EXPECT_TRUE(read.Said("Processing Group 'Lonely'"));
    EXPECT_EQ(read.model.GroupCount(), 0);
    EXPECT_TRUE(read.model.m_errors.empty());
}

TEST(ThreeDsReader, CountsAndCornersAreUnsigned)
{
    // 33000 points: a signed 16-bit count or corner would be negative.
    std::vector<C3dPoint> points(33000);
    // Both corners lie above 32767, the largest signed 16-bit value; 33000 itself would turn into
    // -32536. They get places of their own so that the triangle has an area and is not dropped as
    // degenerate.
    points[32998] = {1, 0, 0};
    points[32999] = {0, 1, 0};
    CRead read(
        File3ds(Object("Big", Chunk(0x4100, VertexList(points) + FaceList({{0, 32998, 32999}})))));
    EXPECT_EQ(read.model.PolygonCount(), 1);
    // Just the three points that the face names are counted, not the 33000 in the list.
    EXPECT_EQ(read.model.VertexCount(), 3);
}

TEST(ThreeDsReader, OnlyTheFirstMeshDataIsRead)
{
    // The 0xB000 chunk before the mesh data is stepped over, while the second mesh data chunk is
    // left unread although it is whole.
    const std::string file =
        Chunk(0x4D4D, Chunk(0xB000, Chunk(0xB002, "keys")) + Chunk(0x3D3D, GreenBox("First")) +
                          Chunk(0x3D3D, GreenBox("Second")));
    CRead read(file);
    EXPECT_EQ(read.GroupNames(), std::vector<std::string>{"First"});
}

TEST(ThreeDsReader, OtherFilesAreRefused)
{
    // The second row is a well-formed chunk, but mesh data must sit inside a 0x4D4D chunk. The
    // last row starts with the right id and still fails, because 3 bytes cannot hold a 6-byte
    // header.
    const struct
    {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"ASCII text", "Named object: \"Box01\"\nTri-mesh, Vertices: 8 Faces: 12\n"},
        {"another first chunk", Chunk(0x3D3D, GreenBox())},
        {"empty file", ""},
        {"shorter than a header", "\x4D\x4D\x10"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRead read(c.bytes);
        EXPECT_EQ(read.model.m_errors,
                  std::vector<std::string>{"Error: Input file is not .3DS format"});
        EXPECT_EQ(read.model.GroupCount(), 0);
        EXPECT_EQ(read.model.VertexCount(), 0);
        ASSERT_FALSE(read.model.m_status.empty());
        // A refused file goes through the same ending as a good one: the closing status line comes
        // last and the wait depth is back at 0.
        EXPECT_EQ(read.model.m_status.back(), "File Read Finished");
        EXPECT_EQ(read.model.m_waitDepth, 0);
    }
}

TEST(ThreeDsReader, DamagedChunksEndTheirWalk)
{
    // The material and a first box are read before the damage, the second box stands behind it. If
    // After is missing from the result, the damage ended the walk through the mesh data; if it is
    // there, the damage stayed inside one object.
    const std::string before = GreenPlastic() + GreenBox("Before");
    const std::string after = GreenBox("After");
    const std::string mesh = Chunk(0x4100, VertexList(kCubePoints) + FaceList(kCubeFaces));
    // One byte more than the reader keeps: 80 bytes skip the object, while substr(1) leaves 79,
    // which are kept whole.
    const std::string bigName(80, 'x');
    // Lengths 0 and 5 are smaller than a header, so the next chunk cannot be found from them. In
    // the rows with a count of 1000, substr(8) strips the 6-byte header and the 2-byte count from
    // a good list, so that a false count can be put before the same data.
    const struct
    {
        const char* name;
        std::string damaged; // between the objects Before and After
        std::vector<std::string> groups;
    } kCases[] = {
        {"object of length 0", Header(0x4000, 0) + Str("Box"), {"Before"}},
        {"object of length 5", Header(0x4000, 5) + Str("Box"), {"Before"}},
        {"object longer than the mesh data", Header(0x4000, 0xFFFFFFFF) + Str("Box"), {"Before"}},
        {"vertex list of length 0 ends the mesh, not the file",
         Object("Box", Chunk(0x4100, Header(0x4110, 0) + FaceList(kCubeFaces))),
         {"Before", "After"}},
        {"face list reaching past its mesh",
         Object("Box", Chunk(0x4100, VertexList(kCubePoints) + Header(0x4120, 1000) + U16(0))),
         {"Before", "After"}},
        {"vertex count larger than its chunk reads the points it holds",
         Object("Box", Chunk(0x4100, Chunk(0x4110, U16(1000) + VertexList(kCubePoints).substr(8)) +
                                         FaceList(kCubeFaces))),
         {"Before", "Box", "After"}},
        {"face count larger than its chunk reads the faces it holds",
         Object("Box",
                Chunk(0x4100, VertexList(kCubePoints) +
                                  Chunk(0x4120, U16(1000) + FaceList(kCubeFaces).substr(8)))),
         {"Before", "Box", "After"}},
        {"name of 80 bytes without a NUL skips the object",
         Chunk(0x4000, bigName + mesh),
         {"Before", "After"}},
        {"name of 79 bytes is kept",
         Object(bigName.substr(1), mesh),
         {"Before", bigName.substr(1), "After"}},
        {"name running into the chunk end skips the object",
         Chunk(0x4000, "Box"),
         {"Before", "After"}},
        {"face material name without a NUL leaves faces at Default",
         Object("Box", Chunk(0x4100, VertexList(kCubePoints) +
                                         FaceList(kCubeFaces, Chunk(0x4130, bigName)))),
         {"Before", "Box", "After"}},
        {"colour sub-chunk too short", Material("Odd", Chunk(0x0010, F32(1))), {"Before", "After"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRead read(File3ds(before + c.damaged + after));
        EXPECT_EQ(read.GroupNames(), c.groups);
        // What was read before the damage must keep its colour as well as its triangles.
        EXPECT_EQ(read.ColorOf("Before"), "Green");
        EXPECT_EQ(read.model.m_waitDepth, 0);
        EXPECT_EQ(read.model.m_status.back(), "File Read Finished");
    }
}

TEST(ThreeDsReader, DamagedOuterChunks)
{
    const std::string box = GreenPlastic() + GreenBox();
    // The main chunk may claim more than the file holds and is still read, but mesh data that
    // claims more than its parent is not. Two bytes left over at the end of the mesh data are too
    // few for a header and are ignored.
    const struct
    {
        const char* name;
        std::string bytes;
        long polygons;
    } kCases[] = {
        {"main longer than the file", Header(0x4D4D, 0xFFFFFFFF) + Chunk(0x3D3D, box), 12},
        {"main of length 0", Header(0x4D4D, 0) + Chunk(0x3D3D, box), 0},
        {"mesh data of length 5", Chunk(0x4D4D, Header(0x3D3D, 5) + box), 0},
        {"mesh data longer than main", Chunk(0x4D4D, Header(0x3D3D, 0xFFFFFFF0) + box), 0},
        {"trailing bytes shorter than a header", Chunk(0x4D4D, Chunk(0x3D3D, box + "\x01\x02")),
         12},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRead read(c.bytes);
        EXPECT_EQ(read.model.PolygonCount(), c.polygons);
        // Even the files that give no triangles report nothing: their first id is the right one,
        // so they are not refused as another format.
        EXPECT_TRUE(read.model.m_errors.empty());
    }
}

// A cut anywhere keeps what was read before it: the count of triangles never falls as the cut
// moves on, and the whole file gives the whole box.
TEST(ThreeDsReader, EveryPrefixEndsWithWhatWasRead)
{
    const std::string file = File3ds(GreenPlastic() + GreenBox());
    long previous = 0;
    // Runs from the empty file up to and including the whole one, so the last pass sets the count
    // that is checked after the loop.
    for (std::size_t n = 0; n <= file.size(); ++n)
    {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        CRead read(file.substr(0, n));
        EXPECT_LE(read.model.GroupCount(), 1);
        EXPECT_GE(read.model.PolygonCount(), previous);
        previous = read.model.PolygonCount();
        EXPECT_EQ(read.model.m_waitDepth, 0);
        ASSERT_FALSE(read.model.m_status.empty());
        EXPECT_EQ(read.model.m_status.back(), "File Read Finished");
        // Below 6 bytes the first header is not complete, and the file cannot be told from one of
        // another format.
        if (n < 6)
        {
            EXPECT_EQ(read.model.m_errors,
                      std::vector<std::string>{"Error: Input file is not .3DS format"});
        }
    }
    EXPECT_EQ(previous, 12);
}

// A file cut inside a chunk says so, so a half-copied file is not taken for a whole one; a parent
// that claims more bytes than the file holds, as some exporters write, is no cut.
TEST(ThreeDsReader, AFileCutInsideAChunkSaysSo)
{
    const std::string file = File3ds(GreenPlastic() + GreenBox());
    // The id alone is two bytes that might turn up elsewhere, so the length, 104 for eight points,
    // is searched for with it. The offset found is that of the first header byte.
    const std::size_t points = file.find(U16(0x4110) + U32(6 + 2 + 8 * 12));
    const std::size_t faces = file.find(U16(0x4120));
    // Without a match the offset would be the largest possible number, and adding to it would wrap
    // round to a small one and cut the file in the wrong place.
    ASSERT_NE(points, std::string::npos);
    ASSERT_NE(faces, std::string::npos);
    // The number in the message is the length of the cut file. The point list is cut after 6 + 2 +
    // 20 = 28 bytes, in the middle of its second point, and the face list after 17, one byte into
    // its second face.
    const auto cut = [](std::size_t n)
    { return "Error: the file ends inside a chunk, after " + std::to_string(n) + " bytes"; };
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> errors;
    } kCases[] = {
        {"whole file", file, {}},
        {"inside the point list", file.substr(0, points + 6 + 2 + 20), {cut(points + 28)}},
        {"inside the face list", file.substr(0, faces + 6 + 2 + 9), {cut(faces + 17)}},
        {"inside a header", file.substr(0, points + 3), {cut(points + 3)}},
        {"main claims more than the file", Header(0x4D4D, 1000) + Chunk(0x3D3D, GreenBox()), {}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRead read(c.bytes);
        EXPECT_EQ(read.model.m_errors, c.errors);
    }
}

// Each byte of a small file set to 0x00 and to 0xFF in turn: the read must end every time.
TEST(ThreeDsReader, EveryByteDamagedEnds)
{
    const std::string file =
        File3ds(GreenPlastic() + GreenBox() + Chunk(0x2100, ByteColor(1, 2, 3)));
    // Each pass starts from a fresh copy, so one byte is wrong at a time. In a length field 0xFF
    // makes the chunk reach far past the file, while 0x00 can shrink it below its own header.
    for (std::size_t i = 0; i < file.size(); ++i)
        for (char value : {'\x00', '\xFF'})
        {
            // The mask keeps 0xFF from being shown as -1 where char is signed.
            SCOPED_TRACE("byte " + std::to_string(i) + " = " + std::to_string(value & 0xFF));
            std::string bytes = file;
            bytes[i] = value;
            CRead read(bytes);
            // Damage may lose the box, but it must not turn one object into two groups.
            EXPECT_LE(read.model.GroupCount(), 1);
            EXPECT_EQ(read.model.m_waitDepth, 0);
            EXPECT_EQ(read.model.m_status.back(), "File Read Finished");
        }
}

TEST(ThreeDsReader, CleanName)
{
    // Blanks and quotes at the ends are removed, while inside the name they become underscores.
    // Bytes are replaced one at a time, so the two bytes of the accented letter give two
    // underscores. A name made of quotes alone ends up empty.
    const struct
    {
        const char* text;
        const char* clean;
    } kCases[] = {
        {"Box 01", "Box_01"}, {"  \"Box\" ", "Box"},    {"Box01\r\n\t", "Box01"},
        {"a-b.c", "a_b_c"},   {"caf\xC3\xA9", "caf__"}, {"\"\"", ""},
        {"x\"y", "x_y"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.text);
        char text[80];
        // The name is cleaned in place, so the constant text has to be copied into a writable
        // buffer first.
        std::strcpy(text, c.text);
        CleanName(text, sizeof text);
        EXPECT_STREQ(text, c.clean);
    }
    char shortened[] = "abcdef";
    // The size includes the closing NUL: 4 leaves room for three characters, although the array
    // itself is longer.
    CleanName(shortened, 4);
    EXPECT_STREQ(shortened, "abc");
}
