/*
 * Carries the document's messages, questions, progress texts and file dialogs to Qt widgets or,
 * when nobody can answer, to standard error and preset answers. Errors, notices and questions are
 * recorded before that choice is made, so a driving script sees them either way. Between
 * BeginFileWork and EndFileWork errors are held for one closing box and notices go to the status
 * pane. File work and the wait cursor are nesting counts, so a begin needs its matching end. The
 * caption's file name is shared by the boxes and follows the document's title.
 */
#include "platform/QtUserInterface.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <cstdio>

namespace
{
bool g_scriptedAnswers = false;
// Set by TitleChanged through SetBoxCaptionFile; EndFileWork replaces it for the time of its own
// box.
QString g_captionFile;
} // namespace

QString BoxCaption()
{
    return g_captionFile.isEmpty() ? QString(kAppCaption) : g_captionFile + " - " + kAppCaption;
}

void SetBoxCaptionFile(const QString& fileName)
{
    g_captionFile = fileName;
}

bool IsNonInteractive()
{
    // Tested first, so a script's answers apply even where a real screen is present.
    if (g_scriptedAnswers)
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

void SetScriptedAnswers(bool on)
{
    g_scriptedAnswers = on;
}

void AppMessageBox(QWidget* parent, const QString& text, CBoxIcon icon)
{
    if (IsNonInteractive())
    {
        std::fprintf(stderr, "%s: %s\n", kProgramName, text.toLocal8Bit().constData());
        return;
    }
    ExecCaptionedBox(icon == CBoxIcon::kExclamation ? QMessageBox::Warning
                     : icon == CBoxIcon::kQuestion  ? QMessageBox::Question
                                                    : QMessageBox::NoIcon,
                     text, QMessageBox::Ok, QMessageBox::Ok, parent);
}

int ExecCaptionedBox(QMessageBox::Icon icon, const QString& text,
                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton byDefault,
                     QWidget* parent)
{
    const QString caption = BoxCaption();
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(byDefault);
    // Room for the caption beside the title bar's buttons (the box sizes itself to its text).
    const int captionWidth = box.fontMetrics().horizontalAdvance(caption) * 5 / 4;
    // The spacer takes a new row across the full width and so sets a minimum: a caption 200 pixels
    // wide asks for 250 + 120 = 370. If the layout is not a grid, the box keeps its own size.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(captionWidth + 120, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
            grid->rowCount(), 0, 1, grid->columnCount());
    return box.exec();
}

QStringList QtNameFilters(const char* filter)
{
    QStringList result;
    const QStringList parts = QString::fromLatin1(filter ? filter : "").split('|');
    // Descriptions and patterns alternate, and a last part without a partner is ignored.
    // "Meshes|*.obj;*.stl|All|*.*||" gives "Meshes (*.obj *.OBJ *.stl *.STL)" and "All (*)". A
    // null filter gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    {
        const QString& description = parts[i];
        if (description.isEmpty())
            break; // the doubled bar ends the list
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
        {
            const QString p = pattern.trimmed();
            if (p == "*.*")
            {
                // Taken literally, "*.*" would leave out names that have no dot.
                patterns << "*";
                continue;
            }
            patterns << p;
            if (p.toUpper() != p)
                patterns << p.toUpper();
        }
        // The details are hidden in the dialog, so the description shows as written.
        result << description + " (" + patterns.join(' ') + ")";
    }
    return result;
}

QString FilterExtension(const QString& nameFilter)
{
    // The last bracket opens the patterns, since a description may hold brackets too: "Povray
    // (*.pov) (*.pov *.POV)" gives "pov". Only the first pattern counts.
    const qsizetype open = nameFilter.lastIndexOf('(');
    const QString patterns = nameFilter.mid(open + 1).chopped(nameFilter.endsWith(')') ? 1 : 0);
    const QString first = patterns.section(' ', 0, 0);
    return first.startsWith("*.") && !first.mid(1).contains(QLatin1Char('*')) ? first.mid(2)
                                                                              : QString();
}

QStringList OpenDialogFilters(const char* filter)
{
    QStringList filters = QtNameFilters(filter);
    // With a single entry, "All models" would only repeat it.
    if (filters.size() < 2)
        return filters;
    QStringList every;
    for (const QString& entry : filters)
    {
        const qsizetype open = entry.lastIndexOf('(');
        // Relies on QtNameFilters ending an entry with ')': for "A (*.x)", 7 characters with the
        // bracket at 2, this takes 3 characters from position 3, "*.x".
        every << entry.mid(open + 1, entry.size() - open - 2);
    }
    filters.prepend("All models (" + every.join(' ') + ")");
    return filters;
}

