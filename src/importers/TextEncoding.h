#pragma once

#include <cstdio>

// What a text file's first bytes say about its encoding.
enum class CTextEncoding
{
    Plain,   // no byte-order mark: read as it is
    Utf8Bom, // UTF-8 with a byte-order mark: the mark is skipped
    Utf16    // UTF-16, either byte order, with its mark: decoded to UTF-8
};

// Looks at the start of the stream and returns the stream the text readers should read: the
// same stream, at its start or after a UTF-8 mark, or a temporary stream, which the caller
// closes: UTF-16 text decoded to UTF-8, or the bytes of a pipe that cannot go back. Null when
// no temporary stream can be made.
std::FILE* PlainTextStream(std::FILE* in, CTextEncoding& encoding);

// The encoding of a named file, for readers that open the file themselves.
CTextEncoding FileTextEncoding(const char* path);
