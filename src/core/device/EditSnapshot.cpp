#include "core/device/EditSnapshot.h"

#include <algorithm>
#include <cstring>

#include "core/channels/KTV_Data.h"
#include "core/channels/KTV_OutData.h"

namespace {

// Block bytes of channel c (main view order) within a program record.
std::uint8_t* BlockOf(ProgramRecord& record, int c, int* size) {
    switch (c) {
    case 0: *size = MIC_BLOCK_SIZE; return record.mic;
    case 1: *size = MUSIC_BLOCK_SIZE; return record.music;
    case 2: *size = EFFECT_BLOCK_SIZE; return record.effect;
    default: *size = OUTPUT_BLOCK_SIZE; return record.out[std::clamp(c - 3, 0, OUTPUT_COUNT - 1)];
    }
}
const std::uint8_t* BlockOf(const ProgramRecord& record, int c, int* size) {
    return BlockOf(const_cast<ProgramRecord&>(record), c, size);
}

struct Names {
    const char* zh;
    const char* en;
};
const Names kChannelNames[CHANNEL_COUNT] = {{"话筒", "Mic"},  {"音乐", "Music"}, {"效果", "Effect"},
                                            {"左", "L"},      {"右", "R"},       {"左环绕", "SL"},
                                            {"右环绕", "SR"}, {"中置", "CEN"},   {"超低音", "SW"}};

// The section of a channel a group holds.
ChangeText SectionName(CKTV_Data& data, const ChangedGroup& g) {
    CChannelModel& model = data.Channel(g.channel);
    if (g.group < model.PeqCount()) return {"均衡 " + std::to_string(g.group + 1), "EQ " + std::to_string(g.group + 1)};
    const bool input = g.channel < 2, effect = g.channel == 2;
    struct Section {
        int group;
        Names name;
    };
    static const Section kInput[] = {{CInputChannel::SETTINGS_GROUP, {"设置", "settings"}},
                                     {CInputChannel::CROSSOVER_GROUP, {"分频", "crossover"}},
                                     {CInputChannel::GATE_GROUP, {"噪声门", "noise gate"}},
                                     {CInputChannel::LIMITER_GROUP, {"压限器", "limiter"}},
                                     {CInputChannel::NAME_GROUP, {"名称", "name"}}};
    static const Section kEffect[] = {{CEffect_Data::CROSSOVER_GROUP, {"分频", "crossover"}},
                                      {CEffect_Data::ECHO_GROUP, {"回声", "echo"}},
                                      {CEffect_Data::REVERB_GROUP, {"混响", "reverb"}},
                                      {CEffect_Data::NAME_GROUP, {"名称", "name"}}};
    static const Section kOutput[] = {{CKTV_OutData::SETTINGS_GROUP, {"设置", "settings"}},
                                      {CKTV_OutData::CROSSOVER_GROUP, {"分频", "crossover"}},
                                      {CKTV_OutData::MIX_GROUP, {"混音", "mixer"}},
                                      {CKTV_OutData::LIMITER_GROUP, {"压限器", "limiter"}},
                                      {CKTV_OutData::NAME_GROUP, {"名称", "name"}}};
    const auto find = [&](const auto& table) -> ChangeText {
        for (const Section& s : table)
            if (s.group == g.group) return {s.name.zh, s.name.en};
        return {"参数", "parameters"};
    };
    return input ? find(kInput) : effect ? find(kEffect) : find(kOutput);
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
        int size = 0;
        const std::uint8_t* a = BlockOf(from.program, c, &size);
        const std::uint8_t* b = BlockOf(to.program, c, &size);
        for (int g = 0; g * GROUP_SIZE < size; ++g)
            if (std::memcmp(a + g * GROUP_SIZE, b + g * GROUP_SIZE, GROUP_SIZE) != 0) diff.groups.push_back({c, g});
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
