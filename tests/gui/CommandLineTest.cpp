/*
 * Tests the command line at three levels: the parser alone, the application inside the test
 * process, and the built program as a child process. The table checks how words split into two
 * options and two names. The fixture tests then follow what Start does with them: with -t it
 * converts and returns false, and without it returns true and the program goes on. The last test
 * checks the exit status and standard error that a script would see.
 */
#include "app/CommandLine.h"

#include "GuiSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

TEST(CommandLine, OptionsAndNames)
{
    struct Case
    {
        std::vector<std::string> words;
        bool m, t;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {{"-t", "cube.dxf", "cube.pov"}, false, true, "cube.dxf", "cube.pov"},
        {{"/t", "/m", "a.geo", "b.raw"}, true, true, "a.geo", "b.raw"},
        {{"-x", "a.obj"}, false, false, "x", "a.obj"}, // x is not an option: it starts a name
        {{"a", "b", "c"}, false, false, "a", "b"},     // the third name is ignored
        {{"/home/me/cube.dxf", "/tmp/out.pov"}, false, false, "/home/me/cube.dxf", "/tmp/out.pov"},
        {{"/x.obj"}, false, false, "/x.obj", ""},      // only "/m" and "/t" are options
        {{"-T", "a.raw"}, false, false, "T", "a.raw"}, // options are case-sensitive
        {{"-mt", "a.raw"}, true, false, "t", "a.raw"}, // one letter per dash
        {{"-tcube.dxf"}, false, true, "cube.dxf", ""},
        {{"-"}, false, false, "", ""},
        {{}, false, false, "", ""},
    };
    for (const Case& c : cases)
    {
        const CCommandLine line = ParseCommandLine(c.words);
        // The words joined again, to tell in a failure message which case it was.
        std::string shown;
        for (const std::string& w : c.words)
            shown += w + " ";
        EXPECT_EQ(line.mOption, c.m) << shown;
        EXPECT_EQ(line.tOption, c.t) << shown;
        EXPECT_EQ(line.first, c.first) << shown;
        EXPECT_EQ(line.second, c.second) << shown;
    }
}

using AppCommandLine = CAppFixture;

TEST_F(AppCommandLine, ConvertsAndEndsWithT)
{
    const std::string in = WriteFile("cube.raw", kTwoGroupRaw);
    const std::string out = Path("cube.tpo");
    // False means that the work is done and no event loop is to be run; the result is then in
    // ExitCode.
    EXPECT_FALSE(Start({"-t", in, out}));
    EXPECT_EQ(m_app->ExitCode(), 0);
    EXPECT_EQ(ReadFile(out).substr(0, 2), "3\n");
    EXPECT_TRUE(Ui().m_fileRequests.empty());
    EXPECT_FALSE(Frame().isVisible());
}

