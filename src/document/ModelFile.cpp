#include "document/ModelFile.h"

#include "document/SaveFile.h"
#include "importers/TextEncoding.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <vector>

namespace
{
const char* g_programName = "meshwright";

// The writers that keep the coordinates they were written with as they always did: the model's
// centred floats taken back through the file's origin and scale, byte for byte as before.
bool WritesFloatsTakenBack(const CWriterRow& writer)
{
    static const char* const kNames[] = {"pov", "inc", "dxf", "raw", "tpo", "nff", "psb", "asc"};
    for (const char* name : kNames)
        if (std::strcmp(writer.name, name) == 0)
            return true;
    return false;
}

// Moves the vertices to where the file had them for one write, and back to the very same
// floats afterwards. With `exact` and the file's own coordinates kept since the read (no vertex
// moved), those are written; else the model's, taken back through the file's origin and scale.
class CFilePlaceScope
{
public:
    CFilePlaceScope(C3dModel& model, bool active, bool exact) : m_model(model)
    {
        if (!active)
            return;
        const int count = model.m_vertices.GetSize();
        const bool kept =
            exact && model.m_filePoints.size() == static_cast<std::size_t>(count) && count > 0;
        m_saved.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            C3dVertex* v = model.m_vertices.GetAt(i);
            m_saved.push_back(v ? C3dPoint(*v) : C3dPoint());
            if (!v)
                continue;
            *v = C3dVertex(kept ? model.m_filePoints[static_cast<std::size_t>(i)]
                                : C3dPoint(Back(v->x, 0), Back(v->y, 1), Back(v->z, 2)));
        }
        m_active = true;
    }
    ~CFilePlaceScope()
    {
        for (std::size_t i = 0; m_active && i < m_saved.size(); ++i)
            if (C3dVertex* v = m_model.m_vertices.GetAt(static_cast<int>(i)))
                *v = C3dVertex(m_saved[i]);
    }
    CFilePlaceScope(const CFilePlaceScope&) = delete;
    CFilePlaceScope& operator=(const CFilePlaceScope&) = delete;
    bool Active() const { return m_active; }

private:
    // A coordinate taken back to the file's frame; what centring's rounding leaves of a zero
    // (a model placed at the origin) is zero again.
    float Back(float value, int axis) const
    {
        const double k = m_model.m_fileScale;
        const double back = value * k + m_model.m_fileOrigin[axis];
        return std::fabs(back) < std::fabs(k) * 1e-6 ? 0.0f : static_cast<float>(back);
    }

    C3dModel& m_model;
    std::vector<C3dPoint> m_saved;
    bool m_active = false;
};
} // namespace

void CLineMessages::SetProgramName(const char* name)
{
    g_programName = name;
}

std::string CLineMessages::Where() const
{
    if (m_place.file.empty())
        return {};
    std::string where = m_place.file;
    if (m_place.line > 0)
        where += ':' + std::to_string(m_place.line);
    return where + ": ";
}

void CLineMessages::Error(const char* text)
{
    std::string line = std::string(g_programName) + ": " + Where() + text;
    if (!m_errorReason.empty())
        line += ": " + m_errorReason;
    if (m_capture)
    {
        m_capture->errors.push_back(line);
        m_capture->errorParts.push_back({m_place.file, m_place.line, text, m_errorReason});
    }
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    m_errorReason.clear();
}

void CLineMessages::Info(const char* text)
{
    if (m_capture)
    {
        m_capture->infos.push_back(text); // the batch prints the file before it
        m_capture->infoFiles.push_back(m_place.file);
    }
    else
        std::fprintf(stderr, "%s: %s%s\n", g_programName, Where().c_str(), text);
}

std::FILE* OpenModelFile(const char* path, const char* mode, Messages& messages)
{
    // fopen takes a folder; its reads then fail, and the readers would see an empty model,
    // or a size past all memory.
    std::error_code ignored;
    const bool folder = std::filesystem::is_directory(path, ignored);
    std::FILE* in = folder ? nullptr : std::fopen(path, mode);
    if (!in)
    {
        messages.m_errorReason = std::strerror(folder ? EISDIR : errno);
        messages.ErrorMessage("Couldn't open file %s", path);
    }
    return in;
}

