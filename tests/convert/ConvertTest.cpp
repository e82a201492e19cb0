/*
 * Runs the converter as a separate program and judges it by what a shell would see: the exit
 * status (0 for success, 1 for a failed read or write, 2 for a usage error), the text on stderr
 * and the files on disk. Many tests convert to RAW, whose lines RawTriangles can count and
 * compare. The failure tests force write errors with /dev/full or the shell's file-size limit,
 * then compare file contents and folder listings taken before and after.
 */
#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <sstream>
#include <zip.h>

namespace
{
// The tests below rely on its 14 triangles, its groups Walls and Roof, in that order, and its
// place in space.
const std::string kSample = std::string(MW_SOURCE_DIR) + "/samples/house.raw";

// The arguments are taken by value, so putting the program in front leaves the caller's list
// alone.
CCommandResult Convert(std::vector<std::string> args)
{
    args.insert(args.begin(), ConvertExe());
    return RunProgram(args);
}

// The triangles of RAW text, as nine numbers each, group lines left out.
std::vector<std::vector<double>> RawTriangles(const std::string& text)
{
    // Numbers are read from the start of each line until something else turns up. "Walls" gives
    // none and is left out; nine numbers followed by a word still count as a triangle; ten numbers
    // do not.
    std::vector<std::vector<double>> triangles;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream numbers(line);
        std::vector<double> t;
        double v;
        while (numbers >> v)
            t.push_back(v);
        if (t.size() == 9)
            triangles.push_back(t);
    }
    return triangles;
}
} // namespace

TEST(Convert, RawToTpolyToRawKeepsEveryTriangle)
{
    CTempDir dir;
    // Every read centres the model, so the reference is the sample written straight to RAW.
    ASSERT_EQ(Convert({kSample, dir.Path("direct.raw")}).status, 0);
    ASSERT_EQ(Convert({kSample, dir.Path("house.tpo")}).status, 0);
    const CCommandResult back = Convert({dir.Path("house.tpo"), dir.Path("house.raw")});
    ASSERT_EQ(back.status, 0) << back.err;
    const auto original = RawTriangles(ReadFileBytes(dir.Path("direct.raw")));
    const auto again = RawTriangles(ReadFileBytes(dir.Path("house.raw")));
    // An absolute count, so that two files that had both lost triangles could not pass as equal.
    ASSERT_EQ(original.size(), 14u);
    ASSERT_EQ(again.size(), original.size());
    // Compared by position, so the order of triangles and corners has to survive too. The
    // tolerance takes up the rounding of numbers written as text and read back.
    for (std::size_t t = 0; t < original.size(); ++t)
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(again[t][k], original[t][k], 2e-5) << "triangle " << t;
    EXPECT_EQ(ReadFileBytes(dir.Path("house.raw")).substr(0, 4), "Red\n"); // TPOLY has one group
}

TEST(Convert, KeepPositionWritesTheModelWhereItsFileHadIt)
{
    CTempDir dir;
    // The sample's house stands from 0 to 4 across, 0 to 4 up, 0 to 3 deep; read, it is
    // centred and of radius 1, and written centred at its own size unless kept in place.
    const auto original = RawTriangles(ReadFileBytes(kSample));
    ASSERT_EQ(Convert({"--keep-position", kSample, dir.Path("kept.raw")}).status, 0);
    ASSERT_EQ(Convert({kSample, dir.Path("centred.raw")}).status, 0);
    const auto kept = RawTriangles(ReadFileBytes(dir.Path("kept.raw")));
    const auto centred = RawTriangles(ReadFileBytes(dir.Path("centred.raw")));
    ASSERT_EQ(kept.size(), original.size());
    ASSERT_EQ(centred.size(), original.size());
    // Half of each extent: 4 / 2, 4 / 2 and 3 / 2. The nine numbers are x, y, z of three corners,
    // so k % 3 is the axis, and an x of 4 is expected at 2 in the centred file.
    const double middle[3] = {2.0, 2.0, 1.5};
    for (std::size_t t = 0; t < original.size(); ++t)
        for (int k = 0; k < 9; ++k)
        {
            EXPECT_NEAR(kept[t][k], original[t][k], 2e-5) << "triangle " << t;
            EXPECT_NEAR(centred[t][k], original[t][k] - middle[k % 3], 2e-5) << "triangle " << t;
        }
    // A mirror in place mirrors about the file's own origin, as the file's frame has it.
    ASSERT_EQ(
        Convert({"--keep-position", "--mirror", "x", kSample, dir.Path("mirrored.raw")}).status, 0);
    const auto mirrored = RawTriangles(ReadFileBytes(dir.Path("mirrored.raw")));
    ASSERT_EQ(mirrored.size(), original.size());
    // The x of the first triangle's second corner. An x of 4 has to come back as -4; a mirror
    // about the model's middle, x = 2, would have given 0.
    EXPECT_NEAR(mirrored[0][3], -original[0][3], 2e-5);
}

