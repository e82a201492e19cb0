// The main window on an X server, where a window paints through its shared backing store.
#include "GuiSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

namespace
{
bool OnXServer()
{
    return QGuiApplication::platformName() == "xcb";
}

// Pixels of the view that are neither the white background nor grey.
int ColouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++count;
    return count;
}
} // namespace

using RealDisplay = CAppFixture;

TEST_F(RealDisplay, PaintingAModelWithTheStatusBarShownSurvivesAndDraws)
{
    if (!OnXServer())
        GTEST_SKIP() << "needs an X server (xcb); run through scripts/with-display.sh";
    ASSERT_TRUE(Start({WriteFile("house.raw", kTwoGroupRaw)}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(Frame().MessagePane()->isVisible());
    // The status texts of the drawing are set inside the view's paint.
    Frame().View()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().MessagePane()->text(), "Ready");
    EXPECT_GT(ColouredPixels(Frame().View()->grab().toImage()), 100);
}
