/*
 * Times three text readers, each followed by the same RAW writer, so differences between the
 * results come from the reader and its input file. The small benchmark functions pass a mesh name
 * and a member pointer to ReadAndWriteRaw, which does the work.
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

using Reader = int (C3dModel::*)(FILE*);

// The whole conversion to RAW: read, FinishRead with its normals, write.
void ReadAndWriteRaw(benchmark::State& state, const char* mesh, Reader read)
{
    const std::string in = BenchMesh(mesh);
    const std::string out = BenchScratch(std::string(mesh) + ".raw");
    for (auto _ : state)
    {
        CQuietModel model;
        std::FILE* f = std::fopen(in.c_str(), "r");
        // The null test comes first, so the reader is not called without a file. A result of zero
        // or less counts as failure.
        if (!f || (model.*read)(f) <= 0)
        {
            state.SkipWithError("reading failed");
            // The failure may be the open itself, so close just what was opened.
            if (f)
                std::fclose(f);
            break;
        }
        std::fclose(f);
        std::FILE* o = std::fopen(out.c_str(), "w");
        model.WriteRaw(o, model.m_outputScale);
        std::fclose(o);
        state.counters["vertices"] = model.VertexCount();
        state.counters["polygons"] = static_cast<double>(model.PolygonCount());
    }
}

void ObjToRaw(benchmark::State& state)
{
    ReadAndWriteRaw(state, "torus_large.obj", &C3dModel::ReadObj);
}
void AoffToRaw(benchmark::State& state)
{
    ReadAndWriteRaw(state, "torus_large.geo", &C3dModel::ReadAoff);
}
void NffToRaw(benchmark::State& state)
{
    ReadAndWriteRaw(state, "torus_large.nff", &C3dModel::ReadNff);
}
BENCHMARK(ObjToRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(AoffToRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(NffToRaw)->Unit(benchmark::kMillisecond);
} // namespace
