#pragma once

#include <string>

// Group names keep letters and digits; a run of white space becomes one "_", and every other
// character "_" as well; line ends are dropped.
std::string CleanGroupName(const char* text);
