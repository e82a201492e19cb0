/*
 * Runs the program from start to exit: InitInstance loads the profile, builds the window, shows an
 * empty model and works through the command line, and ExitInstance writes the profile back. File
 * work is reported by the user interface object through callbacks set in the constructor, which
 * pass it to the frame and the recent-file list. The frame exists only from InitInstance on and
 * can fail to be made, so the callbacks test m_frame first. Opening a recent or dropped file asks
 * SaveModified first and stops when it returns false.
 */
#include "app/MeshwrightApp.h"

#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/ToolbarPictures.h"
#include "view/MeshwrightView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPalette>
#include <QPrinter>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>

// The built-in copy of the help page sits in this static library: register it by hand.
static void InitHelpResource()
{
    // Without this call the linker may drop the resource's object file from the static library,
    // and the ":/help/" path that HelpPagePath falls back on would find nothing. The macro must be
    // used outside any namespace.
    Q_INIT_RESOURCE(meshwright);
}

// The callbacks capture this, so the object has to stay where it was built. m_ui is declared
// before m_document and is therefore destroyed after it.
CMeshwrightApp::CMeshwrightApp(QString profilePath, std::unique_ptr<CQtUserInterface> ui)
    : m_ui(ui ? std::move(ui) : std::make_unique<CQtUserInterface>()),
      m_profile(std::move(profilePath)), m_printer(std::make_unique<QPrinter>())
{
    InitHelpResource();
    m_document.SetUserInterface(m_ui.get());
    // Paths arrive in the local 8-bit encoding and are kept as QString. The profile takes the name
    // even while there is no frame whose menu could show it.
    m_ui->m_onRecentFile = [this](const std::string& path)
    {
        m_profile.AddRecentFile(QString::fromLocal8Bit(path));
        if (m_frame)
            m_frame->UpdateRecentFileMenu();
    };
    m_ui->m_onTitle = [this](const std::string& title)
    {
        if (m_frame)
        {
            m_frame->SetDocumentTitle(title);
            m_frame->UpdateCommandUi(); // a read that failed keeps the name but not Save
        }
    };
    m_ui->m_onNoted = [this](bool error, const QString& where, const QString& text)
    {
        if (m_frame)
            m_frame->AddMessage(error, where, text);
    };
    m_ui->m_onFileWorkBegun = [this]
    {
        if (m_frame)
            m_frame->ClearNotice();
    };
    m_ui->m_onViewsChanged = [this]
    {
        if (m_frame)
            m_frame->UpdateCommandUi();
    };
}

// ExitInstance comes first because it reads the view's settings through the frame; it does nothing
// if closing the window has already written the profile.
CMeshwrightApp::~CMeshwrightApp()
{
    ExitInstance();
    m_help.reset();  // a child of the frame: gone before the frame would delete it
    m_frame.reset(); // the view leaves the document first
    m_document.SetUserInterface(nullptr);
}

bool CMeshwrightApp::InitInstance(const std::vector<std::string>& arguments)
{
    // Dialogs: light grey with black text.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(palette);

    m_profile.Load();

    m_frame = std::make_unique<CMainFrame>(*this);
    // The failure is remembered for ExitCode, which then gives 1; the half-made frame is dropped
    // so that later m_frame tests fail.
    if (!m_frame->OnCreate())
    {
        m_frameFailed = true;
        m_frame.reset();
        return false;
    }
    m_ui->SetOwner(m_frame.get());
    m_ui->SetStatusPane(m_frame->MessagePane());
    m_document.OnNewDocument();
    m_frame->SetDocumentTitle(m_document.GetTitle());
    m_frame->show();
    WaitUntilShown();
    m_frame->View()->OnInitialUpdate();
    m_frame->View()->setFocus();
    // The view holds the path while the program runs; ExitInstance copies it back to the profile.
    m_frame->View()->m_povrayPath = m_profile.PovrayPath();
    RestoreViewMode();
    // With "/models/cube.dat" first in the list the folder is "/models". The test is needed
    // because first() must not be called on an empty list.
    if (!m_profile.RecentFiles().isEmpty())
        m_ui->SetLastFolder(QFileInfo(m_profile.RecentFiles().first()).absolutePath());

    const CCommandLine line = ParseCommandLine(arguments);
    if (line.Empty())
        return true;
    // A conversion ends the run: its result is kept for ExitCode, and false tells the caller not
    // to go on.
    if (line.tOption)
    {
        m_conversionFailed = !ConvertCommandLine(line);
        m_frame->close();
        return false;
    }
    m_document.m_saveOverKeepsPlace = true; // the user's own file, saved back as it was
    if (!line.first.empty())
        m_document.OnOpenDocument(line.first.c_str());
    if (!line.second.empty())
        m_document.OnSaveDocument(line.second.c_str());
    return true;
}

