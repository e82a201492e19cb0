// Render with POV-Ray from the main window, on an X server with the real povray.
#include "GuiSupport.h"
#include "app/CommandIdsApp.h"
#include "view/RenderWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <csignal>
#include <set>

namespace
{
// Rendering tests need a real window that can become active and receive F5, so they skip on the
// offscreen platform.
bool OnXServer()
{
    return QGuiApplication::platformName() == "xcb";
}

// Waits for the condition, the events running, at most `ms`; the condition at the end.
template <typename Condition> bool WaitFor(Condition done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns without waiting.
    // It is evaluated again after the loop and may be called many times, so it must bear
    // repetition.
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// A bumpy torus of 2 x around x tube triangles, smooth, in RAW.
std::string TorusRaw(int around, int tube)
{
    // u runs around the ring and v around the tube. The distance from the axis is 1 plus a tube
    // radius of about 0.3 that swells and shrinks seven times per turn. For i = j = 0 it is 1.3,
    // giving "1.30000 0.00000 0.00000 ". An index equal to around or tube lands on the start
    // again, which closes the surface.
    auto point = [&](int i, int j)
    {
        const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / tube;
        const double r = 1 + (0.3 + 0.03 * std::sin(7 * u)) * std::cos(v);
        return QString("%1 %2 %3 ")
            .arg(r * std::cos(u), 0, 'f', 5)
            .arg(0.3 * std::sin(v), 0, 'f', 5)
            .arg(r * std::sin(u), 0, 'f', 5);
    };
    QString text = "Torus\n";
    // Each cell of the grid becomes two triangles sharing the diagonal from (i, j) to (i + 1, j +
    // 1), one per line. With 200 and 60 that makes 24000 triangles.
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j)
            text += point(i, j) + point(i + 1, j) + point(i + 1, j + 1) + "\n" + point(i, j) +
                    point(i + 1, j + 1) + point(i, j + 1) + "\n";
    return text.toStdString();
}

// Points TMPDIR at the test's own folder, so that leftover render folders can be counted without
// seeing those of other processes.
class RealRender : public CAppFixture
{
protected:
    void SetUp() override
    {
        if (!OnXServer())
            GTEST_SKIP() << "needs an X server (xcb); run through scripts/with-display.sh";
        CAppFixture::SetUp();
        // Renders make their folders here, where no other test's can be.
        m_hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        m_tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
    }
    void TearDown() override
    {
        CAppFixture::TearDown();
        if (m_hadTmp)
            qputenv("TMPDIR", m_tmp);
        else
            qunsetenv("TMPDIR");
    }

    // Leftovers of renders.
    QStringList RenderFolders() const
    {
        // The pattern has to agree with the name the render gives its folder; if that name
        // changed, the list would be empty and the checks for leftovers would pass without testing
        // anything.
        return QDir(m_dir.path()).entryList({"meshwright-render-*"}, QDir::Dirs);
    }

    // qgetenv() returns an empty array both for an unset variable and for an empty one, so this
    // flag keeps the two apart.
    bool m_hadTmp = false;
    QByteArray m_tmp;

    // F5 in the main window; the render window it opened.
    CRenderWindow* PressF5()
    {
        TypeInFrame(Qt::Key_F5);
        CRenderWindow* window = nullptr;
        // The lambda stores what it finds in window, so the pointer is ready when the wait ends.
        // After 10 seconds without a render window it is still null, and callers must check for
        // that.
        WaitFor([&] { return (window = Frame().View()->findChild<CRenderWindow*>()) != nullptr; },
                10000);
        return window;
    }
};

} // namespace

