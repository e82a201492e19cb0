#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The rest of a stream in memory, read in pieces so that what is held never exceeds what the
// stream gave; false on a read error.
bool ReadWholeStream(std::FILE* in, std::vector<unsigned char>& bytes);

// A file's name without folder and last extension, for the one group of a format that names
// none; "model" when nothing is left.
std::string NameFromPath(const char* path);
