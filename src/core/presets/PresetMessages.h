// The texts the preset file operations show, in both languages, in one place.
#pragma once

#include <string>

#include "core/model/Language.h"
#include "core/presets/PresetFile.h"

namespace PresetMsg {
inline constexpr BiText SaveProgramError{"保存音乐文件错误!", "Save MusicFile Error!"};
inline constexpr BiText ReadProgramError{"读音乐文件错误!", "Read MusicFile  Error"};
inline constexpr BiText SaveAllProgramsError{"保存所有音乐文件错误!", "Save all MusicFile Error!"};
inline constexpr BiText ReadAllProgramsError{"读所有音乐文件错误!", "Read all MusicFile Error!"};
inline constexpr BiText SaveEffectError{"保存效果文件错误!", "Save EffFile  Error!"};
inline constexpr BiText ReadEffectError{"读取效果文件错误!", "read EffFile  Error!"};
// A failed all-effects save has to be reported like the other three saves.
inline constexpr BiText SaveAllEffectsError{"保存所有效果文件错误!", "Save all EffFile Error!"};
inline constexpr BiText ReadAllEffectsError{"读取所有效果文件错误!", "Read All MusicFile  Error!"};
inline constexpr BiText PleaseLink{"请联机!", "Please Link!"};
// Same text in both languages; %1 is the file's path.
inline constexpr const char* PastEnd = "An attempt was made to access %1 past its end.";
} // namespace PresetMsg

const BiText& PresetSaveError(PresetKind kind);
const BiText& PresetReadError(PresetKind kind);

// PresetMsg::PastEnd with the path in place of %1.
std::string PastEndText(const std::string& path);

// The text to show for a failed read or write of a kind's file, in the current language:
// the past-end text for TooShort, the kind's read error for WrongName and CannotOpen, the kind's
// save error for the write failures; empty for Ok. A reason (the path and the system's words for
// what went wrong) follows on a line of its own.
std::string PresetErrorText(PresetResult result, PresetKind kind, const std::string& path,
                            const std::string& reason = {});
