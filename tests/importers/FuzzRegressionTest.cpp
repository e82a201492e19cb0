#include "TestSupport.h"
#include "document/CMeshwrightDoc.h"
#include "document/UserInterface.h"

#include <string>
#include <vector>

namespace
{
// Keeps the document's error boxes; nothing is asked.
class CRecordingUi : public CUserInterface
{
public:
    void SetStatusText(const char*) override {}
    void ShowError(const char* text) override { m_errors.push_back(text); }
    void ShowInfo(const char*) override {}
    bool AskFileName(bool, const char*, unsigned, const char*, std::string&) override
    {
        return false;
    }
    CAnswer AskSaveChanges(const std::string&) override { return kNo; }

    std::vector<std::string> m_errors;
};

struct CRegression
{
    const char* file;
    std::vector<std::string> errors; // in order; an empty model is reported as one
    long polygons;
};

// Hostile inputs: counts and numbers past every limit, cut or overlong chunks, corners that
// name no vertex. Each opens through the document as the converter opens it.
const CRegression kRegressions[] = {
    {"huge_counts.geo", {"Out of Memory: cannot hold 2147483647 points, line# 1"}, 0},
    // Corners outside 1 to P would name no vertex: refused.
    {"point_numbers.geo", {"polygon 1 names point 2147483647, but there are 3"}, 0},
    {"faces.obj", {"Bad face value, line 4"}, 0},
    {"faces2.obj", {"Bad face value, line 4"}, 0},
    {"count.nff", {"no polygons found"}, 0},
    {"count2.nff", {"a vertex is not a finite number"}, 0}, // 1e39 and nan
    {"mesh.dxf", {"no polygons found"}, 0},
    {"mesh2.dxf", {"no polygons found"}, 0},
    {"polyface.dxf", {"polygon 1 names point 32768, but there are 1"}, 0},
    {"longtext.dxf", {}, 1},
    {"blocks.dxf", {"no polygons found"}, 0},
    {"cut_vertices.3ds", {"no polygons found"}, 0},
    {"face_past_vertices.3ds", {"polygon 1 names point 60000, but there are 3"}, 0},
    {"face_material_past.3ds", {}, 1},
    {"long_chunk.3ds", {"no polygons found"}, 0},
    {"unterminated_name.3ds", {"no polygons found"}, 0},
    {"element_without_properties.ply", {"no polygons found"}, 0}, // 7e18 empty records
    // Faces over two vertex elements of which only one has colours: no colours, no overrun.
    {"colours_in_second_vertex_element.ply", {}, 1},
    {"colours_after_uncoloured_vertices.ply", {}, 1},
    {"list_count_1e110.ply", {"face 0 has a list of 1e+110 values"}, 0}, // no integer holds it
};
} // namespace

TEST(FuzzRegression, HostileFilesOpenWithTheRightMessages)
{
    for (const CRegression& r : kRegressions)
    {
        SCOPED_TRACE(r.file);
        CRecordingUi ui;
        CMeshwrightDoc doc;
        doc.SetUserInterface(&ui);
        const std::string path = std::string(MW_DATA_DIR) + "/regressions/" + r.file;
        EXPECT_TRUE(doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(ui.m_errors, r.errors);
        EXPECT_EQ(doc.Model().PolygonCount(), r.polygons);
        for (int g = 0; g < doc.Model().m_groups.GetSize(); ++g)
        {
            const C3dGroup* group = doc.Model().m_groups.GetAt(g);
            ASSERT_NE(group, nullptr);
            EXPECT_GT(group->m_polygons.GetSize(), 0); // empty groups are gone
        }
    }
}
