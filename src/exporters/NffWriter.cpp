/*
 * Writes a model as NFF text: a fixed view and lights, then for each exported group a fill line
 * and its polygons cut into triangles. The free WriteNff builds a CNffWrite for the one save,
 * whose member opens the sink that the triangle code also writes to. FinishWrite's return value
 * decides the result, 1 meaning success.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

namespace
{
// Writes the group's fan triangles as patches or flat polygons.
void WriteGroupTriangles(const C3dModel& model, const C3dGroup& group, CWriteSink& out,
                         double scale)
{
    // Patches need both the group's flag and a model smoothing angle above 0; otherwise even
    // stored normals go unused.
    const bool smoothGroup = group.m_smooth && model.m_smoothingAngle > 0;
    CLineBuffer line;
    for (const C3dPolygon& polygon : Polygons(group))
    {
        // Corner 0 is shared by the whole fan: a quad gives (0,1,2) and (0,2,3), and fewer than
        // three corners give nothing.
        for (int k = 2; k < polygon.GetCount(); ++k)
        {
            const int corners[3] = {0, k - 1, k};
            const C3dVertex* v[3];
            const C3dPoint* n[3];
            bool present = true, normals = true;
            for (int i = 0; i < 3; ++i)
            {
                v[i] = polygon.GetVertex(corners[i]);
                n[i] = polygon.GetVertexNormal(corners[i]);
                present = present && v[i];
                normals = normals && n[i];
            }
            // Only the triangle with the missing vertex is dropped: a quad lacking corner 1 still
            // writes (0,2,3). A missing normal merely makes its triangle flat.
            if (!present)
                continue;
            line.Clear();
            if (smoothGroup && normals)
            {
                line.Text("pp 3\n");
                for (int i = 0; i < 3; ++i)
                {
                    AppendPoint(line, *v[i], scale);
                    line.Char(' ');
                    // Normals are directions, so the export scale must not stretch them.
                    AppendPoint(line, *n[i], 1.0);
                    line.Char('\n');
                }
            }
            else
            {
                line.Text("p 3\n");
                for (int i = 0; i < 3; ++i)
                {
                    AppendPoint(line, *v[i], scale);
                    line.Char('\n');
                }
            }
            out.Line(line);
            out.Wrote();
        }
        if (!out.Ok())
            break;
    }
}
} // namespace

namespace
{
// The writer's view of one write.
struct CNffWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteNff(FILE* file, double scale);
};
} // namespace

int CNffWrite::WriteNff(FILE* file, double scale)
{
    CWriteSink out(file);
    BeginWait();
    StatusMessage("Saving Polygons");
    // A fixed viewpoint and two lights, not scaled.
    out.Text("v\nfrom 0 2.0 2.0\nat 0 0 0\nup 0 1 0\nangle 40\nhither 1\nresolution 512 512\n");
    out.Text("l 0 5 0\n");
    out.Text("l 0 2.0 2.0\n");
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        StatusMessage("Saving Group %s", group->m_name.c_str());
        const NamedColor& color = GroupColor(*group);
        // Diffuse 1; specular, shine, transmittance and refraction index 0.
        out.Print("f %f %f %f 1 0 0 0 0\n", color.red, color.green, color.blue);
        // The triangles must follow their group's "f" line, since NFF applies a fill to the
        // objects after it.
        WriteGroupTriangles(*this, *group, out, scale);
    }
    return FinishWrite(*this, out);
}

WriteResult WriteNff(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CNffWrite write(model, target, options, messages);
    return write.Result(write.WriteNff(target.out, options.scale) == 1);
}
