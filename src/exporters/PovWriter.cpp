#include "model/C3dModel.h"

#include <cstddef>

namespace
{
constexpr std::size_t kPovNameLimit = 40;

std::size_t LongestGroupName(const C3dModel& model)
{
    std::size_t longest = 0;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (const C3dGroup* group = model.m_groups.GetAt(g))
            if (group->m_name.size() > longest)
                longest = group->m_name.size();
    return longest;
}

void WriteSky(std::FILE* out, short sky, double s)
{
    switch (sky)
    {
    case 1:
        std::fprintf(out, "// A cloud texture by: Quarnel\n");
        std::fprintf(out, "#declare CloudColors = color_map {\n ");
        std::fprintf(out, "   [0.0 0.1 color SkyBlue color SkyBlue]\n");
        std::fprintf(out, "   [0.70 color rgb <4/5, 4/5, 5/6>]\n");
        std::fprintf(out, "   [1.0 color White]\n");
        std::fprintf(out, "}\n\n");
        std::fprintf(out, "#declare CloudTexture = texture {\n");
        std::fprintf(out, "   pigment{\n");
        std::fprintf(out, "      bozo\n");
        std::fprintf(out, "      turbulence 0.5\n");
        std::fprintf(out, "      octaves 3\n");
        std::fprintf(out, "      lambda 6\n");
        std::fprintf(out, "      color_map { CloudColors }\n");
        std::fprintf(out, "   }\n");
        std::fprintf(out, "   finish { ambient 1 diffuse 0 }\n");
        std::fprintf(out, "   scale 1/6\n");
        std::fprintf(out, "}\n\n");
        std::fprintf(out, "sphere {\n");
        std::fprintf(out, "   <0, 0, 0>, 1\n");
        std::fprintf(out, "   texture { CloudTexture }\n");
        std::fprintf(out, "   scale <%f, %f, %f>\n", 1000 * s, 100 * s, 1000 * s);
        std::fprintf(out, "}\n\n");
        break;
    case 2:
        std::fprintf(out, "// Lightning Texture by Tobrin\n");
        std::fprintf(out, "#declare Flash = color red 0.1 green 0.1 blue 0.4\n");
        std::fprintf(out, "#declare MBlue = color red 0 green 0 blue 0.2\n");
        std::fprintf(out, "#declare Bolt = color red 0.6 green 0.6 blue 0.8\n");
        std::fprintf(out, "#declare Lightning_Sky = pigment {\n");
        std::fprintf(out, "\tmarble\n");
        std::fprintf(out, "\tturbulence 2.3\n");
        std::fprintf(out, "\tcolor_map {\n");
        std::fprintf(out, "\t\t[0.65, 0.85\tcolor Black  color MBlue]\n");
        std::fprintf(out, "\t\t[0.85, 0.92\tcolor MBlue\tcolor Flash]\n");
        std::fprintf(out, "\t\t[0.92, 0.99\tcolor Flash\tcolor Bolt]\n");
        std::fprintf(out, "\t\t[0.99, 1.001\tcolor Bolt\tcolor White]\n");
        std::fprintf(out, "\t}\n");
        std::fprintf(out, "}\n\n");
        std::fprintf(out, "// A lightning sky\n");
        std::fprintf(out, "sphere {\n");
        std::fprintf(out, "\t<0.0, 0.0, 0.0>, %f\n", 3000 * s);
        std::fprintf(out, "\ttexture {Lightning_Sky scale %f}\n", 5000 * s);
        std::fprintf(out, "}\n\n");
        break;
    case 3:
        std::fprintf(out, "// Starfield texture by Elsket\n");
        std::fprintf(out, "sphere { <0,0,0>, 1\n");
        std::fprintf(out, "\ttexture {\n");
        std::fprintf(out, "\t\tfinish { ambient 1 }\n");
        std::fprintf(out, "\t\tpigment {\n ");
        std::fprintf(out, "\t\t\tgranite\n");
        std::fprintf(out, "\t\t\tcolor_map {\n");
        std::fprintf(out, "\t\t\t\t[ 0.00  0.72 color Black  color Black ]  // No Stars in this "
                          "area\n ");
        std::fprintf(out,
                     "\t\t\t\t[ 0.72  0.75 color Gray20 color Gray40 ] // Very Very Faints\n ");
        std::fprintf(out, "\t\t\t\t[ 0.75  0.78 color Gray40 color Gray60 ] // Very Faint Stars\n");
        std::fprintf(out, "\t\t\t\t[ 0.78  0.81 color Gray60 color Gray80 ] // Faint Stars\n");
        std::fprintf(out,
                     "\t\t\t\t[ 0.81  0.85 color Gray80 color Gray95 ] // Medium White Stars\n");
        std::fprintf(out, "\t\t\t\t[ 0.85  0.91 color Gray95 color White  ] // White Stars\n");
        std::fprintf(out, "\t\t\t\t[ 0.91  1.00 color Black  color Black ]  // No Stars in this "
                          "area\n");
        std::fprintf(out, "\t\t\t}\n");
        std::fprintf(out, "\t\t\tscale %f\n", 0.015 * s);
        std::fprintf(out, "\t\t}\n");
        std::fprintf(out, "\t}\n");
        std::fprintf(out, "\tscale %f\n", 10000 * s);
        std::fprintf(out, "}\n\n");
        break;
    default:
        break;
    }
}

void WriteFloor(std::FILE* out, short floor, float floorOffset, double s)
{
    const double f = floorOffset * s;
    switch (floor)
    {
    case 1:
        std::fprintf(out, "// Put down a B&W checkered floor\n");
        std::fprintf(out, "plane {\n");
        std::fprintf(out, "\ty, %f\n", f);
        std::fprintf(out, "\ttexture {\n");
        std::fprintf(out, "\t\tpigment {\n");
        std::fprintf(out, "\t\t\tchecker color Black color White\n");
        std::fprintf(out, "\t\t\tscale <%f, %f, %f>\n", 0.5 * s, s, 0.5 * s);
        std::fprintf(out, "\t\t}\n");
        std::fprintf(out, "\t\tfinish {\n");
        std::fprintf(out, "\t\t\tambient 0.8\n");
        std::fprintf(out, "\t\t\tdiffuse 0.2\n");
        std::fprintf(out, "\t\t}\n");
        std::fprintf(out, "\t}\n");
        std::fprintf(out, "}\n\n");
        break;
    case 2:
        std::fprintf(out, "// Jade floor\n");
        std::fprintf(out, "plane { y, %f texture {Jade scale <%f, %f, %f>}}\n", f, 0.3 * s, s,
                     0.3 * s);
        break;
    case 3:
        std::fprintf(out, "// White Marble floor\n");
        std::fprintf(out, "plane { y, %f texture {White_Marble scale <%f, %f, %f>}}\n", f, 0.3 * s,
                     s, 0.3 * s);
        break;
    case 4:
        std::fprintf(out, "// Oak floor\n");
        std::fprintf(out, "plane { y, %f texture {DMFLightOak scale <%f, %f, %f>}}\n", f, 0.3 * s,
                     s, 0.3 * s);
        break;
    case 5:
        // A reflecting, rippled surface and a self-lit blue plane one model unit below it.
        std::fprintf(out, "// Define the water surface\n");
        std::fprintf(out, "plane { y, %f\n", f);
        std::fprintf(out, "\tpigment { Blue }\n");
        std::fprintf(out, "\tnormal {\n");
        std::fprintf(out, "\t\twaves 0.05\n");
        std::fprintf(out, "\t\tfrequency 5000.0\n");
        std::fprintf(out, "\t\tscale %f\n", 3000 * s);
        std::fprintf(out, "\t}\n");
        std::fprintf(out, "\tfinish { reflection 0.8 }\n");
        std::fprintf(out, "}\n\n");
        std::fprintf(out, "// Sea floor (require for water to look right)\n");
        std::fprintf(out, "plane { y, %f\n", (floorOffset - 1) * s);
        std::fprintf(out, "\tpigment { Blue }\n");
        std::fprintf(out, "\tfinish {\n");
        std::fprintf(out, "\t\tambient 1.0"); // the format's ambient and diffuse share one line
        std::fprintf(out, "\t\tdiffuse 0.0\n");
        std::fprintf(out, "\t}\n");
        std::fprintf(out, "}\n\n");
        break;
    case 6:
        std::fprintf(out, "// Put down a specled floor\n");
        std::fprintf(out, "plane {\n");
        std::fprintf(out, "\ty, %f\n", f);
        std::fprintf(out, "\ttexture {\n");
        std::fprintf(out, "\t\tpigment {\n");
        std::fprintf(out, "\t\t\tgranite\n");
        std::fprintf(out, "\t\t\tcolor_map { [0.0 1.01 color White color Gold] }\n");
        std::fprintf(out, "\t\t\tscale <%f, %f, %f>\n", 0.1 * s, s, 0.1 * s);
        std::fprintf(out, "\t\t}\n");
        std::fprintf(out, "\t\tfinish {\n");
        std::fprintf(out, "\t\t\tambient 0.075\n");
        std::fprintf(out, "\t\t\tdiffuse 0.5\n");
        std::fprintf(out, "\t\t\treflection 0.05\n");
        std::fprintf(out, "\t\t}\n");
        std::fprintf(out, "\t}\n");
        std::fprintf(out, "}\n\n");
        break;
    default:
        break;
    }
}
} // namespace

