// meshwright: the desktop program. With -t and no display it converts on the offscreen
// platform, message boxes writing to standard error.

#include "app/CommandLine.h"
#include "app/MeshwrightApp.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Words(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Without a screen only our own messages belong on standard error, not the platform's notes.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool HaveDisplay()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("QT_QPA_PLATFORM");
}
} // namespace

int main(int argc, char** argv)
{
    // Answered before anything looks for a display.
    if (const std::string answer = CommandLineAnswer(Words(argc, argv)); !answer.empty())
    {
        std::fputs(answer.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!HaveDisplay())
    {
        if (!ParseCommandLine(Words(argc, argv)).tOption)
        {
            std::fprintf(stderr, "meshwright: no display; to convert without one use "
                                 "meshwright -t INPUT OUTPUT\n");
            return 2;
        }
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qInstallMessageHandler(QuietQtMessages);
    }
    QApplication qtApp(argc, argv);
    // Numbers in files are written and read in the C locale whatever the user's is.
    std::setlocale(LC_NUMERIC, "C");

    CMeshwrightApp app;
    // Qt has taken its own options out of argv by now.
    if (!app.InitInstance(Words(argc, argv)))
        return app.ExitCode();
    const int status = QApplication::exec();
    return status != 0 ? status : 0;
}
