#include "document/CMeshwrightDoc.h"

#include "document/CommandIds.h"
#include "document/SaveFile.h"
#include "document/UserInterface.h"
#include "importers/TextEncoding.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>

const char* const CMeshwrightDoc::kOpenFilter =
    "3D Studio (*.3ds)|*.3ds|Wavefront 3d (*.obj)|*.obj|Raw 3d (*.raw)|*.raw|DXF 3d  "
    "(*.dxf)|*.dxf|AOFF 3d (*geo)|*.geo|TPoly (*.tpo)|*.tpo|Neutral File Format "
    "(*.nff)|*.nff|STL (*.stl)|*.stl|PLY (*.ply)|*.ply|glTF (*.gltf, *.glb)|*.gltf;*.glb||";
const char* const CMeshwrightDoc::kSaveAsFilter =
    "Povray Pgm (*.pov)|*.pov|Povray Include (*.inc)|*.inc|Wavefront 3d Model "
    "(*.obj)|*.obj|Autocad DXF (*.dxf)|*.dxf|Raw 3d Triangles (*.raw)|*.raw|TPoly "
    "(*.tpo)|*.tpo|Neutral File Format (*.nff)|*.nff|PovSB Modeller (*.psb)|*.psb|STL "
    "(*.stl)|*.stl|PLY (*.ply)|*.ply|glTF (*.gltf)|*.gltf|glTF Binary (*.glb)|*.glb||";

namespace
{
const char* g_programName = "meshwright";

const CFormatCommand kOpenCommands[] = {
    {ID_OPEN_GEO, "AOFF (*.geo)", "AOFF (*.geo)|*.geo||", "Open AOFF (*.geo) files.", "geo"},
    {ID_OPEN_DXF, "AutoCad DXF (*.dxf)", "AutoCad DXF (*.dxf)|*.dxf||",
     "Open AutoCad DXF (*.dxf) files.", "dxf"},
    {ID_OPEN_3DS, "3D Studio (*.3ds)", "3D Studio (*.3ds)|*.3ds||", "", "3ds"},
    {ID_OPEN_NFF, "Neutral File Format (*.nff)", "Neutral File Fmt (*.nff)|*.nff||",
     "Open Neutral File Format (*.nff) files.", "nff"},
    {ID_OPEN_RAW, "RAW (*.raw)", "RAW 3D File (*.raw)|*.raw||", "Open RAW (*.raw) files.", "raw"},
    {ID_OPEN_TPO, "TPOLY (*.tpo)", "TPOLY (*.tpo)|*.tpo||", "Open TPoly Files.", "tpo"},
    {ID_OPEN_OBJ, "Wavefront (*.obj)", "Wavefront (*.obj)|*.obj||", "Open Wavefront (*.obj) files.",
     "obj"},
    {ID_OPEN_STL, "STL (*.stl)", "STL (*.stl)|*.stl||", "Open STL (*.stl) files.", "stl"},
    {ID_OPEN_PLY, "PLY (*.ply)", "PLY (*.ply)|*.ply||", "Open PLY (*.ply) files.", "ply"},
    {ID_OPEN_GLTF, "glTF (*.gltf, *.glb)", "glTF (*.gltf, *.glb)|*.gltf;*.glb||",
     "Open glTF (*.gltf, *.glb) files.", "gltf"},
};

const CFormatCommand kSaveCommands[] = {
    {ID_SAVE_DXF, "AutoCad DXF (*.dxf)", "AutoCad DXF (*.dxf)|*.dxf||", "", "dxf"},
    {ID_SAVE_ASC, "3D Studio (*.asc)", "3D Studio (*.asc)|*.asc||", "", "asc"},
    {ID_SAVE_NFF, "Neutral File Format (*.nff)", "Neutral File Format (*.nff)|*.nff||",
     "Save as Neutral File Format (*.nff) file.", "nff"},
    {ID_SAVE_POV, "Povray V2.2 (*.pov)", "Povray V2.2 (*.pov)|*.pov||",
     "Save as Povray V2.2 (*.pov) file.", "pov"},
    {ID_SAVE_INC, "Povray V2.2 Include (*.inc)", "Povray V2.2 Include (*.inc)|*.inc||",
     "Save as Povray V2.2 include (*.inc) file.", "inc"},
    {ID_SAVE_PSB, "PovSB (*.psb)", "PovSB Modeller (*.psb)|*.psb||", "Save file as a PovSB file.",
     "psb"},
    {ID_SAVE_RAW, "Raw (*.raw)", "RAW 3D (*.raw)|*.raw||", "Save as Raw (*.raw) file.", "raw"},
    {ID_SAVE_TPO, "TPOLY (*.tpo)", "TPOLY (*.tpo)|*.tpo||", "Save as TPOLY (*.tpo) file.", "tpo"},
    {ID_SAVE_OBJ, "Wavefront (*.obj)", "Wavefront (*.obj)|*.obj||", "", "obj"},
    {ID_SAVE_STL, "STL (*.stl)", "STL (*.stl)|*.stl||", "Save as STL (*.stl) file.", "stl"},
    {ID_SAVE_PLY, "PLY (*.ply)", "PLY (*.ply)|*.ply||", "Save as PLY (*.ply) file.", "ply"},
    {ID_SAVE_GLTF, "glTF (*.gltf)", "glTF (*.gltf)|*.gltf||", "Save as glTF (*.gltf) file.",
     "gltf"},
    {ID_SAVE_GLB, "glTF Binary (*.glb)", "glTF Binary (*.glb)|*.glb||",
     "Save as glTF Binary (*.glb) file.", "glb"},
};

constexpr unsigned kOpenFlags = CUserInterface::kHideReadOnly | CUserInterface::kPathMustExist;
constexpr unsigned kSaveFlags = CUserInterface::kHideReadOnly | CUserInterface::kOverwritePrompt |
                                CUserInterface::kPathMustExist;

// Names the file in the messages given while it is opened, read or written.
class CPlaceScope
{
public:
    CPlaceScope(CFilePlace& place, const char* file) : m_place(place), m_saved(place)
    {
        m_place = CFilePlace{file ? file : "", 0};
    }
    ~CPlaceScope() { m_place = m_saved; }
    CPlaceScope(const CPlaceScope&) = delete;
    CPlaceScope& operator=(const CPlaceScope&) = delete;

private:
    CFilePlace& m_place;
    CFilePlace m_saved;
};

bool EndsWith(const char* path, const char* extension)
{
    return EndsWithExtension(path, extension);
}
} // namespace

