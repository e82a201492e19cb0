/*
 * Times whole converter runs on a torus of two million triangles, calling ConvertMain in this
 * process with a command line built from strings. LargeStl prepares the input on first use, before
 * the timed loop, and passes a failure on as an empty string, which makes the benchmark skip. The
 * registered cases differ only in the options placed between -q and the two paths.
 */
#include "BenchSupport.h"
#include "convert/ConvertRun.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The generator's torus at a million grid points, two million triangles, as binary STL: made
// once per build tree (its OBJ by the generator, the STL by the converter).
const std::string& LargeStl()
{
    // The result is kept for the process, a failure included: after one failed attempt the later
    // cases skip without trying again.
    static const std::string stl = []
    {
        const std::string path = BenchScratch("torus_2m.stl");
        if (std::filesystem::exists(path))
            return path;
        // Asked for its folder only; the call also makes sure that the folder exists before the
        // generator writes there.
        const std::string dir = std::filesystem::path(BenchMesh("torus_large.obj")).parent_path();
        const std::string command = "python3 '" + std::string(MW_BENCH_DIR) +
                                    "/gen_meshes.py' --nu 1000 --nv 1000 --quad-every 0 "
                                    "--group-limit 2000000 "
                                    "--formats obj --name torus_2m --out '" +
                                    dir + "'";
        if (std::system(command.c_str()) != 0)
            return std::string();
        std::vector<std::string> args = {"meshwright-convert", "-q", dir + "/torus_2m.obj", path};
        // argv points into the strings of args, so args must not grow once the pointers are taken.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        return ConvertMain(static_cast<int>(argv.size()), argv.data()) == 0 ? path : std::string();
    }();
    return stl;
}

// The whole conversion as the converter runs it, STL to binary STL, with the options given.
void ConvertLargeStl(benchmark::State& state, std::vector<std::string> options)
{
    const std::string& in = LargeStl();
    if (in.empty())
    {
        state.SkipWithError("no two-million-triangle torus");
        return;
    }
    std::vector<std::string> args = {"meshwright-convert", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(in);
    args.push_back(BenchScratch("torus_2m_out.stl"));
    for (auto _ : state)
    {
        // ConvertMain receives writable strings, so each pass gets a fresh copy and starts from
        // the same arguments.
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (std::string& a : copy)
            argv.push_back(a.data());
        if (ConvertMain(static_cast<int>(argv.size()), argv.data()) != 0)
        {
            state.SkipWithError("conversion failed");
            break;
        }
    }
}

BENCHMARK_CAPTURE(ConvertLargeStl, Plain, {})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertLargeStl, Weld0, {"--weld", "0"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertLargeStl, Repair, {"--repair"})->Unit(benchmark::kMillisecond);
// The command line becomes: meshwright-convert -q --simplify 0.1, the input path, the output path.
BENCHMARK_CAPTURE(ConvertLargeStl, Simplify01, {"--simplify", "0.1"})
    ->Unit(benchmark::kMillisecond);
} // namespace
