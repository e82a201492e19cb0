#include "importers/LineReader.h"
#include "importers/ReadContext.h"
#include "importers/Readers.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int kNameLength = 79; // a group name fits an 80-byte buffer

// The name of a group-name line that starts at p (white space already skipped).
std::string GroupName(const char* p)
{
    const char* end;
    if (*p == '"')
    {
        ++p; // without a closing quote the name runs to the end of the line, line end included
        end = std::strchr(p, '"');
        if (!end)
            end = p + std::strlen(p);
    }
    else
    {
        end = p;
        while (*end && !IsBlank(*end))
            ++end;
    }
    const std::size_t length = static_cast<std::size_t>(end - p);
    return std::string(p, length < kNameLength ? length : kNameLength);
}

// The numbers at the start of the text, one after another as sscanf "%f" takes each, up to
// `most` of them.
int CountFloats(const char* p, float* values, int most)
{
    int n = 0;
    while (n < most)
    {
        if (!TakeFloat(p, values[n]))
        {
            if (*SkipBlanks(p) == '\0')
                break; // the line's end, which scanf would not read either
            int used = 0;
            if (std::sscanf(p, "%f%n", &values[n], &used) != 1)
                break;
            p += used;
        }
        ++n;
    }
    return n;
}
} // namespace

namespace
{
// The reader's view of one read.
struct CRawRead : CReadContext
{
    using CReadContext::CReadContext;
    int ReadRaw(FILE* in);
    int ReadTpoly(FILE* in);
};
} // namespace

int CRawRead::ReadRaw(FILE* in)
{
    BeginWait();
    Clear(true);
    const short red = FindColorIndex("Red");
    const short shiny = FindTextureIndex("Shiny");
    SetGroup("Red", red, shiny);

    // A line of twelve numbers is a colour and a triangle; before any group-name line the
    // colour picks the group, named after the nearest colour.
    C3dGroup* plain = m_currentGroup;
    bool named = false;
    CLineReader line(in, &m_place);
    // Once memory ran out nothing more can be added: the rest of the file is not read.
    while (!m_outOfMemory && line.Next())
    {
        const char* p = SkipBlanks(line.Text());
        if (IsDecimalDigit(*p) || *p == '-')
        {
            float v[13];
            const float* corners = v;
            // The first nine numbers are what "%f" nine times reads: the line is read once.
            const int count = CountFloats(p, v, 13);
            if (count == 12)
            {
                corners = v + 3;
                if (!named)
                    SetGroup(nullptr, NearestColorIndex(v[0], v[1], v[2]), shiny);
            }
            else
            {
                if (count < 9)
                    continue; // skipped without the status check
                m_currentGroup = plain;
            }
            AddTriangle({corners[0], corners[1], corners[2]}, {corners[3], corners[4], corners[5]},
                        {corners[6], corners[7], corners[8]});
        }
        else
        {
            plain = SetGroup(GroupName(p).c_str(), red, shiny);
            named = true;
        }
        if (line.IsStatusLine())
            StatusMessage("Reading Line# %ld", line.Number());
    }
    ReleaseVertexHash();
    FinishRead();
    return 1;
}

ReadResult ReadRaw(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                   Messages& messages)
{
    CRawRead read(model, options, messages);
    read.ReadRaw(input.in);
    return read.Result();
}

int CRawRead::ReadTpoly(FILE* in)
{
    long item = 1;
    C3dPoint p1, p2, p3;
    BeginWait();
    Clear(true);
    SetGroup("Red", FindColorIndex("Red"), FindTextureIndex("Shiny"));

    auto countItem = [&]
    {
        ++item;
        if (item % 100 == 0)
            StatusMessage("Reading Line# %ld", item);
    };
    // TPOLY has no line structure: a count and its nine numbers may share a line.
    while (!m_outOfMemory && !std::feof(in))
    {
        int count = 0;
        const int got = std::fscanf(in, "%d", &count);
        countItem();
        if (got != 1 || count != 3)
            break;
        for (C3dPoint* p : {&p1, &p2, &p3})
        {
            // A coordinate that cannot be read keeps its previous value.
            (void)std::fscanf(in, "%f %f %f", &p->x, &p->y, &p->z);
            countItem();
        }
        AddTriangle(p1, p2, p3);
    }
    ReleaseVertexHash();
    FinishRead();
    return 1;
}

ReadResult ReadTpoly(C3dModel& model, const ReadInput& input, const ReadOptions& options,
                     Messages& messages)
{
    CRawRead read(model, options, messages);
    read.ReadTpoly(input.in);
    return read.Result();
}
