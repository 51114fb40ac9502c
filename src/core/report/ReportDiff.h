// The differences between two programs, named as the parameter report names them: one entry per
// report cell whose text differs, plus the names, which the report does not show. The editor's
// comparison list, `ktvctl diff` and the read-back check of a restore all use it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/report/ReportTable.h"

constexpr int DIFF_ROW_NAME = -1;                      // a name: the program's (column 0) or a channel's (columns 1..9)
constexpr int DIFF_CHANNELS = REPORT_COLUMN_COUNT - 1; // MIC, MUSIC, EFFECT, ML, MR, SL, SR, CE, SW
constexpr int DIFF_BANDS = 9;

struct ReportDifference {
    int row = 0;                // report row 0..91, or DIFF_ROW_NAME
    int column = 0;             // report column 1..9; 0 with DIFF_ROW_NAME for the program and effect names
    std::string channel;        // the column's title, empty for column 0
    std::string parameter;      // the row's name, or what the name is ("Program name", "Name", ...)
    std::string valueA, valueB; // names as PrintableName gives them (bytes outside ASCII as \xNN)
};

struct ProgramDiff {
    std::vector<ReportDifference> values; // in report order: names first, then row by row, column by column
    // bandDiffers[channel][band]: any of the band's rows differs. Channel c is report column c + 1.
    std::array<std::array<bool, DIFF_BANDS>, DIFF_CHANNELS> bandDiffers{};

    bool Empty() const { return values.empty(); }
};

// Both programs in the current language (g_bChinese), effect included. Reads only.
ProgramDiff DiffPrograms(const ProgramRecord& a, const ProgramRecord& b);
// Two effect records: the EFFECT column and the effect name.
ProgramDiff DiffEffects(const EffectRecord& a, const EffectRecord& b);
