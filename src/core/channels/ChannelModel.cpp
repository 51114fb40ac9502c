/*
 * Moves a channel's EQ bands and crossover pair between its band set and its block in the bound
 * image's live program, and keeps the drawn curve. Setters mark values pending only while linked.
 * NextPendingBand and StoreBand encode one band at i * GROUP_SIZE and build that group's write
 * frame. LoadBands and LoadCrossovers decode a block back into the set and leave nothing pending.
 * SetGraphSize must run before RecomputeCurve gives usable points, since it fixes the x positions
 * and the plot height that the y offsets use.
 */
#include "core/channels/ChannelModel.h"

#include "core/channels/FieldValues.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/model/Scales.h"

CChannelModel::CChannelModel(int blockType, int channel, int crossoverOffset, int crossoverGroup, EqSetKind eqKind,
                             ChannelColour colour)
    : m_EQ(eqKind), m_crColour(colour), m_pImage(nullptr), m_pLink(nullptr), m_nBlockType(blockType),
      m_nChannel(channel), m_nCrossoverOffset(crossoverOffset), m_nCrossoverGroup(crossoverGroup) {}

void CChannelModel::BindTo(ParameterImage& image, LinkState& link) {
    m_pImage = &image;
    m_pLink = &link;
    // The band set is bound to the same link state and to the image's system items.
    m_EQ.BindTo(link, image.system);
}

bool CChannelModel::Linked() const { return m_pLink && m_pLink->linked != 0; }

std::uint8_t* CChannelModel::LiveBlock() const {
    // Null until BindTo has run, which is what keeps every Store method from writing while
    // unbound.
    return m_pImage ? m_pImage->BlockFor(m_nBlockType, m_nChannel, 0) : nullptr;
}

SendDataPtr CChannelModel::GroupFrame(int group, bool send) const {
    return send && m_pImage ? Frames().GroupWrite(m_nBlockType, m_nChannel, group) : nullptr;
}

bool CChannelModel::IsCrossoverPending() {
    // Both flags are read before either is cleared, so one pending crossover is enough to report
    // true.
    const bool pending = HighPass().IsPending() || LowPass().IsPending();
    HighPass().SetPending(false);
    LowPass().SetPending(false);
    return pending;
}

SendDataPtr CChannelModel::NextPendingBand() {
    // Only the first pending band is handled per call; later pending bands stay flagged for the
    // next call.
    for (int i = 0; i < PeqCount(); ++i) {
        CFilter& band = Band(i);
        if (band.IsPending()) {
            band.SetPending(false);
            return StoreBand(i, band.GetBandNumber());
        }
    }
    return nullptr;
}

void CChannelModel::MarkGroupPending(int group) {
    if (group >= 0 && group < PeqCount()) {
        // Passing Linked() means a mark made while unlinked clears the flag instead. A group past
        // the EQ bands that is not the crossover group changes nothing.
        Band(group).SetPending(Linked());
    } else if (group == m_nCrossoverGroup) {
        HighPass().SetPending(Linked());
        LowPass().SetPending(Linked());
    }
}

void CChannelModel::KeepBandsPendingIn(CFieldValues& values) {
    m_EQ.KeepPendingIn(values.DirtyGroups(), m_nCrossoverGroup);
}

void CChannelModel::SetBandsPending(bool pending) {
    // BandCount includes the high-pass and low-pass, so the crossovers follow the same flag.
    for (int i = 0; i < BandCount(); ++i) Band(i).SetPending(pending);
}

SendDataPtr CChannelModel::StoreBand(int i, int group) {
    std::uint8_t* block = LiveBlock();
    // Returns no frame when unbound or when i is not an EQ band; the group is only used for the
    // frame.
    if (!block || i < 0 || i >= PeqCount()) return nullptr;
    m_EQ.EncodeBand(i, block + i * GROUP_SIZE);
    return GroupFrame(group, true);
}

