// The record of an undoable edit: every parameter of the edited program as the processor holds
// it (the blocks the models write) plus the output link groups, taken before and after the edit.
// Restoring a record loads the models from it and marks just the groups that change pending, so
// the processor receives the same frames as if the user had made the change by hand.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"

class CKTV_Data;
class CChannelModel;

struct ParameterSnapshot {
    ProgramRecord program{};
    std::array<int, OUTPUT_COUNT> links{};
};

// One 8-byte group of one channel's block.
struct ChangedGroup {
    int channel; // 0 microphone, 1 music, 2 effect, 3.. outputs (the main view's channel order)
    int group;
    bool operator==(const ChangedGroup&) const = default;
};

struct SnapshotDiff {
    std::vector<ChangedGroup> groups;
    bool linksChanged = false;
    bool Empty() const { return groups.empty() && !linksChanged; }
};

// Every model's values as block bytes; the live image and the pending flags are left as they are.
ParameterSnapshot TakeSnapshot(CKTV_Data& data);
SnapshotDiff DiffSnapshots(const ParameterSnapshot& from, const ParameterSnapshot& to);
// Loads the models and the link groups from target and marks every group that differs from the
// models' present values pending (only while linked, as a setter would).
void RestoreSnapshot(CKTV_Data& data, const ParameterSnapshot& target);
// What a step changed, for "Undo <what>": a channel and its section, a whole channel, or several.
struct ChangeText {
    std::string zh;
    std::string en;
    const std::string& Pick() const { return g_bChinese ? zh : en; }
};
ChangeText DescribeChange(CKTV_Data& data, const SnapshotDiff& diff);
