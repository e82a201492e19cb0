/*
 * Checks the converter's pictures from outside: the tests write or pick a model, run the program
 * as a separate process, and judge its exit status, its error text and the PNG it leaves. Small
 * fixtures are generated into a temporary directory, while two tests take models from a corpus and
 * are skipped when it is absent. Pictures are either decoded to RGBA pixels or compared byte for
 * byte. Status 0 means a picture was written, 1 that the conversion failed and 2 that the command
 * line was wrong, and after a failure no output may remain. Thumbnails go through the shipped
 * thumbnailer entry, so its command line is tested along with the program.
 */
#include "TestSupport.h"
#include "document/CMeshwrightDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Pixels lie in rgba row after row without padding, four bytes each, so its size is width * height
// * 4. Look at ok first: a read that fails halfway can leave a size and a buffer whose contents
// mean nothing.
struct CDecoded
{
    bool ok = false;
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // There is no range check, so x and y must lie inside the picture. In a picture 200 wide, (3,
    // 2) starts at byte (2 * 200 + 3) * 4 = 1612.
    std::tuple<int, int, int, int> At(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The distinct colours, alpha included: two pixels that differ only in alpha count as two.
    std::set<std::tuple<int, int, int, int>> Colours() const
    {
        std::set<std::tuple<int, int, int, int>> colours;
        // Written as i + 3 < size so that an empty buffer ends the loop at once; size() - 3 would
        // wrap round to a huge unsigned number.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            colours.insert({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
        return colours;
    }
};

// The file read back by libpng as 8-bit RGBA.
CDecoded DecodePng(const std::string& path)
{
    CDecoded d;
    // libpng wants the structure zeroed and the version set before the first call, and refuses to
    // read otherwise.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return d;
    // The format goes between the two read calls: the first fills in the file's own format, and
    // PNG_IMAGE_SIZE and the second work from whatever stands here. Palette, grey or opaque files
    // thus come out as four bytes a pixel too.
    image.format = PNG_FORMAT_RGBA;
    d.rgba.resize(PNG_IMAGE_SIZE(image));
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    // A row stride of 0 means tightly packed rows, which At() relies on. No background is passed
    // because the alpha is kept, and no colour map because the format has none.
    d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return d;
}

// Two groups side by side: a red square at the left, a blue triangle at the right.
const char* const kTwoGroups = "Left\n"
                               "-1 -0.5 0 -0.2 -0.5 0 -0.2 0.5 0\n"
                               "-1 -0.5 0 -0.2 0.5 0 -1 0.5 0\n"
                               "Right\n"
                               "0.2 -0.5 0 1 -0.5 0 0.6 0.5 0\n";

// Takes the files for which the document class finds a reader. Directory order is unspecified, so
// the sort gives the same sequence on each run and machine.
std::vector<std::string> CorpusModels()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CorpusPath("")))
        if (entry.is_regular_file() && CMeshwrightDoc::FindReader(entry.path().c_str()))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The thumbnailer's Exec line with %s %i %o filled in, as a file manager runs it, split at
// blanks; the harness ends it after five seconds.
std::vector<std::string> ThumbnailerCommand(const std::string& size, const std::string& in,
                                            const std::string& out)
{
    // Reading the shipped entry means that a change to its options reaches these tests by itself.
    // If the file or its Exec line is missing, exec stays empty and the result holds only the four
    // timeout words, with no program to run.
    std::ifstream entry(std::string(MW_SOURCE_DIR) + "/dist/meshwright.thumbnailer");
    std::string line, exec;
    while (std::getline(entry, line))
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
    // KILL cannot be caught, so a converter that hangs ends too. The callers accept only 0 or 1,
    // which makes running out of time a failure.
    std::vector<std::string> argv = {"/usr/bin/timeout", "-s", "KILL", "5"};
    std::istringstream words(exec);
    std::string word;
    while (words >> word)
    {
        // Placeholders are replaced after the split, so a path with blanks stays one argument.
        // Only a whole word is replaced; a %s inside a longer word would be passed on as it
        // stands.
        if (word == "meshwright-convert")
            word = ConvertExe();
        else if (word == "%s")
            word = size;
        else if (word == "%i")
            word = in;
        else if (word == "%o")
            word = out;
        argv.push_back(word);
    }
    return argv;
}
} // namespace

