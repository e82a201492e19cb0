#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

namespace
{
// The writer's view of one write.
struct CObjWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteObj(FILE* file, double scale);
};
} // namespace

int CObjWrite::WriteObj(FILE* file, double scale)
{
    CWriteSink out(file);
    StatusMessage("Saving Vertices");
    BeginWait();
    // Every vertex is written, used or not, so the face indices are the model's own.
    CLineBuffer line;
    for (int i = 0; i < m_vertices.GetSize() && out.Ok(); ++i)
        if (const C3dVertex* v = m_vertices.GetAt(i))
        {
            // "v %6.5f %6.5f %6.5f\n"
            line.Clear();
            line.Char('v');
            for (const float c : {v->x, v->y, v->z})
            {
                line.Char(' ');
                line.Fixed(c * scale, 5, 6);
            }
            line.Char('\n');
            out.Line(line);
        }
    StatusMessage("Saving Polygons");
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!group || !group->m_active)
            continue; // an active group is written even when it holds no polygon
        out.Print("g %s\n", group->m_name.c_str());
        for (const C3dPolygon& polygon : Polygons(*group))
        {
            // Each index is followed by a space, the last too. A corner naming no vertex is
            // left out, and a face of fewer than three corners with it: written, it would be
            // read as a number counted from the end ("-1", the last vertex).
            line.Clear();
            line.Text("f ");
            int corners = 0;
            for (int k = 0; k < polygon.GetCount(); ++k)
                if (const int index = polygon.GetVertexIndex(k); index > 0)
                {
                    line.Int(index);
                    line.Char(' ');
                    ++corners;
                }
            if (corners < 3)
                continue;
            line.Char('\n');
            out.Line(line);
            out.Wrote();
            if (!out.Ok())
                break;
        }
    }
    return FinishWrite(*this, out);
}

WriteResult WriteObj(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CObjWrite write(model, target, options, messages);
    return write.Result(write.WriteObj(target.out, options.scale) == 1);
}
