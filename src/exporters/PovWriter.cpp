/*
 * Builds a complete POV-Ray scene text: includes, camera, two lights, an optional sky and floor,
 * and finally the model through WritePovObject on the same sink. Lengths are multiples of the
 * output scale s, so a scene written at another scale keeps its proportions. The group names are
 * checked before anything is written, so a refusal leaves no output. A view, when there is one,
 * replaces the fixed camera and its lights, and sky or floor numbers without a case add nothing.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/Writers.h"
#include "model/C3dModel.h"

#include <cstddef>

namespace
{
// The test is strictly greater: a name of 40 characters passes and one of 41 refuses the write.
constexpr std::size_t kPovNameLimit = 40;

// Measures the names of all groups, exported or not; null slots are skipped, and a model without
// groups gives 0.
std::size_t LongestGroupName(const C3dModel& model)
{
    std::size_t longest = 0;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = model.m_groups.GetAt(g))
            if (group->m_name.size() > longest)
                longest = group->m_name.size();
    return longest;
}

// Each case puts a textured sphere around the origin; the camera is 2 * s away from it, well
// inside the smallest half-axis, 100 * s.
void WriteSky(CWriteSink& out, short sky, double s)
{
    switch (sky)
    {
    case 1:
        out.Text("// A cloud texture by: Quarnel\n");
        out.Text("#declare CloudColors = color_map {\n ");
        out.Text("   [0.0 0.1 color SkyBlue color SkyBlue]\n");
        out.Text("   [0.70 color rgb <4/5, 4/5, 5/6>]\n");
        out.Text("   [1.0 color White]\n");
        out.Text("}\n\n");
        out.Text("#declare CloudTexture = texture {\n");
        out.Text("   pigment{\n");
        out.Text("      bozo\n");
        out.Text("      turbulence 0.5\n");
        out.Text("      octaves 3\n");
        out.Text("      lambda 6\n");
        out.Text("      color_map { CloudColors }\n");
        out.Text("   }\n");
        out.Text("   finish { ambient 1 diffuse 0 }\n");
        out.Text("   scale 1/6\n");
        out.Text("}\n\n");
        out.Text("sphere {\n");
        out.Text("   <0, 0, 0>, 1\n");
        out.Text("   texture { CloudTexture }\n");
        // Stands after the texture, so the clouds are stretched with the sphere: at s = 1 it
        // reaches 1000 units sideways and 100 up.
        out.Print("   scale <%f, %f, %f>\n", 1000 * s, 100 * s, 1000 * s);
        out.Text("}\n\n");
        break;
    case 2:
        out.Text("// Lightning Texture by Tobrin\n");
        out.Text("#declare Flash = color red 0.1 green 0.1 blue 0.4\n");
        out.Text("#declare MBlue = color red 0 green 0 blue 0.2\n");
        out.Text("#declare Bolt = color red 0.6 green 0.6 blue 0.8\n");
        out.Text("#declare Lightning_Sky = pigment {\n");
        out.Text("\tmarble\n");
        out.Text("\tturbulence 2.3\n");
        out.Text("\tcolor_map {\n");
        // Each band starts with the colour the one before ended on, which keeps the sky free of
        // hard edges; the last runs to 1.001 so that a pattern value of 1 is still inside.
        out.Text("\t\t[0.65, 0.85\tcolor Black  color MBlue]\n");
        out.Text("\t\t[0.85, 0.92\tcolor MBlue\tcolor Flash]\n");
        out.Text("\t\t[0.92, 0.99\tcolor Flash\tcolor Bolt]\n");
        out.Text("\t\t[0.99, 1.001\tcolor Bolt\tcolor White]\n");
        out.Text("\t}\n");
        out.Text("}\n\n");
        out.Text("// A lightning sky\n");
        out.Text("sphere {\n");
        out.Print("\t<0.0, 0.0, 0.0>, %f\n", 3000 * s);
        out.Print("\ttexture {Lightning_Sky scale %f}\n", 5000 * s);
        out.Text("}\n\n");
        break;
    case 3:
        out.Text("// Starfield texture by Elsket\n");
        out.Text("sphere { <0,0,0>, 1\n");
        out.Text("\ttexture {\n");
        out.Text("\t\tfinish { ambient 1 }\n");
        out.Text("\t\tpigment {\n ");
        out.Text("\t\t\tgranite\n");
        out.Text("\t\t\tcolor_map {\n");
        out.Print("\t\t\t\t[ 0.00  0.72 color Black  color Black ]  // No Stars in this "
                  "area\n ");
        out.Print("\t\t\t\t[ 0.72  0.75 color Gray20 color Gray40 ] // Very Very Faints\n ");
        out.Text("\t\t\t\t[ 0.75  0.78 color Gray40 color Gray60 ] // Very Faint Stars\n");
        out.Text("\t\t\t\t[ 0.78  0.81 color Gray60 color Gray80 ] // Faint Stars\n");
        out.Print("\t\t\t\t[ 0.81  0.85 color Gray80 color Gray95 ] // Medium White Stars\n");
        out.Text("\t\t\t\t[ 0.85  0.91 color Gray95 color White  ] // White Stars\n");
        out.Print("\t\t\t\t[ 0.91  1.00 color Black  color Black ]  // No Stars in this "
                  "area\n");
        out.Text("\t\t\t}\n");
        // Pattern size on the unit sphere; the sphere's own scale below carries the model's.
        out.Text("\t\t\tscale 0.015000\n");
        out.Text("\t\t}\n");
        out.Text("\t}\n");
        // Applies to sphere and texture together: at s = 1 the pattern scale of 0.015 becomes 150
        // units on a sphere of radius 10000.
        out.Print("\tscale %f\n", 10000 * s);
        out.Text("}\n\n");
        break;
    default:
        break;
    }
}

void WriteFloor(CWriteSink& out, short floor, float floorOffset, double s)
{
    // Height of the plane in output units: an offset of -1.5 at s = 2 gives y = -3.
    const double f = floorOffset * s;
    switch (floor)
    {
    case 1:
        out.Text("// Put down a B&W checkered floor\n");
        out.Text("plane {\n");
        out.Print("\ty, %f\n", f);
        out.Text("\ttexture {\n");
        out.Text("\t\tpigment {\n");
        out.Text("\t\t\tchecker color Black color White\n");
        out.Print("\t\t\tscale <%f, %f, %f>\n", 0.5 * s, s, 0.5 * s);
        out.Text("\t\t}\n");
        out.Text("\t\tfinish {\n");
        out.Text("\t\t\tambient 0.8\n");
        out.Text("\t\t\tdiffuse 0.2\n");
        out.Text("\t\t}\n");
        out.Text("\t}\n");
        out.Text("}\n\n");
        break;
    case 2:
        out.Text("// Jade floor\n");
        out.Print("plane { y, %f texture {Jade scale <%f, %f, %f>}}\n", f, 0.3 * s, s, 0.3 * s);
        break;
    case 3:
        out.Text("// White Marble floor\n");
        out.Print("plane { y, %f texture {White_Marble scale <%f, %f, %f>}}\n", f, 0.3 * s, s,
                  0.3 * s);
        break;
    case 4:
        out.Text("// Oak floor\n");
        out.Print("plane { y, %f texture {DMFLightOak scale <%f, %f, %f>}}\n", f, 0.3 * s, s,
                  0.3 * s);
        break;
    case 5:
        // A reflecting, rippled surface and a self-lit blue plane one model unit below it.
        out.Text("// Define the water surface\n");
        out.Print("plane { y, %f\n", f);
        out.Text("\tpigment { Blue }\n");
        out.Text("\tnormal {\n");
        out.Text("\t\twaves 0.05\n");
        out.Text("\t\tfrequency 5000.0\n");
        out.Print("\t\tscale %f\n", 3000 * s);
        out.Text("\t}\n");
        out.Text("\tfinish { reflection 0.8 }\n");
        out.Text("}\n\n");
        out.Text("// Sea floor (require for water to look right)\n");
        // The 1 is taken off before scaling: offset -1 at s = 2 puts the surface at y = -2 and
        // this plane at -4, whereas f - 1 would give -3.
        out.Print("plane { y, %f\n", (floorOffset - 1) * s);
        out.Text("\tpigment { Blue }\n");
        out.Text("\tfinish {\n");
        out.Text("\t\tambient 1.0"); // the format's ambient and diffuse share one line
        out.Text("\t\tdiffuse 0.0\n");
        out.Text("\t}\n");
        out.Text("}\n\n");
        break;
    case 6:
        out.Text("// Put down a specled floor\n");
        out.Text("plane {\n");
        out.Print("\ty, %f\n", f);
        out.Text("\ttexture {\n");
        out.Text("\t\tpigment {\n");
        out.Text("\t\t\tgranite\n");
        out.Text("\t\t\tcolor_map { [0.0 1.01 color White color Gold] }\n");
        out.Print("\t\t\tscale <%f, %f, %f>\n", 0.1 * s, s, 0.1 * s);
        out.Text("\t\t}\n");
        out.Text("\t\tfinish {\n");
        out.Text("\t\t\tambient 0.075\n");
        out.Text("\t\t\tdiffuse 0.5\n");
        out.Text("\t\t\treflection 0.05\n");
        out.Text("\t\t}\n");
        out.Text("\t}\n");
        out.Text("}\n\n");
        break;
    default:
        break;
    }
}
// The view's frame holds the view's camera: at z = -2, the picture plane at z = -1. In the
// scene, the model stands mirrored in z (unless left-handed), so the scene's world is carried
// into the view's frame by the view's turn after that mirror, R; the camera's vectors are R's
// transpose applied to them. No look_at: it would aim the camera again and undo the shift.
void WriteViewCamera(CWriteSink& out, const CPovView& view, bool leftHanded, double s)
{
    double r[3][3];
    // Flipping the third column is the turn times diag(1, 1, -1), so the mirror acts first and the
    // turn second; a left-handed model has no mirror and r is the plain turn.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = view.turn[i][j] * (j == 2 && !leftHanded ? -1.0 : 1.0);
    // Sums down the columns of r, which is its transpose; for a turn or a mirrored turn that is
    // also the inverse, so it leads from the view's frame back to the scene.
    auto world = [&](const char* label, double x, double y, double z, const char* end)
    {
        out.Print("%s<%f, %f, %f>%s", label, r[0][0] * x + r[1][0] * y + r[2][0] * z,
                  r[0][1] * x + r[1][1] * y + r[2][1] * z, r[0][2] * x + r[1][2] * y + r[2][2] * z,
                  end);
    };
    out.Text("camera {\n");
    // With an unturned view of a right-handed model r[2][2] is -1, so (0, 0, -2s) becomes (0, 0,
    // 2s): the camera changes sides together with the mirrored model.
    world("\tlocation  ", 0, 0, -2 * s, "\n");
    // Left unscaled: these three vectors set the picture by their proportions, and the location
    // alone carries the size. The 1 is the distance from the camera at -2 to the picture plane at
    // -1.
    world("\tdirection ", view.shiftX, view.shiftY, 1, "\n");
    world("\tup        ", 0, view.up, 0, "\n");
    world("\tright     ", view.right, 0, 0, "\n");
    out.Text("}\n\n");
    // Given in the view's frame like the camera, so the lights turn with it: one at the camera,
    // one above the view's origin.
    world("light_source {", 0, 0, -2 * s, " color White}\n");
    world("light_source {", 0, 5 * s, 0, " color White}\n\n");
}
} // namespace

namespace
{
// The writer's view of one write.
struct CPovWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WritePov(FILE* file, double scale);
};
} // namespace

int CPovWrite::WritePov(FILE* file, double scale)
{
    // Comes before the sink is made; the 0 returned below reaches WritePov as a failed write.
    if (LongestGroupName(*this) > kPovNameLimit)
    {
        ErrorMessage("One or more group names are too long for POVRay. Please reduce the length of "
                     "group names to %d or less characters.",
                     static_cast<int>(kPovNameLimit));
        return 0;
    }
    const double s = scale;
    CWriteSink out(file);
    // The camera and the lights are fixed layouts in multiples of the output scale.
    out.Text("#include \"colors.inc\"\n");
    // Both includes must precede the scene, which uses their names, such as White for the lights
    // and Jade for a floor.
    out.Text("#include \"textures.inc\"\n\n");
    if (m_povView)
        WriteViewCamera(out, *m_povView, m_povLeftHanded != 0, s);
    else
    {
        out.Text("camera {\n");
        out.Print("\tlocation  <0, 0, %f>\n", -2 * s);
        out.Text("\tdirection <0, 0,  1>\n");
        out.Text("\tup        <0, 1,  0>\n");
        out.Text("\tright   <4/3, 0,  0>\n");
        // look_at turns the vectors given before it, so it has to stay the last entry.
        out.Text("\tlook_at   <0, 0, 0>\n");
        out.Text("}\n\n");
        out.Print("light_source {<0, 0, %f> color White}\n", -2 * s);
        out.Print("light_source {<0, %f, 0> color White}\n\n", 5 * s);
    }
    WriteSky(out, m_skyType, s);
    WriteFloor(out, m_floorType, m_floorOffset, s);
    // Has to be the last step, as WritePovObject ends in FinishWrite on each of its paths.
    return WritePovObject(*this, out, s);
}

WriteResult WritePov(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CPovWrite write(model, target, options, messages);
    return write.Result(write.WritePov(target.out, options.scale) == 1);
}
