// The viewer's own: orbit by dragging, Reset View, wheel zoom, Fit and dropping a file.
#include "DialogTestSupport.h"
#include "GuiSupport.h"
#include "app/CommandIdsApp.h"

#include <QAction>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

namespace
{
class Viewer : public CAppFixture
{
protected:
    // The fixed window size makes pictures and zoom pixels comparable within a test. A failing
    // ASSERT in here leaves only this helper, not the test that called it.
    void Open(const char* name = "house.raw")
    {
        ASSERT_TRUE(Start({WriteFile(name, kTwoGroupRaw)}));
        Frame().resize(640, 480);
        ShowExposed(Frame());
    }
    CMeshwrightView& View() { return *Frame().View(); }
    QImage Picture() { return View().grab().toImage(); }
    // Saves the document and returns the file's bytes, so two calls show whether the model changed
    // between them.
    std::string Saved(const char* name)
    {
        EXPECT_TRUE(Doc().OnSaveDocument(Path(name).c_str()));
        return ReadFile(Path(name));
    }
    // The angle is in eighths of a degree, as Qt counts it: 120 is one notch of 15 degrees,
    // positive away from the user. The pixel delta stays empty, so only the angle can cause a
    // zoom.
    void Wheel(int eighths)
    {
        const QPointF at(View().width() / 2.0, View().height() / 2.0);
        QWheelEvent wheel(at, View().mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&View(), &wheel);
    }
    // Plays a drag in the order Qt has it: the enter event must be accepted before the drop is
    // sent. The mime data lives on the stack, so the events are sent directly and not posted.
    void Drop(const std::string& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPoint at = Frame().rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Frame(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&Frame(), &drop);
        QCoreApplication::processEvents(); // the file opens once the drag has ended
    }
};
} // namespace

TEST_F(Viewer, DraggingOrbitsThePictureOnlyAndHomeTurnsItBack)
{
    Open();
    const std::string before = Saved("before.raw");
    const QImage front = Picture();
    const QPoint centre = View().rect().center();
    QTest::mousePress(&View(), Qt::LeftButton, {}, centre);
    // Four moves of (20, 10) pixels add up to (80, 40) and turn the view by 40 and 20, which is
    // 0.5 for each pixel. The release at the last point adds nothing.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(&View(), centre + QPoint(20 * step, 10 * step));
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, centre + QPoint(80, 40));
    EXPECT_FLOAT_EQ(View().Yaw(), 40.0f);
    EXPECT_FLOAT_EQ(View().Pitch(), 20.0f);
    EXPECT_NE(Picture(), front);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Saved("turned.raw"), before); // the model is where it was

    TypeInFrame(Qt::Key_Home);
    // Compared exactly, because Home has to set the angles to zero and not turn back by steps that
    // could leave a rounding error.
    EXPECT_EQ(View().Yaw(), 0.0f);
    EXPECT_EQ(View().Pitch(), 0.0f);
    EXPECT_EQ(Picture(), front);
}

TEST_F(Viewer, WheelZoomsInTheZoomCommandsSteps)
{
    Open();
    const float fitted = Doc().Model().GetZoom(); // a model read is shown fitted to the window
    EXPECT_NE(fitted, kStartZoom);
    Wheel(120); // one notch away from the user
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), fitted * 1.25f);
    Wheel(60); // half a notch: kept until the other half
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), fitted * 1.25f);
    Wheel(60);
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), fitted * 1.25f * 1.25f);
    Wheel(-240);
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), fitted * 1.25f * 1.25f * 0.75f * 0.75f);
    EXPECT_EQ(View().m_zoomPixels, ZoomPixels(View().width(), Doc().Model().GetZoom()));
    Frame().Action(ID_VIEW_RESET)->trigger();
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), fitted);
}

TEST_F(Viewer, FitAndDoubleClickFillTheWindow)
{
    Open();
    const QRect inside = View().rect().adjusted(1, 1, -1, -1);
    // The smallest rectangle around the pixels that are not white, so it relies on a white
    // background. If nothing is drawn, the rectangle stays null.
    auto extent = [&]
    {
        const QImage picture = Picture();
        QRect drawn;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != qRgb(255, 255, 255))
                    drawn |= QRect(x, y, 1, 1);
        return drawn;
    };
    QTest::mouseDClick(&View(), Qt::LeftButton, {}, View().rect().center());
    const QRect fitted = extent();
    EXPECT_TRUE(inside.contains(fitted));
    // The model is taller than wide: its height fills 95% of the window's.
    EXPECT_NEAR(fitted.height(), 0.95 * View().height(), 3.0);
    // Zooming out first makes sure that the F key has something to do; it must then give the same
    // rectangle as the double click.
    Frame().Action(ID_ZOOM_OUT)->trigger();
    EXPECT_LT(extent().height(), fitted.height());
    TypeInFrame(Qt::Key_F);
    EXPECT_EQ(extent(), fitted);
}

