#pragma once

#include "model/C3dModel.h"

#include <cstddef>
#include <cstdio>

// Makes a 3D Studio name usable as a group name: leading blanks and quotes dropped, trailing
// control characters, white space and quotes dropped, every other character that is not an ASCII
// letter or digit turned into '_'. The result replaces the text and holds at most size - 1
// characters and its NUL.
void CleanName(char* text, std::size_t size);
