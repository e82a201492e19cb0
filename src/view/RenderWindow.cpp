/*
 * Runs povray as a child process on a scene written from the document and shows the picture it
 * makes. Start prepares the folder, writes the scene and launches the program; from then on the
 * process's signals lead: OnOutput for progress, then OnFinished, or OnError when the program
 * never started. A finished or failed render emits Finished after its message is set, while Stop,
 * run on closing and on destruction, cuts the signals first and ends it silently.
 */
#include "view/RenderWindow.h"

#include "document/CMeshwrightDoc.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace
{
// What of povray's output goes into a failure message: the lines of its error, or its last
// lines when none says error.
QString ErrorLines(const QStringList& lines)
{
    // When none of 20 lines says error, mid(12) gives the last eight; with only five lines the
    // start is held at 0 and all five are shown.
    QStringList shown;
    for (const QString& line : lines)
        if (line.contains("error", Qt::CaseInsensitive))
            shown.append(line);
    if (shown.isEmpty())
        shown = lines.mid(std::max<qsizetype>(0, lines.size() - 8));
    return shown.join('\n');
}
} // namespace

CRenderWindow::CRenderWindow(CMeshwrightDoc& doc, const QString& povray, int width, int height,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), m_doc(doc), m_program(povray.isEmpty() ? "povray" : povray),
      m_width(width), m_height(height)
{
    // Closing deletes the window, so whoever keeps a pointer to it needs one that clears itself,
    // as the view's QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("Render with POV-Ray - %1").arg(QString::fromStdString(doc.GetTitle())));
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel("Writing the scene", this);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    auto* row = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    row->addWidget(m_progress, 1);
    m_cancel = new QPushButton("Cancel", this);
    row->addWidget(m_cancel);
    m_save = new QPushButton("Save as PNG...", this);
    m_save->setEnabled(false);
    row->addWidget(m_save);
    layout->addLayout(row);
    m_pictureLabel = new QLabel(this);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_pictureLabel);
    m_scroll->setWidgetResizable(true);
    m_scroll->setMinimumSize(std::min(width, 800) + 4, std::min(height, 600) + 4);
    layout->addWidget(m_scroll, 1);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(m_save, &QPushButton::clicked, this, &CRenderWindow::OnSave);
}

CRenderWindow::~CRenderWindow()
{
    Stop();
}

// True means only that the process was told to start; a missing program is reported later by
// OnError. Both false returns go through Fail, so Finished(false) is emitted before the caller has
// the result.
bool CRenderWindow::Start(const CPovView* view)
{
    m_folder = std::make_unique<CRenderFolder>();
    if (m_folder->Path().empty())
    {
        Fail("Couldn't make a folder for the render.");
        return false;
    }
    if (!WriteRenderScene(m_doc, m_folder->Scene(), view))
    {
        Fail("Couldn't write the scene for POV-Ray.");
        return false;
    }
    QStringList args;
    for (const std::string& arg :
         PovrayArguments(m_folder->Scene(), m_folder->Picture(), m_width, m_height))
        args.append(QString::fromStdString(arg));
    m_process = new QProcess(this);
    // With stderr merged into stdout, one handler receives both the progress and the errors.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setWorkingDirectory(QString::fromStdString(m_folder->Path()));
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CRenderWindow::OnOutput);
    connect(m_process, &QProcess::finished, this, &CRenderWindow::OnFinished);
    connect(m_process, &QProcess::errorOccurred, this, &CRenderWindow::OnError);
    m_message->setText("Rendering");
    m_doc.StatusMessage("Rendering\u2026");
    m_process->start(m_program, args);
    return true;
}

