/*
 * Checks two things that do not need a main window: what the built program prints when run as a
 * separate process, and where the help page is looked for. The first test runs the executable
 * under a controlled environment and compares its exit code and output. The second calls the
 * static HelpPagePath on a temporary folder tree and adds one page at a time to show the order of
 * the search.
 */
#include "GuiSupport.h"
#include "app/MeshwrightApp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstring>

// --help and --version are answered on standard output with or without a display; any other
// word keeps the old rules, so "-help" is still the name "help".
TEST(MeshwrightProgram, AnswersHelpAndVersionWithOrWithoutADisplay)
{
    const struct
    {
        const char* name;
        QStringList arguments;
        bool display;
        int status;
        const char* out; // the start of standard output
    } kCases[] = {
        {"version, no display", {"--version"}, false, 0, "Polyvane 2.5\n"},
        {"version, offscreen", {"--version"}, true, 0, "Polyvane 2.5\n"},
        {"help, no display",
         {"--help"},
         false,
         0,
         "Usage: meshwright [-m] [-t] [INPUT [OUTPUT]]\n"},
        {"help after a name", {"a.raw", "--help"}, true, 0, "Usage: meshwright"},
        {"one dash is a name", {"-help"}, false, 2, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child would otherwise inherit the test's own display settings. The test's main sets
        // QT_QPA_PLATFORM when it is missing, so that one has to go as well for a true run without
        // a display.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (c.display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(MW_MESHWRIGHT_EXE, c.arguments);
        // False on a failed start as well as after 30 seconds, so the exit code below is read only
        // from a process that ended.
        ASSERT_TRUE(process.waitForFinished(30000));
        const std::string out = process.readAllStandardOutput().toStdString();
        EXPECT_EQ(process.exitCode(), c.status);
        // Only the start is compared: the expected text sets how many characters of the output
        // count.
        EXPECT_EQ(out.substr(0, std::strlen(c.out)), c.out) << out;
        if (c.status == 0)
        {
            EXPECT_TRUE(process.readAllStandardError().isEmpty());
        }
    }
    // This run keeps the inherited environment and looks for words anywhere in the help, not just
    // at its start.
    QProcess process;
    process.start(MW_MESHWRIGHT_EXE, {"--help"});
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string help = process.readAllStandardOutput().toStdString();
    for (const char* word : {"-t", "-m", "*.geo", "*.3ds", "*.pov", "Save As"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

// The build tree has the page beside the program, an installed tree in its data folder.
TEST(HelpPage, FoundBesideTheProgramThenInTheInstalledDataFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin") && QDir(root.path()).mkpath("share/meshwright"));
    const QString bin = root.filePath("bin");
    // The page is created empty, so the search can go only by whether the file exists.
    auto touch = [](const QString& path)
    {
        QFile page(path);
        return page.open(QIODevice::WriteOnly);
    };
    // With neither page on disk the answer is the copy in the program's Qt resources, marked by
    // the leading colon.
    EXPECT_EQ(CMeshwrightApp::HelpPagePath(bin), ":/help/meshwright.html");
    ASSERT_TRUE(touch(root.filePath("share/meshwright/meshwright.html")));
    // Only the bin folder is passed in, so the data folder is found relative to it, as its sibling
    // share/meshwright.
    EXPECT_EQ(CMeshwrightApp::HelpPagePath(bin), root.filePath("share/meshwright/meshwright.html"));
    ASSERT_TRUE(touch(root.filePath("bin/meshwright.html")));
    // Both pages exist now, and the one beside the program wins.
    EXPECT_EQ(CMeshwrightApp::HelpPagePath(bin), root.filePath("bin/meshwright.html"));
}
