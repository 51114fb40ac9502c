/*
 * Fits a channel's free EQ bands to a measurement with a greedy optimiser. ComputeAutoEq builds
 * the residual that the free bands must correct and hands it to an Optimiser. The Optimiser places
 * bands one at a time, refines them and prunes them, keeping m_sum equal to the sum of the curves
 * stored per band. The caller then writes optimiser band j into the j-th free channel band, or
 * proposes nothing when the level-free RMS does not drop below the channel's current one.
 */
#include "core/tuning/AutoEq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/channels/ChannelModel.h"
#include "core/response/Filter.h"

namespace {

// Boosts cost headroom and fill what may be a cancellation: each dB² of boost is charged as this
// much squared deviation, enough to prefer a cut of equal effect.
constexpr double kBoostPenalty = 0.004;
// A band whose removal costs less than this (dB²) is left off.
constexpr double kKeepThreshold = 0.002;

// Whole hertz whose nearest grid point is k, or -1 when no whole frequency lands there (a few
// points below 30 Hz lie closer together than 1 Hz).
std::array<int, FREQ_GRID_SIZE> GridHzTable() {
    std::array<int, FREQ_GRID_SIZE> hz{};
    for (int k = 0; k < FREQ_GRID_SIZE; ++k) {
        hz[k] = -1;
        const int r = static_cast<int>(std::lround(FreqGrid[k]));
        // Only the rounded centre and its two neighbours are tried, so a point whose neighbours
        // all snap to other grid points keeps -1. Place and Refine skip such points because Curve
        // needs a whole frequency.
        for (int cand : {r, r - 1, r + 1}) {
            if (cand >= FREQ_MIN && cand <= FREQ_MAX && NearestGridIndex(cand) == k) {
                hz[k] = cand;
                break;
            }
        }
    }
    return hz;
}

// One optimiser band in the processor's steps: k indexes FreqGrid and must have a whole-hertz
// entry, g is a gain step (0.1 dB each, as CostWith reads it), and b is a bandwidth step.
struct Band {
    int k = 0; // grid index of the centre
    int g = GAIN_STEP_ZERO;
    int b = 25;
};

class Optimiser {
public:
    // The boost ceiling is in gain steps: maxBoostDb 6 gives GAIN_STEP_ZERO + 60, and never more
    // than GAIN_STEP_MAX. Each band gets its own CFilter and a zeroed curve, so the empty m_sum
    // matches them.
    Optimiser(const GridCurve& base, const GridRange& range, int bandCount, double maxBoostDb)
        : m_base(base), m_range(range),
          m_gainMax(std::min(GAIN_STEP_MAX, GAIN_STEP_ZERO + int(std::lround(maxBoostDb * 10)))), m_hz(GridHzTable()) {
        for (int j = 0; j < bandCount; ++j) {
            m_filters.push_back(std::make_unique<CFilter>());
            m_curves.emplace_back();
            m_curves.back().fill(0.0);
        }
        m_sum.fill(0.0);
    }

    // Places the bands one by one, refining all placed bands after each.
    void Run() {
        for (std::size_t j = 0; j < m_filters.size(); ++j) {
            // Place fails once nothing is worth a band, so m_placed can end shorter than the band
            // count. The new band is refined alone first, then jointly with all earlier ones,
            // whose best settings its arrival shifts.
            if (!Place(j)) break;
            Refine({j});
            std::vector<std::size_t> all;
            for (std::size_t i = 0; i < m_placed.size(); ++i) all.push_back(i);
            Refine(all);
        }
        Prune();
    }

    double Cost() const { return CostWith(m_sum); }
    const std::vector<Band>& Placed() const { return m_placed; }
    const std::vector<bool>& Kept() const { return m_kept; }
    int Hz(int k) const { return m_hz[k]; }
    const GridCurve& Sum() const { return m_sum; }

private:
    // The variance of base + sum over the range (mean of squares minus squared mean), so a uniform
    // offset costs nothing: +2 dB everywhere costs 0. Each kept band adds kBoostPenalty times its
    // boost squared in dB, so +3 dB adds 0.036 and a cut adds nothing.
    double CostWith(const GridCurve& sum) const {
        double s = 0.0, sq = 0.0;
        for (int i = m_range.first; i <= m_range.last; ++i) {
            const double d = m_base[i] + sum[i];
            s += d;
            sq += d * d;
        }
        const double n = m_range.Count();
        double cost = sq / n - (s / n) * (s / n);
        for (std::size_t j = 0; j < m_placed.size(); ++j) {
            if (!m_kept[j]) continue;
            const double boost = std::max(0, m_placed[j].g - GAIN_STEP_ZERO) * 0.1;
            cost += kBoostPenalty * boost * boost;
        }
        return cost;
    }

