#pragma once

#include "convert/ConvertOptions.h"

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

// Converts one file on a document of its own; the exit status (2: a --group that selects
// nothing, 1: an error while reading or writing). Messages go to standard error as they come,
// or into `capture` when it is given.
int RunConversion(const CConvertOptions& o, const CConversionJob& job, CMessageLines* capture);

// Many inputs with --to, over worker threads; the exit status.
int RunBatch(const CConvertOptions& o);

// The model information as one JSON object.
class C3dModel;
struct CPrepareReport;
std::string ModelInfoJson(C3dModel& model, const std::string& input, const char* format,
                          const CPrepareReport* prepared = nullptr);

// The whole converter: arguments in, exit status out.
int ConvertMain(int argc, char** argv);