void CQtUserInterface::SetStatusText(const char* text)
{
    if (!m_statusPane)
        return;
    m_statusPane->setText(QString::fromLocal8Bit(text));
    // Shown at once while a long operation runs, but not more often than the eye can follow:
    // a reader reports every hundred lines, and a paint each time would cost more than the
    // reading. A text set meanwhile, or during a paint, shows with the next paint.
    constexpr qint64 kRepaintEveryMs = 40;
    if (!CPaintScope::Active() &&
        (!m_statusShown.isValid() || m_statusShown.elapsed() >= kRepaintEveryMs))
    {
        m_statusPane->repaint();
        // Restarted only after a paint at once. Restarting it on every text would let a steady
        // stream of reports put off the repaint for as long as it lasts.
        m_statusShown.start();
    }
    else
        m_statusPane->update();
}

void CQtUserInterface::ShowError(const char* text)
{
    m_shown.push_back(std::string("error: ") + text);
    if (IsNonInteractive()) // without a screen the document has written its line already
        return;
    // Errors are held only on this interactive path, so without a screen EndFileWork finds none
    // and shows no box.
    if (m_fileWork > 0)
        m_heldErrors.append(QString::fromLocal8Bit(text));
    else
        AppMessageBox(m_owner, QString::fromLocal8Bit(text), CBoxIcon::kExclamation);
}

void CQtUserInterface::ShowInfo(const char* text)
{
    m_shown.push_back(std::string("info: ") + text);
    // Tested before the non-interactive case, so a notice during file work reaches the status pane
    // even without a screen. Outside file work, with nobody to answer, it is only recorded.
    if (m_fileWork > 0) // a notice: the model is shown all the same
        SetStatusText(text);
    else if (!IsNonInteractive())
        AppMessageBox(m_owner, QString::fromLocal8Bit(text), CBoxIcon::kNone);
}

void CQtUserInterface::BeginFileWork(const char* path)
{
    // Only the outermost call names the file and empties the held errors; a nested one just raises
    // the count, so its errors join the outer file's box.
    if (m_fileWork++ > 0)
        return;
    m_workFile = QFileInfo(QString::fromLocal8Bit(path)).fileName();
    m_heldErrors.clear();
    if (m_onFileWorkBegun)
        m_onFileWorkBegun();
}

void CQtUserInterface::EndFileWork()
{
    // The order matters: an end without a begin stops at the first test and leaves the count at 0,
    // an inner end lowers it from 2 to 1 and returns, and only the outermost one goes on, if
    // errors are held.
    if (m_fileWork <= 0 || --m_fileWork > 0 || m_heldErrors.isEmpty())
        return;
    // One box for the file: its first errors, the rest in the Messages list.
    constexpr qsizetype kShown = 5;
    // Seven errors show as five lines and "and 2 more".
    QStringList shown = m_heldErrors.mid(0, kShown);
    if (m_heldErrors.size() > kShown)
        shown.append(
            QString("and %1 more (View \u25b8 Messages)").arg(m_heldErrors.size() - kShown));
    // Emptied before the box opens, because a box runs its own event loop, in which further file
    // work could begin and hold errors of its own.
    m_heldErrors.clear();
    const QString before = g_captionFile;
    if (!m_workFile.isEmpty())
        g_captionFile = m_workFile;
    AppMessageBox(m_owner, shown.join('\n'), CBoxIcon::kExclamation);
    g_captionFile = before;
}

void CQtUserInterface::Noted(bool error, const std::string& where, const char* text)
{
    if (m_onNoted)
        m_onNoted(error, QString::fromLocal8Bit(where), QString::fromLocal8Bit(text));
}

