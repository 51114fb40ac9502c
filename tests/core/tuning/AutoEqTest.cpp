// The automatic EQ on rooms made from known resonances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/channels/KTV_OutData.h"
#include "core/channels/MIC_InData.h"
#include "core/channels/ModelFixture.h"
#include "core/model/DataDefine.h"
#include "core/tuning/AutoEq.h"
#include "core/tuning/SyntheticRoom.h"

namespace {

// The fixed set the figures are quoted for; seeds 1..24.
constexpr std::uint32_t kFirstSeed = 1;
constexpr std::uint32_t kRoomCount = 24;

TEST(AutoEqTest, SyntheticRoomsMeetTheFiguresOnAnOutput) {
    double worst = 0.0, sum = 0.0;
    for (std::uint32_t seed = kFirstSeed; seed < kFirstSeed + kRoomCount; ++seed) {
        const SyntheticRoom room = MakeSyntheticRoom(seed);
        CKTV_OutData output(0);
        const AutoEqResult eq = ComputeAutoEq(room.measurement, FlatTarget(), output);
        ASSERT_TRUE(eq.ok) << eq.error.en;
        std::printf("room %2u: %d resonances, RMS %.2f -> %.2f dB\n", seed, int(room.resonances.size()), eq.rmsBefore,
                    eq.rmsAfter);
        EXPECT_LE(eq.rmsAfter, 1.5) << "room " << seed;
        EXPECT_LE(eq.rmsAfter, eq.rmsBefore) << "room " << seed;
        worst = std::max(worst, eq.rmsAfter);
        sum += eq.rmsAfter;
    }
    std::printf("mean %.2f dB, worst %.2f dB\n", sum / kRoomCount, worst);
}

// A measurement from resonances without noise, over the whole grid.
GridResponse RoomOf(const std::vector<RoomResonance>& resonances) {
    GridCurve curve{};
    for (int i = 0; i < FREQ_GRID_SIZE; ++i)
        for (const RoomResonance& r : resonances) curve[i] += ResonanceDb(r, FreqGrid[i]);
    return NormalisedResponse(curve, {0, FREQ_GRID_SIZE - 1}, "room");
}

using AutoEqRulesTest = ModelTest;

TEST_F(AutoEqRulesTest, ProposalPredictsWhatTheAppliedBandsGiveAndKeepsToTheRules) {
    const SyntheticRoom room = MakeSyntheticRoom(8);
    CKTV_OutData output(3);
    // Band 4 is in use and must stay; the others are free.
    output.Band(4).SetGainIndex(280);
    const BandSetting kept = ReadBandSettings(output)[4];
    AutoEqOptions options;
    options.loHz = 100;
    options.hiHz = 8000;
    options.maxBoostDb = 3.0;
    const AutoEqResult eq = ComputeAutoEq(room.measurement, FlatTarget(), output, options);
    ASSERT_TRUE(eq.ok);
    EXPECT_EQ(eq.bands[4], kept);
    EXPECT_FALSE(eq.changedBands.empty());
    EXPECT_EQ(std::count(eq.changedBands.begin(), eq.changedBands.end(), 4), 0);
    for (int i : eq.changedBands) {
        const BandSetting& b = eq.bands[i];
        EXPECT_EQ(b.type, FILTER_PEQ);
        EXPECT_LE(b.gainStep, GAIN_STEP_ZERO + 30) << "boost above +3 dB on band " << i;
        EXPECT_GE(b.gainStep, GAIN_STEP_MIN);
        EXPECT_GE(b.bwStep, BW_STEP_MIN);
        EXPECT_LE(b.bwStep, BW_STEP_MAX);
        if (!b.IsOff()) {
            EXPECT_GE(b.hz, 100);
            EXPECT_LE(b.hz, 8000);
        }
    }
    ApplyBandSettings(output, eq.bands);
    const GridCurve applied = PredictedResponse(room.measurement.db, output);
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) EXPECT_NEAR(applied[i], eq.predicted[i], 1e-9) << i;
    EXPECT_NEAR(LevelFreeRms(applied, FlatTarget().db, eq.range), eq.rmsAfter, 1e-9);
    EXPECT_LT(eq.rmsAfter, 0.5 * eq.rmsBefore);
}

TEST_F(AutoEqRulesTest, PeaksAreCutAndDeepDipsAreNotFilled) {
    CKTV_OutData output(0);
    // One +8 dB peak and one -20 dB notch: the peak is cut, the notch gets at most +6 dB.
    const GridResponse room = RoomOf({{300.0, 8.0, 0.5}, {3000.0, -20.0, 0.3}});
    const AutoEqResult eq = ComputeAutoEq(room, FlatTarget(), output);
    ASSERT_TRUE(eq.ok);
    bool cutNearPeak = false;
    for (const BandSetting& b : eq.bands) {
        EXPECT_LE(b.gainStep, GAIN_STEP_ZERO + 60);
        if (b.hz > 250 && b.hz < 360 && b.gainStep < GAIN_STEP_ZERO - 50) cutNearPeak = true;
    }
    EXPECT_TRUE(cutNearPeak);
    EXPECT_LT(eq.rmsAfter, eq.rmsBefore);
}