TEST(Convert, TwoGroupsSurviveRaw)
{
    CTempDir dir;
    ASSERT_EQ(Convert({kSample, dir.Path("out.raw")}).status, 0);
    const std::string text = ReadFileBytes(dir.Path("out.raw"));
    EXPECT_EQ(text.substr(0, 6), "Walls\n");
    // The line feeds on both sides ask for a line that is the group's name and nothing else.
    EXPECT_NE(text.find("\nRoof\n"), std::string::npos);
    ASSERT_EQ(Convert({"--no-raw-groups", kSample, dir.Path("bare.raw")}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.Path("bare.raw")).find("Roof"), std::string::npos);
}

TEST(Convert, UsageErrorsExitWithTwo)
{
    CTempDir dir;
    // Each message is a fragment to find on stderr. Both limits of a rule are tried where they
    // differ: for --nff-solids 257 is out of range, while 2 lies within 0 to 256 and is still
    // refused. The input in.xds is not created, so its type is refused by name alone. The --draco
    // cases reach the same refusal whether the format comes from the output's extension or from
    // --to.
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } kCases[] = {
        {{"--bogus", kSample, dir.Path("a.raw")}, "unknown option '--bogus'"},
        {{"--scale", "0", kSample, dir.Path("a.raw")},
         "--scale: Please enter a number between 0.001 and 500."},
        {{"--scale", "abc", kSample, dir.Path("a.raw")}, "--scale: Please enter a number."},
        {{"--smoothing-angle", "181", kSample, dir.Path("a.raw")},
         "Please enter a number between 0 and 180."},
        {{"--extrusion-amount", "100.5", kSample, dir.Path("a.raw")},
         "Please enter a number between 0.01 and 100."},
        {{"--rotate", "400,0,0", kSample, dir.Path("a.raw")},
         "Please enter a number between -360 and 360."},
        {{"--rotate", "1,2", kSample, dir.Path("a.raw")}, "X,Y,Z"},
        {{"--sky", "4", kSample, dir.Path("a.raw")}, "between 0 and 3"},
        {{"--mirror", "w", kSample, dir.Path("a.raw")}, "--mirror"},
        {{"--nff-solids", "2", kSample, dir.Path("a.raw")}, "give 0, or 3 to 256 segments"},
        {{"--nff-solids", "257", kSample, dir.Path("a.raw")}, "between 0 and 256"},
        {{"--obj-materials", "no", kSample, dir.Path("a.raw")}, "give on or off"},
        {{"--dxf-blocks", "once", kSample, dir.Path("a.raw")}, "give placed or in-place"},
        {{"--as", "xyz", kSample, dir.Path("a.raw")}, "unknown format"},
        {{kSample, dir.Path("a.xyz")}, "cannot tell the output format"},
        {{dir.Path("in.xds"), dir.Path("a.raw")}, "Unsupported file type of xds"},
        {{kSample}, "give INPUT and OUTPUT"},
        {{kSample, kSample}, "OUTPUT is INPUT"},
        {{kSample, ""}, "an empty file name names no file"},
        {{"", dir.Path("a.raw")}, "an empty file name names no file"},
        {{"--to", "raw", kSample, ""}, "an empty file name names no file"},
        {{"--draco", "11", kSample, dir.Path("a.raw")}, "between 0 and 10"},
        {{"--draco=", kSample, dir.Path("a.raw")}, "--draco: Please enter a number."},
        {{"--draco=2.5", kSample, dir.Path("a.raw")}, "whole number"},
        {{"--draco", kSample, dir.Path("a.raw")}, "--draco goes with glTF or GLB output, not raw"},
        {{"--draco", "--to", "stl", "--output-dir", dir.Path("out"), kSample},
         "--draco goes with glTF or GLB output, not stl"},
    };
    for (const auto& c : kCases)
    {
        const CCommandResult r = Convert(c.args);
        // 2 keeps a wrong command line apart from a read or write that failed, which exits with 1.
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked once after the loop, as nearly all the cases name this same output.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.raw"))); // nothing written
}

