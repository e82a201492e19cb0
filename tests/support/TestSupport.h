#pragma once

#include "model/C3dModel.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// A model that keeps its messages instead of writing them to standard error.
class CRecordingModel : public C3dModel
{
public:
    MW_PRINTF(2, 3) void StatusMessage(const char* format, ...) override;
    MW_PRINTF(2, 3) void ErrorMessage(const char* format, ...) override;
    MW_PRINTF(2, 3) void InfoMessage(const char* format, ...) override;
    void UpdateViews() override { ++m_updates; }
    void SetModified(bool flag) override { m_modified = flag; }
    void BeginWait() override { ++m_waitDepth; }
    void EndWait() override { --m_waitDepth; }

    std::vector<std::string> m_status, m_errors, m_infos;
    int m_updates = 0;
    int m_waitDepth = 0;
    bool m_modified = false;
};

// Keeps each error and notice with the line the reader was at, as the document's messages
// show it.
class CLineModel : public CRecordingModel
{
public:
    MW_PRINTF(2, 3) void ErrorMessage(const char* format, ...) override;
    MW_PRINTF(2, 3) void InfoMessage(const char* format, ...) override;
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
