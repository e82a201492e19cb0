// Opening the large model and painting its wireframe once into an offscreen image. Needs Qt,
// so it is built as mw_view_bench with the desktop program; elsewhere this file is empty.
#if defined(MW_VIEW_BENCH)

#include "BenchSupport.h"
#include "document/CMeshwrightDoc.h"
#include "platform/PainterSurface.h"
#include "view/core/Wireframe.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>

namespace
{
void BM_OpenLargeModel(benchmark::State& state)
{
    const std::string path = BenchMesh("torus_large.obj");
    CMeshwrightDoc doc;
    for (auto _ : state)
    {
        doc.OnOpenDocument(path.c_str());
        benchmark::DoNotOptimize(doc.VertexCount());
    }
    state.counters["polygons"] = static_cast<double>(doc.PolygonCount());
}

void BM_PaintLargeModel(benchmark::State& state)
{
    CMeshwrightDoc doc;
    doc.OnOpenDocument(BenchMesh("torus_large.obj").c_str());
    QImage image(800, 600, QImage::Format_RGB32);
    const CDrawFrame frame = WindowFrame(image.width(), image.height(), doc.GetZoom());
    CDrawOptions options;
    options.zoomPixels = frame.zoomPixels;
    for (auto _ : state)
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        CPainterSurface surface(painter, frame.originX, frame.originY);
        DrawModel(doc, options, surface);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["polygons"] = static_cast<double>(doc.PolygonCount());
}

BENCHMARK(BM_OpenLargeModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PaintLargeModel)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif
