// Where the file dialogs of the preset files open: "MusicFile" (program files) and "EffFile"
// (effect files) under a base folder the editor chooses (the user's documents folder unless the
// user chose another). The core never picks a folder of its own: until a base is prepared, the
// names are formed under the working directory and nothing is created there.
#pragma once

#include <filesystem>
#include <string>

#include "core/presets/PresetFile.h"

constexpr const char* PROGRAM_FILE_FOLDER = "MusicFile";
constexpr const char* EFFECT_FILE_FOLDER = "EffFile";

// The base folder of one editor and the names under it. Each editor session holds its own, so
// two sessions in one process (tests, a second window) never open each other's folders.
class CPresetFolders {
public:
    // Fixes the base folder and creates it and both folders in it where they do not exist, with
    // the permissions the process's umask leaves (0755 under the usual 022). Existing folders and
    // their files are kept. False when a folder could not be created (a file, a FIFO or a
    // dangling link in its place, no right to write); the names are formed anyway.
    bool Prepare(const std::string& baseDir);

    // The base folder fixed by the preparation (the working directory when nothing was prepared,
    // taken when first asked).
    std::string BaseDir() const;
    // The folder of a kind's files: base + "/MusicFile" or base + "/EffFile".
    std::string Folder(PresetKind kind) const;
    // The initial file name of a kind's file dialog: its folder + "/*" + the extension, e.g.
    // ".../MusicFile/*.DataFile"; the wildcard makes the dialog list the files of that kind.
    std::string InitialFileName(PresetKind kind) const;

private:
    const std::filesystem::path& Base() const;

    mutable std::filesystem::path m_base;
    mutable bool m_bBaseFixed = false;
};
