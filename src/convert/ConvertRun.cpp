#include "convert/ConvertRun.h"

#include "document/CMeshwrightDoc.h"
#include "document/UserInterface.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
// Messages go to standard error; nothing waits for an answer.
class CConsoleUi : public CUserInterface
{
public:
    explicit CConsoleUi(bool verbose) : m_verbose(verbose) {}
    void SetStatusText(const char* text) override
    {
        if (m_verbose)
            std::fprintf(stderr, "%s: %s\n", kProgram, text);
    }
    void ShowError(const char*) override {} // the document has written its line already
    void ShowInfo(const char*) override {}
    bool AskFileName(bool, const char*, unsigned, const char*, std::string&) override
    {
        return false;
    }
    CAnswer AskSaveChanges(const std::string&) override { return kNo; }

private:
    bool m_verbose;
};

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::string LastThreeLower(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}
} // namespace

int RunConversion(const CConvertOptions& o)
{

    if (!CMeshwrightDoc::FindReader(o.input.c_str()))
        return UsageError("%s: Unsupported file type of %s", o.input.c_str(),
                          LastThreeLower(o.input).c_str());
    const CWriterRow* writer = nullptr;
    if (!o.output.empty())
    {
        writer = o.as.empty() ? CMeshwrightDoc::FindWriterByName(LastThreeLower(o.output).c_str())
                              : CMeshwrightDoc::FindWriterByName(o.as.c_str());
        if (!writer)
            return UsageError("%s: cannot tell the output format; end the name with one of "
                              "pov, inc, dxf, asc, nff, psb, raw, tpo, obj, stl, ply, or use --as",
                              o.output.c_str());
        if (SameFile(o.input, o.output))
            return UsageError("%s: OUTPUT is INPUT; the input file is never overwritten",
                              o.output.c_str());
    }

    CConsoleUi ui(o.verbose);
    CMeshwrightDoc::SetProgramName(kProgram);
    CMeshwrightDoc doc;
    doc.SetUserInterface(&ui);
    if (o.noExtrude)
        doc.m_extrude2dPolylines = 0;
    if (o.haveAmount)
        doc.m_extrusionAmount = o.amount;
    if (o.haveAngle)
        doc.m_smoothingAngle = o.angle;
    if (o.reverseNormals)
        doc.m_normalsInOrder = 0;

    if (!doc.OnOpenDocument(o.input.c_str()))
        return 1;
    const bool readFailed = doc.ErrorCount() > 0;

    if (o.haveRotate)
    {
        if (o.rotate[0] != 0)
            doc.RotateX(o.rotate[0], false);
        if (o.rotate[1] != 0)
            doc.RotateY(o.rotate[1], false);
        if (o.rotate[2] != 0)
            doc.RotateZ(o.rotate[2], false);
    }
    for (char axis : o.mirrors)
    {
        if (axis == 'x')
            doc.MirrorX(true);
        else if (axis == 'y')
            doc.MirrorY(true);
        else
            doc.MirrorZ(true);
    }
    if (o.smoothAll)
        for (int g = 0; g < doc.m_groups.GetSize(); ++g)
            if (C3dGroup* group = doc.m_groups.GetAt(g))
                group->m_smooth = 1;
    if (o.haveScale)
        doc.m_outputScale = o.scale;
    if (o.noRawGroups)
        doc.m_rawGroups = 0;
    if (o.sky >= 0)
        doc.m_skyType = static_cast<short>(o.sky);
    if (o.floor >= 0)
    {
        doc.m_floorType = static_cast<short>(o.floor);
        float offset = o.floorOffset;
        if (!o.haveFloorOffset)
        {
            doc.ComputeRange(); // the lowest point, in output units
            offset = doc.m_minY * doc.m_outputScale;
        }
        doc.m_floorOffset = offset / doc.m_outputScale;
    }
    else if (o.haveFloorOffset)
        doc.m_floorOffset = o.floorOffset / doc.m_outputScale;

    if (o.info)
        std::printf("%s\n", doc.InformationText().c_str());

    if (readFailed && !o.partial)
    {
        if (!o.output.empty())
            std::fprintf(stderr,
                         "%s: %s: not written because reading reported an error "
                         "(--partial writes what was read)\n",
                         kProgram, o.output.c_str());
        return 1;
    }
    if (writer)
    {
        const int before = doc.ErrorCount();
        if (!doc.SaveWith(o.output.c_str(), *writer, true) || doc.ErrorCount() > before)
            return 1;
    }
    return readFailed ? 1 : 0;
}

int ConvertMain(int argc, char** argv)
{
    CConvertOptions o;
    if (const int status = ParseArguments(argc, argv, o))
        return status == kOptionsDone ? 0 : status;
    return RunConversion(o);
}
