#pragma once

// The converter's steps for programs that call it in place of a command line and keep the
// model between the read and the writes (the Python module, the page): their options from
// the same table, their errors as records, the formats they offer.

#include "convert/ConvertOptions.h"
#include "convert/ConvertRun.h"

#include <memory>
#include <string>
#include <vector>

struct CMessageLines;

// The options `args` (as on the command line) for the input alone (a read: `names` is
// {INPUT}) or for a conversion ({INPUT, OUTPUT}), and the reader and writer they choose;
// false with the usage error's text in `usage` when refused. Options that end the program
// (--help, --version, the lists) are refused as not for `caller` ("the module"). The result
// is quiet and asks for no --info.
bool PlanStep(const char* program, const char* caller, const std::vector<std::string>& args,
              const std::vector<std::string>& names, CConvertOptions& o, CConversionJob& job,
              std::string& usage);

// One error of a step: the whole message and its parts (file and line where it names them,
// empty and 0 where not; the text; the system's reason or empty).
struct CErrorRecord
{
    std::string message, file;
    long line = 0;
    std::string text, reason;
};
std::vector<CErrorRecord> ErrorRecords(const CMessageLines& lines);

// Each format once: the written ones in the writers' order (the order menus offer them),
// then those only read.
struct CFormatUse
{
    const char* name;
    bool read, write;
};
std::vector<CFormatUse> FormatUses();

// Reads the job's input as the converter would, its messages into `lines` (a --group that
// selects nothing is the options' fault: its message goes to `usage`). The conversion that
// holds the model, or null when nothing usable was read: an error while reading without
// --partial, or no polygons. `progress`, where given, is told how far the read is.
std::unique_ptr<CConversion> ReadStep(const char* program, const CConvertOptions& o,
                                      const CConversionJob& job, CMessageLines& lines,
                                      std::string& usage, CProgressSink* progress = nullptr);
