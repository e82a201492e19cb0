#pragma once

#include "convert/ConvertOptions.h"

// Opens the input on a document of its own, applies the options and saves; the exit status.
int RunConversion(const CConvertOptions& o);

// The whole converter: arguments in, exit status out.
int ConvertMain(int argc, char** argv);
