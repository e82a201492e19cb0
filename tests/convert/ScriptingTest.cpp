/*
 * Runs the built converter as a separate program and judges it by its exit status, its two output
 * streams and the files it writes. Convert puts the program ahead of the arguments, and most tests
 * walk a table of argument lists with the text each must produce. Status 2 is expected for
 * arguments that cannot be used, 1 for a batch in which a file failed. Parts that need the corpus
 * are skipped or passed over where it is absent, and tests that write files do so in a temporary
 * folder of their own, so their order does not matter.
 */
#include "TestSupport.h"

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace
{
// The order of the two groups counts: the JSON tests take index 0 for Walls and index 1 for Roof.
const std::string kHouse = std::string(MW_SOURCE_DIR) + "/samples/house.raw"; // Walls, Roof

// The arguments are taken by value, so putting the program in front leaves the caller's table row
// as it was. The input text is what the converter reads when an INPUT is "-".
CCommandResult Convert(std::vector<std::string> args, const std::string& input = "")
{
    args.insert(args.begin(), ConvertExe());
    return RunProgram(args, input);
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Counts line ends, so a last line without its newline is not counted.
int Lines(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The lines of a text that do not tell of a texture file the corpus leaves out.
int LinesButMissingTextures(const std::string& text)
{
    int n = 0;
    // Each round takes the line from at up to end, and a last line without a newline still counts.
    // Stepping to end + 1 passes the size of the text after that line, which ends the loop.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1)
    {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines and lines with the word "texture" add nothing: "a\n\nno texture\nb" gives 2.
        n += end > at && text.substr(at, end - at).find("texture") == std::string::npos;
    }
    return n;
}
} // namespace

TEST(ConvertGroups, EachGroupOptionOnATwoGroupModel)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        const char* format;
        std::vector<std::string> present, absent;
    } kCases[] = {
        {"rename shows in RAW, cleaned as the dialog cleans it",
         {"--group", "Roof", "--rename", "my roof#2"},
         "raw",
         {"Walls\n", "\nmy_roof_2\n"},
         {"Roof"}},
        {"an ignored group is missing",
         {"--group", "Roof", "--ignore"},
         "raw",
         {"Walls\n"},
         {"Roof"}},
        {"colour and texture by name, case ignored",
         {"--group", "Roof", "--color", "blue", "--texture", "luminous"},
         "pov",
         {"#declare _Roof = texture {pigment {color Blue} finish {Luminous}}\n",
          "#declare _Walls = texture {pigment {color Red} finish {Shiny}}\n"},
         {}},
        {"colour and texture by row",
         {"--group", "Walls", "--color", "2", "--texture", "3"},
         "pov",
         {"#declare _Walls = texture {pigment {color Black} finish {Metal}}\n"},
         {}},
        {"a pattern for all, a later selection overrides it",
         {"--group", "*", "--color", "Green", "--group", "W*", "--color", "Gold"},
         "pov",
         {"_Walls = texture {pigment {color Gold}", "_Roof = texture {pigment {color Green}"},
         {}},
        {"smooth one group", {"--group", "Roof", "--smooth"}, "pov", {"smooth_triangle"}, {}},
        {"no-smooth undoes smooth-all",
         {"--smooth-all", "--group", "*", "--no-smooth"},
         "pov",
         {"triangle {"},
         {"smooth_triangle"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // With "-" as the output the converted model arrives in r.out, so no file is needed. "-"
        // has no extension to tell the format by, hence --as.
        args.insert(args.end(), {"--as", c.format, kHouse, "-"});
        const CCommandResult r = Convert(args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string& part : c.present)
            EXPECT_TRUE(Has(r.out, part)) << part;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Has(r.out, part)) << part;
    }
}

TEST(ConvertGroups, IgnoringAGroupFitsWhatIsLeft)
{
    // The roof sits on top; without it the walls are centred and sized anew.
    const CCommandResult r = Convert({"--info", "--json", "--group", "Roof", "--ignore", kHouse});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto info = nlohmann::json::parse(r.out);
    // An ignored group keeps its place in the list and is only marked inactive, so index 1 is
    // still the Roof.
    EXPECT_FALSE(info["groups"][1]["active"].get<bool>());
    const auto& box = info["range"]["after_unitize"];
    // A box centred on the origin has min = -max on each axis. Had the roof still counted in the
    // fit, the walls alone would sit off centre in height.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(box["min"][k].get<double>(), -box["max"][k].get<double>(), 1e-6) << k;
    const CCommandResult all = Convert({"--info", "--json", kHouse});
    EXPECT_NE(info["output_scale"], nlohmann::json::parse(all.out)["output_scale"]);
}

TEST(ConvertGroups, SelectionsThatCannotBeAreUsageErrors)
{
    CTempDir dir;
    // Each row breaks one rule. The house has two groups, so '*' is too many for --rename; texture
    // rows end at 5, so 6 is unknown; and 41 letters are one over the limit of 40.
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } kCases[] = {
        {{"--group", "Chimney*", "--color", "Red"}, "--group 'Chimney*' selects no group"},
        {{"--color", "Red"}, "--color: choose the groups first with --group NAME"},
        {{"--group", "*", "--color", "Mauve"}, "unknown colour 'Mauve'"},
        {{"--group", "*", "--texture", "6"}, "unknown texture '6'"},
        {{"--group", "*", "--rename", "x"}, "--group '*' selects 2 groups; --rename renames one"},
        {{"--group", "Roof", "--rename", std::string(41, 'a')},
         "Please enter no more than 40 characters."},
        {{"--up", "x"}, "--up: give y or z"},
    };
    for (const auto& c : kCases)
    {
        std::vector<std::string> args = c.args;
        // A readable input and a writable output follow each row, which leaves the row's own
        // arguments as the reason for status 2.
        args.insert(args.end(), {kHouse, dir.Path("a.raw")});
        const CCommandResult r = Convert(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
    // The rows share this output name, so one check after the loop shows that none of them wrote
    // it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.raw")));
}

TEST(ConvertGroups, ListsTheTablesAsTheDialogShowsThem)
{
    const CCommandResult colors = Convert({"--list-colors"});
    EXPECT_EQ(colors.status, 0);
    // The rows run from 0 to 120. Their numbers are the ones --color and --texture accept: an
    // earlier case expects texture 3 to give Metal, as listed here.
    EXPECT_EQ(Lines(colors.out), 121);
    EXPECT_EQ(colors.out.substr(0, 26), "0 Aquamarine\n1 BakersChoc\n");
    const CCommandResult textures = Convert({"--list-textures"});
    EXPECT_EQ(textures.out, "0 Dull\n1 Glass_Finish\n2 Luminous\n3 Metal\n4 Mirror\n5 Shiny\n");
}

TEST(ConvertGeometry, UpZIsTheQuarterTurnAboutX)
{
    const std::string model = CorpusPath("3ds/test1.3ds");
    if (!std::filesystem::exists(model))
        GTEST_SKIP() << "no corpus at " << CorpusPath("3ds");
    const CCommandResult up = Convert({"--up", "z", "--as", "pov", model, "-"});
    const CCommandResult rotated = Convert({"--rotate", "-90,0,0", "--as", "pov", model, "-"});
    const CCommandResult asIs = Convert({"--up", "y", "--as", "pov", model, "-"});
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.out, rotated.out);
    // If both options were ignored, the two outputs above would still be equal; this shows that
    // the turn changes the model.
    EXPECT_NE(up.out, asIs.out);
    EXPECT_EQ(asIs.out, Convert({"--as", "pov", model, "-"}).out);
}

TEST(ConvertPipes, StandardInAndOutMatchTheTwoNameForm)
{
    CTempDir dir;
    // Two groups and more than a hundred lines, so -v has status lines to show.
    std::string text;
    for (int k = 0; k < 60; ++k)
        text += "v " + std::to_string(k) + " " + std::to_string(k % 7) + " " +
                std::to_string(k % 3) + "\n";
    for (int k = 1; k + 2 <= 60; ++k)
        text += (k == 1    ? "g left\n"
                 : k == 30 ? "g right\n"
                           : "") +
                std::string("f ") + std::to_string(k) + " " + std::to_string(k + 1) + " " +
                std::to_string(k + 2) + "\n";
    const std::string obj = dir.Path("a.obj");
    WriteFileBytes(obj, text);
    ASSERT_EQ(Convert({obj, dir.Path("a.raw")}).status, 0);
    const CCommandResult piped = Convert({"-v", "--from", "obj", "--as", "raw", "-", "-"}, obj);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadFileBytes(dir.Path("a.raw"))); // status messages stayed on stderr
    EXPECT_TRUE(Has(piped.err, "meshwright-convert: Reading Line# 100\n")) << piped.err;

    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } kErrors[] = {
        {{"-", dir.Path("d.raw")}, "give the format of standard input with --from"},
        {{kHouse, "-"}, "give the format of standard output with --as"},
        {{"--info", "--as", "raw", kHouse, "-"}, "--info prints to standard output"},
    };
    for (const auto& c : kErrors)
    {
        const CCommandResult r = Convert(c.args, obj);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
        // Whatever reads the pipe must not take an error text for a model, so standard output
        // stays empty.
        EXPECT_EQ(r.out, "");
    }

    // A real pipe, which cannot seek, into the binary reader and into the reader that opens
    // its file itself.
    for (const char* format : {"3ds", "dxf"})
    {
        // Skipping here comes after the checks above, which need no corpus and have already run.
        if (!std::filesystem::exists(CorpusPath(format)))
            GTEST_SKIP() << "no corpus at " << CorpusPath(format);
        SCOPED_TRACE(format);
        const std::string model =
            CorpusPath(format == std::string("3ds") ? "3ds/fels.3ds" : "dxf/wuson.dxf");
        ASSERT_EQ(Convert({model, dir.Path("b.pov")}).status, 0);
        // The first word after the script becomes $0, here the converter; then $1 is the model, $2
        // the format and $3 the output. A pipeline ends with the status of its last command, so
        // fromPipe.status is the converter's and not cat's.
        const CCommandResult fromPipe =
            RunProgram({"/bin/sh", "-c", "cat \"$1\" | \"$0\" --from $2 - \"$3\"", ConvertExe(),
                        model, format, dir.Path("c.pov")});
        ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
        EXPECT_EQ(ReadFileBytes(dir.Path("c.pov")), ReadFileBytes(dir.Path("b.pov")));
    }
}

