// The drawn response pinned to the processor's formulas, written out here a second time: every
// filter type, crossover family and slope row 0..6 at a few grid points, to 0.02 dB. The
// reference is built from its own copy of the section constants and evaluated as complex
// polynomials on the unit circle, so a slip in a constant, a swapped shelf parameter, a missing
// first-order section or the textbook ln2/2 in the peaking section shows here, however plausible
// the curve still looks.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "core/model/Scales.h"
#include "core/response/Filter.h"

namespace {

constexpr double kRate = 96000.0;
constexpr double kTol = 0.02;
// Grid points: 31.3, 99.2, 315, 1000, 3175, 10079 and 20000 Hz.
constexpr int kPoints[] = {16, 56, 96, 136, 176, 216, 240};

struct Biquad {
    double b0, b1, b2, a0, a1, a2;
};

double Db(const std::vector<Biquad>& sections, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate); // z^-1
    double db = 0.0;
    for (const Biquad& s : sections) {
        const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (s.a0 + s.a1 * z1 + s.a2 * z1 * z1);
        db += 20.0 * std::log10(std::abs(h));
    }
    return db;
}

double W0(double hz) { return 2.0 * std::numbers::pi * hz / kRate; }

std::vector<Biquad> PeakingSections(double f0, double gain, double octaves) {
    const double w0 = W0(f0), a = std::pow(10.0, gain / 40.0), s = std::sin(w0), c = std::cos(w0);
    const double alpha = s * std::sinh(std::numbers::ln2 * octaves * w0 / s);
    return {{1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a}};
}

std::vector<Biquad> ShelfSections(bool low, int slope, double hz, double gain) {
    const double factor = low ? (slope ? 14.0 / 11.0 : 2.0) : (slope ? 10.0 / 13.0 : 5.0 / 11.0);
    const double shelfS = slope ? 1.3 : 0.5;
    const double w0 = W0(hz * factor), a = std::pow(10.0, gain / 40.0), c = std::cos(w0);
    const double alpha = std::sqrt((1 / a + a) * (1 / shelfS - 1) + 2) * std::sin(w0) / 2;
    const double beta = 2 * std::sqrt(a) * alpha;
    const double sign = low ? 1.0 : -1.0; // the high shelf mirrors the low shelf's cosine terms
    return {{a * ((a + 1) - sign * (a - 1) * c + beta), sign * 2 * a * ((a - 1) - sign * (a + 1) * c),
             a * ((a + 1) - sign * (a - 1) * c - beta), (a + 1) + sign * (a - 1) * c + beta,
             -sign * 2 * ((a - 1) + sign * (a + 1) * c), (a + 1) + sign * (a - 1) * c - beta}};
}

