/*
 * Times the converter from an OBJ mesh to a saved PNG, through ConvertMain in this process. The
 * command line is put together once, before the timed loop, and the same argument array serves
 * every pass.
 */
#include "BenchSupport.h"
#include "convert/ConvertRun.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace
{
// The converter's whole run as its command line asks: read, draw, encode, save.
void Picture(benchmark::State& state, const char* mesh, std::vector<std::string> options)
{
    std::vector<std::string> args = {"meshwright-convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(BenchMesh(mesh));
    // The suffix is added to the full mesh name, giving torus_large.obj.png; all four cases write
    // this one file over again.
    args.push_back(BenchScratch(std::string(mesh) + ".png"));
    // Filled only after the last push_back to args, which could otherwise move the strings and
    // leave these pointers dangling.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    for (auto _ : state)
        if (ConvertMain(static_cast<int>(argv.size()), argv.data()) != 0)
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("no picture");
            break;
        }
}

BENCHMARK_CAPTURE(Picture, ObjAsPng800x600, "torus_large.obj", {"--as", "png", "--size", "800x600"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Picture, ObjAsWireframePng800x600, "torus_large.obj",
                  {"--as", "png", "--size", "800x600", "--shade", "wireframe"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Picture, ObjAsFlatPng800x600, "torus_large.obj",
                  {"--as", "png", "--size", "800x600", "--shade", "flat"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Picture, ObjThumbnail256, "torus_large.obj", {"--thumbnail", "256"})
    ->Unit(benchmark::kMillisecond);
} // namespace
