/*
 * Packs 3MF model XML into zip archives in memory, reads them with Read3mf and checks where the
 * triangles end up, which groups and colours they get, and which single error a bad package gives.
 * Package makes the archive, while Model and Triangle write the XML that goes into it. Corners
 * turns the stored vertices back into file coordinates, so the expected values can be written in
 * plain millimetres. The expected error texts contain XML line numbers, so the line breaks written
 * by the helpers are part of the tests.
 */
#include "TestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include <zip.h>

namespace
{
// A package of the given parts, made with libzip as any producer would make it.
std::string Package(const std::map<std::string, std::string>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer that libzip manages and enlarges itself; the archive is written into it
    // instead of a file.
    zip_source_t* archive = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(archive, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the source. This second one keeps the buffer
    // alive so that the finished bytes can still be read, and the zip_source_free below releases
    // it.
    zip_source_keep(archive);
    // libzip neither copies nor frees these texts and reads them only when the archive is closed,
    // so they must stay in place until then. The parts belong to the caller and outlive the call.
    for (const auto& [name, text] : parts)
        zip_file_add(zip, name.c_str(), zip_source_buffer(zip, text.data(), text.size(), 0), 0);
    // The archive is written at this point, so asking for the size or the bytes any earlier would
    // not give the finished package.
    zip_close(zip);
    zip_stat_t stat;
    zip_source_stat(archive, &stat);
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    // A source has to be opened before it is read. The string already has the size just asked for,
    // so a single read fills it.
    zip_source_open(archive);
    zip_source_read(archive, bytes.data(), stat.size);
    zip_source_close(archive);
    zip_source_free(archive);
    zip_error_fini(&error);
    return bytes;
}

std::string Model(const std::string& body, const char* unit = "millimeter")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"") + unit +
           "\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
           "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\">\n" +
           body + "</model>\n";
}

// A unit right triangle in z = 0, as object `id`.
std::string Triangle(int id, const char* more = "")
{
    // The extra attributes are added as they stand and must bring their own leading space. The
    // newline at the end moves whatever follows the object to the next line, which shows in the
    // line numbers of errors.
    return "<object id=\"" + std::to_string(id) + "\" type=\"model\"" + more +
           "><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
           "<vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles><triangle v1=\"0\" v2=\"1\" "
           "v3=\"2\"/></triangles></mesh></object>\n";
}

// The first corners of every triangle in the file's own coordinates, sorted.
std::vector<std::array<double, 3>> Corners(const C3dModel& m)
{
    std::vector<std::array<double, 3>> corners;
    for (int g = 0; g < m.m_groups.GetSize(); ++g)
        for (int p = 0; p < m.m_groups.GetAt(g)->m_polygons.GetSize(); ++p)
            for (int k = 0; k < 3; ++k)
            {
                const C3dVertex* v = m.m_groups.GetAt(g)->m_polygons.GetAt(p)->GetVertex(k);
                // Scale and origin undo the change from file coordinates to stored ones. Rounding
                // to four decimals removes the small errors of that way back, so that 25.4 can be
                // compared exactly.
                corners.push_back(
                    {std::round((v->x * m.m_fileScale + m.m_fileOrigin[0]) * 1e4) / 1e4,
                     std::round((v->y * m.m_fileScale + m.m_fileOrigin[1]) * 1e4) / 1e4,
                     std::round((v->z * m.m_fileScale + m.m_fileOrigin[2]) * 1e4) / 1e4});
            }
    // Sorting drops the order of groups, triangles and corners, so the comparison is about places
    // and how often each occurs.
    std::sort(corners.begin(), corners.end());
    return corners;
}

// Brings the expected corners into the same order, so that the tables can list them triangle by
// triangle.
std::vector<std::array<double, 3>> Sorted(std::vector<std::array<double, 3>> corners)
{
    std::sort(corners.begin(), corners.end());
    return corners;
}
} // namespace

