/*
 * Keeps the recent files, preview page count, POV-Ray path and view mode in a plain INI file.
 * QSettings handles the file access, while a reader and a writer registered here as a custom
 * format decide how the text looks. Load replaces the members with what the file holds, the
 * recent-list methods change only the members, and Save carries them back, so a change outlasts
 * the run only once Save has been called.
 */
#include "platform/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace
{
constexpr const char* kRecentSection = "Recent File List";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kPreviewPagesKey = "PreviewPages";
constexpr const char* kPovrayPathKey = "PovrayPath";
constexpr const char* kViewModeKey = "ViewMode";

// A plain INI format: QSettings' own escapes section names with spaces, which would not give
// the "[Recent File List]" section.
bool ReadPlainIni(QIODevice& device, QSettings::SettingsMap& map)
{
    QTextStream in(&device);
    QString section;
    while (!in.atEnd())
    {
        const QString line = in.readLine().trimmed();
        // Comments and blank lines do not enter the map, and the writer sees only the map, so a
        // save that rewrites the file drops them.
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']'))
        {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first '=' splits the line, so a value may hold more of them: "PovrayPath=/opt/a=b"
        // under [Settings] becomes "Settings/PovrayPath" with "/opt/a=b". A repeated key keeps its
        // last value.
        map.insert(section.isEmpty() ? key : section + '/' + key, line.mid(eq + 1));
    }
    return true;
}

bool WritePlainIni(QIODevice& device, const QSettings::SettingsMap& map)
{
    QTextStream out(&device);
    QString section;
    bool first = true;
    // The map is sorted by key, so the keys of one section come together.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    {
        const qsizetype slash = it.key().lastIndexOf('/');
        const QString keySection = slash < 0 ? QString() : it.key().left(slash);
        if (first || keySection != section)
        {
            if (!first)
                out << '\n';
            out << '[' << keySection << "]\n";
            section = keySection;
            first = false;
        }
        out << it.key().mid(slash + 1) << '=' << it.value().toString() << '\n';
    }
    return out.status() == QTextStream::Ok;
}

QSettings::Format PlainIniFormat()
{
    // Each registerFormat call would take another of QSettings' few custom format slots, so the
    // static registers once for the process.
    static const QSettings::Format format =
        QSettings::registerFormat("ini", ReadPlainIni, WritePlainIni);
    return format;
}
} // namespace

QString CProfile::DefaultPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = "meshwright";
    return folder + '/' + name + ".ini";
}

CProfile::CProfile(QString path) : m_path(std::move(path)) {}

void CProfile::Load()
{
    QSettings settings(m_path, PlainIniFormat());
    m_recent.clear();
    for (int i = 1; i <= kRecentFiles; ++i)
    {
        const QString entry =
            settings.value(QString("%1/File%2").arg(kRecentSection).arg(i)).toString();
        // A gap closes up: with only File1 and File3 present the list has two entries, which the
        // next Save writes as File1 and File2.
        if (!entry.isEmpty())
            m_recent.append(entry);
    }
    bool ok = false;
    const int pages =
        settings.value(QString("%1/%2").arg(kSettingsSection, kPreviewPagesKey)).toInt(&ok);
    // A missing key, text that is no number, or a count such as 3 gives one page.
    m_previewPages = ok && (pages == 1 || pages == 2) ? pages : 1;
    m_povrayPath =
        settings.value(QString("%1/%2").arg(kSettingsSection, kPovrayPathKey)).toString();
    m_viewMode = settings.value(QString("%1/%2").arg(kSettingsSection, kViewModeKey)).toString();
}

bool CProfile::Save() const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, PlainIniFormat());
    for (int i = 1; i <= kRecentFiles; ++i)
    {
        const QString key = QString("%1/File%2").arg(kRecentSection).arg(i);
        // With two entries File3 and File4 are removed; otherwise Load would bring back files that
        // had left the list.
        if (i <= m_recent.size())
            settings.setValue(key, m_recent.at(i - 1));
        else
            settings.remove(key);
    }
    settings.setValue(QString("%1/%2").arg(kSettingsSection, kPreviewPagesKey), m_previewPages);
    const QString povrayKey = QString("%1/%2").arg(kSettingsSection, kPovrayPathKey);
    if (m_povrayPath.isEmpty())
        settings.remove(povrayKey);
    else
        settings.setValue(povrayKey, m_povrayPath);
    const QString viewModeKey = QString("%1/%2").arg(kSettingsSection, kViewModeKey);
    if (m_viewMode.isEmpty())
        settings.remove(viewModeKey);
    else
        settings.setValue(viewModeKey, m_viewMode);
    // Written now rather than in the destructor, so that the status returned covers the write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

void CProfile::AddRecentFile(const QString& path)
{
    // The exact text is compared, so two spellings of one path stay two entries. From a, b, c, d,
    // adding c gives c, a, b, d, and adding e gives e, a, b, c.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentFiles)
        m_recent.removeLast();
}

void CProfile::RemoveRecentFile(int index)
{
    if (index >= 0 && index < m_recent.size())
        m_recent.removeAt(index);
}