// The shaded modes by their commands and W: a lit surface, its edges over it, and back; while
// a drag turns a model past the limit the picture is made of 2 x 2 blocks, and once the mouse
// rests the full picture comes back.
TEST_F(Viewer, ShadedModesAndTheCoarsePictureWhileDragging)
{
    Open();
    auto drawn = [](const QImage& picture)
    {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += picture.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    const QImage wire = Picture();
    Frame().Action(ID_VIEW_SHADED)->trigger();
    EXPECT_EQ(View().ShadeMode(), CShadeMode::kSmooth);
    const QImage shaded = Picture();
    EXPECT_GT(drawn(shaded), 10 * drawn(wire));
    TypeInFrame(Qt::Key_W);
    EXPECT_EQ(View().ShadeMode(), CShadeMode::kSmoothWithEdges);
    EXPECT_TRUE(Frame().Action(ID_VIEW_SHADED_EDGES)->isChecked());
    const QImage edges = Picture();
    EXPECT_NE(edges, shaded);
    EXPECT_NEAR(drawn(edges), drawn(shaded), drawn(shaded) / 50); // the outline, a pixel out
    TypeInFrame(Qt::Key_W);
    EXPECT_EQ(View().ShadeMode(), CShadeMode::kWireframe);
    EXPECT_EQ(Picture(), wire);

    Frame().Action(ID_VIEW_SHADED)->trigger();
    View().m_coarsePolygons = 1;
    const QPoint centre = View().rect().center();
    QTest::mousePress(&View(), Qt::LeftButton, {}, centre);
    QTest::mouseMove(&View(), centre + QPoint(20, 10));
    ASSERT_TRUE(View().DrawsCoarsely());
    const QImage coarse = Picture();
    int blocks = 0, split = 0;
    for (int y = 0; y + 1 < coarse.height(); y += 2)
        for (int x = 0; x + 1 < coarse.width(); x += 2)
        {
            if (x < 80 && y >= coarse.height() - 80)
                continue; // the axis indicator, drawn over the picture at full size
            const QRgb p = coarse.pixel(x, y);
            const bool same = coarse.pixel(x + 1, y) == p && coarse.pixel(x, y + 1) == p &&
                              coarse.pixel(x + 1, y + 1) == p;
            blocks += same && p != qRgb(255, 255, 255);
            split += !same;
        }
    EXPECT_GT(blocks, 1000);
    EXPECT_EQ(split, 0);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, centre + QPoint(20, 10));
    QTRY_VERIFY_WITH_TIMEOUT(!View().DrawsCoarsely(), 2000);
    const QImage full = Picture();
    EXPECT_NE(full, coarse);
    EXPECT_NEAR(drawn(full), drawn(coarse), drawn(full) / 20);
}

TEST_F(Viewer, DroppingAModelAsksToSaveChangesFirst)
{
    Open();
    const std::string other = WriteFile("other.raw", "Only\n0 0 0 1 0 0 0 1 0\n");
    Doc().Model().MirrorX(true); // a change not saved
    Ui().m_scriptedAnswers = {CUserInterface::kCancel};
    Drop(other);
    ASSERT_EQ(Ui().m_shown.size(), 1u);
    EXPECT_EQ(Ui().m_shown[0], "ask: Save Changes to " + Path("house.raw") + "?");
    EXPECT_EQ(Doc().Model().GroupCount(), 2); // cancelled: the model stays

    Ui().m_scriptedAnswers = {CUserInterface::kNo};
    Drop(other);
    EXPECT_EQ(Doc().Model().GroupCount(), 1);
    EXPECT_EQ(Frame().windowTitle(), "Polyvane - other.raw");
    Drop(Path("house.raw")); // unmodified now: no question
    EXPECT_EQ(Ui().m_shown.size(), 2u);
    EXPECT_EQ(Doc().Model().GroupCount(), 2);
}

TEST_F(Viewer, ToolbarPicturesAreDrawnForEachPixelRatio)
{
    ASSERT_TRUE(Start());
    const QIcon icon = Frame().Action(ID_ZOOM_IN)->icon();
    // 16 x 15 logical pixels at ratio 2 are 32 x 30 device pixels.
    const QPixmap sharp = icon.pixmap(QSize(16, 15), 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 30));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    // Drawn at that size, not the 16 x 15 picture enlarged: a thin line is one device pixel.
    const QImage image = sharp.toImage();
    // The fast transformation doubles pixels without smoothing, as a plain enlargement would. Both
    // images are brought to one format below, so that a difference in format alone cannot make
    // them unequal.
    const QImage enlarged = icon.pixmap(QSize(16, 15), 1.0)
                                .toImage()
                                .scaled(32, 30, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NE(image.convertToFormat(QImage::Format_ARGB32),
              enlarged.convertToFormat(QImage::Format_ARGB32));
}
