/*
 * Turns the exported groups into one POV-Ray object: a texture declaration per group, the scaled
 * bounds as comments, then nested triangle blocks that refer back to those textures.
 * WritePovInclude does this alone on a target file, and the scene writer calls WritePovObject on a
 * sink that already holds its camera, sky and floor. The declarations come first because POV-Ray
 * knows an identifier only after its declaration. IsWritten decides both whether there is an
 * object at all and which groups go into it.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

#include <string>

namespace
{
void Tabs(CLineBuffer& line, int depth)
{
    for (int i = 0; i < depth; ++i)
        line.Char('\t');
}

void AppendTriple(CLineBuffer& line, double x, double y, double z)
{
    line.Fixed(x);
    line.Text(", ");
    line.Fixed(y);
    line.Text(", ");
    line.Fixed(z);
}

// One corner line: "<p>, <n>" when smooth, "< p>" otherwise, then the separator.
void AppendCorner(CLineBuffer& line, int depth, const C3dPoint& p, const C3dPoint* normal,
                  double scale, const char* end)
{
    Tabs(line, depth);
    if (normal)
    {
        // The scale applies to the position alone; a normal is a direction, which uniform scaling
        // leaves as it is.
        line.Char('<');
        AppendTriple(line, p.x * scale, p.y * scale, p.z * scale);
        line.Text(">, <");
        AppendTriple(line, normal->x, normal->y, normal->z);
        line.Char('>');
    }
    else
    {
        line.Text("< ");
        AppendTriple(line, p.x * scale, p.y * scale, p.z * scale);
        line.Char('>');
    }
    line.Text(end);
}

// Writes the group's fan triangles at depth d.
void WriteGroupTriangles(const C3dModel& model, const C3dGroup& group, CWriteSink& out,
                         double scale, int d)
{
    // A smoothing angle of zero or less makes the whole model flat, whatever the group's own flag
    // says.
    const bool smoothGroup = model.m_smoothingAngle > 0 && group.m_smooth;
    CLineBuffer line;
    for (const C3dPolygon& polygon : Polygons(group))
    {
        // Fans out from corner 0: a polygon of four gives (0, 1, 2) and (0, 2, 3), and one with
        // fewer than three corners gives nothing.
        for (int k = 2; k < polygon.GetCount(); ++k)
        {
            const int corner[3] = {0, k - 1, k};
            const C3dVertex* a = polygon.GetVertex(corner[0]);
            const C3dVertex* b = polygon.GetVertex(corner[1]);
            const C3dVertex* c = polygon.GetVertex(corner[2]);
            // The null tests must come before the comparisons, which dereference. Only this
            // triangle is dropped, so the rest of the fan is still written.
            if (!a || !b || !c || *a == *b || *b == *c || *c == *a)
                continue;
            const C3dPoint* na = polygon.GetVertexNormal(corner[0]);
            const C3dPoint* nb = polygon.GetVertexNormal(corner[1]);
            const C3dPoint* nc = polygon.GetVertexNormal(corner[2]);
            // smooth_triangle takes a normal at every corner, so one missing normal makes the
            // triangle flat.
            const bool smooth = smoothGroup && na && nb && nc;
            line.Clear();
            Tabs(line, d);
            line.Text(smooth ? "smooth_triangle {\n" : "triangle {\n");
            AppendCorner(line, d + 1, *a, smooth ? na : nullptr, scale, ",\n");
            AppendCorner(line, d + 1, *b, smooth ? nb : nullptr, scale, ",\n");
            AppendCorner(line, d + 1, *c, smooth ? nc : nullptr, scale, "\n");
            Tabs(line, d);
            line.Text("}\n");
            out.Line(line);
            out.Wrote();
        }
        // Looked at once per polygon: the triangles of the current polygon are still handed over
        // after a failure, but no further polygon is started.
        if (!out.Ok())
            break;
    }
}

// A group none of whose triangles can be written would leave an empty object or union,
// which the renderer refuses; such a group is left out of the object.
bool HasWritableTriangle(const C3dGroup& group)
{
    // Must reject the same triangles as WriteGroupTriangles; if this test were looser, a group
    // could pass and still produce empty braces.
    for (const C3dFan& t : FanTriangles(group))
        if (*t.a != *t.b && *t.b != *t.c && *t.c != *t.a)
            return true;
    return false;
}

bool IsWritten(const C3dGroup* group)
{
    return IsExported(group) && HasWritableTriangle(*group);
}

// Indentation for "%.*s", where the precision is the depth: 2 prints the first two tabs. Depths
// past 8 would print no more than these eight.
const char* const kTabs = "\t\t\t\t\t\t\t\t";
} // namespace

namespace
{
// The writer's view of one write.
struct CPovIncludeWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WritePovInclude(FILE* file, double scale);
};
} // namespace

int CPovIncludeWrite::WritePovInclude(FILE* file, double scale)
{
    CWriteSink out(file);
    return WritePovObject(*this, out, scale);
}

WriteResult WritePovInclude(const C3dModel& model, const WriteTarget& target,
                            const WriteOptions& options, Messages& messages)
{
    CPovIncludeWrite write(model, target, options, messages);
    return write.Result(write.WritePovInclude(target.out, options.scale) == 1);
}

int WritePovObject(CWriteContext& model, CWriteSink& out, double scale)
{
    model.BeginWait();
    if (model.m_groups.GetSize() == 0)
        return FinishWrite(model, out); // what a scene wrote ahead must still reach the file
    model.ComputeRange();
    model.StatusMessage("Saving Textures");

    out.Text("// Object converted to POVRay V2.2 by POLYVANE V2.5\n");
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        const std::string name = PovSafeName(group->m_name);
        if (group->m_textureIndex == kGlassFinishTexture)
            out.Print("#declare _%s = texture {pigment {color %s filter 0.5} finish {%s}}\n",
                      name.c_str(), GroupColor(*group).name, GroupTexture(*group));
        else
            out.Print("#declare _%s = texture {pigment {color %s} finish {%s}}\n", name.c_str(),
                      GroupColor(*group).name, GroupTexture(*group));
    }

    out.Text("\n\n// This object has the following minimum and maximum values:\n");
    out.Print("// xmin=%f, xmax=%f\n", model.m_minX * scale, model.m_maxX * scale);
    out.Print("// ymin=%f, ymax=%f\n", model.m_minY * scale, model.m_maxY * scale);
    out.Print("// zmin=%f, zmax=%f\n\n", model.m_minZ * scale, model.m_maxZ * scale);

    bool anyWritten = false;
    for (int g = 0; g < model.m_groups.GetSize() && !anyWritten; ++g)
        anyWritten = IsWritten(model.m_groups.GetAt(g));
    if (!anyWritten)
        return FinishWrite(model, out); // no object at all rather than an empty one

    // One group needs no union around it.
    int d = 1;
    out.Text("object {\n");
    // Counts all groups, left-out ones too: two groups of which one is written still get a union,
    // and d = 2 puts the contents one tab deeper.
    if (model.m_groups.GetSize() != 1)
    {
        out.Text("\tunion {\n");
        d = 2;
    }

    for (int g = 0; g < model.m_groups.GetSize() && out.Ok(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        if (!IsWritten(group))
            continue;
        model.StatusMessage("Saving Group %s", group->m_name.c_str());
        const std::string name = PovSafeName(group->m_name);
        const C3dPolygon* first = group->m_polygons.GetAt(0);
        // object { } takes a single shape, so it serves just for one polygon of up to three
        // corners; a lone quad makes two triangles and needs the union.
        const bool several = group->m_polygons.GetSize() >= 2 || (first && first->GetCount() > 3);
        out.Print("%.*s// _%s\n", d, kTabs, name.c_str());
        out.Print("%.*s%s", d, kTabs, several ? "union {\n" : "object {\n");
        WriteGroupTriangles(model, *group, out, scale, d + 1);
        // The name goes through PovSafeName here as it did in the declarations, so that the
        // reference matches.
        out.Print("%.*stexture{_%s}\n", d + 1, kTabs, name.c_str());
        out.Print("%.*s}\n", d, kTabs);
    }

    if (d > 1)
    {
        --d;
        out.Print("%.*s}\n", d, kTabs); // closes the union
    }
    // Inside the outer braces, so it mirrors the whole object at once: a vertex at z = 3 ends at z
    // = -3.
    if (!model.m_povLeftHanded)
        out.Text(
            "\tscale <1, 1, -1>\n"); // the model's right-handed frame in POV-Ray's left-handed one
    out.Text("}\n");
    return FinishWrite(model, out);
}
