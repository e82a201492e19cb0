// The shaded view's drawing alone, the model read once: the large torus and the torus of two
// million triangles at 800 x 600, on one thread and on as many as pay.
#include "BenchSupport.h"
#include "document/CMeshwrightDoc.h"
#include "wireframe/Shading.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace
{
const CMeshwrightDoc& Opened(const std::string& path)
{
    static std::map<std::string, std::unique_ptr<CMeshwrightDoc>> opened;
    std::unique_ptr<CMeshwrightDoc>& doc = opened[path];
    if (!doc)
    {
        doc = std::make_unique<CMeshwrightDoc>();
        doc->OnOpenDocument(path.c_str());
    }
    return *doc;
}

void Shade(benchmark::State& state, const std::string& path, CShadeMode mode, int width, int height)
{
    const CMeshwrightDoc& doc = Opened(path);
    CShadeOptions options;
    options.mode = mode;
    options.draw.zoomPixels = ZoomPixels(width, doc.Model().GetZoom());
    options.originX = width / 2;
    options.originY = height / 2;
    options.threads = static_cast<unsigned>(state.range(0));
    float yaw = 0.0f;
    for (auto _ : state)
    {
        options.draw.turn = OrbitTurn(yaw += 2.0f, 20.0f);
        CRaster raster(width, height);
        ShadeModel(doc.Model(), options, raster);
        benchmark::DoNotOptimize(raster.ColorRow(0));
    }
    state.counters["polygons"] = static_cast<double>(doc.Model().PolygonCount());
}

void BM_ShadeTorus800x600(benchmark::State& state)
{
    Shade(state, BenchMesh("torus_large.obj"), CShadeMode::kSmooth, 800, 600);
}

void BM_ShadeTorusWithEdges800x600(benchmark::State& state)
{
    Shade(state, BenchMesh("torus_large.obj"), CShadeMode::kSmoothWithEdges, 800, 600);
}

void BM_Shade2M800x600(benchmark::State& state)
{
    Shade(state, BenchMesh2M(), CShadeMode::kSmooth, 800, 600);
}

// The desktop's coarse picture of a 640 x 410 window.
void BM_Shade2MCoarse(benchmark::State& state)
{
    Shade(state, BenchMesh2M(), CShadeMode::kSmooth, 320, 205);
}

// 0 threads: as many as pay.
BENCHMARK(BM_ShadeTorus800x600)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadeTorusWithEdges800x600)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shade2M800x600)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shade2MCoarse)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
