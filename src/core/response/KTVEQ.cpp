/*
 * Builds and owns the bands of one channel's EQ set, peaking bands first and then a high-pass and
 * a low-pass crossover, tied to the processor's link state, system items and the channel's dirty
 * groups. BindTo and KeepPendingIn store what they get, so bands made later by BuildBands receive
 * it too. SumCurve adds the curves the bands last computed into m_Sum and the polygon's y, so it
 * belongs after band edits. Band records move through EncodeBand and DecodeBand.
 */
#include "core/response/KTVEQ.h"

#include <algorithm>

namespace {

// The starting layout of a set kind: peqCount peaking bands at frequencies[0..peqCount-1], plus
// the crossovers' family, slope set, shared band number, low-pass start and channel kind.
struct SetDefaults {
    int peqCount;
    const int* frequencies;
    int family;
    bool shortSlopes;
    int crossoverBandNumber;
    int lowPassFrequency;
    int crossoverKind;
};

const int kVoiceFrequencies[] = {40, 80, 160, 317, 632, 1261, 2515, 5018, 10000};
const int kEffectFrequencies[] = {100, 1000, 10000};
const int kOutputFrequencies[] = {47, 112, 266, 631, 1495, 3544, 8399};
const int kSubwooferFrequencies[] = {24, 30, 36, 44, 54, 66, 80};

// Mic and Music share one layout; a value outside the enumerators falls through to the output
// layout.
SetDefaults DefaultsFor(EqSetKind kind) {
    switch (kind) {
    case EqSetKind::Mic:
    case EqSetKind::Music: return {9, kVoiceFrequencies, FAMILY_BUTTERWORTH, true, 10, FREQ_MAX, CHANNEL_ORDINARY};
    case EqSetKind::Effect: return {3, kEffectFrequencies, FAMILY_LINKWITZ_RILEY, true, 8, FREQ_MAX, CHANNEL_EFFECT};
    case EqSetKind::Output:
        return {7, kOutputFrequencies, FAMILY_LINKWITZ_RILEY, false, 10, FREQ_MAX, CHANNEL_ORDINARY};
    case EqSetKind::Subwoofer:
        return {7, kSubwooferFrequencies, FAMILY_LINKWITZ_RILEY, false, 10, 100, CHANNEL_SUBWOOFER};
    }
    return {7, kOutputFrequencies, FAMILY_LINKWITZ_RILEY, false, 10, FREQ_MAX, CHANNEL_ORDINARY};
}

// Answers an index into an empty set; never part of a channel.
CFilter& InertFilter() {
    // One static band is shared by every empty set, so edits made through it last between calls.
    static CFilter inert;
    return inert;
}

} // namespace

void CKTVEQ::BindTo(const LinkState& link, const SystemItems& system) {
    m_pLink = &link;
    m_pSystem = &system;
    for (auto& band : m_Bands) band->BindTo(link, system);
}

// Peaking band i takes group i; both crossovers share crossoverGroup, so an edit to either one
// makes both report pending.
void CKTVEQ::KeepPendingIn(std::uint32_t* groups, int crossoverGroup) {
    m_pDirtyGroups = groups;
    m_nCrossoverGroup = crossoverGroup;
    for (int i = 0; i < GetSize(); ++i) GetBand(i).KeepPendingIn(groups, i < GetPeqCount() ? i : crossoverGroup);
}

void CKTVEQ::BuildBands(EqSetKind kind) {
    const SetDefaults d = DefaultsFor(kind);
    m_Bands.clear();
    for (int i = 0; i < d.peqCount; ++i) {
        auto band = std::make_unique<CFilter>();
        if (m_pLink) band->BindTo(*m_pLink, *m_pSystem);
        band->KeepPendingIn(m_pDirtyGroups, i);
        // fromUser marks the band pending, so every band of a freshly built set starts pending.
        band->SetFrequency(d.frequencies[i], true);
        band->SetBandNumber(i);
        m_Bands.push_back(std::move(band));
    }
    for (const int type : {FILTER_HIGH_PASS, FILTER_LOW_PASS}) {
        auto band = std::make_unique<CFilter>();
        if (m_pLink) band->BindTo(*m_pLink, *m_pSystem);
        band->KeepPendingIn(m_pDirtyGroups, m_nCrossoverGroup);
        // Kind and type come before the frequency, because SetFrequency derives the parked state
        // against EndFrequency, which depends on both.
        band->SetChannelKind(d.crossoverKind);
        band->SetType(type);
        band->SetSlope(SLOPE_12, true);
        band->SetFamily(d.family, true);
        band->SetEqBand(false);
        band->SetFrequency(type == FILTER_HIGH_PASS ? FREQ_MIN : d.lowPassFrequency, true);
        band->SetBandNumber(d.crossoverBandNumber);
        band->SetShortSlopeSet(d.shortSlopes);
        m_Bands.push_back(std::move(band));
    }
    // The size is passed on only once known; the origin is 0,0 because the bands use only the
    // rectangle's size.
    if (m_nGraphWidth > 0 || m_nGraphHeight > 0)
        for (auto& band : m_Bands) band->SetGraphSize({0, 0, m_nGraphWidth, m_nGraphHeight});
}

