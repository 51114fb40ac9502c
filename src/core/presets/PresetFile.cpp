#include "core/presets/PresetFile.h"

#include "core/presets/FileReplace.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

static_assert(offsetof(ProgramRecord, effectName) == 16);
static_assert(sizeof(ParameterImage::programs[0]) == PROGRAM_RECORD_SIZE);

const char* PresetExtension(PresetKind kind) {
    switch (kind) {
    case PresetKind::Program: return ".DataFile";
    case PresetKind::AllPrograms: return ".ALLDataFile";
    case PresetKind::Effect: return ".EffFile";
    case PresetKind::AllEffects: break;
    }
    return ".ALLEffFile";
}

const char* PresetKindName(PresetKind kind) {
    switch (kind) {
    case PresetKind::Program: return "program file";
    case PresetKind::AllPrograms: return "all-programs file";
    case PresetKind::Effect: return "effect file";
    case PresetKind::AllEffects: break;
    }
    return "all-effects file";
}

std::size_t PresetFileSize(PresetKind kind) {
    switch (kind) {
    case PresetKind::Program: return PROGRAM_RECORD_SIZE;
    case PresetKind::AllPrograms: return ALL_PROGRAMS_FILE_SIZE;
    case PresetKind::Effect: return EFFECT_RECORD_SIZE;
    case PresetKind::AllEffects: break;
    }
    return ALL_EFFECTS_FILE_SIZE;
}

std::size_t PresetLoadSize(PresetKind kind) {
    return kind == PresetKind::AllEffects ? ALL_EFFECTS_LOAD_SIZE : PresetFileSize(kind);
}

bool PresetSizeIsWhole(PresetKind kind, std::uintmax_t size) {
    return size == PresetFileSize(kind) || (kind == PresetKind::AllEffects && size == ALL_EFFECTS_LOAD_SIZE);
}

std::string PresetFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasPresetExtension(const std::string& path, PresetKind kind) {
    const bool byName = kind == PresetKind::Program || kind == PresetKind::AllEffects;
    const std::string tested = byName ? PresetFileName(path) : path;
    return tested.find(PresetExtension(kind)) != std::string::npos;
}

std::string FixPresetExtension(const std::string& path, PresetKind kind) {
    if (PresetFileName(path).find(PresetExtension(kind)) != std::string::npos) return path;
    return path + PresetExtension(kind);
}

bool PresetKindFromName(const std::string& path, PresetKind* kind) {
    const std::string name = PresetFileName(path);
    bool found = false;
    std::size_t best = 0;
    for (PresetKind k : ALL_PRESET_KINDS) {
        const std::size_t at = name.rfind(PresetExtension(k));
        // The extension that ends last is the file's real one ("a.DataFile.EffFile" is an effect file).
        const std::size_t end = at == std::string::npos ? 0 : at + std::char_traits<char>::length(PresetExtension(k));
        if (at != std::string::npos && (!found || end > best)) {
            found = true;
            best = end;
            if (kind) *kind = k;
        }
    }
    return found;
}

PresetResult ReadFileBytes(const std::string& path, std::size_t count, std::vector<std::uint8_t>& out,
                           std::uintmax_t* fileSize) {
    std::vector<std::uint8_t> scratch;
    std::uintmax_t size = 0;
    // Never blocks: a FIFO or a device under a preset's name is refused by its type.
    if (ReadFileHead(path, count, Follow::Links, &scratch, &size) != FileRead::Ok) return PresetResult::CannotOpen;
    if (fileSize) *fileSize = size;
    if (scratch.size() != count) return PresetResult::TooShort;
    out = std::move(scratch);
    return PresetResult::Ok;
}

PresetResult ReadPresetFile(const std::string& path, PresetKind kind, std::span<std::uint8_t> dest,
                            std::uintmax_t* fileSize) {
    const std::size_t count = PresetLoadSize(kind);
    if (dest.size() != count) return PresetResult::WrongSize;
    if (!HasPresetExtension(path, kind)) return PresetResult::WrongName;
    std::vector<std::uint8_t> scratch;
    const PresetResult result = ReadFileBytes(path, count, scratch, fileSize);
    if (result != PresetResult::Ok) return result;
    std::copy(scratch.begin(), scratch.end(), dest.begin());
    return PresetResult::Ok;
}

PresetResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes, std::string* reason) {
    if (!PathFromUtf8(path).has_filename()) {
        if (reason) *reason = path + ": not a file name";
        return PresetResult::CannotCreate;
    }
    const std::string target = ReplaceTargetOf(path);
    if (!CanReplace(target, reason)) return PresetResult::WriteFailed;
    std::FILE* file = nullptr;
    std::string temp;
    if (!CreateFileBeside(target, ".tmp", &temp, &file, reason)) return PresetResult::CannotCreate;

    errno = 0;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // On the disk, not only handed to the system: a backup that reports success must survive a power cut.
    ok = SyncStream(file) && ok;
    const int error = errno;
    ok = std::fclose(file) == 0 && ok;
    if (!ok && reason) *reason = target + ": " + std::generic_category().message(error ? error : errno);
    if (ok) ok = ReplaceWith(temp, target, reason);
    if (!ok) {
        std::error_code ec;
        fs::remove(PathFromUtf8(temp), ec);
        return PresetResult::WriteFailed;
    }
    return PresetResult::Ok;
}

PresetResult WritePresetFile(const std::string& path, PresetKind kind, std::span<const std::uint8_t> bytes,
                             std::string* reason) {
    if (bytes.size() != PresetFileSize(kind)) return PresetResult::WrongSize;
    return WriteFileAtomically(path, bytes, reason);
}

namespace {
// Where a kind's bytes lie in a parameter image.
struct ImageSlice {
    std::size_t offset, size;
};

ImageSlice SliceOf(PresetKind kind) {
    constexpr std::size_t live = offsetof(ParameterImage, programs) + STORED_PROGRAM_COUNT * sizeof(ProgramRecord);
    switch (kind) {
    case PresetKind::Program: return {live, PROGRAM_RECORD_SIZE};
    case PresetKind::AllPrograms: return {offsetof(ParameterImage, programs), ALL_PROGRAMS_FILE_SIZE};
    case PresetKind::Effect: return {live + offsetof(ProgramRecord, effectName), EFFECT_RECORD_SIZE};
    case PresetKind::AllEffects: break;
    }
    return {offsetof(ParameterImage, library), ALL_EFFECTS_FILE_SIZE};
}
} // namespace

std::span<std::uint8_t> PresetImageBytes(ParameterImage& image, PresetKind kind) {
    const ImageSlice slice = SliceOf(kind);
    return {reinterpret_cast<std::uint8_t*>(&image) + slice.offset, slice.size};
}

void ClampProgramVolumes(ProgramRecord& record, const SystemItems& maxima) {
    auto clampWord = [](std::uint8_t* field, int maximum) {
        if (Rd16(field) > maximum) Wr16(field, maximum);
    };
    clampWord(record.mic + MicOff::VOLUME, maxima.maxMicVolume);
    clampWord(record.music + MicOff::VOLUME, maxima.maxMusicVolume);
    std::uint8_t& effectVolume = record.effect[EffectOff::EFFECT_VOLUME];
    effectVolume = std::min(effectVolume, maxima.maxEffectVolume);
}

namespace {
void ClampLoadedVolumes(ParameterImage& image, PresetKind kind) {
    if (kind == PresetKind::Program) ClampProgramVolumes(image.Live(), image.system);
    // An effect file brings the live effect volume too, and no volume above its ceiling is kept.
    std::uint8_t& effectVolume = image.Live().effect[EffectOff::EFFECT_VOLUME];
    if (kind == PresetKind::Effect) effectVolume = std::min(effectVolume, image.system.maxEffectVolume);
}
} // namespace

PresetResult LoadPresetIntoImage(ParameterImage& image, const std::string& path, PresetKind kind) {
    const PresetResult result = ReadPresetFile(path, kind, PresetImageBytes(image, kind).first(PresetLoadSize(kind)));
    if (result == PresetResult::Ok) ClampLoadedVolumes(image, kind);
    return result;
}

void PutPresetIntoImage(ParameterImage& image, PresetKind kind, std::span<const std::uint8_t> bytes) {
    const std::size_t count = PresetLoadSize(kind);
    if (bytes.size() < count) return;
    std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(count), PresetImageBytes(image, kind).begin());
    ClampLoadedVolumes(image, kind);
}

PresetResult SavePresetFromImage(const ParameterImage& image, const std::string& path, PresetKind kind,
                                 std::string* reason) {
    const ImageSlice slice = SliceOf(kind);
    return WritePresetFile(path, kind, {reinterpret_cast<const std::uint8_t*>(&image) + slice.offset, slice.size},
                           reason);
}
