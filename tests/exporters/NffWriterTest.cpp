/*
 * Builds small in-memory models, writes them as NFF and checks when a smooth group's triangles
 * come out as patches with normals ("pp") and when they fall back to plain polygons ("p"). One
 * shared model puts a flat triangle beside a smooth quad, and each test then removes one of the
 * conditions for patches or ignores the group altogether. Results are compared as whole text, so
 * the view and light lines that precede the geometry count too.
 */
#include "TestSupport.h"

#include <string>

namespace
{
// "r": a flat red triangle; "s": a smooth white quad one unit above, normals per vertex.
void FlatAndSmooth(CRecordingModel& m, bool lastNormal = true)
{
    m.SetGroup("r", FindColorIndex("Red"), 0);
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    m.SetGroup("s", FindColorIndex("White"), 0)->m_smooth = 1;
    m.AddQuad({0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1});
    // Normals pair with vertices by position: the first three belong to the triangle, the next
    // four to the quad's corners 0 to 3.
    for (int i = 0; i < 3; ++i)
        m.m_vertexNormals.Add(new C3dPoint(0, 0, 1));
    m.m_vertexNormals.Add(new C3dPoint(1, 0, 0));
    m.m_vertexNormals.Add(new C3dPoint(0, 1, 0));
    m.m_vertexNormals.Add(new C3dPoint(0, 0, 1));
    if (lastNormal)
        m.m_vertexNormals.Add(new C3dPoint(0, 0, -1));
}

const char* const kViewAndLights =
    "v\nfrom 0 2.0 2.0\nat 0 0 0\nup 0 1 0\nangle 40\nhither 1\nresolution 512 512\n"
    "l 0 5 0\nl 0 2.0 2.0\n";
} // namespace

TEST(NffWriter, FlatPolygonsAndPatchesWithTheirCornerNormals)
{
    CRecordingModel m;
    FlatAndSmooth(m);
    EXPECT_TRUE(MatchesGolden("nff/flat_and_smooth.nff",
                              CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WriteNff(f, 3.0), 1); })));
    EXPECT_EQ(m.m_waitDepth, 0);
}

TEST(NffWriter, PatchesOnlyWithAngleAndNormals)
{
    // The flag drives both settings so that each pass removes one condition: true keeps all seven
    // normals but sets the angle to 0, false keeps the angle but leaves out the seventh normal.
    for (bool angleZero : {true, false})
    {
        CRecordingModel m;
        FlatAndSmooth(m, angleZero);
        if (angleZero)
            m.m_smoothingAngle = 0;
        const std::string text = CaptureOutput([&](FILE* f) { m.WriteNff(f, 1.0); });
        // Without the angle both quad triangles are flat; without corner 3's normal only the
        // triangle (0, 1, 2) stays a patch.
        EXPECT_EQ(text.find("pp 3\n") == std::string::npos, angleZero);
        // The fan triangle (0, 2, 3) is flat in both passes, as it uses corner 3.
        EXPECT_NE(text.find("p 3\n0.000000 0.000000 1.000000\n1.000000 1.000000 1.000000\n"
                            "0.000000 1.000000 1.000000\n"),
                  std::string::npos);
    }
}

TEST(NffWriter, NothingExportedLeavesViewAndLights)
{
    CRecordingModel m;
    m.SetGroup("off", FindColorIndex("Red"), 0)->m_active = 0;
    m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(CaptureOutput([&](FILE* f) { m.WriteNff(f, 1.0); }), kViewAndLights);
}
