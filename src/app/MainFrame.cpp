/*
 * Builds the main window around the model view and carries its commands to whoever handles them.
 * The constructor makes the view and then the menus, where each command becomes an action stored
 * under its number. OnCreate must follow, since it fills the toolbar from those stored actions and
 * adds the status bar. A triggered command goes through Dispatch to the view, the document, the
 * owner or the window itself, and a refresh of the check marks and enabled states is queued behind
 * it. Recent files bypass Dispatch and go straight to the owner. Notices collect in a dock list,
 * the latest also showing on a status bar button.
 */
#include "app/MainFrame.h"

#include "app/CommandIdsApp.h"
#include "app/FrameOwner.h"
#include "app/ToolbarPictures.h"
#include "document/CMeshwrightDoc.h"
#include "platform/LockKeys.h"
#include "view/MeshwrightView.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <tuple>

namespace
{
// One place on the toolbar; for a gap the picture is not looked at.
struct CToolButton
{
    int id; // 0 marks a gap between groups
    CToolPicture picture;
};

// Left to right as shown. Each number other than 0 must have been registered by BuildMenus, or
// OnCreate gives up and returns false.
const CToolButton kToolButtons[] = {
    {ID_FILE_NEW, CToolPicture::kNew},
    {ID_FILE_OPEN, CToolPicture::kOpen},
    {ID_FILE_SAVE, CToolPicture::kSave},
    {0, {}},
    {ID_EDIT_CUT, CToolPicture::kCut},
    {ID_EDIT_COPY, CToolPicture::kCopy},
    {ID_EDIT_PASTE, CToolPicture::kPaste},
    {0, {}},
    {ID_ZOOM_IN, CToolPicture::kZoomIn},
    {ID_ZOOM_OUT, CToolPicture::kZoomOut},
    {0, {}},
    {ID_OBJECT_ROTATE, CToolPicture::kRotate},
    {0, {}},
    {ID_MIRROR_X, CToolPicture::kMirrorX},
    {ID_MIRROR_Y, CToolPicture::kMirrorY},
    {ID_MIRROR_Z, CToolPicture::kMirrorZ},
    {0, {}},
    {ID_OBJECT_INFORMATION, CToolPicture::kInformation},
    {0, {}},
    {ID_OBJECT_COLORS, CToolPicture::kColors},
    {0, {}},
    {ID_BACKGROUND_FLOOR, CToolPicture::kFloor},
    {ID_BACKGROUND_SKY, CToolPicture::kSky},
    {0, {}},
    {ID_FILE_PRINT, CToolPicture::kPrint},
    {ID_APP_ABOUT, CToolPicture::kAbout},
    {0, {}},
    {ID_VIEW_RENDER, CToolPicture::kRender},
    {ID_VIEW_NEXT_SHADING, CToolPicture::kShading},
};

// Commands without a handler anywhere: the framework keeps them disabled.
bool AlwaysDisabled(int id)
{
    // Asked once, when the action is made. UpdateCommandUi leaves these commands alone, so they
    // stay disabled, and their shortcuts do nothing.
    return id == ID_EDIT_CUT || id == ID_EDIT_COPY || id == ID_EDIT_PASTE ||
           id == ID_CONTEXT_HELP || id == ID_NEXT_PANE || id == ID_PREV_PANE;
}
} // namespace

// The owner's document, printer and recent files must be ready by now: the view takes the first
// two, and BuildMenus ends up reading the list.
CMainFrame::CMainFrame(CFrameOwner& app) : m_app(app)
{
    setWindowIcon(QIcon(ProgramIcon()));
    m_view = new CMeshwrightView(app.Document(), this);
    m_view->SetPrinter(&app.Printer());
    setCentralWidget(m_view);
    resize(640, 480);
    // Without this Qt sends the window no drag or drop events.
    setAcceptDrops(true);
    BuildMenus();
}

namespace
{
// The first local file among the dropped ones.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    // Links that are not local files are passed over, so a web address dropped together with a
    // file still yields the file. Further files are ignored.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    // An empty string is the answer for nothing usable, and both drag handlers test for it.
    return {};
}
} // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted on entering, so this decides which drags
    // the window takes at all.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    // Accepted now because the event does not outlive this handler. The delayed call holds its own
    // copy of the path, and with the window as its context it is dropped if the window is
    // destroyed first.
    event->acceptProposedAction();
    // Questions and messages wait until the drag has ended.
    QTimer::singleShot(0, this, [this, path] { m_app.OpenDroppedFile(path); });
}

