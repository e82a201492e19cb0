#pragma once

#include "exporters/Writers.h"
#include "importers/Readers.h"
#include "model/C3dModel.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A model that keeps its messages instead of writing them to standard error, counts its change
// notices, and reads and writes each format with options of its own, as the document does. Each
// read and write answers 1 when nothing failed, else 0; a write names the file of m_place.
class CRecordingModel : public C3dModel, public Messages, public CModelObserver
{
public:
    CRecordingModel()
    {
        SetMessages(this);
        SetObserver(this);
    }

    using Messages::ErrorMessage;
    using Messages::StatusMessage;
    void Status(const char* text) override { m_status.push_back(text); }
    void Error(const char* text) override;
    void Info(const char* text) override { m_infos.push_back(text); }
    void ModelChanged() override { ++m_updates; }
    void ModelModified(bool flag) override { m_modified = flag; }
    void BeginWait() override { ++m_waitDepth; }
    void EndWait() override { --m_waitDepth; }

    int ReadRaw(std::FILE* in) { return Read(::ReadRaw, in, nullptr); }
    int ReadTpoly(std::FILE* in) { return Read(::ReadTpoly, in, nullptr); }
    int ReadAoff(std::FILE* in) { return Read(::ReadAoff, in, nullptr); }
    int ReadObj(std::FILE* in, const char* path = nullptr) { return Read(::ReadObj, in, path); }
    int ReadNff(std::FILE* in) { return Read(::ReadNff, in, nullptr); }
    int ReadDxf(const char* path) { return Read(::ReadDxf, nullptr, path); }
    int ReadStl(std::FILE* in, const char* path) { return Read(::ReadStl, in, path); }
    int ReadPly(std::FILE* in, const char* path) { return Read(::ReadPly, in, path); }
    int ReadGltf(const char* path) { return Read(::ReadGltf, nullptr, path); }
    int ReadOff(std::FILE* in, const char* path) { return Read(::ReadOff, in, path); }
    int Read3mf(std::FILE* in) { return Read(::Read3mf, in, nullptr); }
    int Read3ds(std::FILE* in) { return Read(::Read3ds, in, nullptr); }

    int WriteRaw(std::FILE* out, double scale) { return Write(::WriteRaw, out, scale); }
    int WriteTpoly(std::FILE* out, double scale) { return Write(::WriteTpoly, out, scale); }
    int WritePov(std::FILE* out, double scale) { return Write(::WritePov, out, scale); }
    int WritePovInclude(std::FILE* out, double scale)
    {
        return Write(::WritePovInclude, out, scale);
    }
    int WriteDxf(std::FILE* out, double scale) { return Write(::WriteDxf, out, scale); }
    int WriteNff(std::FILE* out, double scale) { return Write(::WriteNff, out, scale); }
    int WriteObj(std::FILE* out, double scale) { return Write(::WriteObj, out, scale); }
    int WriteAsc(std::FILE* out, double scale) { return Write(::WriteAsc, out, scale); }
    int WritePsb(std::FILE* out, double scale) { return Write(::WritePsb, out, scale); }
    int WriteStl(std::FILE* out, double scale) { return Write(::WriteStl, out, scale); }
    int WritePly(std::FILE* out, double scale) { return Write(::WritePly, out, scale); }
    int WriteGltf(std::FILE* out, double scale) { return Write(::WriteGltf, out, scale); }
    int WriteGlb(std::FILE* out, double scale) { return Write(::WriteGlb, out, scale); }
    int WriteOff(std::FILE* out, double scale) { return Write(::WriteOff, out, scale); }
    int Write3mf(std::FILE* out, double scale) { return Write(::Write3mf, out, scale); }

    ReadOptions m_readOptions;
    WriteOptions m_writeOptions;
    WriteBeside* m_beside = nullptr; // what a writer of several files writes its others through
    std::vector<std::string> m_status, m_errors, m_infos;
    int m_updates = 0;
    int m_waitDepth = 0;
    bool m_modified = false;

private:
    int Read(ReadFunction read, std::FILE* in, const char* path)
    {
        return read(*this, {in, path}, m_readOptions, *this).failed ? 0 : 1;
    }
    int Write(WriteFunction write, std::FILE* out, double scale)
    {
        WriteOptions options = m_writeOptions;
        options.scale = scale;
        return write(*this, {out, m_place.file, m_beside}, options, *this).failed ? 0 : 1;
    }
};

// Keeps each error and notice with the line the reader was at, as the document's messages
// show it.
class CLineModel : public CRecordingModel
{
public:
    void Error(const char* text) override;
    void Info(const char* text) override;
};

// A temporary stream holding the given bytes, rewound; closes itself.
class CTextFixture
{
public:
    explicit CTextFixture(const std::string& bytes);
    ~CTextFixture();
    CTextFixture(const CTextFixture&) = delete;
    CTextFixture& operator=(const CTextFixture&) = delete;
    operator std::FILE*() const { return m_file; }

private:
    std::FILE* m_file;
};

// A temporary directory removed with everything in it.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Runs a writer into a temporary stream and returns what it wrote.
template <typename Write> std::string CaptureOutput(Write write)
{
    std::FILE* out = std::tmpfile();
    write(out);
    std::fflush(out);
    std::string bytes;
    std::rewind(out);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        bytes.append(buffer, n);
    std::fclose(out);
    return bytes;
}

// Compares with tests/golden/<name>; on a difference, the message shows the first differing
// line. With MW_UPDATE_GOLDEN set, a missing golden file is written instead.
::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& actual);

struct CCommandResult
{
    int status = -1;
    std::string out, err;
};

// Runs a program with arguments (no shell), capturing its output streams; standard input is
// the named file when one is given.
CCommandResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "");

// The first group of that name, or null.
const C3dGroup* FindGroup(const C3dModel& model, const std::string& name);

// A file of the shared model corpus. Tests that read one start with MW_SKIP_WITHOUT_CORPUS().
std::string CorpusPath(const std::string& relative);

// Empty when the model corpus is there; otherwise why not, naming the folder looked for.
std::string CorpusMissing();

// The corpus lives beside the repository, not in it: a clone without it skips these tests.
#define MW_SKIP_WITHOUT_CORPUS()                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (const std::string missing = CorpusMissing(); !missing.empty())                         \
            GTEST_SKIP() << missing;                                                               \
    } while (0)
std::string ConvertExe();
