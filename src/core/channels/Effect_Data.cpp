/*
 * Models the echo/reverb effect block. Its echo, reverb, volume and name values live in one field
 * store, and the base channel model handles the crossover pair and the EQ bands. Each setter
 * writes the store and then sets or clears the value's group bit according to Linked().
 * NextPendingFrame takes one dirty group per call, in the order name, echo, reverb. It copies that
 * group into the live block and returns its frame, and falls back to crossovers and then bands.
 * StoreAll writes every group without sending, and LoadFromBlock fills the store, crossovers and
 * bands from a block.
 */
#include "core/channels/Effect_Data.h"

#include <utility>

#include "core/model/DataDefine.h"
#include "core/model/Scales.h"

namespace {
// The order the groups of the effect's own values go out in, before its crossovers and bands.
constexpr int SEND_ORDER[] = {CEffect_Data::NAME_GROUP, CEffect_Data::ECHO_GROUP, CEffect_Data::REVERB_GROUP};
} // namespace

CEffect_Data::CEffect_Data()
    : CChannelModel(BLOCK_EFFECT, 0, EffectOff::HIGH_PASS, CROSSOVER_GROUP, EqSetKind::Effect, {255, 0, 0, 220}) {
    // The band records keep their pending state in this store's dirty bits, because they are
    // groups of the same block.
    KeepBandsPendingIn(m_values);
    m_values.SetName(EffectOff::NAME, "Effect");
    // The defaults go through the raw Set, not SetField, so building the object leaves every
    // group's dirty bit untouched.
    const std::pair<int, int> defaults[] = {
        {EffectOff::ECHO_SPACE, 100},  {EffectOff::ECHO_DELAY, 84},    {EffectOff::ECHO_REPEAT, 68},
        {EffectOff::ECHO_LEVEL, 50},   {EffectOff::EFFECT54, 50},      {EffectOff::REVERB_TIME, 18},
        {EffectOff::REVERB_LEVEL, 50}, {EffectOff::EFFECT_VOLUME, 80},
    };
    for (const auto& [offset, code] : defaults) m_values.Set(offset, code);
}

// Set returns the group of the field at offset, and throws if no field starts there. Mark then
// sets that bit while linked and clears it otherwise, so an unlinked edit also drops an earlier
// pending mark on the same group.
void CEffect_Data::SetField(int offset, int code) { m_values.Mark(m_values.Set(offset, code), Linked()); }

void CEffect_Data::SetEchoSpace(int v) { SetField(EffectOff::ECHO_SPACE, v); }
void CEffect_Data::SetEchoDelay(int v) { SetField(EffectOff::ECHO_DELAY, v); }
void CEffect_Data::SetEchoLevel(int v) { SetField(EffectOff::ECHO_LEVEL, v); }
void CEffect_Data::SetEchoRepeat(int v) { SetField(EffectOff::ECHO_REPEAT, v); }
void CEffect_Data::SetEchoLoRatio(int v) { SetField(EffectOff::ECHO_LO_RATIO, v); }
void CEffect_Data::SetReverbTime(int v) { SetField(EffectOff::REVERB_TIME, v); }
void CEffect_Data::SetReverbLevel(int v) { SetField(EffectOff::REVERB_LEVEL, v); }
void CEffect_Data::SetReverbLoRatio(int v) { SetField(EffectOff::REVERB_LO_RATIO, v); }
void CEffect_Data::SetReverbPreDelay(int v) { SetField(EffectOff::REVERB_PRE_DELAY, v); }
void CEffect_Data::SetEffectVolume(int v) { SetField(EffectOff::EFFECT_VOLUME, v); }

SendDataPtr CEffect_Data::StoreGroup(int group, bool send) {
    // With no live block the image is left alone, but GroupFrame is still asked for the group's
    // frame.
    if (std::uint8_t* block = LiveBlock()) m_values.Store(block, group);
    return GroupFrame(group, send);
}

SendDataPtr CEffect_Data::StoreName(bool send) { return StoreGroup(NAME_GROUP, send); }
SendDataPtr CEffect_Data::StoreEchoGroup(bool send) { return StoreGroup(ECHO_GROUP, send); }
SendDataPtr CEffect_Data::StoreReverbGroup(bool send) { return StoreGroup(REVERB_GROUP, send); }

// Only the echo and reverb groups are written. The name, crossovers and bands in the given block
// keep their bytes.
void CEffect_Data::WriteValues(std::uint8_t* block) const {
    m_values.Store(block, ECHO_GROUP);
    m_values.Store(block, REVERB_GROUP);
}

// Every call passes send = false, so each group reaches the live block without a frame being built
// for transmission.
void CEffect_Data::StoreAll() {
    StoreName(false);
    StoreEchoGroup(false);
    StoreReverbGroup(false);
    StoreCrossovers(false);
    StoreAllBands();
}

// The crossovers load with false, so they are not applied as user changes.
void CEffect_Data::LoadFromBlock(const std::uint8_t* block) {
    m_values.Load(block);
    LoadCrossovers(block, false);
    LoadBands(block);
}

// TakeFirstDirty clears the bit before the store. For example, with name and reverb dirty, the
// first call sends name, the second sends reverb, and the third goes on to crossovers or bands.
SendDataPtr CEffect_Data::NextPendingFrame() {
    const int group = m_values.TakeFirstDirty(SEND_ORDER);
    if (group >= 0) return StoreGroup(group, true);
    if (IsCrossoverPending()) return StoreCrossovers(true);
    return NextPendingBand();
}

// The effect's own three groups take Linked() as their new state, and any other group number is
// the base's to handle.
void CEffect_Data::MarkGroupPending(int group) {
    switch (group) {
    case ECHO_GROUP:
    case REVERB_GROUP:
    case NAME_GROUP: m_values.Mark(group, Linked()); break;
    default: CChannelModel::MarkGroupPending(group); break;
    }
}

// Sets or clears the name, echo and reverb bits together with the bands' flags.
void CEffect_Data::SetAllPending(bool pending) {
    for (int group : SEND_ORDER) m_values.Mark(group, pending);
    SetBandsPending(pending);
}