    // Sets band j's filter in one batch and copies its whole-grid curve. m_hz[band.k] must not be
    // -1, which every caller ensures.
    void Curve(const Band& band, std::size_t j, GridCurve* out) {
        CFilter& f = *m_filters[j];
        f.BeginBatch();
        f.SetFrequency(m_hz[band.k], false);
        f.SetBandwidthIndex(band.b);
        f.SetGainIndex(band.g);
        f.EndBatch();
        std::copy(f.GetCurve(), f.GetCurve() + FREQ_GRID_SIZE, out->begin());
    }

    // Cost if band j took `trial` (the boost penalty follows the trial gain).
    double TrialCost(std::size_t j, const Band& trial, GridCurve* curve) {
        Curve(trial, j, curve);
        // Only the range is updated in this scratch sum, because CostWith reads nothing outside
        // it. m_placed[j] is swapped in so that the boost penalty uses the trial gain; the caller
        // keeps *curve to commit the trial with Set.
        GridCurve sum = m_sum;
        for (int i = m_range.first; i <= m_range.last; ++i) sum[i] += (*curve)[i] - m_curves[j][i];
        const Band saved = m_placed[j];
        m_placed[j] = trial;
        const double cost = CostWith(sum);
        m_placed[j] = saved;
        return cost;
    }

    // Swaps band j's contribution in m_sum by the difference of curves over the whole grid. This
    // holds only while m_curves[j] is exactly what m_sum contains for band j, which is why Place
    // zeroes it before the first Set.
    void Set(std::size_t j, const Band& band, const GridCurve& curve) {
        for (int i = 0; i < FREQ_GRID_SIZE; ++i) m_sum[i] += curve[i] - m_curves[j][i];
        m_curves[j] = curve;
        m_placed[j] = band;
    }

    // A new band on the largest deviation left (dips weigh half: they are often cancellations
    // that a boost cannot fill). False when nothing is left worth a band.
    bool Place(std::size_t j) {
        const std::size_t n = m_range.Count();
        std::vector<double> r(n);
        double mean = 0.0;
        for (int i = m_range.first; i <= m_range.last; ++i) mean += m_base[i] + m_sum[i];
        mean /= n;
        for (std::size_t i = 0; i < n; ++i) {
            // Light smoothing so that one noisy point does not draw a band.
            double s = 0.0;
            int c = 0;
            for (int d = -1; d <= 1; ++d) {
                const int idx = m_range.first + int(i) + d;
                if (!m_range.Contains(idx)) continue;
                s += m_base[idx] + m_sum[idx] - mean;
                ++c;
            }
            r[i] = s / c;
        }
        std::size_t best = n;
        double bestScore = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (m_hz[m_range.first + i] < 0) continue;
            // A 4 dB dip scores 2 and so loses to a 2.5 dB peak.
            const double score = r[i] > 0 ? r[i] : -0.5 * r[i];
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        if (best == n || bestScore < 0.3) return false;
        // Width at half the excursion, in octaves; the processor's bandwidth reads as about half
        // of that width.
        const double half = r[best] / 2;
        std::size_t lo = best, hi = best;
        while (lo > 0 && (r[lo - 1] > 0) == (r[best] > 0) && std::fabs(r[lo - 1]) >= std::fabs(half)) --lo;
        while (hi + 1 < n && (r[hi + 1] > 0) == (r[best] > 0) && std::fabs(r[hi + 1]) >= std::fabs(half)) ++hi;
        // Each grid point counts as 1/24 octave: a run of 12 same-sign points at least half the
        // peak deep gives 0.5 octave, which is asked of the processor as 0.25.
        const double widthOct = (hi - lo + 1) / 24.0;
        Band band;
        band.k = m_range.first + int(best);
        band.g = std::clamp(GainIndexFromDb(-r[best]), GAIN_STEP_MIN, m_gainMax);
        band.b = ClampBandwidthIndex(BandwidthIndexFromOctaves(widthOct / 2));
        m_placed.push_back(band);
        m_kept.push_back(true);
        GridCurve curve;
        Curve(band, j, &curve);
        // Run stops at the first failed Place, so the band just pushed is m_placed[j]. The zeroed
        // curve makes Set add the whole new curve to m_sum.
        m_curves[j].fill(0.0);
        Set(j, band, curve);
        return true;
    }

