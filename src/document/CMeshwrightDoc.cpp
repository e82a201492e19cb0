/*
 * Connects the document to its user interface: it reports messages, offers the open and save
 * commands, and carries out reading and saving. Opening by name or with a known reader ends in
 * ReadWith, which fills m_model and records where it came from; saving to a path ends in SaveWith,
 * which uses that record to recognize a save over the file that was read. The dialog commands only
 * choose a path and a format before they join these routes. Without a user interface the dialogs
 * count as cancelled, while reading, writing and line messages still work.
 */
#include "document/CMeshwrightDoc.h"

#include "document/CommandIds.h"
#include "document/UserInterface.h"

#include <cctype>
#include <cstring>
#include <string>

const char* const CMeshwrightDoc::kOpenFilter = OpenFilter();
const char* const CMeshwrightDoc::kSaveAsFilter = SaveAsFilter();

namespace
{
// The last field is the name given to FindReaderByName, so it has to match a reader's name. A
// filter is a label and its patterns parted by a bar, with a semicolon between patterns and two
// bars at the end.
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
    {ID_OPEN_OFF, "OFF (*.off)", "OFF (*.off)|*.off||", "Open OFF (*.off) files.", "off"},
    {ID_OPEN_3MF, "3MF (*.3mf)", "3MF (*.3mf)|*.3mf||", "Open 3MF (*.3mf) files.", "3mf"},
};

// The last field is looked up with FindWriterByName and also compared with writer names in
// SaveByName, so it must be spelt as the writer spells it.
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
    {ID_SAVE_OFF, "OFF (*.off)", "OFF (*.off)|*.off||", "Save as OFF (*.off) file.", "off"},
    {ID_SAVE_3MF, "3MF (*.3mf)", "3MF (*.3mf)|*.3mf||", "Save as 3MF (*.3mf) file.", "3mf"},
};

constexpr unsigned kOpenFlags = CUserInterface::kHideReadOnly | CUserInterface::kPathMustExist;
constexpr unsigned kSaveFlags = CUserInterface::kHideReadOnly | CUserInterface::kOverwritePrompt |
                                CUserInterface::kPathMustExist;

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

// Writes the line to standard error and shows the text itself to the user, with the system's
// reason too while a file is saved: what to change lies there (a full disk, a folder without
// write permission).
void CMeshwrightDoc::Error(const char* text)
{
    // Set before anything is shown, so the error is on record without a user interface too.
    m_reportedAnError = true;
    // Copied before the base class handles the message, so the text shown does not depend on what
    // that call does to m_errorReason.
    const std::string why = m_errorReason.empty() ? "" : ": " + m_errorReason;
    CLineMessages::Error(text);
    if (m_ui)
    {
        // The reason is added only between the two changes of m_saving in SaveWith; a read error
        // shows its text alone.
        const std::string shown = text + (m_saving ? why : std::string());
        m_ui->Noted(true, Where(), shown.c_str());
        m_ui->ShowError(shown.c_str());
    }
}

void CMeshwrightDoc::Info(const char* text)
{
    CLineMessages::Info(text);
    if (m_ui)
        m_ui->ShowInfo(text);
}

void CMeshwrightDoc::ReadingFrom(std::FILE* in)
{
    if (m_ui)
        m_ui->ReadingFrom(in);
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

// Looks through the open commands first, so an id must not occur in both tables; null for an
// unknown id. The pointer leads into a static table and stays valid.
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
    // The end is reported on every way out of the scope, so each BeginFileWork has its EndFileWork
    // even after an early return.
    ~CFileWorkScope()
    {
        if (m_ui)
            m_ui->EndFileWork();
    }
    // A copy would report the end of the same work twice.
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
    // A copy, so that keepFilePoints holds for this read and does not stay in the document's
    // options.
    ReadOptions options = m_readOptions;
    // Saved back over its file, a model keeps the file's own coordinates where nothing moved it.
    if (m_saveOverKeepsPlace)
        options.keepFilePoints = 1;
    const ReadResult result = ReadModelStream(m_model, reader, in, path, options, *this);
    // What a failed read left is not the file: saving it there would replace the file's data.
    SetSavesInPlace(!result.failed);
    if (!result.failed && path)
        NoteFileMatches(path);
    // The format and the count are updated after a failed read too; a changed count therefore
    // tells of a read, not of a successful one.
    m_readFormat = reader.extension;
    // Empty after a failed read or one without a path, and then SaveWith does not treat a save as
    // going over the original.
    m_readPath = !result.failed && path ? FullPath(path) : std::string();
    ++m_readCount;
    return result;
}

bool CMeshwrightDoc::OpenByName(const char* path, ReadResult* result)
{
    CPlaceScope place(m_place, path);
    const CReaderRow* reader = FindReader(path);
    if (!reader)
    {
        // The message shows the last three characters of the name, so "model.xyz" gives "xyz"; a
        // shorter name is shown whole, and a null path as nothing.
        const std::size_t n = path ? std::strlen(path) : 0;
        if (n >= 3)
            ErrorMessage("Unsupported file type of %c%c%c", path[n - 3], path[n - 2], path[n - 1]);
        else
            ErrorMessage("Unsupported file type of %s", path ? path : "");
        return false;
    }
    return OpenWith(*reader, path, result);
}

// True means that the file could be opened, not that its content was read well: that is in
// `result`, so a caller who passes null does not learn it from here.
bool CMeshwrightDoc::OpenWith(const CReaderRow& reader, const char* path, ReadResult* result)
{
    CPlaceScope place(m_place, path);
    std::FILE* in = OpenModelFile(path, reader.mode, *this);
    if (!in)
        return false;
    ReadingFrom(in);
    ReadResult read = ReadStream(reader, in, path);
    // ReadStream leaves the stream open, so it is closed here, also when the reader opened the
    // file by itself.
    std::fclose(in);
    if (result)
        *result = std::move(read);
    return true;
}