// The model spans x from -1 to 1 with a gap from -0.2 to 0.2, so in a picture 200 wide the two
// groups fall on either side of column 100.
TEST(Picture, DrawsTheGroupColoursOnWhiteTheSameEveryTime)
{
    CTempDir dir;
    const std::string raw = dir.Path("two.raw");
    WriteFileBytes(raw, kTwoGroups);
    std::string first;
    for (int run = 0; run < 2; ++run)
    {
        const std::string png = dir.Path("two" + std::to_string(run) + ".png");
        const CCommandResult r =
            RunProgram({ConvertExe(), "--shade", "wireframe", "--group", "Left", "--color", "Red",
                        "--group", "Right", "--color", "Blue", "--size", "200x100", raw, png});
        ASSERT_EQ(r.status, 0) << r.err;
        const CDecoded d = DecodePng(png);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, 200);
        EXPECT_EQ(d.height, 100);
        const std::tuple<int, int, int, int> white{255, 255, 255, 255}, red{255, 0, 0, 255},
            blue{0, 0, 255, 255};
        // Exact equality also rules out blended pixels along the lines: a single pink one would
        // add a fourth colour.
        EXPECT_EQ(d.Colours(), (std::set{white, red, blue}));
        // Red only left of the middle, blue only right of it.
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
            {
                // Both comparisons are strict, so column 100 itself must stay white. ASSERT ends
                // the test at the first misplaced pixel instead of reporting thousands.
                if (d.At(x, y) == red)
                {
                    ASSERT_LT(x, 100);
                }
                else if (d.At(x, y) == blue)
                {
                    ASSERT_GT(x, 100);
                }
            }
        // The first run keeps its bytes and the second compares with them. Comparing the files
        // rather than the pixels also catches anything in the PNG that varies from run to run,
        // such as a time stamp.
        if (run == 0)
            first = ReadFileBytes(png);
        else
            EXPECT_TRUE(ReadFileBytes(png) == first) << "a different picture the second time";
    }
}

TEST(Picture, ViewOptionsChangeThePicture)
{
    CTempDir dir;
    const std::string raw = dir.Path("two.raw");
    WriteFileBytes(raw, kTwoGroups);
    ASSERT_EQ(RunProgram({ConvertExe(), raw, dir.Path("plain.png")}).status, 0);
    const std::string plain = ReadFileBytes(dir.Path("plain.png"));
    // The first set spells out its type because the element type of the list is deduced from it;
    // the bare braces after it could not supply one.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--orbit", "30,10"},
                                                    {"--mirror", "x"},
                                                    {"--cull", "--reverse-normals"},
                                                    {"--group", "Right", "--ignore"}})
    {
        std::vector<std::string> argv = {ConvertExe()};
        argv.insert(argv.end(), options.begin(), options.end());
        // The same output name serves each set of options, so the status is checked before the
        // file is read: after a failed run the previous picture could still be there.
        argv.insert(argv.end(), {raw, dir.Path("changed.png")});
        const CCommandResult r = RunProgram(argv);
        ASSERT_EQ(r.status, 0) << options[0] << ": " << r.err;
        EXPECT_TRUE(ReadFileBytes(dir.Path("changed.png")) != plain) << options[0];
    }
}

// A torus of kAround x kTube quads as RAW triangles, in one group.
void WriteTorusRaw(const std::string& path, int around, int tube)
{
    // ASSERT_NE returns from the function it stands in, which must therefore return void. A
    // failure here leaves only this helper, and the calling test goes on.
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The ring has radius 1 and the tube 0.3, lying in the x-y plane with the hole around the z
    // axis. The loops below pass i + 1 up to around, a full turn, which lands on the point of i =
    // 0 to the five decimals written, so the seam closes.
    auto point = [&](int i, int j, double p[3])
    {
        const double u = 6.283185307179586 * i / around, v = 6.283185307179586 * j / tube;
        p[0] = (1 + 0.3 * std::cos(v)) * std::cos(u);
        p[1] = (1 + 0.3 * std::cos(v)) * std::sin(u);
        p[2] = 0.3 * std::sin(v);
    };
    std::fputs("Torus\n", out);
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
        {
            double a[3], b[3], c[3], d[3];
            point(i, j, a);
            point(i + 1, j, b);
            point(i + 1, j + 1, c);
            point(i, j + 1, d);
            // Splits the quad along its diagonal a-c and puts both triangles on one line, 18
            // numbers. With 200 x 50 quads that makes 20,000 triangles.
            for (const double* t : {a, b, c, a, c, d})
                std::fprintf(out, "%.5f %.5f %.5f ", t[0], t[1], t[2]);
            std::fputs("\n", out);
        }
    // Closing flushes the buffered text; the converter is another process and would otherwise see
    // a file cut short.
    std::fclose(out);
}