int C3dModel::WritePov(FILE* out, double scale)
{
    if (LongestGroupName(*this) > kPovNameLimit)
    {
        ErrorMessage("One or more group names are too long for POVRay. Please reduce the length of "
                     "group names to %d or less characters.",
                     static_cast<int>(kPovNameLimit));
        return 0;
    }
    const double s = scale;
    // The camera and the lights are fixed layouts in multiples of the output scale.
    if (std::fprintf(out, "#include \"colors.inc\"\n") < 0 ||
        std::fprintf(out, "#include \"textures.inc\"\n\n") < 0 ||
        std::fprintf(out, "camera {\n") < 0 ||
        std::fprintf(out, "\tlocation  <0, 0, %f>\n", -2 * s) < 0 ||
        std::fprintf(out, "\tdirection <0, 0,  1>\n") < 0 ||
        std::fprintf(out, "\tup        <0, 1,  0>\n") < 0 ||
        std::fprintf(out, "\tright   <4/3, 0,  0>\n") < 0 ||
        std::fprintf(out, "\tlook_at   <0, 0, 0>\n") < 0 || std::fprintf(out, "}\n\n") < 0 ||
        std::fprintf(out, "light_source {<0, 0, %f> color White}\n", -2 * s) < 0 ||
        std::fprintf(out, "light_source {<0, %f, 0> color White}\n\n", 5 * s) < 0)
    {
        ErrorMessage("Write Error: Out of Disk Space?");
        return 0;
    }
    WriteSky(out, m_skyType, s);
    WriteFloor(out, m_floorType, m_floorOffset, s);
    return WritePovInclude(out, s);
}
