/*
 * Models one output channel. Its settings, limiter and name sit in the field store, and its three
 * mix levels and their off switches sit in a separate held store. The EQ and crossovers belong to
 * the base. All outputs share a table of pointers and link-group numbers owned by their container.
 * Edits to linkable fields are copied to every other output with the same group number, and each
 * receiver's group is marked according to Linked(). The mix group is built only when stored: each
 * level is written as is, or as 0 when its path is off. Frames go out in the order name, settings,
 * crossovers, mix, limiter, bands.
 */
#include "core/channels/KTV_OutData.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/model/NameField.h"
#include "core/model/Scales.h"

namespace {

// Gives each output index its default name and curve colour.
struct OutputDefaults {
    const char* name;
    ChannelColour colour;
};

const OutputDefaults kOutputs[OUTPUT_COUNT] = {
    {"FL", {102, 0, 102, 255}},   {"FR", {0, 255, 0, 255}},         {"SL", {0, 0, 255, 255}},
    {"SR", {255, 130, 130, 255}}, {"Center", {100, 200, 200, 255}}, {"ULF", {128, 128, 255, 255}},
};

// Keeps the index inside the output range, so a stray index selects the nearest output's defaults.
int ClampIndex(int index) { return std::clamp(index, 0, OUTPUT_COUNT - 1); }

// The order the groups of the output's own values go out in; the crossovers come after group 9.
constexpr int SEND_ORDER[] = {CKTV_OutData::NAME_GROUP, CKTV_OutData::SETTINGS_GROUP};
// This group pair is taken only after crossovers, so mix and limiter frames follow any pending
// crossover frame.
constexpr int SEND_ORDER_LATE[] = {CKTV_OutData::MIX_GROUP, CKTV_OutData::LIMITER_GROUP};

} // namespace

// The clamp is repeated in the base's arguments because m_nIndex is not yet set when the base is
// built. The subwoofer index gets its own EQ set.
CKTV_OutData::CKTV_OutData(int index)
    : CChannelModel(BLOCK_OUTPUT, ClampIndex(index), OutOff::HIGH_PASS, CROSSOVER_GROUP,
                    ClampIndex(index) == SUBWOOFER ? EqSetKind::Subwoofer : EqSetKind::Output,
                    kOutputs[ClampIndex(index)].colour),
      m_nIndex(ClampIndex(index)) {
    KeepBandsPendingIn(m_values);
    // SetName marks the name group by Linked(), and the numeric defaults use the raw Set, which
    // marks nothing.
    SetName(kOutputs[m_nIndex].name);
    const std::pair<int, int> defaults[] = {
        {OutOff::GAIN, 66},
        {OutOff::MIC_REDUCE, 74},
        {OutOff::REDUCE_THRESHOLD, 34},
        {OutOff::LIMIT_THRESHOLD, 500},
        {OutOff::LIMIT_ATTACK, 106},
        {OutOff::LIMIT_RELEASE, 5},
    };
    for (const auto& [offset, code] : defaults) m_values.Set(offset, code);
    // Only the three levels default to 80, and the off switches keep the store's zero.
    for (int level : {HeldOff::MIC_MIX, HeldOff::MUSIC_MIX, HeldOff::EFFECT_MIX}) m_held.Set(level, 80);
}

// --- Linking ---------------------------------------------------------------------------------------

template <typename Copy>
void CKTV_OutData::ForEachLinked(Copy copy) {
    // Does nothing until SetOutputTable has supplied both arrays. The loop skips this output, null
    // entries, and outputs whose group number differs from this output's.
    if (!m_pOutputs || !m_pLinkGroups) return;
    for (int j = 0; j < OUTPUT_COUNT; ++j) {
        CKTV_OutData* other = m_pOutputs[j];
        if (j != m_nIndex && other && other != this && m_pLinkGroups[j] == m_pLinkGroups[m_nIndex]) copy(*other);
    }
}

// Only fields whose link rule is not None are copied, so per-output fields of the group keep their
// own values.
void CKTV_OutData::CopyGroupFrom(const CKTV_OutData& other, int group) {
    for (const Field& f : FieldsOf(FieldBlock::Output))
        if (f.group == group && f.link != LinkRule::None) m_values.Set(f.offset, other.m_values.Get(f.offset));
}

