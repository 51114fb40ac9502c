/*
 * Models one EQ band or crossover of a channel: its values, their texts, its magnitude response on
 * a fixed frequency grid and its handle on the response plot. Setters store a value, then
 * recompute the curve through Recompute, which is put off while a BeginBatch/EndBatch pair is
 * open. For user edits they also set or clear the filter's bit in a pending-groups word, depending
 * on the link state. ComputeResponse chooses peaking, shelf or crossover second-order sections,
 * sums their dB levels per grid point into m_Curve, and UpdatePointsY maps those to polygon y
 * values; the polygon's x values come only from SetGraphSize.
 */
#include "core/response/Filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/model/DataDefine.h"
#include "core/model/FieldTable.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/response/FilterFader.h"

namespace {

// Grid frequencies become angles at this rate when GridTrig is filled.
constexpr double kSampleRate = 96000.0;
constexpr double kTwoPi = 6.2831852;      // the device's constant, not full-precision 2 pi
constexpr double kW0PerHz = 6.544985e-05; // 2 pi / 96000 as the device rounds it
constexpr double kLn2 = 0.69314718;
constexpr double kZeroLead = 1e-10; // replaces a zero leading coefficient

// A section's level is held to +-1000 dB: a zero or infinite gain (only possible from foreign
// frequencies) must not turn into -inf or NaN and poison the summed curve.
constexpr double kDbLimit = 1000.0;
// The limits match the dB cap exactly: a power ratio of 1e100 is 20 log10 of 1e50, which is 1000
// dB.
constexpr double kRatioMin = 1e-100;
constexpr double kRatioMax = 1e100;

// cos w and sin w at every grid point, w = 6.2831852 f / 96000.
struct GridTrig {
    double c[CURVE_SIZE];
    double s[CURVE_SIZE];
    // Filled once, on the first call to Trig(); every response computation then reads these tables
    // instead of calling cos and sin per point.
    GridTrig() {
        for (int i = 0; i < CURVE_SIZE; ++i) {
            const double w = kTwoPi * FreqGrid[i] / kSampleRate;
            c[i] = std::cos(w);
            s[i] = std::sin(w);
        }
    }
};

const GridTrig& Trig() {
    // A function-local static, so it is built on first use, and by the language's rules the first
    // use is thread-safe.
    static const GridTrig trig;
    return trig;
}

// One second-order section, normalised so that the leading denominator coefficient is 1.
struct Section {
    double A1 = 0.0, A2 = 0.0, B0 = 1.0, B1 = 0.0, B2 = 0.0;
    // unity marks a section that was never Set. ComputeCrossover skips such sections, and Db on
    // one gives 0 dB anyway: with B0 = 1 and all else 0, numerator and denominator are equal.
    bool unity = true;

    void Set(double a0, double a1, double a2, double b0, double b1, double b2) {
        // A zero a0 would divide by zero; 1e-10 instead gives huge but finite coefficients, and Db
        // caps their result.
        if (a0 == 0.0) a0 = kZeroLead;
        A1 = a1 / a0;
        A2 = a2 / a0;
        B0 = b0 / a0;
        B1 = b1 / a0;
        B2 = b2 / a0;
        unity = false;
    }