// Section constants by slope row: Linkwitz-Riley, Bessel (high-pass only) and Butterworth, then
// the Bessel high-pass corner divisor.
struct Row {
    double lr[4], bessel[4], butter[4], besselDivisor;
};
const Row kRows[7] = {
    {{1.0, 0, 0, 0}, {0.70422535, 0, 0, 0}, {0.70422535, 0, 0, 0}, 1.2683112435},
    {{1.0, 0.70422535211, 0, 0}, {0.756, 0.72463768, 0, 0}, {1.0, 0.5, 0, 0}, 1.2854981442},
    {{0.70422535211, 0.70422535211, 0, 0},
     {0.96153846, 0.61728395, 0, 0},
     {0.92592593, 0.38167939, 0, 0},
     1.5006420029},
    {{0.92592592593, 0.373134315, 0.92592592593, 0.373134315},
     {0.98039216, 0.89285714, 0.70422535, 0.40650406},
     {0.98039126, 0.83333333, 0.55555556, 0.1953125},
     1.679120141},
    {{1.0, 0.453134315, 0.92592592593, 0.453134315},
     {0.5937, 0.943396226415, 0.757575757576, 0.4424778761},
     {1.0, 0.90909090909, 0.625, 0.2222222222},
     1.5554981442},
    {{1.0, 0.62, 0.62, 0}, {0.6656, 0.8928571428, 0.54347826, 0}, {1.0, 0.8064616129, 0.3086417953, 0}, 1.3854981442},
    {{1.0, 0.5, 0.5, 0},
     {0.980392156, 0.819672131, 0.490196, 0},
     {0.96153846, 0.70422535211, 0.2590673575, 0},
     1.5554981442},
};
// Bessel low-pass: analogue sections 1 / (q s^2 + p s + 1), then the corner divisor.
struct BesselLowRow {
    double p[4], q[4], divisor;
};
const BesselLowRow kBesselLow[7] = {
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

std::vector<Biquad> CrossoverSections(bool highPass, int family, int row, double hz) {
    std::vector<Biquad> out;
    if (!highPass && family == FAMILY_BESSEL) {
        const BesselLowRow& r = kBesselLow[row];
        const double t = std::tan(W0(hz / r.divisor) / 2), t2 = t * t;
        for (int j = 0; j < 4; ++j)
            if (r.p[j] != 0.0)
                out.push_back(
                    {t2, 2 * t2, t2, r.p[j] * t + t2 + r.q[j], 2 * t2 - 2 * r.q[j], t2 - r.p[j] * t + r.q[j]});
        return out;
    }
    const Row& r = kRows[row];
    double k[4];
    for (int j = 0; j < 4; ++j)
        k[j] = family == FAMILY_LINKWITZ_RILEY ? r.lr[j] : family == FAMILY_BESSEL ? r.bessel[j] : r.butter[j];
    if (!highPass && family == FAMILY_BUTTERWORTH && row == 3) k[0] = 0.98039216;
    const double fc = family == FAMILY_BESSEL ? hz / r.besselDivisor : hz;
    const double w0 = W0(fc), c = std::cos(w0), sn = std::sin(w0), t = std::tan(w0 / 2);
    const bool firstOrder = row == 1 || row == 4 || row == 5; // odd orders: section 0 is first order
    for (int j = 0; j < 4; ++j) {
        if (k[j] == 0.0) continue;
        if (j == 0 && firstOrder) {
            if (highPass) out.push_back({1, -1, 0, k[0] * t + 1, k[0] * t - 1, 0});
            else out.push_back({t, t, 0, t + k[0], t - k[0], 0});
            continue;
        }
        const double alpha = sn * k[j], b0 = highPass ? (1 + c) / 2 : (1 - c) / 2;
        out.push_back({b0, highPass ? -2 * b0 : 2 * b0, b0, 1 + alpha, -2 * c, 1 - alpha});
    }
    return out;
}

void ExpectDrawn(const CFilter& f, const std::vector<Biquad>& reference, const std::string& what) {
    for (int i : kPoints)
        EXPECT_NEAR(f.CurveAt(i), Db(reference, FreqGrid[i]), kTol) << what << " at " << FreqGrid[i] << " Hz";
}

TEST(DrawnMathsTest, PeakingBandsAtTheirSnappedCentre) {
    struct Case {
        int hz, gainStep, bwStep;
    };
    // 1010 Hz draws on the grid point 1000 Hz; 40 Hz on 39.4 Hz.
    for (const Case& c : {Case{1000, 420, 25}, Case{1010, 180, 0}, Case{40, 390, 95}, Case{15000, 240, 295},
                          Case{250, 0, 45}, Case{6000, 450, 145}}) {
        CFilter f;
        f.SetFrequency(c.hz, false);
        f.SetBandwidthIndex(c.bwStep);
        f.SetGainIndex(c.gainStep);
        const double f0 = FreqGrid[NearestGridIndex(c.hz)];
        ExpectDrawn(f, PeakingSections(f0, c.gainStep * 0.1 - 30, c.bwStep * 0.01 + 0.05),
                    "PEQ " + std::to_string(c.hz) + " Hz step " + std::to_string(c.bwStep));
    }
}

TEST(DrawnMathsTest, ShelvesOfBothSlopes) {
    for (int type : {FILTER_LOW_SHELF, FILTER_HIGH_SHELF})
        for (int slope : {0, 1})
            for (int gainStep : {420, 150}) {
                const int hz = type == FILTER_LOW_SHELF ? 300 : 4000;
                CFilter f;
                f.SetFrequency(hz, false);
                f.SetType(type);
                f.SetSlope(slope, false);
                f.SetGainIndex(gainStep);
                ExpectDrawn(f, ShelfSections(type == FILTER_LOW_SHELF, slope, hz, gainStep * 0.1 - 30),
                            "shelf " + std::to_string(type) + " slope " + std::to_string(slope) + " gain step " +
                                std::to_string(gainStep));
            }
}

TEST(DrawnMathsTest, EveryCrossoverFamilyAndSlopeRow) {
    const char* const families[] = {"Linkwitz-Riley", "Bessel", "Butterworth"};
    for (int type : {FILTER_HIGH_PASS, FILTER_LOW_PASS})
        for (int family : {FAMILY_LINKWITZ_RILEY, FAMILY_BESSEL, FAMILY_BUTTERWORTH})
            for (int row = 0; row < SLOPE_ROWS; ++row) {
                const int hz = type == FILTER_HIGH_PASS ? 250 : 3000;
                CFilter f;
                f.SetEqBand(false);
                f.SetType(type);
                f.SetFamily(family, false);
                f.SetSlope(row, false);
                f.SetFrequency(hz, false);
                ExpectDrawn(f, CrossoverSections(type == FILTER_HIGH_PASS, family, row, hz),
                            std::string(type == FILTER_HIGH_PASS ? "HP " : "LP ") + families[family] + " row " +
                                std::to_string(row));
            }
}

// The filter-file conversion: a file's Q (alpha = sin w0 / (2Q)) and the bandwidth that draws it.
TEST(DrawnMathsTest, PeakingQConversionMatchesTheSection) {
    for (double hz : {100.0, 1000.0, 10000.0, 20000.0})
        for (double q : {0.5, 1.0, 4.0, 12.0}) {
            const double octaves = PeakingOctavesFromQ(q, hz);
            const double s = std::sin(W0(hz));
            // Same alpha: sin w0 * sinh(ln2 * BW * w0 / sin w0) = sin w0 / (2Q).
            EXPECT_NEAR(std::sinh(std::numbers::ln2 * octaves * W0(hz) / s), 1.0 / (2.0 * q), 1e-6) << hz << " " << q;
            EXPECT_NEAR(PeakingQFromOctaves(octaves, hz), q, 1e-9 * q) << hz << " " << q;
        }
    // The narrowest step draws about Q 14.4 at low frequencies.
    EXPECT_NEAR(PeakingQFromOctaves(BW_OCT_MIN, 1000.0), 14.42, 0.01);
}

} // namespace
