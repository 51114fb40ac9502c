// The texts the preset file operations show, in both languages, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A file of the wrong length. %1 the path, %2 its size, %3 the kind, %4 the kind's size.
inline constexpr BiText ShortFile{"%1 只有 %2 字节，%3应有 %4 字节；未读入。",
                                  "%1 has %2 bytes; %3 has %4. Nothing was loaded."};
inline constexpr BiText LongFile{"%1 有 %2 字节，%3应有 %4 字节；未读入。",
                                 "%1 has %2 bytes; %3 has %4. Nothing was loaded."};
inline constexpr BiText KindNames[PRESET_KIND_COUNT] = {
    {"音乐文件（.DataFile）", "a program file (.DataFile)"},
    {"所有音乐文件（.ALLDataFile）", "an all-programs file (.ALLDataFile)"},
    {"效果文件（.EffFile）", "an effect file (.EffFile)"},
    {"所有效果文件（.ALLEffFile）", "an all-effects file (.ALLEffFile)"}};
inline constexpr BiText OrLoaded{" 或 %1", " or %1"};

// Values the editor cannot produce. %1 the path, %2 how many; then the values, one a line, and
// how many more are not listed.
inline constexpr BiText ForeignValues{"%1 含有 %2 个编辑器不会产生的数值：",
                                      "%1 holds %2 values the editor cannot produce:"};
inline constexpr BiText ForeignValue{"%1 含有 1 个编辑器不会产生的数值：",
                                     "%1 holds a value the editor cannot produce:"};
inline constexpr BiText MoreValues{"另有 %1 个", "and %1 more"};
inline constexpr BiText LoadAnyway{"仍要按原样读入这些数值吗？", "Load it anyway, with these values as they stand?"};
// Replacing a processor's whole library. %1 the path.
inline constexpr BiText ReplacePrograms{"用 %1 替换设备中存储的全部 10 组用户数据吗？",
                                        "Replace the ten programs stored in the processor with those of %1?"};
inline constexpr BiText ReplaceEffects{"用 %1 替换设备中的用户效果 11..20 吗？",
                                       "Replace the processor's user effects 11..20 with those of %1?"};
// The status after "Load program from PC", which leaves the effect as it was. %1 the file's name.
inline constexpr BiText ProgramLoaded{"已读入：%1（效果未变；效果文件请用“从PC读出一组效果数据”读入）",
                                      "Loaded %1, not its effect (load effects with \"Load effect from PC\")"};
} // namespace PresetMsg

const BiText& PresetSaveError(PresetKind kind);
const BiText& PresetReadError(PresetKind kind);

// PresetMsg::PastEnd with the path in place of %1.
std::string PastEndText(const std::string& path);

// What is wrong with a file of `size` bytes loaded as `kind` (TooShort or WrongLength), in the
// current language: "x.DataFile has 1071 bytes; a program file (.DataFile) has 1072. Nothing was loaded."
std::string PresetSizeText(PresetKind kind, const std::string& path, std::uintmax_t size);

// The values of a file the editor cannot produce, in the current language: a line naming how
// many, then at most `shown` of them one a line, then how many more there are.
std::string ForeignValuesText(const std::string& path, const std::vector<std::string>& foreign, std::size_t shown = 5);

// The text to show for a failed read or write of a kind's file, in the current language:
// the past-end text for TooShort, the kind's read error for WrongName, WrongLength and CannotOpen
// (PresetSizeText says more where the size is known), the kind's
// save error for the write failures; empty for Ok. A reason (the path and the system's words for
// what went wrong) follows on a line of its own.
std::string PresetErrorText(PresetResult result, PresetKind kind, const std::string& path,
                            const std::string& reason = {});
