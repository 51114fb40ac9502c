// A program's values one at a time, by their path in the JSON form: "mic/volume_db",
// "outputs/2/bands/4/gain_db", "effect/high_pass/freq_hz", "name". A value reads and is written
// as the JSON form writes it (Hz, dB, words, booleans, "off"), so a control client, the JSON file
// and the report agree on every value; a change is checked against the codes the editor produces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/DataDefine.h"

// Every value path of a program, in record order: the names and every value field (spare bytes
// are not values).
const std::vector<std::string>& ProgramValuePaths();

// Whether the path names a value of a program.
bool IsProgramValuePath(std::string_view path);

// The value at `path` as JSON text ("-5", "\"peaking\"", "true", "\"off\"", "\"Vocal\""); a code
// the editor would not produce reads as the JSON form's raw code ("\"unknown\"" for a word, the
// nearest reading for a number). False, with `error` set, when the path names no value.
bool ReadProgramValue(const ProgramRecord& record, std::string_view path, std::string* json, std::string* error);

enum class ValueChange {
    Set,    // `value` is the new value: JSON text, or a bare word for a choice or "off"
    Step,   // `value` is a signed number of the field's units to add; the result stops at the
            // field's range
    Toggle, // a switch flips; `value` is unused
};

// Changes the value at `path` in `record`. False, with `error` set and the record unchanged, when
// the path names no value, the value does not fit the field (its form, its steps, the editor's
// range), a step is asked of something that is not a number, or a toggle of something that is
// not a switch.
bool ChangeProgramValue(ProgramRecord& record, std::string_view path, ValueChange change, std::string_view value,
                        std::string* error);

// The value paths whose values differ between two programs, in record order.
std::vector<std::string> ChangedProgramValues(const ProgramRecord& a, const ProgramRecord& b);
