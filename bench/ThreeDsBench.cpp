/*
 * Times a conversion of the large torus from 3D Studio to RAW. Unlike a member reader, Read3ds is
 * a free function that fills the model passed to it, which then writes itself out.
 */
#include "BenchSupport.h"
#include "importers/ThreeDsReader.h"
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

// A whole conversion from 3D Studio: read, merge, normals, write RAW.
void ThreeDsToRaw(benchmark::State& state)
{
    const std::string in = BenchMesh("torus_large.3ds");
    const std::string out = BenchScratch("torus_large_from_3ds.raw");
    for (auto _ : state)
    {
        CQuietModel model;
        // Binary mode, because 3DS is a binary format and newline translation would corrupt it on
        // some platforms.
        std::FILE* f = std::fopen(in.c_str(), "rb");
        if (!f)
        {
            state.SkipWithError("no torus_large.3ds");
            return;
        }
        Read3ds(model, f);
        std::fclose(f);
        std::FILE* o = std::fopen(out.c_str(), "w");
        model.WriteRaw(o, model.m_outputScale);
        std::fclose(o);
        state.counters["polygons"] = static_cast<double>(model.PolygonCount());
    }
}
BENCHMARK(ThreeDsToRaw)->Unit(benchmark::kMillisecond);
} // namespace
