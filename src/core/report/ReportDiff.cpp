#include "core/report/ReportDiff.h"

#include <cstring>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/model/Language.h"
#include "core/model/NameField.h"

namespace {

constexpr BiText PROGRAM_NAME{"程序名称", "Program name"};
constexpr BiText EFFECT_NAME{"效果名称", "Effect name"};
constexpr BiText CHANNEL_NAME{"名称", "Name"};
constexpr int CHANNEL_NAME_WIDTH = 8;

ReportTable Table(const ProgramRecord& r) {
    // The model is large; keep it off the stack.
    auto model = std::make_unique<SelfContainedModel>();
    model->data.LoadFromRecord(r, 0); // number 0 loads the effect object too
    return BuildReportTable(model->data);
}

const std::uint8_t* ChannelName(const ProgramRecord& r, int column) {
    switch (column) {
    case 1: return r.mic + MicOff::NAME;
    case 2: return r.music + MicOff::NAME;
    case 3: return r.effect + EffectOff::NAME;
    default: return r.out[column - 4] + OutOff::NAME;
    }
}

void CompareName(ProgramDiff& d, int column, const std::string& channel, const std::string& what, const std::uint8_t* a,
                 const std::uint8_t* b, int width) {
    // Escaped as `ktvctl info` shows names: a name may hold any byte, and the list goes to terminals.
    const std::string ta = PrintableName(a, width), tb = PrintableName(b, width);
    if (ta != tb) d.values.push_back({DIFF_ROW_NAME, column, channel, what, ta, tb});
}

} // namespace

ProgramDiff DiffPrograms(const ProgramRecord& a, const ProgramRecord& b) {
    ProgramDiff d;
    const ReportTable ta = Table(a), tb = Table(b);
    CompareName(d, 0, "", PROGRAM_NAME.Pick(), a.name, b.name, NAME_FIELD_SIZE);
    CompareName(d, 0, "", EFFECT_NAME.Pick(), a.effectName, b.effectName, NAME_FIELD_SIZE);
    for (int c = 1; c < REPORT_COLUMN_COUNT; ++c)
        CompareName(d, c, ta.titles[c], CHANNEL_NAME.Pick(), ChannelName(a, c), ChannelName(b, c), CHANNEL_NAME_WIDTH);
    for (int r = 0; r < REPORT_ROW_COUNT; ++r) {
        for (int c = 1; c < REPORT_COLUMN_COUNT; ++c) {
            const std::string& va = ta.cells[r][c];
            const std::string& vb = tb.cells[r][c];
            if (va == vb) continue;
            d.values.push_back({r, c, ta.titles[c], ta.cells[r][0], va, vb});
            if (r < REPORT_EQ_ROWS) d.bandDiffers[c - 1][r / 6] = true;
        }
    }
    return d;
}

ProgramDiff DiffEffects(const EffectRecord& a, const EffectRecord& b) {
    // Two programs that differ in nothing but their effect.
    ProgramRecord pa{}, pb{};
    std::memcpy(pa.effectName, a.name, sizeof a.name);
    std::memcpy(pa.effect, a.effect, sizeof a.effect);
    std::memcpy(pb.effectName, b.name, sizeof b.name);
    std::memcpy(pb.effect, b.effect, sizeof b.effect);
    return DiffPrograms(pa, pb);
}
