#pragma once

#include <QMainWindow>
#include <map>
#include <string>
#include <vector>

class CFrameOwner;
class CMeshwrightView;
class QAction;
class QDockWidget;
class QLabel;
class QListWidget;
class QToolButton;
class QMenu;
class QToolBar;

// The main window: menus, accelerators, toolbar, status bar and the one view.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char* kIdleMessage = "For Help, press F1";

    explicit CMainFrame(CFrameOwner& app);

    // Creates the toolbar and the status bar; false when either cannot be made.
    bool OnCreate();

    CMeshwrightView* View() const { return m_view; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QLabel* MessagePane() const { return m_messagePane; }
    QAction* Action(int id) const; // null for an unknown id
    QMenu* RecentFileMenu() const { return m_fileMenu; }

    void SetDocumentTitle(const std::string& title);
    // Enables the entries that depend on the model and refreshes the recent-file entries.
    void UpdateCommandUi();
    void UpdateRecentFileMenu();
    void UpdateIndicators(); // CAP, NUM and SCRL lit while their lock is on

    // The Messages list (View > Messages): every error and notice of the files read and
    // written, the latest notice also on a button in the status bar that opens the list.
    // `where` is "FILE:LINE: " or empty.
    void AddMessage(bool error, const QString& where, const QString& text);
    void ClearNotice(); // a new file: its own notices only
    void ShowMessages(bool shown);
    bool MessagesShown() const;
    QListWidget* MessageList() const { return m_messageList; }
    QToolButton* NoticeButton() const { return m_noticeButton; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    QAction* AddCommand(int id, const QString& text, const QString& prompt);
    void Dispatch(int id);
    void BuildMenus();

    CFrameOwner& m_app;
    CMeshwrightView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_messagePane = nullptr;
    QDockWidget* m_messagesDock = nullptr;
    QListWidget* m_messageList = nullptr;
    QToolButton* m_noticeButton = nullptr;
    QMenu* m_fileMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    QAction* m_exitSeparator = nullptr;
    std::map<int, QAction*> m_actions;
    std::vector<QAction*> m_recentActions;
    std::vector<QLabel*> m_indicators;
};
