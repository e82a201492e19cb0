#pragma once

#include "importers/ReadContext.h"

#include <cstddef>

// The model part of a 3MF package (its XML) read into the model as the package reader reads
// it: every build item's object once at its transform, in millimetres. Other parts the
// components name (by a path into the package) come through `part`, which answers false for
// one the package lacks. For the fuzz target, which gives the model part alone.
using ThreeMfPart = bool (*)(void* context, const char* path, std::string& bytes);
void Read3mfModelPart(CReadContext& model, const char* bytes, std::size_t size, ThreeMfPart part,
                      void* context);
