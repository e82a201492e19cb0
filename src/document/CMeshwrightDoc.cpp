#include "document/CMeshwrightDoc.h"

#include "document/CommandIds.h"
#include "document/SaveFile.h"
#include "document/UserInterface.h"
#include "importers/TextEncoding.h"
#include "importers/ThreeDsReader.h"

#include <cctype>
#include <cerrno>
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

// Formats are bound to the document here and nowhere else.
const CReaderRow kReaders[] = {
    {"obj", "r", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char* p) { return d.ReadObj(in, p); }},
    {"dxf", "r", true, false, [](CMeshwrightDoc& d, FILE*, const char* p) { return d.ReadDxf(p); }},
    {"raw", "r", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char*) { return d.ReadRaw(in); }},
    {"tpo", "r", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char*) { return d.ReadTpoly(in); }},
    {"nff", "r", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char*) { return d.ReadNff(in); }},
    {"geo", "r", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char*) { return d.ReadAoff(in); }},
    {"3ds", "rb", false, true,
     [](CMeshwrightDoc& d, FILE* in, const char*) { return Read3ds(d, in); }},
    {"stl", "rb", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char* p) { return d.ReadStl(in, p); }},
    {"ply", "rb", false, false,
     [](CMeshwrightDoc& d, FILE* in, const char* p) { return d.ReadPly(in, p); }},
    {"gltf", "rb", true, false,
     [](CMeshwrightDoc& d, FILE*, const char* p) { return d.ReadGltf(p); }},
    {"glb", "rb", true, false,
     [](CMeshwrightDoc& d, FILE*, const char* p) { return d.ReadGltf(p); }},
};

const CWriterRow kWriters[] = {
    {"pov", &C3dModel::WritePov, true, true},    {"inc", &C3dModel::WritePovInclude, true, true},
    {"dxf", &C3dModel::WriteDxf, true, false},   {"raw", &C3dModel::WriteRaw, true, false},
    {"tpo", &C3dModel::WriteTpoly, true, false}, {"nff", &C3dModel::WriteNff, true, true},
    {"psb", &C3dModel::WritePsb, true, false},   {"obj", &C3dModel::WriteObj, false, false},
    {"asc", &C3dModel::WriteAsc, false, false},  {"stl", &C3dModel::WriteStl, true, false},
    {"ply", &C3dModel::WritePly, true, false},   {"gltf", &C3dModel::WriteGltf, true, true},
    {"glb", &C3dModel::WriteGlb, true, true},
};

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

// Only the last three characters count, case ignored; "3ds" needs the digit itself.
// The newer formats' rows name four characters ("gltf"), and those count.
bool EndsWith(const char* path, const char* extension)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    const std::size_t e = std::strlen(extension);
    if (n < e)
        return false;
    for (std::size_t i = 0; i < e; ++i)
        if (std::tolower(static_cast<unsigned char>(path[n - e + i])) != extension[i])
            return false;
    return true;
}
} // namespace

// ---- reports ----------------------------------------------------------------------------

void CMeshwrightDoc::StatusMessage(const char* format, ...)
{
    if (!m_ui || !m_ui->ShowsStatus())
        return;
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    m_ui->SetStatusText(text);
}

void CMeshwrightDoc::SetProgramName(const char* name)
{
    g_programName = name;
}

void CMeshwrightDoc::ErrorMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
    ReportError(text);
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

