#pragma once

#include <string>

// The converter's manual page (roff, man macros) and bash completion script, both made from
// its option table, so neither can miss an option or name one that is gone.
std::string ConvertManPage();
std::string ConvertBashCompletion();
// The MIME types of the formats read or written that the shared MIME database lacks, as the
// package installs them (shared-mime-info XML), made from the format table.
std::string MimeTypesXml();