TEST(ConvertInfo, JsonCarriesTheCountsAndGroups)
{
    const CCommandResult r = Convert({"--info", "--json", "--group", "Roof", "--smooth", kHouse});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto info = nlohmann::json::parse(r.out); // throws on anything but JSON
    EXPECT_EQ(info["input"], kHouse);
    EXPECT_EQ(info["format"], "raw");
    EXPECT_EQ(info["vertices"], 9);
    EXPECT_EQ(info["polygons"], 14);
    ASSERT_EQ(info["groups"].size(), 2u);
    auto walls = info["groups"][0];
    // With this one field gone the rest is compared as a whole, so a missing, extra or renamed
    // field fails the test.
    walls.erase("mesh"); // the figures of the surface have tests of their own
    EXPECT_EQ(walls, nlohmann::json::parse(R"({"name": "Walls", "polygons": 10,
        "color": "Red", "texture": "Shiny", "smooth": false, "active": true,
        "material": null, "corner_data": []})"));
    EXPECT_EQ(info["groups"][1]["polygons"], 4);
    EXPECT_TRUE(info["groups"][1]["smooth"].get<bool>());
    // The house spans 4 by 4 by 3 about its centre; unitized, its farthest corner is at 1.
    EXPECT_EQ(info["range"]["before_unitize"]["min"], nlohmann::json::parse("[-2, -2, -1.5]"));
    EXPECT_EQ(info["range"]["before_unitize"]["max"], nlohmann::json::parse("[2, 2, 1.5]"));
    // The scale is the distance from the centre to a corner: sqrt(2*2 + 2*2 + 1.5*1.5) =
    // sqrt(10.25), about 3.2. The top at 1.5 then comes to about 0.47.
    EXPECT_NEAR(info["output_scale"].get<double>(), std::sqrt(10.25), 1e-6);
    EXPECT_NEAR(info["range"]["after_unitize"]["max"][2].get<double>(), 1.5 / std::sqrt(10.25),
                1e-6);

    const std::string box = CorpusPath("obj/box.obj");
    if (std::filesystem::exists(box))
    {
        // Eight corners, six quadrilaterals kept whole.
        const auto boxInfo = nlohmann::json::parse(Convert({"--info", "--json", box}).out);
        EXPECT_EQ(boxInfo["vertices"], 8);
        EXPECT_EQ(boxInfo["polygons"], 6);
        EXPECT_EQ(boxInfo["groups"][0]["polygons"], 6);
    }
    // --json without --info is a usage error.
    EXPECT_EQ(Convert({"--json", kHouse}).status, 2);
}

