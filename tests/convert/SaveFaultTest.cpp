#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Faults injected into the save path by a preloaded library (support/FaultShim.cpp): each call
// the save makes fails in turn, and the conversion fails naming the file and the reason, with
// every target as it was and no temporary file left.

namespace
{
std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The converter with the shim preloaded and `settings` (NAME=VALUE) in its environment.
std::vector<std::string> ConvertWithShim(const std::vector<std::string>& settings,
                                         const std::vector<std::string>& args)
{
    std::string sanitizer = "verify_asan_link_order=0"; // the shim comes before the runtime
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        sanitizer = std::string(options) + ":" + sanitizer;
    std::vector<std::string> argv = {"/usr/bin/env", std::string("LD_PRELOAD=") + MW_FAULT_SHIM,
                                     "ASAN_OPTIONS=" + sanitizer};
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.push_back(ConvertExe());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The program started, not waited for.
pid_t Start(const std::vector<std::string>& argv)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

CCommandResult ConvertWithFaults(const std::vector<std::string>& settings,
                                 const std::vector<std::string>& args)
{
    return RunProgram(ConvertWithShim(settings, args));
}

// 300 groups of one triangle: a .gltf of some 400 KB, written in several pieces, and its .bin.
std::string ManyGroups()
{
    std::string text;
    for (int g = 0; g < 300; ++g)
    {
        const std::string number = std::to_string(g);
        text += 'G' + number + '\n' + number + " 0 0 1 0 0 0 1 0\n";
    }
    return text;
}
} // namespace

TEST(SaveFaults, EachFailingCallLeavesEveryTargetAsItWas)
{
    const char* const kWrite = "Write Error: Out of Disk Space?";
    const char* const kPlace = "Couldn't put the saved file in place; nothing was replaced";
    const char* const kNoSpace = "No space left on device";
    const char* const kIo = "Input/output error";
    const struct
    {
        const char* fault;
        bool named;       // temporary files with names, where files without are refused
        const char* file; // the output; a .gltf has an old .bin beside it, an .stl no old file
        const char* failing;
        const char* message;
        const char* reason;
    } kCases[] = {
        {"write", false, "out.gltf", "out.gltf", kWrite, kNoSpace},
        {"fsync", false, "out.gltf", "out.gltf", kWrite, kIo},
        {"fsync:2", false, "out.gltf", "out.bin", kWrite, kIo},
        {"link", false, "out.gltf", "out.bin", kPlace, kIo},
        {"link:2", false, "out.gltf", "out.gltf", kPlace, kIo},
        {"rename", false, "out.gltf", "out.bin", kPlace, kIo},
        // The .bin is in place already and goes back.
        {"rename:2", false, "out.gltf", "out.gltf", kPlace, kIo},
        {"dirsync", false, "out.gltf", "out.gltf", kPlace, kIo},
        {"write", true, "out.gltf", "out.gltf", kWrite, kNoSpace},
        {"fsync:2", true, "out.gltf", "out.bin", kWrite, kIo},
        {"rename:2", true, "out.gltf", "out.gltf", kPlace, kIo},
        {"dirsync", true, "out.gltf", "out.gltf", kPlace, kIo},
        {"write", false, "out.stl", "out.stl", kWrite, kNoSpace},
        {"link", false, "out.stl", "out.stl", kPlace, kIo}, // a new file is linked in place
        {"dirsync", false, "out.stl", "out.stl", kPlace, kIo},
        {"rename", true, "out.stl", "out.stl", kPlace, kIo},
    };
    CTempDir dir;
    const std::string input = dir.Path("groups.raw");
    WriteFileBytes(input, ManyGroups());
    WriteFileBytes(dir.Path("one.raw"), "A\n0 0 0 1 0 0 0 1 0\n");
    ASSERT_EQ(RunProgram({ConvertExe(), dir.Path("one.raw"), dir.Path("out.gltf")}).status, 0);
    const std::string gltf = ReadFileBytes(dir.Path("out.gltf"));
    const std::string bin = ReadFileBytes(dir.Path("out.bin"));
    const std::vector<std::string> before = Entries(dir.Root());
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.fault) + (c.named ? " with named temporaries" : "") + " to " +
                     c.file);
        std::vector<std::string> settings = {std::string("MW_FAULT=") + c.fault};
        if (c.named)
            settings.push_back("MW_NO_TMPFILE=1");
        const CCommandResult r = ConvertWithFaults(settings, {input, dir.Path(c.file)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "meshwright-convert: " + dir.Path(c.failing) + ": " + c.message + ": " +
                             c.reason + "\n");
        EXPECT_EQ(ReadFileBytes(dir.Path("out.gltf")), gltf);
        EXPECT_TRUE(ReadFileBytes(dir.Path("out.bin")) == bin);
        EXPECT_EQ(Entries(dir.Root()), before); // no temporary file, no new .stl
    }

    // Through the shim without a fault, and with a fault past the calls made, all is saved.
    ASSERT_EQ(RunProgram({ConvertExe(), input, dir.Path("plain.gltf")}).status, 0);
    for (const char* fault : {"none", "link:3"})
    {
        SCOPED_TRACE(fault);
        for (const bool named : {false, true})
        {
            std::vector<std::string> settings = {std::string("MW_FAULT=") + fault};
            if (named)
                settings.push_back("MW_NO_TMPFILE=1");
            EXPECT_EQ(ConvertWithFaults(settings, {input, dir.Path("new.gltf")}).status, 0);
            EXPECT_TRUE(ReadFileBytes(dir.Path("new.bin")) == ReadFileBytes(dir.Path("plain.bin")));
            std::filesystem::remove(dir.Path("new.bin"));
        }
    }
}

