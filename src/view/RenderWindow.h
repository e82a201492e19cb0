#pragma once

#include "document/PovrayRender.h"

#include <QImage>
#include <QProcess>
#include <QWidget>
#include <memory>

class CMeshwrightDoc;
struct CPovView;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// One render with POV-Ray in a window of its own: the scene the POV-Ray writer makes of the
// model goes to a private folder, povray runs on it as a child process (an argument list, no
// shell), its "Rendered N of M pixels" move the progress bar, and the picture it makes is shown
// and can be saved as PNG. Cancel or closing the window ends povray and removes the folder.
class CRenderWindow : public QWidget
{
    Q_OBJECT

public:
    // `povray` is the program to run; empty for povray on the PATH.
    CRenderWindow(CMeshwrightDoc& doc, const QString& povray, int width, int height,
                  QWidget* parent = nullptr);
    ~CRenderWindow() override;

    // Starts the render; false when the scene could not be written (the window says why). With
    // a view, the scene's camera sees the model as that view does.
    bool Start(const CPovView* view = nullptr);

    const QImage& Picture() const { return m_picture; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* Message() const { return m_message; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* SaveButton() const { return m_save; }
    bool Running() const { return m_process && m_process->state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return m_process ? m_process->processId() : 0; }
    QString Folder() const { return QString::fromStdString(m_folder ? m_folder->Path() : ""); }

    // Saves the picture as a PNG; false when it could not be written (the window says why).
    bool SavePicture(const QString& path);

signals:
    void Finished(bool pictureShown);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnOutput();
    void OnFinished(int exitCode, QProcess::ExitStatus status);
    void OnError(QProcess::ProcessError error);
    void OnSave();
    void Stop(); // ends povray and removes the folder
    void Fail(const QString& text);

    CMeshwrightDoc& m_doc;
    QString m_program;
    int m_width, m_height;
    std::unique_ptr<CRenderFolder> m_folder;
    QProcess* m_process = nullptr;
    QByteArray m_pending;
    QStringList m_lines; // what povray said, but its progress
    QImage m_picture;
    QLabel* m_message;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QScrollArea* m_scroll;
    QLabel* m_pictureLabel;
};
