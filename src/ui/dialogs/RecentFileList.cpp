#include "ui/dialogs/RecentFileList.h"

#include <QFileInfo>
#include <QSettings>

#include "ui/dialogs/DialogText.h"

namespace {

QString Key(int i) { return QStringLiteral("File%1").arg(i + 1); }

// Two spellings of one file count as one entry.
QString Canonical(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

} // namespace

CRecentFileList::CRecentFileList()
    : m_pOwned(new QSettings(QString::fromLatin1(kOrganization), QString::fromLatin1(APP_TITLE))),
      m_settings(*m_pOwned) {}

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
