// The recent-file list: the last four preset files the user loaded or saved, newest first, kept
// in the settings store under "Local AppWizard-Generated Applications" as "Recent File List"
// entries File1..File4. Beside it, where the user keeps preset files: the base of the preset
// folders and the folder each kind's file dialog last used.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "core/presets/PresetFile.h"

class QSettings;

class CRecentFileList {
public:
    static constexpr int kMaxEntries = 4;
    static constexpr const char* kOrganization = "Local AppWizard-Generated Applications";
    static constexpr const char* kGroup = "Recent File List";

    // The editor's own settings store: the platform's (the registry on Windows) unless the
    // program chose another default format, as the tests do to keep theirs in a folder of the run.
    static std::unique_ptr<QSettings> OpenStore();

    // The editor's own settings store.
    CRecentFileList();
    // Another store (tests); it must outlive this object.
    explicit CRecentFileList(QSettings& settings);
    ~CRecentFileList();
    CRecentFileList(const CRecentFileList&) = delete;
    CRecentFileList& operator=(const CRecentFileList&) = delete;

    // Puts the path first; an entry naming the same file moves up instead of repeating, and the
    // oldest entry falls off beyond four. An empty path is ignored.
    void Add(const QString& path);
    QStringList Entries() const;

    // The base of the preset folders: the one the user chose ("Folders/PresetBase"), else the
    // documents folder + "/KTV Editor" (the home folder's when the platform names none).
    QString PresetBase() const;
    // The folder a kind's file dialog last took a file from, when it still exists; else empty.
    QString LastFolder(PresetKind kind) const;
    // Remembers the folder of a file chosen for a kind.
    void NoteFolder(PresetKind kind, const QString& file);

private:
    void Write(const QStringList& entries);

    QSettings* m_pOwned = nullptr;
    QSettings& m_settings;
};
