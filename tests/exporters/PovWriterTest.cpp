/*
 * Checks the POV-Ray output in its two forms, an include file holding textures and one object, and
 * a full scene with camera, light, sky and floor. The helpers write a model to captured text, cut
 * out the object part or pick the progress messages, and the tests compare these with goldens or
 * with text built by hand. Both writing helpers switch the model to left-handed output and leave
 * it so, which matters to a test that writes the same model again.
 */
#include "TestSupport.h"

#include <string>

namespace
{
// These goldens hold the coordinates as they stand (--pov-left-handed); the mirror into
// POV-Ray's frame has a test of its own.
std::string Include(CRecordingModel& m, double scale = 1.0)
{
    // The option stays set on the caller's model after the return. WritePovInclude must report
    // success here, so tests of a refused export call it directly.
    m.m_writeOptions.povLeftHanded = 1;
    return CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePovInclude(f, scale), 1); });
}

std::string Scene(CRecordingModel& m, double scale = 1.0)
{
    m.m_writeOptions.povLeftHanded = 1;
    return CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePov(f, scale), 1); });
}

// What follows the range block, from "object {" on.
std::string ObjectPart(const std::string& text)
{
    // The leading line break makes the match start at a line of its own; at + 1 then drops that
    // break from the result. If no object was written the result is empty, so a comparison with
    // the expected object fails plainly.
    const std::size_t at = text.find("\nobject {\n");
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

void UnitTriangle(C3dModel& m, float z = 0)
{
    m.AddTriangle({0, 0, z}, {1, 0, z}, {0, 1, z});
}

// One vertex normal per vertex, in vertex order.
void SetNormals(C3dModel& m, const C3dPoint& n)
{
    // Call this after the geometry is in place: it adds as many normals as there are vertices at
    // that moment.
    for (int i = 0; i < m.VertexCount(); ++i)
        m.m_vertexNormals.Add(new C3dPoint(n));
}

// The unit triangle, flat, at depth d.
std::string FlatTriangle(int d)
{
    // Depth is the number of tabs before "triangle": 2 inside the frame of a single group, 3
    // inside the union of several groups.
    const std::string t(d, '\t');
    return t + "triangle {\n" + t + "\t< 0.000000, 0.000000, 0.000000>,\n" + t +
           "\t< 1.000000, 0.000000, 0.000000>,\n" + t + "\t< 0.000000, 1.000000, 0.000000>\n" + t +
           "}\n";
}

// The writer's own progress texts, without those of the range computation.
std::vector<std::string> SavingTexts(const CRecordingModel& m)
{
    // Order is kept, so tests can compare the whole sequence or pick a message by its index.
    std::vector<std::string> texts;
    for (const std::string& s : m.m_status)
        if (s.rfind("Saving", 0) == 0 || s == "File Saved")
            texts.push_back(s);
    return texts;
}
} // namespace

TEST(PovIncludeWriter, TwoGroupsGetTheUnionFrameAndGlassIsFiltered)
{
    CRecordingModel m;
    m.SetGroup("a", FindColorIndex("Red"), FindTextureIndex("Shiny"));
    m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    m.SetGroup("b", FindColorIndex("Blue"), FindTextureIndex("Glass_Finish"));
    UnitTriangle(m, 1);
    // Two groups at different heights share one file, so the golden covers the texture
    // declarations, the range over both groups and the outer union in one comparison.
    EXPECT_TRUE(MatchesGolden("inc/two_groups.inc", Include(m)));
    EXPECT_EQ(m.m_waitDepth, 0);
    EXPECT_TRUE(m.m_errors.empty());
    const std::vector<std::string> status = {"Saving Textures", "Saving Group a", "Saving Group b",
                                             "File Saved"};
    EXPECT_EQ(SavingTexts(m), status);
}

TEST(PovIncludeWriter, AModelWithoutGroupsWritesNothing)
{
    CRecordingModel m;
    // Having no groups counts as success with empty output, unlike a model whose polygons were all
    // dropped, which returns 0 with an error.
    EXPECT_EQ(Include(m), "");
    EXPECT_EQ(m.m_status, std::vector<std::string>{"File Saved"});
    EXPECT_EQ(m.m_waitDepth, 0);
}