// --draco's level may be left out: the next word is taken for it only where it is a number.
TEST(Convert, TheDracoLevelIsOptional)
{
    CTempDir dir;
    // Three spellings of level 7. In the first, the word after --draco is a path, so it has to be
    // taken as the input and the level falls back to its default.
    const std::vector<std::vector<std::string>> kSame = {
        {"--draco", kSample, dir.Path("a.glb")},
        {"--draco", "7", kSample, dir.Path("b.glb")},
        {"--draco=7", kSample, dir.Path("c.glb")},
    };
    for (const auto& args : kSame)
        ASSERT_EQ(Convert(args).status, 0) << args[1];
    const std::string glb = ReadFileBytes(dir.Path("a.glb"));
    // The four bytes that open a binary glTF file.
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_NE(glb.find("\"extensionsRequired\":[\"KHR_draco_mesh_compression\"]"),
              std::string::npos);
    // Whole files are compared, which also requires that the same model and level give the same
    // bytes on each run.
    EXPECT_EQ(ReadFileBytes(dir.Path("b.glb")), glb);
    EXPECT_EQ(ReadFileBytes(dir.Path("c.glb")), glb);
    // Another level has to change the file; without this the equal files above could mean that the
    // level is ignored.
    ASSERT_EQ(Convert({"--draco", "0", kSample, dir.Path("d.glb")}).status, 0);
    EXPECT_NE(ReadFileBytes(dir.Path("d.glb")), glb);
}

