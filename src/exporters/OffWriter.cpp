/*
 * Writes a model's exported groups as OFF text in two passes over their polygons. The first
 * numbers the vertices in use, counts the faces and finds whether the groups differ in colour,
 * because the counts precede the data in the file. The second writes the faces through those
 * numbers, so both passes must accept the same corners and polygons or the header would disagree
 * with the body.
 */
#include "exporters/ExportWalk.h"
#include "exporters/WriteContext.h"
#include "exporters/WriteSink.h"
#include "exporters/WriterText.h"
#include "exporters/Writers.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Clamps to 0..1 before scaling, so the result stays within 0..255; 0.5 gives 127.5, which rounds
// to 128.
unsigned Channel(float v)
{
    const float c = v < 0 ? 0 : v > 1 ? 1 : v;
    return static_cast<unsigned>(std::lround(c * 255.0f));
}

void AppendNumber(std::string& text, float v)
{
    // A float's shortest form needs at most 15 characters, sign and exponent included, so the
    // conversion cannot run out of room.
    char digits[32];
    v += 0.0f;                                                            // no "-0"
    const auto result = std::to_chars(digits, digits + sizeof digits, v); // shortest exact form
    text.append(digits, result.ptr);
}

void AppendInt(std::string& text, unsigned long v)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, v);
    text.append(digits, result.ptr);
}

// The writer's view of one write.
struct COffWrite : CWriteContext
{
    using CWriteContext::CWriteContext;
    int WriteOff(FILE* file, double scale);
};
} // namespace

// The model's vertices that exported polygons use, each once, numbered in the order of first
// use; its polygons as they are. Faces carry their group's colour (0..255) only where the groups
// differ in colour, so that a one-colour model stays the plain form every reader takes.
int COffWrite::WriteOff(FILE* file, double scale)
{
    CWriteSink out(file);
    BeginWait();
    StatusMessage("Saving Polygons");
    NoteUnkeptAttributes(*this, "OFF");
    std::vector<const C3dGroup*> groups;
    for (int g = 0; g < m_groups.GetSize(); ++g)
        if (const C3dGroup* group = m_groups.GetAt(g); IsExported(group))
            groups.push_back(group);
    // Written number of each model vertex, -1 while unused; the inverse of order, so
    // order[number[v]] == v for a numbered v.
    std::vector<int> number(static_cast<std::size_t>(m_vertices.GetSize()), -1);
    std::vector<int> order; // model vertex (0-based) of each written one
    std::size_t faces = 0;
    bool colored = false;
    for (const C3dGroup* group : groups)
    {
        // Compares which colour object the groups refer to, not its channel values.
        colored = colored || &GroupColor(*group) != &GroupColor(*groups.front());
        for (const C3dPolygon& polygon : Polygons(*group))
        {
            int corners = 0;
            for (int k = 0; k < polygon.GetCount(); ++k)
                if (const int v = polygon.GetVertexIndex(k); v > 0 && v <= m_vertices.GetSize())
                {
                    ++corners;
                    if (number[static_cast<std::size_t>(v - 1)] < 0)
                    {
                        number[static_cast<std::size_t>(v - 1)] = static_cast<int>(order.size());
                        order.push_back(v - 1);
                    }
                }
            faces += corners >= 3 ? 1 : 0;
        }
    }
    std::string block = "OFF\n";
    AppendInt(block, order.size());
    block += ' ';
    AppendInt(block, faces);
    block += " 0\n";
    auto flush = [&](bool always)
    {
        if (always || block.size() >= 65536)
        {
            out.Bytes(block.data(), block.size());
            block.clear();
        }
    };
    for (const int v : order)
    {
        const C3dVertex& p = *m_vertices.GetAt(v);
        // Scaled in double and then narrowed, so the digits written are the shortest for the final
        // float.
        AppendNumber(block, static_cast<float>(p.x * scale));
        block += ' ';
        AppendNumber(block, static_cast<float>(p.y * scale));
        block += ' ';
        AppendNumber(block, static_cast<float>(p.z * scale));
        block += '\n';
        flush(false);
    }
    std::vector<int> corners;
    for (const C3dGroup* group : groups)
    {
        const NamedColor& c = GroupColor(*group);
        for (const C3dPolygon& polygon : Polygons(*group))
        {
            if (!out.Ok())
                break;
            corners.clear();
            for (int k = 0; k < polygon.GetCount(); ++k)
                if (const int v = polygon.GetVertexIndex(k); v > 0 && v <= m_vertices.GetSize())
                    corners.push_back(number[static_cast<std::size_t>(v - 1)]);
            if (corners.size() < 3)
                continue;
            out.Wrote();
            AppendInt(block, corners.size());
            for (const int k : corners)
            {
                block += ' ';
                AppendInt(block, static_cast<unsigned long>(k));
            }
            // Colour follows the indices on the face's line: a triangle in pure red reads "3 0 1 2
            // 255 0 0".
            if (colored)
                for (const float channel : {c.red, c.green, c.blue})
                {
                    block += ' ';
                    AppendInt(block, Channel(channel));
                }
            block += '\n';
            flush(false);
        }
    }
    // Sends what is left below the 64 KiB threshold, which for a small model is the whole file.
    flush(true);
    return FinishWrite(*this, out);
}

WriteResult WriteOff(const C3dModel& model, const WriteTarget& target, const WriteOptions& options,
                     Messages& messages)
{
    COffWrite write(model, target, options, messages);
    return write.Result(write.WriteOff(target.out, options.scale) == 1);
}
