#include "TestSupport.h"

#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

void CRecordingModel::Error(const char* text)
{
    m_errors.push_back(text);
    m_errorReason.clear();
}

void CLineModel::Error(const char* text)
{
    m_errors.push_back(std::to_string(m_place.line) + ": " + text);
    m_errorReason.clear();
}

void CLineModel::Info(const char* text)
{
    m_infos.push_back(std::to_string(m_place.line) + ": " + text);
}

CTextFixture::CTextFixture(const std::string& bytes) : m_file(std::tmpfile())
{
    std::fwrite(bytes.data(), 1, bytes.size(), m_file);
    // Reading after writing needs a repositioning call, and the reader must start at byte 0.
    std::rewind(m_file);
}

CTextFixture::~CTextFixture()
{
    std::fclose(m_file);
}

CTempDir::CTempDir()
{
    // mkdtemp overwrites the six X in place, so this must be a writable array, not a literal.
    char pattern[] = "/tmp/mwtestXXXXXX";
    m_path = mkdtemp(pattern);
}

CTempDir::~CTempDir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const std::string& actual)
{
    const std::string path = std::string(MW_GOLDEN_DIR) + "/" + name;
    if (!std::filesystem::exists(path))
    {
        // An existing golden file is never overwritten, so renewing one means deleting it first.
        if (std::getenv("MW_UPDATE_GOLDEN"))
        {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            WriteFileBytes(path, actual);
            return ::testing::AssertionSuccess() << "wrote " << path;
        }
        return ::testing::AssertionFailure() << "no golden file " << path;
    }
    const std::string expected = ReadFileBytes(path);
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line)
    {
        const bool he = static_cast<bool>(std::getline(e, le));
        const bool ha = static_cast<bool>(std::getline(a, la));
        if (!he && !ha)
            return ::testing::AssertionFailure() << name << ": differs only in the final line feed";
        if (he != ha || le != la)
            return ::testing::AssertionFailure()
                   << name << " line " << line << ":\n  expected: " << (he ? le : "<end>")
                   << "\n  actual:   " << (ha ? la : "<end>");
    }
}

CCommandResult RunProgram(const std::vector<std::string>& argv, const std::string& input)
{
    CCommandResult result;
    // Files instead of pipes: the child can write a lot without blocking while the parent sits in
    // waitpid.
    char outName[] = "/tmp/mwoutXXXXXX";
    char errName[] = "/tmp/mwerrXXXXXX";
    const int outFd = mkstemp(outName);
    const int errFd = mkstemp(errName);
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (!input.empty())
        {
            const int inFd = open(input.c_str(), O_RDONLY);
            if (inFd < 0)
                _exit(126);
            dup2(inFd, 0);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; _exit leaves the stdio buffers copied from the parent
        // unflushed, so their text does not appear twice.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 3 stays 3; a child killed by signal 6 gives 134.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    close(outFd);
    close(errFd);
    result.out = ReadFileBytes(outName);
    result.err = ReadFileBytes(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

const C3dGroup* FindGroup(const C3dModel& model, const std::string& name)
{
    for (int i = 0; i < model.m_groups.GetSize(); ++i)
        if (const C3dGroup* g = model.m_groups.GetAt(i); g && g->m_name == name)
            return g;
    return nullptr;
}

std::string CorpusPath(const std::string& relative)
{
    return std::string(MW_CORPUS_DIR) + "/" + relative;
}

std::string CorpusMissing()
{
    const std::string dir = MW_CORPUS_DIR;
    if (dir.empty())
        return "no model corpus: MESHWRIGHT_CORPUS_DIR is empty, " MW_CORPUS_DEFAULT
               " was not there when the build was configured";
    // Checked at run time, as the folder can vanish after the build.
    if (!std::filesystem::is_directory(dir))
        return "no model corpus: folder " + dir + " not found (MESHWRIGHT_CORPUS_DIR)";
    return {};
}

std::string ConvertExe()
{
    if (const char* exe = std::getenv("MW_CONVERT"))
        return exe;
    return MW_CONVERT_EXE;
}