// Each receiving output sets or clears that group's dirty bit by Linked(), just as the sender
// does.
void CKTV_OutData::CopyGroupToLinked(int group) {
    ForEachLinked([this, group](CKTV_OutData& o) {
        o.CopyGroupFrom(*this, group);
        o.m_values.Mark(group, Linked());
    });
}

// The held store has no groups to send, so every held edit marks the mix group on this output and
// on each linked one. For example, setting the mic level copies all Copied levels to linked
// outputs, but none of the off switches.
void CKTV_OutData::SetHeld(int offset, int code) {
    m_held.Set(offset, code);
    // A linked output takes all three levels after a level's edit, all three switches after a
    // switch's, so that the group keeps one mix.
    const FieldForm form = m_held.Row(offset).value.form;
    ForEachLinked([this, form](CKTV_OutData& o) {
        for (const Field& f : FieldsOf(FieldBlock::OutputHeld))
            if (f.value.form == form && f.link == LinkRule::Copied) o.m_held.Set(f.offset, m_held.Get(f.offset));
        o.m_values.Mark(MIX_GROUP, Linked());
    });
    m_values.Mark(MIX_GROUP, Linked());
}

// --- Setters ---------------------------------------------------------------------------------------

void CKTV_OutData::SetValue(int offset, int code) { m_values.Mark(m_values.Set(offset, code), Linked()); }

void CKTV_OutData::SetName(const std::string& text) {
    m_strName = text;
    m_values.Mark(NAME_GROUP, Linked());
}

// Switch, mic reduce and reduce threshold go through SetValue and stay on this output. Polarity,
// gain, delay and the limiter setters below copy their whole group to linked outputs.
void CKTV_OutData::SetSwitch(int v) { SetValue(OutOff::SWITCH, v); }

// The sibling copy runs before this output's own mark. Both follow the same Linked() state.
void CKTV_OutData::SetPolarity(int v) {
    m_values.Set(OutOff::POLARITY, v);
    CopyGroupToLinked(SETTINGS_GROUP);
    m_values.Mark(SETTINGS_GROUP, Linked());
}

void CKTV_OutData::SetGain(int code) {
    m_values.Set(OutOff::GAIN, code);
    CopyGroupToLinked(SETTINGS_GROUP);
    m_values.Mark(SETTINGS_GROUP, Linked());
}

void CKTV_OutData::SetDelay(int code) {
    m_values.Set(OutOff::DELAY, code);
    CopyGroupToLinked(SETTINGS_GROUP);
    m_values.Mark(SETTINGS_GROUP, Linked());
}

void CKTV_OutData::SetMicReduce(int code) { SetValue(OutOff::MIC_REDUCE, code); }
void CKTV_OutData::SetReduceThreshold(int code) { SetValue(OutOff::REDUCE_THRESHOLD, code); }

void CKTV_OutData::SetLimitThreshold(int code) {
    m_values.Set(OutOff::LIMIT_THRESHOLD, code);
    CopyGroupToLinked(LIMITER_GROUP);
    m_values.Mark(LIMITER_GROUP, Linked());
}

void CKTV_OutData::SetLimitAttack(int code) {
    m_values.Set(OutOff::LIMIT_ATTACK, code);
    CopyGroupToLinked(LIMITER_GROUP);
    m_values.Mark(LIMITER_GROUP, Linked());
}

void CKTV_OutData::SetLimitRelease(int code) {
    m_values.Set(OutOff::LIMIT_RELEASE, code);
    CopyGroupToLinked(LIMITER_GROUP);
    m_values.Mark(LIMITER_GROUP, Linked());
}

void CKTV_OutData::SetMicMix(int percent) { SetHeld(HeldOff::MIC_MIX, percent); }

void CKTV_OutData::SetMusicMix(int percent) { SetHeld(HeldOff::MUSIC_MIX, percent); }

void CKTV_OutData::SetEffectMix(int percent) { SetHeld(HeldOff::EFFECT_MIX, percent); }

void CKTV_OutData::SetMicMixOff(bool off) { SetHeld(HeldOff::MIC_MIX_OFF, off ? 1 : 0); }

