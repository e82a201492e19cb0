/*
 * Prepares a POV-Ray render and reads its progress; starting the program is left to the caller. A
 * private temporary folder supplies the scene and picture paths, the model is written to the scene
 * path through the "pov" writer, and the argument list names both paths. The functions share no
 * state, so the folder object must outlive the render that uses its paths.
 */
#include "document/PovrayRender.h"

#include "document/CMeshwrightDoc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
// Where Debian puts the include files the floors and skies use.
constexpr const char* kPovrayIncludes = "/usr/share/povray-3.7/include";
} // namespace

CRenderFolder::CRenderFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meshwright-render-XXXXXX";
    // mkdtemp fills in the X's within the string itself; m_path is set only on success, so an
    // empty path means there is nothing to remove.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

CRenderFolder::~CRenderFolder()
{
    Remove();
}

void CRenderFolder::Remove()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    // Clearing the path makes a second call, such as the destructor's after an explicit Remove, do
    // nothing.
    m_path.clear();
}

bool WriteRenderScene(CMeshwrightDoc& doc, const std::string& scenePath, const CPovView* view)
{
    WriteOptions options = doc.m_writeOptions;
    // Changes only the local copy, so the document's own write options keep their scale.
    options.scale = static_cast<double>(doc.Model().m_outputScale);
    return WriteRenderScene(doc.Model(), options, doc, scenePath, view);
}

bool WriteRenderScene(C3dModel& model, WriteOptions options, Messages& messages,
                      const std::string& scenePath, const CPovView* view)
{
    const CWriterRow* writer = FindWriterByName("pov");
    std::FILE* out = writer ? std::fopen(scenePath.c_str(), "w") : nullptr;
    if (!out)
    {
        messages.ErrorMessage("Couldn't open file %s: %s", scenePath.c_str(), std::strerror(errno));
        return false;
    }
    options.povView = view;
    const bool written = !WriteModelStream(model, *writer, out, nullptr, options, messages).failed;
    // Closed even after a failed write; buffered text may reach the disk only here, so a full disk
    // can first show now.
    const bool closed = std::fclose(out) == 0;
    if (written && !closed)
        messages.ErrorMessage("Write Error: Out of Disk Space?");
    return written && closed;
}

std::vector<std::string> PovrayArguments(const std::string& scene, const std::string& picture,
                                         int width, int height)
{
    std::vector<std::string> args = {"+MV2.2",
                                     "-D",
                                     "+A0.3",
                                     "+W" + std::to_string(width),
                                     "+H" + std::to_string(height),
                                     "+FN",
                                     "+I" + scene,
                                     "+O" + picture};
    std::error_code ignored;
    // Without this folder the +L argument is left out; the error_code form keeps a failed lookup
    // from throwing.
    if (std::filesystem::is_directory(kPovrayIncludes, ignored))
        args.push_back(std::string("+L") + kPovrayIncludes);
    return args;
}

bool ParseRenderedLine(const std::string& piece, long& rendered, long& total)
{
    const std::size_t at = piece.find("Rendered ");
    if (at == std::string::npos)
        return false;
    long n = 0, m = 0;
    // "Rendered 1200 of 76800 pixels" gives 1200 and 76800. A total of zero or less is refused,
    // and the caller's values stay untouched on failure.
    if (std::sscanf(piece.c_str() + at, "Rendered %ld of %ld pixels", &n, &m) != 2 || m <= 0)
        return false;
    rendered = n;
    total = m;
    return true;
}