// ---- reports ----------------------------------------------------------------------------

bool CMeshwrightDoc::ShowsStatus() const
{
    return m_ui && m_ui->ShowsStatus();
}

void CMeshwrightDoc::Status(const char* text)
{
    if (m_ui && m_ui->ShowsStatus())
        m_ui->SetStatusText(text);
}

void CMeshwrightDoc::SetProgramName(const char* name)
{
    g_programName = name;
}

// "FILE:LINE: " of the file being read or written, "FILE: " where no line is known, else "".
std::string CMeshwrightDoc::Where() const
{
    if (m_place.file.empty())
        return {};
    std::string where = m_place.file;
    if (m_place.line > 0)
        where += ':' + std::to_string(m_place.line);
    return where + ": ";
}

// Writes "PROGRAM: FILE:LINE: TEXT" (with the system's reason, if any) to standard error and
// shows the text itself to the user, with the reason too while a file is saved: what to
// change lies there (a full disk, a folder without write permission).
void CMeshwrightDoc::Error(const char* text)
{
    m_reportedAnError = true;
    std::string line = std::string(g_programName) + ": " + Where() + text;
    const std::string why = m_errorReason.empty() ? "" : ": " + m_errorReason;
    line += why;
    if (m_capture)
    {
        m_capture->errors.push_back(line);
        m_capture->errorParts.push_back({m_place.file, m_place.line, text, m_errorReason});
    }
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    m_errorReason.clear();
    if (m_ui)
    {
        const std::string shown = text + (m_saving ? why : std::string());
        m_ui->Noted(true, Where(), shown.c_str());
        m_ui->ShowError(shown.c_str());
    }
}

void CMeshwrightDoc::Info(const char* text)
{
    if (m_capture)
        m_capture->infos.push_back(text); // the batch names the file itself
    else
        std::fprintf(stderr, "%s: %s%s\n", g_programName, Where().c_str(), text);
    if (m_ui)
    {
        m_ui->Noted(false, Where(), text);
        m_ui->ShowInfo(text);
    }
}

void CMeshwrightDoc::BeginWait()
{
    if (m_ui)
        m_ui->BeginWaitCursor();
}

void CMeshwrightDoc::EndWait()
{
    if (m_ui)
        m_ui->EndWaitCursor();
}

// ---- tables -----------------------------------------------------------------------------

