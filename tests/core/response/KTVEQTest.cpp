#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/response/KTVEQ.h"
#include "core/response/ResponseTestSupport.h"

namespace {

TEST(KTVEQBuildTest, DefaultSetsPerChannelKind) {
    struct Case {
        EqSetKind kind;
        std::vector<int> freqs;
        int family, crossoverNumber, lowPass, crossoverKind;
        bool shortSet;
    } cases[] = {
        {EqSetKind::Mic, {40, 80, 160, 317, 632, 1261, 2515, 5018, 10000}, FAMILY_BUTTERWORTH, 10, 20000, 0, true},
        {EqSetKind::Music, {40, 80, 160, 317, 632, 1261, 2515, 5018, 10000}, FAMILY_BUTTERWORTH, 10, 20000, 0, true},
        {EqSetKind::Effect, {100, 1000, 10000}, FAMILY_LINKWITZ_RILEY, 8, 20000, CHANNEL_EFFECT, true},
        {EqSetKind::Output, {47, 112, 266, 631, 1495, 3544, 8399}, FAMILY_LINKWITZ_RILEY, 10, 20000, 0, false},
        {EqSetKind::Subwoofer, {24, 30, 36, 44, 54, 66, 80}, FAMILY_LINKWITZ_RILEY, 10, 100, CHANNEL_SUBWOOFER, false},
    };
    for (const Case& c : cases) {
        FlagGuard flags(0, 0);
        CKTVEQ set(c.kind);
        const int n = static_cast<int>(c.freqs.size());
        ASSERT_EQ(set.GetSize(), n + 2);
        EXPECT_EQ(set.GetPeqCount(), n);
        for (int i = 0; i < n; ++i) {
            const CFilter& band = set.GetBand(i);
            EXPECT_EQ(band.GetFrequency(), c.freqs[static_cast<std::size_t>(i)]);
            EXPECT_EQ(band.GetType(), FILTER_PEQ);
            EXPECT_TRUE(band.IsOff());
            EXPECT_TRUE(band.IsEqBand());
            EXPECT_EQ(band.GetBandwidthIndex(), 25);
            EXPECT_EQ(band.GetBandNumber(), i);
        }
        const CFilter& hp = set.HighPass();
        const CFilter& lp = set.LowPass();
        EXPECT_EQ(hp.GetType(), FILTER_HIGH_PASS);
        EXPECT_EQ(lp.GetType(), FILTER_LOW_PASS);
        for (const CFilter* x : {&hp, &lp}) {
            EXPECT_FALSE(x->IsEqBand());
            EXPECT_EQ(x->GetFamily(), c.family);
            EXPECT_EQ(x->GetSlope(), 0);
            EXPECT_EQ(x->GetBandNumber(), c.crossoverNumber);
            EXPECT_EQ(x->IsShortSlopeSet(), c.shortSet);
            EXPECT_EQ(x->GetChannelKind(), c.crossoverKind);
        }
        EXPECT_EQ(hp.GetFrequency(), 20);
        EXPECT_TRUE(hp.IsCrossoverOff());
        EXPECT_EQ(lp.GetFrequency(), c.lowPass);
        EXPECT_EQ(lp.IsCrossoverOff(), c.lowPass == 20000);
    }
}

TEST(KTVEQBuildTest, FreshOutputsSumFlatExceptTheSubwooferLowPass) {
    CKTVEQ out(EqSetKind::Output);
    out.SetGraphSize(TestPlot());
    out.SumCurve();
    for (int i = 0; i < CURVE_SIZE; ++i) {
        ASSERT_EQ(out.SumAt(i), 0.0);
        ASSERT_EQ(out.Points()[i].y, GraphScale::y(0, kPlotH));
    }
    CKTVEQ sub(EqSetKind::Subwoofer);
    sub.SetGraphSize(TestPlot());
    sub.SumCurve();
    EXPECT_NEAR(sub.SumAt(0), -20.0 * std::log10(1.0 + 0.197 * 0.197), 0.05); // 19.7 Hz
    EXPECT_NEAR(sub.SumAt(88), -17.2, 1.0); // 250 Hz: 1 / (1 + 2.5^2) of a 12 dB/Oct LR at 100 Hz
    EXPECT_LT(sub.SumAt(240), -60.0);
}

TEST(KTVEQCurveTest, SumIsTheSumOfTheBandsInPixels) {
    CKTVEQ set(EqSetKind::Mic);
    set.SetGraphSize(TestPlot());
    set.GetBand(3).SetGainIndex(390);
    set.GetBand(7).SetGainIndex(210);
    set.HighPass().SetFrequency(80, true);
    set.SumCurve();
    for (int i = 0; i < CURVE_SIZE; ++i) {
        double sum = 0.0;
        for (int b = 0; b < set.GetSize(); ++b) sum += set.GetBand(b).CurveAt(i);
        ASSERT_DOUBLE_EQ(set.SumAt(i), sum);
        ASSERT_EQ(set.Points()[i], (GraphPoint{GraphScale::x(FreqGrid[i], kPlotW), GraphScale::y(sum, kPlotH)}));
        ASSERT_FLOAT_EQ(set.PointsF()[i].y, static_cast<float>(GraphScale::yExact(sum, kPlotH)));
        ASSERT_FLOAT_EQ(set.PointsF()[i].x, static_cast<float>(GraphScale::xExact(FreqGrid[i], kPlotW)));
    }
    // Every band learnt the plot size.
    for (int b = 0; b < set.GetSize(); ++b) EXPECT_EQ(set.GetBand(b).GetGraphWidth(), kPlotW);
}

TEST(KTVEQRecordTest, EncodeBandBytes) {
    CKTVEQ set(EqSetKind::Output);
    CFilter& band = set.GetBand(2);
    band.SetFrequency(1000, true);
    band.SetGainIndex(330);
    band.SetBandwidthIndex(25);
    const BandRecord& r = set.EncodeBand(2);
    EXPECT_EQ(r, (BandRecord{1000, 630, 25, 0, 0}));
    std::uint8_t bytes[8];
    set.EncodeBand(2, bytes);
    const std::uint8_t expected[8] = {0xE8, 0x03, 0x76, 0x02, 0x19, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);

    band.SetGainIndex(300);
    EXPECT_EQ(set.EncodeBand(2).gainCode, 600);
    band.SetGainIndex(270);
    band.SetBandOff(true);
    EXPECT_EQ(set.EncodeBand(2).gainCode, 600);
    band.SetType(FILTER_HIGH_SHELF);
    band.SetSlope(1, true);
    EXPECT_EQ(set.EncodeBand(2).type, 2);
    EXPECT_EQ(set.EncodeBand(2).slope, 1);
}

TEST(KTVEQRecordTest, DecodeAppliesInOrderAndNeverQueues) {
    FlagGuard flags(0, 1);
    CKTVEQ set(EqSetKind::Mic);
    flags.Bind(set);
    RecordingFader freq, gain, bw;
    set.GetBand(0).AttachControls(&freq, &gain, &bw);
    const BandRecord records[] = {
        {5000, 660, 40, 1, FILTER_LOW_SHELF}, // the frequency wins over the low shelf's 2000 Hz limit
        {500, 540, 100, 0, FILTER_HIGH_SHELF}, {1234, 750, 295, 0, FILTER_PEQ},
        {20000, 300, 0, 0, FILTER_PEQ},        {80, 600, 25, 0, FILTER_PEQ},
    };
    for (const BandRecord& r : records) {
        std::uint8_t bytes[8];
        r.Write(bytes);
        set.DecodeBand(bytes, 0);
        const CFilter& band = set.GetBand(0);
        EXPECT_EQ(band.GetFrequency(), r.freq);
        EXPECT_EQ(band.GetType(), r.type);
        EXPECT_FALSE(band.IsPending());
        std::uint8_t again[8];
        set.EncodeBand(0, again);
        EXPECT_EQ(std::memcmp(bytes, again, 8), 0) << r.freq;
    }
    EXPECT_EQ(bw.positions.back(), 25);
    EXPECT_TRUE(freq.frequencies.empty()); // an EQ band's fader is the panel's business
}

TEST(KTVEQIndexTest, StrayIndicesStayInside) {
    CKTVEQ set(EqSetKind::Effect);
    EXPECT_EQ(&set.GetBand(-1), &set.GetBand(0));
    EXPECT_EQ(&set.GetBand(99), &set.LowPass());
    EXPECT_FALSE(set.IsValidIndex(5));
    // Decoding into a band that does not exist changes nothing.
    const std::uint8_t record[8] = {0x10, 0x27, 0x58, 0x02, 0, 0, 0, 0};
    set.DecodeBand(record, 5);
    set.DecodeBand(record, -1);
    EXPECT_EQ(set.LowPass().GetFrequency(), 20000);
    EXPECT_EQ(set.GetBand(0).GetFrequency(), 100);

    CKTVEQ empty;
    EXPECT_EQ(empty.GetSize(), 0);
    empty.GetBand(0).GetFrequency(); // an inert filter, not a crash
    empty.SumCurve();
    EXPECT_EQ(empty.HitTest(0, 0), -1);
}

TEST(KTVEQCopyTest, CopiesBandsAndRespectsTheSubwoofer) {
    LinkState link;
    SystemItems system{}; // no subwoofer ceiling
    CKTVEQ from(EqSetKind::Output);
    from.GetBand(1).SetGainIndex(360);
    from.GetBand(1).SetFrequency(150, true);
    from.HighPass().SetFrequency(60, true);
    from.LowPass().SetFrequency(8000, true);

    CKTVEQ out(EqSetKind::Output);
    out.CopyFrom(from);
    EXPECT_EQ(out.GetBand(1).GetGainIndex(), 360);
    EXPECT_EQ(out.GetBand(1).GetFrequency(), 150);
    EXPECT_EQ(out.HighPass().GetFrequency(), 60);
    EXPECT_EQ(out.LowPass().GetFrequency(), 8000);
    EXPECT_FALSE(out.LowPass().IsCrossoverOff());

    CKTVEQ sub(EqSetKind::Subwoofer);
    sub.BindTo(link, system);
    sub.CopyFrom(from);
    EXPECT_EQ(sub.GetBand(1).GetFrequency(), 150);
    EXPECT_EQ(sub.HighPass().GetFrequency(), 20);
    EXPECT_EQ(sub.LowPass().GetFrequency(), 100);

    CKTVEQ effect(EqSetKind::Effect); // a smaller set: crossovers still pair with crossovers
    effect.CopyFrom(from);
    EXPECT_EQ(effect.GetBand(1).GetFrequency(), 150);
    EXPECT_EQ(effect.GetBand(2).GetFrequency(), 266);
    EXPECT_EQ(effect.GetSize(), 5);
    EXPECT_EQ(effect.HighPass().GetType(), FILTER_HIGH_PASS);
    EXPECT_EQ(effect.HighPass().GetFrequency(), 60);
    EXPECT_EQ(effect.LowPass().GetFrequency(), 8000);
}

TEST(KTVEQHitTest, FirstHandleUnderThePointer) {
    CKTVEQ set(EqSetKind::Output);
    set.SetGraphSize(TestPlot());
    const GraphRect& h = set.GetBand(3).HandleRect();
    EXPECT_EQ(set.HitTest(h.CenterX(), h.CenterY()), 3);
    EXPECT_EQ(set.HitTest(5, 5), -1);
    const GraphRect& lp = set.LowPass().HandleRect();
    EXPECT_EQ(set.HitTest(lp.CenterX(), lp.CenterY()), 8);
}

} // namespace
