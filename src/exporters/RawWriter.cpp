/*
 * Writes the exported groups as bare triangle text, in either of two layouts. WriteRaw and
 * WriteTpoly differ in the layout they hand to WriteTriangles, which walks the groups, cuts
 * polygons into fans and writes a triangle at a time from one reused buffer.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

namespace
{
enum class CTriangleLayout
{
    Raw,  // nine numbers on one line
    Tpoly // "3", then one line per corner
};

void AppendCorner(CLineBuffer& line, const C3dVertex& v, double scale, char end)
{
    AppendPoint(line, v, scale);
    line.Char(end);
}

int WriteTriangles(CWriteContext& model, std::FILE* file, double scale, CTriangleLayout layout)
{
    CWriteSink out(file);
    model.BeginWait();
    model.StatusMessage("Saving Polygons");
    CLineBuffer line;
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = model.m_groups.GetAt(g);
        // Stands before the export test, so with m_rawGroups set an active group gets its name
        // line even if none of its triangles follow. The null test is needed because group is read
        // here already.
        if (layout == CTriangleLayout::Raw && model.m_rawGroups && group && group->m_active)
            out.Print("%s\n", group->m_name.c_str());
        if (!IsExported(group))
            continue;
        model.StatusMessage("Saving Group %s", group->m_name.c_str());
        for (const C3dFan& t : FanTriangles(*group))
        {
            line.Clear();
            if (layout == CTriangleLayout::Tpoly)
                line.Text("3\n");
            // The gap alone decides between one line of nine numbers and a line per corner; the
            // third corner ends its line either way.
            const char gap = layout == CTriangleLayout::Raw ? ' ' : '\n';
            AppendCorner(line, *t.a, scale, gap);
            AppendCorner(line, *t.b, scale, gap);
            AppendCorner(line, *t.c, scale, '\n');
            out.Line(line);
            out.Wrote();
            if (!out.Ok())
                break;
        }
    }
    return FinishWrite(model, out);
}
} // namespace

namespace
{
// The writer's view of one write.
struct CRawWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteRaw(FILE* out, double scale);
    int WriteTpoly(FILE* out, double scale);
};
} // namespace

int CRawWrite::WriteRaw(FILE* out, double scale)
{
    return WriteTriangles(*this, out, scale, CTriangleLayout::Raw);
}

WriteResult WriteRaw(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CRawWrite write(model, target, options, messages);
    // A value other than 1 from the write is reported as a failure.
    return write.Result(write.WriteRaw(target.out, options.scale) == 1);
}

int CRawWrite::WriteTpoly(FILE* out, double scale)
{
    return WriteTriangles(*this, out, scale, CTriangleLayout::Tpoly);
}

WriteResult WriteTpoly(const C3dModel& model, const WriteTarget& target,
                       const WriteOptions& options, Messages& messages)
{
    CRawWrite write(model, target, options, messages);
    return write.Result(write.WriteTpoly(target.out, options.scale) == 1);
}
