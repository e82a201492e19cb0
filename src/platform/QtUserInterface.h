#pragma once

#include "document/UserInterface.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

constexpr const char* kAppCaption = "Polyvane";
// The caption of message boxes: the program's name and the document's (or the file's being
// read or written).
QString BoxCaption();
void SetBoxCaptionFile(const QString& fileName);
// What begins every line the desktop program writes to standard error.
constexpr const char* kProgramName = "meshwright";

// True when nobody can answer a window: the offscreen or minimal platform, or a script that
// answers for the user (SetScriptedAnswers). Message boxes then write their texts to standard
// error and file dialogs and questions take the unattended answers, so nothing waits.
bool IsNonInteractive();
void SetScriptedAnswers(bool on);

// Marks a paint of a window in progress. Status texts set meanwhile are shown by the next
// paint: painting them at once would end the window's shared paint under the active painter.
class CPaintScope
{
public:
    CPaintScope() { ++s_depth; }
    ~CPaintScope() { --s_depth; }
    CPaintScope(const CPaintScope&) = delete;
    CPaintScope& operator=(const CPaintScope&) = delete;
    static bool Active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};

enum class CBoxIcon
{
    kNone,
    kExclamation,
    kQuestion
};
// A message box with OK and the application's caption.
void AppMessageBox(QWidget* parent, const QString& text, CBoxIcon icon);
// Runs a message box with the application's caption, wide enough that the window manager need
// not cut the caption; returns the button pressed.
int ExecCaptionedBox(QMessageBox::Icon icon, const QString& text,
                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault,
                     QWidget* parent);

// A "desc|pattern|desc|pattern||" filter as Qt name filters ("desc (pattern)"). "*.*"
// matches every name, and the upper-case form of each pattern is added.
QStringList QtNameFilters(const char* filter);
// The extension a filter entry gives a name ("pov" of "Povray (*.pov)"); empty for "*".
QString FilterExtension(const QString& nameFilter);
// The filters of an Open dialog: with more than one entry, "All models" with every pattern
// comes first, then the entries as given.
QStringList OpenDialogFilters(const char* filter);

// The document's user on Qt: status pane, message boxes, wait cursor, file dialogs.
class CQtUserInterface : public CUserInterface
{
public:
    struct CFileRequest
    {
        bool open;
        std::string filter;
        unsigned flags;
        std::string title;
    };

    void SetOwner(QWidget* owner) { m_owner = owner; }
    void SetStatusPane(QLabel* pane) { m_statusPane = pane; }
    // Where the next file dialog starts: the folder of the file last chosen or opened.
    void SetLastFolder(const QString& folder) { m_lastFolder = folder; }
    const QString& LastFolder() const { return m_lastFolder; }

    void SetStatusText(const char* text) override;
    // While a file is read or written, its notices go to the status bar and the Messages list
    // and its errors are kept for one box at its end; otherwise each is a box at once.
    void ShowError(const char* text) override;
    void ShowInfo(const char* text) override;
    void BeginFileWork(const char* path) override;
    void EndFileWork() override;
    void Noted(bool error, const std::string& where, const char* text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    bool AskFileName(bool open, const char* filter, unsigned flags, const char* title,
                     std::string& path) override;
    CAnswer AskSaveChanges(const std::string& name) override;
    void AddToRecentFileList(const std::string& path) override;
    void TitleChanged(const std::string& title) override;
    void ViewsChanged() override;

    int WaitDepth() const { return m_waitDepth; }

    std::function<void(const std::string&)> m_onRecentFile;
    std::function<void(const std::string&)> m_onTitle;
    std::function<void()> m_onViewsChanged;
    // Each error and notice, as a line naming the file; `begun` empties what shows the last.
    std::function<void(bool error, const QString& where, const QString& text)> m_onNoted;
    std::function<void()> m_onFileWorkBegun;

    // What was asked and shown, for whoever drives the program without a screen.
    std::vector<CFileRequest> m_fileRequests;
    std::vector<std::string> m_shown; // "error: ...", "info: ...", "ask: ..."

protected:
    // The answers when nobody can answer: no file name (the dialog is cancelled), and No to
    // "Save Changes".
    virtual std::optional<std::string> UnattendedFileName() { return std::nullopt; }
    virtual CAnswer UnattendedSaveChanges() { return kNo; }

private:
    QWidget* m_owner = nullptr;
    QLabel* m_statusPane = nullptr;
    QElapsedTimer m_statusShown; // since the status pane last painted at once
    QString m_lastFolder;
    QString m_documentTitle; // what a Save As dialog suggests, with the filter's extension
    int m_waitDepth = 0;
    int m_fileWork = 0;
    QString m_workFile;
    QStringList m_heldErrors;
};
