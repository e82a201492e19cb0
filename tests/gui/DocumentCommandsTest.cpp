/*
 * Drives the application's document commands (open, save, New, recent files, zoom, help and close)
 * and checks what a user would notice. A fixture test calls Start() first, then queues answers in
 * m_scriptedAnswers and file names in m_scriptedFiles, and only then runs the command, because the
 * dialogs are answered from those queues while the command is still running. Afterwards it
 * compares the model, the title, the files on disk and the texts collected in m_shown and
 * m_fileRequests. The temporary folder belongs to one test, so a file written in one is not there
 * in the next. The extension table test needs no application, since it calls static lookups alone.
 */
#include "GuiSupport.h"
#include "app/CommandIdsApp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTextBrowser>
#include <QToolBar>

using DocumentCommands = CAppFixture;

// The lookup compares the end of the path and needs no dot: "xobj" finds the obj reader just as
// "cube.obj" does. "ob" and the empty path are shorter than three characters and must give null
// instead of reading before the start of the string.
TEST(ExtensionTables, OnlyTheLastThreeCharactersCountCaseIgnored)
{
    struct Case
    {
        const char* path;
        const char* reader; // null: refused
    };
    const Case cases[] = {
        {"CUBE.OBJ", "obj"}, {"cube.obj", "obj"}, {"cube.Obj", "obj"}, {"xobj", "obj"},
        {"a.3DS", "3ds"},    {"a.3ds", "3ds"},    {"a.xds", nullptr},  {"a.geo", "geo"},
        {"a.DXF", "dxf"},    {"a.pov", nullptr},  {"ob", nullptr},     {"", nullptr},
    };
    // The path is streamed into each check, since a failure inside the loop would otherwise not
    // tell which row of the table broke.
    for (const Case& c : cases)
    {
        const CReaderRow* row = CMeshwrightDoc::FindReader(c.path);
        if (c.reader)
        {
            ASSERT_NE(row, nullptr) << c.path;
            EXPECT_STREQ(row->extension, c.reader) << c.path;
        }
        else
            EXPECT_EQ(row, nullptr) << c.path;
    }
    // Readers and writers are separate tables: pov can be written but not read, while obj can be
    // read but has no writer here. A new format therefore has to be entered in the table for each
    // direction it supports.
    ASSERT_NE(CMeshwrightDoc::FindWriter("OUT.POV"), nullptr);
    EXPECT_STREQ(CMeshwrightDoc::FindWriter("OUT.POV")->name, "pov");
    EXPECT_EQ(CMeshwrightDoc::FindWriter("a.obj"), nullptr); // only through its own command
    EXPECT_EQ(CMeshwrightDoc::FindWriter("a.asc"), nullptr);
}

// Two refusals with different causes: "xds" has no reader, while "missing.raw" has one and fails
// only when the file is opened. Neither may clear the model first, so the two groups loaded at the
// start serve as the witness.
TEST_F(DocumentCommands, UnsupportedTypeIsRefusedAndTheModelKept)
{
    ASSERT_TRUE(Start({WriteFile("m.RAW", kTwoGroupRaw)}));
    ASSERT_EQ(Doc().Model().GroupCount(), 2); // upper-case RAW opens with the RAW reader
    EXPECT_FALSE(Doc().OnOpenDocument(Path("model.xds").c_str()));
    // Guards the back() below, which is undefined on an empty list.
    ASSERT_FALSE(Ui().m_shown.empty());
    EXPECT_EQ(Ui().m_shown.back(), "error: Unsupported file type of xds");
    EXPECT_EQ(Doc().Model().GroupCount(), 2);
    EXPECT_EQ(Doc().GetTitle(), "m.RAW");

    EXPECT_FALSE(Doc().OnOpenDocument(Path("missing.raw").c_str()));
    EXPECT_EQ(Ui().m_shown.back(), "error: Couldn't open file " + Path("missing.raw"));
}

