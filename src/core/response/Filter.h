// One equaliser band or crossover filter of a channel: its parameters as the user edits them,
// their device codes and texts, its magnitude response on the 241-point frequency grid, and its
// handle on the response graph (placement, hit testing, drag rules). Which band the pointer is on
// or drags is the graph controller's business, not the band's.
//
// The response is computed the way the processor realises the filter: biquad sections at 96 kHz
// evaluated on the unit circle. ComputeResponse allocates nothing; it runs on every drag step.
#pragma once

#include <cstdint>
#include <string>

#include "core/model/Scales.h"
#include "core/response/BandPlacement.h"
#include "core/response/FrequencyLimits.h"
#include "core/response/GraphScale.h"
#include "core/response/PlotMapping.h"

class CFilterFader;
struct LinkState;
struct SystemItems;

// Filter types as stored in a band record.
constexpr int FILTER_PEQ = 0;
constexpr int FILTER_LOW_SHELF = 1;
constexpr int FILTER_HIGH_SHELF = 2;
constexpr int FILTER_HIGH_PASS = 3;
constexpr int FILTER_LOW_PASS = 4;

// Crossover families.
constexpr int FAMILY_LINKWITZ_RILEY = 0;
constexpr int FAMILY_BESSEL = 1;
constexpr int FAMILY_BUTTERWORTH = 2;

// Crossover slope indices with labels (4..6 are computed but never offered).
constexpr int SLOPE_12 = 0;
constexpr int SLOPE_18 = 1;
constexpr int SLOPE_24 = 2;
constexpr int SLOPE_48 = 3;
constexpr int SLOPE_ROWS = 7;

// A peaking band's section uses alpha = sin w0 * sinh(ln2 * BW * w0 / sin w0), twice the width of
// the common alpha = sin w0 / (2Q) form of filter files and of the textbook bandwidth. These give
// the bandwidth (octaves, unrounded) that draws a filter of quality q at hz, and back.
double PeakingOctavesFromQ(double q, double hz);
double PeakingQFromOctaves(double octaves, double hz);

// Channel kinds that change a filter's limits and texts.
constexpr int CHANNEL_ORDINARY = 0;
constexpr int CHANNEL_SUBWOOFER = 5;
constexpr int CHANNEL_EFFECT = 6;

constexpr int CURVE_SIZE = FREQ_GRID_SIZE;   // 241
constexpr int POLYGON_SIZE = CURVE_SIZE + 2; // 243

class CFilter {
public:
    CFilter();
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;

    // The link state that decides whether an edit is pending, and the system items holding the
    // subwoofer ceiling: those of the processor the owning channel edits. Until bound nothing
    // is pending and there is no ceiling.
    void BindTo(const LinkState& link, const SystemItems& system) {
        m_pLink = &link;
        m_pSystem = &system;
    }

    // --- Setters (each recomputes the curve unless noted) --------------------------------
    // EQ band: store. Crossover: store, move the frequency fader when fromUser, derive the
    // parked state. Pending when fromUser.
    void SetFrequency(int hz, bool fromUser);
    // Gain := (step - 300) / 10 with the step clamped to 0..450; a gain of 0.0 switches the
    // band off. Pending.
    void SetGainIndex(int step);
    // Bandwidth := 0.05 + 0.01 step with the step clamped to 0..295; moves the bandwidth fader.
    // Pending.
    void SetBandwidthIndex(int step);
    void SetSlope(int slope, bool fromUser);
    void SetFamily(int family, bool fromUser);
    // Low shelves above 2000 Hz and high shelves below 2000 Hz move to 2000 Hz. Pending.
    void SetType(int type);
    // Nothing when unchanged or when the gain is 0.0. Pending otherwise.
    void SetBandOff(bool off);
    // Parking moves a high-pass to 20 Hz and a low-pass to its end frequency. Pending.
    void SetCrossoverOff(bool off);
    void SetPending(bool pending);
    // Keeps the pending state as bit `group` of `groups` (the owning channel's dirty groups, so
    // a band or crossover is pending exactly when the group its record travels in is dirty);
    // nullptr gives the filter a bit of its own again.
    void KeepPendingIn(std::uint32_t* groups, int group);
    // Several setters in a row (loading a record) compute the curve once, at EndBatch, instead
    // of once per setter. Batches nest.
    void BeginBatch();
    void EndBatch();
    bool IsPending() const { return (*m_pDirty >> m_nDirtyGroup) & 1u; }

    // Plain stores, no recompute.
    void SetEqBand(bool eqBand) { m_bIsEqBand = eqBand; }
    void SetShortSlopeSet(bool shortSet) { m_bShortSlopeSet = shortSet; }
    void SetBandNumber(int n) { m_nBandNumber = n; }
    void SetChannelKind(int kind) { m_nChannelKind = kind; }

    // The panel's faders for this band; not owned, any may be null.
    void AttachControls(CFilterFader* freqFader, CFilterFader* gainFader, CFilterFader* bandwidthFader);

    // Copies type, gain, off state, bandwidth, family, slope and frequency; a subwoofer crossover
    // takes the frequency only when the ceiling is on and the other frequency is above it, and
    // then takes the ceiling. Marks nothing pending.
    void CopyFrom(const CFilter& other);

