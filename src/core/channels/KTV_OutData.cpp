#include "core/channels/KTV_OutData.h"

#include <algorithm>

#include "core/model/NameField.h"
#include "core/model/Scales.h"

namespace {

struct OutputDefaults {
    const char* name;
    ChannelColour colour;
};

const OutputDefaults kOutputs[OUTPUT_COUNT] = {
    {"FL", {102, 0, 102, 255}},   {"FR", {0, 255, 0, 255}},         {"SL", {0, 0, 255, 255}},
    {"SR", {255, 130, 130, 255}}, {"Center", {100, 200, 200, 255}}, {"ULF", {128, 128, 255, 255}},
};

int ClampIndex(int index) { return std::clamp(index, 0, OUTPUT_COUNT - 1); }

} // namespace

CKTV_OutData::CKTV_OutData(int index)
    : CChannelModel(BLOCK_OUTPUT, ClampIndex(index), OutOff::HIGH_PASS, CROSSOVER_GROUP,
                    ClampIndex(index) == SUBWOOFER ? EqSetKind::Subwoofer : EqSetKind::Output,
                    kOutputs[ClampIndex(index)].colour),
      m_nIndex(ClampIndex(index)) {
    SetName(kOutputs[m_nIndex].name);
}

// --- Linking ---------------------------------------------------------------------------------------

template <typename Copy>
void CKTV_OutData::ForEachLinked(Copy copy) {
    if (!m_pOutputs || !m_pLinkGroups) return;
    for (int j = 0; j < OUTPUT_COUNT; ++j) {
        CKTV_OutData* other = m_pOutputs[j];
        if (j != m_nIndex && other && other != this && m_pLinkGroups[j] == m_pLinkGroups[m_nIndex]) copy(*other);
    }
}

void CKTV_OutData::CopyGroup9ToLinked() {
    ForEachLinked([this](CKTV_OutData& o) {
        o.m_settings = m_settings;
        o.m_bGroup9Pending = Linked();
    });
}

void CKTV_OutData::CopyLimiterToLinked() {
    ForEachLinked([this](CKTV_OutData& o) {
        o.m_nLimitThreshold = m_nLimitThreshold;
        o.m_nLimitAttack = m_nLimitAttack;
        o.m_nLimitRelease = m_nLimitRelease;
        o.m_bLimiterPending = Linked();
    });
}

void CKTV_OutData::CopyMixToLinked() {
    ForEachLinked([this](CKTV_OutData& o) {
        o.m_nMicMix = m_nMicMix;
        o.m_nMusicMix = m_nMusicMix;
        o.m_nEffectMix = m_nEffectMix;
        o.m_bMixPending = Linked();
    });
}

void CKTV_OutData::CopyMixOffToLinked() {
    ForEachLinked([this](CKTV_OutData& o) {
        o.m_bMicMixOff = m_bMicMixOff;
        o.m_bMusicMixOff = m_bMusicMixOff;
        o.m_bEffectMixOff = m_bEffectMixOff;
        o.m_bMixPending = Linked();
    });
}

// --- Setters ---------------------------------------------------------------------------------------

void CKTV_OutData::SetName(const std::string& text) {
    m_strName = text;
    m_bNamePending = Linked();
}

void CKTV_OutData::SetSwitch(int v) {
    m_nSwitch = v;
    m_bGroup9Pending = Linked();
}

void CKTV_OutData::SetPolarity(int v) {
    m_settings.polarity = v;
    CopyGroup9ToLinked();
    m_bGroup9Pending = Linked();
}

void CKTV_OutData::SetGain(int code) {
    m_settings.gain = code;
    m_settings.muted = code == 0;
    CopyGroup9ToLinked();
    m_bGroup9Pending = Linked();
}

void CKTV_OutData::SetDelay(int code) {
    m_settings.delay = code;
    CopyGroup9ToLinked();
    m_bGroup9Pending = Linked();
}

void CKTV_OutData::SetMicReduce(int code) {
    m_settings.micReduce = code;
    m_bGroup9Pending = Linked();
}

void CKTV_OutData::SetReduceThreshold(int code) {
    m_settings.reduceThreshold = code;
    m_bGroup9Pending = Linked();
}

void CKTV_OutData::SetLimitThreshold(int code) {
    m_nLimitThreshold = code;
    CopyLimiterToLinked();
    m_bLimiterPending = Linked();
}

void CKTV_OutData::SetLimitAttack(int code) {
    m_nLimitAttack = code;
    CopyLimiterToLinked();
    m_bLimiterPending = Linked();
}

