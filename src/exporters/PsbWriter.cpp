/*
 * Writes the model as a POVSB scene: fixed camera, layer, light and RAW sections, then a triangle
 * count and one line of three corners per triangle. ForEachTriangle is walked twice, silently to
 * count and again to write, so the count that stands first agrees with the lines that follow.
 * Nothing reaches the sink until the count is known to fit, and the output scale plays no part.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

namespace
{
// The scene builder's fixed sections: camera, sixteen layers, two lights and the RAW block.
const char* const kFixedLayers = "[ENDCAMERAS]\n"
                                 "[LAYERS]\n"
                                 "Layer_0 1 0\n"
                                 "Layer_1 1 7f\n"
                                 "Layer_2 1 7f00\n"
                                 "Layer_3 1 0\n"
                                 "Layer_4 1 bf\n"
                                 "Layer_5 1 bf00\n"
                                 "Layer_6 1 0\n"
                                 "Layer_7 1 ff\n"
                                 "Layer_8 1 ff00\n"
                                 "Layer_9 1 0\n"
                                 "Layer_10 1 bf00\n"
                                 "Layer_11 1 bf\n"
                                 "Layer_12 1 bfbf\n"
                                 "Layer_13 1 ff00\n"
                                 "Layer_14 1 ff\n"
                                 "Layer_15 1 ffff\n";

const char* const kFixedRaw =
    "[RAW]\n"
    "D:\\POVSB\\CHESS.RAW\n"
    "0\n"
    "_\n"
    "0\n"
    "1.000000 1.000000 1.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0 0 0 0 0 1 1 0 1 0 0 0 0 1\n"
    "0.000000\n"
    "*.*\n"
    "_ _ _ _ _ _\n"
    "1.000000 1.000000 1.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0 0 0 0 0 1 1 0 1 0 0 0 1 0 0\n"
    "*.*\n"
    "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n"
    "1.000000 1.000000 1.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0 0 0 0 0 0 0 0\n"
    "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n"
    "1.000000 1.000000 1.000000\n"
    "0.000000 0.000000 0.000000\n"
    "0.000000 0.000000 0.000000\n"
    "1\n"
    "0.000000\n";

// Calls visit(fan) for every fan triangle of the exported groups whose corners all name vertices.
template <typename Visit> void ForEachTriangle(CWriteContext& model, bool announce, Visit&& visit)
{
    // Both passes depend on this one choice of triangles; a filter put into one visitor alone
    // would make the count wrong. What visit returns is ignored, so it cannot end the walk.
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        // Off while counting, so a group is announced once, as it is written.
        if (announce)
            model.StatusMessage("Saving Group %s", group->m_name.c_str());
        for (const C3dFan& t : FanTriangles(*group))
            visit(t);
    }
}

// The end is a space after the first two corners and a line break after the third, which keeps a
// triangle on one line.
void AppendCorner(CLineBuffer& line, const C3dPoint& p, double s, char end)
{
    AppendPoint(line, p, s);
    line.Char(end);
}
} // namespace

namespace
{
// The writer's view of one write.
struct CPsbWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WritePsb(FILE* file, double /*scale*/);
};
} // namespace

int CPsbWrite::WritePsb(FILE* file, double /*scale*/)
{
    CWriteSink out(file);
    BeginWait();
    // The count field is a 16-bit signed number: a larger count would be read wrapped, so such
    // a model is refused before anything is written. A triangle with a missing corner is
    // neither counted nor written.
    long count = 0;
    ForEachTriangle(*this, false, [&](const C3dFan&) { ++count; });
    // 32767 still passes; 32768 in 16 signed bits would read as -32768.
    if (count > 32767)
    {
        ErrorMessage("PovSB holds at most 32767 triangles; this model has %ld", count);
        // Pairs with BeginWait, since this path leaves without FinishWrite.
        EndWait();
        return 0;
    }
    const double s = 5.0; // the scene builder's own scale, whatever the output scale
    StatusMessage("Saving Polygons");
    out.Text("[POVSB]\n");
    out.Print("%d\n", 3);
    out.Text("[INCLUDE_FILES]\n");
    out.Text("[CAMERAS]\n");
    out.Text("_\n");
    // A literal, not a multiple of s: a change of s would move the model and the lights but leave
    // the camera at -15.
    out.Print("%f %f %f\n", 0.0, 0.0, -15.0);
    out.Text("0.000000 0.000000 0.000000\n");
    out.Text("0.000000 1.000000 0.000000\n");
    out.Text("1.0\n");
    out.Text(kFixedLayers);
    out.Text("[LIGHT_SOURCE]\n");
    out.Text("PointLightObject\n");
    out.Text("0\n");
    // With s = 5 this light stands at z = -10 and the second one at y = 25.
    out.Print("%f %f %f White\n", 0.0, 0.0, -2 * s);
    out.Text("[LIGHT_SOURCE]\n");
    out.Text("PointLightObject\n");
    out.Text("0\n");
    out.Print("%f %f %f White\n", 0.0, 5 * s, 0.0);
    out.Text(kFixedRaw);

    out.Print("%ld\n", count);
    CLineBuffer line;
    ForEachTriangle(*this, true,
                    [&](const C3dFan& t)
                    {
                        // The buffer is shared by all visits; without this each line would also
                        // repeat the triangles before it.
                        line.Clear();
                        AppendCorner(line, *t.a, s, ' ');
                        AppendCorner(line, *t.b, s, ' ');
                        AppendCorner(line, *t.c, s, '\n');
                        out.Line(line);
                        out.Wrote();
                    });
    out.Text("[END_POVSB]\n");
    return FinishWrite(*this, out);
}

WriteResult WritePsb(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CPsbWrite write(model, target, options, messages);
    // 1 alone counts as success, so the 0 of a refused model becomes a failed result.
    return write.Result(write.WritePsb(target.out, options.scale) == 1);
}