CFilter& CKTVEQ::GetBand(int i) {
    if (m_Bands.empty()) return InertFilter();
    // Out-of-range indices clamp to the nearest band: in an 11-band mic set, -1 gives band 0 and
    // 20 gives band 10, the low-pass.
    return *m_Bands[static_cast<std::size_t>(std::clamp(i, 0, GetSize() - 1))];
}

const CFilter& CKTVEQ::GetBand(int i) const {
    if (m_Bands.empty()) return InertFilter();
    return *m_Bands[static_cast<std::size_t>(std::clamp(i, 0, GetSize() - 1))];
}

void CKTVEQ::SetGraphSize(const GraphRect& plot) {
    m_nGraphHeight = plot.Height();
    m_nGraphWidth = plot.Width();
    for (int i = 0; i < CURVE_SIZE; ++i) {
        // y starts at mid-height until SumCurve sets it. Example: with W = 600, 2000 Hz gives 35 +
        // trunc(2 * 200) = 435.
        m_Points[i] = {GraphScale::x(FreqGrid[i], m_nGraphWidth), m_nGraphHeight / 2};
        m_PointsF[i].x = static_cast<float>(GraphScale::xExact(FreqGrid[i], m_nGraphWidth));
    }
    for (auto& band : m_Bands) band->SetGraphSize(plot);
}

void CKTVEQ::SumCurve() {
    for (int i = 0; i < CURVE_SIZE; ++i) {
        double sum = 0.0;
        // Band curves are in dB, so adding them gives the response of the bands in series.
        for (const auto& band : m_Bands) sum += band->CurveAt(i);
        m_Sum[i] = sum;
        m_Points[i].y = GraphScale::y(sum, m_nGraphHeight);
        m_PointsF[i].y = static_cast<float>(GraphScale::yExact(sum, m_nGraphHeight));
    }
}

void CKTVEQ::CopyFrom(const CKTVEQ& other) {
    // Sets of one kind match element by element. Between sets of different sizes the peaking
    // bands pair by index and the crossovers with their own kind, so a high-pass never turns into
    // a peaking band.
    const int peq = std::min(GetPeqCount(), other.GetPeqCount());
    for (int i = 0; i < peq; ++i) GetBand(i).CopyFrom(other.GetBand(i));
    if (GetSize() >= 2 && other.GetSize() >= 2) {
        HighPass().CopyFrom(other.HighPass());
        LowPass().CopyFrom(other.LowPass());
    }
}

// Fills the one member record and returns it, so each call overwrites what an earlier returned
// reference shows.
const BandRecord& CKTVEQ::EncodeBand(int i) {
    const CFilter& band = GetBand(i);
    m_Record.freq = static_cast<std::uint16_t>(band.GetFrequency() & 0xFFFF);
    m_Record.gainCode = static_cast<std::int16_t>(GainCodeFromIndex(band.GetGainIndex()));
    m_Record.bwIndex = static_cast<std::uint16_t>(band.GetBandwidthIndex() & 0xFFFF);
    m_Record.slope = band.GetSlopeByte();
    m_Record.type = band.GetTypeByte();
    return m_Record;
}

void CKTVEQ::EncodeBand(int i, std::uint8_t* out) { EncodeBand(i).Write(out); }

void CKTVEQ::DecodeBand(const std::uint8_t* record, int i) { DecodeBand(BandRecord::Read(record), i); }

void CKTVEQ::DecodeBand(const BandRecord& record, int i) {
    if (!IsValidIndex(i)) return;
    CFilter& band = GetBand(i);
    // The batch makes the setters below compute the curve once, at EndBatch.
    band.BeginBatch();
    band.SetGainIndex(GainIndexFromCode(record.gainCode));
    band.SetBandwidthIndex(record.bwIndex);
    band.SetSlope(record.slope, true);
    band.SetType(record.type);
    // After the type, so a stored shelf frequency wins over the type's 2000 Hz limit.
    band.SetFrequency(record.freq, true);
    band.EndBatch();
    // Cleared last because every setter above marks the band pending; a decoded band starts out
    // not pending.
    band.SetPending(false);
}

// Handles are tried in index order, so where they overlap the lower index wins; -1 means no handle
// is hit.
int CKTVEQ::HitTest(int px, int py) const {
    for (int i = 0; i < GetSize(); ++i)
        if (m_Bands[static_cast<std::size_t>(i)]->HitHandle(px, py)) return i;
    return -1;
}
