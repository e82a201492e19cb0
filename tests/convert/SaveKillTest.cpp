#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Conversions killed (SIGKILL, which no program can handle) at random moments: each target is
// either as it was or complete, and once the next save to the folder has run nothing else is
// there. A new file is linked at its name in one step; a file that replaces another needs a
// hidden name of its own for the instant between its link and its rename, the one place such a
// kill can leave a file: one found there must hold the complete new bytes, beside its target
// still as it was, and the next save removes it, its process being gone.

namespace
{
namespace fs = std::filesystem;

// A binary STL of a bumpy grid of w by h squares, two triangles each.
std::string GridStl(int w, int h, float lift)
{
    const std::uint32_t count = 2u * static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(h);
    std::string bytes(84 + std::size_t{50} * count, '\0');
    std::memcpy(&bytes[80], &count, 4);
    char* at = &bytes[84];
    auto corner = [&](int x, int y, float* p)
    {
        p[0] = static_cast<float>(x);
        p[1] = static_cast<float>(y);
        p[2] = lift + static_cast<float>((x * 7 + y * 13) % 17) * 0.25f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            float q[4][3];
            corner(x, y, q[0]);
            corner(x + 1, y, q[1]);
            corner(x + 1, y + 1, q[2]);
            corner(x, y + 1, q[3]);
            static const int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const int* t : kTriangles)
            {
                for (int k = 0; k < 3; ++k)
                    std::memcpy(at + 12 + 12 * k, q[t[k]], 12);
                at += 50;
            }
        }
    return bytes;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

pid_t Start(const std::vector<std::string>& argv)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

struct CScene
{
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> targets; // leaf names in the output folder
};
} // namespace

TEST(SaveKill, EveryTargetIsOldOrCompleteWhateverTheMomentOfTheKill)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
    GTEST_SKIP() << "the kill test runs 200 whole conversions: only in an optimized build "
                    "without sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the kill test runs 200 whole conversions: only in an optimized build "
                    "without sanitizers";
#endif
#endif
    CTempDir dir;
    std::error_code error;
    if (fs::space(dir.Root(), error).available < (std::uintmax_t{600} << 20) || error)
        GTEST_SKIP() << "the kill test needs 600 MiB free beside " << dir.Root();
    const std::string out = dir.Path("out");
    fs::create_directory(out);

    // 2,000,000 triangles to one PLY file; and a batch of 50 files of 20,000 triangles each to
    // glTF, a .gltf and a .bin each, four at a time.
    WriteFileBytes(dir.Path("big.stl"), GridStl(1000, 1000, 0.0f));
    CScene big{
        "2,000,000 triangles", {ConvertExe(), dir.Path("big.stl"), out + "/big.ply"}, {"big.ply"}};
    CScene batch{
        "a batch of 50", {ConvertExe(), "--to", "gltf", "-j", "4", "--output-dir", out}, {}};
    for (int i = 0; i < 50; ++i)
    {
        const std::string stem = "part" + std::to_string(i);
        WriteFileBytes(dir.Path(stem + ".stl"), GridStl(100, 100, static_cast<float>(i)));
        batch.argv.push_back(dir.Path(stem + ".stl"));
        batch.targets.push_back(stem + ".gltf");
        batch.targets.push_back(stem + ".bin");
    }

    WriteFileBytes(dir.Path("next.raw"), "A\n0 0 0 1 0 0 0 1 0\n");
    const std::vector<std::string> next = {ConvertExe(), dir.Path("next.raw"), out + "/next.stl"};

    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const CScene& scene : {big, batch})
    {
        SCOPED_TRACE(scene.name);
        // The complete outputs, and how long an undisturbed run takes.
        fs::remove_all(out);
        fs::create_directory(out);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(RunProgram(scene.argv).status, 0);
        const auto duration = std::chrono::steady_clock::now() - start;
        std::map<std::string, std::string> complete;
        for (const std::string& target : scene.targets)
            complete[target] = ReadFileBytes(out + "/" + target);

        int killedWhileRunning = 0, caughtBetweenLinkAndRename = 0;
        for (int round = 0; round < 100; ++round)
        {
            // Every other round replaces old files, the others make new ones.
            const bool replacing = round % 2 == 0;
            fs::remove_all(out);
            fs::create_directory(out);
            if (replacing)
                for (const std::string& target : scene.targets)
                    WriteFileBytes(out + "/" + target, "old " + target + "\n");
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                              std::uniform_real_distribution<double>(0.0, 1.0)(random);
            const pid_t pid = Start(scene.argv);
            std::this_thread::sleep_for(wait);
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            killedWhileRunning += WIFSIGNALED(status) ? 1 : 0;

            std::vector<std::string> present;
            for (const std::string& name : Entries(out))
            {
                const std::string bytes = ReadFileBytes(out + "/" + name);
                if (complete.count(name))
                {
                    EXPECT_TRUE(bytes == complete[name] ||
                                (replacing && bytes == "old " + name + "\n"))
                        << name << " in round " << round << ": " << bytes.size() << " bytes";
                    present.push_back(name);
                    continue;
                }
                // .TARGET.mwPID-START-NONCE-CHECK.tmp
                const std::size_t tag = name.rfind(".mw");
                const std::string target = name[0] == '.' && tag != std::string::npos && tag > 1
                                               ? name.substr(1, tag - 1)
                                               : "";
                const bool explained = replacing && complete.count(target) &&
                                       bytes == complete[target] &&
                                       ReadFileBytes(out + "/" + target) == "old " + target + "\n";
                EXPECT_TRUE(explained) << name << " left in round " << round;
                caughtBetweenLinkAndRename += explained ? 1 : 0;
            }
            // The next save to the folder leaves nothing of the killed one behind.
            ASSERT_EQ(RunProgram(next).status, 0);
            present.push_back("next.stl");
            std::sort(present.begin(), present.end());
            EXPECT_EQ(Entries(out), present) << "round " << round;
        }
        std::printf("%s: %d of 100 kills while converting (a run takes %.2f s), %d between a "
                    "link and its rename, removed by the next save\n",
                    scene.name, killedWhileRunning, std::chrono::duration<double>(duration).count(),
                    caughtBetweenLinkAndRename);
    }
}