TEST_F(DocumentCommands, SaveByExtensionAndTheSaveAsLoop)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Doc().OnOpenDocument(WriteFile("m.raw", kTwoGroupRaw).c_str()));

    // .POV goes to the scene writer at once, no dialog.
    EXPECT_TRUE(Doc().OnSaveDocument(Path("OUT.POV").c_str()));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("OUT.POV"))));
    EXPECT_TRUE(Ui().m_fileRequests.empty());

    // Save on an .obj path: the multi-format Save As dialog; cancelled, nothing is saved.
    Doc().SetPathName(Path("m.obj"), false);
    // A nullopt entry stands for the user cancelling the file dialog, and DoFileSave() then
    // reports false.
    Ui().m_scriptedFiles = {std::nullopt};
    EXPECT_FALSE(Doc().DoFileSave());
    ASSERT_EQ(Ui().m_fileRequests.size(), 1u);
    EXPECT_EQ(Ui().m_fileRequests[0].filter, CMeshwrightDoc::kSaveAsFilter);
    EXPECT_EQ(Ui().m_fileRequests[0].flags, CUserInterface::kHideReadOnly |
                                                CUserInterface::kOverwritePrompt |
                                                CUserInterface::kPathMustExist);

    // A name without a known extension brings the dialog back; a known one ends the loop
    // and the title stays.
    Ui().m_fileRequests.clear();
    // The names are taken in order, one per dialog. "noext" and "again.obj" have no writer, so
    // each brings up another dialog; "done.tpo" has one and ends the loop. That makes three
    // requests, and the queue must end with a usable name or a cancel.
    Ui().m_scriptedFiles = {Path("noext"), Path("again.obj"), Path("done.tpo")};
    Doc().OnFileSaveAs();
    EXPECT_EQ(Ui().m_fileRequests.size(), 3u);
    // A refused name must not leave an empty file behind, so the extension has to be checked
    // before the file is created.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("noext"))));
    EXPECT_EQ(ReadFile(Path("done.tpo")).substr(0, 2), "3\n");
    EXPECT_EQ(Doc().GetTitle(), "m.obj");
}

// With no path set there is no extension to choose a writer by, so Save has to ask first. Unlike
// Save As in the test above, which leaves the title at "m.obj", this save gives the document its
// name, and the window title follows.
TEST_F(DocumentCommands, SaveWithoutAPathAsksWithTheFrameworkDialog)
{
    ASSERT_TRUE(Start());
    Ui().m_scriptedFiles = {Path("first.raw")};
    EXPECT_TRUE(Doc().DoFileSave());
    ASSERT_EQ(Ui().m_fileRequests.size(), 1u);
    EXPECT_EQ(Ui().m_fileRequests[0].title, "File Save As");
    EXPECT_EQ(Ui().m_fileRequests[0].filter, "All Files (*.*)|*.*||");
    EXPECT_EQ(Doc().GetTitle(), "first.raw"); // a successful Save names the document
    EXPECT_EQ(Frame().windowTitle(), "Polyvane - first.raw");
}

TEST_F(DocumentCommands, SubmenuCommandsUseTheirOwnFormatAndKeepTheTitle)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Doc().OnOpenDocument(WriteFile("m.raw", kTwoGroupRaw).c_str()));
    // Counted before the save, so that the later comparison shows the submenu command adding
    // nothing to the recent files.
    const int recent = static_cast<int>(m_app->Profile().RecentFiles().size());

    // Save As > TPOLY with a name ending in .pov: TPOLY text in that file.
    Ui().m_scriptedFiles = {Path("odd.pov")};
    Frame().Action(ID_SAVE_TPO)->trigger();
    ASSERT_EQ(Ui().m_fileRequests.size(), 1u);
    EXPECT_EQ(Ui().m_fileRequests[0].filter, "TPOLY (*.tpo)|*.tpo||");
    // The beginning is the same as for done.tpo in the Save As test, which shows that the command
    // chose the writer and the .pov ending did not.
    EXPECT_EQ(ReadFile(Path("odd.pov")).substr(0, 2), "3\n");
    EXPECT_EQ(Doc().GetTitle(), "m.raw");
    EXPECT_EQ(m_app->Profile().RecentFiles().size(), recent);

    // Open > RAW names the document after the file and reads it; a file that cannot be
    // opened changes nothing and says so.
    Ui().m_scriptedFiles = {Path("gone.raw")};
    // Comparing with the earlier count shows that exactly one message was added; checking back()
    // alone would also pass if the error had been reported twice.
    const std::size_t shown = Ui().m_shown.size();
    Frame().Action(ID_OPEN_RAW)->trigger();
    EXPECT_EQ(Doc().GetTitle(), "m.raw");
    ASSERT_EQ(Ui().m_shown.size(), shown + 1);
    EXPECT_EQ(Ui().m_shown.back(), "error: Couldn't open file " + Path("gone.raw"));
    EXPECT_EQ(Ui().m_fileRequests.back().filter, "RAW 3D File (*.raw)|*.raw||");
}

