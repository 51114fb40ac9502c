// Preset files on the PC: bare byte images of parameter memory records, no header, no checksum.
//
//   program file      .DataFile      one ProgramRecord (the live program)              1072 bytes
//   all-programs file .ALLDataFile   programs 1..10                                   10720 bytes
//   effect file       .EffFile       live effect name + effect block (112 bytes at 16)  112 bytes
//   all-effects file  .ALLEffFile    effect library 11..30                             2240 bytes
//
// An all-effects file is written with all twenty records, but loading takes only the first ten
// (1120 bytes), so a file of exactly 1120 bytes is complete.
//
// Reading never leaves half a record in memory: the bytes go to a scratch buffer first and reach
// the destination only when the whole format has been read. Writing goes to a temporary file in
// the target's folder that replaces the target only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"

enum class PresetKind { Program, AllPrograms, Effect, AllEffects };

constexpr int PRESET_KIND_COUNT = 4;
constexpr PresetKind ALL_PRESET_KINDS[PRESET_KIND_COUNT] = {PresetKind::Program, PresetKind::AllPrograms,
                                                            PresetKind::Effect, PresetKind::AllEffects};

constexpr std::size_t ALL_PROGRAMS_FILE_SIZE = std::size_t(STORED_PROGRAM_COUNT) * PROGRAM_RECORD_SIZE;
constexpr int LOADED_EFFECT_COUNT = 10; // an all-effects file loads effects 11..20 only
constexpr std::size_t ALL_EFFECTS_FILE_SIZE = std::size_t(EFFECT_LIBRARY_COUNT) * EFFECT_RECORD_SIZE;
constexpr std::size_t ALL_EFFECTS_LOAD_SIZE = std::size_t(LOADED_EFFECT_COUNT) * EFFECT_RECORD_SIZE;

enum class PresetResult {
    Ok,
    WrongName,    // the name lacks the kind's extension (load)
    CannotOpen,   // missing, unreadable or not a regular file
    TooShort,     // the file ends before the format does; nothing was copied
    CannotCreate, // the temporary file could not be created in the target folder
    WriteFailed,  // the target may not be written, or writing, flushing or replacing failed;
                  // the target is untouched
    WrongSize,    // the caller handed a byte count that is not the kind's file size
    WrongLength,  // the file is longer than its kind (for the effect library: neither its whole size
                  // nor the ten records an editor loads); nothing was copied
};

// ".DataFile", ".ALLDataFile", ".EffFile", ".ALLEffFile".
const char* PresetExtension(PresetKind kind);
// What a human calls the kind: "program file", ...
const char* PresetKindName(PresetKind kind);
// Bytes written by a save, and bytes a load reads (equal except for the all-effects file).
std::size_t PresetFileSize(PresetKind kind);
std::size_t PresetLoadSize(PresetKind kind);

// Whether a file of `size` bytes is a whole file of its kind, as anything sent to a processor must
// be: the kind's file size, or for the effect library also the ten records an editor loads.
bool PresetSizeIsWhole(PresetKind kind, std::uintmax_t size);

// The part of a path after its last '/' or '\\'.
std::string PresetFileName(const std::string& path);

// The load test: a case-sensitive substring search for the extension, in the file name for
// program and all-effects files and in the whole path for all-programs and effect files.
bool HasPresetExtension(const std::string& path, PresetKind kind);

// The save rule: appends the extension when the file name does not contain it already. The file
// name (not the whole path) is tested so that every saved file passes the load test.
std::string FixPresetExtension(const std::string& path, PresetKind kind);

// The kind whose extension the file name contains, testing the longer extensions first; false
// when it contains none.
bool PresetKindFromName(const std::string& path, PresetKind* kind);

// Reads exactly `count` bytes from the start of a file into `out` (resized to count).
// *fileSize (if given) receives the file's size whenever the file could be opened.
PresetResult ReadFileBytes(const std::string& path, std::size_t count, std::vector<std::uint8_t>& out,
                           std::uintmax_t* fileSize = nullptr);

// Tests the name (HasPresetExtension), then reads PresetLoadSize(kind) bytes into `dest`, which
// must be exactly that long. On any result other than Ok `dest` is unchanged. Bytes after the
// format are ignored.
PresetResult ReadPresetFile(const std::string& path, PresetKind kind, std::span<std::uint8_t> dest,
                            std::uintmax_t* fileSize = nullptr);

// Writes any bytes to `path` through a temporary file beside it that replaces the target whole only
// once complete (see FileReplace.h); a failure leaves whatever stood at `path` untouched and no
// temporary file behind, and says in `reason` which path failed and why.
PresetResult WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                 std::string* reason = nullptr);

// Writes `bytes` (exactly PresetFileSize(kind)) to `path` as given (call FixPresetExtension
// first), replacing the file whole (see FileReplace.h). A failure leaves whatever stood at `path`
// untouched and no temporary file behind, and says in `reason` which path failed and why.
PresetResult WritePresetFile(const std::string& path, PresetKind kind, std::span<const std::uint8_t> bytes,
                             std::string* reason = nullptr);

// The bytes of `image` a kind's file holds: the live program, programs 1..10, the live effect
// record (effect name and block) or the effect library 11..30 (all twenty; a load fills the first
// ten).
std::span<std::uint8_t> PresetImageBytes(ParameterImage& image, PresetKind kind);

// Caps the mic and music volume words and the effect volume byte of a program record at the
// system maxima. Values below a maximum, negative ones included, stay.
void ClampProgramVolumes(ProgramRecord& record, const SystemItems& maxima);

// Loads a file into `image`: ReadPresetFile into PresetImageBytes(image, kind), then
// PutPresetIntoImage's clamps. Reloading the model objects and sending are the caller's.
PresetResult LoadPresetIntoImage(ParameterImage& image, const std::string& path, PresetKind kind);
// Copies the first PresetLoadSize(kind) of `bytes` (at least that many) into the image's bytes of
// the kind; a program file's volumes are then clamped at the image's own maxima
// (ClampProgramVolumes), an effect file's effect volume at its maximum.
void PutPresetIntoImage(ParameterImage& image, PresetKind kind, std::span<const std::uint8_t> bytes);

// Writes the bytes of `image` of a kind to `path` as given.
PresetResult SavePresetFromImage(const ParameterImage& image, const std::string& path, PresetKind kind,
                                 std::string* reason = nullptr);
