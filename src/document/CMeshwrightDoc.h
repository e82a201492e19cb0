#pragma once

#include "document/Document.h"
#include "document/ModelFile.h"
#include "formats/Formats.h"
#include "model/C3dModel.h"
#include "model/FormatIo.h"
#include "model/Messages.h"

#include <cstdio>
#include <string>
#include <vector>

// A single-format command of the Open or Save As submenu.
struct CFormatCommand
{
    int id;
    const char* menuText;
    const char* filter;
    const char* prompt; // status-bar text, empty when there is none
    const char* format; // row name in the reader or writer table
};

// The document holds the model of the open file: readers fill it, writers read it, the views
// draw it. The document does open, save and the user's questions through its user interface,
// and is the messages of its reads, writes and model operations; the model tells it of its
// changes (CModelObserver), which redraws the views and keeps the modified flag.
class CMeshwrightDoc : public CDocument, public CLineMessages, private CModelObserver
{
public:
    static const char* const kOpenFilter;
    static const char* const kSaveAsFilter;

    CMeshwrightDoc()
    {
        m_model.SetMessages(this);
        m_model.SetObserver(this);
    }

    // The model of the open file.
    C3dModel& Model() { return m_model; }
    const C3dModel& Model() const { return m_model; }

    void Status(const char* text) override;
    void Error(const char* text) override;
    void Info(const char* text) override;
    bool ShowsStatus() const override;
    void ReadingFrom(std::FILE* in) override;
    void BeginWait() override;
    void EndWait() override;

    void DeleteContents() override
    {
        m_model.Clear(true);
        m_writeOptions.skyType = m_writeOptions.floorType = 0; // as a read starts
        m_readFormat.clear();
        m_readPath.clear();
        ++m_readCount;
    }
    bool OnOpenDocument(const char* path) override { return OpenByName(path, nullptr); }
    // Opens a file by its name's extension; false when it has none of a format or could not be
    // opened (reported). The read's result goes to `result` when given.
    bool OpenByName(const char* path, ReadResult* result);
    bool OnSaveDocument(const char* path) override;
    bool OnSaveAsCommand() override { return OnFileSaveAs(); }

    // The format table's lookups (formats/Formats.h).
    static const CReaderRow* FindReader(const char* path) { return ::FindReader(path); }
    static const CWriterRow* FindWriter(const char* path) { return ::FindWriter(path); }
    static const CWriterRow* FindWriterByName(const char* name) { return ::FindWriterByName(name); }
    static const CReaderRow* FindReaderByName(const char* name) { return ::FindReaderByName(name); }
    static std::vector<const char*> ReaderNames() { return ReadableFormats(); }
    static std::vector<const char*> WriterNames() { return WritableFormats(); }
    static const CFormatCommand* OpenCommands(int& count);
    static const CFormatCommand* SaveCommands(int& count);
    static const CFormatCommand* FindCommand(int id);

    // Writes the model with one writer, replacing the file only once all of it was written;
    // false when nothing was saved (the old file and the modified flag are then kept). A file
    // that cannot be created is reported only when asked.
    bool SaveWith(const char* path, const CWriterRow& writer, bool reportOpenFailure);
    // Opens and reads a file with one reader, whatever it is called; false when it could not
    // be opened, which is reported. The read's result goes to `result` when given; it has
    // failed also when the file held no polygon.
    bool OpenWith(const CReaderRow& reader, const char* path, ReadResult* result = nullptr);
    // Reads an open stream as OpenWith reads a file (a reader that opens the file itself is
    // given the path instead); `name`, or else `path`, names the document and its messages.
    ReadResult ReadStream(const CReaderRow& reader, std::FILE* in, const char* path,
                          const char* name = nullptr);
    // Writes the model to an open stream, with no file name. Where the model keeps its place
    // (the keepPosition write option, or a save over the file it was read from), it is written
    // where and in the units its file had it, instead of centred at the output scale.
    WriteResult WriteStream(std::FILE* out, const CWriterRow& writer);
    // The desktop program's saves over the file read keep its place, units and text form.
    bool m_saveOverKeepsPlace = false;
    // Saves by the name's extension only, never asking: an OBJ, 3D Studio ASCII or unknown
    // name is refused with a message saying what to do instead. False when nothing was saved.
    bool SaveByName(const char* path);
    // Removes null entries and groups without polygons, keeping the order of the rest.
    void RemoveNullAndEmptyGroups() { ::RemoveNullAndEmptyGroups(m_model); }

    // Commands that ask for a file name.
    void OnFileOpen();
    bool OnFileSaveAs();          // true when a file was written
    bool OnFormatCommand(int id); // false for an id that is not a format command

    // Whether any error was shown to the user since the document was made: the desktop
    // program's exit status.
    bool ReportedAnError() const { return m_reportedAnError; }

    // How files are read and written: the user's preferences, the converter's options.
    ReadOptions m_readOptions;
    WriteOptions m_writeOptions;
    // Counts the reads, so that a view can tell a model newly read from one that changed.
    int ReadCount() const { return m_readCount; }
    // The reader row's name of the last read ("3ds", "obj"...), empty after New.
    const std::string& ReadFormat() const { return m_readFormat; }

private:
    void ModelChanged() override { UpdateAllViews(nullptr); }
    void ModelModified(bool modified) override { SetModifiedFlag(modified); }

    ReadResult ReadWith(const CReaderRow& reader, std::FILE* in, const char* path);
    WriteResult Write(std::FILE* out, const char* path, const CWriterRow& writer);
    void OpenWithCommand(const CFormatCommand& command);
    void SaveWithCommand(const CFormatCommand& command);

    C3dModel m_model;
    int m_readCount = 0;
    std::string m_readPath; // the file the model was read from, empty when the read failed
    bool m_saving = false;  // a save's errors show the system's reason
    std::string m_readFormat;
    bool m_reportedAnError = false;
};