TEST(PovIncludeWriter, FrameDependsOnTheGroupCountNotOnWhatIsExported)
{
    {
        SCOPED_TRACE("the only group is ignored");
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex("Red"), 0)->m_active = 0;
        UnitTriangle(m);
        // No object (an empty one would not parse), and so no file: nothing to write.
        CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePovInclude(f, 1.0), 0); });
        EXPECT_EQ(m.m_errors, std::vector<std::string>{"nothing to write: every polygon was "
                                                       "dropped (0 degenerate, 1 in ignored "
                                                       "groups)"});
    }
    {
        SCOPED_TRACE("a group with nothing writable is left out");
        CRecordingModel m;
        m.SetGroup("flat", FindColorIndex("Red"), 0);
        // The fan splits the quad into corners (0, 1, 2) and (0, 2, 3). Corners 0 and 1 coincide,
        // and so do 2 and 3, so neither triangle has an area.
        m.AddQuad({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}); // every fan triangle degenerate
        m.SetGroup("on", FindColorIndex("Red"), 0);
        UnitTriangle(m);
        // One object is left, yet the outer union and the depth of 3 remain because the model
        // still holds two groups.
        EXPECT_EQ(ObjectPart(Include(m)), "object {\n\tunion {\n\t\t// _on\n\t\tobject {\n" +
                                              FlatTriangle(3) +
                                              "\t\t\ttexture{_on}\n\t\t}\n\t}\n}\n");
    }
    {
        SCOPED_TRACE("two groups, one ignored");
        CRecordingModel m;
        m.SetGroup("on", FindColorIndex("Red"), 0);
        UnitTriangle(m);
        m.SetGroup("off", FindColorIndex("Red"), 0)->m_active = 0;
        UnitTriangle(m, 1);
        // Ignoring a group gives the same text as having nothing writable in it: neither its
        // comment nor an empty object appears.
        EXPECT_EQ(ObjectPart(Include(m)), "object {\n\tunion {\n\t\t// _on\n\t\tobject {\n" +
                                              FlatTriangle(3) +
                                              "\t\t\ttexture{_on}\n\t\t}\n\t}\n}\n");
    }
}

TEST(PovIncludeWriter, DegenerateAndMissingCornersAreSkipped)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0);
    m.AddVertex({0, 0, 0});
    m.AddVertex({1, 0, 0});
    m.AddVertex({0, 1, 0});
    m.AddVertex({0, 1, 0.0000005f});              // equal to vertex 3 within 1e-6
    // The fan gives (1, 2, 3), which is written, and (1, 3, 4), whose last two corners are the
    // near-equal pair.
    m.AddPolygon(new C3dPolygon(&m, 1, 2, 3, 4)); // the second fan triangle is degenerate
    m.AddPolygon(new C3dPolygon(&m, 1, 9, 3));    // a corner names no vertex
    m.AddPolygon(new C3dPolygon(&m, 3, 4, 3));    // all corners coincide
    // A null entry in the polygon list must be passed over without stopping the export.
    m.m_groups.GetAt(0)->m_polygons.Add(nullptr);
    // Just one triangle survives from the four entries. With a single group the frame has no outer
    // union, so the triangle sits at depth 2.
    EXPECT_EQ(ObjectPart(Include(m)),
              "object {\n\t// _g\n\tunion {\n" + FlatTriangle(2) + "\t\ttexture{_g}\n\t}\n}\n");
}