void CChannelModel::StoreAllBands() {
    std::uint8_t* block = LiveBlock();
    if (!block) return;
    for (int i = 0; i < PeqCount(); ++i) m_EQ.EncodeBand(i, block + i * GROUP_SIZE);
}

SendDataPtr CChannelModel::StoreCrossovers(bool send) {
    if (std::uint8_t* block = LiveBlock()) {
        std::uint8_t* record = block + m_nCrossoverOffset;
        for (const CFilter* filter : {&HighPass(), &LowPass()}) {
            Wr16(record + XoverOff::FREQ, filter->GetFrequency());
            // Only the low byte of the family fits its one-byte field.
            record[XoverOff::FAMILY] = static_cast<std::uint8_t>(filter->GetFamily() & 0xFF);
            record[XoverOff::SLOPE] = filter->GetSlopeByte();
            // The low-pass record starts 4 bytes after the high-pass record.
            record += 4;
        }
    }
    return GroupFrame(m_nCrossoverGroup, send);
}

void CChannelModel::LoadBands(const std::uint8_t* block) {
    for (int i = 0; i < PeqCount(); ++i) m_EQ.DecodeBand(block + i * GROUP_SIZE, i);
}

void CChannelModel::LoadCrossovers(const std::uint8_t* block, bool fromUser) {
    const std::uint8_t* record = block + m_nCrossoverOffset;
    for (CFilter* filter : {&HighPass(), &LowPass()}) {
        // Read as unsigned, so a stored frequency is taken as 0 to 65535 and never goes negative.
        int hz = static_cast<std::uint16_t>(Rd16(record + XoverOff::FREQ));
        // The subwoofer never takes a crossover above the ceiling while the ceiling is enforced.
        const SystemItems* items = m_pImage ? &m_pImage->system : nullptr;
        // For example, with the ceiling on at 120 Hz, a stored 200 Hz subwoofer crossover loads as
        // 120 Hz.
        if (filter->GetChannelKind() == CHANNEL_SUBWOOFER && items && items->swCeilingOn && hz > items->swCeilingHz)
            hz = items->swCeilingHz;
        filter->BeginBatch();
        filter->SetFrequency(hz, fromUser);
        filter->SetFamily(record[XoverOff::FAMILY], fromUser);
        filter->SetSlope(record[XoverOff::SLOPE], fromUser);
        filter->EndBatch();
        // Cleared after the setters, since they may have marked the filter pending.
        filter->SetPending(false);
        record += 4;
    }
}

void CChannelModel::SetGraphSize(const GraphRect& plot) {
    m_nGraphWidth = plot.Width();
    m_nGraphHeight = plot.Height();
    for (int i = 0; i < CURVE_SIZE; ++i) {
        // Points start on the vertical middle; RecomputeCurve then replaces each y.
        m_Points[i] = {GraphScale::x(FreqGrid[i], m_nGraphWidth), m_nGraphHeight / 2};
        m_PointsF[i].x = static_cast<float>(GraphScale::xExact(FreqGrid[i], m_nGraphWidth));
    }
    m_EQ.SetGraphSize(plot);
    RecomputeCurve();
}

void CChannelModel::RecomputeCurve() {
    m_nLevelY = GraphScale::y(LevelDb(), m_nGraphHeight);
    m_EQ.SumCurve();
    // The shift from the 0 dB line to the level line. It is added to every summed point, so a
    // channel level moves the whole curve.
    const int offset = m_nLevelY - GraphScale::y(0.0, m_nGraphHeight);
    const GraphPoint* points = m_EQ.Points();
    const GraphPointF* pointsF = m_EQ.PointsF();
    for (int i = 0; i < CURVE_SIZE; ++i) {
        m_Points[i].y = points[i].y + offset;
        m_PointsF[i].y = pointsF[i].y + static_cast<float>(offset);
    }
    // Only EQ bands count here; the crossovers are left out.
    m_bAllBandsOff = true;
    for (int i = 0; i < PeqCount(); ++i)
        if (!Band(i).IsOff()) m_bAllBandsOff = false;
}