TEST_F(DocumentCommands, NewAsksToSaveChangesAndRespectsCancel)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(Doc().GetTitle(), "Untitled");
    EXPECT_EQ(Frame().windowTitle(), "Polyvane - Untitled");
    ASSERT_TRUE(Doc().OnOpenDocument(WriteFile("m.raw", kTwoGroupRaw).c_str()));
    EXPECT_FALSE(Doc().IsModified());

    // The question depends on the modified flag and not on whether a model is loaded: two groups
    // are present here, yet they go without a word.
    Frame().Action(ID_FILE_NEW)->trigger(); // unmodified: no question
    EXPECT_EQ(Doc().Model().GroupCount(), 0);
    EXPECT_TRUE(Ui().m_shown.empty());

    // New has emptied the document, so the file is loaded again to have something to lose.
    ASSERT_TRUE(Doc().OnOpenDocument(Path("m.raw").c_str()));
    Doc().Model().MirrorX(true);
    // The flag is set by hand because the test changes the model directly, without going through a
    // command.
    Doc().SetModifiedFlag(true);
    Ui().m_scriptedAnswers = {CUserInterface::kCancel};
    Frame().Action(ID_FILE_NEW)->trigger();
    ASSERT_EQ(Ui().m_shown.size(), 1u);
    EXPECT_EQ(Ui().m_shown[0], "ask: Save Changes to " + Path("m.raw") + "?");
    EXPECT_EQ(Doc().Model().GroupCount(), 2);

    // The same command with the other answer: No drops the changes and completes New, whereas
    // Cancel above left both groups in place.
    Ui().m_scriptedAnswers = {CUserInterface::kNo};
    Frame().Action(ID_FILE_NEW)->trigger();
    EXPECT_EQ(Doc().Model().GroupCount(), 0);
    EXPECT_EQ(Doc().GetTitle(), "Untitled");
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Frame().windowTitle(), "Polyvane - Untitled");
}

// Opening 1 to 5 leaves 5, 4, 3, 2, as the fifth pushes the first out. Opening 3 again moves it up
// instead of adding it twice, which gives 3, 5, 4, 2; in the zero-based vector these are the
// indices 2, 4, 3, 1.
TEST_F(DocumentCommands, RecentFilesKeepTheNewestFourInTheProfile)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> paths;
    for (const char* name : {"1.raw", "2.raw", "3.raw", "4.raw", "5.raw"})
    {
        paths.push_back(WriteFile(name, kTwoGroupRaw));
        ASSERT_TRUE(Doc().OnOpenDocument(paths.back().c_str()));
    }
    ASSERT_TRUE(Doc().OnOpenDocument(paths[2].c_str())); // again: moves to the top
    const QStringList expected = {
        QString::fromStdString(paths[2]), QString::fromStdString(paths[4]),
        QString::fromStdString(paths[3]), QString::fromStdString(paths[1])};
    EXPECT_EQ(m_app->Profile().RecentFiles(), expected);

    // The profile must be on disk before it is read below, and leaving the application is what
    // writes it.
    m_app->ExitInstance();
    const std::string ini = ReadFile(m_app->Profile().Path().toStdString());
    // Searching for the block as one string also fixes the order of the entries and rules out
    // other lines between them.
    EXPECT_NE(ini.find("[Recent File List]\nFile1=" + paths[2] + "\nFile2=" + paths[4] +
                       "\nFile3=" + paths[3] + "\nFile4=" + paths[1] + "\n"),
              std::string::npos)
        << ini;
    EXPECT_NE(ini.find("[Settings]\nPreviewPages=1\n"), std::string::npos) << ini;

    // A second profile object reads the same file, so the list has to survive the round trip
    // through the text and cannot come from memory.
    CProfile again(m_app->Profile().Path());
    again.Load();
    EXPECT_EQ(again.RecentFiles(), expected);

    // A recent file that no longer opens leaves the list; the model stays.
    QFile::remove(QString::fromStdString(paths[4]));
    // The index counts from zero: entry 1 is 5.raw, the file just removed.
    m_app->OnFileOpenRecent(1);
    EXPECT_EQ(m_app->Profile().RecentFiles().size(), 3);
    EXPECT_EQ(Doc().Model().GroupCount(), 2);
}