    // Evaluates |H| at z = e^{jw}, with numerator and denominator both multiplied by z (a factor
    // of magnitude 1). The denominator becomes z + A1 + A2/z, whose real part is c + A1 + A2 c and
    // imaginary part s - A2 s.
    double Db(double c, double s) const {
        const double dr = c + A1 + A2 * c;
        const double di = s - A2 * s;
        const double nr = B0 * c + B1 + B2 * c;
        const double ni = B0 * s - B2 * s;
        const double ratio = (nr * nr + ni * ni) / (dr * dr + di * di);
        if (!(ratio >= kRatioMin)) return -kDbLimit; // also NaN
        if (ratio > kRatioMax) return kDbLimit;
        // 20 log10 of the amplitude ratio: a power ratio of 4 gives about 6.02 dB.
        return 20.0 * std::log10(std::sqrt(ratio));
    }
};

// Section constants of the high-pass (all families) and of the Linkwitz-Riley and Butterworth
// low-pass, by slope row and family (0 Linkwitz-Riley, 1 Bessel, 2 Butterworth). The divisor is
// the Bessel high-pass frequency divisor.
struct XoverRow {
    // Up to four alpha factors, one per cascaded section; a 0 leaves that section out.
    double k[4];
    double besselDivisor;
};

// Indexed by slope row, taken after the short-set remap, and by family.
const XoverRow kXover[SLOPE_ROWS][3] = {
    {{{1.0, 0, 0, 0}, 1.0}, {{0.70422535, 0, 0, 0}, 1.2683112435}, {{0.70422535, 0, 0, 0}, 1.0}},
    {{{1.0, 0.70422535211, 0, 0}, 1.0}, {{0.756, 0.72463768, 0, 0}, 1.2854981442}, {{1.0, 0.5, 0, 0}, 1.0}},
    {{{0.70422535211, 0.70422535211, 0, 0}, 1.0},
     {{0.96153846, 0.61728395, 0, 0}, 1.5006420029},
     {{0.92592593, 0.38167939, 0, 0}, 1.0}},
    {{{0.92592592593, 0.373134315, 0.92592592593, 0.373134315}, 1.0},
     {{0.98039216, 0.89285714, 0.70422535, 0.40650406}, 1.679120141},
     {{0.98039126, 0.83333333, 0.55555556, 0.1953125}, 1.0}},
    {{{1.0, 0.453134315, 0.92592592593, 0.453134315}, 1.0},
     {{0.5937, 0.943396226415, 0.757575757576, 0.4424778761}, 1.5554981442},
     {{1.0, 0.90909090909, 0.625, 0.2222222222}, 1.0}},
    {{{1.0, 0.62, 0.62, 0}, 1.0},
     {{0.6656, 0.8928571428, 0.54347826, 0}, 1.3854981442},
     {{1.0, 0.8064616129, 0.3086417953, 0}, 1.0}},
    {{{1.0, 0.5, 0.5, 0}, 1.0},
     {{0.980392156, 0.819672131, 0.490196, 0}, 1.5554981442},
     {{0.96153846, 0.70422535211, 0.2590673575, 0}, 1.0}},
};
// The one place where the Butterworth low-pass differs from the high-pass.
constexpr double kButterworth48LowPassK0 = 0.98039216;

struct BesselLowPassRow {
    // Per-section coefficients of the Bessel low-pass, p multiplying t and q added to t²; a p of 0
    // leaves the section out.
    double p[4];
    double q[4];
    double divisor;
};

const BesselLowPassRow kBesselLowPass[SLOPE_ROWS] = {
    {{1.0, 0, 0, 0}, {0.3333333333, 0, 0, 0}, 1.3616541287},
    {{0.5693712514, 0.430628846, 0, 0}, {0.154812441, 0, 0, 0}, 1.75567236868},
    {{0.369, 0.6278294896, 0, 0}, {0.087858766, 0.109408, 0, 0}, 2.1139176749},
    {{0.117235677, 0.226516664, 0.3067559, 0.3494916166},
     {0.02064747, 0.0259273886, 0.0294683265, 0.031272257},
     3.17961723751},
    {{0.5937, 1.0944, 0.8304, 0.4332}, {0, 0.3395, 0.3011, 0.2381}, 1.0},
    {{0.6656, 1.1402, 0.6216, 0}, {0, 0.4128, 0.3245, 0}, 1.0},
    {{1.2217, 0.9686, 0.5131, 0}, {0.3887, 0.3505, 0.2756, 0}, 1.0},
};

} // namespace

