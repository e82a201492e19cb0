/*
 * Writes the exported groups as text, each as a named triangle mesh with a vertex list and a face
 * list. A group's fan triangles are first added to a scratch model, and both lists are printed
 * from that merged copy rather than from the source. The scratch model is cleared after each
 * group, so vertex and face numbers are local to their object. The sink carries any write failure
 * to the end, where the result is made.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"
#include "model/NumberText.h"

namespace
{
// Swallows every message. ShowsStatus answers false so that a caller that asks first can skip
// formatting the text.
class CQuietMessages : public Messages
{
public:
    void Status(const char*) override {}
    void Error(const char*) override {}
    void Info(const char*) override {}
    bool ShowsStatus() const override { return false; }
};

// The scratch model that merges each group's corners; nothing it reports reaches the user.
class CQuietModel : public C3dModel
{
public:
    // Set in the body because the base class is constructed before m_quiet; here the member
    // exists.
    CQuietModel() { SetMessages(&m_quiet); }

private:
    CQuietMessages m_quiet;
};

// The group must belong to `mesh`: its polygons index the vertices of that model, and the material
// name is made from its colour and texture.
void WriteObject(CWriteSink& out, const C3dModel& mesh, const C3dGroup& group, double scale)
{
    // The header states the face count before any face is written, so it is summed first. A
    // polygon of n corners gives n - 2 triangles: a quad adds 2, as the loop from k = 2 writes.
    long faces = 0;
    for (const C3dPolygon& polygon : Polygons(group))
        faces += polygon.GetCount() - 2;
    out.Print("Tri-mesh, Vertices: %ld Faces: %ld\n", static_cast<long>(mesh.m_vertices.GetSize()),
              faces);
    out.Text("Vertex List:\n");
    CLineBuffer line;
    for (int i = 0; i < mesh.m_vertices.GetSize(); ++i)
    {
        const C3dVertex* v = mesh.m_vertices.GetAt(i);
        if (!v)
            continue;
        line.Clear();
        line.Text("Vertex ");
        line.Int(i);
        line.Text(": X: ");
        line.Fixed(v->x * scale);
        line.Text(" Y: ");
        line.Fixed(v->y * scale);
        line.Text(" Z: ");
        line.Fixed(v->z * scale);
        line.Char('\n');
        out.Line(line);
    }
    out.Text("Face list:\n");
    long face = 0;
    const char* color = GroupColor(group).name;
    const char* texture = GroupTexture(group);
    for (const C3dPolygon& polygon : Polygons(group))
    {
        for (int k = 2; k < polygon.GetCount(); ++k)
        {
            line.Clear();
            line.Text("Face ");
            line.Int(face++);
            line.Text(": A: ");
            // Polygon indices start at 1 and the vertex list at 0. A quad with indices 1, 2, 3, 4
            // becomes the faces 0 1 2 and 0 2 3.
            line.Int(polygon.GetVertexIndex(0) - 1);
            line.Text(" B: ");
            line.Int(polygon.GetVertexIndex(k - 1) - 1);
            line.Text(" C: ");
            line.Int(polygon.GetVertexIndex(k) - 1);
            line.Text(" Mtl:");
            line.Text(color);
            line.Char('_');
            line.Text(texture);
            line.Char('\n');
            out.Line(line);
            out.Wrote();
        }
        // Checked once for each polygon: after a failed write the remaining faces are not
        // formatted.
        if (!out.Ok())
            break;
    }
}
} // namespace

namespace
{
// The writer's view of one write.
struct CAscWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteAsc(FILE* file, double scale);
};
} // namespace

int CAscWrite::WriteAsc(FILE* file, double scale)
{
    CWriteSink out(file);
    CQuietModel mesh;
    BeginWait();
    StatusMessage("Saving Polygons");
    for (int g = 0; g < m_groups.GetSize(); ++g)
    {
        const C3dGroup* group = m_groups.GetAt(g);
        if (!IsExported(group))
            continue;
        // The scratch group needs the source's colour and texture as well as its name, since
        // WriteObject reads them from the scratch group.
        mesh.SetGroup(group->m_name.c_str(), group->m_colorIndex, group->m_textureIndex);
        StatusMessage("Saving Group %s", group->m_name.c_str());
        out.Print("Named object: \"%s\"\n", group->m_name.c_str());
        // Equal corners merge into one vertex and degenerate triangles drop out.
        for (const C3dFan& t : FanTriangles(*group))
            mesh.AddTriangle(*t.a, *t.b, *t.c);
        // The merged group is passed, not the source one, whose indices count through the whole
        // model's vertices.
        if (const C3dGroup* current = mesh.m_currentGroup)
            WriteObject(out, mesh, *current, scale);
        mesh.Clear(true); // numbering restarts at 0 for every object
    }
    return FinishWrite(*this, out);
}

WriteResult WriteAsc(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    CAscWrite write(model, target, options, messages);
    // Only a return of exactly 1 counts as success.
    return write.Result(write.WriteAsc(target.out, options.scale) == 1);
}