TEST_F(DocumentCommands, StatusTextWaitCursorAndDisabledEntries)
{
    ASSERT_TRUE(Start());
    // The arguments are formatted as by printf, so the type must match the format: %ld needs a
    // long, hence 100L.
    Doc().StatusMessage("Reading Line# %ld", 100L);
    EXPECT_EQ(Frame().MessagePane()->text(), "Reading Line# 100");

    // The waits are counted. Two begins and one end leave a depth of 1 and the cursor in place;
    // the second end takes it off. A further end must stop at 0, because at -1 the next
    // BeginWait() would not show the cursor.
    Doc().BeginWait();
    Doc().BeginWait();
    Doc().EndWait();
    EXPECT_NE(QApplication::overrideCursor(), nullptr); // nested: still waiting
    Doc().EndWait();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Doc().EndWait(); // one too many does no harm
    EXPECT_EQ(Ui().WaitDepth(), 0);

    for (int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_CONTEXT_HELP})
        EXPECT_FALSE(Frame().Action(id)->isEnabled()) << id;
    // This entry depends on the model and is checked again after loading, while the entries in the
    // loop above are disabled whatever the document holds.
    EXPECT_FALSE(Frame().Action(ID_OBJECT_COLORS)->isEnabled()); // no groups yet
    ASSERT_TRUE(Doc().OnOpenDocument(WriteFile("m.raw", kTwoGroupRaw).c_str()));
    EXPECT_TRUE(Frame().Action(ID_OBJECT_COLORS)->isEnabled());
    EXPECT_TRUE(Frame().Action(ID_SAVE_PSB)->isEnabled());
    EXPECT_EQ(Frame().Action(ID_OPEN_TPO)->statusTip(), "Open TPoly Files.");
    EXPECT_EQ(Frame().Action(ID_ZOOM_IN)->statusTip(), "Display the 3d model 25% larger.");
    EXPECT_EQ(Frame().Action(ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));

    const QList<QAction*> tools = Frame().ToolBar()->actions();
    // Separators are actions too and take up positions: 29 actions with 9 separators leave 20
    // buttons. Adding one anywhere shifts the indices used further down.
    ASSERT_EQ(tools.size(), 29);
    int separators = 0;
    for (QAction* tool : tools)
    {
        if (tool->isSeparator())
        {
            ++separators;
            continue;
        }
        const QList<QSize> sizes = tool->icon().availableSizes();
        ASSERT_FALSE(sizes.isEmpty());
        EXPECT_EQ(sizes.first(), QSize(16, 15));
    }
    EXPECT_EQ(separators, 9);
    // A button carries its command id in data(), which ties the position on the bar to the
    // command.
    EXPECT_EQ(tools.at(4)->data().toInt(), ID_EDIT_CUT);
    EXPECT_FALSE(tools.at(4)->isEnabled());
    EXPECT_EQ(tools.at(25)->data().toInt(), ID_APP_ABOUT);
    EXPECT_EQ(tools.at(27)->data().toInt(), ID_VIEW_RENDER);
    EXPECT_EQ(Frame().Action(ID_VIEW_RENDER)->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(DocumentCommands, ZoomScalesTheModelFactorAndThePixels)
{
    ASSERT_TRUE(Start());
    CMeshwrightView* view = Frame().View();
    view->resize(400, 300);
    ASSERT_EQ(view->width(), 400);
    Frame().Action(ID_ZOOM_IN)->trigger();
    // One step in multiplies by 1.25 and one step out by 0.75, so the two do not undo each other.
    // From 0.75 the factor goes to 0.9375, and 0.9375 * 400 = 375 pixels; from 0.75 outwards it is
    // 0.5625, and 0.5625 * 400 = 225.
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), 0.9375f);
    EXPECT_EQ(view->m_zoomPixels, 375);
    Doc().Model().SetZoom(0.75f);
    Frame().Action(ID_ZOOM_OUT)->trigger();
    EXPECT_FLOAT_EQ(Doc().Model().GetZoom(), 0.5625f);
    EXPECT_EQ(view->m_zoomPixels, 225);
}

