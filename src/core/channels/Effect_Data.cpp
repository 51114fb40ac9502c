#include "core/channels/Effect_Data.h"

#include "core/model/DataDefine.h"
#include "core/model/NameField.h"
#include "core/model/Scales.h"

CEffect_Data::CEffect_Data()
    : CChannelModel(BLOCK_EFFECT, 0, EffectOff::HIGH_PASS, CROSSOVER_GROUP, EqSetKind::Effect, {255, 0, 0, 220}) {}

void CEffect_Data::SetEchoSpace(int v) {
    m_nEchoSpace = v;
    m_bEchoPending = Linked();
}

void CEffect_Data::SetEchoDelay(int v) {
    m_nEchoDelay = v;
    m_bEchoPending = Linked();
}

void CEffect_Data::SetEchoLevel(int v) {
    m_nEchoLevel = v;
    m_bEchoPending = Linked();
}

void CEffect_Data::SetEchoRepeat(int v) {
    m_nEchoRepeat = v;
    m_bEchoPending = Linked();
}

void CEffect_Data::SetEchoLoRatio(int v) {
    m_nEchoLoRatio = v;
    m_bEchoPending = Linked();
}

void CEffect_Data::SetReverbTime(int v) {
    m_nReverbTime = v;
    m_bReverbPending = Linked();
}

void CEffect_Data::SetReverbLevel(int v) {
    m_nReverbLevel = v;
    m_bReverbPending = Linked();
}

void CEffect_Data::SetReverbLoRatio(int v) {
    m_nReverbLoRatio = v;
    m_bReverbPending = Linked();
}

void CEffect_Data::SetReverbPreDelay(int v) {
    m_nReverbPreDelay = v;
    m_bReverbPending = Linked();
}

void CEffect_Data::SetEffectVolume(int v) {
    m_nEffectVolume = v;
    m_bReverbPending = Linked();
}

std::string CEffect_Data::EchoSpaceText() const { return ::EchoSpaceText(m_nEchoSpace); }
std::string CEffect_Data::EchoDelayText() const { return ::EchoDelayText(m_nEchoDelay); }
std::string CEffect_Data::EchoLevelText() const { return PercentText(m_nEchoLevel); }
std::string CEffect_Data::EchoRepeatText() const { return PercentText(m_nEchoRepeat); }
std::string CEffect_Data::EchoLoRatioText() const { return LoRatioText(m_nEchoLoRatio); }
std::string CEffect_Data::ReverbTimeText() const { return ::ReverbTimeText(m_nReverbTime); }
std::string CEffect_Data::ReverbLevelText() const { return PercentText(m_nReverbLevel); }
std::string CEffect_Data::ReverbLoRatioText() const { return LoRatioText(m_nReverbLoRatio); }
std::string CEffect_Data::ReverbPreDelayText() const { return PreDelayText(m_nReverbPreDelay); }
std::string CEffect_Data::EffectVolumeText() const { return PercentText(m_nEffectVolume); }

SendDataPtr CEffect_Data::StoreName(bool send) {
    if (std::uint8_t* block = LiveBlock()) PutNameField(block + EffectOff::NAME, 8, m_strName);
    return GroupFrame(NAME_GROUP, send);
}

void CEffect_Data::WriteEchoGroup(std::uint8_t* block) const {
    block[EffectOff::ECHO_SPACE] = static_cast<std::uint8_t>(m_nEchoSpace);
    block[EffectOff::ECHO_DELAY] = static_cast<std::uint8_t>(m_nEchoDelay);
    block[EffectOff::ECHO_LEVEL] = static_cast<std::uint8_t>(m_nEchoLevel);
    block[EffectOff::ECHO_REPEAT] = static_cast<std::uint8_t>(m_nEchoRepeat);
    block[EffectOff::ECHO_LO_RATIO] = static_cast<std::uint8_t>(m_nEchoLoRatio);
}

void CEffect_Data::WriteReverbGroup(std::uint8_t* block) const {
    block[EffectOff::REVERB_TIME] = static_cast<std::uint8_t>(m_nReverbTime);
    block[EffectOff::REVERB_LEVEL] = static_cast<std::uint8_t>(m_nReverbLevel);
    block[EffectOff::REVERB_LO_RATIO] = static_cast<std::uint8_t>(m_nReverbLoRatio);
    block[EffectOff::EFFECT_VOLUME] = static_cast<std::uint8_t>(m_nEffectVolume);
    block[EffectOff::EFFECT54] = static_cast<std::uint8_t>(m_nValue54);
    block[EffectOff::REVERB_PRE_DELAY] = static_cast<std::uint8_t>(m_nReverbPreDelay);
}

void CEffect_Data::WriteValues(std::uint8_t* block) const {
    WriteEchoGroup(block);
    WriteReverbGroup(block);
}

SendDataPtr CEffect_Data::StoreEchoGroup(bool send) {
    if (std::uint8_t* block = LiveBlock()) WriteEchoGroup(block);
    return GroupFrame(ECHO_GROUP, send);
}

SendDataPtr CEffect_Data::StoreReverbGroup(bool send) {
    if (std::uint8_t* block = LiveBlock()) WriteReverbGroup(block);
    return GroupFrame(REVERB_GROUP, send);
}

void CEffect_Data::StoreAll() {
    StoreName(false);
    StoreEchoGroup(false);
    StoreReverbGroup(false);
    StoreCrossovers(false);
    StoreAllBands();
}

void CEffect_Data::LoadFromBlock(const std::uint8_t* block) {
    m_strName = GetNameField(block + EffectOff::NAME, 8);
    m_nEchoSpace = block[EffectOff::ECHO_SPACE];
    m_nEchoDelay = block[EffectOff::ECHO_DELAY];
    m_nEchoLevel = block[EffectOff::ECHO_LEVEL];
    m_nEchoRepeat = block[EffectOff::ECHO_REPEAT];
    m_nEchoLoRatio = block[EffectOff::ECHO_LO_RATIO];
    m_nReverbTime = block[EffectOff::REVERB_TIME];
    m_nReverbLevel = block[EffectOff::REVERB_LEVEL];
    m_nReverbLoRatio = block[EffectOff::REVERB_LO_RATIO];
    m_nEffectVolume = block[EffectOff::EFFECT_VOLUME];
    m_nValue54 = block[EffectOff::EFFECT54];
    m_nReverbPreDelay = block[EffectOff::REVERB_PRE_DELAY];
    LoadCrossovers(block, false);
    LoadBands(block);
}

SendDataPtr CEffect_Data::NextPendingFrame() {
    if (m_bNamePending) {
        m_bNamePending = false;
        return StoreName(true);
    }
    if (m_bEchoPending) {
        m_bEchoPending = false;
        return StoreEchoGroup(true);
    }
    if (m_bReverbPending) {
        m_bReverbPending = false;
        return StoreReverbGroup(true);
    }
    if (IsCrossoverPending()) return StoreCrossovers(true);
    return NextPendingBand();
}

void CEffect_Data::MarkGroupPending(int group) {
    switch (group) {
    case ECHO_GROUP: m_bEchoPending = Linked(); break;
    case REVERB_GROUP: m_bReverbPending = Linked(); break;
    case NAME_GROUP: m_bNamePending = Linked(); break;
    default: CChannelModel::MarkGroupPending(group); break;
    }
}

void CEffect_Data::SetAllPending(bool pending) {
    m_bNamePending = m_bEchoPending = m_bReverbPending = pending;
    SetBandsPending(pending);
}
