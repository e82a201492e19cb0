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

// A DXF drawing of 3DFACEs to RAW: pairs, groups per layer and colour, merging, normals, write.
void DxfToRaw(benchmark::State& state)
{
    const std::string in = BenchMesh("torus_large.dxf");
    const std::string out = BenchScratch("torus_large_from_dxf.raw");
    for (auto _ : state)
    {
        CQuietModel model;
        model.ReadDxf(in.c_str());
        std::FILE* o = std::fopen(out.c_str(), "w");
        model.WriteRaw(o, model.m_outputScale);
        std::fclose(o);
        state.counters["polygons"] = static_cast<double>(model.PolygonCount());
    }
}
BENCHMARK(DxfToRaw)->Unit(benchmark::kMillisecond);
} // namespace
