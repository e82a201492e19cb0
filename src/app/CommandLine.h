#pragma once

#include <string>
#include <vector>

// `[-m] [-t] [input] [output]`, options also written "/m" and "/t".
struct CCommandLine
{
    bool mOption = false; // accepted, no effect
    bool tOption = false; // end after the conversion
    std::string first, second;
    bool Empty() const { return !mOption && !tOption && first.empty() && second.empty(); }
};

// Parses the words the shell gave us. Within a word, "-" introduces an option letter: "m" or
// "t" (case-sensitive) is consumed as the option, any other character starts a name that runs
// to the end of the word. "/" introduces an option only when the word is exactly "/m" or "/t":
// absolute paths begin with "/" here, so any other such word is a name. The first two names
// are kept, further names are ignored.
CCommandLine ParseCommandLine(const std::vector<std::string>& words);

// What "--help" or "--version" anywhere on the command line asks to be printed instead of
// starting the program; empty when neither word is there.
std::string CommandLineAnswer(const std::vector<std::string>& words);