TEST(ConvertBatch, TenFilesOneBrokenOnEveryCore)
{
    const char* const kInputs[] = {"3ds/test1.3ds", "3ds/fels.3ds",  "obj/spider.obj",
                                   "dxf/wuson.dxf", "nff/cone.nff",  "nff/WithCamera.nff",
                                   "geo/Cube.geo",  "raw/Wuson.raw", "dxf/PinkEggFromLW.dxf"};
    if (!std::filesystem::exists(CorpusPath(kInputs[0])))
        GTEST_SKIP() << "no corpus at " << CorpusPath("");
    CTempDir dir;
    std::vector<std::string> inputs;
    for (const char* input : kInputs)
        inputs.push_back(CorpusPath(input));
    // The third line has no usable coordinates, which is why the message is expected to carry ":3:
    // ".
    WriteFileBytes(dir.Path("broken.obj"), "v 0 0 0\nv 1 0 0\nv x\nf 1 2 3\n");
    // The broken file goes in fifth, with good files on both sides, so the batch has to carry on
    // after the failure to reach nine converted.
    inputs.insert(inputs.begin() + 4, dir.Path("broken.obj"));

    std::string runs[2];
    for (int run = 0; run < 2; ++run)
    {
        const std::string out = dir.Path(run == 0 ? "one" : "eight");
        std::filesystem::create_directory(out);
        std::vector<std::string> args = {"--to",         "pov", "-j", run == 0 ? "1" : "8",
                                         "--output-dir", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const CCommandResult r = Convert(args);
        // One failed file makes the whole batch end with 1, although the other nine are written.
        EXPECT_EQ(r.status, 1);
        // One line for the broken file, naming it and the line, then the summary.
        EXPECT_EQ(LinesButMissingTextures(r.err), 2) << r.err;
        EXPECT_TRUE(Has(r.err, "meshwright-convert: " + dir.Path("broken.obj") + ":3: ")) << r.err;
        EXPECT_TRUE(Has(r.err, "\n9 converted, 1 failed\n")) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out + "/broken.pov"));
        // Outputs are joined in input order, not in the order the jobs finish, so the runs can be
        // compared. Each is named by its input's stem: wuson.dxf and Wuson.raw give wuson.pov and
        // Wuson.pov, which are two files only where case counts in file names.
        for (const std::string& input : inputs)
            if (input != dir.Path("broken.obj"))
                runs[run] += ReadFileBytes(out + "/" +
                                           std::filesystem::path(input).stem().string() + ".pov");
    }
    EXPECT_EQ(runs[0], runs[1]);

    // The same bytes as one run per file.
    std::string single;
    for (const std::string& input : inputs)
        if (input != dir.Path("broken.obj"))
        {
            ASSERT_EQ(Convert({input, dir.Path("single.pov")}).status, 0) << input;
            single += ReadFileBytes(dir.Path("single.pov"));
        }
    EXPECT_EQ(single, runs[0]);
}