void CRenderWindow::OnOutput()
{
    m_pending += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\r')) >= 0 || (end = m_pending.indexOf('\n')) >= 0)
    {
        // The loop's test prefers \r, so an earlier \n is looked for here: in "a\nb\rc" the first
        // cut is at 1, the next piece is b, and c waits in m_pending for more output. A \r\n pair
        // leaves an empty piece, which is dropped below.
        const qsizetype lf = m_pending.indexOf('\n');
        if (lf >= 0 && lf < end)
            end = lf;
        const std::string piece = m_pending.left(end).toStdString();
        m_pending.remove(0, end + 1);
        long rendered = 0, total = 0;
        if (ParseRenderedLine(piece, rendered, total))
        {
            // Whole percent: 5000 of 19200 gives 26. The division needs ParseRenderedLine to
            // accept only a nonzero total.
            m_progress->setValue(static_cast<int>(rendered * 100 / total));
            m_message->setText(QString::fromStdString(piece.substr(piece.find("Rendered"))));
        }
        else if (!piece.empty())
            m_lines.append(QString::fromStdString(piece));
    }
}

void CRenderWindow::OnFinished(int exitCode, QProcess::ExitStatus status)
{
    // Output not yet read is taken first, since the last lines may hold the error; a line without
    // an ending is then picked up from m_pending.
    OnOutput();
    if (!m_pending.isEmpty())
        m_lines.append(QString::fromUtf8(m_pending));
    m_pending.clear();
    m_cancel->setText("Close");
    if (status != QProcess::NormalExit || exitCode != 0)
    {
        Fail(
            QString("POV-Ray failed (exit status %1):\n%2").arg(exitCode).arg(ErrorLines(m_lines)));
        return;
    }
    if (!m_picture.load(QString::fromStdString(m_folder->Picture()), "PNG"))
    {
        Fail("POV-Ray made no picture:\n" + ErrorLines(m_lines));
        return;
    }
    // The picture is in memory by now, so its file can go.
    m_folder->Remove();
    m_progress->setValue(100);
    m_message->setText(QString("Rendered %1 x %2").arg(m_picture.width()).arg(m_picture.height()));
    m_pictureLabel->setPixmap(QPixmap::fromImage(m_picture));
    m_save->setEnabled(true);
    m_doc.StatusMessage("Rendered");
    emit Finished(true);
}

void CRenderWindow::OnError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return; // a crash or a kill ends in OnFinished
    // QProcess emits no finished signal for a program that never started, so the render has to be
    // ended here.
    Fail(QString("POV-Ray could not be started (%1). Install the Debian packages %2, or set "
                 "the POV-Ray program in View Preferences.")
             .arg(m_program, kPovrayPackages));
}

void CRenderWindow::Fail(const QString& text)
{
    if (m_folder)
        m_folder->Remove();
    m_message->setText(text);
    m_cancel->setText("Close");
    m_progress->setEnabled(false);
    m_doc.StatusMessage("Render failed");
    emit Finished(false);
}

bool CRenderWindow::SavePicture(const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // before that leaves an existing file as it was.
    QSaveFile file(path);
    if (m_picture.isNull() || !file.open(QIODevice::WriteOnly) || !m_picture.save(&file, "PNG") ||
        !file.commit())
    {
        m_message->setText(QString("Couldn't write %1: %2").arg(path, file.errorString()));
        return false;
    }
    m_message->setText(QString("Saved %1").arg(path));
    return true;
}

void CRenderWindow::OnSave()
{
    const QString path =
        QFileDialog::getSaveFileName(this, "Save Picture", QString(), "PNG pictures (*.png)");
    // Empty means the dialog was cancelled. The name cube becomes cube.png, while cube.PNG is
    // kept.
    if (!path.isEmpty())
        SavePicture(path.endsWith(".png", Qt::CaseInsensitive) ? path : path + ".png");
}

void CRenderWindow::Stop()
{
    if (m_process)
    {
        // Cut off before the kill, or the ending process would run OnFinished and report a failure
        // in a window that is closing.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning)
        {
            m_process->kill();
            // Waits up to a second for povray to end before the folder it writes to is removed.
            m_process->waitForFinished(1000);
        }
    }
    if (m_folder)
        m_folder->Remove();
}

void CRenderWindow::closeEvent(QCloseEvent* event)
{
    Stop();
    event->accept();
}
