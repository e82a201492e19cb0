/*
 * Writes the exported groups as DXF text: an empty header section, then an entities section with
 * one 3DFACE for each fan triangle. DXF is a run of line pairs, a group code and then its value,
 * and each face is put together in one reused buffer before it goes to the sink. A group leaves
 * only its colour in the file; its name appears just in the status text.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

namespace
{
// Appends a corner as three pairs whose code is the axis digit followed by the corner digit: with
// digit '2' the codes are 12, 22 and 32 for x, y and z.
void AppendCorner(CLineBuffer& line, char digit, const C3dPoint& p, double scale)
{
    const char codes[3] = {'1', '2', '3'};
    const double values[3] = {p.x * scale, p.y * scale, p.z * scale};
    for (int axis = 0; axis < 3; ++axis)
    {
        line.Char(codes[axis]);
        line.Char(digit);
        line.Char('\n');
        line.Fixed(values[axis]);
        line.Char('\n');
    }
}
} // namespace

namespace
{
// The writer's view of one write.
struct CDxfWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteDxf(FILE* file, double scale);
};
} // namespace

int CDxfWrite::WriteDxf(FILE* file, double scale)
{
    CWriteSink out(file);
    StatusMessage("Saving Header");
    BeginWait();
    out.Text("0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
    StatusMessage("Saving Polygons");
    CLineBuffer line;
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        const NamedColor& color = GroupColor(*group);
        // Code 62 takes a palette index, not red, green and blue, so the group's colour is matched
        // to the nearest entry, once for all its triangles.
        const short c = NearestPaletteIndex(color.red, color.green, color.blue);
        StatusMessage("Saving Group %s", group->m_name.c_str());
        for (const C3dFan& t : FanTriangles(*group))
        {
            // Layer "0"; the colour's group code carries two leading spaces.
            line.Clear();
            line.Text("0\n3DFACE\n8\n0\n  62\n");
            line.Int(c);
            line.Char('\n');
            AppendCorner(line, '0', *t.a, scale);
            AppendCorner(line, '1', *t.b, scale);
            AppendCorner(line, '2', *t.c, scale);
            AppendCorner(line, '3', *t.c, scale); // a repeated corner: three sides
            out.Line(line);
            out.Wrote();
            if (!out.Ok())
                break;
        }
    }
    // Closes the ENTITIES section opened before the loop; it is written even if no group was
    // exported, so the sections still pair up.
    out.Text("0\nENDSEC\n0\nEOF\n");
    return FinishWrite(*this, out);
}

WriteResult WriteDxf(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CDxfWrite write(model, target, options, messages);
    return write.Result(write.WriteDxf(target.out, options.scale) == 1);
}
