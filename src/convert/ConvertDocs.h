#pragma once

#include <string>

// The converter's manual page (roff, man macros) and bash completion script, both made from
// its option table, so neither can miss an option or name one that is gone.
std::string ConvertManPage();
std::string ConvertBashCompletion();
