#pragma once

#include "formats/Formats.h"
#include "model/C3dModel.h"
#include "model/FormatIo.h"
#include "model/Messages.h"

#include <cstdio>
#include <string>
#include <vector>

// Reading and saving model files through the format table, for the desktop document and the
// converter alike: the file opened (a folder refused), text decoded for the text readers, a
// read that finds nothing made a failure, a save put in place whole or not at all.

// What would have been written to standard error: whole error lines, which name the file and
// line, and the texts of the notes with the file each was given about (empty where none).
struct CMessageLines
{
    std::vector<std::string> errors, infos, infoFiles;
    // The errors once more, in their parts: the file and line they name (empty, 0 where none),
    // the text and the system's reason (or empty).
    struct CParts
    {
        std::string file;
        long line = 0;
        std::string text, reason;
    };
    std::vector<CParts> errorParts;
};

// Messages as lines on standard error, "PROGRAM: FILE:LINE: TEXT" with the system's reason
// after an error text; or kept in a CMessageLines for a caller that prints them later as a
// whole. Status texts go nowhere.
class CLineMessages : public Messages
{
public:
    // The name that begins every line written to standard error.
    static void SetProgramName(const char* name);
    // Non-null: the lines are kept there instead.
    void CaptureMessages(CMessageLines* lines) { m_capture = lines; }

    void Status(const char*) override {}
    bool ShowsStatus() const override { return false; }
    void Error(const char* text) override;
    void Info(const char* text) override;

protected:
    // "FILE:LINE: " of the file being read or written, "FILE: " where no line is known, else "".
    std::string Where() const;

private:
    CMessageLines* m_capture = nullptr;
};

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

// fopen for reading, refusing a folder; null after "Couldn't open file PATH" with the reason.
std::FILE* OpenModelFile(const char* path, const char* mode, Messages& messages);

// Reads `in` into the model with one reader; a reader that opens the file itself is given
// `path` alone (`in` null). Text readers see plain text: no byte-order mark, UTF-16 decoded to
// UTF-8. A read that reported nothing but found no polygon fails: "no polygons found", with why
// where that is known.
ReadResult ReadModelStream(C3dModel& model, const CReaderRow& reader, std::FILE* in,
                           const char* path, const ReadOptions& options, Messages& messages);

// Writes the model with one writer to `out`, which will be the file `path` (null: a stream of
// no name), and the files it puts beside it through `beside` (null: none). With
// options.keepPosition the model is written where and in the units its file had
// it (its vertices moved there for the write and back), instead of centred at the output scale.
// What the writer's libraries throw is its failure, reported.
WriteResult WriteModelStream(C3dModel& model, const CWriterRow& writer, std::FILE* out,
                             const char* path, const WriteOptions& options, Messages& messages,
                             WriteBeside* beside = nullptr);

// Writes the model with one writer to `path` and the files the writer puts beside it, and puts
// them in place only once all of them were written; false when nothing was saved, every old
// file as it was. A file that cannot be created is reported only when asked.
bool SaveModelFile(C3dModel& model, const CWriterRow& writer, const char* path,
                   const WriteOptions& options, Messages& messages, bool reportOpenFailure);

// Removes null entries and groups without polygons, keeping the order of the rest.
void RemoveNullAndEmptyGroups(C3dModel& model);