// Converts a Q into the octave bandwidth that ComputePeaking's alpha uses, corrected by sin w0 /
// w0; PeakingQFromOctaves is its exact inverse. At low frequencies the correction is near 1, so a
// Q of about 1.414 gives one octave.
double PeakingOctavesFromQ(double q, double hz) {
    const double w0 = hz * kW0PerHz;
    return std::asinh(1.0 / (2.0 * q)) / kLn2 * std::sin(w0) / w0;
}

double PeakingQFromOctaves(double octaves, double hz) {
    const double w0 = hz * kW0PerHz;
    return 1.0 / (2.0 * std::sinh(kLn2 * octaves * w0 / std::sin(w0)));
}

// The curve starts flat, 0 dB at every grid point.
CFilter::CFilter() : m_pLink(nullptr), m_pSystem(nullptr) { std::fill(std::begin(m_Curve), std::end(m_Curve), 0.0); }

// ---------------------------------------------------------------------------------------------
// Setters

void CFilter::MarkPending() { SetPending(m_pLink && m_pLink->linked != 0); }

// MarkPending sets the bit when the link state says linked; with no link state, or when unlinked,
// it clears it. Each filter owns one bit of the 32-bit word, so its group must be below 32.
void CFilter::SetPending(bool pending) {
    const std::uint32_t bit = 1u << m_nDirtyGroup;
    *m_pDirty = pending ? *m_pDirty | bit : *m_pDirty & ~bit;
}

void CFilter::KeepPendingIn(std::uint32_t* groups, int group) {
    // Without a shared word the filter writes to its own m_ownDirty at bit 0, so a filter given no
    // groups still has somewhere to write.
    m_pDirty = groups ? groups : &m_ownDirty;
    m_nDirtyGroup = groups ? group : 0;
}

// The frequency at which a crossover counts as parked: the bottom of the range for a high-pass,
// the subwoofer's low-pass end for a subwoofer low-pass, otherwise the top.
int CFilter::EndFrequency() const {
    if (m_nType == FILTER_HIGH_PASS) return FREQ_MIN;
    return m_nChannelKind == CHANNEL_SUBWOOFER ? SUBWOOFER_LOW_PASS_END : FREQ_MAX;
}

void CFilter::UpdateCrossoverOff() {
    // EQ types leave m_bCrossoverOff untouched.
    if (m_nType == FILTER_HIGH_PASS || m_nType == FILTER_LOW_PASS) m_bCrossoverOff = m_nFreq == EndFrequency();
}

void CFilter::Recompute() {
    // Outside a batch the curve follows each edit at once; inside one, the work waits for the
    // matching EndBatch.
    if (m_nBatchDepth == 0) ComputeResponse();
    else m_bRecomputeDue = true;
}

void CFilter::BeginBatch() { ++m_nBatchDepth; }

void CFilter::EndBatch() {
    // Nested batches recompute only when the outermost one ends, and only if some edit asked for
    // it. An EndBatch with no batch open does nothing.
    if (m_nBatchDepth > 0 && --m_nBatchDepth == 0 && m_bRecomputeDue) {
        m_bRecomputeDue = false;
        ComputeResponse();
    }
}

void CFilter::SetFrequency(int hz, bool fromUser) {
    m_nFreq = hz;
    // For a crossover, a user edit moves the frequency fader and re-derives the parked state; an
    // EQ band only stores the value.
    if (!m_bIsEqBand) {
        if (fromUser && m_pFreqFader) m_pFreqFader->SetFrequency(hz);
        UpdateCrossoverOff();
    }
    Recompute();
    // Values loaded from data (fromUser false) recompute the curve but leave the pending bit
    // alone.
    if (fromUser) MarkPending();
}

void CFilter::SetGainIndex(int step) {
    // The step is clamped before conversion, so any int is taken; a step that maps to 0 dB also
    // marks the band off.
    m_dGain = GainDbFromIndex(ClampGainIndex(step));
    m_bOff = m_dGain == 0.0;
    Recompute();
    MarkPending();
}

