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
#include <string>
#include <vector>

namespace
{
// The reader's view of one read.
struct CObjRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadObj(FILE* in, const char* path);
};
} // namespace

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
    auto lines = std::make_unique<obj::CObjRunReader>(in, materials);
    obj::CObjMaterials objMaterials(*this, path);
    C3dGroup* plain = nullptr; // the group of the last group line, for faces without material
    std::vector<int> corners;
    std::vector<int> refused; // numbers of the vertices that are not finite, in order
    long lineNo = 0;
    auto nextLine = [&]
    {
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
        if (!materials && (kind == obj::Kind::Library || kind == obj::Kind::Material))
            kind = obj::Kind::Ignored;
        switch (kind)
        {
        case obj::Kind::Group:
        {
            const std::string name = CleanGroupName(rest);
            plain = SetGroup(name.c_str(), FindColorIndex("Red"), FindTextureIndex("Shiny"));
            objMaterials.SetGroupName(name);
            break;
        }
        case obj::Kind::Normal:
            m_currentGroup = plain;
            SmoothCurrentGroup();
            if (plain)
                objMaterials.Smooth();
            break;
        case obj::Kind::Library:
            objMaterials.ReadLibraries(rest, lineNo);
            break;
        case obj::Kind::Material:
            objMaterials.Use(rest);
            break;
        case obj::Kind::Ignored:
            if ((text[0] == 'p' || text[0] == 'l') && keywordEnd == text + 1)
                m_emptyReason = "only points and lines";
            break;
        case obj::Kind::Vertex:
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
            const std::uint32_t word = *r++;
            const std::uint32_t count = word >> obj::kKindBits;
            switch (static_cast<obj::Record>(word & obj::kKindMask))
            {
            case obj::kSkip:
                for (std::uint32_t k = 0; k < count; ++k)
                    nextLine();
                break;
            case obj::kNormal:
                nextLine();
                readLine("vn");
                break;
            case obj::kPoints:
                nextLine();
                readLine("p");
                break;
            case obj::kText:
            {
                nextLine();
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
                    objMaterials.SetVertexColor(m_vertices.GetSize() - 1, rgb);
                }
                break;
            }
            case obj::kFace:
            case obj::kLongFace:
            {
                nextLine();
                std::uint64_t n = count;
                if ((word & obj::kKindMask) == obj::kLongFace)
                {
                    n = obj::GetWide(r);
                    r += 2;
                }
                const long vertexCount = m_vertices.GetSize();
                if (!plain)
                    plain = SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));
                corners.resize(static_cast<std::size_t>(n));
                for (std::size_t k = 0; k < n; ++k)
                {
                    const long code = static_cast<std::int32_t>(r[k]);
                    const long c = code < 0 ? vertexCount + 1 + code : code;
                    if (c < 1 || c > vertexCount)
                    {
                        ErrorMessage("Bad face value, line %d", static_cast<int>(lineNo));
                        return false;
                    }
                    corners[k] = static_cast<int>(c);
                }
                r += n;
                if (!refused.empty() &&
                    std::any_of(corners.begin(), corners.end(),
                                [&](int c)
                                { return std::binary_search(refused.begin(), refused.end(), c); }))
                {
                    LeftOutPolygon();
                    break;
                }
                C3dGroup* group = materials ? objMaterials.GroupFor(corners) : nullptr;
                m_currentGroup = group ? group : plain;
                if (m_currentGroup && (m_currentGroup->m_polygons.GetSize() &
                                       (CPagedArray<C3dPolygon>::kBlockSize - 1)) == 0)
                {
                    CPagedArray<C3dPolygon>::Block block = lines->TakeBlock();
                    m_currentGroup->m_polygons.Adopt(block);
                }
                AddFace(*this, corners);
                break;
            }
            }
        }
        return true;
    };

    while (const obj::CObjRun* run = lines->Next())
        if (!build(*run))
            return reject();
    lines.reset();             // the other threads end here
    m_place.line = lineNo + 1; // where a missing line would be
    objMaterials.NameGroups();
    m_currentGroup = plain;
    FinishRead();
    return 1;
}

ReadResult ReadObj(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CObjRead read(model, options, messages);
    read.ReadObj(input.in, input.path);
    return read.Result();
}
