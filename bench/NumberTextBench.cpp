/*
 * Checks AppendFixed byte for byte against snprintf and times both on the same kind of input.
 * WriterValues supplies the numbers from a fixed seed, so the two timing benchmarks work on
 * identical values and their rates can be compared directly.
 */
#include "model/NumberText.h"

#include <benchmark/benchmark.h>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Coordinates as the writers pass them: a float times an output scale, in double.
std::vector<double> WriterValues(std::size_t count)
{
    std::mt19937_64 random(11);
    const double kScales[] = {1.0, 2.5, 100.0, 0.001, 37.25};
    std::vector<double> values(count);
    for (double& v : values)
    {
        const std::uint64_t r = random();
        // The low 32 bits, taken as signed, give a numerator from -1999999 to 1999999, and the
        // high 32 bits a divisor from 1 to 50000. A remainder of 1500000 with high bits of 2 gives
        // 1500000 / 3 = 500000.
        const float f = static_cast<float>(static_cast<std::int32_t>(r) % 2000000) /
                        static_cast<float>(1 + (r >> 32) % 50000);
        v = f * kScales[(r >> 40) % 5];
    }
    return values;
}

// The number text of the writers against printf: the time per number, and a check, over
// tens of millions of numbers per run, that every byte is printf's.
void FixedTextMatchesPrintf(benchmark::State& state)
{
    // This is 4194304 values; with the five iterations set below, 20971520 comparisons for each
    // precision.
    const std::vector<double> values = WriterValues(1 << 22);
    const int precision = static_cast<int>(state.range(0));
    const int width = precision == 5 ? 6 : 0; // the OBJ writer's "%6.5f"
    std::size_t checked = 0;
    for (auto _ : state)
        for (double v : values)
        {
            char ours[64], theirs[64];
            char* end = AppendFixed(ours, ours + sizeof ours, v, precision, width);
            const int n = std::snprintf(theirs, sizeof theirs, "%*.*f", width, precision, v);
            // A null end counts as a mismatch. Lengths are compared before the bytes, so memcmp
            // reads just the n characters both calls wrote.
            if (!end || end - ours != n || std::memcmp(ours, theirs, static_cast<std::size_t>(n)))
            {
                state.SkipWithError("number text differs from printf");
                return;
            }
            ++checked;
        }
    state.counters["numbers checked"] = static_cast<double>(checked);
}
BENCHMARK(FixedTextMatchesPrintf)->Arg(6)->Arg(5)->Iterations(5)->Unit(benchmark::kMillisecond);

void FixedText(benchmark::State& state)
{
    const std::vector<double> values = WriterValues(1 << 20);
    char text[64];
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(AppendFixed(text, text + sizeof text, v));
    // Iterations times 1048576 values, which the library reports as numbers per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(FixedText)->Unit(benchmark::kMillisecond);

void FixedTextByPrintf(benchmark::State& state)
{
    const std::vector<double> values = WriterValues(1 << 20);
    char text[64];
    for (auto _ : state)
        for (double v : values)
            benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%f", v));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(FixedTextByPrintf)->Unit(benchmark::kMillisecond);
} // namespace