// Each build item places its object once at its transform; a component tree places each leaf
// once at the product of the transforms above it; the unit scales to millimetres.
TEST(ThreeMfReader, BuildItemsComponentsAndUnits)
{
    // The last three of the twelve numbers in a transform are the shift. In the component tree the
    // leaf corner (1, 0, 0) is scaled to (2, 0, 0), moved to (2, 3, 0) and turned to (-3, 2, 0):
    // the innermost transform comes first. In the micron row the factor 1000 and the unit cancel
    // out.
    const struct
    {
        const char* name;
        std::string model;
        std::vector<std::array<double, 3>> corners;
    } kCases[] = {
        {"two build items of one object",
         Model("<resources>" + Triangle(1) +
               "</resources><build><item objectid=\"1\"/>"
               "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 10 0 5\"/></build>\n"),
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 5}, {11, 0, 5}, {10, 1, 5}}},
        {"a component tree: a leaf scaled by 2, its parent moved by 3 in y, the item turned",
         Model("<resources>" + Triangle(1) +
               "<object id=\"2\" type=\"model\"><components><component objectid=\"1\" "
               "transform=\"2 0 0 0 2 0 0 0 2 0 0 0\"/></components></object>"
               "<object id=\"3\" type=\"model\"><components><component objectid=\"2\" "
               "transform=\"1 0 0 0 1 0 0 0 1 0 3 0\"/><component objectid=\"1\"/>"
               "</components></object></resources><build>"
               "<item objectid=\"3\" transform=\"0 1 0 -1 0 0 0 0 1 0 0 0\"/></build>\n"),
         // the scaled leaf at y 3..5, turned: (x, y) -> (-y, x); the plain leaf turned
         {{-3, 0, 0}, {-3, 2, 0}, {-5, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}}},
        {"micron",
         Model("<resources>" + Triangle(1) +
                   "</resources><build><item objectid=\"1\" "
                   "transform=\"1000 0 0 0 1000 0 0 0 1000 0 0 0\"/></build>",
               "micron"),
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"inch",
         Model("<resources>" + Triangle(1) + "</resources><build><item objectid=\"1\"/></build>",
               "inch"),
         {{0, 0, 0}, {25.4, 0, 0}, {0, 25.4, 0}}},
        {"an object the build does not name is not placed",
         Model("<resources>" + Triangle(1) + Triangle(2) +
               "</resources><build><item objectid=\"2\"/></build>"),
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        // There is no relationships part here, so the model must be found under its usual name.
        CTextFixture in(Package({{"3D/3dmodel.model", c.model}}));
        EXPECT_EQ(m.Read3mf(in), 1);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
        EXPECT_EQ(Corners(m), Sorted(c.corners));
    }
}