TEST(PovIncludeWriter, SmoothTrianglesNeedAngleFlagAndNormals)
{
    struct Case
    {
        const char* name;
        float angle;
        short smooth;
        bool normals;
        bool expectSmooth;
    };
    // The first row meets all three conditions; each row after it breaks exactly one, so a failure
    // points to the condition that was not checked.
    const Case cases[] = {{"smooth group with normals", 70, 1, true, true},
                          {"smoothing angle 0", 0, 1, true, false},
                          {"group not smooth", 70, 0, true, false},
                          {"normals not computed", 70, 1, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingModel m;
        m.SetGroup("g", FindColorIndex("Red"), 0)->m_smooth = c.smooth;
        m.AddQuad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
        m.m_smoothingAngle = c.angle;
        if (c.normals)
        {
            // Distinct normals show which corner each line carries.
            m.m_vertexNormals.Add(new C3dPoint(1, 0, 0));
            m.m_vertexNormals.Add(new C3dPoint(0, 1, 0));
            m.m_vertexNormals.Add(new C3dPoint(0, 0, 1));
            m.m_vertexNormals.Add(new C3dPoint(0, 0, -1));
        }
        const std::string text = Include(m, 2.0);
        // The text looked for is the second fan triangle, corners 0, 2 and 3. At scale 2 corner 2
        // moves from (1, 1, 0) to (2, 2, 0), while its normal (0, 0, 1) stays as it is: the scale
        // applies to positions only.
        if (c.expectSmooth)
            EXPECT_NE(text.find("\t\tsmooth_triangle {\n"
                                "\t\t\t<0.000000, 0.000000, 0.000000>, <1.000000, 0.000000, "
                                "0.000000>,\n"
                                "\t\t\t<2.000000, 2.000000, 0.000000>, <0.000000, 0.000000, "
                                "1.000000>,\n"
                                "\t\t\t<0.000000, 2.000000, 0.000000>, <0.000000, 0.000000, "
                                "-1.000000>\n"
                                "\t\t}\n"),
                      std::string::npos)
                << text;
        else
        {
            EXPECT_EQ(text.find("smooth_triangle"), std::string::npos);
            // The flat form has a space after "<" and the smooth form has none, so this line
            // proves that the corner was written as part of a plain triangle.
            EXPECT_NE(text.find("\t\t\t< 2.000000, 2.000000, 0.000000>,\n"), std::string::npos);
        }
    }
}

TEST(PovIncludeWriter, ScaleDoublesCoordinatesAndRange)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0);
    // The corners differ on every axis, so each range has its own figures: z runs from 0 to 0.5
    // and must be reported as 0 to 1 at scale 2.
    m.AddTriangle({-1, 0, 0}, {1, 0, 0}, {0, 1, 0.5f});
    const std::string text = Include(m, 2.0);
    EXPECT_NE(text.find("// xmin=-2.000000, xmax=2.000000\n// ymin=0.000000, ymax=2.000000\n"
                        "// zmin=0.000000, zmax=1.000000\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("\t\t\t< 0.000000, 2.000000, 1.000000>\n"), std::string::npos);
}

TEST(PovIncludeWriter, GroupNamesBecomeSafeIdentifiers)
{
    CRecordingModel m;
    // A RAW group-name line can carry scene code; none of it may reach the renderer.
    m.SetGroup("x}} #declare q=1; //é", FindColorIndex("Red"), 0);
    UnitTriangle(m);
    m.SetGroup("Clean_Name_9", FindColorIndex("Red"), 0);
    UnitTriangle(m, 1);
    const std::string text = Include(m);
    // Each byte other than a letter, digit or underscore becomes one underscore: "}} #" gives
    // four, and "; //" with the two bytes of "é" gives six at the end.
    const std::string safe = "x____declare_q_1______"; // the two bytes of "é" give two
    EXPECT_NE(text.find("#declare _" + safe + " = texture {"), std::string::npos) << text;
    // The comment line needs the cleaned name as well, since a line break in a raw name would end
    // the comment.
    EXPECT_NE(text.find("\t\t// _" + safe + "\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t\ttexture{_" + safe + "}\n"), std::string::npos);
    EXPECT_EQ(text.find("#declare q"), std::string::npos);
    // A name that is already a valid identifier only gains the leading underscore.
    EXPECT_NE(text.find("#declare _Clean_Name_9 = "), std::string::npos);
    EXPECT_NE(text.find("\t\t\ttexture{_Clean_Name_9}\n"), std::string::npos);
    EXPECT_EQ(SavingTexts(m)[1], "Saving Group x}} #declare q=1; //é"); // messages keep the name
}

TEST(PovWriter, CheckerFloorAndSmoothTriangleScene)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("White"), FindTextureIndex("Shiny"))->m_smooth = 1;
    UnitTriangle(m);
    // The smooth form needs a normal for each corner, so the normals follow the triangle that
    // creates the vertices.
    SetNormals(m, {0, 0, 1});
    m.m_writeOptions.floorType = 1;
    m.m_writeOptions.floorOffset = -1;
    EXPECT_TRUE(MatchesGolden("pov/checker_smooth.pov", Scene(m)));
    EXPECT_EQ(m.m_status.back(), "File Saved");
}