void CKTV_OutData::SetMusicMixOff(bool off) { SetHeld(HeldOff::MUSIC_MIX_OFF, off ? 1 : 0); }

void CKTV_OutData::SetEffectMixOff(bool off) { SetHeld(HeldOff::EFFECT_MIX_OFF, off ? 1 : 0); }

// --- Texts -----------------------------------------------------------------------------------------

// --- Writers and loader ----------------------------------------------------------------------------

SendDataPtr CKTV_OutData::StoreGroup(int group, bool send) {
    if (std::uint8_t* block = LiveBlock()) m_values.Store(block, group);
    return GroupFrame(group, send);
}

SendDataPtr CKTV_OutData::StoreGroup9(bool send) { return StoreGroup(SETTINGS_GROUP, send); }

// A switched-off path writes 0, and otherwise the held level is written as one byte. The effect
// level goes into both effect bytes.
SendDataPtr CKTV_OutData::StoreMix(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        block[OutOff::MIC_MIX] = static_cast<std::uint8_t>(IsMicMixOff() ? 0 : GetMicMix());
        block[OutOff::MUSIC_MIX] = static_cast<std::uint8_t>(IsMusicMixOff() ? 0 : GetMusicMix());
        const auto effect = static_cast<std::uint8_t>(IsEffectMixOff() ? 0 : GetEffectMix());
        block[OutOff::EFFECT_MIX_A] = effect;
        block[OutOff::EFFECT_MIX_B] = effect;
    }
    return GroupFrame(MIX_GROUP, send);
}

SendDataPtr CKTV_OutData::StoreLimiter(bool send) { return StoreGroup(LIMITER_GROUP, send); }

// Writes the name into the 8-byte field through PutZeroField.
SendDataPtr CKTV_OutData::StoreName(bool send) {
    if (std::uint8_t* block = LiveBlock()) PutZeroField(block + OutOff::NAME, 8, m_strName);
    return GroupFrame(NAME_GROUP, send);
}

// The order is bands, name, settings, crossovers, limiter, mix, each with send = false.
void CKTV_OutData::StoreAll() {
    StoreAllBands();
    StoreName(false);
    StoreGroup9(false);
    StoreCrossovers(false);
    StoreLimiter(false);
    StoreMix(false);
}

// A level byte of 0 loads as level 0 with its switch set to off, and StoreMix then writes 0 back.
// Only the first effect byte is read.
void CKTV_OutData::LoadFromBlock(const std::uint8_t* block) {
    LoadBands(block);
    m_strName = GetNameField(block + OutOff::NAME, 8);
    LoadCrossovers(block, false);
    // A path whose level is 0 reads as switched off.
    for (auto [level, off, at] : {std::tuple{HeldOff::MIC_MIX, HeldOff::MIC_MIX_OFF, OutOff::MIC_MIX},
                                  std::tuple{HeldOff::MUSIC_MIX, HeldOff::MUSIC_MIX_OFF, OutOff::MUSIC_MIX},
                                  std::tuple{HeldOff::EFFECT_MIX, HeldOff::EFFECT_MIX_OFF, OutOff::EFFECT_MIX_A}}) {
        m_held.Set(level, block[at]);
        m_held.Set(off, block[at] == 0 ? 1 : 0);
    }
    // Runs after the held values, and fills settings and limiter from the block without marking
    // anything pending.
    m_values.Load(block);
}

// Name and settings come first, then crossovers, then mix and limiter. For example, with mix and
// settings dirty, the settings frame goes out first.
SendDataPtr CKTV_OutData::NextPendingFrame() {
    int group = m_values.TakeFirstDirty(SEND_ORDER);
    if (group == NAME_GROUP) return StoreName();
    if (group >= 0) return StoreGroup9(true);
    if (IsCrossoverPending()) return StoreCrossovers(true);
    group = m_values.TakeFirstDirty(SEND_ORDER_LATE);
    if (group == MIX_GROUP) return StoreMix(true);
    if (group >= 0) return StoreLimiter(true);
    return NextPendingBand();
}

