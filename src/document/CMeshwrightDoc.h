#pragma once

#include "document/Document.h"
#include "model/C3dModel.h"

#include <cstdio>
#include <string>
#include <vector>

class CMeshwrightDoc;

// How one format is read: by the last three characters of a name, or by its Open command.
struct CReaderRow
{
    const char* extension;
    const char* mode;     // fopen mode
    bool readerOpensFile; // DXF: the reader takes the path
    bool clearFirst;      // 3DS: the document empties the model (and the view) beforehand
    int (*read)(CMeshwrightDoc& doc, std::FILE* in, const char* path);
};

// How one format is written; `name` is also the converter's --as value.
struct CWriterRow
{
    const char* name;
    int (C3dModel::*write)(std::FILE* out, double scale);
    bool byExtension; // OBJ and 3D Studio ASCII are written only through their own commands
    // The writer uses the smoothed normals of the vertices.
    bool vertexNormals;
};

// What the document would have written to standard error: whole error lines, which name the
// file and line, and the texts of its notes.
struct CMessageLines
{
    std::vector<std::string> errors, infos;
};

// A single-format command of the Open or Save As submenu.
struct CFormatCommand
{
    int id;
    const char* menuText;
    const char* filter;
    const char* prompt; // status-bar text, empty when there is none
    const char* format; // row name in the reader or writer table
};

// The document is the model: readers fill it, writers read it, the view draws it.
class CMeshwrightDoc : public CDocument, public C3dModel
{
public:
    static const char* const kOpenFilter;
    static const char* const kSaveAsFilter;

    CMeshwrightDoc() = default;

    MW_PRINTF(2, 3) void StatusMessage(const char* format, ...) override;
    MW_PRINTF(2, 3) void ErrorMessage(const char* format, ...) override;
    MW_PRINTF(2, 3) void InfoMessage(const char* format, ...) override;
    void UpdateViews() override { UpdateAllViews(nullptr); }
    void SetModified(bool flag) override { SetModifiedFlag(flag); }
    void BeginWait() override;
    void EndWait() override;

    void DeleteContents() override
    {
        Clear(true);
        m_readFormat.clear();
        ++m_readCount;
    }
    bool OnOpenDocument(const char* path) override;
    bool OnSaveDocument(const char* path) override;
    bool OnSaveAsCommand() override { return OnFileSaveAs(); }

    // Table lookups by a name's last three characters (case ignored); null when none.
    static const CReaderRow* FindReader(const char* path);
    static const CWriterRow* FindWriter(const char* path);
    static const CWriterRow* FindWriterByName(const char* name); // also obj and asc
    static const CReaderRow* FindReaderByName(const char* name);
    static std::vector<const char*> ReaderNames(); // in table order
    static std::vector<const char*> WriterNames();
    static const CFormatCommand* OpenCommands(int& count);
    static const CFormatCommand* SaveCommands(int& count);
    static const CFormatCommand* FindCommand(int id);

    // Writes the model with one writer, replacing the file only once all of it was written;
    // false when nothing was saved (the old file and the modified flag are then kept). A file
    // that cannot be created is reported only when asked.
    bool SaveWith(const char* path, const CWriterRow& writer, bool reportOpenFailure);
    // Opens and reads a file with one reader, whatever it is called; false when it could not
    // be opened, which is reported.
    bool OpenWith(const CReaderRow& reader, const char* path);
    // Reads an open stream as OpenWith reads a file (a reader that opens the file itself is
    // given the path instead); `name`, or else `path`, names the document and its messages.
    void ReadStream(const CReaderRow& reader, std::FILE* in, const char* path,
                    const char* name = nullptr);
    // Writes the model to an open stream; the writer's result, 1 on success.
    int WriteStream(std::FILE* out, const CWriterRow& writer);
    // Non-null: the lines meant for standard error are kept there instead, for a caller that
    // prints them later as a whole.
    void CaptureMessages(CMessageLines* lines) { m_capture = lines; }
    // Saves by the name's extension only, never asking: an OBJ, 3D Studio ASCII or unknown
    // name is refused with a message saying what to do instead. False when nothing was saved.
    bool SaveByName(const char* path);
    // Removes null entries and groups without polygons, keeping the order of the rest.
    void RemoveNullAndEmptyGroups();

    // Commands that ask for a file name.
    void OnFileOpen();
    bool OnFileSaveAs();          // true when a file was written
    bool OnFormatCommand(int id); // false for an id that is not a format command

    int ErrorCount() const { return m_errorCount; }
    // Counts the reads, so that a view can tell a model newly read from one that changed.
    int ReadCount() const { return m_readCount; }
    // The reader row's name of the last read ("3ds", "obj"...), empty after New.
    const std::string& ReadFormat() const { return m_readFormat; }

    // The name that begins every line the document writes to standard error.
    static void SetProgramName(const char* name);

private:
    std::string Where() const;
    // fopen for reading, refusing a folder; on failure reports "Couldn't open file" with why.
    std::FILE* OpenToRead(const char* path, const char* mode);
    // Counts the error, writes "PROGRAM: FILE:LINE: TEXT" (with the system's reason, if any)
    // to standard error and shows the text itself to the user.
    void ReportError(const char* text);
    void ReadWith(const CReaderRow& reader, std::FILE* in, const char* path);
    void OpenWithCommand(const CFormatCommand& command);
    void SaveWithCommand(const CFormatCommand& command);

    int m_errorCount = 0;
    int m_readCount = 0;
    std::string m_readFormat;
    CMessageLines* m_capture = nullptr;
};