TEST_F(AppCommandLine, TWritesTheFileOrEndsWithOne)
{
    const std::string cube = WriteFile("cube.raw", kTwoGroupRaw);
    const std::string empty = WriteFile("empty.obj", "");
    // The format is chosen by the name's ending, so a link called full.pov gets the POV writer to
    // write to a device that is always full.
    QFile::link("/dev/full", QString::fromStdString(Path("full.pov")));
    const struct
    {
        const char* name;
        std::string in, out;
        std::string error; // the start of the message shown
    } kCases[] = {
        {"OBJ only by its command", cube, Path("h.obj"),
         "Wavefront (*.obj) files are saved only through their own command: use Save As "
         "\u25b8 Wavefront (*.obj) or meshwright-convert"},
        {"no format", cube, Path("h.xyz"),
         "Cannot tell the format to save in from the name: end it with one of pov, inc, dxf, "},
        {"empty model", empty, Path("e.pov"), "no polygons found"},
        {"missing input", Path("nosuch.raw"), Path("h.pov"),
         "Couldn't open file " + Path("nosuch.raw")},
        {"full disk", cube, Path("full.pov"), "Write Error: Out of Disk Space?"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // A new application for each case, so that exit code and messages are not those of the
        // case before.
        MakeApp();
        EXPECT_FALSE(Start({"-t", c.in, c.out}));
        EXPECT_EQ(m_app->ExitCode(), 1);
        EXPECT_TRUE(Ui().m_fileRequests.empty()); // nothing asked
        ASSERT_FALSE(Ui().m_shown.empty());
        // Compares the beginning only, so a message may go on after the part given, as the list of
        // formats does.
        EXPECT_EQ(Ui().m_shown.back().rfind("error: " + c.error, 0), 0u) << Ui().m_shown.back();
        // The link leads to an existing device, so exists() would be true for it whatever the
        // program did. For the others a failed conversion must leave no file behind.
        if (c.out != Path("full.pov"))
        {
            EXPECT_FALSE(QFile::exists(QString::fromStdString(c.out)));
        }
    }
}

TEST_F(AppCommandLine, SlashOptionsAndAbsolutePaths)
{
    const std::string in = WriteFile("a.raw", kTwoGroupRaw);
    const std::string out = Path("b.raw");
    // The test means something only if the path starts with the slash that also introduces
    // options.
    ASSERT_EQ(in[0], '/');
    EXPECT_FALSE(Start({"/t", "/m", in, out}));
    EXPECT_FALSE(ReadFile(out).empty());
    // The document keeps the name of the file it was read from; converting does not rename it to
    // the output.
    EXPECT_EQ(Doc().GetPathName(), in);
}

TEST_F(AppCommandLine, WithoutTheWindowStaysOpenAndNothingIsSaved)
{
    const std::string in = WriteFile("cube.raw", kTwoGroupRaw);
    EXPECT_TRUE(Start({in}));
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Doc().Model().GroupCount(), 2);
    EXPECT_EQ(Frame().windowTitle(), "Polyvane - cube.raw");
}

TEST_F(AppCommandLine, UnknownOptionLetterBecomesANameAndObjBringsUpSaveAs)
{
    // The x becomes the first name and a.obj the second. Opening x fails with an error, and the
    // second name still leads to a Save As request, as there is no -t to forbid questions.
    EXPECT_TRUE(Start({"-x", Path("a.obj")}));
    ASSERT_FALSE(Ui().m_shown.empty());
    EXPECT_EQ(Ui().m_shown[0], "error: Unsupported file type of x");
    ASSERT_EQ(Ui().m_fileRequests.size(), 1u);
    EXPECT_FALSE(Ui().m_fileRequests[0].open);
    EXPECT_EQ(Ui().m_fileRequests[0].filter, CMeshwrightDoc::kSaveAsFilter);
    EXPECT_EQ(m_app->ExitCode(), 1);
}

// The real program without a display: offscreen, messages on standard error, no waiting.
TEST(MeshwrightProgram, ConvertsWithoutADisplayAndReportsErrorsInItsStatus)
{
    QTemporaryDir dir;
    QFile in(dir.filePath("cube.raw"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(kTwoGroupRaw);
    // Closed before the child starts, so that the buffered bytes are on disk when it reads them.
    in.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // An inherited platform setting would hide whether the program itself falls back to running
    // offscreen.
    env.remove("QT_QPA_PLATFORM");
    // Keeps the child away from the user's own settings and puts the ini file where the test can
    // look for it.
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    auto run = [&](const QStringList& arguments, QString& err)
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(MW_MESHWRIGHT_EXE, arguments);
        // A program that waited for an answer would run into this limit of 30 seconds and fail
        // here.
        EXPECT_TRUE(process.waitForFinished(30000));
        err = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    };
    QString err;
    EXPECT_EQ(run({"-t", in.fileName(), dir.filePath("out.tpo")}, err), 0) << err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out.tpo")));
    EXPECT_TRUE(QFile::exists(dir.filePath("config/meshwright.ini")));

    // The input does not exist either, yet the message is about its type: the ending is judged
    // before a missing file is reported.
    EXPECT_EQ(run({"-t", dir.filePath("cube.xds"), dir.filePath("out.xyz")}, err), 1);
    EXPECT_TRUE(
        err.contains("meshwright: " + dir.filePath("cube.xds") + ": Unsupported file type of xds"))
        << err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.xyz")));

    EXPECT_EQ(run({in.fileName()}, err), 2); // no display and no -t: nothing to show it on
}
