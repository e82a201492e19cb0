#pragma once

#include "model/C3dModel.h"
#include "model/Messages.h"
#include "model/NumberText.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The one way a writer's output reaches its stream. The first failure of a write, flush or
// close is kept with the system's error number; every write after it does nothing, so a
// writer never tests a write itself and its result is the sink's.
class CWriteSink
{
public:
    explicit CWriteSink(std::FILE* out) : m_out(out) {}
    CWriteSink(const CWriteSink&) = delete;
    CWriteSink& operator=(const CWriteSink&) = delete;

    void Print(const char* format, ...) MW_PRINTF(2, 3);
    void Text(const char* text);
    void Bytes(const char* data, std::size_t size);
    void Line(const CLineBuffer& line) { Bytes(line.Data(), line.Size()); }

    // Pending output reaches the file; false when this or any earlier write failed, also one
    // the stream only noted in its error flag.
    bool Flush();
    // Closes the stream (it is gone afterwards, whatever the result).
    bool Close();

    bool Ok() const { return !m_failed; }
    int Error() const { return m_error; } // errno of the first failure, 0 when none is known

    // Polygons (or triangles) the writer put in the file: one that wrote none has failed.
    void Wrote(long long polygons = 1) { m_written += polygons; }
    long long Written() const { return m_written; }

private:
    void Fail();

    std::FILE* m_out;
    bool m_failed = false;
    int m_error = 0;
    long long m_written = 0;
};

class CWriteContext;

// The end of every writer: flushes, then either reports "Write Error: Out of Disk Space?"
// (the system's reason goes with it where messages name the file) and returns 0, or reports
// "File Saved" and returns 1. Ends the wait either way. A writer that wrote no polygon of a
// model that has some fails too: "nothing to write: every polygon was dropped (N degenerate, M
// in ignored groups)".
int FinishWrite(CWriteContext& model, CWriteSink& out);

// Whether a file is at `path` that holds other bytes than these: a picture of the user's that an
// image written beside a model under the same name would silently replace.
bool HoldsOtherBytes(const std::string& path, const std::vector<unsigned char>& bytes);
