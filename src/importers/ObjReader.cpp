/*
 * Builds a model from an OBJ file whose lines CObjRunReader has already turned into compact
 * records. ReadObj takes the runs in order and decodes their records into vertices, corner data
 * and faces, while group, library and material lines are read from their text. CObjMaterials
 * chooses the group of a face, and the plain group takes the face where it offers none. Numbers in
 * a face are resolved against what has been read so far, so records must be handled in file order.
 * A failure inside a run ends the read and clears the model.
 */
#include "importers/FaceTriangles.h"
#include "importers/GroupName.h"
#include "importers/ObjMaterials.h"
#include "importers/ObjRuns.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "model/C3dModel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// The reader's view of one read.
struct CObjRead : CReadContext
{
    using CReadContext::CReadContext;
    // Gives 1 when the file was read and -1 when it was rejected.
    int ReadObj(FILE* in, const char* path);
    // A vertex's colour (0 to 1, sRGB as OBJ files have them) as a corner colour of the
    // model's, for the corners that name it; `vertex` is 1-based. False when memory ran out.
    bool ColorVertex(std::vector<int>& colorOf, int vertex, const float (&rgb)[3]);
};
} // namespace

bool CObjRead::ColorVertex(std::vector<int>& colorOf, int vertex, const float (&rgb)[3])
{
    auto linear = [](float c) { return static_cast<float>(SrgbToLinear(c)); };
    // The reference is 0 when the colour could not be added, which leaves 0 free to mean "no
    // colour" in colorOf.
    const int ref = m_model.AddCornerColor({linear(rgb[0]), linear(rgb[1]), linear(rgb[2]), 1});
    if (!ref)
        return false;
    try
    {
        // Vertices must come in rising order, since a smaller number would cut off later entries.
        // Uncoloured vertices passed over get 0: if vertex 5 is the first with a colour, entries 1
        // to 4 are 0.
        colorOf.resize(static_cast<std::size_t>(vertex), 0);
    }
    catch (const std::bad_alloc&)
    {
        ReportOutOfMemory("vertex colours");
        return false;
    }
    colorOf[static_cast<std::size_t>(vertex) - 1] = ref;
    return true;
}