ReadResult ReadModelStream(C3dModel& model, const CReaderRow& reader, std::FILE* in,
                           const char* path, const ReadOptions& options, Messages& messages)
{
    ReadResult result;
    std::string emptyReason;
    if (reader.clearFirst)
        model.Clear(true);
    model.m_keepFilePoints = options.keepFilePoints;
    if (!in)
    {
        if (FileTextEncoding(path) == CTextEncoding::Utf16)
            emptyReason = "UTF-16 text"; // the reader opens the file and reads it as it is
        result = reader.read(model, {in, path}, options, messages);
    }
    else if (std::strcmp(reader.mode, "rb") == 0)
        result = reader.read(model, {in, path}, options, messages);
    else
    {
        // Text readers see plain text: no byte-order mark, UTF-16 decoded to UTF-8.
        CTextEncoding encoding = CTextEncoding::Plain;
        std::FILE* text = PlainTextStream(in, encoding);
        if (text)
            result = reader.read(model, {text, path}, options, messages);
        else
        {
            model.Clear(true);
            emptyReason =
                encoding == CTextEncoding::Utf16 ? "UTF-16 text" : "the text could not be read";
        }
        if (text && text != in)
            std::fclose(text);
    }
    if (!emptyReason.empty())
        result.emptyReason = emptyReason; // what was found before the reader ran
    // Where the images its materials name are found.
    model.m_sourceFolder = path && std::strcmp(path, "-") != 0
                               ? std::filesystem::path(path).parent_path().string()
                               : std::string();
    // An empty model is no success; a reader that gave up has said why already.
    if (!result.failed && model.PolygonCount() == 0)
    {
        result.failed = true;
        result.why = "no polygons found";
        if (!result.emptyReason.empty())
            result.why += " (" + result.emptyReason + ")";
        messages.ErrorMessage("%s", result.why.c_str());
    }
    return result;
}

WriteResult WriteModelStream(C3dModel& model, const CWriterRow& writer, std::FILE* out,
                             const char* path, const WriteOptions& options, Messages& messages,
                             WriteBeside* beside)
{
    // What a writer's libraries throw is its failure, reported with the file it was writing;
    // the save then keeps the old file and removes its temporary one.
    WriteResult failed{true, {}};
    try
    {
        const CFilePlaceScope placed(model, options.keepPosition != 0,
                                     !WritesFloatsTakenBack(writer));
        WriteOptions placedOptions = options;
        if (placed.Active())
            placedOptions.scale = 1.0; // the file's own units
        return writer.write(model, {out, path ? path : "", beside}, placedOptions, messages);
    }
    catch (const std::bad_alloc&)
    {
        failed.why = "Out of Memory";
    }
    catch (const std::exception& error)
    {
        failed.why = std::string("the ") + writer.name + " writer failed: " + error.what();
    }
    messages.ErrorMessage("%s", failed.why.c_str());
    messages.EndWait();
    return failed;
}

bool SaveModelFile(C3dModel& model, const CWriterRow& writer, const char* path,
                   const WriteOptions& options, Messages& messages, bool reportOpenFailure)
{
    CPlaceScope place(messages.m_place, path);
    CSaveFile file(path);
    std::FILE* out = file.Open();
    if (!out)
    {
        if (reportOpenFailure) // the reason in the text: the user must know what to change
            messages.ErrorMessage("Couldn't open file %s: %s", path, std::strerror(file.Error()));
        return false;
    }
    if (!WriteModelStream(model, writer, out, path, options, messages,
                          file.CanWriteBeside() ? &file : nullptr)
             .failed)
    {
        if (file.Commit())
            return true;
        // The message names the file that failed: the target or one written beside it.
        CPlaceScope failed(messages.m_place,
                           file.FailedName().empty() ? path : file.FailedName().c_str());
        if (file.Error() != 0)
        {
            // The reason in the text: the user must know what to change.
            const std::string why = std::string(": ") + std::strerror(file.Error());
            if (file.FailedInPlacing())
                messages.ErrorMessage(
                    "Couldn't put the saved file in place; nothing was replaced%s", why.c_str());
            else
                messages.ErrorMessage("Write Error: Out of Disk Space?%s", why.c_str());
        }
        else if (file.FailedInPlacing())
            messages.ErrorMessage("Couldn't put the saved file in place; nothing was replaced");
        else
            messages.ErrorMessage("Write Error: Out of Disk Space?");
    }
    file.Cancel(); // the old file stays as it was
    return false;
}

void RemoveNullAndEmptyGroups(C3dModel& model)
{
    for (int i = 0; i < model.m_groups.GetSize();)
    {
        C3dGroup* group = model.m_groups.GetAt(i);
        if (group && group->m_polygons.GetSize() > 0)
        {
            ++i;
            continue;
        }
        if (group == model.m_currentGroup)
            model.m_currentGroup = nullptr;
        delete group;
        model.m_groups.RemoveAt(i, 1);
    }
}