void CFilter::SetBandwidthIndex(int step) {
    step = ClampBandwidthIndex(step);
    // The fader gets the clamped step, so an out-of-range step also pulls the fader back into
    // range.
    if (m_pBandwidthFader) m_pBandwidthFader->SetPos(step);
    m_dBandwidth = BandwidthFromIndex(step);
    Recompute();
    MarkPending();
}

void CFilter::SetSlope(int slope, bool fromUser) {
    m_nSlope = slope;
    Recompute();
    if (fromUser) MarkPending();
}

void CFilter::SetFamily(int family, bool fromUser) {
    m_nFamily = family;
    Recompute();
    if (fromUser) MarkPending();
}

void CFilter::SetType(int type) {
    m_nType = type;
    // A change of type may move the frequency through KeepShelfSide; the frequency fader is not
    // moved here.
    m_nFreq = KeepShelfSide(type, m_nFreq);
    Recompute();
    MarkPending();
}

void CFilter::SetBandOff(bool off) {
    // Nothing happens when the state is unchanged or the gain is 0 dB, which is already off: no
    // recompute and no pending bit.
    if (m_bOff == off || m_dGain == 0.0) return;
    m_bOff = off;
    Recompute();
    MarkPending();
}

void CFilter::SetCrossoverOff(bool off) {
    m_bCrossoverOff = off;
    // Turning off parks the frequency at its end. Turning on leaves the frequency where it is, so
    // a high-pass parked at FREQ_MIN still draws flat until its frequency moves.
    if (off) {
        if (m_nType == FILTER_HIGH_PASS) m_nFreq = FREQ_MIN;
        else if (m_nType == FILTER_LOW_PASS) m_nFreq = EndFrequency();
    }
    Recompute();
    MarkPending();
}

void CFilter::AttachControls(CFilterFader* freqFader, CFilterFader* gainFader, CFilterFader* bandwidthFader) {
    m_pFreqFader = freqFader;
    m_pGainFader = gainFader;
    m_pBandwidthFader = bandwidthFader;
}

void CFilter::CopyFrom(const CFilter& other) {
    m_nType = other.m_nType;
    m_dGain = other.m_dGain;
    m_bOff = other.m_bOff;
    m_dBandwidth = other.m_dBandwidth;
    m_nFamily = other.m_nFamily;
    m_nSlope = other.m_nSlope;
    // Every value but the frequency is copied as it is.
    if (m_nChannelKind == CHANNEL_SUBWOOFER) {
        // The subwoofer keeps its own crossover frequencies unless the ceiling forces them down.
        if (m_pSystem && m_pSystem->swCeilingOn && other.m_nFreq > m_pSystem->swCeilingHz)
            m_nFreq = m_pSystem->swCeilingHz;
    } else {
        m_nFreq = other.m_nFreq;
    }
    // The parked state follows the frequency, so a copied crossover reports it truthfully.
    if (!m_bIsEqBand) UpdateCrossoverOff();
    // Computes at once, even inside a batch, and sets no pending bit.
    ComputeResponse();
}

// An off band reports the zero step, whatever gain it stores.
int CFilter::GetGainIndex() const { return m_bOff ? GAIN_STEP_ZERO : GainIndexFromDb(m_dGain); }

int CFilter::GetBandwidthIndex() const { return BandwidthIndexFromOctaves(m_dBandwidth); }

// ---------------------------------------------------------------------------------------------
// Response

void CFilter::ComputeResponse() {
    // Peaking and shelf bands that are off draw flat; a high-pass at FREQ_MIN and a low-pass at
    // FREQ_MAX draw flat without building any section.
    switch (m_nType) {
    case FILTER_PEQ:
        if (m_bOff) FlatCurve();
        else ComputePeaking();
        break;
    case FILTER_LOW_SHELF:
    case FILTER_HIGH_SHELF:
        if (m_bOff) FlatCurve();
        else ComputeShelf();
        break;
    case FILTER_HIGH_PASS:
        if (m_nFreq == FREQ_MIN) FlatCurve();
        else ComputeCrossover();
        break;
    case FILTER_LOW_PASS:
        if (m_nFreq == FREQ_MAX) FlatCurve();
        else ComputeCrossover();
        break;
    default: break; // an unknown type keeps its curve
    }
    // Runs whatever the type, so the polygon's y values always follow m_Curve.
    UpdatePointsY();
}