TEST_F(DocumentCommands, ZoomStopsAtItsBounds)
{
    ASSERT_TRUE(Start({WriteFile("m.raw", kTwoGroupRaw)}));
    CMeshwrightView* view = Frame().View();
    view->resize(400, 300);
    // Far more steps than the range needs, so the factor must stay at the limit however often the
    // command is repeated. The comparison is exact: the last step has to land on the constant
    // itself and not just near it.
    for (int i = 0; i < 200; ++i)
        Frame().Action(ID_ZOOM_IN)->trigger();
    EXPECT_EQ(Doc().Model().GetZoom(), kMaxZoom);
    EXPECT_EQ(view->m_zoomPixels, 6400);
    // Painting at the largest zoom must also work, not only computing it.
    view->repaint();
    for (int i = 0; i < 200; ++i)
        Frame().Action(ID_ZOOM_OUT)->trigger();
    EXPECT_EQ(Doc().Model().GetZoom(), kMinZoom);
    EXPECT_EQ(view->m_zoomPixels, 4);
}

TEST_F(DocumentCommands, HelpOpensOurPageBesideTheProgram)
{
    ASSERT_TRUE(Start());
    Frame().Action(ID_HELP_USING)->trigger();
    ASSERT_NE(m_app->HelpWindow(), nullptr);
    EXPECT_TRUE(m_app->HelpWindow()->isVisible());
    EXPECT_TRUE(m_app->HelpWindow()->toPlainText().contains("Using Help"));
    // The fragment shows that the page was opened at the section for this command and not merely
    // at its top.
    EXPECT_EQ(m_app->HelpWindow()->source().fragment(), "using");
}

// Closing with changes asks first, and Yes counts only if the save then succeeds. The document is
// an .obj, which has no writer, so each of the three attempts passes through the Save As dialog
// and can be given a different outcome there.
TEST_F(DocumentCommands, CloseYesAndACancelledOrFailedSaveKeepTheWindowAndTheChanges)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(
        Doc().OnOpenDocument(WriteFile("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n").c_str()));
    Doc().Model().MirrorX(true);
    Doc().SetModifiedFlag(true);

    // Save on an .obj name leads to Save As: cancelled there.
    Ui().m_scriptedAnswers = {CUserInterface::kYes};
    Ui().m_scriptedFiles = {std::nullopt};
    // QWidget::close() returns false when the window refuses the close event, which is how the
    // failed save becomes visible here.
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Doc().Model().PolygonCount(), 1);

    // A full disk: the message, and the window and changes stay.
    QFile::link("/dev/full", QString::fromStdString(Path("full.raw")));
    Ui().m_scriptedAnswers = {CUserInterface::kYes};
    Ui().m_scriptedFiles = {Path("full.raw")};
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(Ui().m_shown.back(),
              "error: Write Error: Out of Disk Space?: No space left on device");

    // A save that works lets the window close.
    Ui().m_scriptedAnswers = {CUserInterface::kYes};
    Ui().m_scriptedFiles = {Path("kept.raw")};
    EXPECT_TRUE(Frame().close());
    EXPECT_FALSE(ReadFile(Path("kept.raw")).empty());
}
