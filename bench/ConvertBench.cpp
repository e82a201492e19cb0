#include "BenchSupport.h"
#include "document/CMeshwrightDoc.h"

#include <benchmark/benchmark.h>

namespace
{
// A whole conversion as the converter runs it: open by extension (read, merge, FinishRead
// with its normals), then write with the named writer.
void Convert(benchmark::State& state, const char* mesh, const char* format)
{
    const std::string in = BenchMesh(mesh);
    const std::string out = BenchScratch(std::string(mesh) + "." + format);
    const CWriterRow* writer = CMeshwrightDoc::FindWriterByName(format);
    for (auto _ : state)
    {
        CMeshwrightDoc doc; // no user interface: status texts go nowhere
        ReadResult read;
        if (!doc.OpenByName(in.c_str(), &read) || read.failed ||
            !doc.SaveWith(out.c_str(), *writer, true))
        {
            state.SkipWithError("conversion failed");
            break;
        }
        state.counters["vertices"] = doc.VertexCount();
        state.counters["polygons"] = static_cast<double>(doc.PolygonCount());
    }
}

BENCHMARK_CAPTURE(Convert, RawToTpoly, "torus_large.raw", "tpo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ObjToRaw, "torus_large.obj", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, AoffToRaw, "torus_large.geo", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, NffToRaw, "torus_large.nff", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, DxfToRaw, "torus_large.dxf", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ThreeDsToRaw, "torus_large.3ds", "raw")->Unit(benchmark::kMillisecond);
} // namespace
