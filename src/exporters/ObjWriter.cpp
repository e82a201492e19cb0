#include "exporters/ExportWalk.h"
#include "model/NumberText.h"

int C3dModel::WriteObj(FILE* out, double scale)
{
    StatusMessage("Saving Vertices");
    BeginWait();
    // Every vertex is written, used or not, so the face indices are the model's own.
    for (int i = 0; i < m_vertices.GetSize(); ++i)
        if (const C3dVertex* v = m_vertices.GetAt(i))
            if (std::fprintf(out, "v %6.5f %6.5f %6.5f\n", v->x * scale, v->y * scale,
                             v->z * scale) < 0)
                return WriteFailed(*this);
    StatusMessage("Saving Polygons");
    CLineBuffer line;
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!group || !group->m_active)
            continue; // an active group is written even when it holds no polygon
        if (std::fprintf(out, "g %s\n", group->m_name.c_str()) < 0)
            return WriteFailed(*this);
        const bool written = ForEachPolygon(*group,
                                            [&](const C3dPolygon& polygon)
                                            {
                                                // Each index is followed by a space, the last too.
                                                line.Clear();
                                                line.Text("f ");
                                                for (int k = 0; k < polygon.GetCount(); ++k)
                                                {
                                                    line.Int(polygon.GetVertexIndex(k));
                                                    line.Char(' ');
                                                }
                                                line.Char('\n');
                                                return line.WriteTo(out);
                                            });
        if (!written)
            return WriteFailed(*this);
    }
    return WriteFinished(*this, out);
}