TEST_F(RealRender, F5ShowsThePictureWithProgressAndSavesItAtTheViewsSize)
{
    const QString model = QString(MW_CORPUS_DIR) + "/3ds/fels.3ds";
    if (!QFile::exists(model))
        GTEST_SKIP() << "no model corpus: " << model.toStdString() << " not found";
    ASSERT_TRUE(Start({model.toStdString()}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    // The options are set before F5, as the scene is written from them when the render starts.
    Doc().m_writeOptions.skyType = 1;
    Doc().m_writeOptions.floorType = 1;
    const QSize view = Frame().View()->size();
    CRenderWindow* window = PressF5();
    ASSERT_NE(window, nullptr);
    // A set keeps distinct values only, so a bar that reports the same number over and over does
    // not count as moving.
    std::set<int> values;
    QObject::connect(window->ProgressBar(), &QProgressBar::valueChanged,
                     [&](int value) { values.insert(value); });
    // Save becomes available only with a finished picture, which makes it the sign that the render
    // succeeded; on a timeout the message of the window explains why.
    ASSERT_TRUE(WaitFor([&] { return window->SaveButton()->isEnabled(); }, 60000))
        << window->Message()->text().toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_GT(values.size(), 2u) << "the progress bar moved";
    EXPECT_EQ(window->Picture().size(), view);

    const QString png = m_dir.filePath("render.png");
    ASSERT_TRUE(window->SavePicture(png));
    QImage saved(png, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), view);
    std::set<QRgb> colours;
    // Looks at every third pixel in both directions and stops after the first row that brings the
    // count to two colours, which is enough to rule out a blank picture.
    for (int y = 0; y < saved.height() && colours.size() < 2; y += 3)
        for (int x = 0; x < saved.width(); x += 3)
            colours.insert(saved.pixel(x, y));
    EXPECT_GE(colours.size(), 2u) << "the picture is one colour";
    QDir().mkpath(MW_ARTIFACT_DIR);
    window->grab().save(QString(MW_ARTIFACT_DIR) + "/render_window.png");
    window->close();
    EXPECT_TRUE(RenderFolders().isEmpty()) << RenderFolders().join(' ').toStdString();
}

TEST_F(RealRender, CancelEndsASlowRenderAtOnceAndLeavesNoFile)
{
    ASSERT_TRUE(Start({WriteFile("torus.raw", TorusRaw(200, 60).c_str())}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    Frame().resize(1200, 900);
    // Lets the resize take effect first, since the picture is rendered at the size of the view.
    QTest::qWait(100);
    Doc().m_writeOptions.skyType = 2;
    Doc().m_writeOptions.floorType = 5;
    CRenderWindow* window = PressF5();
    ASSERT_NE(window, nullptr);
    // Waits until povray reports progress, so that Cancel hits a running trace and not the start
    // of the process.
    ASSERT_TRUE(WaitFor([&] { return window->ProgressBar()->value() > 0; }, 30000))
        << window->Message()->text().toStdString();
    ASSERT_TRUE(window->Running()) << "the render ended before it could be cancelled";
    // The process id and the folder are copied before the click, because the window must not be
    // touched once it has deleted itself.
    const qint64 pid = window->ProcessId();
    const QString folder = window->Folder();
    ASSERT_TRUE(QDir(folder).exists());
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    // The window deletes itself; povray is gone and so is the folder.
    EXPECT_TRUE(WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 10000));
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_TRUE(RenderFolders().isEmpty()) << RenderFolders().join(' ').toStdString();
}

TEST_F(RealRender, WithoutPovrayTheMessageNamesThePackages)
{
    const QByteArray path = qgetenv("PATH");
    // The temporary folder holds no povray, so the search through PATH finds none.
    qputenv("PATH", m_dir.path().toLocal8Bit());
    ASSERT_TRUE(Start({WriteFile("house.raw", kTwoGroupRaw)}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    CRenderWindow* window = PressF5();
    // The outcome is stored and asserted only after PATH is restored: a failing ASSERT returns
    // from the test at once and would leave the changed PATH to the tests that follow. The null
    // check comes first because Running() needs a window.
    const bool failed = window && WaitFor([&] { return !window->Running(); }, 15000);
    qputenv("PATH", path);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(failed);
    EXPECT_NE(window->Message()->text().toStdString().find("povray, povray-includes"),
              std::string::npos)
        << window->Message()->text().toStdString();
    EXPECT_FALSE(window->SaveButton()->isEnabled());
    // Either outcome is fine: no folder was made, or it was made and has been removed again.
    EXPECT_TRUE(window->Folder().isEmpty() || !QDir(window->Folder()).exists());
}

TEST_F(RealRender, FailingPovrayShowsItsErrorLines)
{
    // A program that is not POV-Ray: it says what went wrong and fails.
    const std::string fake =
        WriteFile("fake-povray", "#!/bin/sh\necho 'Parse Error: no scene' >&2\n"
                                 "exit 1\n");
    // WriteFile() does not make a file executable, and without the owner's execute bit the script
    // could not be started at all, which would be a different failure from the one tested.
    QFile::setPermissions(QString::fromStdString(fake),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(Start({WriteFile("house.raw", kTwoGroupRaw)}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
    // Set after Start(), when the view exists, and before F5, which starts the program named here.
    Frame().View()->m_povrayPath = QString::fromStdString(fake);
    CRenderWindow* window = PressF5();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !window->Running(); }, 15000));
    // Gives events that arrive just after the process has ended a moment to reach the message
    // label.
    QTest::qWait(50);
    EXPECT_NE(window->Message()->text().toStdString().find("Parse Error: no scene"),
              std::string::npos)
        << window->Message()->text().toStdString();
    EXPECT_FALSE(window->SaveButton()->isEnabled());
}