void CQtUserInterface::BeginWaitCursor()
{
    // Qt stacks override cursors, so only the outermost begin pushes one and only its matching end
    // pops it.
    if (m_waitDepth++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQtUserInterface::EndWaitCursor()
{
    // Without this test a surplus end would take the depth to -1, and the next begin, finding it
    // not 0, would set no cursor.
    if (m_waitDepth <= 0)
        return;
    if (--m_waitDepth == 0)
        QApplication::restoreOverrideCursor();
}

bool CQtUserInterface::AskFileName(bool open, const char* filter, unsigned flags, const char* title,
                                   std::string& path)
{
    // Recorded whether or not a dialog follows, with null texts stored as empty. `path` is written
    // only when the result is true.
    m_fileRequests.push_back({open, filter ? filter : "", flags, title ? title : ""});
    if (IsNonInteractive())
    {
        const std::optional<std::string> answer = UnattendedFileName();
        if (!answer)
        {
            std::fprintf(stderr, "%s: %s dialog cancelled: no one to answer it\n", kProgramName,
                         title  ? title
                         : open ? "Open"
                                : "Save As");
            return false;
        }
        path = *answer;
        return true;
    }
    QFileDialog dialog(m_owner,
                       title ? QString::fromLatin1(title) : QString(open ? "Open" : "Save As"),
                       m_lastFolder);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The flag counts only for opening; a save must be able to name a new file.
    dialog.setFileMode(open && (flags & kFileMustExist) ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    // Qt's own dialog: the same on every desktop, and one that a test can drive.
    QFileDialog::Options options =
        QFileDialog::HideNameFilterDetails | QFileDialog::DontUseNativeDialog;
    if (!(flags & kOverwritePrompt))
        options |= QFileDialog::DontConfirmOverwrite;
    // kHideReadOnly: Qt's dialog has no read-only box. kPathMustExist: it only offers
    // existing folders.
    dialog.setOptions(options);
    // Saving goes without "All models", as the chosen filter decides the extension.
    dialog.setNameFilters(open ? OpenDialogFilters(filter) : QtNameFilters(filter));
    if (!open)
    {
        // The document's name with the chosen filter's extension, which a name typed without
        // one gets too.
        auto suggest = [&dialog, this](const QString& nameFilter)
        {
            const QString extension = FilterExtension(nameFilter);
            dialog.setDefaultSuffix(extension);
            // Only the last extension is dropped: "part.v2.obj" with a "*.pov" filter suggests
            // "part.v2.pov". With a "*" filter the extension is empty, so the name stays as it is
            // and no suffix is added.
            const QString stem = QFileInfo(m_documentTitle).completeBaseName();
            if (!stem.isEmpty() && !extension.isEmpty())
                dialog.selectFile(stem + "." + extension);
        };
        // Called once by hand for the filter selected at the start, since the signal comes only
        // when the user picks one.
        suggest(dialog.selectedNameFilter());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, suggest);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = dialog.selectedFiles().first();
    m_lastFolder = QFileInfo(chosen).absolutePath();
    path = chosen.toLocal8Bit().toStdString();
    return true;
}

CUserInterface::CAnswer CQtUserInterface::AskSaveChanges(const std::string& name)
{
    const QString text = QString("Save Changes to %1?").arg(QString::fromLocal8Bit(name));
    m_shown.push_back("ask: " + text.toLocal8Bit().toStdString());
    if (IsNonInteractive())
    {
        // The default answer is No, so an unattended run goes on without saving unless a subclass
        // answers otherwise.
        const CAnswer answer = UnattendedSaveChanges();
        std::fprintf(stderr, "%s: %s %s\n", kProgramName, text.toLocal8Bit().constData(),
                     answer == kYes  ? "Yes"
                     : answer == kNo ? "No"
                                     : "Cancel");
        return answer;
    }
    const int button = ExecCaptionedBox(QMessageBox::Question, text,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                        QMessageBox::Yes, m_owner);
    // Closing the box or pressing Escape counts as Cancel.
    return button == QMessageBox::Yes ? kYes : button == QMessageBox::No ? kNo : kCancel;
}

void CQtUserInterface::AddToRecentFileList(const std::string& path)
{
    // A file that was opened without a dialog thus also moves the folder where the next dialog
    // starts.
    m_lastFolder = QFileInfo(QString::fromLocal8Bit(path)).absolutePath();
    if (m_onRecentFile)
        m_onRecentFile(path);
}

void CQtUserInterface::TitleChanged(const std::string& title)
{
    SetBoxCaptionFile(QString::fromLocal8Bit(title));
    // Kept apart from the caption, which EndFileWork changes for a while; Save As takes its
    // suggested name from here.
    m_documentTitle = QString::fromLocal8Bit(title);
    if (m_onTitle)
        m_onTitle(title);
}

void CQtUserInterface::ViewsChanged()
{
    if (m_onViewsChanged)
        m_onViewsChanged();
}
