/*
 * Renders a model by running the povray program and passes the finished picture on.
 * RenderWithPovray writes the scene into a folder made for this render, RunProgramLines runs the
 * program with both its output streams on one pipe, and CopyInto delivers the picture once the
 * exit status is 0. TakePieces sorts what arrives into progress calls and kept lines. The
 * percentage last shown is a global reset before each run, so renders that show progress must not
 * overlap in one process.
 */
#include "convert/PovrayRun.h"

#include "convert/ConvertOptions.h"
#include "document/PovrayRender.h"
#include "document/SaveFile.h"
#include "model/Messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
int g_shownPercent = -1;

void ShowProgress(long rendered, long total)
{
    // Whole percents, rounded down, so the terminal is written only when the number changes: 4800
    // of 19200 gives 25, and so does 4900.
    const int percent = static_cast<int>(rendered * 100 / total);
    if (percent == g_shownPercent)
        return;
    g_shownPercent = percent;
    std::fprintf(stderr, "\r%s: rendering: %d%%\033[K", kProgram, percent);
    std::fflush(stderr);
}

// Splits what came so far into pieces ended by a line feed or a carriage return.
void TakePieces(std::string& pending, CRunResult& result, void (*progress)(long, long))
{
    // Progress ends in a carriage return, so both characters end a piece; the empty piece between
    // a CR and its LF is dropped. An unfinished tail stays for the next call: "abc\rde" yields
    // "abc" and leaves "de".
    std::size_t start = 0, end;
    while ((end = pending.find_first_of("\r\n", start)) != std::string::npos)
    {
        const std::string piece = pending.substr(start, end - start);
        long n = 0, m = 0;
        if (ParseRenderedLine(piece, n, m))
        {
            if (progress)
                progress(n, m);
        }
        else if (!piece.empty())
            result.lines.push_back(piece);
        start = end + 1;
    }
    pending.erase(0, start);
}

bool CopyInto(const std::string& from, const std::string& to, int& error)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
    {
        error = errno;
        return false;
    }
    CSaveFile file(to);
    // Standard output is written directly, so what went out before an error stays out; a named
    // file goes through CSaveFile and its Commit.
    std::FILE* out = to == "-" ? stdout : file.Open();
    bool ok = out != nullptr;
    char buffer[65536];
    std::size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (to == "-")
        ok = ok && std::fflush(stdout) == 0;
    else
        ok = ok && file.Commit();
    // Set on success too, so `error` means something only when the result is false.
    error = file.Error() ? file.Error() : EIO;
    return ok;
}
} // namespace

CRunResult RunProgramLines(const std::string& program, const std::vector<std::string>& args,
                           void (*progress)(long rendered, long total))
{
    CRunResult result;
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child, which gets just the copies
    // made by dup2 below.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end: while it is open, read would not report the end of
    // output and the loop below would wait forever.
    close(pipeEnds[1]);
    if (spawned != 0)
    {
        close(pipeEnds[0]);
        return result;
    }
    std::string pending;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        TakePieces(pending, result, progress);
    }
    close(pipeEnds[0]);
    // Ends a last line that came without a line feed; when nothing is left this makes an empty
    // piece, which is dropped.
    pending += '\n';
    TakePieces(pending, result, progress);
    int status = 0;
    // The child is collected only after its output has ended, since waiting first could block both
    // sides on a full pipe.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    result.started = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

int RenderWithPovray(C3dModel& model, const WriteOptions& options, Messages& messages, int width,
                     int height, const std::string& output, bool showProgress)
{
    CRenderFolder folder;
    if (folder.Path().empty())
    {
        messages.ErrorMessage("Couldn't make a folder for the render: %s", std::strerror(errno));
        return 1;
    }
    if (!WriteRenderScene(model, options, messages, folder.Scene()))
        return 1;
    g_shownPercent = -1;
    const CRunResult run =
        RunProgramLines("povray", PovrayArguments(folder.Scene(), folder.Picture(), width, height),
                        showProgress ? ShowProgress : nullptr);
    // Clears the progress line, if one was shown, before an error message or the caller writes
    // there.
    if (showProgress && g_shownPercent >= 0)
        std::fputs("\r\033[K", stderr);
    if (!run.started)
    {
        messages.ErrorMessage("povray not found: install the Debian packages %s", kPovrayPackages);
        return 1;
    }
    if (run.status != 0)
    {
        // Only lines that mention an error are passed on, as povray also writes banners and
        // statistics.
        for (const std::string& line : run.lines)
            if (line.find("Error") != std::string::npos || line.find("error") != std::string::npos)
                std::fprintf(stderr, "povray: %s\n", line.c_str());
        messages.ErrorMessage("povray failed (exit status %d)", run.status);
        return 1;
    }
    int error = 0;
    if (!CopyInto(folder.Picture(), output, error))
    {
        messages.ErrorMessage("Couldn't write %s: %s", output.c_str(), std::strerror(error));
        return 1;
    }
    return 0;
}
