#pragma once

#include "app/FrameOwner.h"
#include "document/CMeshwrightDoc.h"
#include "platform/Profile.h"
#include "platform/QtUserInterface.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

struct CCommandLine;
class CMainFrame;
class QPrinter;
class QTextBrowser;

// The application: profile, document, main frame, printer and help; runs the command line.
class CMeshwrightApp final : public CFrameOwner
{
public:
    // ui: the document's user, a Qt one when none is given.
    explicit CMeshwrightApp(QString profilePath = CProfile::DefaultPath(),
                            std::unique_ptr<CQtUserInterface> ui = nullptr);
    ~CMeshwrightApp();
    CMeshwrightApp(const CMeshwrightApp&) = delete;
    CMeshwrightApp& operator=(const CMeshwrightApp&) = delete;

    // Shows the window with an empty model, then opens and saves the command line's names.
    // False when the program must end now (the "t" option, or no main window).
    bool InitInstance(const std::vector<std::string>& arguments);
    // Exit status of a run that ended: 1 when an error was reported or the window failed.
    int ExitCode() const;

    CMeshwrightDoc& Document() override { return m_document; }
    CQtUserInterface& Ui() { return *m_ui; }
    CProfile& Profile() { return m_profile; }
    CMainFrame* MainFrame() const { return m_frame.get(); }
    QPrinter& Printer() override { return *m_printer; }
    const QStringList& RecentFiles() const override { return m_profile.RecentFiles(); }

    bool OnFrameClosing() override;
    void ExitInstance(); // writes the profile back

    void OnFileNew() override;
    void OnFileOpenRecent(int index) override;
    void OpenDroppedFile(const QString& path) override;
    void OnFilePrintSetup() override;
    void OnFilePrintPreview() override;
    void OnAppAbout() override;
    void OnHelpIndex() override;
    void OnHelpUsing() override;

    // The help page beside the program (the build tree), else in the data folder of the tree
    // it is installed in, else the copy built in.
    static QString HelpPagePath(const QString& programDir);
    QTextBrowser* HelpWindow() const { return m_help.get(); }

private:
    // The view mode the profile remembers, shown and checked in the View menu.
    void RestoreViewMode();
    void ShowHelp(const QString& anchor);
    void WaitUntilShown();
    // -t: open the first name, save to the second; true only when that wrote the file.
    bool ConvertCommandLine(const CCommandLine& line);

    std::unique_ptr<CQtUserInterface> m_ui;
    CMeshwrightDoc m_document;
    CProfile m_profile;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QTextBrowser> m_help;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_frameFailed = false;
    bool m_conversionFailed = false; // -t wrote no file
    bool m_profileWritten = false;
};
