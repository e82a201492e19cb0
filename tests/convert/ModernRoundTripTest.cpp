#include "TestSupport.h"
#include "document/CMeshwrightDoc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

namespace
{
using CCorner = std::array<double, 3>;
using CTriangle = std::array<CCorner, 3>;

// The fan triangles of the exported groups in output units; triangles with two equal corners
// are left out, as every reader leaves them out.
std::vector<CTriangle> Triangles(const C3dModel& m)
{
    std::vector<CTriangle> all;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m.m_groups.GetAt(g);
        if (!group || !group->m_active)
            continue;
        for (int p = 0; p < group->m_polygons.GetSize(); ++p)
        {
            const C3dPolygon* polygon = group->m_polygons.GetAt(p);
            // A fan from corner 0: n corners give n - 2 triangles, so a quadrilateral 0 1 2 3
            // gives 0 1 2 and 0 2 3. The null test stands in the loop condition, so a missing
            // polygon gives none.
            for (int k = 2; polygon && k < polygon->GetCount(); ++k)
            {
                const C3dVertex* v[3] = {polygon->GetVertex(0), polygon->GetVertex(k - 1),
                                         polygon->GetVertex(k)};
                if (!v[0] || !v[1] || !v[2])
                    continue;
                CTriangle t;
                C3dPoint scaled[3];
                for (int c = 0; c < 3; ++c)
                {
                    // The scaled values are rounded to float before the equality test below, so
                    // corners that fall together only through that rounding also make a triangle
                    // drop out.
                    scaled[c] = C3dPoint(static_cast<float>(v[c]->x * m.m_outputScale),
                                         static_cast<float>(v[c]->y * m.m_outputScale),
                                         static_cast<float>(v[c]->z * m.m_outputScale));
                    t[c] = {scaled[c].x, scaled[c].y, scaled[c].z};
                }
                if (scaled[0] == scaled[1] || scaled[1] == scaled[2] || scaled[2] == scaled[0])
                    continue;
                all.push_back(t);
            }
        }
    }
    return all;
}

// How many triangles of `expected` have no partner in `got` whose corners, in the same turn,
// lie within the tolerance; each triangle of `got` partners one at most. Candidates are found
// by the cell of their centre, so near-equal coordinates cannot put them out of step.
std::size_t Unmatched(const std::vector<CTriangle>& expected, const std::vector<CTriangle>& got,
                      double tolerance)
{
    // Corners within the tolerance move the centre by no more than the tolerance on each axis.
    // With cells four tolerances wide a partner therefore lies in the same cell or one next to it.
    // The tolerance must be above zero, because key() divides by the cell width.
    const double cell = 4 * tolerance;
    auto key = [cell](const CTriangle& t, int dx, int dy, int dz)
    {
        std::array<long long, 3> k;
        const int d[3] = {dx, dy, dz};
        // The centre does not depend on which corner comes first, so a turned triangle lands in
        // the same cell but for rounding. With a tolerance of 1e-5 a cell is 4e-5 wide, and a
        // centre at 0.0001 gives floor(2.5) = 2; the search then looks in cells 1, 2 and 3 on that
        // axis.
        for (int i = 0; i < 3; ++i)
            k[i] = std::llround(std::floor((t[0][i] + t[1][i] + t[2][i]) / 3 / cell)) + d[i];
        return k;
    };
    std::map<std::array<long long, 3>, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < got.size(); ++i)
        cells[key(got[i], 0, 0, 0)].push_back(i);
    // A partner is used up once taken, so a triangle that occurs twice in `expected` needs two in
    // `got`.
    std::vector<char> used(got.size(), 0);
    // Turn 1 compares corners 0, 1, 2 of `a` with 1, 2, 0 of `b`. The mirrored order 0, 2, 1 is
    // not among the turns, so a face written inside out counts as unmatched.
    auto near = [tolerance](const CTriangle& a, const CTriangle& b, int turn)
    {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i)
                if (std::fabs(a[c][i] - b[(c + turn) % 3][i]) > tolerance)
                    return false;
        return true;
    };
    std::size_t unmatched = 0;
    for (const CTriangle& t : expected)
    {
        bool found = false;
        // The break below leaves only the innermost loop; `found` in the three conditions ends the
        // others.
        for (int dx = -1; dx <= 1 && !found; ++dx)
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dz = -1; dz <= 1 && !found; ++dz)
                {
                    const auto at = cells.find(key(t, dx, dy, dz));
                    if (at == cells.end())
                        continue;
                    for (std::size_t i : at->second)
                        if (!used[i] &&
                            (near(t, got[i], 0) || near(t, got[i], 1) || near(t, got[i], 2)))
                        {
                            used[i] = 1;
                            found = true;
                            break;
                        }
                }
        unmatched += found ? 0 : 1;
    }
    return unmatched;
}