// Null for a number that was never registered. Callers that use the result unchecked rely on
// BuildMenus having added that command.
QAction* CMainFrame::Action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// The one place where a command comes into being: it is connected to Dispatch and stored for
// Action to find. Registering a number twice would leave the first action working but out of reach
// of Action, so its state would no longer be updated.
QAction* CMainFrame::AddCommand(int id, const QString& text, const QString& prompt)
{
    QAction* action = new QAction(text, this);
    action->setStatusTip(prompt);
    action->setData(id);
    action->setEnabled(!AlwaysDisabled(id));
    connect(action, &QAction::triggered, this, [this, id] { Dispatch(id); });
    // Qt honours a shortcut only if its action belongs to a widget, and the window serves for
    // those that no menu holds.
    addAction(action); // accelerators work also for entries in no menu
    m_actions[id] = action;
    return action;
}

void CMainFrame::BuildMenus()
{
    // Registers a command and places it in a menu; a null menu leaves it reachable by shortcut or
    // toolbar. The part of the text after the tab is only what the menu displays in its shortcut
    // column, while the working key comes from the last argument or from a later setShortcuts.
    auto command = [this](QMenu* menu, int id, const QString& text, const QString& prompt,
                          const QKeySequence& key = QKeySequence())
    {
        QAction* action = AddCommand(id, text, prompt);
        if (!key.isEmpty())
            action->setShortcut(key);
        if (menu)
            menu->addAction(action);
        // Returned so that the caller can go on to make the action checkable or give it several
        // keys.
        return action;
    };

    // File
    m_fileMenu = menuBar()->addMenu("&File");
    command(m_fileMenu, ID_FILE_NEW, "&New\tCtrl+N", "Create a new document",
            QKeySequence("Ctrl+N"));
    QMenu* openMenu = m_fileMenu->addMenu("Open");
    int count = 0;
    // The document supplies the table and sets count to its length; the same variable is set anew
    // for the save formats below. Commands from these tables that have no case in Dispatch return
    // to the document through its default branch.
    const CFormatCommand* open = CMeshwrightDoc::OpenCommands(count);
    for (int i = 0; i < count; ++i)
        command(openMenu, open[i].id, open[i].menuText, open[i].prompt);
    command(m_fileMenu, ID_FILE_SAVE, "&Save\tCtrl+S", "Save the active document",
            QKeySequence("Ctrl+S"));
    QMenu* saveMenu = m_fileMenu->addMenu("Save As");
    const CFormatCommand* save = CMeshwrightDoc::SaveCommands(count);
    for (int i = 0; i < count; ++i)
        command(saveMenu, save[i].id, save[i].menuText, save[i].prompt);
    m_fileMenu->addSeparator();
    command(m_fileMenu, ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document",
            QKeySequence("Ctrl+P"));
    command(m_fileMenu, ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages");
    command(m_fileMenu, ID_FILE_PRINT_SETUP, "P&rint Setup...",
            "Change the printer and printing options");
    m_fileMenu->addSeparator();
    QMenu* prefs = m_fileMenu->addMenu("Preferences");
    command(prefs, ID_PREFS_VIEW, "View...", "Dialog to set preferences for view");
    command(prefs, ID_PREFS_DXF, "DXF...", "Set extrusion parameters for DXF reader.");
    command(prefs, ID_PREFS_OUTPUT, "Output...", "Allows the output scale to be set.");
    m_recentSeparator = m_fileMenu->addSeparator();
    // The recent files are inserted before this separator, so it has to exist before
    // UpdateRecentFileMenu runs.
    m_exitSeparator = m_fileMenu->addSeparator();
    command(m_fileMenu, ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents");
    // Ctrl+O: the multi-format Open, which has no menu entry of its own.
    command(nullptr, ID_FILE_OPEN, "Open", "Open an existing document", QKeySequence("Ctrl+O"));
    // Starts without a key: UpdateCommandUi lends it Ctrl+S while saving in place is not possible.
    command(nullptr, ID_FILE_SAVE_AS, "Save As", "Save the active document with a new name");

    // Edit: Undo and Redo; the clipboard entries have no handler and stay disabled.
    QMenu* edit = menuBar()->addMenu("&Edit");
    command(edit, ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action")
        ->setShortcuts({QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")});
    command(edit, ID_EDIT_REDO, "&Redo\tCtrl+Y", "Redo the action last undone")
        ->setShortcuts({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")});
    // State can change without a command passing through Dispatch, so the entries are also
    // refreshed each time the menu is about to open.
    connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
    edit->addSeparator();
    command(edit, ID_EDIT_CUT, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard")
        ->setShortcuts({QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
    command(edit, ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard")
        ->setShortcuts({QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")});
    command(edit, ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert Clipboard contents")
        ->setShortcuts({QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});

    // View
    QMenu* view = menuBar()->addMenu("&View");
    // This mark and the status bar's are set in OnCreate, once the bars exist.
    command(view, ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar")->setCheckable(true);
    command(view, ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar")
        ->setCheckable(true);
    view->addSeparator();
    command(view, ID_VIEW_FIT, "&Fit\tF", "Zoom so the whole model fits the window.",
            QKeySequence(Qt::Key_F));
    command(view, ID_VIEW_RESET, "&Reset View\tHome",
            "Turn the view back to the front and fit the model.", QKeySequence(Qt::Key_Home));
    QMenu* up = view->addMenu("&Up Axis");
    // The group is exclusive: checking one axis clears the other, so UpdateCommandUi needs to
    // check only the current one.
    auto* upAxes = new QActionGroup(this);
    for (const auto& [id, text] : {std::pair{ID_VIEW_UP_Y, "&Y"}, std::pair{ID_VIEW_UP_Z, "&Z"}})
    {
        QAction* axis = command(up, id, text, "Show the model standing on this axis.");
        axis->setCheckable(true);
        upAxes->addAction(axis);
    }
    connect(view, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
    command(view, ID_VIEW_MESSAGES, "&Messages",
            "Show the notices and errors of the files read and written.")
        ->setCheckable(true);
    view->addSeparator();
    // Exclusive as well, so one of the three modes is marked at a time.
    auto* modes = new QActionGroup(this);
    for (const auto& [id, text, prompt] :
         {std::tuple{ID_VIEW_WIREFRAME, "&Wireframe", "Show the edges of every polygon."},
          std::tuple{ID_VIEW_SHADED, "S&haded", "Show the lit surface of the model."},
          std::tuple{ID_VIEW_SHADED_EDGES, "Shaded with &Edges",
                     "Show the lit surface with the edges of its polygons."}})
    {
        QAction* mode = command(view, id, text, prompt);
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    // A mark to begin with; OnCreate replaces it with the mode the view really has.
    Action(ID_VIEW_WIREFRAME)->setChecked(true);
    // In no menu, but the W key and a toolbar button both trigger it.
    command(nullptr, ID_VIEW_NEXT_SHADING, "Next View Mode",
            "Show the model in the next way: wireframe, shaded, shaded with edges. (W)",
            QKeySequence(Qt::Key_W));
    view->addSeparator();
    command(view, ID_VIEW_RENDER, "Render with POV-Ray\tF5",
            "Render the model, its sky and floor with POV-Ray at the size of the view.",
            QKeySequence(Qt::Key_F5));

    // Object
    QMenu* object = menuBar()->addMenu("&Object");
    command(object, ID_OBJECT_ROTATE, "&Rotate...",
            "Brings up dialog to select x, y, and z rotation values.");
    command(object, ID_OBJECT_COLORS, "&Colors...",
            "Allows the selection of colors and texture for groups.");
    command(object, ID_OBJECT_REPAIR, "R&epair",
            "Drops repeated and flat polygons and turns every surface one way, closed ones "
            "outward.");
    command(object, ID_OBJECT_SIMPLIFY, "&Simplify...",
            "Keeps a share of the triangles, collapsing the edges that change the surface "
            "least.");
    QMenu* mirror = object->addMenu("&Mirror");
    command(mirror, ID_MIRROR_X, "&X Axis", "Flip the 3d model across the x axis.");
    command(mirror, ID_MIRROR_Y, "&Y Axis", "Flip the 3d model across the y axis.");
    command(mirror, ID_MIRROR_Z, "&Z Axis", "Flip the 3d model across the z axis.");
    QMenu* zoom = object->addMenu("&Zoom");
    command(zoom, ID_ZOOM_IN, "&In", "Display the 3d model 25% larger.");
    command(zoom, ID_ZOOM_OUT, "&Out", "Display the 3d model 25% smaller.");
    object->addSeparator();
    command(object, ID_OBJECT_INFORMATION, "Information...",
            "Displays a dialog with vertice, polygon, and groups count.");
    connect(object, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);

    // Backgrounds
    QMenu* backgrounds = menuBar()->addMenu("Backgrounds");
    command(backgrounds, ID_BACKGROUND_FLOOR, "&Floor...",
            "Allows the selection of a floor texture for POVRay output");
    command(backgrounds, ID_BACKGROUND_SKY, "&Sky...",
            "Allows the selection of a sky texture for POVRay output.");

    // Help
    QMenu* help = menuBar()->addMenu("&Help");
    command(help, ID_HELP_INDEX, "&Index", "List Help topics");
    command(help, ID_HELP_USING, "&Using Help", "Display instructions about how to use help");
    help->addSeparator();
    command(help, ID_APP_ABOUT, "&About Polyvane...",
            "Display program information, version number and copyright");
    command(nullptr, ID_HELP, "Help", "Display help for the current task",
            QKeySequence(Qt::Key_F1));
    command(nullptr, ID_CONTEXT_HELP, "Help",
            "Display help for clicked on buttons, menus and windows", QKeySequence("Shift+F1"));
    command(nullptr, ID_NEXT_PANE, "Next Pane", "Switch to the next window pane",
            QKeySequence(Qt::Key_F6));
    command(nullptr, ID_PREV_PANE, "Prev Pane", "Switch back to the previous window pane",
            QKeySequence("Shift+F6"));

    connect(m_fileMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
    // Comes after the File menu and its separators are complete, as it inserts into them. It puts
    // in a placeholder when there are no recent files.
    UpdateRecentFileMenu();

    // Made here and not in OnCreate, so AddMessage has a list to write to as soon as the window is
    // constructed.
    m_messagesDock = new QDockWidget("Messages", this);
    m_messagesDock->setObjectName("messages");
    m_messageList = new QListWidget(m_messagesDock);
    m_messageList->setWordWrap(true);
    m_messagesDock->setWidget(m_messageList);
    addDockWidget(Qt::BottomDockWidgetArea, m_messagesDock);
    m_messagesDock->hide();
    // The dock can also be closed by its own button, which does not pass through Dispatch; this
    // keeps the menu's check mark in step with it.
    connect(m_messagesDock, &QDockWidget::visibilityChanged, this,
            [this] { Action(ID_VIEW_MESSAGES)->setChecked(MessagesShown()); });
}

// Adds a line to the list and, for a notice, shows it on the status bar button too. With where as
// "/tmp/a.stl: " the list gets the whole path and the button "a.stl: " before the text; a prefix
// without a slash is kept whole, since lastIndexOf then gives -1.
void CMainFrame::AddMessage(bool error, const QString& where, const QString& text)
{
    m_messageList->addItem((error ? "Error: " : "Notice: ") + where + text);
    m_messageList->scrollToBottom();
    // A notice that arrives before OnCreate has made the button goes to the list alone.
    if (error || !m_noticeButton)
        return; // an error has its box
    // The file by its name alone: the list has the whole path.
    const QString line = where.mid(where.lastIndexOf('/') + 1) + text;
    // Cut to 480 pixels in the button's own font, so a long notice cannot crowd out the rest of
    // the status bar. The count is added afterwards and is never cut off.
    const QString shown = m_noticeButton->fontMetrics().elidedText(line, Qt::ElideRight, 480);
    // The count lives in a property of the button. Before it is first set the property reads as 0,
    // so the first notice makes 1 and shows no count; a third shows its text followed by "(3
    // notices)".
    const int count = m_noticeButton->property("notices").toInt() + 1;
    m_noticeButton->setProperty("notices", count);
    m_noticeButton->setText(count > 1 ? QString("%1 (%2 notices)").arg(shown).arg(count) : shown);
    m_noticeButton->setVisible(true);
}

// Empties and hides the button and starts its count again. The lines in the Messages list stay.
void CMainFrame::ClearNotice()
{
    if (!m_noticeButton)
        return;
    m_noticeButton->setProperty("notices", 0);
    m_noticeButton->setText(QString());
    m_noticeButton->setVisible(false);
}

void CMainFrame::ShowMessages(bool shown)
{
    m_messagesDock->setVisible(shown);
    // A fifth of the window, but at least 90 pixels: a height of 480 gives 96, a height of 400
    // would give 80 and is raised to 90.
    if (shown) // a few lines, the model keeping most of the window
        resizeDocks({m_messagesDock}, {std::max(90, height() / 5)}, Qt::Vertical);
    Action(ID_VIEW_MESSAGES)->setChecked(shown);
}

// Qt counts a widget as visible only when its parents are too, so this is false while the window
// itself is not shown.
bool CMainFrame::MessagesShown() const
{
    return m_messagesDock && m_messagesDock->isVisible();
}

// To be called once, after the constructor. False means a bar could not be had or a toolbar button
// names an unregistered command, and the window is then left partly built.
bool CMainFrame::OnCreate()
{
    m_toolBar = addToolBar("Toolbar");
    if (!m_toolBar)
        return false;
    m_toolBar->setObjectName(QString::number(kToolBarId));
    m_toolBar->setIconSize(QSize(kToolPictureWidth, kToolPictureHeight));
    m_toolBar->setMovable(false);
    for (const CToolButton& button : kToolButtons)
    {
        if (button.id == 0)
        {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = Action(button.id);
        if (!action)
            return false;
        action->setIcon(ToolbarIcon(button.picture));
        // The toolbar shares the menu's action and does not copy it, so enabling, checking and the
        // status tip hold for both.
        m_toolBar->addAction(action);
    }

    QStatusBar* bar = statusBar();
    if (!bar)
        return false;
    bar->setObjectName(QString::number(kStatusBarId));
    m_messagePane = new QLabel(kIdleMessage, bar);
    // Stretch 1 lets the pane take the free width. As an ordinary widget it is covered while the
    // bar shows a temporary message, whereas the permanent ones added below stay in sight.
    bar->addWidget(m_messagePane, 1);
    m_noticeButton = new QToolButton(bar);
    m_noticeButton->setObjectName("notice");
    m_noticeButton->setAutoRaise(true);
    m_noticeButton->setToolTip("Show the Messages list");
    m_noticeButton->setVisible(false);
    connect(m_noticeButton, &QToolButton::clicked, this, [this] { ShowMessages(true); });
    bar->addPermanentWidget(m_noticeButton);
    // UpdateIndicators addresses these by position, so the order here must match its indices.
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
    {
        QLabel* pane = new QLabel(indicator, bar);
        pane->setObjectName(indicator);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
        m_indicators.push_back(pane);
    }
    // Lit while the lock is on, looked at as often as the eye notices; greyed where the window
    // system does not tell.
    auto* indicatorTimer = new QTimer(this);
    connect(indicatorTimer, &QTimer::timeout, this, &CMainFrame::UpdateIndicators);
    indicatorTimer->start(250);
    // Sets the first state now instead of after the first 250 milliseconds.
    UpdateIndicators();
    // setChecked does not emit triggered, so marking the entry does not run Dispatch and hide the
    // bar.
    Action(ID_VIEW_TOOLBAR)->setChecked(true);
    Action(ID_VIEW_STATUS_BAR)->setChecked(true);
    UpdateCommandUi();
    return true;
}

void CMainFrame::UpdateIndicators()
{
    // Guards the fixed indices below until OnCreate has added its three labels.
    if (m_indicators.size() != 3)
        return;
    const CLockKeys keys = ReadLockKeys();
    m_indicators[0]->setEnabled(keys.caps);
    m_indicators[1]->setEnabled(keys.num);
    m_indicators[2]->setEnabled(keys.scroll);
}

void CMainFrame::SetDocumentTitle(const std::string& title)
{
    setWindowTitle(QString("Polyvane - %1").arg(QString::fromLocal8Bit(title)));
}

// Brings marks, enabled states and the Save keys in line with the view and the document. It runs
// before most menus open, after dispatched commands and at the end of OnCreate. It only reads the
// model's state, so calling it again does no harm.
void CMainFrame::UpdateCommandUi()
{
    const CShadeMode mode = m_view->ShadeMode();
    // A mode that is neither wireframe nor smooth with edges is marked as Shaded.
    const int checked = mode == CShadeMode::kWireframe         ? ID_VIEW_WIREFRAME
                        : mode == CShadeMode::kSmoothWithEdges ? ID_VIEW_SHADED_EDGES
                                                               : ID_VIEW_SHADED;
    if (QAction* entry = Action(checked))
        entry->setChecked(true);
    if (QAction* colors = Action(ID_OBJECT_COLORS))
        colors->setEnabled(m_view->CanColors());
    Action(ID_EDIT_UNDO)->setEnabled(m_view->CanUndo());
    Action(ID_EDIT_REDO)->setEnabled(m_view->CanRedo());
    // Checking one axis is enough, as their action group clears the other.
    Action(m_view->UpAxisZ() ? ID_VIEW_UP_Z : ID_VIEW_UP_Y)->setChecked(true);
    Action(ID_VIEW_MESSAGES)->setChecked(MessagesShown());
    // After a read that failed, the file named in the title is not what the model holds:
    // Save is off, and its key asks for a name through Save As instead.
    const bool inPlace = m_app.Document().CanSaveInPlace();
    QAction* save = Action(ID_FILE_SAVE);
    QAction* saveAs = Action(ID_FILE_SAVE_AS);
    save->setEnabled(inPlace);
    // Ctrl+S belongs to one of the two actions at a time. If both held it, Qt would find the key
    // ambiguous and trigger neither.
    save->setShortcut(inPlace ? QKeySequence("Ctrl+S") : QKeySequence());
    saveAs->setShortcut(inPlace ? QKeySequence() : QKeySequence("Ctrl+S"));
    // Repair and Simplify need polygons; Colors needs groups only.
    for (const int id : {ID_OBJECT_REPAIR, ID_OBJECT_SIMPLIFY})
        if (QAction* entry = Action(id))
            entry->setEnabled(m_view->CanPrepare());
}

// Rebuilds the entries from the owner's list, so it has to be called again when that list changes.
void CMainFrame::UpdateRecentFileMenu()
{
    for (QAction* action : m_recentActions)
    {
        m_fileMenu->removeAction(action);
        // Deletion waits for the event loop, because the rebuild may have been started by one of
        // these very actions, which must survive until its signal has returned.
        action->deleteLater();
    }
    m_recentActions.clear();
    const QStringList& files = m_app.RecentFiles();
    if (files.isEmpty())
    {
        QAction* placeholder = new QAction("Recent File", this);
        placeholder->setEnabled(false);
        m_fileMenu->insertAction(m_exitSeparator, placeholder);
        // Stored like a real entry so that the next rebuild takes the placeholder out.
        m_recentActions.push_back(placeholder);
        return;
    }
    for (int i = 0; i < files.size(); ++i)
    {
        // The first file reads "&1" and then its path, which makes the digit the entry's access
        // key. The number shown is one more than the index given to the owner.
        QAction* action = new QAction(QString("&%1 %2").arg(i + 1).arg(files.at(i)), this);
        action->setStatusTip("Open this document");
        action->setData(ID_FILE_MRU_FILE1 + i);
        connect(action, &QAction::triggered, this, [this, i] { m_app.OnFileOpenRecent(i); });
        // Inserting each before the same separator keeps the order of the list.
        m_fileMenu->insertAction(m_exitSeparator, action);
        m_recentActions.push_back(action);
    }
}

// Takes the number of a triggered command to its handler. A new command needs a case here unless
// the document's OnFormatCommand knows it, since numbers without a case go there.
void CMainFrame::Dispatch(int id)
{
    CMeshwrightDoc& doc = m_app.Document();
    switch (id)
    {
    case ID_FILE_NEW:
        m_app.OnFileNew();
        break;
    case ID_FILE_OPEN:
        doc.OnFileOpen();
        break;
    case ID_FILE_SAVE:
        doc.DoFileSave();
        break;
    case ID_FILE_SAVE_AS:
        doc.OnFileSaveAs();
        break;
    case ID_FILE_PRINT:
        m_view->OnFilePrint();
        break;
    case ID_FILE_PRINT_PREVIEW:
        m_app.OnFilePrintPreview();
        break;
    case ID_FILE_PRINT_SETUP:
        m_app.OnFilePrintSetup();
        break;
    case ID_APP_EXIT:
        // Goes through closeEvent, so the owner can still refuse.
        close();
        break;
    case ID_VIEW_TOOLBAR:
        m_toolBar->setVisible(!m_toolBar->isVisible());
        // Qt has already flipped the mark of the checkable entry before triggering it. Setting it
        // from the bar itself makes the two agree whatever the mark was.
        Action(ID_VIEW_TOOLBAR)->setChecked(m_toolBar->isVisible());
        break;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        Action(ID_VIEW_STATUS_BAR)->setChecked(statusBar()->isVisible());
        break;
    case ID_OBJECT_ROTATE:
        m_view->OnRotate();
        break;
    case ID_OBJECT_COLORS:
        m_view->OnColors();
        break;
    case ID_OBJECT_REPAIR:
        m_view->OnRepair();
        break;
    case ID_OBJECT_SIMPLIFY:
        m_view->OnSimplify();
        break;
    case ID_MIRROR_X:
        m_view->OnMirrorX();
        break;
    case ID_MIRROR_Y:
        m_view->OnMirrorY();
        break;
    case ID_MIRROR_Z:
        m_view->OnMirrorZ();
        break;
    case ID_ZOOM_IN:
        m_view->OnZoomIn();
        break;
    case ID_VIEW_FIT:
        m_view->OnFit();
        break;
    case ID_VIEW_UP_Y:
    case ID_VIEW_UP_Z:
        // Both axis entries share this call, and the number alone tells which was chosen.
        m_view->SetUpAxisZ(id == ID_VIEW_UP_Z);
        break;
    case ID_EDIT_UNDO:
        m_view->OnUndo();
        break;
    case ID_EDIT_REDO:
        m_view->OnRedo();
        break;
    case ID_VIEW_MESSAGES:
        // ShowMessages sets the mark itself, so none is set here.
        ShowMessages(!MessagesShown());
        break;
    case ID_VIEW_RESET:
        m_view->OnResetView();
        break;
    case ID_VIEW_RENDER:
        m_view->OnRender();
        break;
    case ID_VIEW_WIREFRAME:
        m_view->SetShadeMode(CShadeMode::kWireframe);
        UpdateCommandUi(); // the mode's check mark at once
        break;
    case ID_VIEW_SHADED:
        m_view->SetShadeMode(CShadeMode::kSmooth);
        UpdateCommandUi(); // the mode's check mark at once
        break;
    case ID_VIEW_SHADED_EDGES:
        m_view->SetShadeMode(CShadeMode::kSmoothWithEdges);
        UpdateCommandUi(); // the mode's check mark at once
        break;
    case ID_VIEW_NEXT_SHADING:
        m_view->CycleShadeMode();
        UpdateCommandUi(); // the mode's check mark at once
        break;
    case ID_ZOOM_OUT:
        m_view->OnZoomOut();
        break;
    case ID_OBJECT_INFORMATION:
        m_view->OnInformation();
        break;
    case ID_BACKGROUND_FLOOR:
        m_view->OnFloor();
        break;
    case ID_BACKGROUND_SKY:
        m_view->OnSky();
        break;
    case ID_PREFS_DXF:
        m_view->OnDxfPrefs();
        break;
    case ID_PREFS_VIEW:
        m_view->OnViewPrefs();
        break;
    case ID_PREFS_OUTPUT:
        m_view->OnOutputPrefs();
        break;
    case ID_APP_ABOUT:
        m_app.OnAppAbout();
        break;
    case ID_HELP:
    // F1 and the menu's Index entry open the same help.
    case ID_HELP_INDEX:
        m_app.OnHelpIndex();
        break;
    case ID_HELP_USING:
        m_app.OnHelpUsing();
        break;
    default:
        // The open and save format entries have no cases above; the document tells them apart by
        // number.
        doc.OnFormatCommand(id);
        break;
    }
    // The model may have gained or lost its groups.
    QTimer::singleShot(0, this, &CMainFrame::UpdateCommandUi);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The window closes only when the owner agrees. Ignoring the event keeps it open, both for
    // Exit and for the window's own close button.
    if (!m_app.OnFrameClosing())
    {
        event->ignore();
        return;
    }
    event->accept();
}

// Takes over the status tips that Qt sends as the mouse moves over menus and toolbar buttons, so
// the idle text can return afterwards. Until OnCreate has made the message pane they go to Qt's
// own handling.
bool CMainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip && m_messagePane)
    {
        // The prompt of the entry under the mouse; the idle text when it leaves.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip.isEmpty())
        {
            // The temporary message must go first, as it covers the pane that holds the idle text.
            statusBar()->clearMessage();
            m_messagePane->setText(kIdleMessage);
        }
        else
            statusBar()->showMessage(tip);
        // Handled here: passing the tip on as well would let QMainWindow put it in the status bar
        // a second time.
        return true;
    }
    return QMainWindow::event(event);
}
