#pragma once

#include <QString>
#include <QStringList>

// The program's private profile: an INI file named after the program in the user's
// configuration folder, with the recent-file list and the print-preview page count.
// Sections and keys are written as they are named ("Recent File List", "File1").
class CProfile
{
public:
    static constexpr int kRecentFiles = 4;

    // The default file: <config folder>/<program name>.ini.
    static QString DefaultPath();

    explicit CProfile(QString path = DefaultPath());

    void Load();
    bool Save() const; // false when the file could not be written

    const QString& Path() const { return m_path; }
    const QStringList& RecentFiles() const { return m_recent; }
    // Puts the path first, dropping an earlier entry of the same name and the oldest beyond four.
    void AddRecentFile(const QString& path);
    void RemoveRecentFile(int index);
    int PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(int pages) { m_previewPages = pages; }
    // The POV-Ray program the render runs; empty for povray on the PATH.
    const QString& PovrayPath() const { return m_povrayPath; }
    void SetPovrayPath(const QString& path) { m_povrayPath = path; }

    // How the view shows the model: "wireframe", "smooth" or "edges"; empty for the default.
    const QString& ViewMode() const { return m_viewMode; }
    void SetViewMode(const QString& mode) { m_viewMode = mode; }

private:
    QString m_path;
    QString m_viewMode;
    QStringList m_recent;
    int m_previewPages = 1;
    QString m_povrayPath;
};