// The names of the exported groups, and their colour values.
std::set<std::string> Names(const C3dModel& m)
{
    std::set<std::string> names;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m.m_groups.GetAt(g); group && group->m_polygons.GetSize() > 0)
            names.insert(group->m_name);
    return names;
}

// Compares colour values, not rows of the table: a reader that picks another row with the same
// red, green and blue still passes. The floats must agree exactly.
std::set<std::array<float, 3>> Colours(const C3dModel& m)
{
    std::set<std::array<float, 3>> colours;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m.m_groups.GetAt(g); group && group->m_polygons.GetSize() > 0)
        {
            const NamedColor& c = ColorTable[group->m_colorIndex];
            colours.insert({c.red, c.green, c.blue});
        }
    return colours;
}

// One output form. The three shorts are copied to the document before the save, and the two flags
// say which checks the form can pass. FindWriter() is given nothing but the path, so the extension
// of `file` picks the writer.
struct CForm
{
    const char* name;
    const char* file;
    short stlAscii, plyAscii, gltfEmbed;
    bool keepsNames, keepsColours;
};

const CForm kForms[] = {
    {"binary STL", "out.stl", 0, 0, 0, false, false},
    {"ASCII STL", "out.stl", 1, 0, 0, true, false},
    {"binary PLY", "out.ply", 0, 0, 0, false, true},
    {"ASCII PLY", "out.ply", 0, 1, 0, false, true},
    {"glTF with its buffer beside", "out.gltf", 0, 0, 0, true, true},
    {"glTF embedded", "out.gltf", 0, 0, 1, true, true},
    {"GLB", "out.glb", 0, 0, 0, true, true},
    {"OFF", "out.off", 0, 0, 0, false, false},
    {"3MF", "out.3mf", 0, 0, 0, true, true},
};
} // namespace