// Base materials name their groups and give their colours; colour groups give colours; the
// relationships find a model part of another name; a component may sit in another part.
TEST(ThreeMfReader, MaterialsAndParts)
{
    // The package has no 3D/3dmodel.model, so the model can be reached only through the target
    // given here.
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Target=\"/3D/main.model\" Id=\"r\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
    // Object 1 takes its material from its own pid and pindex. The two triangles of object 2 each
    // name their own, one a base material and one an entry of the colour group, so a single mesh
    // is split into two groups. Object 3 has no mesh and points at object 7 in the other part,
    // whose own build is empty.
    const std::string main = Model(
        "<resources><basematerials id=\"5\"><base name=\"Body\" displaycolor=\"#0000FFFF\"/>"
        "<base name=\"Trim\" displaycolor=\"#00FF00\"/></basematerials>"
        "<m:colorgroup id=\"6\"><m:color color=\"#FFFF00\"/></m:colorgroup>" +
        Triangle(1, " pid=\"5\" pindex=\"0\"") +
        "<object id=\"2\" type=\"model\"><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"1\"/>"
        "<vertex x=\"1\" y=\"0\" z=\"1\"/><vertex x=\"0\" y=\"1\" z=\"1\"/><vertex x=\"1\" "
        "y=\"1\" z=\"1\"/></vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" "
        "p1=\"1\"/><triangle v1=\"1\" v2=\"3\" v3=\"2\" pid=\"6\" p1=\"0\"/></triangles></mesh>"
        "</object><object id=\"3\" type=\"model\"><components><component "
        "xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\" "
        "p:path=\"/3D/Objects/part.model\" objectid=\"7\"/></components></object>"
        "</resources><build><item objectid=\"1\"/><item objectid=\"2\"/><item objectid=\"3\"/>"
        "</build>");
    CRecordingModel m;
    CTextFixture in(
        Package({{"_rels/.rels", rels},
                 {"3D/main.model", main},
                 {"3D/Objects/part.model",
                  Model("<resources>" + Triangle(7, " name=\"Part\"") + "</resources><build/>")}}));
    EXPECT_EQ(m.Read3mf(in), 1);
    EXPECT_TRUE(m.m_errors.empty()) << m.m_errors.front();
    // Keyed by name, so the order in which the reader makes the groups does not matter.
    std::map<std::string, std::pair<std::string, int>> groups;
    for (int g = 0; g < m.GroupCount(); ++g)
    {
        const C3dGroup* group = m.m_groups.GetAt(g);
        groups[group->m_name] = {ColorTable[group->m_colorIndex].name, group->m_polygons.GetSize()};
    }
    // A colour group entry has no name, so its group is called after the colour, Yellow. The
    // object from the other part has no material: it keeps its own name, Part, and gets Red.
    const std::map<std::string, std::pair<std::string, int>> expected = {{"Body", {"Blue", 1}},
                                                                         {"Trim", {"Green", 1}},
                                                                         {"Yellow", {"Yellow", 1}},
                                                                         {"Part", {"Red", 1}}};
    EXPECT_EQ(groups, expected);
}

TEST(ThreeMfReader, BadPackagesAreReportedOnce)
{
    const std::string triangle = Triangle(1);
    const struct
    {
        const char* name;
        std::string bytes;
        const char* error;
    } kCases[] = {
        {"not a zip", "solid x\n", "0: not a 3MF package: Not a zip archive"},
        {"no model part", Package({{"readme.txt", "hello"}}),
         "0: the package has no 3D model part 3D/3dmodel.model"},
        {"not XML", Package({{"3D/3dmodel.model", "<model><resources>"}}),
         "1: 3D/3dmodel.model: Start-end tags mismatch"},
        {"a corner past the mesh",
         Package({{"3D/3dmodel.model",
                   Model("<resources><object id=\"1\"><mesh><vertices><vertex x=\"0\" y=\"0\" "
                         "z=\"0\"/></vertices>\n<triangles><triangle v1=\"0\" v2=\"0\" "
                         "v3=\"4\"/></triangles></mesh></object></resources><build><item "
                         "objectid=\"1\"/></build>")}}),
         "4: triangle 0 of object 1 names vertex 4, but the mesh has 1"},
        {"an item of no object",
         Package(
             {{"3D/3dmodel.model", Model("<resources>" + triangle +
                                         "</resources><build><item objectid=\"9\"/></build>")}}),
         "0: a build item names object 9, which the file does not define"},
        {"components that name themselves",
         Package(
             {{"3D/3dmodel.model",
               Model("<resources><object id=\"1\"><components><component objectid=\"1\"/>"
                     "</components></object></resources><build><item objectid=\"1\"/></build>")}}),
         "3: the components of object 1 nest more than 32 deep (or name themselves)"},
        {"an unknown unit",
         Package({{"3D/3dmodel.model", Model("<resources/><build/>", "parsec")}}),
         "2: unknown unit \"parsec\""},
        {"an empty build",
         Package({{"3D/3dmodel.model", Model("<resources>" + triangle + "</resources><build/>")}}),
         "4: the build names no object: there is nothing to convert"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CLineModel m;
        CTextFixture in(c.bytes);
        m.Read3mf(in);
        // One fault must give one message, even for the object that contains itself and is met
        // again at every level. Stopping here also keeps the next line from indexing an empty
        // list.
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], c.error);
    }
}
