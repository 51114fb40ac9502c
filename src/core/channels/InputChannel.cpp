/*
 * Holds the shared model of the microphone and music input channels, and picks its field table
 * from the block type. Numeric values live in the field store. The name is held as text and is
 * written into the block only when its group is stored. Setters mark the value's group according
 * to Linked(). NextPendingFrame sends name, settings, gate and limiter in that order, then
 * crossovers, then bands. Subclasses change how the name and the crossovers load through the two
 * virtuals.
 */
#include "core/channels/InputChannel.h"

#include "core/model/DataDefine.h"
#include "core/model/NameField.h"
#include "core/model/Scales.h"

namespace {
// The order the groups of the channel's own values go out in, before its crossovers and bands.
constexpr int SEND_ORDER[] = {CInputChannel::NAME_GROUP, CInputChannel::SETTINGS_GROUP, CInputChannel::GATE_GROUP,
                              CInputChannel::LIMITER_GROUP};
} // namespace

// The defaults go through SetValue, so each one's group bit takes Linked()'s state at construction
// time, unlike a raw Set.
CInputChannel::CInputChannel(int blockType, int channel, EqSetKind eqKind, ChannelColour colour)
    : CChannelModel(blockType, channel, MicOff::HIGH_PASS, CROSSOVER_GROUP, eqKind, colour),
      m_values(blockType == BLOCK_MIC ? FieldBlock::Mic : FieldBlock::Music) {
    KeepBandsPendingIn(m_values);
    SetValue(MicOff::SWITCH, 1);
    SetValue(MicOff::VOLUME, 50);
    SetValue(MicOff::LIMIT_THRESHOLD, 500);
}

void CInputChannel::SetValue(int offset, int code) { m_values.Mark(m_values.Set(offset, code), Linked()); }

// Only the text changes here. Its bytes reach the live block when StoreName runs.
void CInputChannel::SetName(const std::string& text) {
    m_strName = text;
    m_values.Mark(NAME_GROUP, Linked());
}

void CInputChannel::SetVolume(int v) { SetValue(MicOff::VOLUME, v); }
void CInputChannel::SetDelay(int v) { SetValue(MicOff::DELAY, v); }
void CInputChannel::SetSwitch(int on) { SetValue(MicOff::SWITCH, on); }
void CInputChannel::SetPolarity(int p) { SetValue(MicOff::POLARITY, p); }
void CInputChannel::SetNoiseGate(int v) { SetValue(MicOff::NOISE_GATE, v); }
void CInputChannel::SetLimitThreshold(int v) { SetValue(MicOff::LIMIT_THRESHOLD, v); }
void CInputChannel::SetLimit2(int v) { SetValue(MicOff::LIMIT2, v); }
void CInputChannel::SetLimit3(int v) { SetValue(MicOff::LIMIT3, v); }

SendDataPtr CInputChannel::StoreName(bool send) {
    // The text is written into the 8-byte name field, and PutNameField's boolean result is not
    // used.
    if (std::uint8_t* block = LiveBlock()) PutNameField(block + MicOff::NAME, 8, m_strName);
    return GroupFrame(NAME_GROUP, send);
}

SendDataPtr CInputChannel::StoreGroup(int group, bool send) {
    if (std::uint8_t* block = LiveBlock()) m_values.Store(block, group);
    return GroupFrame(group, send);
}

SendDataPtr CInputChannel::StoreSettings(bool send) { return StoreGroup(SETTINGS_GROUP, send); }
SendDataPtr CInputChannel::StoreGate(bool send) { return StoreGroup(GATE_GROUP, send); }
SendDataPtr CInputChannel::StoreLimiter(bool send) { return StoreGroup(LIMITER_GROUP, send); }

// The order is bands, name, settings, crossovers, limiter, gate, each with send = false.
void CInputChannel::StoreAll() {
    StoreAllBands();
    StoreName(false);
    StoreSettings(false);
    StoreCrossovers(false);
    StoreLimiter(false);
    StoreGate(false);
}

void CInputChannel::LoadName(const std::uint8_t* field) { m_strName = GetNameField(field, 8); }

// LoadName is virtual, so the music channel trims the name while the microphone keeps it as
// stored.
void CInputChannel::LoadFromBlock(const std::uint8_t* block) {
    LoadBands(block);
    LoadName(block + MicOff::NAME);
    m_values.Load(block);
    // The subclass decides through LoadsCrossoversAsUser whether loaded crossovers count as user
    // changes.
    LoadCrossovers(block, LoadsCrossoversAsUser());
}

// The name group needs its own writer because its bytes come from m_strName, not from the store.
// For example, with name and gate dirty, one call sends the name and the next sends the gate.
SendDataPtr CInputChannel::NextPendingFrame() {
    const int group = m_values.TakeFirstDirty(SEND_ORDER);
    if (group == NAME_GROUP) return StoreName(true);
    if (group >= 0) return StoreGroup(group, true);
    if (IsCrossoverPending()) return StoreCrossovers(true);
    return NextPendingBand();
}

void CInputChannel::MarkGroupPending(int group) {
    switch (group) {
    case SETTINGS_GROUP:
    case GATE_GROUP:
    case LIMITER_GROUP:
    case NAME_GROUP: m_values.Mark(group, Linked()); break;
    default: CChannelModel::MarkGroupPending(group); break;
    }
}

// Clears the four own groups and the bands' flags.
void CInputChannel::ClearPending() {
    for (int group : SEND_ORDER) m_values.Mark(group, false);
    SetBandsPending(false);
}
