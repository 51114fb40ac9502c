#include "core/device/EditSnapshot.h"

#include <algorithm>

#include "core/channels/KTV_Data.h"
#include "core/channels/KTV_OutData.h"
#include "core/model/FieldTable.h"

namespace {

// Block bytes of channel c (main view order) within a program record.
const std::uint8_t* BlockOf(const ProgramRecord& record, int c) {
    switch (c) {
    case 0: return record.mic;
    case 1: return record.music;
    case 2: return record.effect;
    default: return record.out[std::clamp(c - 3, 0, OUTPUT_COUNT - 1)];
    }
}

struct Names {
    const char* zh;
    const char* en;
};
const Names kChannelNames[CHANNEL_COUNT] = {{"话筒", "Mic"},  {"音乐", "Music"}, {"效果", "Effect"},
                                            {"左", "L"},      {"右", "R"},       {"左环绕", "SL"},
                                            {"右环绕", "SR"}, {"中置", "CEN"},   {"超低音", "SW"}};

// The field table's block kind of channel c (main view order).
FieldBlock KindOf(int c) {
    switch (c) {
    case 0: return FieldBlock::Mic;
    case 1: return FieldBlock::Music;
    case 2: return FieldBlock::Effect;
    default: return FieldBlock::Output;
    }
}

// The section of a channel a group holds, as the field table names it: a band by the band list's
// label and its number, any other group by what it carries.
ChangeText SectionName(CKTV_Data& data, const ChangedGroup& g) {
    const FieldBlock kind = KindOf(g.channel);
    const Field* bands = BandsField(kind);
    const int band = bands ? g.group - bands->group : -1;
    if (band >= 0 && band < data.Channel(g.channel).PeqCount()) {
        const std::string number = " " + std::to_string(band + 1);
        return {bands->label.zh + number, bands->label.en + number};
    }
    if (const BiText* name = GroupName(kind, g.group)) return {name->zh, name->en};
    return {"参数", "parameters"};
}

} // namespace

ParameterSnapshot TakeSnapshot(CKTV_Data& data) {
    ParameterSnapshot snapshot;
    snapshot.program = data.ValuesRecord();
    snapshot.links = data.OutputLinkGroup();
    return snapshot;
}

SnapshotDiff DiffSnapshots(const ParameterSnapshot& from, const ParameterSnapshot& to) {
    SnapshotDiff diff;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        const std::uint8_t* a = BlockOf(from.program, c);
        const std::uint8_t* b = BlockOf(to.program, c);
        for (int g : ChangedGroups(KindOf(c), a, b)) diff.groups.push_back({c, g});
    }
    diff.linksChanged = from.links != to.links;
    return diff;
}

void RestoreSnapshot(CKTV_Data& data, const ParameterSnapshot& target) {
    const SnapshotDiff diff = DiffSnapshots(TakeSnapshot(data), target);
    data.LoadFromRecord(target.program, 0);
    data.OutputLinkGroup() = target.links;
    for (const ChangedGroup& g : diff.groups) data.Channel(g.channel).MarkGroupPending(g.group);
}

ChangeText DescribeChange(CKTV_Data& data, const SnapshotDiff& diff) {
    if (diff.groups.empty()) return diff.linksChanged ? ChangeText{"输出关联", "output links"} : ChangeText{};
    const int channel = diff.groups.front().channel;
    const bool oneChannel = std::all_of(diff.groups.begin(), diff.groups.end(),
                                        [&](const ChangedGroup& g) { return g.channel == channel; });
    if (!oneChannel) return {"多个通道", "several channels"};
    const Names& name = kChannelNames[channel];
    if (diff.groups.size() > 1 || diff.linksChanged) return {name.zh, name.en};
    const ChangeText section = SectionName(data, diff.groups.front());
    return {std::string(name.zh) + " " + section.zh, std::string(name.en) + " " + section.en};
}