// The model built from the records of the runs, in file order; the lines that are neither
// vertex nor face are read here from their text.
int CObjRead::ReadObj(FILE* in, const char* path)
{
    BeginWait();
    Clear(true);
    auto reject = [this]
    {
        EndWait();
        Clear(true);
        return -1; // nothing of the file survives
    };

    const bool materials = m_objMaterials != 0;
    const bool attributes = m_options.attributes != 0;
    // Held by pointer so that it can be destroyed before the model is finished, not at the end of
    // the function.
    auto lines = std::make_unique<obj::CObjRunReader>(in, materials, attributes);
    obj::CObjMaterials objMaterials(*this, path);
    C3dGroup* plain = nullptr; // the group of the last group line, for faces without material
    std::vector<int> corners;
    std::vector<int> refused; // numbers of the vertices that are not finite, in order
    // Corner data: each vertex's colour (a reference, 0 for none; empty while no vertex has
    // one), and the references of a face's corners, by kind.
    std::vector<int> colorOf;
    std::vector<int> cornerRefs[kCornerDataKinds];
    bool pastData = false; // a face named texture coordinates or a normal the file lacks
    long lineNo = 0;
    auto nextLine = [&]
    {
        // m_place.line moves with lineNo so that messages raised elsewhere during this line carry
        // its number.
        m_place.line = ++lineNo;
        if (lineNo % 100 == 0)
            StatusMessage("Reading Line# %ld", lineNo);
    };
    // One line of any kind but vertex and face, from its text.
    auto readLine = [&](const char* text)
    {
        const char* keywordEnd = obj::SkipToSpace(text);
        const char* rest = SkipBlanks(keywordEnd);
        obj::Kind kind = obj::KindOf(text, static_cast<std::size_t>(keywordEnd - text));
        // With materials switched off these lines have no effect, and CObjMaterials never hears of
        // them.
        if (!materials && (kind == obj::Kind::Library || kind == obj::Kind::Material))
            kind = obj::Kind::Ignored;
        switch (kind)
        {
        case obj::Kind::Group:
        {
            const std::string name = CleanGroupName(rest);
            // The plain group is made even if materials later take all the faces of this group
            // line; the name goes to objMaterials too, which builds its own groups from it.
            plain = SetGroup(name.c_str(), FindColorIndex("Red"), FindTextureIndex("Shiny"));
            objMaterials.SetGroupName(name);
            break;
        }
        case obj::Kind::Normal:
            // The last face may have left a material group current. The normal belongs to the
            // group line, so the plain group is made current before it is smoothed.
            m_currentGroup = plain;
            SmoothCurrentGroup();
            if (plain)
                objMaterials.Smooth();
            break;
        case obj::Kind::Library:
            objMaterials.ReadLibraries(rest, lineNo);
            break;
        case obj::Kind::Material:
            objMaterials.Use(rest, lineNo);
            break;
        case obj::Kind::Ignored:
            // The length test keeps out longer keywords that merely begin with one of these
            // letters.
            if ((text[0] == 'p' || text[0] == 'l') && keywordEnd == text + 1)
                m_emptyReason = "only points and lines";
            break;
        case obj::Kind::Vertex:
        case obj::Kind::TexCoord:
        case obj::Kind::Face:
            break; // read from their records
        }
    };
    // The lines of one piece in file order; false when the file is rejected.
    auto build = [&](const obj::CObjRun& run)
    {
        const char* const base = run.text.data();
        const std::uint32_t* r = run.records.data();
        const std::uint32_t* const end = r + run.records.size();
        while (r < end)
        {
            // A record starts with one word: the kind in its low kKindBits, a count above them.
            // The count is a number of lines for kSkip, a number of corners for short faces, and
            // for normals and vertices a flag that more values follow. Each case must move `r`
            // past exactly its own values, or the next word would be misread as a record.
            const std::uint32_t word = *r++;
            const std::uint32_t count = word >> obj::kKindBits;
            switch (static_cast<obj::Record>(word & obj::kKindMask))
            {
            case obj::kSkip:
                // Skipped lines are stepped through one by one so that the line number and the
                // progress message stay right.
                for (std::uint32_t k = 0; k < count; ++k)
                    nextLine();
                break;
            case obj::kNormal:
                nextLine();
                // Sent through readLine for its effect on smoothing; the values themselves come
                // from the record. With a count of 0 there are none, and the line smooths the
                // group without adding a normal.
                readLine("vn");
                if (count)
                {
                    const C3dPoint normal(std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]),
                                          std::bit_cast<float>(r[2]));
                    r += 3;
                    if (!m_model.AddCornerNormal(normal))
                        return false;
                }
                break;
            case obj::kTexCoord:
                nextLine();
                if (!m_model.AddTexCoord({std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1])}))
                    return false;
                r += 2;
                break;
            case obj::kPoints:
                nextLine();
                // Stands for a line of points or lines, whose sole effect is the reason recorded
                // for an empty model.
                readLine("p");
                break;
            case obj::kText:
            {
                nextLine();
                // Two wide numbers, each of two words, give the offset and the length of the line
                // within the run's text.
                const std::string line =
                    obj::JoinedLine(base + obj::GetWide(r), obj::GetWide(r + 2));
                r += 4;
                readLine(line.c_str());
                break;
            }
            case obj::kBadVertex:
                nextLine();
                ErrorMessage("Syntax error line %ld", lineNo);
                return false;
            case obj::kVertex:
            {
                nextLine();
                const C3dPoint point(std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]),
                                     std::bit_cast<float>(r[2]));
                r += 3;
                // Without m_partialRead one such vertex rejects the file. Otherwise a placeholder
                // takes its number, so that later vertices keep the numbers the faces use.
                if (!IsFinite(point)) [[unlikely]]
                {
                    NonFiniteVertex(m_vertices.GetSize() + 1);
                    if (!m_partialRead)
                        return false;
                    // Kept in the numbering at the origin, named by no face.
                    refused.push_back(m_vertices.GetSize() + 1);
                    if (m_vertices.Add(C3dVertex()) < 0)
                    {
                        ReportOutOfMemory("m_vertices.Add()");
                        return false;
                    }
                    // The colour of a refused vertex is dropped, but its three words must still be
                    // passed over.
                    r += count ? 3 : 0;
                    break;
                }
                if (m_vertices.Add(C3dVertex(point)) < 0)
                {
                    ReportOutOfMemory("m_vertices.Add()");
                    return false;
                }
                if (count)
                {
                    const float rgb[3] = {std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]),
                                          std::bit_cast<float>(r[2])};
                    r += 3;
                    // The vertex is already added, so its 0-based index is the size less one,
                    // while ColorVertex takes the size itself as the 1-based number.
                    objMaterials.SetVertexColor(m_vertices.GetSize() - 1, rgb);
                    if (attributes && !ColorVertex(colorOf, m_vertices.GetSize(), rgb))
                        return false;
                }
                break;
            }
            case obj::kFace:
            case obj::kLongFace:
            case obj::kFullFace:
            {
                nextLine();
                std::uint64_t n = count;
                const bool full = (word & obj::kKindMask) == obj::kFullFace;
                if ((word & obj::kKindMask) == obj::kLongFace)
                {
                    // A long face keeps its corner count in the two words after the first, as it
                    // does not fit beside the kind.
                    n = obj::GetWide(r);
                    r += 2;
                }
                // A full face has three words a corner (vertex, texture coordinate, normal), the
                // others one: a triangle takes nine words or three.
                const std::size_t step = full ? 3 : 1;
                const long vertexCount = m_vertices.GetSize();
                // Faces before any group line need a group as well. objMaterials is not told of
                // this one, so there the material still names the group.
                if (!plain)
                    plain = SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
                corners.resize(static_cast<std::size_t>(n));
                for (std::size_t k = 0; k < n; ++k)
                {
                    const long code = static_cast<std::int32_t>(r[k * step]);
                    // Negative numbers count back from the latest vertex: with 8 read, -1 gives 8
                    // and -8 gives 1. -9 gives 0, which is rejected, as is a plain 0.
                    const long c = code < 0 ? vertexCount + 1 + code : code;
                    if (c < 1 || c > vertexCount)
                    {
                        ErrorMessage("Bad face value, line %d", static_cast<int>(lineNo));
                        return false;
                    }
                    corners[k] = static_cast<int>(c);
                }
                // A null entry means no corner of this face has data of that kind.
                const std::vector<int>* refs[kCornerDataKinds] = {nullptr, nullptr, nullptr};
                if (full)
                {
                    // Texture coordinates and normals by number, as vertices are; a number the
                    // file lacks gives the corner none.
                    const long have[2] = {m_model.m_texCoords.GetSize(),
                                          m_model.m_cornerNormals.GetSize()};
                    for (int kind = 0; kind < 2; ++kind)
                    {
                        std::vector<int>& out = cornerRefs[kind];
                        out.assign(static_cast<std::size_t>(n), 0);
                        bool any = false;
                        for (std::size_t k = 0; k < n; ++k)
                        {
                            // The vertex comes first in each triple, so kind 0 reads the second
                            // word and kind 1 the third. A code of 0 means the corner names
                            // nothing, which is not an error.
                            const long code = static_cast<std::int32_t>(r[k * 3 + 1 + kind]);
                            const long c = code < 0 ? have[kind] + 1 + code : code;
                            // Unlike a bad vertex number this does not reject the file; the corner
                            // keeps 0 and one notice follows at the end.
                            if (code != 0 && (c < 1 || c > have[kind]))
                                pastData = true;
                            else if (code != 0)
                            {
                                out[k] = static_cast<int>(c);
                                any = true;
                            }
                        }
                        if (any)
                            refs[kind] = &out;
                    }
                }
                // Must come before the test for refused vertices, which leaves the case early with
                // `r` already at the next record.
                r += n * step;
                if (!colorOf.empty())
                {
                    std::vector<int>& out = cornerRefs[2];
                    out.assign(static_cast<std::size_t>(n), 0);
                    bool any = false;
                    for (std::size_t k = 0; k < n; ++k)
                        if (static_cast<std::size_t>(corners[k]) <= colorOf.size())
                        {
                            out[k] = colorOf[static_cast<std::size_t>(corners[k]) - 1];
                            any |= out[k] != 0;
                        }
                    if (any)
                        refs[2] = &out;
                }
                // Tested before a group is asked for, so a face that is left out makes no material
                // group and gives no notice of an undefined material.
                if (!refused.empty() &&
                    std::any_of(corners.begin(), corners.end(),
                                [&](int c)
                                { return std::binary_search(refused.begin(), refused.end(), c); }))
                {
                    LeftOutPolygon();
                    break;
                }
                // Null also covers a material group that could not be made; the face then goes to
                // the plain group.
                C3dGroup* group = materials ? objMaterials.GroupFor(corners) : nullptr;
                m_currentGroup = group ? group : plain;
                // True when the polygon count is a multiple of kBlockSize, 0 included, so that the
                // next polygon begins a block. The mask equals a remainder only if kBlockSize is a
                // power of two. The block is taken from the reader and handed to the group before
                // the face is added.
                if (m_currentGroup && (m_currentGroup->m_polygons.GetSize() &
                                       (CPagedArray<C3dPolygon>::kBlockSize - 1)) == 0)
                {
                    CPagedArray<C3dPolygon>::Block block = lines->TakeBlock();
                    m_currentGroup->m_polygons.Adopt(block);
                }
                if (refs[0] || refs[1] || refs[2])
                    AddFace(*this, corners, refs);
                else
                    AddFace(*this, corners);
                break;
            }
            }
        }
        return true;
    };

    // A null run is the end of the file. The first failing run stops the loop, and reject clears
    // what was built.
    while (const obj::CObjRun* run = lines->Next())
        if (!build(*run))
            return reject();
    lines.reset();             // the other threads end here
    m_place.line = lineNo + 1; // where a missing line would be
    if (pastData)
        InfoMessage("Faces name texture coordinates or normals the file does not have: their "
                    "corners have none");
    // Must follow the last face: a group counts as used by its polygons, and a suffix depends on
    // how many groups share a name.
    objMaterials.NameGroups();
    objMaterials.ReadTextures();
    // The last face may have left a material group current; the read ends with the group of the
    // last group line instead.
    m_currentGroup = plain;
    FinishRead();
    return 1;
}

ReadResult ReadObj(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CObjRead read(model, options, messages);
    // The outcome reaches the caller through Result(), not through the number returned here.
    read.ReadObj(input.in, input.path);
    return read.Result();
}
