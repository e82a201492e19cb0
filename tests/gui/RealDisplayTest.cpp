// The main window on an X server, where a window paints through its shared backing store.
#include "DialogTestSupport.h"
#include "GuiSupport.h"
#include "app/CommandIdsApp.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTextBrowser>

namespace
{
// Asks Qt which platform is in use instead of looking at DISPLAY, since QT_QPA_PLATFORM can select
// offscreen even when a display exists.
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
    // A window that is not yet exposed has nothing to paint to, so the test waits before it forces
    // a repaint.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    ASSERT_TRUE(Frame().MessagePane()->isVisible());
    // The status texts of the drawing are set inside the view's paint.
    Frame().View()->repaint();
    // Lets the updates that the repaint left in the event queue run before the text and the
    // picture are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Frame().MessagePane()->text(), "Ready");
    EXPECT_GT(ColouredPixels(Frame().View()->grab().toImage()), 100);
}

// Without scripted answers: the boxes and dialogs are the real ones, driven by clicks.
class RealDialogs : public CAppFixture
{
protected:
    // The order matters: the base SetUp() switches scripted answers on, so they can be switched
    // off only after it. The platform is checked before that, so a skipped test builds no
    // application.
    void SetUp() override
    {
        if (!OnXServer())
            GTEST_SKIP() << "needs an X server (xcb); run through scripts/with-display.sh";
        CAppFixture::SetUp();
        SetScriptedAnswers(false);
    }
};

TEST_F(RealDialogs, AStartUpBoxShowsAllOfItsCaptionCentredOnTheWindow)
{
    // Shows that the box really appeared. If no dialog came up, the checks inside the callback
    // would simply not run and the test would pass without them.
    bool driven = false;
    // Has to be registered before Start(), because the modal box holds up that call until the
    // callback clicks OK.
    DriveNextModal(
        [&](QDialog& dialog)
        {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            ASSERT_NE(box, nullptr);
            driven = true;
            EXPECT_EQ(box->windowTitle(), "Untitled - Polyvane");
            EXPECT_EQ(box->text().toStdString(), "Unsupported file type of xds");
            // The box must be at least 100 pixels wider than its caption, which leaves room for
            // the rest of the title bar so that the text is not cut short.
            EXPECT_GT(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100);
            const QPoint offset =
                box->frameGeometry().center() - m_app->MainFrame()->frameGeometry().center();
            // The Manhattan length adds both distances: 20 to the right and 30 down make 50 and
            // pass, 40 and 30 make 70 and fail. The slack allows for what the window manager does
            // when placing the box.
            EXPECT_LT(offset.manhattanLength(), 60) << offset.x() << ", " << offset.y();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
    // Start() still returns true: a refused file on the command line is reported, but the
    // application goes on with an untitled document.
    EXPECT_TRUE(Start({Path("model.xds")}));
    EXPECT_TRUE(driven);
}

TEST_F(RealDialogs, HelpOpensOverTheMainWindowAndOnTheScreen)
{
    ASSERT_TRUE(Start());
    Frame().move(900, 700); // near the bottom right corner of the 1280 x 1024 screen
    QCoreApplication::processEvents();
    Frame().Action(ID_HELP_INDEX)->trigger();
    QTextBrowser* help = m_app->HelpWindow();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    // With the main window as its parent, the help window stays above it.
    EXPECT_EQ(help->window()->parentWidget(), &Frame());
    const QRect screen = Frame().screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(help->geometry())) << help->x() << "," << help->y();
}

TEST_F(RealDialogs, OpenStartsInTheLastFolderWithEveryModelShown)
{
    const std::string model = WriteFile("m.raw", kTwoGroupRaw);
    // Opening the model on start is what makes its folder the last one used, and the dialog is
    // expected to begin there.
    ASSERT_TRUE(Start({model}));
    bool driven = false;
    DriveNextModal(
        [&](QDialog& dialog)
        {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            ASSERT_NE(files, nullptr);
            driven = true;
            EXPECT_EQ(files->directory().absolutePath(), m_dir.path());
            // Also keeps first() and at(1) below within the list.
            ASSERT_GT(files->nameFilters().size(), 7);
            EXPECT_TRUE(files->nameFilters().first().startsWith("All models (*.3ds"));
            EXPECT_TRUE(files->nameFilters().first().contains("*.nff"));
            // Both spellings are listed because file name patterns can be case sensitive, and an
            // upper-case .3DS would otherwise be hidden.
            EXPECT_EQ(files->nameFilters().at(1).toStdString(), "3D Studio (*.3ds) (*.3ds *.3DS)");
            // Escape ends the modal loop; without it the key press that opened the dialog would
            // not return.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
    TypeInFrame(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(driven);
}

// Caps Lock is a state of the X server and not of this window, so xdotool presses the real key and
// a second press puts it back. The first check is an EXPECT, so a failure there still reaches the
// second press.
TEST_F(RealDialogs, CapsLockLightsItsPane)
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(Start());
    QLabel* caps = Frame().findChild<QLabel*>("CAP");
    ASSERT_NE(caps, nullptr);
    // The key may already be locked when the test starts, so the checks look for a change from
    // this state and not for a fixed one.
    const bool before = caps->isEnabled();
    auto press = [&] { EXPECT_EQ(QProcess::execute(xdotool, {"key", "Caps_Lock"}), 0); };
    press();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caps->isEnabled() != before; }, 10000));
    press(); // as it was
    EXPECT_TRUE(QTest::qWaitFor([&] { return caps->isEnabled() == before; }, 10000));
}