// An early false means SaveByName was not called. Without a first name nothing is read, and the
// empty model made at start is what gets saved.
bool CMeshwrightApp::ConvertCommandLine(const CCommandLine& line)
{
    // Nothing is saved from a read that failed or found nothing.
    ReadResult read;
    if (!line.first.empty() && (!m_document.OpenByName(line.first.c_str(), &read) || read.failed))
        return false;
    return line.second.empty() || m_document.SaveByName(line.second.c_str());
}

void CMeshwrightApp::WaitUntilShown()
{
    // Boxes of the command line's files are centred on the window: it must have its place on
    // the screen first, which the window manager gives it a moment after show().
    if (IsNonInteractive() || !m_frame->windowHandle())
        return;
    QElapsedTimer waited;
    waited.start();
    // The window may never be exposed, so the wait ends after 2000 ms; events are handled in
    // slices of up to 20 ms meanwhile.
    while (!m_frame->windowHandle()->isExposed() && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

// The conditional binds more loosely than ||, so the three flags are joined first and any one of
// them gives 1.
int CMeshwrightApp::ExitCode() const
{
    return m_frameFailed || m_conversionFailed || m_document.ReportedAnError() ? 1 : 0;
}

// False means SaveModified refused and nothing was written. The help window is only closed here;
// the destructor deletes it.
bool CMeshwrightApp::OnFrameClosing()
{
    if (!m_document.SaveModified())
        return false;
    ExitInstance();
    if (m_help)
        m_help->close();
    return true;
}

// Reached from both OnFrameClosing and the destructor; the flag lets only the first call write.
// Without a frame, the path and view mode stay as the profile has them. A failed save is only
// printed and leaves the exit status alone.
void CMeshwrightApp::ExitInstance()
{
    if (m_profileWritten)
        return;
    m_profileWritten = true;
    if (m_frame)
    {
        m_profile.SetPovrayPath(m_frame->View()->m_povrayPath);
        m_profile.SetViewMode(ShadeModeName(m_frame->View()->ShadeMode()));
    }
    if (!m_profile.Save())
        std::fprintf(stderr, "%s: could not write %s\n", kProgramName,
                     m_profile.Path().toLocal8Bit().constData());
}

void CMeshwrightApp::RestoreViewMode()
{
    CShadeMode mode = CShadeMode::kWireframe;
    // A name that is not recognised leaves the view in its present mode; the initial kWireframe is
    // then unused.
    if (ShadeModeFromName(m_profile.ViewMode().toStdString(), mode))
        m_frame->View()->SetShadeMode(mode);
    m_frame->UpdateCommandUi();
}

void CMeshwrightApp::OnFileNew()
{
    m_document.OnFileNew();
}

void CMeshwrightApp::OnFileOpenRecent(int index)
{
    const QStringList& files = m_profile.RecentFiles();
    if (index < 0 || index >= files.size())
        return;
    // The path is copied before SaveModified, because a save can add a name to the recent list
    // through m_onRecentFile and shift the entries. For the same reason a failed open looks the
    // path up again instead of reusing index.
    const QByteArray path = files.at(index).toLocal8Bit();
    if (!m_document.SaveModified())
        return;
    if (!m_document.OnOpenDocument(path.constData()))
    {
        // A file that no longer opens leaves the list.
        const qsizetype now = m_profile.RecentFiles().indexOf(QString::fromLocal8Bit(path));
        m_profile.RemoveRecentFile(static_cast<int>(now));
    }
    if (m_frame)
        m_frame->UpdateRecentFileMenu();
}

void CMeshwrightApp::OpenDroppedFile(const QString& path)
{
    if (!m_document.SaveModified())
        return;
    m_document.OnOpenDocument(path.toLocal8Bit().constData());
    if (m_frame)
        m_frame->UpdateCommandUi();
}

void CMeshwrightApp::OnFilePrintSetup()
{
    if (IsNonInteractive())
        return;
    // The dialog edits m_printer itself, the same object Printer() hands out, so the choices hold
    // for later printing.
    QPageSetupDialog dialog(m_printer.get(), m_frame.get());
    dialog.exec();
}

void CMeshwrightApp::OnFilePrintPreview()
{
    if (!m_frame)
        return;
    int pages = m_profile.PreviewPages();
    m_frame->View()->OnFilePrintPreview(pages);
    m_profile.SetPreviewPages(pages);
}

void CMeshwrightApp::OnAppAbout()
{
    QDialog about(m_frame.get());
    about.setWindowTitle("About Polyvane");
    QLabel* icon = new QLabel(&about);
    icon->setPixmap(ProgramIcon());
    QLabel* text = new QLabel(&about);
    text->setObjectName("aboutText");
    text->setText("Polyvane Application Version 2.5\n\n"
                  "You may use, copy and give away this program for any purpose, free of charge,\n"
                  "provided this notice stays with every copy.\n\n"
                  "The program is provided as it is, without warranty of any kind. The authors\n"
                  "are not liable for any damage or loss that comes from its use.");
    QDialogButtonBox* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    QHBoxLayout* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    QVBoxLayout* layout = new QVBoxLayout(&about);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // A modal box would wait for a click that nobody gives, so the label's text goes to stderr
    // instead.
    if (IsNonInteractive())
    {
        std::fprintf(stderr, "%s: About Polyvane: %s\n", kProgramName,
                     text->text().toLocal8Bit().constData());
        return;
    }
    about.exec();
}

// The first existing file wins. cleanPath folds the ".." steps:
// "/opt/bin/../share/meshwright.html" becomes "/opt/share/meshwright.html".
QString CMeshwrightApp::HelpPagePath(const QString& programDir)
{
    for (const QString& path : {programDir + "/meshwright.html",
                                programDir + "/" MW_HELP_DIR_FROM_BIN "/meshwright.html"})
        if (QFile::exists(path))
            return QDir::cleanPath(path);
    return ":/help/meshwright.html";
}

void CMeshwrightApp::ShowHelp(const QString& anchor)
{
    // The window is made and placed on the first call only; later calls change the page and leave
    // it where the user put it.
    if (!m_help)
    {
        // A window of its own that belongs to the main window, placed over it on its screen.
        m_help = std::make_unique<QTextBrowser>(m_frame.get());
        m_help->setWindowFlag(Qt::Window);
        m_help->setWindowTitle("Polyvane Help");
        m_help->resize(560, 480);
        if (m_frame)
        {
            const QRect screen = m_frame->screen()->availableGeometry();
            QRect place(QPoint(0, 0), m_help->size().boundedTo(screen.size()));
            place.moveCenter(m_frame->frameGeometry().center());
            place.moveLeft(std::clamp(place.left(), screen.left(), screen.right() - place.width()));
            place.moveTop(std::clamp(place.top(), screen.top(), screen.bottom() - place.height()));
            m_help->setGeometry(place);
        }
    }
    const QString path = HelpPagePath(QCoreApplication::applicationDirPath());
    // QUrl needs a scheme for built-in files: ":/help/meshwright.html" becomes
    // "qrc:/help/meshwright.html". The anchor is added afterwards as the fragment, such as
    // "#index".
    QUrl url = path.startsWith(':') ? QUrl("qrc" + path) : QUrl::fromLocalFile(path);
    url.setFragment(anchor);
    m_help->setSource(url);
    m_help->show();
    m_help->raise();
}

void CMeshwrightApp::OnHelpIndex()
{
    ShowHelp("index");
}

void CMeshwrightApp::OnHelpUsing()
{
    ShowHelp("using");
}