void CKTV_OutData::MarkGroupPending(int group) {
    switch (group) {
    case SETTINGS_GROUP:
    case MIX_GROUP:
    case LIMITER_GROUP:
    case NAME_GROUP: m_values.Mark(group, Linked()); break;
    default: CChannelModel::MarkGroupPending(group); break;
    }
}

// The name group is not touched here, and ClearPending adds it.
void CKTV_OutData::SetAllPending(bool pending) {
    for (int group : {SETTINGS_GROUP, MIX_GROUP, LIMITER_GROUP}) m_values.Mark(group, pending);
    SetBandsPending(pending);
}

void CKTV_OutData::ClearPending() {
    SetAllPending(false);
    m_values.Mark(NAME_GROUP, false);
}

// Copies the EQ, the linkable settings and limiter fields, and every held mix field, then
// recomputes the curve. The name is not copied and no group is marked.
void CKTV_OutData::CopyFrom(const CKTV_OutData& other) {
    if (&other == this) return;
    m_EQ.CopyFrom(other.m_EQ);
    CopyGroupFrom(other, SETTINGS_GROUP);
    for (const Field& f : FieldsOf(FieldBlock::OutputHeld)) m_held.Set(f.offset, other.m_held.Get(f.offset));
    CopyGroupFrom(other, LIMITER_GROUP);
    RecomputeCurve();
}

namespace {

// Rows below PeqCount are bands, row PeqCount is the high-pass crossover, and row PeqCount + 1 is
// the low-pass.
CFilter& RowFilter(CKTV_OutData& output, int row) {
    if (row == output.PeqCount()) return output.HighPass();
    if (row == output.PeqCount() + 1) return output.LowPass();
    return output.Band(row);
}

// Copies one attribute of a filter. Park travels as a frequency, and both slope edits use
// SetSlope.
void CopyEdit(const CFilter& from, CFilter& to, BandEdit what) {
    switch (what) {
    case BandEdit::Frequency:
    case BandEdit::Park: // the receiving crossover derives its parked state from the frequency
        to.SetFrequency(from.GetFrequency(), true);
        break;
    case BandEdit::Gain: to.SetGainIndex(from.GetGainIndex()); break;
    case BandEdit::Bandwidth: to.SetBandwidthIndex(from.GetBandwidthIndex()); break;
    case BandEdit::Off: to.SetBandOff(from.IsOff()); break;
    case BandEdit::Type: to.SetType(from.GetType()); break;
    case BandEdit::ShelfSlope:
    case BandEdit::Slope: to.SetSlope(from.GetSlope(), true); break;
    case BandEdit::Family: to.SetFamily(from.GetFamily(), true); break;
    }
}

} // namespace

// Rows outside 0 to PeqCount + 1 are ignored. Crossover rows never go to or from the subwoofer,
// while its band rows still link.
void CKTV_OutData::CopyRowToLinked(int row, BandEdit what) {
    if (row < 0 || row > PeqCount() + 1) return;
    const bool crossover = row >= PeqCount();
    if (crossover && m_nIndex == SUBWOOFER) return;
    const CFilter& source = RowFilter(*this, row);
    ForEachLinked([&](CKTV_OutData& other) {
        if (crossover && other.m_nIndex == SUBWOOFER) return;
        CopyEdit(source, RowFilter(other, row), what);
    });
}

// Copies each attribute in list order, so a band's type arrives before its frequency and gain. The
// range check is done per attribute by the overload above.
void CKTV_OutData::CopyRowToLinked(int row) {
    const bool crossover = row >= PeqCount();
    const BandEdit bandEdits[] = {BandEdit::Type,      BandEdit::Frequency,  BandEdit::Gain,
                                  BandEdit::Bandwidth, BandEdit::ShelfSlope, BandEdit::Off};
    const BandEdit crossoverEdits[] = {BandEdit::Family, BandEdit::Slope, BandEdit::Frequency};
    if (crossover)
        for (BandEdit what : crossoverEdits) CopyRowToLinked(row, what);
    else
        for (BandEdit what : bandEdits) CopyRowToLinked(row, what);
}

// Copies only the parametric bands. The crossover rows are left to their own calls.
void CKTV_OutData::CopyBandsToLinked() {
    for (int row = 0; row < PeqCount(); ++row) CopyRowToLinked(row);
}