    // Coordinate descent over the bands' steps: each parameter is tried one step either way,
    // steps halve when nothing improves, until single steps improve nothing.
    void Refine(const std::vector<std::size_t>& bands) {
        // Starting steps are 2 grid points, 1.6 dB and 16 bandwidth steps. Halving after rounds
        // without improvement brings frequency to 1 after one such round, and gain and bandwidth
        // after four.
        int stepK = 2, stepG = 16, stepB = 16;
        double cost = Cost();
        GridCurve curve;
        for (int round = 0; round < 200; ++round) {
            bool improved = false;
            for (std::size_t j : bands) {
                for (int p = 0; p < 3; ++p) {
                    for (int dir : {-1, 1}) {
                        Band trial = m_placed[j];
                        if (p == 0) {
                            trial.k += dir * stepK;
                            while (m_range.Contains(trial.k) && m_hz[trial.k] < 0) trial.k += dir;
                            if (!m_range.Contains(trial.k)) continue;
                        } else if (p == 1) {
                            trial.g = std::clamp(trial.g + dir * stepG, GAIN_STEP_MIN, m_gainMax);
                        } else {
                            trial.b = std::clamp(trial.b + dir * stepB, BW_STEP_MIN, BW_STEP_MAX);
                        }
                        if (trial.k == m_placed[j].k && trial.g == m_placed[j].g && trial.b == m_placed[j].b) continue;
                        const double c = TrialCost(j, trial, &curve);
                        // An improvement is committed at once, so later trials in the same round
                        // build on it. The 1e-12 margin keeps rounding noise from counting as
                        // progress.
                        if (c < cost - 1e-12) {
                            cost = c;
                            Set(j, trial, curve);
                            improved = true;
                        }
                    }
                }
            }
            if (!improved) {
                if (stepK == 1 && stepG == 1 && stepB == 1) break;
                stepK = std::max(1, stepK / 2);
                stepG = std::max(1, stepG / 2);
                stepB = std::max(1, stepB / 2);
            }
        }
    }

    // Leaves off every band whose removal costs next to nothing (a band at 0 dB included).
    void Prune() {
        GridCurve flat;
        flat.fill(0.0);
        // Bands are judged in order, each against a sum from which earlier bands may already be
        // removed. A removed band gets a flat curve and loses its boost penalty through m_kept. It
        // comes back only if the cost then rises by more than kKeepThreshold, so a band at
        // GAIN_STEP_ZERO always stays off.
        for (std::size_t j = 0; j < m_placed.size(); ++j) {
            const double with = Cost();
            const Band saved = m_placed[j];
            const GridCurve savedCurve = m_curves[j];
            Set(j, saved, flat);
            m_kept[j] = false;
            if (saved.g != GAIN_STEP_ZERO && Cost() > with + kKeepThreshold) {
                Set(j, saved, savedCurve);
                m_kept[j] = true;
            }
        }
    }

    const GridCurve& m_base;
    GridRange m_range;
    int m_gainMax;
    std::array<int, FREQ_GRID_SIZE> m_hz;
    std::vector<std::unique_ptr<CFilter>> m_filters;
    std::vector<GridCurve> m_curves;
    std::vector<Band> m_placed;
    std::vector<bool> m_kept;
    GridCurve m_sum;
};

TuningMessage Refusal(const std::string& zh, const std::string& en) { return {zh, en}; }

std::string Hz(double hz) { return FormatValue("%g", hz); }

} // namespace

void DefaultAutoEqRange(const CChannelModel& channel, double* loHz, double* hiHz) {
    if (channel.LowPass().GetChannelKind() == CHANNEL_SUBWOOFER) {
        *loHz = std::max(channel.HighPass().GetFrequency(), FREQ_MIN);
        *hiHz = channel.LowPass().GetFrequency();
    } else {
        *loHz = AUTO_EQ_LO_HZ;
        *hiHz = AUTO_EQ_HI_HZ;
    }
}