void CFilter::FlatCurve() { std::fill(std::begin(m_Curve), std::end(m_Curve), 0.0); }

void CFilter::UpdatePointsY() {
    // Point 0 and the last point are the 0 dB corners that SetGraphSize placed; the curve fills
    // points 1..CURVE_SIZE.
    for (int i = 0; i < CURVE_SIZE; ++i) m_Points[i + 1].y = m_Plot.Y(m_Curve[i]);
}

void CFilter::ComputePeaking() {
    // The drawn peak sits on the nearest grid point; the processor gets the exact frequency.
    const double f0 = FreqGrid[NearestGridIndex(m_nFreq)];
    const double w0 = f0 * kW0PerHz;
    // At the centre the section's amplitude is a²: +6 dB gives a = 10^(6/40) ≈ 1.413, and a² ≈ 2,
    // which is +6 dB.
    const double a = std::pow(10.0, m_dGain / 40.0);
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    // The same relation as PeakingOctavesFromQ: at low frequencies one octave gives alpha ≈ sin w0
    // · sinh(0.693) ≈ 0.75 sin w0.
    const double alpha = s * std::sinh(kLn2 * m_dBandwidth * w0 / s);
    Section sec;
    sec.Set(1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a, 1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a);
    const GridTrig& t = Trig();
    for (int i = 0; i < CURVE_SIZE; ++i) m_Curve[i] = sec.Db(t.c[i], t.s[i]);
}

void CFilter::ComputeShelf() {
    // A slope other than 12 dB/Oct (foreign data included) is taken as 6 dB/Oct.
    const bool steep = m_nSlope == 1;
    const bool low = m_nType == FILTER_LOW_SHELF;
    double factor;
    // The section is designed at the set frequency times this factor: a 6 dB/Oct low shelf at 1000
    // Hz is designed at 2000 Hz, a 6 dB/Oct high shelf at about 455 Hz.
    if (low) factor = steep ? 1.2727272727 : 2.0;
    else factor = steep ? 0.76923076923 : 0.4545454546;
    const double shelfS = steep ? 1.3 : 0.5;

    Section sec;
    // At 0 dB the section stays unset, and its Db is 0 at every point, so the curve comes out
    // flat.
    if (m_dGain != 0.0) {
        const double w0 = m_nFreq * factor * kW0PerHz;
        const double a = std::pow(10.0, m_dGain / 40.0);
        const double c = std::cos(w0);
        const double alpha = std::sqrt((1.0 / a + a) * (1.0 / shelfS - 1.0) + 2.0) * std::sin(w0) / 2.0;
        const double beta = 2.0 * std::sqrt(a) * alpha;
        if (low) {
            sec.Set((a + 1) + (a - 1) * c + beta, -2.0 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - beta,
                    a * ((a + 1) - (a - 1) * c + beta), 2.0 * a * ((a - 1) - (a + 1) * c),
                    a * ((a + 1) - (a - 1) * c - beta));
        } else {
            sec.Set((a + 1) - (a - 1) * c + beta, 2.0 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta,
                    a * ((a + 1) + (a - 1) * c + beta), -2.0 * a * ((a - 1) + (a + 1) * c),
                    a * ((a + 1) + (a - 1) * c - beta));
        }
    }
    const GridTrig& t = Trig();
    for (int i = 0; i < CURVE_SIZE; ++i) m_Curve[i] = sec.Db(t.c[i], t.s[i]);
}

