/*
 * Times ClipEars on C-shaped outlines from 500 to 50000 and has Google Benchmark fit a growth
 * curve to the results. The outline is built before the timed loop.
 */
#include "Outlines.h"
#include "importers/EarClipper.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
void ClipCShape(benchmark::State& state)
{
    const std::vector<C3dPoint> outline = CShapeOutline(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        const std::vector<CEarTriangle> triangles =
            ClipEars(outline.data(), static_cast<int>(outline.size()));
        benchmark::DoNotOptimize(triangles.data());
        state.counters["triangles"] = static_cast<double>(triangles.size());
    }
    // Complexity() fits the times against this value, the size asked of CShapeOutline.
    state.SetComplexityN(state.range(0));
}

// Time per outline size: growth no faster than the square of the size.
BENCHMARK(ClipCShape)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
} // namespace