AutoEqResult ComputeAutoEq(const GridResponse& measurement, const GridResponse& target, const CChannelModel& channel,
                           const AutoEqOptions& options) {
    AutoEqResult result;
    result.loHz = options.loHz;
    result.hiHz = options.hiHz;
    // The default range applies only when both bounds are zero or less; a single given bound is
    // used as passed.
    if (result.loHz <= 0.0 && result.hiHz <= 0.0) DefaultAutoEqRange(channel, &result.loHz, &result.hiHz);
    result.range = GridRangeOf(result.loHz, result.hiHz).Intersect(measurement.covered);
    if (result.range.Count() < MEASUREMENT_MIN_POINTS) {
        result.error =
            Refusal("测量在 " + Hz(result.loHz) + ".." + Hz(result.hiHz) + "Hz 范围内的点太少",
                    "the measurement covers too little of " + Hz(result.loHz) + ".." + Hz(result.hiHz) + " Hz");
        return result;
    }
    result.bands = ReadBandSettings(channel);
    std::vector<int> free;
    // With useAllBands every band is free. The optimiser's band j is later written to channel band
    // free[j].
    for (int i = 0; i < channel.PeqCount(); ++i)
        if (options.useAllBands || channel.Band(i).IsOff()) free.push_back(i);
    if (free.empty()) {
        result.error = Refusal("没有空闲的频段：所有频段都在使用中", "no free band: every EQ band is in use");
        return result;
    }

    // What the free bands must correct: measurement + the bands that stay - target.
    GridCurve base{};
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) base[i] = measurement.db[i] - target.db[i];
    for (int b = 0; b < channel.PeqCount(); ++b) {
        if (std::find(free.begin(), free.end(), b) != free.end()) continue;
        for (int i = 0; i < FREQ_GRID_SIZE; ++i) base[i] += channel.Band(b).CurveAt(i);
    }
    GridCurve crossovers{};
    for (int i = 0; i < FREQ_GRID_SIZE; ++i)
        crossovers[i] = channel.HighPass().CurveAt(i) + channel.LowPass().CurveAt(i);

    // Before: the channel as it is.
    GridCurve now = ChannelBandCurve(channel);
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) now[i] += measurement.db[i];
    result.rmsBefore = LevelFreeRms(now, target.db, result.range);

    Optimiser opt(base, result.range, static_cast<int>(free.size()), options.maxBoostDb);
    opt.Run();
    GridCurve after{};
    // base already holds measurement - target + the staying bands, so after is the measured result
    // with all bands. rmsAfter leaves out the boost penalty that the optimiser minimised.
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) after[i] = base[i] + target.db[i] + opt.Sum()[i];
    result.rmsAfter = LevelFreeRms(after, target.db, result.range);

    if (result.rmsAfter < result.rmsBefore) {
        const std::vector<Band>& placed = opt.Placed();
        for (std::size_t j = 0; j < free.size(); ++j) {
            BandSetting& s = result.bands[free[j]];
            s.type = FILTER_PEQ;
            s.slope = 0;
            // A free band that the optimiser did not place, or pruned, is only switched off; its
            // frequency and bandwidth stay as read.
            if (j < placed.size() && opt.Kept()[j]) {
                s.hz = opt.Hz(placed[j].k);
                s.gainStep = placed[j].g;
                s.bwStep = placed[j].b;
            } else {
                s.gainStep = GAIN_STEP_ZERO;
            }
        }
        const std::vector<BandSetting> was = ReadBandSettings(channel);
        for (int i = 0; i < channel.PeqCount(); ++i)
            if (!(result.bands[i] == was[i])) result.changedBands.push_back(i);
        for (int i = 0; i < FREQ_GRID_SIZE; ++i) result.predicted[i] = after[i] + crossovers[i];
    } else {
        // Nothing better than what the channel has: propose no change.
        result.rmsAfter = result.rmsBefore;
        for (int i = 0; i < FREQ_GRID_SIZE; ++i) result.predicted[i] = now[i] + crossovers[i];
    }
    result.ok = true;
    return result;
}
