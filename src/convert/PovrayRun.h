#pragma once

#include "model/FormatIo.h"

#include <string>
#include <vector>

class C3dModel;
class Messages;

// The outcome of running a program to its end.
struct CRunResult
{
    bool started = false;           // false: the program could not be run (not installed)
    int status = -1;                // its exit status, or -1 when a signal ended it
    std::vector<std::string> lines; // what it wrote, but its progress
};

// Runs `program` (looked up on PATH) with these arguments, no shell between; what it writes to
// standard output and standard error is read in pieces, and each "Rendered N of M pixels" goes
// to `progress` when one is given.
CRunResult RunProgramLines(const std::string& program, const std::vector<std::string>& args,
                           void (*progress)(long rendered, long total));

// Renders the model's POV-Ray scene, written with these options, at this size into the PNG
// `output` through a private folder; the converter's exit status, the errors reported.
int RenderWithPovray(C3dModel& model, const WriteOptions& options, Messages& messages, int width,
                     int height, const std::string& output, bool showProgress);