TEST_F(AutoEqRulesTest, ADipWeighsHalfAPeakWhenABandIsPlaced) {
    // A +5 dB peak and a -8 dB dip of one width, and a single free band: the dip is the larger
    // deviation, but at half weight (4 dB) it loses to the peak, so the one band cuts the peak.
    CKTV_OutData output(0);
    for (int i = 1; i < output.PeqCount(); ++i) output.Band(i).SetGainIndex(GAIN_STEP_ZERO + 1);
    const GridResponse room = RoomOf({{300.0, 5.0, 0.5}, {3000.0, -8.0, 0.5}});
    const AutoEqResult eq = ComputeAutoEq(room, FlatTarget(), output);
    ASSERT_TRUE(eq.ok) << eq.error.en;
    ASSERT_EQ(eq.changedBands, std::vector<int>{0});
    EXPECT_GT(eq.bands[0].hz, 250);
    EXPECT_LT(eq.bands[0].hz, 360);
    EXPECT_LT(eq.bands[0].gainStep, GAIN_STEP_ZERO);
}

TEST_F(AutoEqRulesTest, NeverWorseThanTheChannelAsItIs) {
    // A flat room: nothing to gain, so the proposal changes nothing.
    CKTV_OutData output(0);
    const AutoEqResult flat = ComputeAutoEq(RoomOf({}), FlatTarget(), output);
    ASSERT_TRUE(flat.ok);
    EXPECT_EQ(flat.bands, ReadBandSettings(output));
    EXPECT_LE(flat.rmsAfter, flat.rmsBefore);
    // Bands already tuned to the room: using all bands must not end up worse than they are.
    const SyntheticRoom room = MakeSyntheticRoom(3);
    const AutoEqResult first = ComputeAutoEq(room.measurement, FlatTarget(), output);
    ApplyBandSettings(output, first.bands);
    AutoEqOptions again;
    again.useAllBands = true;
    const AutoEqResult second = ComputeAutoEq(room.measurement, FlatTarget(), output, again);
    ASSERT_TRUE(second.ok);
    EXPECT_NEAR(second.rmsBefore, first.rmsAfter, 1e-9);
    EXPECT_LE(second.rmsAfter, second.rmsBefore);
}

TEST_F(AutoEqRulesTest, RangeTargetAndRefusals) {
    // The subwoofer works in its crossover band.
    CKTV_OutData sub(CKTV_OutData::SUBWOOFER);
    double lo = 0, hi = 0;
    DefaultAutoEqRange(sub, &lo, &hi);
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 100);
    CMIC_InData mic;
    DefaultAutoEqRange(mic, &lo, &hi);
    EXPECT_EQ(lo, AUTO_EQ_LO_HZ);
    EXPECT_EQ(hi, AUTO_EQ_HI_HZ);

    // A house curve as target: the deviation is measured against it.
    ResponseLoad house = TargetFromText("20,6\n200,0\n20000,-4\n", "house.csv");
    ASSERT_TRUE(house.ok);
    const SyntheticRoom room = MakeSyntheticRoom(5);
    const AutoEqResult toHouse = ComputeAutoEq(room.measurement, house.response, mic);
    ASSERT_TRUE(toHouse.ok);
    EXPECT_LE(toHouse.rmsAfter, 1.5);
    EXPECT_NEAR(LevelFreeRms(toHouse.predicted, house.response.db, toHouse.range), toHouse.rmsAfter, 1e-9);

    // A measurement that does not reach the range, and a channel without a free band.
    const ResponseLoad high = MeasurementFromText(
        "5000 0\n6000 1\n7000 0\n8000 1\n9000 0\n10000 1\n11000 0\n12000 1\n13000 0\n14000 1\n", "high.txt");
    ASSERT_TRUE(high.ok);
    const AutoEqResult none = ComputeAutoEq(high.response, FlatTarget(), sub);
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.en.find("covers too little of 20..100 Hz"), std::string::npos) << none.error.en;
    for (int i = 0; i < mic.PeqCount(); ++i) mic.Band(i).SetGainIndex(310);
    const AutoEqResult full = ComputeAutoEq(room.measurement, FlatTarget(), mic);
    EXPECT_FALSE(full.ok);
    EXPECT_EQ(full.error.en, "no free band: every EQ band is in use");
}

} // namespace