    // --- Getters --------------------------------------------------------------------------
    int GetFrequency() const { return m_nFreq; }
    int GetType() const { return m_nType; }
    int GetFamily() const { return m_nFamily; }
    int GetSlope() const { return m_nSlope; }
    int GetBandNumber() const { return m_nBandNumber; }
    int GetChannelKind() const { return m_nChannelKind; }
    std::uint8_t GetTypeByte() const { return static_cast<std::uint8_t>(m_nType & 0xFF); }
    std::uint8_t GetSlopeByte() const { return static_cast<std::uint8_t>(m_nSlope & 0xFF); }
    double GetGain() const { return m_dGain; }
    double GetBandwidth() const { return m_dBandwidth; }
    int GetGainIndex() const; // 300 when off
    int GetBandwidthIndex() const;
    bool IsOff() const { return m_bOff; }
    bool IsCrossoverOff() const { return m_bCrossoverOff; }
    bool IsEqBand() const { return m_bIsEqBand; }
    bool IsShortSlopeSet() const { return m_bShortSlopeSet; }
    bool IsHighPass() const { return m_nType == FILTER_HIGH_PASS; }
    bool IsLowPass() const { return m_nType == FILTER_LOW_PASS; }
    // Where a crossover of this type is parked: 20 Hz (high-pass), 500 Hz (subwoofer low-pass),
    // else 20000 Hz.
    int EndFrequency() const;

    // --- Response -------------------------------------------------------------------------
    // Fills m_Curve (dB at FreqGrid[i]) and the y of polygon points 1..241. Allocation-free.
    void ComputeResponse();
    const double* GetCurve() const { return m_Curve; }
    double CurveAt(int i) const { return m_Curve[i]; }

    // --- Texts (language by g_bChinese) ----------------------------------------------------
    std::string FrequencyText() const;  // "%dHz"
    std::string GainText() const;       // "--" for a crossover, "0.0dB" when off, "%0.1fdB"
    std::string BandwidthText() const;  // "%0.2fOct"
    std::string QText() const;          // "%0.3f" of QTable[GetBandwidthIndex()]
    std::string FamilyText() const;     // "--" on the effect channel
    std::string ShelfSlopeText() const; // "6dB/Oct", "12dB/Oct"
    std::string SlopeText() const;      // full or short slope set
    std::string TypeText() const;       // "PEQ", "Lo_Shf", "Hi_Shf"

    // --- Graph geometry (window pixels) -----------------------------------------------------
    // Stores the plot size, sets the polygon's x and end points, recomputes. Only the rectangle's
    // size is used: the plot always sits at the same corner of the graph window (PlotMapping).
    void SetGraphSize(const GraphRect& plot);
    const PlotMapping& Plot() const { return m_Plot; }
    int GetGraphWidth() const { return m_Plot.width; }
    int GetGraphHeight() const { return m_Plot.height; }
    // The handle, label and markers for the current values (EQ band or crossover), placed when
    // asked so they always follow the band.
    BandPlacement Placement() const;
    GraphRect HandleRect() const { return Placement().handle; }
    GraphRect LeftMarkerRect() const { return Placement().leftMarker; }
    GraphRect RightMarkerRect() const { return Placement().rightMarker; }
    GraphRect LabelRect() const { return Placement().label; }
    // "1000Hz 0.30Oct 3.0dB" (peaking), "1000Hz 3.0dB" (shelves), "120HZ " (crossovers).
    std::string LabelText() const;
    // The number written in the handle: "H", "L" for the crossovers, else index + 1.
    std::string HandleNumberText(int index) const;
    // The band's curve as a closed polygon: point 0 = (35, y(0)), points 1..241 on the curve,
    // point 242 = (W + 35, y(0)).
    const GraphPoint* Points() const { return m_Points; }

    bool HitHandle(int px, int py) const { return HandleRect().Contains(px, py); }
    bool HitLeftMarker(int px, int py) const { return LeftMarkerRect().Contains(px, py); }
    bool HitRightMarker(int px, int py) const { return RightMarkerRect().Contains(px, py); }

    // --- Dragging (the graph controller decides what is dragged and where it was grabbed) ---
    // EQ handle drag (types 0..2): the handle's centre to (cx, cy); frequency and gain from that
    // position, limited to 20..20000 Hz and -30..+15 dB. Returns whether something changed
    // (always at the top edge). Crossovers report no change.
    bool DragHandle(int cx, int cy);
    // Bandwidth marker drag (peaking bands): the bandwidth from the pointer's frequency,
    // limited to 0.05..3.00 octaves and quantised. Always reports a change.
    bool DragBandwidth(int px, bool rightMarker);
    // Crossover drag of the handle's centre to x = cx; otherFrequency is that of the channel's
    // opposite crossover. Applies the channel's limits. Returns whether the frequency changed.
    bool DragCrossover(int cx, int otherFrequency);

private:
    // Recomputes the curve now, or at the end of the running batch.
    void Recompute();
    void MarkPending();
    void UpdateCrossoverOff();
    void FlatCurve();
    void ComputePeaking();
    void ComputeShelf();
    void ComputeCrossover();
    void UpdatePointsY();

    double m_Curve[CURVE_SIZE];

    const LinkState* m_pLink;
    const SystemItems* m_pSystem;
    CFilterFader* m_pFreqFader = nullptr;
    CFilterFader* m_pGainFader = nullptr;
    CFilterFader* m_pBandwidthFader = nullptr;

    int m_nType = FILTER_PEQ;
    int m_nFreq = 1000;
    int m_nChannelKind = CHANNEL_ORDINARY;
    double m_dGain = 0.0;
    bool m_bOff = true;
    bool m_bCrossoverOff = true;
    double m_dBandwidth = 0.3;
    int m_nFamily = FAMILY_LINKWITZ_RILEY;
    int m_nSlope = 0;
    int m_nBandNumber = 0;
    bool m_bIsEqBand = true;
    std::uint32_t m_ownDirty = 0;
    std::uint32_t* m_pDirty = &m_ownDirty;
    int m_nDirtyGroup = 0;
    int m_nBatchDepth = 0;
    bool m_bRecomputeDue = false;
    bool m_bShortSlopeSet = false;

    PlotMapping m_Plot;
    GraphPoint m_Points[POLYGON_SIZE];
};
