#include "BenchSupport.h"
#include "exporters/Writers.h"
#include "importers/Readers.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace
{
// The torus written as PLY by our own writer, made once from the generator's OBJ: 200,000
// triangles, or 2,000,000 for `huge`.
std::string PlyTorus(bool huge, bool ascii)
{
    const std::string name =
        std::string(huge ? "torus_2m" : "torus_large") + (ascii ? "_ascii" : "") + ".ply";
    const std::string path = BenchScratch(name);
    if (std::filesystem::exists(path))
        return path;
    const std::string obj = huge ? BenchMesh2M() : BenchMesh("torus_large.obj");
    CQuietModel model;
    std::FILE* in = std::fopen(obj.c_str(), "r");
    if (!in || ReadObj(model, {in, obj.c_str()}, {}, model.m_messages).failed)
        std::fprintf(stderr, "cannot read %s\n", obj.c_str());
    if (in)
        std::fclose(in);
    const std::string part = path + ".part";
    if (std::FILE* out = std::fopen(part.c_str(), "wb"))
    {
        WriteOptions options;
        options.plyAscii = ascii ? 1 : 0;
        WritePly(model, {out, part.c_str(), nullptr}, options, model.m_messages);
        std::fclose(out);
        std::filesystem::rename(part, path);
    }
    return path;
}

// The reader alone, the file in the page cache: the model built and finished without the
// normals that --info and most writers do not use.
void ReadPlyTorus(benchmark::State& state, bool huge, bool ascii)
{
    const std::string path = PlyTorus(huge, ascii);
    ReadOptions options;
    options.normalsWanted = 0;
    for (auto _ : state)
    {
        auto model = std::make_unique<CQuietModel>();
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in || ReadPly(*model, {in, path.c_str()}, options, model->m_messages).failed)
            state.SkipWithError("read failed");
        if (in)
            std::fclose(in);
        state.counters["polygons"] = static_cast<double>(model->PolygonCount());
        state.PauseTiming(); // the model is dropped untimed, as the converter leaves it
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(ReadPlyTorus, Binary200k, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPlyTorus, Ascii200k, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPlyTorus, Binary2M, true, false)->Unit(benchmark::kMillisecond);
} // namespace
