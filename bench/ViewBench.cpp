// Opening the large model and painting its wireframe: into an offscreen image, and in the real
// main window from its start to its first picture and for one turn of the view. Needs Qt, so it
// is built as mw_view_bench with the desktop program; elsewhere this file is empty. On an X
// server (DISPLAY set; scripts/with-display.sh) the windows are real xcb windows.
#if defined(MW_VIEW_BENCH)

#include "BenchSupport.h"
#include "app/MainFrame.h"
#include "app/MeshwrightApp.h"
#include "document/CMeshwrightDoc.h"
#include "platform/PainterSurface.h"
#include "view/MeshwrightView.h"
#include "wireframe/Wireframe.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>
#include <limits>

namespace
{
void BM_OpenLargeModel(benchmark::State& state)
{
    const std::string path = BenchMesh("torus_large.obj");
    CMeshwrightDoc doc;
    for (auto _ : state)
    {
        doc.OnOpenDocument(path.c_str());
        benchmark::DoNotOptimize(doc.Model().VertexCount());
    }
    state.counters["polygons"] = static_cast<double>(doc.Model().PolygonCount());
}

void BM_PaintLargeModel(benchmark::State& state)
{
    CMeshwrightDoc doc;
    doc.OnOpenDocument(BenchMesh("torus_large.obj").c_str());
    QImage image(800, 600, QImage::Format_RGB32);
    const CDrawFrame frame = WindowFrame(image.width(), image.height(), doc.Model().GetZoom());
    CDrawOptions options;
    options.zoomPixels = frame.zoomPixels;
    for (auto _ : state)
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        CPainterSurface surface(painter, frame.originX, frame.originY);
        DrawModel(doc.Model(), options, surface);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["polygons"] = static_cast<double>(doc.Model().PolygonCount());
}

// Notes the view's paints: the flag is set as a paint begins, so it holds once the event that
// carried it has been handled.
class CPaintWatch : public QObject
{
public:
    explicit CPaintWatch(QWidget* view) { view->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// From an application that does not exist yet to the large torus on the screen: the frame and
// its bars made and shown, the file read, the first paint with the model done and flushed.
void BM_LaunchToFirstPaint(benchmark::State& state)
{
    const std::string path = BenchMesh("torus_large.obj");
    QTemporaryDir profile;
    for (auto _ : state)
    {
        CMeshwrightApp app(profile.filePath("meshwright.ini"));
        app.InitInstance({path});
        CPaintWatch watch(app.MainFrame()->View());
        while (watch.paints == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        QCoreApplication::processEvents(); // the flush to the window system
        state.PauseTiming();
        app.MainFrame()->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// One turn of the view by a drag step: the whole torus projected and drawn again in the window.
void BM_OrbitRedraw(benchmark::State& state)
{
    QTemporaryDir profile;
    CMeshwrightApp app(profile.filePath("meshwright.ini"));
    app.InitInstance({BenchMesh("torus_large.obj")});
    CMeshwrightView* view = app.MainFrame()->View();
    QCoreApplication::processEvents();
    float yaw = 0.0f;
    for (auto _ : state)
    {
        yaw += 2.0f;
        view->SetOrbit(yaw, 10.0f);
        view->repaint();
    }
    state.counters["polygons"] = static_cast<double>(app.Document().Model().PolygonCount());
    app.MainFrame()->close();
}

// A drag step in a shaded mode: the press, then each move turns the view and the window is
// painted again. Past a million polygons the picture is coarse while the mouse moves.
void OrbitShaded(benchmark::State& state, const std::string& path, CShadeMode mode,
                 bool coarse = true)
{
    QTemporaryDir profile;
    CMeshwrightApp app(profile.filePath("meshwright.ini"));
    app.InitInstance({path});
    CMeshwrightView* view = app.MainFrame()->View();
    view->SetShadeMode(mode);
    if (!coarse)
        view->m_coarsePolygons = std::numeric_limits<long long>::max();
    QCoreApplication::processEvents();
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, centre, view->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        const QPointF at = centre + QPointF(4.0 * (step % 50), 1.0 * (step % 30));
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        view->repaint();
    }
    state.counters["polygons"] = static_cast<double>(app.Document().Model().PolygonCount());
    state.counters["coarse"] = view->DrawsCoarsely() ? 1 : 0;
    state.counters["width"] = view->width();
    state.counters["height"] = view->height();
    app.MainFrame()->close();
}

void BM_OrbitRedrawShaded(benchmark::State& state)
{
    OrbitShaded(state, BenchMesh("torus_large.obj"), CShadeMode::kSmooth);
}

void BM_OrbitRedrawShadedWithEdges(benchmark::State& state)
{
    OrbitShaded(state, BenchMesh("torus_large.obj"), CShadeMode::kSmoothWithEdges);
}

void BM_OrbitRedrawShaded2M(benchmark::State& state)
{
    OrbitShaded(state, BenchMesh2M(), CShadeMode::kSmooth);
}

// The same drag with the full picture at every move: what the coarse one saves.
void BM_OrbitRedrawShaded2MFull(benchmark::State& state)
{
    OrbitShaded(state, BenchMesh2M(), CShadeMode::kSmooth, false);
}

BENCHMARK(BM_LaunchToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OrbitRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitRedrawShaded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitRedrawShadedWithEdges)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitRedrawShaded2M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrbitRedrawShaded2MFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PaintLargeModel)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", std::getenv("DISPLAY") ? "xcb" : "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif
