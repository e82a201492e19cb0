/*
 * Runs the converter as a separate program with its mesh preparation options (weld, repair,
 * simplify, fit, units, centring, check) and judges it by exit status, standard error, the --info
 * --json report and the files written. Cubes and tori are built in memory as triangle lists,
 * turned into binary STL bytes and written to the test's temporary folder. The first tests have
 * answers known by arithmetic; later ones hold the numbers against a Python script, assimp and a
 * corpus of models. The last test compares plain and repaired RAW output triangle by triangle.
 */
#include "TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace
{
// The list is taken by value so that the program's path can go in front, where RunProgram takes
// what to run, while the caller's list stays as it was.
CCommandResult Convert(std::vector<std::string> args)
{
    args.insert(args.begin(), ConvertExe());
    return RunProgram(args);
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Must stay three floats with nothing between them: StlBytes copies 12 bytes of a corner straight
// into the file.
struct CCorner
{
    float x, y, z;
};
using CTriangle = std::array<CCorner, 3>;

// A binary STL file of these triangles, each with corners of its own.
std::string StlBytes(const std::vector<CTriangle>& triangles)
{
    // Binary STL is 80 bytes of header, a 32-bit count, then 50 bytes a triangle: 12 for the
    // normal, 36 for the corners, 2 at the end. The cube's file is 84 + 12 * 50 = 684 bytes.
    // Numbers are copied in the host's byte order, which has to be little-endian as the format is.
    std::string bytes(80, '\0');
    auto put = [&](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
    const auto count = static_cast<std::uint32_t>(triangles.size());
    put(&count, 4);
    for (const CTriangle& t : triangles)
    {
        // The normal is left at zero, so the order of a triangle's corners alone tells which side
        // is outside. The flipped faces of the tests rest on that.
        const float normal[3] = {0, 0, 0};
        put(normal, 12);
        for (const CCorner& c : t)
            put(&c, 12);
        bytes.append(2, '\0');
    }
    return bytes;
}

// The unit cube's twelve triangles, counter-clockwise seen from outside.
std::vector<CTriangle> Cube()
{
    const CCorner v[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Each two rows make one side: bottom, top, y = 0, x = 1, y = 1, x = 0. Tests pick rows by
    // position (3 is half of the top, 5 half of the side y = 0, the first two the whole bottom),
    // so a new order changes what they test.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::vector<CTriangle> out;
    for (const auto& f : faces)
        out.push_back({v[f[0]], v[f[1]], v[f[2]]});
    return out;
}

// nu steps go round the ring of radius R and nv round the tube of radius r, giving 2 * nu * nv
// triangles: Torus(24, 12, 3, 1) has 576.
std::vector<CTriangle> Torus(int nu, int nv, double R, double r)
{
    auto at = [&](int i, int j)
    {
        // The remainders make step nu the same as step 0, so both sides of the seam get
        // bit-identical corners. Taking the angle of 2 * pi instead would differ by rounding and
        // could leave the surface open there.
        const double th = 2 * M_PI * (i % nu) / nu, ph = 2 * M_PI * (j % nv) / nv;
        const double w = R + r * std::cos(ph);
        return CCorner{static_cast<float>(w * std::cos(th)), static_cast<float>(w * std::sin(th)),
                       static_cast<float>(r * std::sin(ph))};
    };
    std::vector<CTriangle> out;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            // Ring direction first, then tube direction: at i = j = 0 these are +y and +z, whose
            // cross product is +x, away from the tube. Both triangles of a cell therefore face
            // outwards and the signed volume is positive.
            out.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            out.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return out;
}

// EXPECT_EQ does not stop the test, so after a failed run that printed no JSON it is parse that
// throws; the status and message are reported before that.
nlohmann::json Info(std::vector<std::string> args)
{
    args.insert(args.begin(), {"--info", "--json"});
    const CCommandResult r = Convert(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

std::string Script(const char* name)
{
    return std::string(MW_SOURCE_DIR) + "/tests/consumers/" + name;
}
} // namespace

TEST(ConvertMeshPrep, TheCubeCases)
{
    CTempDir dir;
    const std::vector<CTriangle> cube = Cube();
    std::vector<CTriangle> flipped = cube;
    // Swapping two corners turns (4 6 7) into (4 7 6): the same triangle facing inwards, with the
    // surface still closed.
    std::swap(flipped[3][1], flipped[3][2]);
    std::vector<CTriangle> extra = cube;
    extra.push_back(cube[5]);                                       // twice
    extra.push_back({cube[0][0], CCorner{0.5f, 0, 0}, cube[4][1]}); // on the edge (0,0,0)-(1,0,0)
    // Without the first two rows the bottom is gone, and its four sides become the boundary.
    const std::vector<CTriangle> open(cube.begin() + 2, cube.end());
    WriteFileBytes(dir.Path("cube.stl"), StlBytes(cube));
    WriteFileBytes(dir.Path("flipped.stl"), StlBytes(flipped));
    WriteFileBytes(dir.Path("extra.stl"), StlBytes(extra));
    WriteFileBytes(dir.Path("open.stl"), StlBytes(open));

    // Twelve unshared triangles weld into eight corners, one closed surface of volume 1; fitted
    // to 20 its bounding box is 20 on each side.
    nlohmann::json info = Info({"--weld", "0", dir.Path("cube.stl")});
    EXPECT_EQ(info["vertices"], 8);
    EXPECT_EQ(info["mesh"]["surfaces"], 1);
    EXPECT_TRUE(info["mesh"]["closed"].get<bool>());
    EXPECT_TRUE(info["mesh"]["oriented"].get<bool>());
    EXPECT_NEAR(info["mesh"]["volume"].get<double>(), 1, 1e-5);
    EXPECT_NEAR(info["mesh"]["area"].get<double>(), 6, 1e-5);
    info = Info({"--weld", "0", "--fit", "20", dir.Path("cube.stl")});
    // Volume grows with the cube of the size: 20 * 20 * 20 = 8000.
    EXPECT_NEAR(info["mesh"]["volume"].get<double>(), 8000, 0.01);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(info["mesh"]["bounding_box"]["max"][k].get<double>() -
                        info["mesh"]["bounding_box"]["min"][k].get<double>(),
                    20, 1e-4);

    // One face flipped: repaired, it is closed and oriented again.
    info = Info({"--repair", dir.Path("flipped.stl")});
    EXPECT_TRUE(info["mesh"]["closed"].get<bool>());
    EXPECT_TRUE(info["mesh"]["oriented"].get<bool>());
    EXPECT_EQ(info["prepared"]["repair"]["polygons_flipped"], 1);
    EXPECT_NEAR(info["mesh"]["volume"].get<double>(), 1, 1e-5);
    // The same file without --repair, to show that the fault is in the input and that the repair
    // made the difference.
    EXPECT_FALSE(Info({dir.Path("flipped.stl")})["mesh"]["oriented"].get<bool>());

    // A duplicated face and one of no area both go.
    info = Info({"--repair", dir.Path("extra.stl")});
    // Of 14 triangles, the repeated one and the flat one go, leaving the cube's 12.
    EXPECT_EQ(info["polygons"], 12);
    EXPECT_EQ(info["prepared"]["repair"]["duplicates_dropped"], 1);
    EXPECT_EQ(info["prepared"]["repair"]["degenerate_dropped"], 1);
    EXPECT_TRUE(info["mesh"]["closed"].get<bool>());

    // An open box has four boundary edges.
    info = Info({dir.Path("open.stl")});
    EXPECT_EQ(info["mesh"]["boundary_edges"], 4);
    EXPECT_FALSE(info["mesh"]["closed"].get<bool>());
    // A surface that is not closed has its volume reported as null, and get<double>() would throw
    // on that.
    EXPECT_TRUE(info["mesh"]["volume"].is_null());

    // --check: the exit status, and why on standard error; the output is written all the same.
    const struct
    {
        std::vector<std::string> args;
        int status;
        const char* why;
    } kChecks[] = {
        {{dir.Path("cube.stl")}, 0, ""},
        {{dir.Path("open.stl")}, 1, "open.stl: not closed (4 boundary edges, 0 non-manifold"},
        {{dir.Path("flipped.stl")}, 1, "flipped.stl: not consistently oriented"},
        {{"--repair", dir.Path("flipped.stl")}, 0, ""},
        {{"--repair", dir.Path("extra.stl"), dir.Path("fixed.stl")}, 0, ""},
        {{dir.Path("extra.stl"), dir.Path("kept.stl")},
         1,
         "extra.stl: not closed (2 boundary edges, 4 non-manifold edges), not consistently "
         "oriented"},
    };
    // The edge counts of the last row: the doubled triangle (0 5 4) puts a third face on each of
    // its three edges, and the flat one puts a third on the edge from corner 0 to corner 1, so 4
    // edges are non-manifold. The flat one's two short edges, to and from its middle point, have
    // one face each: 2 boundary edges.
    for (const auto& c : kChecks)
    {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--check");
        const CCommandResult r = Convert(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Has(r.err, c.why)) << r.err;
    }
    // Needs the loop above, whose fifth row writes fixed.stl: the repair must hold in the file and
    // not just in the run that made it.
    EXPECT_EQ(Convert({"--check", dir.Path("fixed.stl")}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("kept.stl")));
}

TEST(ConvertMeshPrep, UnitsAndCentring)
{
    CTempDir dir;
    // The cube from (10, 20, 30) mm.
    std::vector<CTriangle> cube = Cube();
    for (CTriangle& t : cube)
        for (CCorner& c : t)
            c = {c.x + 10, c.y + 20, c.z + 30};
    WriteFileBytes(dir.Path("cube.stl"), StlBytes(cube));
    // Gives the box as six numbers, min x y z and then max x y z, in the order the expected values
    // are listed, together with the unit reported.
    auto box = [&](std::vector<std::string> args)
    {
        args.push_back(dir.Path("cube.stl"));
        const nlohmann::json info = Info(args);
        std::vector<double> out;
        for (const char* end : {"min", "max"})
            for (int k = 0; k < 3; ++k)
                out.push_back(info["mesh"]["bounding_box"][end][k].get<double>());
        // info is const, where operator[] requires the key to exist: the report must hold "units"
        // even when its value is null.
        return std::make_pair(out, info["units"]);
    };
    const struct
    {
        std::vector<std::string> args;
        // The cube spans 10 to 11 in x. By default the box's middle goes to zero, hence -0.5 to
        // 0.5; "origin" puts its lowest corner there, hence 0 to 2 after the fit. One inch is 25.4
        // mm, half of it 12.7.
        std::vector<double> box;
        const char* units;
    } kCases[] = {
        {{}, {-0.5, -0.5, -0.5, 0.5, 0.5, 0.5}, nullptr},
        {{"--units", "mm", "--to-units", "m"}, {-5e-4, -5e-4, -5e-4, 5e-4, 5e-4, 5e-4}, "m"},
        {{"--units", "mm", "--center", "none"}, {10, 20, 30, 11, 21, 31}, "mm"},
        {{"--units", "mm", "--to-units", "cm", "--center", "none"}, {1, 2, 3, 1.1, 2.1, 3.1}, "cm"},
        {{"--units", "in", "--to-units", "mm"}, {-12.7, -12.7, -12.7, 12.7, 12.7, 12.7}, "mm"},
        {{"--center", "origin", "--fit", "2"}, {0, 0, 0, 2, 2, 2}, nullptr},
    };
    for (const auto& c : kCases)
    {
        // The label is the second argument, so a row needs either no arguments or at least two.
        SCOPED_TRACE(c.args.empty() ? "as read" : c.args[1]);
        const auto [got, units] = box(c.args);
        // The tolerance is relative above 1 and fixed below: 31 may be off by 3.1e-4, while 5e-4
        // is held to 1e-5.
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], c.box[k], 1e-5 * std::max(1.0, std::fabs(c.box[k]))) << k;
        EXPECT_EQ(units.is_null() ? "" : units.get<std::string>(), c.units ? c.units : "");
    }

    // glTF is in metres: --units alone converts to them, and the writer's numbers show it.
    ASSERT_EQ(Convert({"--units", "mm", "--center", "none", "--gltf-embed", dir.Path("cube.stl"),
                       dir.Path("cube.gltf")})
                  .status,
              0);
    const auto gltf = nlohmann::json::parse(ReadFileBytes(dir.Path("cube.gltf")));
    // The lowest x is 10 mm and the highest z 31 mm, so 0.010 and 0.031 in metres. Finding the
    // file's z at index 2 also shows that the axes are not turned.
    EXPECT_NEAR(gltf["accessors"][0]["min"][0].get<double>(), 0.010, 1e-7);
    EXPECT_NEAR(gltf["accessors"][0]["max"][2].get<double>(), 0.031, 1e-7);

    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } kErrors[] = {
        {{"--scale", "2", "--fit", "3"}, "--scale sets the size itself; leave out --fit"},
        {{"--scale", "2", "--units", "mm"}, "leave out --units"},
        {{"--to-units", "m"}, "--to-units: give the input's unit with --units"},
        {{"--units", "yd"}, "--units: give mm, cm, m, in or ft"},
        {{"--center", "middle"}, "--center: give bbox, origin or none"},
        {{"--simplify", "0"}, "--simplify: give a share over 0, up to 1"},
        {{"--simplify", "1.5"}, "--simplify: Please enter a number between 0 and 1."},
        {{"--simplify", "0.5", "--target-triangles", "100"}, "give one"},
        {{"--fit", "0"}, "--fit: give a size over 0"},
        {{"--keep-position", "--fit", "3"}, "--keep-position writes the file's own place"},
        {{"--keep-position", "--center", "none"}, "leave out --center"},
        {{"--weld", "-1"}, "--weld: Please enter a number between 0 and"},
    };
    // Input and output are both given and the input is a good file, so the options alone are at
    // fault. Such mistakes exit with 2, where a failed check or conversion exits with 1.
    for (const auto& c : kErrors)
    {
        std::vector<std::string> args = c.args;
        args.push_back(dir.Path("cube.stl"));
        args.push_back(dir.Path("out.stl"));
        const CCommandResult r = Convert(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(Has(r.err, c.message)) << r.err;
    }
}

TEST(ConvertMeshPrep, BatchAndPipeFormsPrepareToo)
{
    CTempDir dir;
    std::vector<CTriangle> flipped = Cube();
    std::swap(flipped[0][1], flipped[0][2]);
    WriteFileBytes(dir.Path("a.stl"), StlBytes(flipped));
    WriteFileBytes(dir.Path("b.stl"), StlBytes(Torus(24, 12, 3, 1)));
    std::filesystem::create_directory(dir.Path("out"));
    CCommandResult r = Convert({"--to", "stl", "--output-dir", dir.Path("out"), "--weld", "0",
                                "--repair", "--simplify", "0.5", "--check", "-v", "-j", "2",
                                dir.Path("a.stl"), dir.Path("b.stl")});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"a.stl", "b.stl"})
    {
        EXPECT_TRUE(Has(r.err, std::string(name) + ": repair: ")) << r.err;
        EXPECT_TRUE(Has(r.err, std::string(name) + ": simplify: ")) << r.err;
        const nlohmann::json info = Info({dir.Path("out/" + std::string(name))});
        EXPECT_TRUE(info["mesh"]["closed"].get<bool>() && info["mesh"]["oriented"].get<bool>());
    }
    // Half of the torus's 2 * 24 * 12 = 576 triangles.
    EXPECT_EQ(Info({dir.Path("out/b.stl")})["mesh"]["triangles"], 288);
    // Without --repair the flipped cube fails the check, and the batch says so.
    r = Convert({"--to", "stl", "--output-dir", dir.Path("out"), "--check", dir.Path("a.stl"),
                 dir.Path("b.stl")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "a.stl: not consistently oriented")) << r.err;
    EXPECT_TRUE(Has(r.err, "1 converted, 1 failed")) << r.err;

    // Standard input to standard output gives the bytes of the two-file form.
    ASSERT_EQ(Convert({"--repair", "--weld", "0", dir.Path("a.stl"), dir.Path("two.stl")}).status,
              0);
    // The shell is there for the redirection. It gets the program as $0 and the file as $1, so a
    // path with spaces needs no quoting of its own. The formats are spelled out because "-" has no
    // extension to tell them by.
    r = RunProgram({"/bin/sh", "-c", "\"$0\" --from stl --as stl --repair --weld 0 - - <\"$1\"",
                    ConvertExe(), dir.Path("a.stl")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFileBytes(dir.Path("two.stl")));
}

TEST(ConvertMeshPrep, TorusVolumeAsItsTessellationHasIt)
{
    CTempDir dir;
    constexpr double R = 100, r = 35;
    WriteFileBytes(dir.Path("torus.stl"), StlBytes(Torus(400, 250, R, r)));
    nlohmann::json info = Info({dir.Path("torus.stl")});
    EXPECT_EQ(info["mesh"]["surfaces"], 1);
    EXPECT_TRUE(info["mesh"]["closed"].get<bool>());
    // A torus has the volume 2 * pi^2 * R * r^2. The flat facets lie inside the true surface, but
    // with 400 by 250 steps they lose only about 0.015 percent, far within the half percent
    // allowed.
    EXPECT_NEAR(info["mesh"]["volume"].get<double>() / (2 * M_PI * M_PI * R * r * r), 1, 0.005);
    // A tenth of it, still closed, with the error the simplifier made.
    info = Info({"--simplify", "0.1", dir.Path("torus.stl")});
    EXPECT_NEAR(info["mesh"]["triangles"].get<double>(), 20000, 200);
    EXPECT_TRUE(info["mesh"]["closed"].get<bool>());
    EXPECT_EQ(info["prepared"]["simplify"]["triangles_before"], 200000);
    // The error is a length in the model's units: it must stay under 0.35 for a tube of radius 35.
    EXPECT_LT(info["prepared"]["simplify"]["error"].get<double>(), 0.01 * r);
    info = Info({"--target-triangles", "5000", dir.Path("torus.stl")});
    EXPECT_NEAR(info["mesh"]["triangles"].get<double>(), 5000, 50);
}

TEST(ConvertMeshPrep, VolumeAndAreaAgreeWithAnIndependentMeasure)
{
    CTempDir dir;
    WriteFileBytes(dir.Path("torus.stl"), StlBytes(Torus(120, 60, 100, 35)));
    std::vector<std::string> files = {dir.Path("torus.stl")};
    // Without the corpus the torus is still measured, so the test is not skipped as a whole.
    if (CorpusMissing().empty())
        files.push_back(CorpusPath("stl/3DSMaxExport.STL"));
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file);
        const CCommandResult measured =
            RunProgram({"/usr/bin/env", "python3", Script("stl-measure.py"), file});
        ASSERT_EQ(measured.status, 0) << measured.err;
        // The script prints the area first. If nothing could be read the values stay 0, and the
        // divisions below then give no number near 1, so the test fails.
        double area = 0, volume = 0;
        std::istringstream(measured.out) >> area >> volume;
        const nlohmann::json mesh = Info({file})["mesh"];
        EXPECT_NEAR(mesh["area"].get<double>() / area, 1, 0.001);
        // signed_volume is compared because volume is null for a model that is not closed, and a
        // corpus file may be one.
        EXPECT_NEAR(mesh["signed_volume"].get<double>() / volume, 1, 0.001);
    }
}

TEST(ConvertMeshPrep, AssimpCountsTheFacesOfWeldedRepairedModels)
{
    if (RunProgram({"/bin/sh", "-c", "command -v assimp"}).status != 0)
        GTEST_SKIP() << "assimp is not installed (Debian assimp-utils)";
    CTempDir dir;
    WriteFileBytes(dir.Path("torus.stl"), StlBytes(Torus(80, 40, 100, 35)));
    std::vector<std::string> inputs = {dir.Path("torus.stl")};
    if (CorpusMissing().empty())
        inputs.push_back(CorpusPath("stl/Spider_binary.stl"));
    for (const std::string& input : inputs)
    {
        SCOPED_TRACE(input);
        const std::string out = dir.Path("out.stl");
        ASSERT_EQ(Convert({"--weld", "0", "--repair", input, out}).status, 0);
        // Counted from the written file in a second run, so both programs read the same bytes.
        const long ours = Info({out})["mesh"]["triangles"].get<long>();
        const std::string text = RunProgram({"/usr/bin/env", "assimp", "info", out}).out;
        const std::size_t at = text.find("Faces:");
        ASSERT_NE(at, std::string::npos) << text;
        // Six is the length of "Faces:"; stol passes over the spaces after it and stops at the
        // first character that is no digit.
        EXPECT_EQ(std::stol(text.substr(at + 6)), ours);
    }
}

