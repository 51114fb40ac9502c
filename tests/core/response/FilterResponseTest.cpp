// The response maths checked against what the filters must do physically: a peaking band reads
// its gain at its centre, Butterworth and Bessel crossovers read -3 dB at their corner,
// Linkwitz-Riley ones -6 dB, and the slopes fall at their nominal rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/model/Scales.h"
#include "core/response/Filter.h"
#include "core/response/ResponseTestSupport.h"

namespace {

constexpr int kIdx1000 = 136; // FreqGrid[136] = 1000 Hz

std::unique_ptr<CFilter> Peaking(int hz, int gainStep, int bwStep) {
    auto f = std::make_unique<CFilter>();
    f->SetFrequency(hz, false);
    f->SetBandwidthIndex(bwStep);
    f->SetGainIndex(gainStep);
    return f;
}

// As in the edit tests, the kind and the EQ-band flag are set before the type, and the frequency
// is set last. kind defaults to 0.
std::unique_ptr<CFilter> Crossover(int type, int family, int slope, int hz, bool shortSet = false, int kind = 0) {
    auto f = std::make_unique<CFilter>();
    f->SetChannelKind(kind);
    f->SetEqBand(false);
    f->SetShortSlopeSet(shortSet);
    f->SetType(type);
    f->SetFamily(family, false);
    f->SetSlope(slope, false);
    f->SetFrequency(hz, false);
    return f;
}

// std::max_element returns the first of several equal maxima, so a flat top reports its lowest
// index.
int ArgMax(const double* curve) { return static_cast<int>(std::max_element(curve, curve + CURVE_SIZE) - curve); }

// At 1000 Hz the curve must read the band's own gain within 0.05 dB, for gain steps from 0 (−30
// dB) to 450 (+15 dB) and for the narrowest, a middle and the widest bandwidth. At 0.30 octave the
// grid ends, indices 0 and 240, must stay at 0 dB.
TEST(FilterResponseTest, PeakingReadsItsGainAtTheCentre) {
    for (int gainStep : {450, 360, 330, 270, 180, 0})
        for (int bwStep : {0, 25, 295}) {
            auto f = Peaking(1000, gainStep, bwStep);
            const double gain = GainDbFromIndex(gainStep);
            EXPECT_NEAR(f->CurveAt(kIdx1000), gain, 0.05) << gainStep << " " << bwStep;
            if (bwStep == 25) {
                EXPECT_NEAR(f->CurveAt(0), 0.0, 0.05);
                EXPECT_NEAR(f->CurveAt(240), 0.0, 0.05);
            }
        }
}

// A centre between grid points is drawn at the nearest point, so 1010 Hz lands on index 136 (1000
// Hz). 1015 Hz, halfway to 1030 Hz, goes up to index 137.
TEST(FilterResponseTest, PeakingIsDrawnOnTheNearestGridPoint) {
    EXPECT_EQ(ArgMax(Peaking(1010, 360, 25)->GetCurve()), 136); // 1000 Hz
    EXPECT_EQ(ArgMax(Peaking(1015, 360, 25)->GetCurve()), 137); // a tie: 1030 Hz
    // Between grid points the curve is still that of the snapped centre.
    auto exact = Peaking(1000, 360, 25);
    auto near = Peaking(1010, 360, 25);
    for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_DOUBLE_EQ(exact->CurveAt(i), near->CurveAt(i));
}

// Each crossover at 1000 Hz must read its family's corner level at index 136, and the tolerance
// widens for the steeper slopes. Short-set slope 1 stands for the 24 dB/Oct of full-set slope 2.
TEST(FilterResponseTest, CrossoversAtTheirCorner) {
    struct Case {
        const char* what;
        int type, family, slope;
        bool shortSet;
        double dB, tol;
    } cases[] = {
        {"BW12 HP", FILTER_HIGH_PASS, FAMILY_BUTTERWORTH, 0, false, -3.0, 0.1},
        {"BW12 LP", FILTER_LOW_PASS, FAMILY_BUTTERWORTH, 0, false, -3.0, 0.1},
        {"BW18 HP", FILTER_HIGH_PASS, FAMILY_BUTTERWORTH, 1, false, -3.0, 0.1},
        {"BW18 LP", FILTER_LOW_PASS, FAMILY_BUTTERWORTH, 1, false, -3.0, 0.1},
        {"BW24 HP", FILTER_HIGH_PASS, FAMILY_BUTTERWORTH, 2, false, -3.0, 0.3},
        {"LR12 HP", FILTER_HIGH_PASS, FAMILY_LINKWITZ_RILEY, 0, false, -6.02, 0.1},
        {"LR12 LP", FILTER_LOW_PASS, FAMILY_LINKWITZ_RILEY, 0, false, -6.02, 0.1},
        {"LR24 HP", FILTER_HIGH_PASS, FAMILY_LINKWITZ_RILEY, 2, false, -6.0, 0.15},
        {"LR24 LP", FILTER_LOW_PASS, FAMILY_LINKWITZ_RILEY, 2, false, -6.0, 0.15},
        {"LR24 LP short", FILTER_LOW_PASS, FAMILY_LINKWITZ_RILEY, 1, true, -6.0, 0.15},
        {"LR48 HP", FILTER_HIGH_PASS, FAMILY_LINKWITZ_RILEY, 3, false, -6.0, 0.5},
        {"Bessel12 LP", FILTER_LOW_PASS, FAMILY_BESSEL, 0, false, -3.0, 0.1},
        {"Bessel24 LP", FILTER_LOW_PASS, FAMILY_BESSEL, 2, false, -3.0, 0.2},
        {"Bessel48 LP", FILTER_LOW_PASS, FAMILY_BESSEL, 3, false, -3.0, 0.3},
    };
    for (const Case& c : cases) {
        auto f = Crossover(c.type, c.family, c.slope, 1000, c.shortSet);
        EXPECT_NEAR(f->CurveAt(kIdx1000), c.dB, c.tol) << c.what;
        // Pass band flat, stop band well down.
        const int pass = c.type == FILTER_HIGH_PASS ? 240 : 0;
        // At 24 grid points per octave, 40 is 136 − 96, four octaves below the corner, and 216 is
        // 136 + 80, about 3.3 octaves above. Index 240 is the top of the grid and 0 the bottom,
        // the pass-band ends for a high-pass and a low-pass.
        const int stop = c.type == FILTER_HIGH_PASS ? 40 : 216; // 62.5 Hz, 10 kHz
        EXPECT_NEAR(f->CurveAt(pass), 0.0, 0.1) << c.what;
        EXPECT_LT(f->CurveAt(stop), -30.0) << c.what;
    }
}

// The drop from two to three octaves away from the corner must match the nominal slope within 8
// percent. For LR24 that is 24 ± 1.92 dB.
TEST(FilterResponseTest, SlopesFallAtTheirNominalRate) {
    struct Case {
        const char* what;
        int type, family, slope;
        double perOctave;
    } cases[] = {
        {"BW12 LP", FILTER_LOW_PASS, FAMILY_BUTTERWORTH, 0, 12},
        {"BW18 HP", FILTER_HIGH_PASS, FAMILY_BUTTERWORTH, 1, 18},
        {"LR24 HP", FILTER_HIGH_PASS, FAMILY_LINKWITZ_RILEY, 2, 24},
        {"LR48 HP", FILTER_HIGH_PASS, FAMILY_LINKWITZ_RILEY, 3, 48},
    };
    for (const Case& c : cases) {
        auto f = Crossover(c.type, c.family, c.slope, 1000);
        // Two octaves away from the corner and one octave further: 250/125 Hz, 4000/8000 Hz.
        const double near = c.type == FILTER_HIGH_PASS ? f->CurveAt(88) : f->CurveAt(184);
        // With 24 points per octave, 88 and 64 lie 48 and 72 points below index 136, and 184 and
        // 208 lie the same distances above it.
        const double far = c.type == FILTER_HIGH_PASS ? f->CurveAt(64) : f->CurveAt(208);
        EXPECT_NEAR(near - far, c.perOctave, c.perOctave * 0.08) << c.what;
    }
}

// Each shelf must reach its gain at the grid end on its own side and stay flat at the other end.
// This is checked for both shelf slopes, for a boost (step 360, +6 dB) and for a cut (step 210, −9
// dB).
TEST(FilterResponseTest, ShelvesReachTheirGainOnTheirSide) {
    for (int slope : {0, 1})
        for (int gainStep : {360, 210}) {
            const double gain = GainDbFromIndex(gainStep);
            auto low = std::make_unique<CFilter>();
            low->SetFrequency(200, false);
            low->SetType(FILTER_LOW_SHELF);
            low->SetSlope(slope, false);
            low->SetGainIndex(gainStep);
            EXPECT_NEAR(low->CurveAt(0), gain, 0.4) << slope << " " << gain;
            EXPECT_NEAR(low->CurveAt(240), 0.0, 0.1) << slope << " " << gain;

            auto high = std::make_unique<CFilter>();
            high->SetFrequency(5000, false);
            high->SetType(FILTER_HIGH_SHELF);
            high->SetSlope(slope, false);
            high->SetGainIndex(gainStep);
            EXPECT_NEAR(high->CurveAt(240), gain, 0.6) << slope << " " << gain;
            EXPECT_NEAR(high->CurveAt(0), 0.0, 0.1) << slope << " " << gain;
        }
}

// Flat means every point is exactly 0.0. A crossover at its park point and a 0 dB PEQ are flat;
// one hertz inside the park point, or +3 dB, is not.
TEST(FilterResponseTest, FlatWhereTheFilterIsOff) {
    struct Case {
        const char* what;
        std::unique_ptr<CFilter> filter;
        bool flat;
    };
    Case cases[] = {
        {"HP at 20", Crossover(FILTER_HIGH_PASS, FAMILY_BUTTERWORTH, 3, 20), true},
        {"HP at 21", Crossover(FILTER_HIGH_PASS, FAMILY_BUTTERWORTH, 3, 21), false},
        {"LP at 20000", Crossover(FILTER_LOW_PASS, FAMILY_LINKWITZ_RILEY, 3, 20000), true},
        {"LP at 19999", Crossover(FILTER_LOW_PASS, FAMILY_LINKWITZ_RILEY, 3, 19999), false},
        {"PEQ gain 0", Peaking(1000, 300, 25), true},
        {"PEQ +3", Peaking(1000, 330, 25), false},
    };
    for (Case& c : cases) {
        const double* curve = c.filter->GetCurve();
        const bool flat = std::all_of(curve, curve + CURVE_SIZE, [](double v) { return v == 0.0; });
        EXPECT_EQ(flat, c.flat) << c.what;
    }
    // A band switched off by its box is flat whatever its gain, and comes back when switched on.
    auto band = Peaking(1000, 390, 25);
    band->SetBandOff(true);
    EXPECT_EQ(band->CurveAt(kIdx1000), 0.0);
    band->SetBandOff(false);
    EXPECT_NEAR(band->CurveAt(kIdx1000), 9.0, 0.05);
}

// Parking a subwoofer low-pass puts it at 500 Hz, but unlike a park at 20 or 20000 Hz the curve is
// not flattened. It stays at 0 dB at the bottom of the grid and is below −30 dB at 5 kHz.
TEST(FilterResponseTest, SubwooferLowPassParkedAt500StillRollsOff) {
    auto lp = Crossover(FILTER_LOW_PASS, FAMILY_LINKWITZ_RILEY, 0, 100, false, CHANNEL_SUBWOOFER);
    lp->SetCrossoverOff(true);
    EXPECT_EQ(lp->GetFrequency(), 500);
    EXPECT_TRUE(lp->IsCrossoverOff());
    EXPECT_NEAR(lp->CurveAt(0), 0.0, 0.1);
    EXPECT_LT(lp->CurveAt(192), -30.0); // 5 kHz
}

// For every family and both types, short-set slope 1 must give exactly the same curve as full-set
// slope 2 at 800 Hz.
TEST(FilterResponseTest, ShortSlopeSetOneIsTheFullSetsTwentyFour) {
    for (int family : {FAMILY_LINKWITZ_RILEY, FAMILY_BESSEL, FAMILY_BUTTERWORTH})
        for (int type : {FILTER_HIGH_PASS, FILTER_LOW_PASS}) {
            auto shortSet = Crossover(type, family, 1, 800, true);
            auto fullSet = Crossover(type, family, 2, 800, false);
            for (int i = 0; i < CURVE_SIZE; ++i) ASSERT_EQ(shortSet->CurveAt(i), fullSet->CurveAt(i)) << i;
        }
}

// Slopes 4 to 6 have no slope text, yet they must still give finite curves that are more than 40
// dB down at the stop-band points.
TEST(FilterResponseTest, ComputedRowsFourToSixAreFiniteFilters) {
    for (int family : {FAMILY_LINKWITZ_RILEY, FAMILY_BESSEL, FAMILY_BUTTERWORTH})
        for (int type : {FILTER_HIGH_PASS, FILTER_LOW_PASS})
            for (int slope : {4, 5, 6}) {
                auto f = Crossover(type, family, slope, 1000);
                EXPECT_TRUE(AllFinite(f->GetCurve(), CURVE_SIZE));
                const int stop = type == FILTER_HIGH_PASS ? 40 : 216;
                EXPECT_LT(f->CurveAt(stop), -40.0) << family << " " << type << " " << slope;
            }
}

} // namespace
