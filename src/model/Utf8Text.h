#pragma once

#include <string>
#include <string_view>

// Text for the formats that require UTF-8 (glTF, JSON): well-formed UTF-8 sequences are kept,
// every other byte is taken as Latin-1 and encoded, so "W\xfcrfel" becomes "Würfel". Names
// come from files as they are; the legacy writers keep their bytes, these must not.
std::string Utf8OrLatin1(std::string_view text);

// Whether the text is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsUtf8(std::string_view text);
