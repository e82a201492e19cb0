#pragma once

#include "convert/ConvertOptions.h"
#include "document/ModelFile.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

// The converter's model and console: the format table and the save path, without the desktop
// document.

inline constexpr long kProgressFrom = 1L << 20; // inputs smaller than this finish too soon to watch

// Where a conversion's progress goes in place of the terminal's line (the page's bar): each
// new whole percent of the read ("reading") or of the groups written ("writing").
class CProgressSink
{
public:
    virtual ~CProgressSink() = default;
    virtual void Progress(const char* what, int percent) = 0;
};

// Errors and notes go to standard error as lines naming the file (or into the batch's
// capture), status messages with -v; nothing waits for an answer. On a terminal a long
// conversion shows one line that updates in place.
class CConsole : public CLineMessages
{
public:
    explicit CConsole(bool verbose) : m_verbose(verbose) {}
    ~CConsole() override { EndProgress(); }

    void Status(const char* text) override
    {
        if (m_verbose)
        {
            if (WorthALine(text))
                std::fprintf(stderr, "%s: %s\n", kProgram, text);
        }
        else if (m_progress)
            UpdateProgress(text);
    }
    bool ShowsStatus() const override { return m_verbose || m_progress; }
    // Null once the stream is closed: its position is no longer asked.
    void ReadingFrom(std::FILE* in) override
    {
        if (!in)
            m_in = nullptr;
        if (!in || !m_progressWanted)
            return;
        struct stat file;
        if (fstat(fileno(in), &file) == 0 && S_ISREG(file.st_mode) &&
            (m_sink || file.st_size > kProgressFrom))
        {
            m_progress = true;
            m_in = in;
            m_size = static_cast<long>(file.st_size);
        }
    }
    // On a terminal, a long conversion of `name` shows how far `in` has been read, then how
    // many of the groups were written; with a sink, every conversion tells it instead.
    void WantProgress(const std::string& name, CProgressSink* sink = nullptr)
    {
        m_progressWanted = true;
        m_name = name;
        m_sink = sink;
        m_progress = m_progress || sink; // a write without a read of its own shows its groups
    }
    void StartWriting(const std::string& name, int groups)
    {
        m_name = name;
        m_in = nullptr;
        m_groups = groups;
        m_written = 0;
        m_shown = -1;
    }
    void EndProgress()
    {
        if (m_progress && m_shown >= 0 && !m_sink)
            std::fputs("\r\033[K", stderr);
        m_progress = false;
    }

private:
    // A read says "Reading Line# %ld" every 100 lines: tens of thousands of lines that only
    // slowed the conversion on a terminal. A text like the last one shown (the same up to its
    // first digit) waits a quarter of a second; every other text is shown.
    bool WorthALine(const char* text)
    {
        const std::string kind(text, std::strcspn(text, "0123456789"));
        const auto now = std::chrono::steady_clock::now();
        if (kind == m_lastKind && now - m_lastShown < std::chrono::milliseconds(250))
            return false;
        m_lastKind = kind;
        m_lastShown = now;
        return true;
    }

    void UpdateProgress(const char* text)
    {
        int percent = -1;
        const char* what = "reading";
        // In 64 bits: in the page's module a long has 32, which a 22 MB position times 100 passes.
        if (m_in && m_size > 0)
            percent = static_cast<int>(static_cast<long long>(std::ftell(m_in)) * 100 / m_size);
        else if (m_groups > 0)
        {
            what = "writing";
            if (std::strncmp(text, "Saving Group", 12) == 0)
                ++m_written;
            percent = m_written * 100 / m_groups;
        }
        if (percent < 0 || percent == m_shown)
            return;
        m_shown = percent > 100 ? 100 : percent;
        if (m_sink)
        {
            m_sink->Progress(what, m_shown);
            return;
        }
        std::fprintf(stderr, "\r%s: %s %s: %d%%\033[K", kProgram, what, m_name.c_str(), m_shown);
        std::fflush(stderr);
    }

    bool m_verbose;
    std::string m_lastKind;
    std::chrono::steady_clock::time_point m_lastShown;
    bool m_progressWanted = false, m_progress = false;
    CProgressSink* m_sink = nullptr;
    std::string m_name;
    std::FILE* m_in = nullptr;
    long m_size = 0;
    int m_groups = 0, m_written = 0, m_shown = -1;
};

// One conversion's model with the options it is read and written with, reporting through the
// console: the format table and the save path, without the desktop document.
class CConversionModel : public C3dModel
{
public:
    explicit CConversionModel(CConsole& console) : m_console(console) { SetMessages(&console); }

    // As the document opens, reads and saves (document/ModelFile.h), without its user
    // interface, its name or its modified mark.
    bool OpenWith(const CReaderRow& reader, const char* path, ReadResult* result)
    {
        CPlaceScope place(m_console.m_place, path);
        std::FILE* in = OpenModelFile(path, reader.mode, m_console);
        if (!in)
            return false;
        m_console.ReadingFrom(in);
        *result = ReadStream(reader, in, path);
        m_console.ReadingFrom(nullptr);
        std::fclose(in);
        return true;
    }
    ReadResult ReadStream(const CReaderRow& reader, std::FILE* in, const char* path,
                          const char* name = nullptr)
    {
        CPlaceScope place(m_console.m_place, name ? name : path);
        ReadResult result = ReadModelStream(*this, reader, reader.readerOpensFile ? nullptr : in,
                                            path, m_readOptions, m_console);
        RemoveNullAndEmptyGroups(*this);
        return result;
    }
    WriteResult WriteStream(std::FILE* out, const CWriterRow& writer)
    {
        return WriteModelStream(*this, writer, out, nullptr, Output(), m_console);
    }
    bool SaveWith(const char* path, const CWriterRow& writer, bool reportOpenFailure)
    {
        return SaveModelFile(*this, writer, path, Output(), m_console, reportOpenFailure);
    }
    // Non-null: the console's lines are kept there instead.
    void CaptureMessages(CMessageLines* lines) { m_console.CaptureMessages(lines); }
    // The write options with the model's output scale.
    WriteOptions Output() const
    {
        WriteOptions options = m_writeOptions;
        options.scale = m_outputScale;
        return options;
    }

    ReadOptions m_readOptions;
    WriteOptions m_writeOptions;
    CConsole& m_console;
};
