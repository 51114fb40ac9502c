// What every channel model (microphone, music, effect, outputs) has in common: its band set with
// the crossover pair, its drawn curve and colour, and the way one 8-byte group of its live block
// is written into the image and turned into a frame.
#pragma once

#include <cstdint>

#include "core/link/FrameBuilder.h"
#include "core/link/SendData.h"
#include "core/model/ChannelColour.h"
#include "core/response/GraphScale.h"
#include "core/response/KTVEQ.h"

class CFieldValues;

class CChannelModel {
public:
    virtual ~CChannelModel() = default;
    CChannelModel(const CChannelModel&) = delete;
    CChannelModel& operator=(const CChannelModel&) = delete;

    // --- Band set ---------------------------------------------------------------------------
    CKTVEQ& EQ() { return m_EQ; }
    const CKTVEQ& EQ() const { return m_EQ; }
    // Elements of the set: the EQ bands, then the high-pass, then the low-pass.
    int BandCount() const { return m_EQ.GetSize(); }
    int PeqCount() const { return m_EQ.GetPeqCount(); }
    // Whether the channel's bands may be shelves besides peaking bands (only the outputs).
    virtual bool OffersShelves() const { return false; }
    // Element i; a stray index gives the nearest element (never out of bounds).
    CFilter& Band(int i) { return m_EQ.GetBand(i); }
    const CFilter& Band(int i) const { return m_EQ.GetBand(i); }
    CFilter& GetBand(int i) { return m_EQ.GetBand(i); }
    CFilter& HighPass() { return m_EQ.HighPass(); }
    CFilter& LowPass() { return m_EQ.LowPass(); }
    const CFilter& HighPass() const { return m_EQ.HighPass(); }
    const CFilter& LowPass() const { return m_EQ.LowPass(); }

    // --- Owner ------------------------------------------------------------------------------
    // The image whose live program this channel edits and the link state that decides whether
    // an edit is pending and where its frames go. Until the owning CKTV_Data binds them the
    // channel is unbound: nothing is pending, nothing is stored, no frame is built, and the
    // subwoofer has no ceiling. Binds the bands as well; Image() and Link() only once bound.
    void BindTo(ParameterImage& image, LinkState& link);
    ParameterImage& Image() const { return *m_pImage; }
    const LinkState& Link() const { return *m_pLink; }
    CFrameBuilder Frames() const { return CFrameBuilder(*m_pImage, *m_pLink); }

    // --- Addressing ---------------------------------------------------------------------------
    int GetBlockType() const { return m_nBlockType; }
    int GetChannel() const { return m_nChannel; }
    // This channel's block in the live program.
    std::uint8_t* LiveBlock() const;

    // --- Transmission -------------------------------------------------------------------------
    // True when either crossover has an unsent change; clears both flags.
    bool IsCrossoverPending();
    // Writes the group of the first pending value (in the channel's fixed order) into the live
    // block, clears its flag and returns its frame; nullptr when nothing is pending.
    virtual SendDataPtr NextPendingFrame() = 0;
    // Every pending flag of the channel, bands and crossovers included, := 0.
    virtual void ClearPending() = 0;
    // Writes every group into the live block without building frames.
    virtual void StoreAll() = 0;
    // Loads every value from a block of this channel's layout; marks nothing pending.
    virtual void LoadFromBlock(const std::uint8_t* block) = 0;
    // Marks the value(s) of 8-byte group `group` pending, as their setters would (only while
    // linked): the way restored values reach the processor. Groups without a value are ignored.
    virtual void MarkGroupPending(int group);

    // The band record of EQ band i at 8 i; always returns the frame of `group`. nullptr for an
    // index that is not an EQ band.
    SendDataPtr StoreBand(int i, int group);
    // Both crossover records (frequency, family, slope) of the crossover group.
    SendDataPtr StoreCrossovers(bool send);

    // --- Curve --------------------------------------------------------------------------------
    // Places the curve's x positions for a plot size, hands the size to the band set and
    // recomputes.
    void SetGraphSize(const GraphRect& plot);
    // Sums the band curves and shifts them to the channel's level line.
    void RecomputeCurve();
    const GraphPoint* Points() const { return m_Points; }
    const GraphPointF* PointsF() const { return m_PointsF; }
    int GetLevelY() const { return m_nLevelY; }
    int GetGraphWidth() const { return m_nGraphWidth; }
    int GetGraphHeight() const { return m_nGraphHeight; }
    // True when every EQ band was off at the last recompute.
    bool AllBandsOff() const { return m_bAllBandsOff; }

    ChannelColour GetCurveColour() const { return m_crColour.Opaque(); }
    ChannelColour GetDrawColour() const { return m_crColour; }
    bool IsShown() const { return m_bShown; }
    void SetShown(bool shown) { m_bShown = shown; }

protected:
    CChannelModel(int blockType, int channel, int crossoverOffset, int crossoverGroup, EqSetKind eqKind,
                  ChannelColour colour);

    // Pending flags take the link state: edits made while no processor is linked are never sent.
    bool Linked() const;
    // The single-group write of `group` when send is set, else nullptr.
    SendDataPtr GroupFrame(int group, bool send) const;
    // The first pending EQ band: clears its flag and returns StoreBand; nullptr when none.
    SendDataPtr NextPendingBand();
    void SetBandsPending(bool pending); // EQ bands and crossovers
    // The bands' and crossovers' pending state becomes that of their groups in `values`.
    void KeepBandsPendingIn(CFieldValues& values);
    void StoreAllBands();
    // EQ bands from the band records at 8 i, never left pending.
    void LoadBands(const std::uint8_t* block);
    // Crossovers from their records; fromUser moves attached faders (the flag is cleared anyway).
    void LoadCrossovers(const std::uint8_t* block, bool fromUser);
    // The level the curve is drawn at; 0 dB unless the channel has a level of its own.
    virtual double LevelDb() const { return 0.0; }

    CKTVEQ m_EQ;
    ChannelColour m_crColour;
    bool m_bShown = true;

private:
    ParameterImage* m_pImage;
    LinkState* m_pLink;
    int m_nBlockType;
    int m_nChannel;
    int m_nCrossoverOffset; // offset of the high-pass record; the low-pass follows it
    int m_nCrossoverGroup;

    GraphPoint m_Points[CURVE_SIZE];
    GraphPointF m_PointsF[CURVE_SIZE];
    int m_nLevelY = 0;
    int m_nGraphWidth = 0;
    int m_nGraphHeight = 0;
    bool m_bAllBandsOff = true;
};
