#include "BenchSupport.h"
#include "document/CMeshwrightDoc.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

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
        state.counters["vertices"] = doc.Model().VertexCount();
        state.counters["polygons"] = static_cast<double>(doc.Model().PolygonCount());
    }
}

// Files a fuzzer made, read partially and written: 16,000 RAW triangles of which one holds
// 1e39, to ASC (once 5 s: the NaN it made met every merge); a DXF square whose corners repeat
// 4,000 times each (once 2 s in the ear clipper). Each under 0.1 s now.
void ConvertHostile(benchmark::State& state, const char* name, const char* format)
{
    std::string text;
    if (std::string(name) == "one_1e39.raw")
        for (int i = 0; i < 16000; ++i)
            text += i == 5000 ? "1e39 0 0 1 1 0 0 0 1\n"
                              : std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 1 0 " +
                                    std::to_string(i) + " 0 1\n";
    else
    {
        text = "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n";
        for (const char* corner : {"0\n20\n0", "1\n20\n0", "1\n20\n1", "0\n20\n1"})
            for (int i = 0; i < 4000; ++i)
                text += std::string("0\nVERTEX\n8\n0\n10\n") + corner + "\n";
        text += "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    }
    const std::string in = BenchScratch(name);
    if (std::FILE* file = std::fopen(in.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    const std::string out = BenchScratch(std::string(name) + "." + format);
    const CWriterRow* writer = CMeshwrightDoc::FindWriterByName(format);
    for (auto _ : state)
    {
        CMeshwrightDoc doc;
        doc.m_readOptions.partialRead = 1;
        if (!doc.OnOpenDocument(in.c_str()) || !doc.SaveWith(out.c_str(), *writer, true))
        {
            state.SkipWithError("conversion failed");
            break;
        }
        state.counters["polygons"] = static_cast<double>(doc.Model().PolygonCount());
    }
}

BENCHMARK_CAPTURE(ConvertHostile, RawOne1e39ToAsc, "one_1e39.raw", "asc")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertHostile, DxfRepeatedSquareToRaw, "repeated_square.dxf", "raw")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(Convert, RawToTpoly, "torus_large.raw", "tpo")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ObjToRaw, "torus_large.obj", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, AoffToRaw, "torus_large.geo", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, NffToRaw, "torus_large.nff", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, DxfToRaw, "torus_large.dxf", "raw")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, ThreeDsToRaw, "torus_large.3ds", "raw")->Unit(benchmark::kMillisecond);
} // namespace