// Every legacy corpus model, written in each new form and read back by our own reader, has
// the same triangles (within 1e-5 of its size) and, where the form keeps them, the same group
// names and colours.
TEST(ModernRoundTrip, EveryLegacyCorpusModelInEveryForm)
{
    MW_SKIP_WITHOUT_CORPUS();
    std::vector<std::string> models;
    for (const char* folder : {"geo", "dxf", "3ds", "nff", "raw", "obj"})
        for (const auto& entry : std::filesystem::directory_iterator(CorpusPath(folder)))
            if (entry.path().extension() != ".mtl")
                models.push_back(entry.path().string());
    std::sort(models.begin(), models.end());
    int compared = 0;
    for (const std::string& model : models)
    {
        CMeshwrightDoc original;
        ASSERT_TRUE(original.OnOpenDocument(model.c_str()));
        const std::vector<CTriangle> expected = Triangles(original.Model());
        if (expected.empty())
            continue; // nothing to write
        const double tolerance = 1e-5 * original.Model().m_outputScale;
        for (const CForm& form : kForms)
        {
            SCOPED_TRACE(model + " as " + form.name);
            CTempDir dir;
            const std::string path = dir.Path(form.file);
            original.m_writeOptions.stlAscii = form.stlAscii;
            original.m_writeOptions.plyAscii = form.plyAscii;
            original.m_writeOptions.gltfEmbed = form.gltfEmbed;
            const CWriterRow* writer = CMeshwrightDoc::FindWriter(path.c_str());
            ASSERT_NE(writer, nullptr);
            ASSERT_TRUE(original.SaveWith(path.c_str(), *writer, true));
            CMeshwrightDoc back;
            ReadResult read;
            ASSERT_TRUE(back.OpenByName(path.c_str(), &read));
            EXPECT_FALSE(read.failed) << read.why;
            const std::vector<CTriangle> got = Triangles(back.Model());
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_EQ(Unmatched(expected, got, tolerance), 0u);
            if (form.keepsNames)
            {
                // An empty name is written as none, which a reader fills in with its own.
                std::set<std::string> names = Names(original.Model()),
                                      backNames = Names(back.Model());
                const std::size_t unnamed = names.erase("");
                EXPECT_EQ(backNames.size(), names.size() + unnamed);
                for (const std::string& name : names)
                    EXPECT_EQ(backNames.count(name), 1u) << name;
            }
            if (form.keepsColours)
            {
                EXPECT_EQ(Colours(back.Model()), Colours(original.Model()));
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

namespace
{
using CBits = std::array<std::uint32_t, 3>;

CBits Bits(const C3dPoint& p)
{
    return {std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
            std::bit_cast<std::uint32_t>(p.z)};
}

// The distinct points a file holds, as the floats its reader parsed, before any centring.
std::set<CBits> FilePoints(const std::string& path)
{
    CMeshwrightDoc doc;
    doc.m_readOptions.keepFilePoints = 1;
    ReadResult read;
    EXPECT_TRUE(doc.OpenByName(path.c_str(), &read)) << path;
    std::set<CBits> points;
    for (const C3dPoint& p : doc.Model().m_filePoints)
        points.insert(Bits(p));
    return points;
}
} // namespace

// Written in the file's place, the coordinates come back as the very floats the file had, also
// where centring the model in float cannot keep them (a 1e-30 beside a 3.4e38).
TEST(ModernRoundTrip, KeepPositionGivesBackTheFileFloats)
{
    CTempDir dir;
    const std::string input = dir.Path("awkward.obj");
    WriteFileBytes(input, "v 1 0.1 -0.0000766\n"
                          "v 1e-30 3.4e38 12345.678\n"
                          "v 0.1 -0.0000766 1e-30\n"
                          "v 3.4e38 12345.678 1\n"
                          "v 12345.678 1 0.1\n"
                          "f 1 2 3\nf 1 3 4\nf 2 4 5\n");
    std::set<CBits> expected;
    for (const C3dPoint& p :
         {C3dPoint(1.0f, 0.1f, -0.0000766f), C3dPoint(1e-30f, 3.4e38f, 12345.678f),
          C3dPoint(0.1f, -0.0000766f, 1e-30f), C3dPoint(3.4e38f, 12345.678f, 1.0f),
          C3dPoint(12345.678f, 1.0f, 0.1f)})
        expected.insert(Bits(p));
    ASSERT_EQ(FilePoints(input), expected);
    // --repair works on the centred model, where the small coordinates have collapsed: it
    // drops the triangles left without area, and the vertices it keeps keep the file's floats.
    const struct
    {
        const char* file;
        const char* option;
        bool everyPoint;
    } kCases[] = {{"out.obj", nullptr, true},         {"out.ply", nullptr, true},
                  {"ascii.ply", "--ply-ascii", true}, {"out.stl", nullptr, true},
                  {"ascii.stl", "--stl-ascii", true}, {"out.glb", nullptr, true},
                  {"out.gltf", "--gltf-embed", true}, {"repaired.ply", "--repair", false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {ConvertExe(), "--keep-position"};
        if (c.option)
            args.push_back(c.option);
        args.push_back(input);
        args.push_back(dir.Path(c.file));
        const CCommandResult run = RunProgram(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::set<CBits> got = FilePoints(dir.Path(c.file));
        if (c.everyPoint)
            EXPECT_EQ(got, expected);
        else
        {
            EXPECT_GE(got.size(), 3u);
            EXPECT_TRUE(std::includes(expected.begin(), expected.end(), got.begin(), got.end()));
        }
    }
}