void CKTV_OutData::SetLimitRelease(int code) {
    m_nLimitRelease = code;
    CopyLimiterToLinked();
    m_bLimiterPending = Linked();
}

void CKTV_OutData::SetMicMix(int percent) {
    m_nMicMix = percent;
    CopyMixToLinked();
    m_bMixPending = Linked();
}

void CKTV_OutData::SetMusicMix(int percent) {
    m_nMusicMix = percent;
    CopyMixToLinked();
    m_bMixPending = Linked();
}

void CKTV_OutData::SetEffectMix(int percent) {
    m_nEffectMix = percent;
    CopyMixToLinked();
    m_bMixPending = Linked();
}

void CKTV_OutData::SetMicMixOff(bool off) {
    m_bMicMixOff = off;
    CopyMixOffToLinked();
    m_bMixPending = Linked();
}

void CKTV_OutData::SetMusicMixOff(bool off) {
    m_bMusicMixOff = off;
    CopyMixOffToLinked();
    m_bMixPending = Linked();
}

void CKTV_OutData::SetEffectMixOff(bool off) {
    m_bEffectMixOff = off;
    CopyMixOffToLinked();
    m_bMixPending = Linked();
}

// --- Texts -----------------------------------------------------------------------------------------

std::string CKTV_OutData::GainText() const { return OutputGainText(m_settings.gain, m_settings.muted); }
std::string CKTV_OutData::PolarityText() const { return ::PolarityText(m_settings.polarity); }
std::string CKTV_OutData::SwitchText() const { return OutputSwitchText(m_nSwitch); }
std::string CKTV_OutData::DelayText() const { return ::DelayText(m_settings.delay); }
std::string CKTV_OutData::LimitThresholdText() const { return ThresholdDbuText(m_nLimitThreshold); }
std::string CKTV_OutData::AttackText() const { return ::AttackText(m_nLimitAttack); }
std::string CKTV_OutData::ReleaseText() const { return ::ReleaseText(m_nLimitRelease); }
std::string CKTV_OutData::MicReduceText() const { return ::MicReduceText(m_settings.micReduce); }
std::string CKTV_OutData::ReduceThresholdText() const { return ::ReduceThresholdText(m_settings.reduceThreshold); }
std::string CKTV_OutData::MicMixText() const { return MixText(m_nMicMix, m_bMicMixOff); }
std::string CKTV_OutData::MusicMixText() const { return MixText(m_nMusicMix, m_bMusicMixOff); }
std::string CKTV_OutData::EffectMixText() const { return MixText(m_nEffectMix, m_bEffectMixOff); }

// --- Writers and loader ----------------------------------------------------------------------------

void CKTV_OutData::Settings::Read(const std::uint8_t* block) {
    polarity = block[OutOff::POLARITY];
    gain = Rd16(block + OutOff::GAIN);
    muted = gain == 0;
    delay = Rd16(block + OutOff::DELAY);
    micReduce = block[OutOff::MIC_REDUCE];
    reduceThreshold = block[OutOff::REDUCE_THRESHOLD];
}

void CKTV_OutData::Settings::Write(std::uint8_t* block) const {
    block[OutOff::POLARITY] = static_cast<std::uint8_t>(polarity);
    Wr16(block + OutOff::GAIN, muted ? 0 : gain);
    Wr16(block + OutOff::DELAY, delay);
    block[OutOff::MIC_REDUCE] = static_cast<std::uint8_t>(micReduce & 0xFF);
    block[OutOff::REDUCE_THRESHOLD] = static_cast<std::uint8_t>(reduceThreshold);
}

SendDataPtr CKTV_OutData::StoreGroup9(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        block[OutOff::SWITCH] = static_cast<std::uint8_t>(m_nSwitch);
        m_settings.Write(block);
    }
    return GroupFrame(SETTINGS_GROUP, send);
}

SendDataPtr CKTV_OutData::StoreMix(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        block[OutOff::MIC_MIX] = static_cast<std::uint8_t>(m_bMicMixOff ? 0 : m_nMicMix);
        block[OutOff::MUSIC_MIX] = static_cast<std::uint8_t>(m_bMusicMixOff ? 0 : m_nMusicMix);
        const auto effect = static_cast<std::uint8_t>(m_bEffectMixOff ? 0 : m_nEffectMix);
        block[OutOff::EFFECT_MIX_A] = effect;
        block[OutOff::EFFECT_MIX_B] = effect;
    }
    return GroupFrame(MIX_GROUP, send);
}

