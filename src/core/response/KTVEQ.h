// The ordered filter set of one channel: its peaking bands, then the high-pass, then the
// low-pass. Builds the channel's default bands, moves bands to and from the 8-byte band records
// of the parameter image, and sums the band curves into the channel's curve.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/response/BandRecord.h"
#include "core/response/Filter.h"
#include "core/response/GraphScale.h"

// The default band sets.
enum class EqSetKind {
    Mic,       // 9 bands, Butterworth crossovers, short slope set
    Music,     // as the microphone
    Effect,    // 3 bands, Linkwitz-Riley crossovers, short slope set, channel kind 6
    Output,    // 7 bands, Linkwitz-Riley crossovers, full slope set
    Subwoofer, // 7 low bands, low-pass at 100 Hz, crossovers of channel kind 5
};

class CKTVEQ {
public:
    CKTVEQ() = default;
    explicit CKTVEQ(EqSetKind kind) { BuildBands(kind); }
    CKTVEQ(const CKTVEQ&) = delete;
    CKTVEQ& operator=(const CKTVEQ&) = delete;

    // Binds every band, now and after a rebuild, to the owning channel's link state and system
    // items (see CFilter::BindTo).
    void BindTo(const LinkState& link, const SystemItems& system);
    // Keeps the pending state of every band, now and after a rebuild, in the owning channel's
    // dirty groups: peaking band i in group i, both crossovers in crossoverGroup.
    void KeepPendingIn(std::uint32_t* groups, int crossoverGroup);

    // Replaces the set with the channel kind's default bands.
    void BuildBands(EqSetKind kind);

    int GetSize() const { return static_cast<int>(m_Bands.size()); }
    int GetPeqCount() const { return GetSize() >= 2 ? GetSize() - 2 : 0; }
    bool IsValidIndex(int i) const { return i >= 0 && i < GetSize(); }
    // Element i. An index outside the set gives the nearest element (the first or last), and an
    // empty set a shared inert filter, so a stray index never reads or writes out of bounds.
    CFilter& GetBand(int i);
    const CFilter& GetBand(int i) const;
    CFilter& HighPass() { return GetBand(GetSize() - 2); }
    CFilter& LowPass() { return GetBand(GetSize() - 1); }
    const CFilter& HighPass() const { return GetBand(GetSize() - 2); }
    const CFilter& LowPass() const { return GetBand(GetSize() - 1); }

    // Stores the plot size, sets the x of the summed points and hands the size to every band.
    void SetGraphSize(const GraphRect& plot);
    int GetGraphWidth() const { return m_nGraphWidth; }
    int GetGraphHeight() const { return m_nGraphHeight; }
    // Sums the band curves (dB) at every grid point into m_Points / m_PointsF (window pixels).
    // Allocation-free.
    void SumCurve();
    const GraphPoint* Points() const { return m_Points; }
    const GraphPointF* PointsF() const { return m_PointsF; }
    // The summed level in dB at grid point i of the last SumCurve.
    double SumAt(int i) const { return m_Sum[i]; }

    // Copies every band from the other set: peaking bands by index (those beyond the other's
    // count are left alone), high-pass from high-pass, low-pass from low-pass.
    void CopyFrom(const CKTVEQ& other);

    // The band record of band i.
    const BandRecord& EncodeBand(int i);
    void EncodeBand(int i, std::uint8_t* out);
    // Applies a band record (8 bytes) to band i; never leaves the band pending.
    void DecodeBand(const std::uint8_t* record, int i);
    void DecodeBand(const BandRecord& record, int i);

    // The first band whose handle contains the pointer, or -1.
    int HitTest(int px, int py) const;

private:
    std::vector<std::unique_ptr<CFilter>> m_Bands;
    const LinkState* m_pLink = nullptr; // nullptr: the bands stay unbound
    const SystemItems* m_pSystem = nullptr;
    std::uint32_t* m_pDirtyGroups = nullptr; // nullptr: each band keeps its own flag
    int m_nCrossoverGroup = 0;
    GraphPoint m_Points[CURVE_SIZE];
    GraphPointF m_PointsF[CURVE_SIZE];
    double m_Sum[CURVE_SIZE] = {};
    int m_nGraphHeight = 0;
    int m_nGraphWidth = 0;
    BandRecord m_Record;
};