TEST(PovWriter, SkiesAndFloorsWithoutGroups)
{
    struct Case
    {
        const char* golden;
        short sky, floor;
        float offset;
        double scale;
    };
    // The columns are golden, sky, floor, offset and scale. Together the rows use skies 1 to 3 and
    // floors 5 and 6, while floor 0 stands for none.
    const Case cases[] = {{"pov/cloud_water.pov", 1, 5, 0, 1},
                          {"pov/lightning_dotted_floor.pov", 2, 6, 0.5f, 2},
                          {"pov/stars.pov", 3, 0, 0, 1},
                          // The sphere carries the scale; the star pattern keeps its size.
                          {"pov/stars_large_model.pov", 3, 0, 0, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.golden);
        CRecordingModel m;
        m.m_writeOptions.skyType = c.sky;
        m.m_writeOptions.floorType = c.floor;
        m.m_writeOptions.floorOffset = c.offset;
        EXPECT_TRUE(MatchesGolden(c.golden, Scene(m, c.scale)));
    }
}

TEST(PovWriter, TwoLineFloorsAndOutOfRangeChoices)
{
    struct Case
    {
        short floor;
        const char* text;
    };
    // The plane's height is the offset times the scale: -0.25 * 2 gives -0.5.
    const Case cases[] = {
        {2, "// Jade floor\nplane { y, -0.500000 texture {Jade scale <0.600000, 2.000000, "
            "0.600000>}}\n"},
        {3, "// White Marble floor\nplane { y, -0.500000 texture {White_Marble scale <0.600000, "
            "2.000000, 0.600000>}}\n"},
        {4, "// Oak floor\nplane { y, -0.500000 texture {DMFLightOak scale <0.600000, 2.000000, "
            "0.600000>}}\n"}};
    CRecordingModel none;
    // A scene with no groups, sky or floor is the common start of the scenes below, so each case
    // can be checked as this text plus its floor.
    const std::string header = Scene(none, 2.0);
    // Without this check an empty or shortened header would go unnoticed, because both sides of
    // the later comparisons depend on it.
    ASSERT_EQ(std::count(header.begin(), header.end(), '\n'), 14);
    for (const Case& c : cases)
    {
        CRecordingModel m;
        m.m_writeOptions.floorType = c.floor;
        m.m_writeOptions.floorOffset = -0.25f;
        EXPECT_EQ(Scene(m, 2.0), header + c.text);
    }
    CRecordingModel outside;
    // The sky choices end at 3 and the floor choices at 6. A value just past the end must add
    // nothing, leaving the bare header.
    outside.m_writeOptions.skyType = 4;
    outside.m_writeOptions.floorType = 7;
    EXPECT_EQ(Scene(outside, 2.0), header);
}

