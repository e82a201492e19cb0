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

// A square whose corners each repeat n / 4 times; under 0.5 s at 16,000 in a Release build.
void ClipRepeatedSquare(benchmark::State& state)
{
    const C3dPoint square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<C3dPoint> outline;
    for (const C3dPoint& corner : square)
        outline.insert(outline.end(), static_cast<std::size_t>(state.range(0) / 4), corner);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipEars(outline.data(), static_cast<int>(outline.size())));
    state.SetComplexityN(state.range(0));
}

// A fuzzer's kind of outline: a few dozen points visited again and again, never twice in a
// row, so that every corner lies on the others' triangles. Quadratic at worst.
void ClipFewDistinctPoints(benchmark::State& state)
{
    std::vector<C3dPoint> outline;
    for (int i = 0; i < state.range(0); ++i)
        outline.push_back({static_cast<float>(i % 7), static_cast<float>(i * 3 % 5), 0.0f});
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipEars(outline.data(), static_cast<int>(outline.size())));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(ClipRepeatedSquare)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipFewDistinctPoints)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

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
