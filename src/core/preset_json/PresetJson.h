// Preset files as readable JSON text, and back.
//
// Every field of the records appears by name in natural units (Hz, dB, octaves, words for types
// and slopes, booleans for switches), bands and channels as objects, in record order. Wherever the
// unit form cannot carry a byte exactly (an unknown type code, a value outside the editor's range,
// a name that is not stored the way the editor stores names, non-zero spare bytes) the raw code
// stands beside it, so that any file survives export and import byte for byte.
//
// Export, import, the schema and the foreign-value check walk the field table (model/FieldTable.h):
// its rows give the keys, the record order, the value scales and choices, and the codes the
// editor produces. The schema of the format is schemas/preset.schema.json, the text
// PresetJsonSchema gives.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/presets/PresetFile.h"

inline constexpr const char* PRESET_JSON_FORMAT = "ktv-preset";
constexpr int PRESET_JSON_VERSION = 1;
// Arrays and objects nested deeper than this are refused while parsing (a preset needs five).
constexpr std::size_t PRESET_JSON_MAX_DEPTH = 64;

// The kind as the JSON names it: "program", "all_programs", "effect", "all_effects".
const char* PresetJsonKindName(PresetKind kind);

// Whether a byte count is a whole file of the kind that export takes: the kind's file size, or
// for the effect library any whole number of records from the ten an editor loads to twenty.
bool PresetJsonSizeFits(PresetKind kind, std::size_t size);

// The JSON text (two-space indented, ending in a newline) of a file's bytes. The size must fit
// (PresetJsonSizeFits).
std::string PresetToJson(PresetKind kind, std::span<const std::uint8_t> bytes);

// The values of a file that the editor cannot produce (codes outside what its fields and type boxes
// offer on that channel), each as the export names its raw code, less "_code":
// "/programs/2/mic/bands/4/gain (code 900)".
// Only what a load sends to a processor counts. Empty for an editor's file, and for a size that
// does not fit the kind.
std::vector<std::string> PresetForeignValues(PresetKind kind, std::span<const std::uint8_t> bytes);

// The JSON schema of the format (2020-12 draft), two-space indented, ending in a newline.
std::string PresetJsonSchema();

struct PresetJsonResult {
    bool ok = false;
    PresetKind kind = PresetKind::Program;
    std::vector<std::uint8_t> bytes; // the whole file, when ok
    // When not ok: the JSON pointer of the offending value ("" for the document, "/mic/bands/3/gain_db")
    // and what was expected there.
    std::string path;
    std::string message;
    // "<path>: <message>", or the message alone for the document as a whole.
    std::string Text() const;
};

// Parses JSON text back into the bytes of the kind it names. Any problem (syntax, a missing or
// unknown field, a wrong type, a value out of range, an unknown format or version) gives one
// message naming where and what was expected.
PresetJsonResult PresetFromJson(const std::string& text);