void CMeshwrightDoc::ReportError(const char* text)
{
    ++m_errorCount;
    std::string line = std::string(g_programName) + ": " + Where() + text;
    if (!m_errorReason.empty())
        line += ": " + m_errorReason;
    m_errorReason.clear();
    if (m_capture)
        m_capture->errors.push_back(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    if (m_ui)
    {
        m_ui->Noted(true, Where(), text);
        m_ui->ShowError(text);
    }
}

void CMeshwrightDoc::InfoMessage(const char* format, ...)
{
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatMessage(text, format, args);
    va_end(args);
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

const CReaderRow* CMeshwrightDoc::FindReader(const char* path)
{
    for (const CReaderRow& row : kReaders)
        if (EndsWith(path, row.extension))
            return &row;
    return nullptr;
}

const CWriterRow* CMeshwrightDoc::FindWriter(const char* path)
{
    for (const CWriterRow& row : kWriters)
        if (row.byExtension && EndsWith(path, row.name))
            return &row;
    return nullptr;
}

const CWriterRow* CMeshwrightDoc::FindWriterByName(const char* name)
{
    for (const CWriterRow& row : kWriters)
        if (std::strcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

const CReaderRow* CMeshwrightDoc::FindReaderByName(const char* name)
{
    for (const CReaderRow& row : kReaders)
        if (std::strcmp(row.extension, name) == 0)
            return &row;
    return nullptr;
}

std::vector<const char*> CMeshwrightDoc::ReaderNames()
{
    std::vector<const char*> names;
    for (const CReaderRow& row : kReaders)
        names.push_back(row.extension);
    return names;
}

std::vector<const char*> CMeshwrightDoc::WriterNames()
{
    std::vector<const char*> names;
    for (const CWriterRow& row : kWriters)
        names.push_back(row.name);
    return names;
}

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

void CMeshwrightDoc::ReadWith(const CReaderRow& reader, std::FILE* in, const char* path)
{
    const CFileWorkScope work(m_ui, path);
    const int errorsBefore = m_errorCount;
    m_emptyReason.clear();
    if (reader.clearFirst)
        Clear(true);
    if (!in)
    {
        if (FileTextEncoding(path) == CTextEncoding::Utf16)
            m_emptyReason = "UTF-16 text"; // the reader opens the file and reads it as it is
        reader.read(*this, in, path);
    }
    else if (std::strcmp(reader.mode, "rb") == 0)
        reader.read(*this, in, path);
    else
    {
        // Text readers see plain text: no byte-order mark, UTF-16 decoded to UTF-8.
        CTextEncoding encoding = CTextEncoding::Plain;
        std::FILE* text = PlainTextStream(in, encoding);
        if (text)
            reader.read(*this, text, path);
        else
        {
            Clear(true);
            m_emptyReason =
                encoding == CTextEncoding::Utf16 ? "UTF-16 text" : "the text could not be read";
        }
        if (text && text != in)
            std::fclose(text);
    }
    // An empty model is no success; a reader that gave up has said why already.
    if (m_errorCount == errorsBefore && PolygonCount() == 0)
    {
        if (m_emptyReason.empty())
            ErrorMessage("no polygons found");
        else
            ErrorMessage("no polygons found (%s)", m_emptyReason.c_str());
    }
    // What a failed read left is not the file: saving it there would replace the file's data.
    const bool read = m_errorCount == errorsBefore;
    SetSavesInPlace(read);
    if (read && path)
        NoteFileMatches(path);
    m_readFormat = reader.extension;
    ++m_readCount;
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

bool CMeshwrightDoc::OnOpenDocument(const char* path)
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
    return OpenWith(*reader, path);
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

bool CMeshwrightDoc::OpenWith(const CReaderRow& reader, const char* path)
{
    CPlaceScope place(m_place, path);
    std::FILE* in = OpenToRead(path, reader.mode);
    if (!in)
        return false;
    if (m_ui)
        m_ui->ReadingFrom(in);
    ReadStream(reader, in, path);
    std::fclose(in);
    return true;
}

void CMeshwrightDoc::ReadStream(const CReaderRow& reader, std::FILE* in, const char* path,
                                const char* name)
{
    if (!name)
        name = path;
    CPlaceScope place(m_place, name);
    ReadWith(reader, reader.readerOpensFile ? nullptr : in, path);
    RemoveNullAndEmptyGroups();
    SetPathName(name, true);
}

int CMeshwrightDoc::WriteStream(std::FILE* out, const CWriterRow& writer)
{
    // What a writer's libraries throw is its failure, reported with the file it was writing;
    // the save then keeps the old file and removes its temporary one.
    try
    {
        return (this->*writer.write)(out, static_cast<double>(m_outputScale));
    }
    catch (const std::bad_alloc&)
    {
        ErrorMessage("Out of Memory");
    }
    catch (const std::exception& error)
    {
        ErrorMessage("the %s writer failed: %s", writer.name, error.what());
    }
    EndWait();
    return 0;
}

bool CMeshwrightDoc::SaveWith(const char* path, const CWriterRow& writer, bool reportOpenFailure)
{
    CPlaceScope place(m_place, path);
    const CFileWorkScope work(m_ui, path);
    const bool wasModified = IsModified();
    CSaveFile file(path);
    std::FILE* out = file.Open();
    if (!out)
    {
        if (reportOpenFailure) // the reason in the text: the user must know what to change
            ErrorMessage("Couldn't open file %s: %s", path, std::strerror(file.Error()));
        return false;
    }
    if (WriteStream(out, writer) == 1)
    {
        if (file.Commit())
        {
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
    for (const CWriterRow& row : kWriters)
        if (!row.byExtension && EndsWith(path, row.name))
            for (const CFormatCommand& command : kSaveCommands)
                if (std::strcmp(command.format, row.name) == 0)
                {
                    ErrorMessage("%s files are saved only through their own command: use Save As "
                                 "\u25b8 %s or meshwright-convert",
                                 command.menuText, command.menuText);
                    return false;
                }
    std::string names;
    for (const CWriterRow& row : kWriters)
        if (row.byExtension)
            names += std::string(names.empty() ? "" : ", ") + row.name;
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
        ReadWith(*reader, nullptr, path.c_str());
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
