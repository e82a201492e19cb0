#pragma once

#include "convert/ConvertOptions.h"

#include <memory>
#include <string>

struct CReaderRow;
struct CWriterRow;
struct CMessageLines;

// One file to convert: INPUT ("-" for standard input) to OUTPUT ("-" for standard output,
// empty for none), read and written by these rows.
struct CConversionJob
{
    std::string input, output;
    const CReaderRow* reader = nullptr;
    const CWriterRow* writer = nullptr;
    bool picture = false; // OUTPUT is a PNG picture of the model
};

// One file's conversion in its two steps, for callers that keep the model between them (the
// Python module): Read reads INPUT and makes what the options change in the model; Write
// writes it, as often as asked, each time from the output settings Read left. Each answers 0
// or the exit status the converter would give.
class CConversionModel;
class CProgressSink;
class CConversion
{
public:
    CConversion(const CConvertOptions& o, const CConversionJob& job, CMessageLines* capture);
    CConversion(const CConversion&) = delete;
    CConversion& operator=(const CConversion&) = delete;
    ~CConversion();

    int Read();
    // For a model the caller built in Model() instead of reading one: what Read does after
    // reading.
    int Built();
    // `o` and `job` name the output; the input stays the one read.
    int Write(const CConvertOptions& o, const CConversionJob& job);
    // An error was reported while reading (the model holds what could be read).
    bool ReadFailed() const;
    CConversionModel& Model();
    // Ends what the messages show on the terminal (the progress line), as the end of the
    // conversion does.
    void EndMessages();
    // Where the next step's messages go (null: standard error), for a caller whose lines of
    // one step do not outlive it.
    void CaptureMessages(CMessageLines* lines);
    // Where the next steps' progress goes (null: the terminal's line, where there is one).
    void ShowProgress(CProgressSink* sink);

private:
    int Finish();
    struct CState;
    std::unique_ptr<CState> m_state;
    CConvertOptions m_options;
    CConversionJob m_job;
    CMessageLines* m_capture;
};

// Converts one file on a model of its own; the exit status (2: a --group that selects
// nothing, 1: an error while reading or writing). Messages go to standard error as they come,
// or into `capture` when it is given.
int RunConversion(const CConvertOptions& o, const CConversionJob& job, CMessageLines* capture);

// The reader and writer of the two-name form (INPUT OUTPUT, OUTPUT possibly empty) and its
// checks; 0, or the exit status of the usage error.
int PlanConversion(const CConvertOptions& o, CConversionJob& job);

// Many inputs with --to, over worker threads; the exit status.
int RunBatch(const CConvertOptions& o);

// The model information as one JSON object; with attributes, each group's material and the
// kinds of data its corners carry.
class C3dModel;
struct CPrepareReport;
std::string ModelInfoJson(C3dModel& model, const std::string& input, const char* format,
                          const CPrepareReport* prepared = nullptr, bool attributes = true);

// The whole converter: arguments in, exit status out.
int ConvertMain(int argc, char** argv);
