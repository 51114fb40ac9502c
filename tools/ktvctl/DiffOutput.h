// Differences between preset records as ktvctl prints them (diff, restore --verify).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/presets/PresetFile.h"
#include "core/report/ReportDiff.h"

struct RecordDiff {
    std::string record; // "program 3", "effect 12"; empty for a file of one record
    ProgramDiff diff;
};

// Compares two files' bytes of one kind record by record; a record of an effect library that
// only one side holds gives one "Record present / missing" value.
std::vector<RecordDiff> DiffPresetBytes(PresetKind kind, const std::vector<std::uint8_t>& a,
                                        const std::vector<std::uint8_t>& b);

// One line per differing value: [record] channel parameter A B, aligned; or CSV with a title row
// record,channel,parameter,<titleA>,<titleB>. Returns the number of values.
int PrintDifferences(std::FILE* to, const std::vector<RecordDiff>& diffs, bool csv, const std::string& titleA,
                     const std::string& titleB);