// A picture is the lit surface by default and a thumbnail too, on a transparent ground: many
// shades of the model's one colour, not a flat blob; --shade wireframe gives the lines in the
// group's pen alone, and --background the ground asked for.
TEST(Picture, ShadedByDefaultWithTheGroundAskedFor)
{
    CTempDir dir;
    const std::string raw = dir.Path("torus.raw");
    WriteTorusRaw(raw, 200, 50);
    // Counts the distinct colours among fully opaque pixels, leaving out partly transparent ones.
    // Green must equal blue, so red and green identify a colour: (200, 40, 40) becomes 200 * 256 +
    // 40 = 51240, and no other pair gives that number.
    auto shades = [](const CDecoded& d)
    {
        std::set<int> reds;
        for (size_t i = 0; i + 3 < d.rgba.size(); i += 4)
            if (d.rgba[i + 3] == 255)
            {
                EXPECT_EQ(d.rgba[i + 1], d.rgba[i + 2]) << "not a shade of the one colour";
                reds.insert(d.rgba[i] * 256 + d.rgba[i + 1]);
            }
        return reds.size();
    };
    const std::string thumb = dir.Path("thumb.png");
    ASSERT_EQ(RunProgram(ThumbnailerCommand("256", raw, thumb)).status, 0);
    const CDecoded t = DecodePng(thumb);
    ASSERT_TRUE(t.ok);
    // The torus is as wide as it is high, 2.6 each way, so the checks count on it giving a square
    // thumbnail of 256 with the hole, of radius 0.7, around (128, 128).
    EXPECT_EQ(std::get<3>(t.At(0, 0)), 0) << "the corner is transparent";
    EXPECT_EQ(std::get<3>(t.At(128, 128)), 0) << "the hole is transparent";
    EXPECT_GT(shades(t), 50u);

    const struct
    {
        std::vector<std::string> options;
        // The pixel expected at (0, 0), which the model does not reach, so it is the ground.
        // #102030 gives 16, 32, 48, the short #fff gives white, and none gives white with alpha 0.
        std::tuple<int, int, int, int> corner;
        // True where the picture may hold one single colour besides the ground.
        bool lines;
    } kCases[] = {
        {{}, {255, 255, 255, 255}, false},
        {{"--shade", "flat", "--background", "#102030"}, {16, 32, 48, 255}, false},
        {{"--shade", "edges", "--background", "Black"}, {0, 0, 0, 255}, false},
        {{"--shade", "wireframe", "--background", "#fff"}, {255, 255, 255, 255}, true},
        {{"--background", "none"}, {255, 255, 255, 0}, false},
    };
    for (const auto& c : kCases)
    {
        // Names the case by the value after its first option, such as "flat". The default case has
        // no options, so it must be told apart before index 1 is used.
        SCOPED_TRACE(c.options.empty() ? "default" : c.options[1]);
        std::vector<std::string> argv = {ConvertExe(), "--size", "320x240", "--orbit", "0,30"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const std::string png = dir.Path("torus.png");
        argv.insert(argv.end(), {raw, png});
        const CCommandResult r = RunProgram(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        const CDecoded d = DecodePng(png);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.At(0, 0), c.corner);
        std::set<std::tuple<int, int, int, int>> colours = d.Colours();
        // With the ground taken out, what remains belongs to the model: exactly one colour for
        // lines, so no blended edges, and more than 50 for a lit surface.
        colours.erase(c.corner);
        if (c.lines)
            EXPECT_EQ(colours.size(), 1u) << "the lines in the group's pen";
        else
            EXPECT_GT(colours.size(), 50u);
    }
}

// The model itself is valid, so the refusal can only come from the arguments. The last case names
// a single file, and with no output given there is nothing to write to.
TEST(Picture, UsageErrors)
{
    CTempDir dir;
    const std::string raw = dir.Path("two.raw");
    WriteFileBytes(raw, kTwoGroups);
    const struct
    {
        std::vector<std::string> args;
        // A part of the expected error text, searched for anywhere in it, so the rest of the
        // wording is free to change.
        const char* message;
    } kCases[] = {
        {{"--size", "0x10", raw, dir.Path("a.png")}, "--size: give the size as WxH"},
        {{"--size", "100", raw, dir.Path("a.png")}, "--size: give the size as WxH"},
        {{"--size", "10x10x", raw, dir.Path("a.png")}, "--size: give the size as WxH"},
        {{"--renderer", "ink", raw, dir.Path("a.png")}, "--renderer: give wireframe or povray"},
        {{"--thumbnail", "0", raw, dir.Path("a.png")}, "--thumbnail: Please enter a number"},
        {{"--thumbnail", "64", "--renderer", "povray", raw, dir.Path("a.png")},
         "a thumbnail is drawn"},
        {{"--shade", "glossy", raw, dir.Path("a.png")},
         "--shade: give smooth, flat, edges or wireframe"},
        {{"--background", "#12345", raw, dir.Path("a.png")}, "--background: give #RRGGBB"},
        {{"--background", "Mauve", raw, dir.Path("a.png")}, "--background: give #RRGGBB"},
        {{"--renderer", "povray", "--shade", "flat", raw, dir.Path("a.png")},
         "go with the drawn picture"},
        {{"--as", "png", raw}, "give INPUT and OUTPUT"},
    };
    for (const auto& c : kCases)
    {
        std::vector<std::string> argv = {ConvertExe()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CCommandResult r = RunProgram(argv);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The cases share one output name, so a picture written by mistake fails its own case and
        // the later ones as well.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("a.png")));
    }
}

// Every model we read gives a picture of the size asked in every mode, its surface drawn on the
// white (a white group is lit grey), and a thumbnail no larger than asked; a file with nothing
// we read gives neither.
TEST(Picture, EveryCorpusModelAsPictureInEachModeAndThumbnail)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    const char* const kModes[] = {"smooth", "flat", "edges", "wireframe"};
    // Pictures with something drawn on them, counted separately for each mode in the order of
    // kModes.
    int drawn[4] = {0, 0, 0, 0};
    for (const std::string& model : CorpusModels())
    {
        SCOPED_TRACE(model);
        for (int m = 0; m < 4; ++m)
        {
            SCOPED_TRACE(kModes[m]);
            const std::string png = dir.Path("model.png");
            // The name is used again for each model and mode. Without the removal, the picture of
            // an earlier run would make a proper refusal look like a file left behind.
            std::filesystem::remove(png);
            const CCommandResult r =
                RunProgram({ConvertExe(), "--shade", kModes[m], "--size", "320x200", model, png});
            // A model may be refused, but only with status 1 and without a file. It then adds
            // nothing to drawn, and the next mode is tried.
            if (r.status != 0)
            {
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_FALSE(std::filesystem::exists(png));
                continue;
            }
            const CDecoded d = DecodePng(png);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.width, 320);
            EXPECT_EQ(d.height, 200);
            const std::tuple<int, int, int, int> white{255, 255, 255, 255};
            const std::set<std::tuple<int, int, int, int>> colours = d.Colours();
            // Adds 1 unless the picture is plain white. One colour alone still counts if it is not
            // white, as when a surface fills the whole picture. The first element is read only
            // when there is a single colour.
            drawn[m] += colours.size() > 1 || *colours.begin() != white;
        }
        const std::string thumb = dir.Path("thumb.png");
        std::filesystem::remove(thumb);
        const CCommandResult t = RunProgram(ThumbnailerCommand("96", model, thumb));
        ASSERT_TRUE(t.status == 0 || t.status == 1) << t.status << t.err;
        if (t.status == 0)
        {
            const CDecoded d = DecodePng(thumb);
            ASSERT_TRUE(d.ok);
            // 96 is an upper bound for both sides, not the exact size: a long, flat model may give
            // a smaller height.
            EXPECT_LE(d.width, 96);
            EXPECT_LE(d.height, 96);
            // The surface is opaque on the transparent ground, whatever its colour.
            EXPECT_EQ(std::get<3>(d.At(0, 0)), 0) << "the corner is transparent";
            bool opaque = false;
            // Starting at 3 in steps of 4 visits only the alpha bytes, and the loop stops at the
            // first opaque pixel.
            for (size_t i = 3; i < d.rgba.size() && !opaque; i += 4)
                opaque = d.rgba[i] == 255;
            EXPECT_TRUE(opaque) << "nothing drawn";
        }
        else
            EXPECT_FALSE(std::filesystem::exists(thumb));
    }
    // One blank picture does not fail the test above, so this total does the guarding: at least 21
    // models must show something in each mode.
    for (int m = 0; m < 4; ++m)
        EXPECT_GT(drawn[m], 20) << kModes[m];
}