ReadResult CMeshwrightDoc::ReadStream(const CReaderRow& reader, std::FILE* in, const char* path,
                                      const char* name)
{
    // `name` is what the document is called, `path` what is read; they differ when the data comes
    // from somewhere other than the named file.
    if (!name)
        name = path;
    CPlaceScope place(m_place, name);
    // A reader that opens the file itself gets no stream and works from `path`, which must then
    // name a real file.
    ReadResult result = ReadWith(reader, reader.readerOpensFile ? nullptr : in, path);
    // Runs after ReadWith because groups can be left null or without polygons by the reading.
    RemoveNullAndEmptyGroups();
    SetPathName(name, true);
    return result;
}

WriteResult CMeshwrightDoc::Write(std::FILE* out, const char* path, const CWriterRow& writer)
{
    // The scale belongs to the model, so it replaces the one in this copy of the options;
    // m_writeOptions stays as it was.
    WriteOptions options = m_writeOptions;
    options.scale = static_cast<double>(m_model.m_outputScale);
    return WriteModelStream(m_model, writer, out, path, options, *this);
}

WriteResult CMeshwrightDoc::WriteStream(std::FILE* out, const CWriterRow& writer)
{
    // No path is passed on, so the writer cannot take anything from a file name.
    return Write(out, nullptr, writer);
}

bool CMeshwrightDoc::SaveWith(const char* path, const CWriterRow& writer, bool reportOpenFailure)
{
    const CFileWorkScope work(m_ui, path);
    WriteOptions options = m_writeOptions;
    options.scale = static_cast<double>(m_model.m_outputScale);
    // Over the file it was read from, the model goes back in its own place, units and form.
    if (m_saveOverKeepsPlace && !m_readPath.empty() && FullPath(path) == m_readPath)
    {
        // Applies to this save only. A model read from a text STL goes back as text over that
        // file, while a save under another name follows the document's own options.
        options.keepPosition = 1;
        if (m_model.m_readAsText)
            options.stlAscii = options.plyAscii = 1;
    }
    // While this is set, Error adds the system's reason to what it shows the user; it is cleared
    // before the result is looked at, so later errors are shown without it.
    m_saving = true;
    const bool saved = SaveModelFile(m_model, writer, path, options, *this, reportOpenFailure);
    m_saving = false;
    if (!saved)
        return false; // the old file and the modified flag stay as they were
    // Reached only when the file was written, so a failed save still leaves the user asked about
    // unsaved changes.
    SetModifiedFlag(false);
    NoteWritten(path);
    return true;
}

bool CMeshwrightDoc::SaveByName(const char* path)
{
    // The name alone decides the format here and no dialog is opened: a name without a writer ends
    // in an error message and false.
    if (const CWriterRow* writer = FindWriter(path))
        return SaveWith(path, *writer, true);
    CPlaceScope place(m_place, path);
    // Looks for a writer that the name fits but that may not be chosen by extension, to point at
    // its command. The lookup is dereferenced unchecked, so each name WritableFormats lists must
    // have a writer.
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
    // Only formats an extension can select are listed, since the advice is about how to end the
    // name.
    std::string names;
    for (const char* name : WritableFormats())
        if (FindWriterByName(name)->byExtension)
            names += std::string(names.empty() ? "" : ", ") + name;
    ErrorMessage("Cannot tell the format to save in from the name: end it with one of %s",
                 names.c_str());
    return false;
}

// Unlike SaveByName, a name without a writer leads to the Save As dialog, which calls back here
// with the new choice.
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
    // The order matters: the file is chosen first, so cancelling the dialog raises no question
    // about unsaved changes, and a refusal in SaveModified keeps the current model.
    if (m_ui && m_ui->AskFileName(true, kOpenFilter, kOpenFlags, nullptr, path) && SaveModified())
        OnOpenDocument(path.c_str());
}

bool CMeshwrightDoc::OnFileSaveAs()
{
    // Ends when the user cancels or names a file of a known format; OnSaveDocument brings
    // the dialog back for any other name.
    std::string path;
    // False when there is no user interface, the dialog is cancelled or the save fails, so the
    // caller can tell that nothing was saved.
    return m_ui && m_ui->AskFileName(false, kSaveAsFilter, kSaveFlags, nullptr, path) &&
           OnSaveDocument(path.c_str());
}

void CMeshwrightDoc::OpenWithCommand(const CFormatCommand& command)
{
    // The command fixes the reader, so the file is read in that format whatever its extension
    // says.
    const CReaderRow* reader = FindReaderByName(command.format);
    std::string path;
    if (!reader || !m_ui || !m_ui->AskFileName(true, command.filter, kOpenFlags, nullptr, path) ||
        !SaveModified())
        return;
    CPlaceScope place(m_place, path.c_str());
    // Opened before the document is touched: when that fails, the path and the model stay as they
    // were.
    std::FILE* in = OpenModelFile(path.c_str(), reader->mode, *this);
    if (!in)
        return;
    SetPathName(path, true);
    if (reader->readerOpensFile)
    {
        // The open served only to show that the file can be read; the reader opens it again from
        // the path.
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
    // The command fixes the writer, which is how formats that no extension selects are saved.
    if (writer && m_ui && m_ui->AskFileName(false, command.filter, kSaveFlags, nullptr, path))
        SaveWith(path.c_str(), *writer, true); // a file that cannot be made is said so
}

// The answer says whether the id belongs to a format, not how the command ended: a cancelled
// dialog or a failed save still gives true.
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