// A 3MF's thumbnail is a shaded picture of the model, 256 pixels square with its alpha;
// converted again, the package keeps the thumbnail it was read with.
TEST(Convert, A3mfCarriesAThumbnailAndKeepsIt)
{
    CTempDir dir;
    // Gives the bytes of the package's thumbnail, or an empty string when the package or the entry
    // cannot be opened, which the size check below then reports.
    auto preview = [](const std::string& path)
    {
        std::string bytes;
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
        zip_file_t* file = zip ? zip_fopen(zip, "Metadata/preview.png", 0) : nullptr;
        char piece[4096];
        // zip_fread gives 0 at the end and a negative number on an error; either ends the loop.
        for (zip_int64_t n; file && (n = zip_fread(file, piece, sizeof piece)) > 0;)
            bytes.append(piece, static_cast<std::size_t>(n));
        // The entry is closed before its archive. zip_discard then frees the archive without
        // writing anything back.
        if (file)
            zip_fclose(file);
        if (zip)
            zip_discard(zip);
        return bytes;
    };
    ASSERT_EQ(Convert({kSample, dir.Path("house.3mf")}).status, 0);
    const std::string png = preview(dir.Path("house.3mf"));
    // 33 bytes are the PNG signature (8) and a whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The substr calls below stay within them.
    ASSERT_GT(png.size(), 33u);
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end. It spans the signature, the chunk length 13 and the chunk type.
    EXPECT_EQ(png.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    // Big-endian width and height, each 00 00 01 00 = 256, then 8 bits a channel and colour type
    // 6.
    EXPECT_EQ(png.substr(16, 10), std::string("\0\0\x01\0\0\0\x01\0\x08\x06", 10)); // RGBA
    // The roof is recoloured on the way, so a thumbnail drawn anew could differ; equal bytes mean
    // that the one in the input was carried over.
    ASSERT_EQ(Convert({"--group", "Roof", "--color", "Blue", dir.Path("house.3mf"),
                       dir.Path("again.3mf")})
                  .status,
              0);
    EXPECT_EQ(preview(dir.Path("again.3mf")), png);
}

TEST(Convert, ReadAndWriteFailuresExitWithOne)
{
    CTempDir dir;
    const CCommandResult missing = Convert({dir.Path("none.raw"), dir.Path("a.raw")});
    EXPECT_EQ(missing.status, 1);
    const std::string none = dir.Path("none.raw");
    // The file is named twice: once as the prefix of the converter's messages and once within the
    // reader's own text. The system's reason comes last.
    EXPECT_EQ(missing.err, "meshwright-convert: " + none + ": Couldn't open file " + none +
                               ": No such file or directory\n");

    // Linux fails writes to /dev/full with "no space left". The name has no extension, so --as has
    // to give the format.
    const CCommandResult full = Convert({"--as", "raw", kSample, "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("meshwright-convert: /dev/full: Write Error: Out of Disk Space?"),
              std::string::npos)
        << full.err;

    // An output folder that does not exist is a failed write, status 1, and not a usage error.
    const CCommandResult noDir = Convert({kSample, dir.Path("no/dir/a.raw")});
    EXPECT_EQ(noDir.status, 1);
    EXPECT_NE(noDir.err.find("Couldn't open file"), std::string::npos);
}

TEST(Convert, ANoticeWhileReadingNamesTheFileAndLine)
{
    CTempDir dir;
    const std::string obj = dir.Path("m.obj");
    // The missing library stands between the vertices, so the third vertex and the face are read
    // only if reading goes on after the notice.
    WriteFileBytes(obj, "v 0 0 0\nv 1 0 0\nmtllib missing.mtl\nv 0 1 0\nf 1 2 3\n");
    const CCommandResult r = Convert({obj, dir.Path("m.raw")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "meshwright-convert: " + obj +
                         ":3: Couldn't open material library missing.mtl, line 3\n");
}

// Files as other writers write them convert whole, exit 0, with at most one notice.
TEST(Convert, FilesAsOtherWritersWriteThem)
{
    const struct
    {
        const char* file;
        std::size_t triangles;
        const char* notice; // after "FILE:", or empty
    } kCases[] = {
        {"ply-created-by-line.ply", 2,
         "3: header line 'Created by Blender3D 247 - www.blender.o...' is not PLY and is passed "
         "over"},
        {"ply-faces-before-vertices.ply", 2, ""},
        {"ply-face-line-longer-than-declared.ply", 2,
         "14: face 0 holds more values than the header declares: the rest of its line is passed "
         "over"},
        {"obj-three-continued-lines.obj", 3, ""},
        {"stl-metres-corners-5e-7-apart.stl", 32, ""}, // a part in metres keeps its triangles
        {"nff-second-dialect-comments-attributes.nff", 4, ""},
    };
    CTempDir dir;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        const std::string in = std::string(MW_DATA_DIR) + "/" + c.file;
        const CCommandResult r = Convert({in, dir.Path("out.raw")});
        EXPECT_EQ(r.status, 0) << r.err;
        // An empty notice asks for an empty stderr. The comparison is of the whole text, so a
        // second notice fails as well.
        EXPECT_EQ(r.err, *c.notice ? "meshwright-convert: " + in + ":" + c.notice + "\n" : "");
        EXPECT_EQ(RawTriangles(ReadFileBytes(dir.Path("out.raw"))).size(), c.triangles);
    }
}

TEST(Convert, AFolderAsInputIsRefusedByName)
{
    // fopen opens a folder; every reader must not go on to read it as an empty or huge file.
    CTempDir dir;
    // The folder bears each format's extension, so that format's reader is chosen and has to
    // refuse it itself.
    for (const char* ext :
         {"geo", "dxf", "3ds", "nff", "raw", "tpo", "obj", "stl", "ply", "gltf", "glb"})
    {
        const std::string folder = dir.Path(std::string("model.") + ext);
        std::filesystem::create_directory(folder);
        const CCommandResult r = Convert({folder, dir.Path("a.pov")});
        EXPECT_EQ(r.status, 1) << ext;
        EXPECT_EQ(r.err, "meshwright-convert: " + folder + ": Couldn't open file " + folder +
                             ": Is a directory\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.pov")));
}

TEST(Convert, InfoPrintsTheModelInformation)
{
    CTempDir dir;
    // A cube of side 1 around the origin, drawn as 12 triangles.
    const char* kCube = "0 0 0 1 0 0 1 1 0\n0 0 0 1 1 0 0 1 0\n0 0 1 1 1 1 1 0 1\n0 0 1 0 1 1 1 1 "
                        "1\n0 0 0 0 1 0 0 1 1\n0 0 0 0 1 1 0 0 1\n1 0 0 1 0 1 1 1 1\n1 0 0 1 1 1 1 "
                        "1 0\n0 0 0 0 0 1 1 0 1\n0 0 0 1 0 1 1 0 0\n0 1 0 1 1 0 1 1 1\n0 1 0 1 1 1 "
                        "0 1 1\n";
    WriteFileBytes(dir.Path("cube.raw"), kCube);
    // With --info the input may stand alone, and the figures go to stdout.
    const CCommandResult r = Convert({"--info", "--scale", "2", dir.Path("cube.raw")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Unit radius is half the diagonal, so at scale 2 every axis spans about +-1.15.
    EXPECT_EQ(r.out.substr(0, 60),
              std::string("vertices   = 8     \npolygons = 12    \ngroups     = 1     \n"
                          "xmin")
                  .substr(0, 60));
    // Half the side over half the diagonal is 0.5 / 0.866 = 0.577; times 2 that is 1.155, printed
    // as 1.15.
    EXPECT_NE(r.out.find("xmin = -1.15 , xmax = 1.15  "), std::string::npos) << r.out;

    // A file that cannot be read has no information to print, only its error.
    WriteFileBytes(dir.Path("short.stl"), "garbage\n");
    // These 8 bytes are shorter than the 84 that a binary STL needs for its header and triangle
    // count.
    const CCommandResult failed = Convert({"--info", dir.Path("short.stl")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_NE(failed.err.find("too few for a binary STL"), std::string::npos) << failed.err;
}

TEST(Convert, TheInputIsNeverChanged)
{
    CTempDir dir;
    // Works on a copy, so the sample is compared with but not put at stake. The options all alter
    // the model in memory, and none of that may reach the input file.
    const std::string input = dir.Path("in.raw");
    WriteFileBytes(input, ReadFileBytes(kSample));
    ASSERT_EQ(Convert({"--rotate", "10,20,30", "--mirror", "x", "--smooth-all", input,
                       dir.Path("out.tpo")})
                  .status,
              0);
    EXPECT_EQ(ReadFileBytes(input), ReadFileBytes(kSample));
}

TEST(Convert, CorpusRawFilesConvertCleanly)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    // A count of -1 leaves the number of triangles unchecked; the status and the messages are
    // still looked at.
    const struct
    {
        const char* file;
        int triangles;
    } kCases[] = {{"raw/Wuson.raw", 3732}, {"raw/WithColor.raw", -1}, {"raw/WithTexture.raw", -1}};
    for (const auto& c : kCases)
    {
        const CCommandResult r = Convert({CorpusPath(c.file), dir.Path("out.raw")});
        EXPECT_EQ(r.status, 0) << c.file << r.err;
        EXPECT_EQ(r.err.find("ErrorMessage"), std::string::npos) << r.err;
        if (c.triangles >= 0)
        {
            EXPECT_EQ(RawTriangles(ReadFileBytes(dir.Path("out.raw"))).size(),
                      static_cast<std::size_t>(c.triangles))
                << c.file;
        }
    }
}

// The reading options reach the readers: the segments of NFF solids, OBJ materials on or off.
TEST(Convert, NffSolidsObjMaterialsAndDxfBlocks)
{
    CTempDir dir;
    // One sphere and one triangle, so the count less 1 is what the sphere became.
    WriteFileBytes(dir.Path("ball.nff"),
                   "f 0 0 1 1 0 0 0 0\ns 0 0 0 1\np 3\n2 0 0\n3 0 0\n2 1 0\n");
    // 49 is 48 + 1: 8 segments round and 4 from pole to pole give 8 triangles at each pole and 16
    // in each of the two bands between. With no option it is 224 + 1, and 0 leaves the polygon
    // alone.
    const struct
    {
        std::vector<std::string> options;
        std::size_t triangles;
    } kSolids[] = {{{}, 225}, {{"--nff-solids", "8"}, 49}, {{"--nff-solids", "0"}, 1}};
    for (const auto& c : kSolids)
    {
        std::vector<std::string> args = c.options;
        args.push_back(dir.Path("ball.nff"));
        args.push_back(dir.Path("ball.raw"));
        ASSERT_EQ(Convert(args).status, 0);
        EXPECT_EQ(RawTriangles(ReadFileBytes(dir.Path("ball.raw"))).size(), c.triangles);
    }

    WriteFileBytes(dir.Path("m.mtl"), "newmtl sky\nKd 0 0 1\n");
    WriteFileBytes(dir.Path("tri.obj"),
                   "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl sky\nf 1 2 3\n");
    ASSERT_EQ(Convert({dir.Path("tri.obj"), dir.Path("on.raw")}).status, 0);
    // The group takes the material's name; with materials off it gets the default name, "Red".
    EXPECT_EQ(ReadFileBytes(dir.Path("on.raw")).substr(0, 4), "sky\n");
    ASSERT_EQ(Convert({"--obj-materials", "off", dir.Path("tri.obj"), dir.Path("off.raw")}).status,
              0);
    EXPECT_EQ(ReadFileBytes(dir.Path("off.raw")).substr(0, 4), "Red\n");

    // DOOR inserted twice, and a wall: once where defined with the old rule.
    const std::string blocks = std::string(MW_DATA_DIR) + "/dxf/blocks.dxf";
    // The first pair is spelled out so that the type of the braced list can be deduced; the rest
    // follow it. It also shows that "placed" is the default.
    for (const auto& [options, triangles] :
         {std::pair<std::vector<std::string>, std::size_t>{{}, 3},
          {{"--dxf-blocks", "placed"}, 3},
          {{"--dxf-blocks", "in-place"}, 2}})
    {
        std::vector<std::string> args = options;
        args.push_back(blocks);
        args.push_back(dir.Path("doors.raw"));
        ASSERT_EQ(Convert(args).status, 0);
        EXPECT_EQ(RawTriangles(ReadFileBytes(dir.Path("doors.raw"))).size(), triangles);
    }
}

namespace
{
// The names only, not the contents. They are sorted because directory_iterator gives no fixed
// order, and two listings have to compare equal when nothing was added or removed.
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One line per triangle. They share two corners and differ in the first, (0, 0, i), so none
// repeats another.
std::string ManyTriangles(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "0 0 " + std::to_string(i) + " 1 0 0 0 1 0\n";
    return text;
}
} // namespace

TEST(Convert, EveryWriterReportsAFullDiskOnce)
{
    CTempDir dir;
    const std::string link = dir.Path("full-link");
    // A link as the output has to be written through. A save that renames a finished file over its
    // target would put a regular file in the link's place, which the last check would show.
    std::filesystem::create_symlink("/dev/full", link);
    for (const char* format : {"pov", "inc", "dxf", "asc", "nff", "psb", "raw", "tpo", "obj"})
        for (const std::string& target : {std::string("/dev/full"), link})
        {
            SCOPED_TRACE(std::string(format) + " to " + target);
            const CCommandResult r = Convert({"--as", format, kSample, target});
            EXPECT_EQ(r.status, 1);
            // The whole of stderr is compared, so an error told again for a later write or at
            // closing would fail.
            EXPECT_EQ(r.err, "meshwright-convert: " + target +
                                 ": Write Error: Out of Disk Space?: No space left on device\n");
        }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST(Convert, AFailedConversionLeavesTheOldOutputAsItWas)
{
    CTempDir dir;
    const std::string input = dir.Path("many.raw");
    // At least nine digits and nine separators a line make 300 lines no less than 5400 bytes, well
    // past the 2 KiB limit.
    WriteFileBytes(input, ManyTriangles(300));
    const std::string output = dir.Path("out.raw");
    const std::string old = "the old file\n";
    WriteFileBytes(output, old);
    // The face asks for vertices 2 and 3, but only one is given.
    WriteFileBytes(dir.Path("bad.obj"), "v 0 0 0\nf 1 2 3\n");
    // Taken once the inputs and the old output are in place, so that anything extra later on was
    // left by a conversion.
    const std::vector<std::string> before = Entries(dir.Root());

    // A write cut off by the file-size limit (2 KiB here).
    const CCommandResult cut = RunProgram(
        {"/bin/sh", "-c", "ulimit -f 4; exec \"$0\" \"$@\"", ConvertExe(), input, output});
    // Passing the limit also raises SIGXFSZ, which ends a process by default. Status 1 with a
    // message shows that the converter got a failed write instead and could clean up.
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "meshwright-convert: " + output +
                           ": Write Error: Out of Disk Space?: File too large\n");
    EXPECT_EQ(ReadFileBytes(output), old);
    EXPECT_EQ(Entries(dir.Root()), before); // no temporary file left behind

    // A read that fails writes nothing.
    const CCommandResult bad = Convert({dir.Path("bad.obj"), output});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(ReadFileBytes(output), old);

    // The same conversion without the limit replaces the file.
    EXPECT_EQ(Convert({input, output}).status, 0);
    // The same input and output succeed here, so it was the limit that made the first run fail.
    EXPECT_EQ(RawTriangles(ReadFileBytes(output)).size(), 300u);
    EXPECT_EQ(Entries(dir.Root()), before);
}

// A .gltf and its .bin are one save: cut short by the file-size limit (20 KiB) in either file,
// both old files stay as they were, so the old .gltf still reads its own .bin, and no temporary
// file is left; the message names the file that failed.
TEST(Convert, AFailedGltfSaveKeepsBothOldFiles)
{
    // Many groups of one triangle each make the JSON long, as it describes each group.
    std::string groups;
    for (int g = 0; g < 300; ++g)
    {
        const std::string number = std::to_string(g);
        groups += 'G' + number + '\n' + number + " 0 0 1 0 0 0 1 0\n";
    }
    // In the second case 3000 triangles make the .bin long: even with shared corners merged, 3002
    // positions of 12 bytes are 36024 bytes, past the limit of 20480.
    const struct
    {
        const char* name;
        std::string model;
        const char* failing;
    } kCases[] = {{"the .gltf past the limit", groups, "out.gltf"},
                  {"the .bin past the limit", ManyTriangles(3000), "out.bin"}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string output = dir.Path("out.gltf");
        WriteFileBytes(dir.Path("small.raw"), "A\n0 0 0 1 0 0 0 1 0\n");
        WriteFileBytes(dir.Path("big.raw"), c.model);
        // A save without the limit puts a valid old pair in place for the big one to replace.
        ASSERT_EQ(Convert({dir.Path("small.raw"), output}).status, 0);
        const std::string gltf = ReadFileBytes(output), bin = ReadFileBytes(dir.Path("out.bin"));
        const std::vector<std::string> before = Entries(dir.Root());

        const CCommandResult cut = RunProgram({"/bin/sh", "-c", "ulimit -f 40; exec \"$0\" \"$@\"",
                                               ConvertExe(), dir.Path("big.raw"), output});
        EXPECT_EQ(cut.status, 1);
        EXPECT_EQ(cut.err, "meshwright-convert: " + dir.Path(c.failing) +
                               ": Write Error: Out of Disk Space?: File too large\n");
        EXPECT_EQ(ReadFileBytes(output), gltf);
        EXPECT_EQ(ReadFileBytes(dir.Path("out.bin")), bin);
        EXPECT_EQ(Entries(dir.Root()), before);
        // Reads the .gltf together with its .bin, so the pair is shown to fit still and not merely
        // to be there.
        EXPECT_EQ(Convert({"--info", output}).status, 0);
    }
}

// An .obj, its .mtl and the textures copied beside them are one save too: cut short in the
// .obj or in a texture's copy, the old .obj and .mtl stay as they were and nothing is added.
TEST(Convert, AFailedObjSaveKeepsTheOldObjAndMtl)
{
    // The indices -3 -2 -1 count back from the latest vertex, so each face uses the three vertices
    // written just before it.
    std::string many = "mtllib m.mtl\nusemtl wood\n";
    for (int i = 0; i < 3000; ++i)
        many += "v 0 0 " + std::to_string(i) + "\nv 1 0 " + std::to_string(i) + "\nv 0 1 " +
                std::to_string(i) + "\nf -3 -2 -1\n";
    const std::string textured = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                 "vt 0 1\nusemtl wood\nf 1/1 2/2 3/3\n";
    // The second model is a single triangle, so its .obj stays far below the limit and only the
    // texture can pass it.
    const struct
    {
        const char* name;
        std::string model;
        const char* failing;
    } kCases[] = {{"the .obj past the limit", many, "out.obj"},
                  {"the texture's copy past the limit", textured, "wood.png"}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        std::filesystem::create_directories(dir.Path("in"));
        std::filesystem::create_directories(dir.Path("out"));
        WriteFileBytes(dir.Path("in/m.mtl"), "newmtl wood\nKd 0.5 0.4 0.3\nmap_Kd wood.png\n");
        // 100000 bytes against a limit of 20480. It is no real picture, which does not matter for
        // a copy of the bytes.
        WriteFileBytes(dir.Path("in/wood.png"), std::string(100000, 'x'));
        WriteFileBytes(dir.Path("in/big.obj"), c.model);
        WriteFileBytes(dir.Path("in/small.raw"), "A\n0 0 0 1 0 0 0 1 0\n");
        const std::string output = dir.Path("out/out.obj");
        ASSERT_EQ(Convert({dir.Path("in/small.raw"), output}).status, 0);
        const std::string obj = ReadFileBytes(output), mtl = ReadFileBytes(dir.Path("out/out.mtl"));
        // Only the output folder is listed. It holds no wood.png yet, so a partial copy left there
        // would show as a new entry.
        const std::vector<std::string> before = Entries(dir.Path("out"));

        const CCommandResult cut = RunProgram({"/bin/sh", "-c", "ulimit -f 40; exec \"$0\" \"$@\"",
                                               ConvertExe(), dir.Path("in/big.obj"), output});
        EXPECT_EQ(cut.status, 1);
        // Searched for rather than compared whole, so other notices may stand beside it on stderr.
        EXPECT_NE(cut.err.find(dir.Path(std::string("out/") + c.failing) +
                               ": Write Error: Out of Disk Space?: File too large\n"),
                  std::string::npos)
            << cut.err;
        EXPECT_EQ(ReadFileBytes(output), obj);
        EXPECT_EQ(ReadFileBytes(dir.Path("out/out.mtl")), mtl);
        EXPECT_EQ(Entries(dir.Path("out")), before);
    }
}

TEST(Convert, AnInputWithoutPolygonsIsAFailure)
{
    // The inputs are empty, hold no faces, or hold faces that are not used: in cut.dxf the 3DFACE
    // sits in a block that is not inserted, and the text breaks off inside a section name. The
    // bytes of utf16.dxf are given with their length, 6, because they contain zeros.
    const struct
    {
        const char* name;
        std::string text;
        const char* message; // after "meshwright-convert: FILE: "
    } kCases[] = {
        {"empty.obj", "", "no polygons found"},
        {"empty.raw", "", "no polygons found"},
        {"empty.geo", "", "Premature EOF on line 1"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\nl 1 2 3\n",
         "no polygons found (only points and lines)"},
        {"spheres.nff", "s 0 0 0 1\nc 0 0 0 1 0 1 0 1\n",
         "no polygons found (NFF solids are not converted)"},
        {"names.raw", "wing\n\"left wing\"\n", "no polygons found"},
        {"utf16.dxf", std::string("\xff\xfe\x30\x00\x0a\x00", 6),
         "no polygons found (UTF-16 text)"},
        {"cut.dxf",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\n3DFACE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n"
         "0"
         "\n12\n0\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTI",
         "no polygons found (the file ends before its EOF)"},
    };
    CTempDir dir;
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string input = dir.Path(c.name);
        WriteFileBytes(input, c.text);
        // Solids are tessellated unless asked not to; --partial writes nothing either.
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{"--nff-solids", "0"},
              std::vector<std::string>{"--nff-solids", "0", "--partial"}})
        {
            std::vector<std::string> args = extra;
            args.push_back(input);
            args.push_back(dir.Path("out.pov"));
            const CCommandResult r = Convert(args);
            EXPECT_EQ(r.status, 1);
            // The prefix ends at the colon, without a blank, so that a line number may follow it.
            // The message is then looked for on its own.
            EXPECT_NE(r.err.find("meshwright-convert: " + input + ":"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir.Path("out.pov")));
        }
    }
}

TEST(Convert, TextWithAByteOrderMarkReadsAsPlainText)
{
    const std::string obj = "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\ng wing\r\nf 1 2 3\r\n";
    // Widens the text to 16-bit units behind a byte order mark. This holds only for ASCII: "v"
    // becomes 76 00 in little-endian order and 00 76 in big-endian.
    auto utf16 = [&](bool bigEndian)
    {
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        for (char c : obj)
        {
            const char units[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
            // The length is given because one of the two bytes is zero.
            bytes.append(units, 2);
        }
        return bytes;
    };
    CTempDir dir;
    WriteFileBytes(dir.Path("plain.obj"), obj);
    ASSERT_EQ(Convert({dir.Path("plain.obj"), dir.Path("plain.raw")}).status, 0);
    const std::string expected = ReadFileBytes(dir.Path("plain.raw"));
    // Makes sure that the reference holds the group's name, so that the comparisons below are not
    // between files that both lost it.
    ASSERT_NE(expected.find("wing\n"), std::string::npos);
    const struct
    {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"utf8", "\xef\xbb\xbf" + obj}, {"utf16le", utf16(false)}, {"utf16be", utf16(true)}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::string input = dir.Path(std::string(c.name) + ".obj");
        WriteFileBytes(input, c.bytes);
        const CCommandResult r = Convert({input, dir.Path("out.raw")});
        EXPECT_EQ(r.status, 0) << r.err;
        // Equal output means that vertices, face and group name all came through, and that the
        // line ends left no stray carriage return in the name.
        EXPECT_EQ(ReadFileBytes(dir.Path("out.raw")), expected);
    }
}