// Hostile or huge inputs end in the harness's five seconds with a picture or exit 1, and no
// half-written file.
TEST(Picture, ThumbnailerEndsOnHostileAndHugeFiles)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    const std::string fels = ReadFileBytes(CorpusPath("3ds/fels.3ds"));
    // The chunks of a 3DS file state their own lengths, so its first third announces more data
    // than it holds.
    WriteFileBytes(dir.Path("cut.3ds"), fels.substr(0, fels.size() / 3));
    // The whole 3DS file under a DXF name, so that name and content disagree.
    WriteFileBytes(dir.Path("binary.dxf"), fels);
    {
        // A torus of 200,000 triangles.
        std::FILE* out = std::fopen(dir.Path("torus.raw").c_str(), "w");
        ASSERT_NE(out, nullptr);
        constexpr int kAround = 500, kTube = 200;
        // Unlike the torus of WriteTorusRaw, this ring lies in the x-z plane, with y and z
        // exchanged. 500 x 200 quads of two triangles each give the 200,000.
        auto point = [](int i, int j, double p[3])
        {
            const double u = 6.283185307179586 * i / kAround, v = 6.283185307179586 * j / kTube;
            p[0] = (1 + 0.3 * std::cos(v)) * std::cos(u);
            p[1] = 0.3 * std::sin(v);
            p[2] = (1 + 0.3 * std::cos(v)) * std::sin(u);
        };
        std::fputs("Torus\n", out);
        for (int i = 0; i < kAround; ++i)
            for (int j = 0; j < kTube; ++j)
            {
                double a[3], b[3], c[3], d[3];
                point(i, j, a);
                point(i + 1, j, b);
                point(i + 1, j + 1, c);
                point(i, j + 1, d);
                for (const double* t : {a, b, c, a, c, d})
                    std::fprintf(out, "%.5f %.5f %.5f ", t[0], t[1], t[2]);
                std::fputs("\n", out);
            }
        std::fclose(out);
    }
    for (const char* name : {"cut.3ds", "binary.dxf", "torus.raw"})
    {
        SCOPED_TRACE(name);
        const std::string thumb = dir.Path(std::string(name) + ".png");
        const CCommandResult t = RunProgram(ThumbnailerCommand("128", dir.Path(name), thumb));
        // Either outcome is fine for a damaged file. Another status means a crash, a usage error
        // or the five seconds running out.
        ASSERT_TRUE(t.status == 0 || t.status == 1) << "exit " << t.status << ": " << t.err;
        if (t.status == 0)
        {
            const CDecoded d = DecodePng(thumb);
            ASSERT_TRUE(d.ok);
            EXPECT_LE(d.width, 128);
            EXPECT_LE(d.height, 128);
        }
        else
            EXPECT_FALSE(std::filesystem::exists(thumb));
        // Looks for leftovers named after the output with something appended, such as
        // cut.3ds.png.tmp. The finished cut.3ds.png has no dot after its .png and does not match.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Root()))
            EXPECT_EQ(entry.path().string().find(".png."), std::string::npos) << entry.path();
    }
}

