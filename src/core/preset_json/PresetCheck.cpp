#include "core/preset_json/PresetCheck.h"

#include "core/preset_json/PresetJson.h"

PresetCheck CheckPresetFile(const std::string& path, PresetKind kind) {
    PresetCheck check;
    if (!HasPresetExtension(path, kind)) {
        check.result = PresetResult::WrongName;
        return check;
    }
    // One byte more than the kind tells a longer file from a whole one.
    std::vector<std::uint8_t> bytes;
    PresetResult read = ReadFileBytes(path, PresetFileSize(kind) + 1, bytes, &check.size);
    if (read == PresetResult::TooShort && PresetSizeIsWhole(kind, check.size))
        read = ReadFileBytes(path, static_cast<std::size_t>(check.size), bytes, &check.size);
    if (read == PresetResult::CannotOpen) {
        check.result = read;
        return check;
    }
    if (check.size < PresetLoadSize(kind)) check.result = PresetResult::TooShort;
    else if (read != PresetResult::Ok || !PresetSizeIsWhole(kind, check.size) || bytes.size() != check.size)
        check.result = PresetResult::WrongLength;
    if (check.result != PresetResult::Ok) return check;
    check.foreign = PresetForeignValues(kind, bytes);
    check.bytes = std::move(bytes);
    return check;
}