namespace
{
// The triangles of a RAW file without group lines that have three distinct corners and an
// area, each as its corners' texts in order, so that any turn of one is the same.
std::set<std::array<std::string, 3>> RealTriangles(const std::string& raw)
{
    // A set, so a triangle the model holds twice counts once, and a repair that drops the second
    // copy loses nothing.
    std::set<std::array<std::string, 3>> out;
    std::istringstream lines(raw);
    std::vector<std::array<double, 9>> all;
    std::vector<std::array<std::string, 3>> keys;
    // The largest coordinate of the whole file. The width test below is measured against it, so
    // every line has to be read before any triangle can be judged, hence the two passes.
    double reach = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::array<std::string, 9> w;
        std::array<double, 9> v{};
        int n = 0;
        while (n < 9 && words >> w[static_cast<std::size_t>(n)])
        {
            // stod throws on a word that is no number, so a group line would end the test; the
            // callers pass --no-raw-groups for this reason.
            v[static_cast<std::size_t>(n)] = std::stod(w[static_cast<std::size_t>(n)]);
            reach = std::max(reach, std::fabs(v[static_cast<std::size_t>(n)]));
            ++n;
        }
        if (n != 9)
            continue;
        std::array<std::string, 3> key = {w[0] + " " + w[1] + " " + w[2],
                                          w[3] + " " + w[4] + " " + w[5],
                                          w[6] + " " + w[7] + " " + w[8]};
        // Sorting also makes a triangle and its mirrored order equal, which is needed because
        // --repair may flip polygons. The texts are compared as written, with no tolerance.
        std::sort(key.begin(), key.end());
        all.push_back(v);
        keys.push_back(key);
    }
    for (std::size_t t = 0; t < all.size(); ++t)
    {
        const auto& v = all[t];
        const double u[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
        const double w[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                             u[0] * w[1] - u[1] * w[0]};
        // The length of the cross product is twice the area, and divided by the longest side it is
        // the triangle's height over that side. With coordinates up to 0.5 the limit is 5e-6, so a
        // sliver with a side of 1 and a height of 1e-6 is left out.
        const double twice = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Stays 0 when all three corners coincide, so it is tested before the division. The keys
        // are sorted, so equal corners are neighbours and two comparisons find any pair.
        double longest = 0;
        for (int k = 0; k < 3; ++k)
        {
            const double* a = v.data() + 3 * k;
            const double* b = v.data() + 3 * ((k + 1) % 3);
            longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
        // Three distinct corners, and wider than the written numbers' own precision.
        if (keys[t][0] != keys[t][1] && keys[t][1] != keys[t][2] && longest > 0 &&
            twice / longest > 1e-5 * reach)
            out.insert(keys[t]);
    }
    return out;
}
} // namespace

TEST(ConvertMeshPrep, EveryCorpusModelWeldedAndRepaired)
{
    MW_SKIP_WITHOUT_CORPUS();
    CTempDir dir;
    int checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CorpusPath("")))
    {
        // Materials, buffers, pictures and notes are not models, and the files under bad are left
        // out too. The texts are looked for anywhere in the path, so a folder's name counts as
        // well.
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || Has(path, "/bad/") || Has(path, ".mtl") ||
            Has(path, ".bin") || Has(path, ".png") || Has(path, ".jpg") || Has(path, ".txt") ||
            Has(path, ".md"))
            continue;
        SCOPED_TRACE(path);
        // The same model without preparation, as the measure for the second run. A weld distance
        // of 0 joins corners without moving them, which lets the written texts be compared
        // exactly.
        const CCommandResult plain = Convert({"--no-raw-groups", path, dir.Path("plain.raw")});
        const CCommandResult fixed = Convert(
            {"-v", "--weld", "0", "--repair", "--no-raw-groups", path, dir.Path("fixed.raw")});
        // A model of nothing but polygons of no area has nothing left to write, and says so.
        if (fixed.status == 1 && plain.status == 0 && Has(fixed.err, "no polygon is left"))
            continue;
        EXPECT_EQ(fixed.status, plain.status) << fixed.err;
        if (plain.status != 0)
            continue;
        EXPECT_TRUE(Has(fixed.err, ": weld: ") && Has(fixed.err, ": repair: ")) << fixed.err;
        const auto before = RealTriangles(ReadFileBytes(dir.Path("plain.raw")));
        const auto after = RealTriangles(ReadFileBytes(dir.Path("fixed.raw")));
        std::size_t lost = 0;
        // Only losses count: each real triangle of the plain output must be in the repaired one,
        // while a triangle found only in the repaired output is not reported.
        for (const auto& t : before)
            lost += after.count(t) == 0;
        EXPECT_EQ(lost, 0u) << before.size() << " triangles before, " << after.size() << " after";
        ++checked;
    }
    // Guards against passing on an empty folder or on a filter that skips nearly everything; only
    // models whose triangles were compared are counted.
    EXPECT_GT(checked, 20);
}
