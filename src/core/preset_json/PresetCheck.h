// The check every preset file passes before it reaches the editor's memory or a processor: a whole
// file of its kind, and a list of the values in it the editor cannot produce. The editor and the
// command line both use it, so that one file is taken or refused alike by both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/presets/PresetFile.h"

struct PresetCheck {
    // Ok, WrongName, CannotOpen, TooShort or WrongLength.
    PresetResult result = PresetResult::Ok;
    std::uintmax_t size = 0;          // the file's, whenever it could be opened
    std::vector<std::uint8_t> bytes;  // when Ok: the whole file
    std::vector<std::string> foreign; // when Ok: PresetForeignValues of the bytes
};

// Reads and checks a file named for `kind` (HasPresetExtension). Never blocks on a FIFO or device.
PresetCheck CheckPresetFile(const std::string& path, PresetKind kind);
