#pragma once

#include "model/C3dModel.h"

#include <cstdio>

// Reads a binary 3D Studio file from a stream opened in binary mode; 1 when read.
int Read3ds(C3dModel& model, std::FILE* in);
