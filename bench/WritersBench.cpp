/*
 * Times the writers on one torus held in memory, so that reading the mesh stays out of the
 * measurement. WriteLargeTorus takes the writer as a template argument, sets the smooth flag on
 * the shared model's groups and then writes the model to a scratch file once per pass. The flags
 * stay on the model after a case ends, so every case sets its own and does not depend on which one
 * ran before.
 */
#include "BenchSupport.h"
#include "exporters/Writers.h"
#include "importers/Readers.h"
#include "model/C3dModel.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace
{
// The large torus, read once and shared by the writer benchmarks.
CQuietModel& LargeTorus()
{
    static CQuietModel model;
    // This static exists for its initializer, which fills the model once, on the first call, after
    // the model itself has been constructed.
    static const bool read = []
    {
        const std::string in = BenchMesh("torus_large.raw");
        std::FILE* f = std::fopen(in.c_str(), "r");
        const bool ok = f && !ReadRaw(model, {f, nullptr}, {}, model.m_messages).failed;
        if (f)
            std::fclose(f);
        return ok;
    }();
    (void)read;
    return model;
}

// The draco value goes unchanged into the write options; only the two Draco cases give a level,
// the others leave it at -1.
template <WriteFunction Write>
void WriteLargeTorus(benchmark::State& state, const char* scratch, bool smooth, short draco = -1)
{
    CQuietModel& model = LargeTorus();
    // Done before the timed loop, so changing the flags costs the measurement nothing. GetAt may
    // give null, hence the test.
    for (int g = 0; g < model.m_groups.GetSize(); ++g)
        if (C3dGroup* group = model.m_groups.GetAt(g))
            group->m_smooth = smooth ? 1 : 0;
    const std::string out = BenchScratch(scratch);
    for (auto _ : state)
    {
        // Opening and closing are timed too: fclose flushes what stdio still buffers, so that
        // output counts towards the writer's time.
        std::FILE* o = std::fopen(out.c_str(), "w");
        WriteOptions options;
        options.scale = model.m_outputScale;
        options.dracoLevel = draco;
        benchmark::DoNotOptimize(Write(model, {o, "", nullptr}, options, model.m_messages));
        std::fclose(o);
    }
    state.counters["polygons"] = static_cast<double>(model.PolygonCount());
}

void WritePovSmooth(benchmark::State& state)
{
    WriteLargeTorus<WritePov>(state, "torus_large.pov", true);
}
BENCHMARK(WritePovSmooth)->Unit(benchmark::kMillisecond);

void WriteObjLarge(benchmark::State& state)
{
    WriteLargeTorus<WriteObj>(state, "torus_large.obj", false);
}
BENCHMARK(WriteObjLarge)->Unit(benchmark::kMillisecond);

void WriteStlLarge(benchmark::State& state)
{
    WriteLargeTorus<WriteStl>(state, "torus_large.stl", false);
}
BENCHMARK(WriteStlLarge)->Unit(benchmark::kMillisecond);

void WritePlyLarge(benchmark::State& state)
{
    WriteLargeTorus<WritePly>(state, "torus_large.ply", false);
}
BENCHMARK(WritePlyLarge)->Unit(benchmark::kMillisecond);

void WriteGlbLarge(benchmark::State& state)
{
    WriteLargeTorus<WriteGlb>(state, "torus_large.glb", false);
}
BENCHMARK(WriteGlbLarge)->Unit(benchmark::kMillisecond);

// The same writer as in WriteGlbLarge with the groups smooth, so the two times show what smoothing
// adds.
void WriteGlbSmooth(benchmark::State& state)
{
    WriteLargeTorus<WriteGlb>(state, "torus_large_smooth.glb", true);
}
BENCHMARK(WriteGlbSmooth)->Unit(benchmark::kMillisecond);

// --draco at its default level 7: flat groups without normals, smooth ones with them.
void WriteGlbDraco(benchmark::State& state)
{
    WriteLargeTorus<WriteGlb>(state, "torus_large_draco.glb", false, 7);
}
BENCHMARK(WriteGlbDraco)->Unit(benchmark::kMillisecond);

void WriteGlbDracoSmooth(benchmark::State& state)
{
    WriteLargeTorus<WriteGlb>(state, "torus_large_draco_smooth.glb", true, 7);
}
BENCHMARK(WriteGlbDracoSmooth)->Unit(benchmark::kMillisecond);
} // namespace
