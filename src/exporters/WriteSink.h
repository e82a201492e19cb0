#pragma once

#include "model/C3dModel.h"
#include "model/Messages.h"
#include "model/NumberText.h"

#include <cstddef>
#include <cstdio>
#include <string>

class CWriteSink;

// What a save offers a writer of several files: a file beside the one it writes is asked for by
// its name in that folder, and the save puts it in place together with that file, or neither.
class CSideFiles
{
public:
    // The sink of the file `leaf` beside the target; null, with errno set, when it cannot be made.
    virtual CWriteSink* OpenSide(const std::string& leaf) = 0;

protected:
    ~CSideFiles() = default;
};

// The one way a writer's output reaches its stream. The first failure of a write, flush or
// close is kept with the system's error number; every write after it does nothing, so a
// writer never tests a write itself and its result is the sink's.
class CWriteContext;

class CWriteSink
{
public:
    // A stream: a save's own when it is the one a save of this thread writes to, which then
    // gives the sink its name and side files (until every writer is handed its sink).
    explicit CWriteSink(std::FILE* out);
    // The stream of a file saved under `name` (as the user gave it), whose side files `sides`
    // makes; none without.
    CWriteSink(std::FILE* out, std::string name, CSideFiles* sides)
        : m_out(out), m_name(std::move(name)), m_sides(sides)
    {
    }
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

    // The name the file is saved under; empty for a stream of no name (standard output).
    const std::string& Name() const { return m_name; }
    // Whether files can be written beside this one, as one save with it.
    bool HasSides() const { return m_sides != nullptr; }
    // The sink of the file `leaf` in this file's folder, saved with it; null (errno set) when
    // there is none or it cannot be made.
    CWriteSink* OpenSide(const std::string& leaf);
    // While a save lasts, a CWriteSink made on its stream on this thread takes the save's name
    // and side files from its sink.
    static void SaveBegins(const CWriteSink* saving);
    static void SaveEnds(const CWriteSink* saving);

    bool Ok() const { return !m_failed; }
    int Error() const { return m_error; } // errno of the first failure, 0 when none is known

    // Polygons (or triangles) the writer put in the file: one that wrote none has failed.
    void Wrote(long long polygons = 1) { m_written += polygons; }
    long long Written() const { return m_written; }

private:
    void Fail();

    std::FILE* m_out;
    std::string m_name;
    CSideFiles* m_sides = nullptr;
    bool m_failed = false;
    int m_error = 0;
    long long m_written = 0;
};

// The end of every writer: flushes, then either reports "Write Error: Out of Disk Space?"
// (the system's reason goes with it where messages name the file) and returns 0, or reports
// "File Saved" and returns 1. Ends the wait either way. A writer that wrote no polygon of a
// model that has some fails too: "nothing to write: every polygon was dropped (N degenerate, M
// in ignored groups)".
int FinishWrite(CWriteContext& model, CWriteSink& out);