SendDataPtr CKTV_OutData::StoreLimiter(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        Wr16(block + OutOff::LIMIT_THRESHOLD, m_nLimitThreshold);
        block[OutOff::LIMIT_ATTACK] = static_cast<std::uint8_t>(m_nLimitAttack);
        block[OutOff::LIMIT_RELEASE] = static_cast<std::uint8_t>(m_nLimitRelease);
    }
    return GroupFrame(LIMITER_GROUP, send);
}

SendDataPtr CKTV_OutData::StoreName(bool send) {
    if (std::uint8_t* block = LiveBlock()) PutZeroField(block + OutOff::NAME, 8, m_strName);
    return GroupFrame(NAME_GROUP, send);
}

void CKTV_OutData::StoreAll() {
    StoreAllBands();
    StoreName(false);
    StoreGroup9(false);
    StoreCrossovers(false);
    StoreLimiter(false);
    StoreMix(false);
}

void CKTV_OutData::LoadFromBlock(const std::uint8_t* block) {
    LoadBands(block);
    m_strName = GetNameField(block + OutOff::NAME, 8);
    LoadCrossovers(block, false);
    m_nMicMix = block[OutOff::MIC_MIX];
    m_nMusicMix = block[OutOff::MUSIC_MIX];
    m_nEffectMix = block[OutOff::EFFECT_MIX_A];
    m_bMicMixOff = m_nMicMix == 0;
    m_bMusicMixOff = m_nMusicMix == 0;
    m_bEffectMixOff = m_nEffectMix == 0;
    m_nSwitch = block[OutOff::SWITCH];
    m_settings.Read(block);
    m_nLimitThreshold = Rd16(block + OutOff::LIMIT_THRESHOLD);
    m_nLimitAttack = block[OutOff::LIMIT_ATTACK];
    m_nLimitRelease = block[OutOff::LIMIT_RELEASE];
}

SendDataPtr CKTV_OutData::NextPendingFrame() {
    if (m_bNamePending) {
        m_bNamePending = false;
        return StoreName();
    }
    if (m_bGroup9Pending) {
        m_bGroup9Pending = false;
        return StoreGroup9(true);
    }
    if (IsCrossoverPending()) return StoreCrossovers(true);
    if (m_bMixPending) {
        m_bMixPending = false;
        return StoreMix(true);
    }
    if (m_bLimiterPending) {
        m_bLimiterPending = false;
        return StoreLimiter(true);
    }
    return NextPendingBand();
}

void CKTV_OutData::MarkGroupPending(int group) {
    switch (group) {
    case SETTINGS_GROUP: m_bGroup9Pending = Linked(); break;
    case MIX_GROUP: m_bMixPending = Linked(); break;
    case LIMITER_GROUP: m_bLimiterPending = Linked(); break;
    case NAME_GROUP: m_bNamePending = Linked(); break;
    default: CChannelModel::MarkGroupPending(group); break;
    }
}

void CKTV_OutData::SetAllPending(bool pending) {
    m_bGroup9Pending = m_bMixPending = m_bLimiterPending = pending;
    SetBandsPending(pending);
}

void CKTV_OutData::ClearPending() {
    SetAllPending(false);
    m_bNamePending = false;
}

void CKTV_OutData::CopyFrom(const CKTV_OutData& other) {
    if (&other == this) return;
    m_EQ.CopyFrom(other.m_EQ);
    m_settings = other.m_settings;
    m_nEffectMix = other.m_nEffectMix;
    m_bEffectMixOff = other.m_bEffectMixOff;
    m_nMicMix = other.m_nMicMix;
    m_bMicMixOff = other.m_bMicMixOff;
    m_nMusicMix = other.m_nMusicMix;
    m_bMusicMixOff = other.m_bMusicMixOff;
    m_nLimitThreshold = other.m_nLimitThreshold;
    m_nLimitAttack = other.m_nLimitAttack;
    m_nLimitRelease = other.m_nLimitRelease;
    RecomputeCurve();
}

namespace {

CFilter& RowFilter(CKTV_OutData& output, int row) {
    if (row == output.PeqCount()) return output.HighPass();
    if (row == output.PeqCount() + 1) return output.LowPass();
    return output.Band(row);
}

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

void CKTV_OutData::CopyBandsToLinked() {
    for (int row = 0; row < PeqCount(); ++row) CopyRowToLinked(row);
}
