#include "ui/dialogs/RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "ui/dialogs/DialogText.h"

namespace {

QString Key(int i) { return QStringLiteral("File%1").arg(i + 1); }

const QString kPresetBaseKey = QStringLiteral("Folders/PresetBase");
// One key per kind, named by its extension: "Folders/DataFile", "Folders/ALLEffFile", ...
QString FolderKey(PresetKind kind) {
    return QStringLiteral("Folders/") + QString::fromLatin1(PresetExtension(kind) + 1);
}

// Two spellings of one file count as one entry.
QString Canonical(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

} // namespace

std::unique_ptr<QSettings> CRecentFileList::OpenStore() {
    return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                       QString::fromLatin1(kOrganization), QString::fromLatin1(APP_TITLE));
}

CRecentFileList::CRecentFileList() : m_pOwned(OpenStore().release()), m_settings(*m_pOwned) {}

CRecentFileList::CRecentFileList(QSettings& settings) : m_settings(settings) {}

CRecentFileList::~CRecentFileList() { delete m_pOwned; }

QStringList CRecentFileList::Entries() const {
    QStringList entries;
    m_settings.beginGroup(QString::fromLatin1(kGroup));
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString entry = m_settings.value(Key(i)).toString();
        if (!entry.isEmpty()) entries.append(entry);
    }
    m_settings.endGroup();
    return entries;
}

void CRecentFileList::Add(const QString& path) {
    if (path.isEmpty()) return;
    const QString added = Canonical(path);
    QStringList entries{added};
    for (const QString& entry : Entries()) {
        if (Canonical(entry) != added) entries.append(entry);
    }
    while (entries.size() > kMaxEntries) entries.removeLast();
    Write(entries);
}

void CRecentFileList::Write(const QStringList& entries) {
    m_settings.beginGroup(QString::fromLatin1(kGroup));
    m_settings.remove(QString());
    for (int i = 0; i < entries.size(); ++i) m_settings.setValue(Key(i), entries.at(i));
    m_settings.endGroup();
    m_settings.sync();
}

QString CRecentFileList::PresetBase() const {
    const QString chosen = m_settings.value(kPresetBaseKey).toString();
    if (!chosen.isEmpty()) return chosen;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    return documents + QStringLiteral("/KTV Editor");
}

QString CRecentFileList::LastFolder(PresetKind kind) const {
    const QString folder = m_settings.value(FolderKey(kind)).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void CRecentFileList::NoteFolder(PresetKind kind, const QString& file) {
    if (file.isEmpty()) return;
    m_settings.setValue(FolderKey(kind), QFileInfo(file).absolutePath());
    m_settings.sync();
}
