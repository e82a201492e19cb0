#include "importers/LineReader.h"
#include "model/C3dModel.h"
#include "model/NumberText.h"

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
} // namespace

int C3dModel::ReadRaw(FILE* in)
{
    BeginWait();
    Clear(true);
    const short red = FindColorIndex("Red");
    const short shiny = FindTextureIndex("Shiny");
    SetGroup("Red", red, shiny);

    CLineReader line(in, &m_place);
    // Once memory ran out nothing more can be added: the rest of the file is not read.
    while (!m_outOfMemory && line.Next())
    {
        const char* p = SkipBlanks(line.Text());
        if (IsDecimalDigit(*p) || *p == '-')
        {
            float v[9];
            if (ScanFloats(p, v, 9) != 9)
                continue; // skipped without the status check
            AddTriangle({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
        }
        else
        {
            SetGroup(GroupName(p).c_str(), red, shiny);
        }
        if (line.IsStatusLine())
            StatusMessage("Reading Line# %ld", line.Number());
    }
    ReleaseVertexHash();
    FinishRead();
    return 1;
}

int C3dModel::ReadTpoly(FILE* in)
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