TEST(PovWriter, GroupNameLimitIsFortyBytesOnStoredNames)
{
    const std::string forty(40, 'n');
    {
        CRecordingModel m;
        m.SetGroup(forty.c_str(), FindColorIndex("Red"), 0);
        UnitTriangle(m);
        // The limit applies to the stored name: the added underscore makes this identifier 41
        // characters long and it still passes.
        EXPECT_NE(Scene(m).find("#declare _" + forty + " "), std::string::npos);
        EXPECT_TRUE(m.m_errors.empty());
    }
    // The limit holds for every group, even one that would put nothing into the scene.
    for (bool ignored : {false, true})
    {
        SCOPED_TRACE(ignored ? "long name on an ignored, empty group" : "long name");
        CRecordingModel m;
        m.SetGroup("short", FindColorIndex("Red"), 0);
        UnitTriangle(m);
        C3dGroup* longGroup = m.SetGroup((forty + "x").c_str(), FindColorIndex("Red"), 0);
        if (ignored)
            longGroup->m_active = 0;
        else
            UnitTriangle(m, 1);
        // Set beforehand so that the check at the end can show that a refused export leaves the
        // flag alone.
        m.m_modified = true;
        // The first group is fine, yet none of it reaches the file: one long name refuses the
        // whole scene.
        EXPECT_EQ(CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePov(f, 1.0), 0); }), "");
        ASSERT_EQ(m.m_errors.size(), 1u);
        EXPECT_EQ(m.m_errors[0], "One or more group names are too long for POVRay. Please reduce "
                                 "the length of group names to 40 or less characters.");
        EXPECT_TRUE(m.m_modified);
    }
    {
        // Forty bytes of a name with unsafe characters still pass: the limit counts stored bytes.
        CRecordingModel m;
        m.SetGroup((std::string(39, 'n') + " ").c_str(), FindColorIndex("Red"), 0);
        UnitTriangle(m);
        EXPECT_NE(Scene(m).find("texture{_" + std::string(39, 'n') + "_}"), std::string::npos);
    }
}

TEST(PovWriter, RightHandedModelIsMirroredIntoTheSceneAndAViewMovesTheCamera)
{
    CRecordingModel m;
    m.SetGroup("g", FindColorIndex("Red"), 0);
    UnitTriangle(m, 0.5f);
    // This has to come before the option is cleared, because Scene sets it to 1 again. For the
    // same reason the mirrored scene is captured directly.
    const std::string left = Scene(m);
    m.m_writeOptions.povLeftHanded = 0;
    const std::string mirrored = CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePov(f, 1.0), 1); });
    // The same scene but for one line closing the object.
    const std::size_t at = left.rfind("}\n");
    ASSERT_NE(at, std::string::npos);
    // The coordinates in the text are unchanged, with z still 0.5; the added scale turns it to
    // -0.5 when the scene is rendered.
    EXPECT_EQ(mirrored, left.substr(0, at) + "\tscale <1, 1, -1>\n}\n");

    // A view turned a quarter about y (the view's z is the model's x), zoomed and shifted: the
    // camera goes round to the model's -x, the light with it.
    CPovView view;
    // Just the four entries of a turn about y are set; the others keep the values CPovView starts
    // with.
    view.turn[0][0] = 0, view.turn[0][2] = -1, view.turn[2][0] = 1, view.turn[2][2] = 0;
    view.right = 2.0, view.up = 1.5, view.shiftX = 0.25, view.shiftY = -0.5;
    m.m_writeOptions.povView = &view;
    const std::string seen = CaptureOutput([&](FILE* f) { EXPECT_EQ(m.WritePov(f, 1.0), 1); });
    // Row 0 of the turn is (0, 0, -1). Mirrored in z and multiplied by 2.0 it gives right <0, 0,
    // 2>. Row 2 gives the direction's 1 along x, to which the shifts add -0.5 along y and 0.25
    // along z. The light stands at the camera's location.
    EXPECT_NE(seen.find("camera {\n\tlocation  <-2.000000, 0.000000, 0.000000>\n"
                        "\tdirection <1.000000, -0.500000, 0.250000>\n"
                        "\tup        <0.000000, 1.500000, 0.000000>\n"
                        "\tright     <0.000000, 0.000000, 2.000000>\n}\n\n"
                        "light_source {<-2.000000, 0.000000, 0.000000> color White}\n"),
              std::string::npos)
        << seen;
}
