// Where the file dialogs of the preset files open: "MusicFile" (program files) and "EffFile"
// (effect files) under the working directory the editor started in. The base directory is fixed
// by the first preparation and never changes afterwards, so every dialog opens in its own folder
// whatever folder the user browsed to before.
#pragma once

#include <string>

#include "core/presets/PresetFile.h"

constexpr const char* PROGRAM_FILE_FOLDER = "MusicFile";
constexpr const char* EFFECT_FILE_FOLDER = "EffFile";

// Reads the working directory (on the first call only) and creates both folders in it when they
// do not exist. False when a folder could not be created; the names are formed anyway.
bool PrepareFileFolders();
// The same under a base directory chosen by the caller; replaces the base fixed before.
bool PrepareFileFolders(const std::string& baseDir);

// The base directory fixed by the preparation (the working directory when nothing was prepared).
std::string PresetBaseDir();
// The folder of a kind's files: base + "/MusicFile" or base + "/EffFile".
std::string PresetFolder(PresetKind kind);
// The initial file name of a kind's file dialog: its folder + "/*" + the extension, e.g.
// ".../MusicFile/*.DataFile"; the wildcard makes the dialog list the files of that kind.
std::string PresetInitialFileName(PresetKind kind);
