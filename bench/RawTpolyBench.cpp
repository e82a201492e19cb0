/*
 * Times a RAW to TPOLY conversion of the large torus, with file opening and closing inside the
 * measured loop.
 */
#include "BenchSupport.h"
#include "model/C3dModel.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{
class CQuietModel : public C3dModel
{
public:
    void StatusMessage(const char*, ...) override {}
};

// The whole pipeline of a conversion: read, merge, normals, write.
void RawToTpoly(benchmark::State& state)
{
    const std::string in = BenchMesh("torus_large.raw");
    const std::string out = BenchScratch("torus_large.tpo");
    for (auto _ : state)
    {
        // A new model per iteration starts the read from an empty state, and its construction and
        // destruction are timed too.
        CQuietModel model;
        std::FILE* f = std::fopen(in.c_str(), "r");
        model.ReadRaw(f);
        std::fclose(f);
        std::FILE* o = std::fopen(out.c_str(), "w");
        model.WriteTpoly(o, model.m_outputScale);
        std::fclose(o);
        state.counters["polygons"] = static_cast<double>(model.PolygonCount());
    }
}
BENCHMARK(RawToTpoly)->Unit(benchmark::kMillisecond);
} // namespace