TEST(ConvertBatch, NamesThatWouldCollideStopTheRunBeforeItStarts)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("a.raw"), ReadFileBytes(kHouse));
    WriteFileBytes(dir.Path("a.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    std::filesystem::create_directory(dir.Path("sub"));
    WriteFileBytes(dir.Path("sub/a.raw"), ReadFileBytes(kHouse));
    // In the first row a.obj would become a.raw, itself an input of the same run. In the second,
    // a.raw and sub/a.raw both become a.pov in the one output folder.
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } kCases[] = {
        {{"--to", "raw", dir.Path("a.obj"), dir.Path("a.raw")}, "would be written over the input"},
        {{"--to", "pov", "--output-dir", dir.Root(), dir.Path("a.raw"), dir.Path("sub/a.raw")},
         "would both be written to"},
        {{"--to", "pov", "-"}, "standard input has no name"},
        {{"--to", "pov"}, "give at least one INPUT"},
        {{"--output-dir", dir.Root(), dir.Path("a.raw"), dir.Path("b.pov")},
         "--output-dir goes with --to"},
        {{"--to", "pov", "-j", "0", dir.Path("a.raw")}, "between 1 and 1024"},
    };
    for (const auto& c : kCases)
    {
        const CCommandResult r = Convert(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
    // The inputs are unchanged and no a.pov exists: names are checked for the whole batch before
    // the first file is written.
    EXPECT_EQ(ReadFileBytes(dir.Path("a.raw")), ReadFileBytes(kHouse));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a.pov")));
}

TEST(ConvertProgress, OneLineOnATerminalForALargeInputOnly)
{
    CTempDir dir;
    std::string raw;
    // 3 << 19 is 1,572,864 bytes. The counter k in each corner keeps the triangles distinct.
    for (int k = 0; raw.size() < (3u << 19); ++k) // 1.5 MB of distinct triangles
        raw += std::to_string(k) + " 0 0 " + std::to_string(k) + " 1 0 " + std::to_string(k) +
               " 0 1\n";
    WriteFileBytes(dir.Path("big.raw"), raw);
    // `script` gives the converter a terminal and keeps what it wrote there.
    auto onTerminal = [&](const std::string& arguments)
    {
        // -c takes the command as one string, which a shell splits again, so the paths must hold
        // no spaces. -e passes on the converter's exit status, which the checks below rely on. A
        // terminal merges both output streams, so progress shows up in out and not in err.
        return RunProgram(
            {"/usr/bin/script", "-qec", ConvertExe() + " " + arguments, dir.Path("typescript")});
    };
    const std::string big = dir.Path("big.raw") + " " + dir.Path("o.pov");
    const CCommandResult shown = onTerminal(big);
    // 127 is the customary status for a program that could not be started.
    if (shown.status == 127)
        GTEST_SKIP() << "no script(1) to give the converter a terminal";
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_TRUE(Has(shown.out, "\rmeshwright-convert: reading " + dir.Path("big.raw") + ": 4"))
        << shown.out;
    EXPECT_TRUE(Has(shown.out, ": writing " + dir.Path("o.pov") + ": 100%")) << shown.out;
    // A carriage return and the erase-to-end-of-line sequence, four bytes together, must come
    // last, so that nothing of the progress line stays on the terminal.
    EXPECT_EQ(shown.out.substr(shown.out.size() - 4), "\r\033[K") << "the line is cleared";
    EXPECT_FALSE(Has(shown.out, "\n")) << "one line, updated in place";

    EXPECT_EQ(onTerminal("--quiet " + big).out, "");
    const CCommandResult notTerminal = Convert({dir.Path("big.raw"), dir.Path("o.pov")});
    EXPECT_EQ(notTerminal.status, 0);
    EXPECT_EQ(notTerminal.err, "");
    // Cuts after the first line end at or past byte 1000, so the small file holds whole triangles
    // only and stays near 1 KB.
    WriteFileBytes(dir.Path("small.raw"), raw.substr(0, raw.find('\n', 1000) + 1));
    EXPECT_EQ(onTerminal(dir.Path("small.raw") + " " + dir.Path("s.pov")).out, "");
}

// A read reports every 100th line; shown one by one, a large read spent more time writing
// them to a terminal than reading. Lines of one kind are now shown a few a second.
TEST(ConvertVerbose, ProgressLinesAreFewAndTheOthersAllThere)
{
    CTempDir dir;
    std::string text;
    for (int k = 0; k < 20000; ++k)
        text += std::to_string(k) + " 0 0 " + std::to_string(k) + " 1 0 " + std::to_string(k) +
                " 0 1\n";
    WriteFileBytes(dir.Path("rows.raw"), text);
    const CCommandResult result = Convert({"-v", dir.Path("rows.raw"), dir.Path("rows.tpo")});
    ASSERT_EQ(result.status, 0) << result.err;
    // The first report must come through at once; holding back applies to those that follow it.
    EXPECT_TRUE(Has(result.err, "meshwright-convert: Reading Line# 100\n")) << result.err;
    int progress = 0;
    // Searching on from at + 1 finds the next report and not the same one again.
    for (std::size_t at = result.err.find("Reading Line# "); at != std::string::npos;
         at = result.err.find("Reading Line# ", at + 1))
        ++progress;
    // Reports are limited by time, so their number follows how long the read takes and not how
    // many lines it has.
    EXPECT_LT(progress, 20) << result.err; // one per 100 lines would be 200
    // These messages are of other kinds and come once each, so they must not be dropped along with
    // the line reports.
    EXPECT_TRUE(Has(result.err, "meshwright-convert: File Read Finished\n")) << result.err;
    EXPECT_TRUE(Has(result.err, "meshwright-convert: File Saved\n")) << result.err;
}
