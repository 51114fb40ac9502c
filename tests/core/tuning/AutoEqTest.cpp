// The automatic EQ on rooms made from known resonances.
#include <gtest/gtest.h>

#include <cstdio>

#include "model/KTV_OutData.h"
#include "model/MIC_InData.h"
#include "tuning/AutoEq.h"
#include "tuning/SyntheticRoom.h"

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
        std::printf("room %2u: %d resonances, RMS %.2f -> %.2f dB\n", seed, int(room.resonances.size()),
                    eq.rmsBefore, eq.rmsAfter);
        EXPECT_LE(eq.rmsAfter, 1.5) << "room " << seed;
        EXPECT_LE(eq.rmsAfter, eq.rmsBefore) << "room " << seed;
        worst = std::max(worst, eq.rmsAfter);
        sum += eq.rmsAfter;
    }
    std::printf("mean %.2f dB, worst %.2f dB\n", sum / kRoomCount, worst);
}

} // namespace