const CFormatCommand* CMeshwrightDoc::OpenCommands(int& count)
{
    count = static_cast<int>(std::size(kOpenCommands));
    return kOpenCommands;
}

const CFormatCommand* CMeshwrightDoc::SaveCommands(int& count)
{
    count = static_cast<int>(std::size(kSaveCommands));
    return kSaveCommands;
}

const CFormatCommand* CMeshwrightDoc::FindCommand(int id)
{
    for (const CFormatCommand& command : kOpenCommands)
        if (command.id == id)
            return &command;
    for (const CFormatCommand& command : kSaveCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// ---- open and save ----------------------------------------------------------------------

namespace
{
// Brackets the reading or writing of one file for the user interface.
class CFileWorkScope
{
public:
    CFileWorkScope(CUserInterface* ui, const char* path) : m_ui(ui)
    {
        if (m_ui)
            m_ui->BeginFileWork(path ? path : "");
    }
    ~CFileWorkScope()
    {
        if (m_ui)
            m_ui->EndFileWork();
    }
    CFileWorkScope(const CFileWorkScope&) = delete;
    CFileWorkScope& operator=(const CFileWorkScope&) = delete;

private:
    CUserInterface* m_ui;
};
} // namespace

ReadResult CMeshwrightDoc::ReadWith(const CReaderRow& reader, std::FILE* in, const char* path)
{
    const CFileWorkScope work(m_ui, path);
    // A new model starts without the last one's sky and floor.
    m_writeOptions.skyType = 0;
    m_writeOptions.floorType = 0;
    ReadResult result;
    std::string emptyReason;
    if (reader.clearFirst)
        Clear(true);
    if (!in)
    {
        if (FileTextEncoding(path) == CTextEncoding::Utf16)
            emptyReason = "UTF-16 text"; // the reader opens the file and reads it as it is
        result = reader.read(*this, {in, path}, m_readOptions, *this);
    }
    else if (std::strcmp(reader.mode, "rb") == 0)
        result = reader.read(*this, {in, path}, m_readOptions, *this);
    else
    {
        // Text readers see plain text: no byte-order mark, UTF-16 decoded to UTF-8.
        CTextEncoding encoding = CTextEncoding::Plain;
        std::FILE* text = PlainTextStream(in, encoding);
        if (text)
            result = reader.read(*this, {text, path}, m_readOptions, *this);
        else
        {
            Clear(true);
            emptyReason =
                encoding == CTextEncoding::Utf16 ? "UTF-16 text" : "the text could not be read";
        }
        if (text && text != in)
            std::fclose(text);
    }
    if (!emptyReason.empty())
        result.emptyReason = emptyReason; // what the document found first

    // An empty model is no success; a reader that gave up has said why already.
    if (!result.failed && PolygonCount() == 0)
    {
        result.failed = true;
        result.why = "no polygons found";
        if (!result.emptyReason.empty())
            result.why += " (" + result.emptyReason + ")";
        ErrorMessage("%s", result.why.c_str());
    }
    // What a failed read left is not the file: saving it there would replace the file's data.
    SetSavesInPlace(!result.failed);
    if (!result.failed && path)
        NoteFileMatches(path);
    m_readFormat = reader.extension;
    m_readPath = !result.failed && path ? FullPath(path) : std::string();
    ++m_readCount;
    return result;
}

void CMeshwrightDoc::RemoveNullAndEmptyGroups()
{
    for (int i = 0; i < m_groups.GetSize();)
    {
        C3dGroup* group = m_groups.GetAt(i);
        if (group && group->m_polygons.GetSize() > 0)
        {
            ++i;
            continue;
        }
        if (group == m_currentGroup)
            m_currentGroup = nullptr;
        delete group;
        m_groups.RemoveAt(i, 1);
    }
}

bool CMeshwrightDoc::OpenByName(const char* path, ReadResult* result)
{
    CPlaceScope place(m_place, path);
    const CReaderRow* reader = FindReader(path);
    if (!reader)
    {
        const std::size_t n = path ? std::strlen(path) : 0;
        if (n >= 3)
            ErrorMessage("Unsupported file type of %c%c%c", path[n - 3], path[n - 2], path[n - 1]);
        else
            ErrorMessage("Unsupported file type of %s", path ? path : "");
        return false;
    }
    return OpenWith(*reader, path, result);
}

std::FILE* CMeshwrightDoc::OpenToRead(const char* path, const char* mode)
{
    // fopen takes a folder; its reads then fail, and the readers would see an empty model,
    // or a size past all memory.
    std::error_code ignored;
    const bool folder = std::filesystem::is_directory(path, ignored);
    std::FILE* in = folder ? nullptr : std::fopen(path, mode);
    if (!in)
    {
        m_errorReason = std::strerror(folder ? EISDIR : errno);
        ErrorMessage("Couldn't open file %s", path);
    }
    return in;
}

bool CMeshwrightDoc::OpenWith(const CReaderRow& reader, const char* path, ReadResult* result)
{
    CPlaceScope place(m_place, path);
    std::FILE* in = OpenToRead(path, reader.mode);
    if (!in)
        return false;
    if (m_ui)
        m_ui->ReadingFrom(in);
    ReadResult read = ReadStream(reader, in, path);
    std::fclose(in);
    if (result)
        *result = std::move(read);
    return true;
}

ReadResult CMeshwrightDoc::ReadStream(const CReaderRow& reader, std::FILE* in, const char* path,
                                      const char* name)
{
    if (!name)
        name = path;
    CPlaceScope place(m_place, name);
    ReadResult result = ReadWith(reader, reader.readerOpensFile ? nullptr : in, path);
    RemoveNullAndEmptyGroups();
    SetPathName(name, true);
    return result;
}

namespace
{
// Moves the vertices to where the file had them for one write, and back to the very same
// floats afterwards.
class CFilePlaceScope
{
public:
    CFilePlaceScope(C3dModel& model, bool active) : m_model(model)
    {
        if (!active)
            return;
        const int count = model.m_vertices.GetSize();
        m_saved.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            C3dVertex* v = model.m_vertices.GetAt(i);
            m_saved.push_back(v ? C3dPoint(*v) : C3dPoint());
            if (!v)
                continue;
            *v = C3dVertex(C3dPoint(Back(v->x, 0), Back(v->y, 1), Back(v->z, 2)));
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

WriteResult CMeshwrightDoc::Write(std::FILE* out, const char* path, const CWriterRow& writer,
                                  WriteBeside* beside)
{
    WriteOptions options = m_writeOptions;
    options.scale = static_cast<double>(m_outputScale);
    // What a writer's libraries throw is its failure, reported with the file it was writing;
    // the save then keeps the old file and removes its temporary one.
    WriteResult failed{true, {}};
    try
    {
        const CFilePlaceScope placed(*this, options.keepPosition || m_writeInPlace);
        if (placed.Active())
            options.scale = 1.0; // the file's own units
        return writer.write(*this, {out, path ? path : "", beside}, options, *this);
    }
    catch (const std::bad_alloc&)
    {
        failed.why = "Out of Memory";
    }
    catch (const std::exception& error)
    {
        failed.why = std::string("the ") + writer.name + " writer failed: " + error.what();
    }
    ErrorMessage("%s", failed.why.c_str());
    EndWait();
    return failed;
}

WriteResult CMeshwrightDoc::WriteStream(std::FILE* out, const CWriterRow& writer)
{
    return Write(out, nullptr, writer);
}

bool CMeshwrightDoc::SaveWith(const char* path, const CWriterRow& writer, bool reportOpenFailure)
{
    CPlaceScope place(m_place, path);
    const CFileWorkScope work(m_ui, path);
    const bool wasModified = IsModified();
    // Over the file it was read from, the model goes back in its own place, units and form.
    const bool over = m_saveOverKeepsPlace && !m_readPath.empty() && FullPath(path) == m_readPath;
    const bool text = over && m_readAsText;
    struct CRestore
    {
        CMeshwrightDoc& doc;
        short stl, ply;
        ~CRestore()
        {
            doc.m_writeInPlace = false;
            doc.m_saving = false;
            doc.m_writeOptions.stlAscii = stl;
            doc.m_writeOptions.plyAscii = ply;
        }
    } restore{*this, m_writeOptions.stlAscii, m_writeOptions.plyAscii};
    m_writeInPlace = over;
    m_saving = true;
    if (text)
        m_writeOptions.stlAscii = m_writeOptions.plyAscii = 1;
    CSaveFile file(path);
    std::FILE* out = file.Open();
    if (!out)
    {
        if (reportOpenFailure) // the reason in the text: the user must know what to change
            ErrorMessage("Couldn't open file %s: %s", path, std::strerror(file.Error()));
        return false;
    }
    if (!Write(out, path, writer, file.CanWriteBeside() ? &file : nullptr).failed)
    {
        if (file.Commit())
        {
            SetModifiedFlag(false);
            NoteWritten(path);
            return true;
        }
        // The message names the file that failed: the target or one written beside it.
        CPlaceScope failed(m_place, file.FailedName().empty() ? path : file.FailedName().c_str());
        if (file.Error() != 0)
        {
            // The reason in the text: the user must know what to change.
            const std::string why = std::string(": ") + std::strerror(file.Error());
            if (file.FailedInPlacing())
                ErrorMessage("Couldn't put the saved file in place; nothing was replaced%s",
                             why.c_str());
            else
                ErrorMessage("Write Error: Out of Disk Space?%s", why.c_str());
        }
        else if (file.FailedInPlacing())
            ErrorMessage("Couldn't put the saved file in place; nothing was replaced");
        else
            ErrorMessage("Write Error: Out of Disk Space?");
    }
    file.Cancel();                // the old file stays as it was
    SetModifiedFlag(wasModified); // nothing was saved
    return false;
}

bool CMeshwrightDoc::SaveByName(const char* path)
{
    if (const CWriterRow* writer = FindWriter(path))
        return SaveWith(path, *writer, true);
    CPlaceScope place(m_place, path);
    for (const char* name : WritableFormats())
        if (const CWriterRow& row = *FindWriterByName(name);
            !row.byExtension && EndsWith(path, row.name))
            for (const CFormatCommand& command : kSaveCommands)
                if (std::strcmp(command.format, row.name) == 0)
                {
                    ErrorMessage("%s files are saved only through their own command: use Save As "
                                 "\u25b8 %s or meshwright-convert",
                                 command.menuText, command.menuText);
                    return false;
                }
    std::string names;
    for (const char* name : WritableFormats())
        if (FindWriterByName(name)->byExtension)
            names += std::string(names.empty() ? "" : ", ") + name;
    ErrorMessage("Cannot tell the format to save in from the name: end it with one of %s",
                 names.c_str());
    return false;
}

bool CMeshwrightDoc::OnSaveDocument(const char* path)
{
    const CWriterRow* writer = FindWriter(path);
    if (!writer)
        return OnFileSaveAs(); // saved only when the dialog's choice was written
    return SaveWith(path, *writer, true);
}

void CMeshwrightDoc::OnFileOpen()
{
    std::string path;
    if (m_ui && m_ui->AskFileName(true, kOpenFilter, kOpenFlags, nullptr, path) && SaveModified())
        OnOpenDocument(path.c_str());
}

bool CMeshwrightDoc::OnFileSaveAs()
{
    // Ends when the user cancels or names a file of a known format; OnSaveDocument brings
    // the dialog back for any other name.
    std::string path;
    return m_ui && m_ui->AskFileName(false, kSaveAsFilter, kSaveFlags, nullptr, path) &&
           OnSaveDocument(path.c_str());
}

void CMeshwrightDoc::OpenWithCommand(const CFormatCommand& command)
{
    const CReaderRow* reader = FindReaderByName(command.format);
    std::string path;
    if (!reader || !m_ui || !m_ui->AskFileName(true, command.filter, kOpenFlags, nullptr, path) ||
        !SaveModified())
        return;
    CPlaceScope place(m_place, path.c_str());
    std::FILE* in = OpenToRead(path.c_str(), reader->mode);
    if (!in)
        return;
    SetPathName(path, true);
    if (reader->readerOpensFile)
    {
        std::fclose(in);
        ReadWith(*reader, nullptr, path.c_str()); // reported as it went
        return;
    }
    ReadWith(*reader, in, path.c_str());
    std::fclose(in);
}

void CMeshwrightDoc::SaveWithCommand(const CFormatCommand& command)
{
    const CWriterRow* writer = FindWriterByName(command.format);
    std::string path;
    if (writer && m_ui && m_ui->AskFileName(false, command.filter, kSaveFlags, nullptr, path))
        SaveWith(path.c_str(), *writer, true); // a file that cannot be made is said so
}

bool CMeshwrightDoc::OnFormatCommand(int id)
{
    for (const CFormatCommand& command : kOpenCommands)
        if (command.id == id)
        {
            OpenWithCommand(command);
            return true;
        }
    for (const CFormatCommand& command : kSaveCommands)
        if (command.id == id)
        {
            SaveWithCommand(command);
            return true;
        }
    return false;
}