void CFilter::ComputeCrossover() {
    const bool hp = m_nType == FILTER_HIGH_PASS;
    int s = m_nSlope;
    if (m_bShortSlopeSet && s == 1) s = 2; // the short set's "24dB/Oct"
    // A slope row or family beyond the tables (foreign data) draws as no filter at all.
    if (s < 0 || s >= SLOPE_ROWS || m_nFamily < FAMILY_LINKWITZ_RILEY || m_nFamily > FAMILY_BUTTERWORTH) {
        FlatCurve();
        return;
    }
    const bool bessel = m_nFamily == FAMILY_BESSEL;
    double fc = m_nFreq;
    // Bessel sections are designed at the set frequency divided by the row's divisor, taken from
    // kXover for a high-pass and from kBesselLowPass for a low-pass: a slope-row-0 Bessel
    // high-pass at 1000 Hz is designed at about 788 Hz. Other families use the frequency
    // unchanged.
    if (bessel) fc /= hp ? kXover[s][FAMILY_BESSEL].besselDivisor : kBesselLowPass[s].divisor;
    const double w0 = fc * kW0PerHz;
    const double c = std::cos(w0);
    const double sn = std::sin(w0);
    // t is used by the first-order sections and by the Bessel low-pass form.
    const double t = std::tan(w0 * 0.5);

    Section sec[4];
    // The high-pass of every family and the Linkwitz-Riley and Butterworth low-pass share one
    // second-order form scaled by k; only the Bessel low-pass uses its own table.
    if (hp || !bessel) {
        double k[4];
        std::copy(std::begin(kXover[s][m_nFamily].k), std::end(kXover[s][m_nFamily].k), k);
        if (!hp && s == SLOPE_48 && m_nFamily == FAMILY_BUTTERWORTH) k[0] = kButterworth48LowPassK0;
        // These numerators give a level of 1 in the pass band. For a low-pass at w = 0 the
        // numerator sum 4 b0 = 2(1 - c) equals the denominator sum (1 + alpha) - 2c + (1 - alpha).
        const double b0 = hp ? (1.0 + c) * 0.5 : (1.0 - c) * 0.5;
        const double b1 = hp ? -2.0 * b0 : 2.0 * b0;
        for (int j = 0; j < 4; ++j) {
            if (k[j] == 0.0) continue;
            const double alpha = sn * k[j];
            sec[j].Set(1.0 + alpha, -2.0 * c, 1.0 - alpha, b0, b1, b0);
        }
        // For slope rows 1, 4 and 5 the first section becomes a first-order one (a2 and b2 zero),
        // so the total order is odd: row 1 gives one first-order and one second-order section.
        if (s == 1 || s == 4 || s == 5) {
            if (hp) sec[0].Set(k[0] * t + 1.0, k[0] * t - 1.0, 0.0, 1.0, -1.0, 0.0);
            else sec[0].Set(t + k[0], t - k[0], 0.0, t, t, 0.0);
        }
    } else {
        const BesselLowPassRow& row = kBesselLowPass[s];
        const double t2 = t * t;
        for (int j = 0; j < 4; ++j) {
            const double p = row.p[j];
            const double q = row.q[j];
            if (p == 0.0) continue;
            // The numerator t², 2t², t² is zero at the Nyquist frequency; p and q shape only the
            // denominator.
            sec[j].Set(p * t + t2 + q, 2.0 * t2 - 2.0 * q, t2 - p * t + q, t2, 2.0 * t2, t2);
        }
    }

    const GridTrig& trig = Trig();
    for (int i = 0; i < CURVE_SIZE; ++i) {
        double sum = 0.0;
        // The sections are in cascade, so their levels in dB add; unset sections are skipped.
        for (const Section& one : sec)
            if (!one.unity) sum += one.Db(trig.c[i], trig.s[i]);
        m_Curve[i] = sum;
    }
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string CFilter::FrequencyText() const { return FormatValue("%dHz", m_nFreq); }

std::string CFilter::GainText() const {
    // Crossovers have no gain, so they show "--".
    if (!m_bIsEqBand) return "--";
    if (m_bOff) return "0.0dB";
    return FormatValue("%0.1fdB", m_dGain);
}

std::string CFilter::BandwidthText() const { return FormatValue("%0.2fOct", m_dBandwidth); }

// The Q comes from the bandwidth's step rather than the stored octaves, so bandwidths that round
// to the same step show the same Q.
std::string CFilter::QText() const { return FormatValue("%0.3f", QFromBandwidthIndex(GetBandwidthIndex())); }

std::string CFilter::FamilyText() const {
    if (m_nChannelKind == CHANNEL_EFFECT) return "--";
    return ChoiceText(Choices::FAMILY, m_nFamily);
}

std::string CFilter::ShelfSlopeText() const { return ChoiceText(Choices::SHELF_SLOPE, m_nSlope); }

std::string CFilter::SlopeText() const {
    return ChoiceText(m_bShortSlopeSet ? ChoiceList(Choices::SHORT_SLOPE) : ChoiceList(Choices::FULL_SLOPE), m_nSlope);
}

std::string CFilter::TypeText() const { return ChoiceBrief(Choices::BAND_TYPE, m_nType); }

std::string CFilter::LabelText() const {
    // A crossover's label is its frequency alone, with an upper-case HZ and a trailing blank.
    if (!m_bIsEqBand) return FormatValue("%d", m_nFreq) + "HZ ";
    const std::string gain = m_bOff ? std::string("0.0") : FormatValue("%.1f", m_dGain);
    if (m_nType == FILTER_PEQ)
        return FormatValue("%d", m_nFreq) + "Hz " + FormatValue("%.2f", m_dBandwidth) + "Oct " + gain + "dB";
    return FormatValue("%d", m_nFreq) + "Hz " + gain + "dB";
}

std::string CFilter::HandleNumberText(int index) const {
    // Crossover handles show a letter; EQ bands are numbered from 1, so index 0 shows 1.
    if (!m_bIsEqBand && m_nType == FILTER_HIGH_PASS) return "H";
    if (!m_bIsEqBand && m_nType == FILTER_LOW_PASS) return "L";
    return FormatValue("%d", index + 1);
}

// ---------------------------------------------------------------------------------------------
// Graph geometry

void CFilter::SetGraphSize(const GraphRect& plot) {
    m_Plot = PlotMapping::Of(plot);
    // The polygon is closed along the 0 dB line: its first and last points sit on that line at the
    // plot's left and right edges.
    const int y0 = m_Plot.Y(0.0);
    m_Points[0] = {m_Plot.Left(), y0};
    m_Points[POLYGON_SIZE - 1] = {m_Plot.Right(), y0};
    for (int i = 0; i < CURVE_SIZE; ++i) m_Points[i + 1].x = m_Plot.X(FreqGrid[i]);
    // The y values depend on the mapping too, so the curve is computed directly, even inside a
    // batch.
    ComputeResponse();
}

BandPlacement CFilter::Placement() const {
    if (!m_bIsEqBand) return PlaceCrossover(m_Plot, m_nFreq, m_nType == FILTER_HIGH_PASS);
    return PlaceEqBand(m_Plot, m_nFreq, m_bOff ? 0.0 : m_dGain, m_dBandwidth, m_nType == FILTER_PEQ);
}

// ---------------------------------------------------------------------------------------------
// Dragging

bool CFilter::DragHandle(int cx, int cy) {
    // Only EQ bands whose type lies in the range FILTER_PEQ..FILTER_HIGH_SHELF are dragged by the
    // handle.
    if (!m_bIsEqBand || m_nType < FILTER_PEQ || m_nType > FILTER_HIGH_SHELF) return false;
    // The handle's centre is held inside the plot.
    const int x = std::clamp(cx, m_Plot.Left(), m_Plot.Left() + std::max(m_Plot.width, 0));
    const int y = std::clamp(cy, m_Plot.Top(), m_Plot.Top() + std::max(m_Plot.height, 0));
    int freq = m_Plot.FrequencyAt(x);
    // The level is clamped to the gain range and turned into a step, so a drag that stays on the
    // same step and frequency reports nothing.
    const double level = std::clamp(m_Plot.LevelAt(y), GAIN_DB_MIN, GAIN_DB_MAX);
    const int step = ClampGainIndex(GainIndexFromDb(level));
    // At the top edge a drag always reports, so the user can push the gain to its ceiling.
    const bool changed = freq != m_nFreq || step != GetGainIndex() || y <= m_Plot.Top();
    if (!changed) return false;

    // For shelves, KeepShelfSide may move the frequency that is stored.
    m_nFreq = KeepShelfSide(m_nType, freq);
    m_dGain = GainDbFromIndex(step);
    m_bOff = m_dGain == 0.0;
    if (m_pGainFader) m_pGainFader->SetPos(step);
    if (m_pFreqFader) m_pFreqFader->SetFrequency(freq);
    // Computes directly rather than through Recompute, so a drag redraws even inside a batch.
    ComputeResponse();
    MarkPending();
    return true;
}

bool CFilter::DragBandwidth(int px, bool rightMarker) {
    if (!m_bIsEqBand || m_nType != FILTER_PEQ) return false;
    const double fx = m_Plot.FrequencyAt(px);
    // The marker's distance from the centre in octaves: a right marker at 2000 Hz on a band at
    // 1000 Hz gives 1. A marker dragged past the centre gives a negative value, which is raised to
    // the minimum.
    double bw = rightMarker ? std::log2(fx / m_nFreq) : std::log2(m_nFreq / fx);
    if (!(bw >= BW_OCT_MIN)) bw = BW_OCT_MIN; // also a NaN from a foreign frequency
    if (bw > BW_OCT_MAX) bw = BW_OCT_MAX;
    m_dBandwidth = bw;
    // Going through the step makes the stored bandwidth an exact step value; SetBandwidthIndex
    // also moves the fader and marks pending.
    SetBandwidthIndex(GetBandwidthIndex());
    return true;
}

bool CFilter::DragCrossover(int cx, int otherFrequency) {
    if (m_bIsEqBand || (m_nType != FILTER_HIGH_PASS && m_nType != FILTER_LOW_PASS)) return false;
    const bool hp = m_nType == FILTER_HIGH_PASS;
    // A high-pass dragged to or past the left edge parks at FREQ_MIN at once.
    if (cx <= m_Plot.Left() && hp) {
        SetFrequency(FREQ_MIN, true);
        return true;
    }
    // Past the right edge the frequency is read at the edge.
    const int wanted = m_Plot.FrequencyAt(std::min(cx, m_Plot.Right()));
    if (wanted == m_nFreq) return false;

    const int other = otherFrequency;
    const FrequencyLimits limits = CrossoverFrequencyLimits(m_nChannelKind, hp);
    int result;
    // other bounds the result. In the default case a high-pass never goes above it and a low-pass
    // never below it. On the subwoofer the limit's maxHz also caps the result, except for a
    // low-pass held at other. On the effect, with other 500 and a high-pass dragged to a wanted
    // frequency above 500 but below maxHz, the result stays at 500; once wanted reaches maxHz, the
    // result is maxHz.
    switch (m_nChannelKind) {
    case CHANNEL_SUBWOOFER:
        if (hp) result = std::min({wanted, other, limits.maxHz});
        else result = wanted < other ? other : std::min(wanted, limits.maxHz);
        break;
    case CHANNEL_EFFECT:
        if (hp) {
            if (other < wanted) result = wanted >= limits.maxHz ? limits.maxHz : other;
            else result = std::min(wanted, limits.maxHz);
        } else {
            if (wanted < other) result = wanted <= limits.minHz ? limits.minHz : other;
            else result = std::max(wanted, limits.minHz);
        }
        break;
    default:
        if (hp) result = std::min(wanted, other);
        else result = wanted < other ? other : wanted;
        break;
    }
    // Goes through SetFrequency as a user edit, so the fader moves, the parked state is re-derived
    // and the pending bit follows the link state.
    SetFrequency(result, true);
    return true;
}
