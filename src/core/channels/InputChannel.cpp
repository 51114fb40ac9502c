#include "core/channels/InputChannel.h"

#include "core/model/DataDefine.h"
#include "core/model/NameField.h"
#include "core/model/Scales.h"

CInputChannel::CInputChannel(int blockType, int channel, EqSetKind eqKind, ChannelColour colour)
    : CChannelModel(blockType, channel, MicOff::HIGH_PASS, CROSSOVER_GROUP, eqKind, colour) {}

void CInputChannel::SetName(const std::string& text) {
    m_strName = text;
    m_bNamePending = Linked();
}

void CInputChannel::SetVolume(int v) {
    m_nVolume = v;
    m_bMuted = v == 0;
    MarkSettings();
}

void CInputChannel::SetDelay(int v) {
    m_nDelay = v;
    MarkSettings();
}

void CInputChannel::SetSwitch(int on) {
    m_nSwitch = on;
    MarkSettings();
}

void CInputChannel::SetPolarity(int p) {
    m_nPolarity = p;
    MarkSettings();
}

void CInputChannel::SetNoiseGate(int v) {
    m_nNoiseGate = v;
    m_bGatePending = Linked();
}

void CInputChannel::SetLimitThreshold(int v) {
    m_nLimitThreshold = v;
    m_bLimiterPending = Linked();
}

void CInputChannel::SetLimit2(int v) {
    m_nLimit2 = v;
    m_bLimiterPending = Linked();
}

void CInputChannel::SetLimit3(int v) {
    m_nLimit3 = v;
    m_bLimiterPending = Linked();
}

std::string CInputChannel::VolumeText() const { return ::VolumeText(GetVolume()); }
std::string CInputChannel::PolarityText() const { return ::PolarityText(m_nPolarity); }
std::string CInputChannel::SwitchText() const { return ::SwitchText(m_nSwitch); }
std::string CInputChannel::DelayText() const { return ::DelayText(m_nDelay); }
std::string CInputChannel::LimitThresholdText() const { return ThresholdText(m_nLimitThreshold); }
std::string CInputChannel::NoiseGateText() const { return ::NoiseGateText(m_nNoiseGate); }

SendDataPtr CInputChannel::StoreName(bool send) {
    if (std::uint8_t* block = LiveBlock()) PutNameField(block + MicOff::NAME, 8, m_strName);
    return GroupFrame(NAME_GROUP, send);
}

SendDataPtr CInputChannel::StoreSettings(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        StoreSettingsExtra(block);
        block[MicOff::POLARITY] = static_cast<std::uint8_t>(m_nPolarity);
        block[MicOff::SWITCH] = static_cast<std::uint8_t>(m_nSwitch);
        Wr16(block + MicOff::DELAY, m_nDelay);
        Wr16(block + MicOff::VOLUME, GetVolume());
    }
    return GroupFrame(SETTINGS_GROUP, send);
}

SendDataPtr CInputChannel::StoreGate(bool send) {
    if (std::uint8_t* block = LiveBlock()) block[MicOff::NOISE_GATE] = static_cast<std::uint8_t>(m_nNoiseGate);
    return GroupFrame(GATE_GROUP, send);
}

SendDataPtr CInputChannel::StoreLimiter(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        Wr16(block + MicOff::LIMIT_THRESHOLD, m_nLimitThreshold);
        block[MicOff::LIMIT2] = static_cast<std::uint8_t>(m_nLimit2);
        block[MicOff::LIMIT3] = static_cast<std::uint8_t>(m_nLimit3);
    }
    return GroupFrame(LIMITER_GROUP, send);
}

void CInputChannel::StoreAll() {
    StoreAllBands();
    StoreName(false);
    StoreSettings(false);
    StoreCrossovers(false);
    StoreLimiter(false);
    StoreGate(false);
}

void CInputChannel::LoadName(const std::uint8_t* field) { m_strName = GetNameField(field, 8); }

void CInputChannel::LoadFromBlock(const std::uint8_t* block) {
    LoadBands(block);
    LoadName(block + MicOff::NAME);
    LoadSettingsExtra(block);
    m_nPolarity = block[MicOff::POLARITY];
    m_nSwitch = block[MicOff::SWITCH];
    m_nDelay = Rd16(block + MicOff::DELAY);
    m_nVolume = Rd16(block + MicOff::VOLUME);
    m_bMuted = m_nVolume == 0;
    m_nNoiseGate = block[MicOff::NOISE_GATE];
    m_nLimitThreshold = Rd16(block + MicOff::LIMIT_THRESHOLD);
    m_nLimit2 = block[MicOff::LIMIT2];
    m_nLimit3 = block[MicOff::LIMIT3];
    LoadCrossovers(block, LoadsCrossoversAsUser());
}

SendDataPtr CInputChannel::NextPendingFrame() {
    if (m_bNamePending) {
        m_bNamePending = false;
        return StoreName(true);
    }
    if (m_bSettingsPending) {
        m_bSettingsPending = false;
        return StoreSettings(true);
    }
    if (m_bGatePending) {
        m_bGatePending = false;
        return StoreGate(true);
    }
    if (m_bLimiterPending) {
        m_bLimiterPending = false;
        return StoreLimiter(true);
    }
    if (IsCrossoverPending()) return StoreCrossovers(true);
    return NextPendingBand();
}

void CInputChannel::MarkGroupPending(int group) {
    switch (group) {
    case SETTINGS_GROUP: m_bSettingsPending = Linked(); break;
    case GATE_GROUP: m_bGatePending = Linked(); break;
    case LIMITER_GROUP: m_bLimiterPending = Linked(); break;
    case NAME_GROUP: m_bNamePending = Linked(); break;
    default: CChannelModel::MarkGroupPending(group); break;
    }
}

void CInputChannel::ClearPending() {
    m_bSettingsPending = m_bNamePending = m_bGatePending = m_bLimiterPending = false;
    SetBandsPending(false);
}