// An interrupt or a termination while named temporary files are being written (slowly, here)
// removes them before the program ends by that signal; the old files stay.
TEST(SaveFaults, AnEndingSignalRemovesNamedTemporaries)
{
    CTempDir dir;
    const std::string input = dir.Path("groups.raw");
    WriteFileBytes(input, ManyGroups());
    WriteFileBytes(dir.Path("one.raw"), "A\n0 0 0 1 0 0 0 1 0\n");
    ASSERT_EQ(RunProgram({ConvertExe(), dir.Path("one.raw"), dir.Path("out.gltf")}).status, 0);
    const std::string gltf = ReadFileBytes(dir.Path("out.gltf"));
    const std::vector<std::string> before = Entries(dir.Root());
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(strsignal(signal));
        const std::vector<std::string> argv = ConvertWithShim(
            {"MW_NO_TMPFILE=1", "MW_SLOW_WRITE_MS=3000"}, {input, dir.Path("out.gltf")});
        const pid_t pid = Start(argv);
        // Both temporary files are there once the first write waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Entries(dir.Root()).size() < before.size() + 2 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(Entries(dir.Root()).size(), before.size() + 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Entries(dir.Root()), before);
        EXPECT_EQ(ReadFileBytes(dir.Path("out.gltf")), gltf);
    }
}

// A save killed between its file's link to a hidden name and the rename over the old file (no
// program can act on SIGKILL) leaves that file; so does one killed while writing named
// temporaries. The next save to the folder removes them, their process being gone, and nothing
// else: not the temporaries of a save still running, not files that only look like ours.
TEST(SaveFaults, TheNextSaveRemovesOnlyWhatAKilledSaveLeft)
{
    CTempDir dir;
    const std::string input = dir.Path("groups.raw");
    WriteFileBytes(input, ManyGroups());
    WriteFileBytes(dir.Path("one.raw"), "A\n0 0 0 1 0 0 0 1 0\n");
    ASSERT_EQ(RunProgram({ConvertExe(), dir.Path("one.raw"), dir.Path("out.gltf")}).status, 0);
    ASSERT_EQ(RunProgram({ConvertExe(), input, dir.Path("new.gltf")}).status, 0);
    const std::string gltf = ReadFileBytes(dir.Path("out.gltf"));
    const std::string bin = ReadFileBytes(dir.Path("out.bin"));
    const std::vector<std::string> lookalikes = {
        ".out.gltf.a1b2c3.tmp",                           // another program's
        ".out.gltf.mw1-2-000000-00000000.tmp",            // ours but for its check
        ".out.bin.mw999999-1a2b-3c4d5e-01234567.tmp.keep" // a name that only starts like ours
    };
    for (const std::string& name : lookalikes)
        WriteFileBytes(dir.Path(name), "a user's\n");
    const std::vector<std::string> before = Entries(dir.Root());
    const auto Extra = [&]
    {
        std::vector<std::string> extra;
        for (const std::string& name : Entries(dir.Root()))
            if (!std::binary_search(before.begin(), before.end(), name))
                extra.push_back(name);
        return extra;
    };
    const auto OldFilesAsTheyWere = [&]
    {
        return ReadFileBytes(dir.Path("out.gltf")) == gltf &&
               ReadFileBytes(dir.Path("out.bin")) == bin;
    };

    // Killed at the .bin's rename: its new bytes under a hidden name, the old files whole.
    int status = 0;
    waitpid(Start(ConvertWithShim({"MW_KILL=rename"}, {input, dir.Path("out.gltf")})), &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::vector<std::string> left = Extra();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".out.bin.mw", 0), 0u) << left[0];
    EXPECT_TRUE(ReadFileBytes(dir.Path(left[0])) == ReadFileBytes(dir.Path("new.bin")));
    EXPECT_TRUE(OldFilesAsTheyWere());

    // The next save, slow and with named temporaries, removes it before it writes its own.
    const pid_t busy = Start(ConvertWithShim({"MW_NO_TMPFILE=1", "MW_SLOW_WRITE_MS=5000"},
                                             {input, dir.Path("busy.gltf")}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::vector<std::string> temporaries;
    while ((temporaries = Extra()).size() != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(temporaries.size(), 2u);
    for (const std::string& name : temporaries)
        EXPECT_EQ(name.rfind(".busy.", 0), 0u) << name;

    // One more while it runs keeps its temporaries.
    const CCommandResult a = RunProgram({ConvertExe(), dir.Path("one.raw"), dir.Path("a.stl")});
    EXPECT_EQ(a.status, 0) << a.err;
    std::vector<std::string> expected = temporaries;
    expected.push_back("a.stl");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Extra(), expected);

    // Killed while writing them, and the next save takes them away.
    kill(busy, SIGKILL);
    waitpid(busy, &status, 0);
    EXPECT_EQ(Extra(), expected);
    const CCommandResult b = RunProgram({ConvertExe(), dir.Path("one.raw"), dir.Path("b.stl")});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(Extra(), (std::vector<std::string>{"a.stl", "b.stl"}));
    for (const std::string& name : lookalikes)
        EXPECT_EQ(ReadFileBytes(dir.Path(name)), "a user's\n") << name;
    EXPECT_TRUE(OldFilesAsTheyWere());
}
