/*
 * Runs the converter as a separate program on models in a temporary directory and checks that
 * normals, texture coordinates, vertex colours, materials and image files survive. Inputs are
 * written or copied first, with the material files and pictures a test needs beside the model,
 * because the converter looks for them when it starts. Most checks then parse the OBJ and MTL text
 * on both sides and compare the values that face corners point to, so a writer may renumber its
 * lists. The test across formats loads input and output with the program's own readers instead,
 * and compares texture coordinates and image bytes.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The list is taken by value, so the converter's path can be put in front, where RunProgram
// expects the program, without changing the caller's arguments.
CCommandResult Convert(std::vector<std::string> args)
{
    args.insert(args.begin(), ConvertExe());
    return RunProgram(args);
}

// What an OBJ file holds, as its lines give it.
struct CObjText
{
    // Each entry keeps as many numbers as its line has. A "v" line with a colour gives six, so
    // comparing v compares colours as well as positions.
    std::vector<std::vector<float>> v, vt, vn;
    // Per face corner: vertex, texture coordinates and normal numbers (0 for none).
    std::vector<std::vector<std::array<int, 3>>> faces;
    // Every line in file order, recognised or not. This is what makes the struct usable for .mtl
    // text, whose keywords fill none of the other lists.
    std::vector<std::string> lines;
};

// Splits the text into lines and sorts each by its first word, compared whole, so "vt" and "vn"
// lines cannot land in v. Lines with another keyword are kept as text alone. Numbers go through
// std::stof and std::stoi, which throw on a word that does not start with a number.
CObjText Parse(const std::string& text)
{
    CObjText obj;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        obj.lines.push_back(line);
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // Reads whatever is left of the current line, so it must run after the keyword has been
        // taken, and at most once for a line.
        auto numbers = [&]
        {
            std::vector<float> values;
            for (std::string w; words >> w;)
                values.push_back(std::stof(w));
            return values;
        };
        if (keyword == "v")
            obj.v.push_back(numbers());
        else if (keyword == "vt")
            obj.vt.push_back(numbers());
        else if (keyword == "vn")
            obj.vn.push_back(numbers());
        else if (keyword == "f")
        {
            auto& face = obj.faces.emplace_back();
            for (std::string corner; words >> corner;)
            {
                // Cuts a corner at its slashes, leaving 0 for an empty or absent part. "7//3"
                // gives "7" from position 0, an empty part at position 2 and "3" at position 3,
                // hence {7, 0, 3}; a plain "7" stops after the first part as {7, 0, 0}.
                std::array<int, 3> refs{0, 0, 0};
                std::size_t at = 0;
                for (int k = 0; k < 3 && at <= corner.size(); ++k)
                {
                    const std::size_t slash = corner.find('/', at);
                    // With no further slash, slash is npos and the count is huge; substr cuts it
                    // down to the end of the word.
                    const std::string part = corner.substr(at, slash - at);
                    if (!part.empty())
                        refs[static_cast<std::size_t>(k)] = std::stoi(part);
                    if (slash == std::string::npos)
                        break;
                    at = slash + 1;
                }
                face.push_back(refs);
            }
        }
    }
    return obj;
}

// The whole line must match, so a longer number, another spacing or a trailing carriage return
// counts as a different line.
bool HasLine(const CObjText& obj, const std::string& line)
{
    return std::find(obj.lines.begin(), obj.lines.end(), line) != obj.lines.end();
}

// A sphere of 8 by 6 quads, its normals smooth (one per vertex) or flat (one per face).
std::string Sphere(bool smooth)
{
    // Writes seven rings of eight vertices, 56 in all, then 96 triangles. The eight vertices of
    // the first and of the last ring meet at a pole, so 16 triangles there have practically no
    // area; a converter that dropped them would change the face count the test compares.
    std::ostringstream out;
    const int around = 8, down = 6;
    for (int j = 0; j <= down; ++j)
        for (int i = 0; i < around; ++i)
        {
            const double t = kPi * j / down, p = 2 * kPi * i / around;
            out << "v " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' '
                << std::sin(t) * std::sin(p) << '\n';
            // Written once after each vertex, so a normal has the same number as its vertex and
            // the faces below can use v for both.
            if (smooth)
                out << "vn " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' '
                    << std::sin(t) * std::sin(p) << '\n';
        }
    int faceNormal = 0;
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < around; ++i)
        {
            // OBJ numbers start at 1, and the remainder closes the ring. For j = 0 and i = 7, a is
            // 8, b wraps round to 1, c is 9 and d is 16.
            const int a = j * around + i + 1, b = j * around + (i + 1) % around + 1;
            const int c = b + around, d = a + around;
            for (const std::array<int, 3>& t : {std::array<int, 3>{a, b, c}, {a, c, d}})
            {
                // These normals are neither unit length nor taken from the shape, so a converter
                // that recomputed or normalised them would be noticed. For i = 3 and j = 2 the two
                // triangles get "0.3 0.4 1" and "0.3 0.4 0"; the second one at i = j = 0 even gets
                // a zero normal.
                if (!smooth)
                    out << "vn " << 0.1 * i << ' ' << 0.2 * j << ' ' << (++faceNormal % 2) << '\n';
                out << "f";
                for (const int v : t)
                    out << ' ' << v << "//" << (smooth ? v : faceNormal);
                out << '\n';
            }
        }
    return out.str();
}
} // namespace

// Converts the same model twice into the same output: first with its textures missing, to see the
// notices, then with them in place, to see the copies. The second run overwrites the first one's
// files, so the checks after it speak of the second run.
TEST(ObjAttributesConvert, SpiderKeepsEveryTextureCoordinateAndItsTextures)
{
    if (!std::filesystem::exists(CorpusPath("obj/spider.obj")))
        GTEST_SKIP() << "no corpus at " << CorpusPath("");
    CTempDir dir;
    std::filesystem::create_directories(dir.Path("in"));
    std::filesystem::create_directories(dir.Path("out"));
    for (const char* name : {"spider.obj", "spider.mtl"})
        std::filesystem::copy_file(CorpusPath(std::string("obj/") + name),
                                   dir.Path(std::string("in/") + name));
    // Without its textures: one notice for each a face uses, and the references kept.
    CCommandResult r = Convert({dir.Path("in/spider.obj"), dir.Path("out/spider.obj")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* texture :
         {"wal67ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg"})
    {
        // The search for the material file's name starts from this position, so it reads the
        // notice of this texture and not an earlier one.
        const std::size_t at = r.err.find(std::string("texture ") + texture + " of material ");
        ASSERT_NE(at, std::string::npos) << r.err;
        // 21 is the length of ", named in spider.mtl", so the comparison covers exactly that text
        // and ignores what follows.
        EXPECT_EQ(r.err.compare(r.err.find(", named in ", at), 21, ", named in spider.mtl"), 0)
            << r.err;
    }
    EXPECT_TRUE(HasLine(Parse(ReadFileBytes(dir.Path("out/spider.mtl"))), "map_Kd drkwood2.jpg"));

    const std::vector<std::string> textures = {"wal67ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg",
                                               "engineflare1.jpg"};
    // The content is plain text, different for each name. Finding it again in the output shows
    // that a file was copied byte for byte and under its own name.
    for (const std::string& texture : textures)
        WriteFileBytes(dir.Path("in/" + texture), "bytes of " + texture);
    r = Convert({dir.Path("in/spider.obj"), dir.Path("out/spider.obj")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is not found"), std::string::npos) << r.err;
    const CObjText in = Parse(ReadFileBytes(dir.Path("in/spider.obj")));
    const CObjText out = Parse(ReadFileBytes(dir.Path("out/spider.obj")));
    ASSERT_EQ(out.vt.size(), 302u);
    // The loops below walk both files by the same face and corner numbers, so they need equal
    // counts and the same face order.
    ASSERT_EQ(out.faces.size(), in.faces.size());
    // Every corner names the coordinates it named, and they are the file's to the float.
    for (std::size_t f = 0; f < in.faces.size(); ++f)
        for (std::size_t k = 0; k < in.faces[f].size(); ++k)
        {
            // The numbers in a and b may differ; what they lead to must not. One is subtracted
            // because OBJ counts from 1, so every corner here has to name both a texture
            // coordinate and a normal: a 0 would index outside the list.
            const auto& a = in.faces[f][k];
            const auto& b = out.faces[f][k];
            EXPECT_EQ(in.vt[static_cast<std::size_t>(a[1] - 1)],
                      out.vt[static_cast<std::size_t>(b[1] - 1)]);
            EXPECT_EQ(in.vn[static_cast<std::size_t>(a[2] - 1)],
                      out.vn[static_cast<std::size_t>(b[2] - 1)]);
        }
    // Each used material's texture copied beside the written file, named by its .mtl.
    EXPECT_TRUE(HasLine(out, "mtllib spider.mtl"));
    const CObjText mtl = Parse(ReadFileBytes(dir.Path("out/spider.mtl")));
    for (const std::string& texture : textures)
    {
        EXPECT_TRUE(HasLine(mtl, "map_Kd " + texture)) << texture;
        EXPECT_EQ(ReadFileBytes(dir.Path("out/" + texture)), "bytes of " + texture);
    }
    EXPECT_TRUE(HasLine(mtl, "Kd 0.827451 0.792157 0.772549"));

    // The import library reads the textures and the coordinates back.
    if (RunProgram({"/bin/sh", "-c", "command -v assimp"}).status != 0)
        GTEST_SKIP() << "assimp is not installed (Debian assimp-utils)";
    // With sh -c, the first argument after the command becomes $0. The path thus reaches the shell
    // as a value, and its characters need no escaping in the command text.
    const CCommandResult info =
        RunProgram({"/bin/sh", "-c", "assimp info \"$0\"", dir.Path("out/spider.obj")});
    for (const std::string& texture : textures)
        EXPECT_NE(info.out.find("'" + texture + "'"), std::string::npos) << info.out;
    const CCommandResult dump = RunProgram({"/bin/sh", "-c", "assimp dump \"$0\" \"$1\" -s",
                                            dir.Path("out/spider.obj"), dir.Path("dump.xml")});
    const std::string xml = ReadFileBytes(dir.Path("dump.xml"));
    EXPECT_NE(xml.find("<TextureCoords num=\"240\" set=\"0\""), std::string::npos) << dump.err;
}

// The smooth sphere shares one normal among all triangles round a vertex, while the flat one gives
// the same vertex a different normal in each triangle. The second case fails if normals are stored
// per vertex.
TEST(ObjAttributesConvert, SmoothAndFlatSpheresKeepTheirNormals)
{
    for (const bool smooth : {true, false})
    {
        SCOPED_TRACE(smooth ? "smooth" : "flat");
        CTempDir dir;
        WriteFileBytes(dir.Path("sphere.obj"), Sphere(smooth));
        ASSERT_EQ(Convert({dir.Path("sphere.obj"), dir.Path("out.obj")}).status, 0);
        const CObjText in = Parse(ReadFileBytes(dir.Path("sphere.obj")));
        const CObjText out = Parse(ReadFileBytes(dir.Path("out.obj")));
        ASSERT_EQ(out.faces.size(), in.faces.size());
        for (std::size_t f = 0; f < in.faces.size(); ++f)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ(in.vn[static_cast<std::size_t>(in.faces[f][k][2] - 1)],
                          out.vn[static_cast<std::size_t>(out.faces[f][k][2] - 1)])
                    << "face " << f << " corner " << k;
    }
}

// Checks values that rounding would spoil: positions first in place, then centred, then the colour
// written when a palette entry replaces the file's own material.
TEST(ObjAttributesConvert, ExactMaterialsAndSmallCoordinatesComeBack)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("m.mtl"), "newmtl paint\nKd 0.8 0.1 0.3\nd 0.25\n");
    WriteFileBytes(dir.Path("small.obj"),
                   "mtllib m.mtl\nv -0.0000766 0.0000123 0\nv 0.0000421 -0.0000009 0\n"
                   "v 0.0000003 0.0000577 0.00001\nusemtl paint\nf 1 2 3\n");
    ASSERT_EQ(Convert({"--keep-position", dir.Path("small.obj"), dir.Path("out.obj")}).status, 0);
    const CObjText in = Parse(ReadFileBytes(dir.Path("small.obj")));
    const CObjText out = Parse(ReadFileBytes(dir.Path("out.obj")));
    // Where it was, each coordinate within a millionth of the model's size (1e-4): five
    // decimals kept one or two digits of them.
    ASSERT_EQ(out.v.size(), in.v.size());
    // Written with five decimals, -0.0000766 would become -0.00008, off by 3.4e-6 and far outside
    // the 1e-10 allowed. A float of that size has steps of about 7e-12, so the limit still leaves
    // room for rounding in the last bits.
    for (std::size_t i = 0; i < in.v.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(out.v[i][c], in.v[i][c], 1e-10) << i << ' ' << c;
    const CObjText mtl = Parse(ReadFileBytes(dir.Path("out.mtl")));
    EXPECT_TRUE(HasLine(mtl, "Kd 0.8 0.1 0.3"));
    EXPECT_TRUE(HasLine(mtl, "d 0.25"));

    // Centred and sized as usual, the shape stays: where five decimals kept two digits.
    ASSERT_EQ(Convert({dir.Path("small.obj"), dir.Path("centred.obj")}).status, 0);
    const CObjText centred = Parse(ReadFileBytes(dir.Path("centred.obj")));
    // Centring moves all vertices by the same amount, so differences from vertex 0 cancel it. The
    // x of vertex 1 less that of vertex 0 must stay 0.0000421 + 0.0000766 = 0.0001187.
    for (std::size_t i = 1; i < 3; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(centred.v[i][c] - centred.v[0][c], in.v[i][c] - in.v[0][c], 1e-10);

    // A palette colour chosen for the group is its true colour in the .mtl.
    ASSERT_EQ(Convert({"--group", "*", "--color", "SteelBlue", dir.Path("small.obj"),
                       dir.Path("blue.obj")})
                  .status,
              0);
    const CObjText blue = Parse(ReadFileBytes(dir.Path("blue.mtl")));
    const NamedColor& steel = ColorTable[FindColorIndex("SteelBlue")];
    // The comparison is by text, so the writer's digits must agree with a stream's default of six
    // significant ones.
    std::ostringstream kd;
    kd << "Kd " << steel.red << ' ' << steel.green << ' ' << steel.blue;
    EXPECT_TRUE(HasLine(blue, kd.str())) << ReadFileBytes(dir.Path("blue.mtl"));
    const CCommandResult back = Convert({"--info", "--json", dir.Path("blue.obj")});
    EXPECT_NE(back.out.find("\"color\":\"SteelBlue\""), std::string::npos) << back.out;
}

// Parse keeps all six numbers of a "v" line, so one comparison covers positions, colours, vertex
// count and order, exactly to the float. It needs --keep-position, since centring would move the
// vertices.
TEST(ObjAttributesConvert, VertexColoursComeBackAsTheFileGaveThem)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("c.obj"), "v 0 0 0 1 0.5 0\nv 1 0 0 0 0.25 1\nv 0 1 0 0.2 0.4 0.6\n"
                                      "f 1 2 3\n");
    ASSERT_EQ(Convert({"--keep-position", dir.Path("c.obj"), dir.Path("out.obj")}).status, 0);
    EXPECT_EQ(Parse(ReadFileBytes(dir.Path("out.obj"))).v,
              Parse(ReadFileBytes(dir.Path("c.obj"))).v);
}

// The expected JSON is matched as one run of text, so key order and number format count too. The
// "bytes" value of 3 is the length of the text "png" written as the texture, and the fourth
// base_color number is 1.0 although the material gives no "d" line.
TEST(ObjAttributesConvert, InfoListsEachGroupsMaterialAndCornerData)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("t.png"), "png");
    WriteFileBytes(dir.Path("m.mtl"), "newmtl wood\nKd 1 1 1\nmap_Kd t.png\n");
    WriteFileBytes(dir.Path("m.obj"), "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\n"
                                      "vn 0 0 1\ng a\nusemtl wood\nf 1/1/1 2/1/1 3/1/1\n");
    const CCommandResult r = Convert({"--info", "--json", dir.Path("m.obj")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find(
            "\"material\":{\"name\":\"wood\",\"base_color\":[1.0,1.0,1.0,1.0],"
            "\"base_color_texture\":{\"path\":\"t.png\",\"bytes\":3},\"alpha_mode\":\"opaque\","
            "\"double_sided\":false},\"corner_data\":[\"texcoord\",\"normal\"]"),
        std::string::npos)
        << r.out;
    const CCommandResult off =
        Convert({"--attributes", "off", "--info", "--json", dir.Path("m.obj")});
    // Looks for the bare word, so with attributes off no key or value in the output may contain
    // it.
    EXPECT_EQ(off.out.find("material"), std::string::npos) << off.out;
}

namespace
{
// A model read back with our own readers, by the name's extension.
bool ReadBack(CRecordingModel& model, const std::string& path)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext == ".gltf" || ext == ".glb")
        return model.ReadGltf(path.c_str()) != 0;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    // Whatever is not .obj goes to the 3DS reader. The extension is compared as it stands, and the
    // corpus cube's ".3DS" in capitals gets there by this default.
    const ReadResult read = (ext == ".obj" ? ::ReadObj : ::Read3ds)(model, {in, path.c_str()},
                                                                    model.m_readOptions, model);
    std::fclose(in);
    return !read.failed;
}

// Every corner's texture coordinates; empty when a corner has none.
std::vector<C3dTexCoord> CornerTexCoords(const C3dModel& m)
{
    // Lists the pairs by group, polygon and corner, repeats included. One corner without
    // coordinates empties the whole result, so a test for emptiness catches a partial loss as well
    // as a total one.
    std::vector<C3dTexCoord> uvs;
    for (int g = 0; g < m.GroupCount(); ++g)
    {
        const C3dGroup& group = *m.m_groups.GetAt(g);
        for (int p = 0; p < group.m_polygons.GetSize(); ++p)
            for (int k = 0; k < group.m_polygons.At(p).GetCount(); ++k)
            {
                const C3dTexCoord* uv = m.TexCoordAt(group, p, k);
                if (!uv)
                    return {};
                uvs.push_back(*uv);
            }
    }
    return uvs;
}

// Whether every coordinate pair of `some` lies within 1e-6 of one of `all`.
bool AllNear(const std::vector<C3dTexCoord>& some, const std::vector<C3dTexCoord>& all)
{
    // Works in one direction and is true for an empty `some`, so callers check for emptiness first
    // and call it both ways round. Order and repeats do not matter, which allows for triangles
    // left out by a reader.
    return std::all_of(some.begin(), some.end(),
                       [&](const C3dTexCoord& a)
                       {
                           return std::any_of(all.begin(), all.end(),
                                              [&](const C3dTexCoord& b) {
                                                  return std::fabs(a.u - b.u) <= 1e-6 &&
                                                         std::fabs(a.v - b.v) <= 1e-6;
                                              });
                       });
}

// Gathers distinct contents: materials sharing a picture count once, those without image bytes not
// at all, and file names play no part.
std::set<std::vector<unsigned char>> ImageBytes(const C3dModel& m)
{
    std::set<std::vector<unsigned char>> images;
    for (const C3dMaterial& material : m.m_materials)
        if (!material.baseColorTexture.bytes.empty())
            images.insert(material.baseColorTexture.bytes);
    return images;
}
} // namespace

// Textured models keep their images and every corner's texture coordinates across formats:
// glTF to OBJ, 3DS to OBJ (its texture made beside it), OBJ to GLB.
TEST(ObjAttributesConvert, TexturesAndCoordinatesCrossFormats)
{
    if (!std::filesystem::exists(CorpusPath("obj/spider.obj")))
        GTEST_SKIP() << "no corpus at " << CorpusPath("");
    CTempDir dir;
    std::filesystem::create_directories(dir.Path("in"));
    std::filesystem::create_directories(dir.Path("out"));
    // Folders are flattened to the bare file name, so each model finds its buffer, material file
    // and pictures right beside it.
    for (const char* name :
         {"gltf/BoxTextured/BoxTextured.gltf", "gltf/BoxTextured/BoxTextured0.bin",
          "gltf/BoxTextured/CesiumLogoFlat.png", "3ds/cube_with_diffuse_texture.3DS",
          "obj/spider.obj", "obj/spider.mtl"})
        std::filesystem::copy_file(
            CorpusPath(name), dir.Path("in/" + std::filesystem::path(name).filename().string()));
    // The 3DS cube names TEST.PNG, spider.mtl four JPEG files: pictures made here.
    const std::string png = ReadFileBytes(dir.Path("in/CesiumLogoFlat.png"));
    WriteFileBytes(dir.Path("in/TEST.PNG"), png);
    // The texture's name is part of the content, so the four pictures differ and count as four in
    // the set of images.
    for (const char* texture :
         {"wal67ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg"})
        WriteFileBytes(dir.Path(std::string("in/") + texture),
                       std::string("\xff\xd8\xff\xe0 picture ") + texture);
    const struct
    {
        const char* input;
        const char* output;
        std::size_t images;
    } kCases[] = {{"BoxTextured.gltf", "box.obj", 1},
                  {"cube_with_diffuse_texture.3DS", "cube.obj", 1},
                  {"spider.obj", "spider.glb", 4}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.output);
        const std::string input = dir.Path(std::string("in/") + c.input);
        const std::string output = dir.Path(std::string("out/") + c.output);
        const CCommandResult r = Convert({"--keep-position", input, output});
        ASSERT_EQ(r.status, 0) << r.err;
        // The source is loaded here from the input itself, independently of the converter run, and
        // serves as the reference for what was read back.
        CRecordingModel source, back;
        ASSERT_TRUE(ReadBack(source, input));
        ASSERT_TRUE(ReadBack(back, output)) << (back.m_errors.empty() ? "" : back.m_errors[0]);
        // Every corner has its coordinates, each one of the source's, and none is lost (a
        // reader leaves out triangles of no area, which a writer keeps).
        const auto expected = CornerTexCoords(source), got = CornerTexCoords(back);
        ASSERT_FALSE(expected.empty());
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(AllNear(got, expected));
        EXPECT_TRUE(AllNear(expected, got));
        EXPECT_EQ(ImageBytes(back), ImageBytes(source));
        // Two empty sets would also be equal, so the number of distinct images is checked on its
        // own.
        EXPECT_EQ(ImageBytes(back).size(), c.images);
    }
}