TEST(Picture, ThumbnailerListsTheTypesTheDesktopEntryOpens)
{
    // Gives the first MimeType line in full, or an empty string if the file or the line is
    // missing.
    auto mimeLine = [](const std::string& file)
    {
        std::ifstream in(std::string(MW_SOURCE_DIR) + "/dist/" + file);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("MimeType=", 0) == 0)
                return line;
        return std::string();
    };
    // Two missing lines would compare equal, so one is first shown to exist. The comparison is of
    // plain text, so the order of the types counts too.
    EXPECT_FALSE(mimeLine("meshwright.thumbnailer").empty());
    EXPECT_EQ(mimeLine("meshwright.thumbnailer"), mimeLine("meshwright.desktop"));
}

TEST(Picture, PovrayRendersTheSceneOrNamesThePackages)
{
    CTempDir dir;
    const std::string raw = dir.Path("two.raw");
    WriteFileBytes(raw, kTwoGroups);
    const std::string png = dir.Path("render.png");
    const CCommandResult r = RunProgram(
        {ConvertExe(), "--renderer", "povray", "--sky", "1", "--size", "160x120", raw, png});
    ASSERT_EQ(r.status, 0) << r.err;
    const CDecoded d = DecodePng(png);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 120);
    // A blank render would have one colour; what the scene looks like is not checked.
    EXPECT_GT(d.Colours().size(), 1u);

    const std::string missing = dir.Path("missing.png");
    // The temporary directory as the whole PATH holds no povray, which imitates a machine without
    // it. The failure must be status 1, not a usage error, and must name the packages to install.
    const CCommandResult m = RunProgram(
        {"/usr/bin/env", "PATH=" + dir.Root(), ConvertExe(), "--renderer", "povray", raw, missing});
    EXPECT_EQ(m.status, 1);
    EXPECT_NE(m.err.find("povray, povray-includes"), std::string::npos) << m.err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}
