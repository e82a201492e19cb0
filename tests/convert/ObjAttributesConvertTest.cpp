#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
CCommandResult Convert(std::vector<std::string> args)
{
    args.insert(args.begin(), ConvertExe());
    return RunProgram(args);
}

// What an OBJ file holds, as its lines give it.
struct CObjText
{
    std::vector<std::vector<float>> v, vt, vn;
    // Per face corner: vertex, texture coordinates and normal numbers (0 for none).
    std::vector<std::vector<std::array<int, 3>>> faces;
    std::vector<std::string> lines;
};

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
                std::array<int, 3> refs{0, 0, 0};
                std::size_t at = 0;
                for (int k = 0; k < 3 && at <= corner.size(); ++k)
                {
                    const std::size_t slash = corner.find('/', at);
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

bool HasLine(const CObjText& obj, const std::string& line)
{
    return std::find(obj.lines.begin(), obj.lines.end(), line) != obj.lines.end();
}

// A sphere of 8 by 6 quads, its normals smooth (one per vertex) or flat (one per face).
std::string Sphere(bool smooth)
{
    std::ostringstream out;
    const int around = 8, down = 6;
    for (int j = 0; j <= down; ++j)
        for (int i = 0; i < around; ++i)
        {
            const double t = kPi * j / down, p = 2 * kPi * i / around;
            out << "v " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' '
                << std::sin(t) * std::sin(p) << '\n';
            if (smooth)
                out << "vn " << std::sin(t) * std::cos(p) << ' ' << std::cos(t) << ' '
                    << std::sin(t) * std::sin(p) << '\n';
        }
    int faceNormal = 0;
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < around; ++i)
        {
            const int a = j * around + i + 1, b = j * around + (i + 1) % around + 1;
            const int c = b + around, d = a + around;
            for (const std::array<int, 3>& t : {std::array<int, 3>{a, b, c}, {a, c, d}})
            {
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
        const std::size_t at = r.err.find(std::string("texture ") + texture + " of material ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.compare(r.err.find(", named in ", at), 21, ", named in spider.mtl"), 0)
            << r.err;
    }
    EXPECT_TRUE(HasLine(Parse(ReadFileBytes(dir.Path("out/spider.mtl"))), "map_Kd drkwood2.jpg"));

    const std::vector<std::string> textures = {"wal67ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg",
                                               "engineflare1.jpg"};
    for (const std::string& texture : textures)
        WriteFileBytes(dir.Path("in/" + texture), "bytes of " + texture);
    r = Convert({dir.Path("in/spider.obj"), dir.Path("out/spider.obj")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is not found"), std::string::npos) << r.err;
    const CObjText in = Parse(ReadFileBytes(dir.Path("in/spider.obj")));
    const CObjText out = Parse(ReadFileBytes(dir.Path("out/spider.obj")));
    ASSERT_EQ(out.vt.size(), 302u);
    ASSERT_EQ(out.faces.size(), in.faces.size());
    // Every corner names the coordinates it named, and they are the file's to the float.
    for (std::size_t f = 0; f < in.faces.size(); ++f)
        for (std::size_t k = 0; k < in.faces[f].size(); ++k)
        {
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
    const CCommandResult info =
        RunProgram({"/bin/sh", "-c", "assimp info \"$0\"", dir.Path("out/spider.obj")});
    for (const std::string& texture : textures)
        EXPECT_NE(info.out.find("'" + texture + "'"), std::string::npos) << info.out;
    const CCommandResult dump = RunProgram({"/bin/sh", "-c", "assimp dump \"$0\" \"$1\" -s",
                                            dir.Path("out/spider.obj"), dir.Path("dump.xml")});
    const std::string xml = ReadFileBytes(dir.Path("dump.xml"));
    EXPECT_NE(xml.find("<TextureCoords num=\"240\" set=\"0\""), std::string::npos) << dump.err;
}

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
    for (std::size_t i = 0; i < in.v.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(out.v[i][c], in.v[i][c], 1e-10) << i << ' ' << c;
    const CObjText mtl = Parse(ReadFileBytes(dir.Path("out.mtl")));
    EXPECT_TRUE(HasLine(mtl, "Kd 0.8 0.1 0.3"));
    EXPECT_TRUE(HasLine(mtl, "d 0.25"));

    // Centred and sized as usual, the shape stays: where five decimals kept two digits.
    ASSERT_EQ(Convert({dir.Path("small.obj"), dir.Path("centred.obj")}).status, 0);
    const CObjText centred = Parse(ReadFileBytes(dir.Path("centred.obj")));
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
    std::ostringstream kd;
    kd << "Kd " << steel.red << ' ' << steel.green << ' ' << steel.blue;
    EXPECT_TRUE(HasLine(blue, kd.str())) << ReadFileBytes(dir.Path("blue.mtl"));
    const CCommandResult back = Convert({"--info", "--json", dir.Path("blue.obj")});
    EXPECT_NE(back.out.find("\"color\":\"SteelBlue\""), std::string::npos) << back.out;
}

TEST(ObjAttributesConvert, VertexColoursComeBackAsTheFileGaveThem)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("c.obj"), "v 0 0 0 1 0.5 0\nv 1 0 0 0 0.25 1\nv 0 1 0 0.2 0.4 0.6\n"
                                      "f 1 2 3\n");
    ASSERT_EQ(Convert({"--keep-position", dir.Path("c.obj"), dir.Path("out.obj")}).status, 0);
    EXPECT_EQ(Parse(ReadFileBytes(dir.Path("out.obj"))).v,
              Parse(ReadFileBytes(dir.Path("c.obj"))).v);
}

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
    EXPECT_EQ(off.out.find("material"), std::string::npos) << off.out;
}
