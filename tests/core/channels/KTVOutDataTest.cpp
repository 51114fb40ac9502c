/*
 * Tests the six output channels as held by the whole-program model: their defaults, the byte
 * layout of their settings and mix groups, and how they load and read as cells. It also checks how
 * edits spread to outputs that share a link group. OutputLinkGroup maps each output to the output
 * it follows. While the link is on, an edit copies the whole edited group to the followers and
 * marks it pending there, though the switch is never copied. The subwoofer (output 5) keeps its
 * own low pass in row copies and, with the ceiling on, clamps its crossovers on load.
 */
#include <functional>

#include "core/channels/KTV_Data.h"
#include "core/channels/ModelFixture.h"

namespace {

class OutDataTest : public ModelTest {
protected:
    CKTV_Data data{image, link}; // the six outputs with their link table; the map starts unlinked
};

// Every output starts with bands 0-6 off, a 20 Hz high pass, switch 0 and a link entry pointing at
// itself; only output 5 starts with a 100 Hz low pass.
TEST_F(OutDataTest, FreshOutputs) {
    for (int k = 0; k < OUTPUT_COUNT; ++k) {
        CKTV_OutData& out = data.Output(k);
        EXPECT_EQ(out.BandCount(), 9);
        for (int b = 0; b < 7; ++b) EXPECT_TRUE(out.Band(b).IsOff()) << k << "/" << b;
        EXPECT_EQ(out.HighPass().GetFrequency(), 20);
        EXPECT_EQ(out.LowPass().GetFrequency(), k == 5 ? 100 : 20000);
        EXPECT_EQ(out.GetSwitch(), 0);
        EXPECT_EQ(data.OutputLinkGroup()[k], k);
    }
    EXPECT_EQ(data.Output(4).GetName(), "Center");
    EXPECT_EQ(data.Output(5).GetName(), "ULF");
}

TEST_F(OutDataTest, Group9LayoutAndMutedLevel) {
    CKTV_OutData& out = data.Output(3);
    link.linked = 1;
    out.SetSwitch(1);
    out.SetPolarity(1);
    out.SetGain(0);
    out.SetDelay(0x0102);
    out.SetMicReduce(0x150); // only the low byte fits the block
    out.SetReduceThreshold(34);
    SendDataPtr frame = out.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_OUTPUT, 3, 9);
    // The bytes are switch, polarity, gain 0 as 00 00, delay 0x0102 as 02 01, the reduce low byte
    // 0x50 and threshold 34.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{1, 1, 0, 0, 0x02, 0x01, 0x50, 34}));
    // Building the frame wrote gain 0 into the image, where it reads -60.0dB; gain 60 reads 0.0dB.
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::GAIN, image.Live().out[3]), "-60.0dB");
    out.SetGain(60);
    // A nonzero gain lifts the mute.
    EXPECT_FALSE(out.IsMuted());
    out.StoreAll();
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::GAIN, image.Live().out[3]), "0.0dB");
}

TEST_F(OutDataTest, EffectMixOffZeroesBothBytesAndKeepsTheLevel) {
    CKTV_OutData& out = data.Output(0);
    link.linked = 1;
    out.SetEffectMix(45);
    out.SetMusicMix(30);
    out.SetEffectMixOff(true);
    SendDataPtr frame = out.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_OUTPUT, 0, 11);
    // The bytes are the default mic mix 80, music 30, and both effect bytes at 0 while the mix is
    // off.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{80, 30, 0, 0, 0, 0, 0, 0}));
    // The effect level survives the off state.
    EXPECT_EQ(out.GetEffectMix(), 45);
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::EFFECT_MIX_A, image.Live().out[0]), "0%");
    out.SetEffectMixOff(false);
    frame = out.NextPendingFrame();
    // Turning the mix back on restores 45 in both effect bytes.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{80, 30, 45, 45, 0, 0, 0, 0}));
}

TEST_F(OutDataTest, LinkedOutputsFollowTheirGroup) {
    struct Case {
        const char* what;
        std::function<void(CKTV_OutData&)> edit;
        std::function<bool(const CKTV_OutData&)> copied;
        std::function<bool(const CKTV_OutData&)> pending;
    };
    // Each predicate reports whether the group holding the edited value is marked pending.
    const auto group9 = [](const CKTV_OutData& o) { return o.IsGroup9Pending(); };
    const auto mix = [](const CKTV_OutData& o) { return o.IsMixPending(); };
    const auto limiter = [](const CKTV_OutData& o) { return o.IsLimiterPending(); };
    const Case cases[] = {
        {"delay", [](CKTV_OutData& o) { o.SetDelay(44); },
         [](const CKTV_OutData& o) { return o.GetDelay() == 44 && o.GetPolarity() == 1 && o.GetMicReduce() == 70; },
         group9},
        {"gain", [](CKTV_OutData& o) { o.SetGain(0); },
         [](const CKTV_OutData& o) { return o.GetGain() == 0 && o.IsMuted(); }, group9},
        {"attack", [](CKTV_OutData& o) { o.SetLimitAttack(9); },
         [](const CKTV_OutData& o) { return o.GetLimitAttack() == 9 && o.GetLimitRelease() == 2; }, limiter},
        {"mic mix", [](CKTV_OutData& o) { o.SetMicMix(12); },
         [](const CKTV_OutData& o) { return o.GetMicMix() == 12 && o.GetEffectMix() == 33; }, mix},
        {"music off", [](CKTV_OutData& o) { o.SetMusicMixOff(true); },
         [](const CKTV_OutData& o) { return o.IsMusicMixOff() && o.IsMicMixOff(); }, mix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKTV_Data fresh{image, link};
        // Source values are set while unlinked, so only the later edit triggers the copy.
        link.linked = 0;
        CKTV_OutData& src = fresh.Output(0);
        // Values of the source that the linked copy must take along.
        src.SetPolarity(1);
        src.SetMicReduce(70);
        src.SetLimitRelease(2);
        src.SetEffectMix(33);
        src.SetMicMixOff(true);
        fresh.Output(1).SetSwitch(1);
        fresh.OutputLinkGroup()[1] = 0; // output 1 joins output 0; output 2 stays alone
        link.linked = 1;
        c.edit(src);
        // The edit copies the whole group: the delay case brings polarity 1 and reduce 70 along,
        // the attack case brings release 2, and the mix cases bring the other mix values and off
        // flags.
        EXPECT_TRUE(c.copied(fresh.Output(1)));
        EXPECT_TRUE(c.pending(fresh.Output(1)));
        // Output 2 is in no group with output 0, so it is neither changed nor marked.
        EXPECT_FALSE(c.copied(fresh.Output(2)));
        EXPECT_FALSE(c.pending(fresh.Output(2)));
        EXPECT_EQ(fresh.Output(1).GetSwitch(), 1); // the switch is never copied
    }
}

TEST_F(OutDataTest, SwitchAndReductionAreNotCopied) {
    data.OutputLinkGroup()[1] = 0;
    data.Output(0).SetSwitch(1);
    data.Output(0).SetMicReduce(10);
    data.Output(0).SetReduceThreshold(11);
    // Setting these on output 0 leaves output 1 at its defaults 0, 74 and 34.
    EXPECT_EQ(data.Output(1).GetSwitch(), 0);
    EXPECT_EQ(data.Output(1).GetMicReduce(), 74);
    EXPECT_EQ(data.Output(1).GetReduceThreshold(), 34);
}

TEST_F(OutDataTest, SubwooferCrossoversStayUnderTheCeilingOnLoad) {
    struct Case {
        int output;
        int ceilingOn;
        int stored;
        int expected;
    };
    // The 500 Hz ceiling applies only to output 5 with the ceiling on: 800 becomes 500 and 400
    // stays; with the ceiling off, or on output 0, 800 is kept.
    const Case cases[] = {
        {5, 1, 800, 500},
        {5, 0, 800, 800},
        {5, 1, 400, 400},
        {0, 1, 800, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.output << " ceiling " << c.ceilingOn << " stored "
                                        << c.stored);
        image.system.swCeilingOn = static_cast<std::uint8_t>(c.ceilingOn);
        image.system.swCeilingHz = 500;
        std::uint8_t* block = image.Live().out[c.output];
        Wr16(block + OutOff::HIGH_PASS, c.stored);
        Wr16(block + OutOff::LOW_PASS, c.stored);
        CKTV_OutData& out = data.Output(c.output);
        out.LoadFromBlock(block);
        EXPECT_EQ(out.LowPass().GetFrequency(), c.expected);
        // The clamp applies to the high pass as well as the low pass.
        EXPECT_EQ(out.HighPass().GetFrequency(), c.expected);
    }
}

TEST_F(OutDataTest, LoadReadsEveryGroup) {
    std::uint8_t* block = image.Live().out[2];
    block[OutOff::SWITCH] = 1;
    Wr16(block + OutOff::GAIN, 0);
    Wr16(block + OutOff::DELAY, 150);
    block[OutOff::MIC_MIX] = 0;
    block[OutOff::MUSIC_MIX] = 55;
    block[OutOff::EFFECT_MIX_A] = 66;
    Wr16(block + OutOff::LIMIT_THRESHOLD, 0);
    block[OutOff::LIMIT_ATTACK] = 3;
    block[OutOff::LIMIT_RELEASE] = 9;
    std::memcpy(block + OutOff::NAME, "Rear\0\0\0", 8);
    link.linked = 1;
    CKTV_OutData& out = data.Output(2);
    out.LoadFromBlock(block);
    EXPECT_EQ(out.GetSwitch(), 1);
    EXPECT_TRUE(out.IsMuted());
    out.StoreAll();
    const std::uint8_t* live = image.Live().out[2];
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::GAIN, live), "-60.0dB");
    // Delay 150 reads as 60.0ms, and mic mix 0 counts as off and reads 0%.
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::DELAY, live), "60.0ms");
    EXPECT_TRUE(out.IsMicMixOff());
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::MIC_MIX, live), "0%");
    EXPECT_FALSE(out.IsMusicMixOff());
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::EFFECT_MIX_A, live), "66%");
    // Limiter threshold 0 reads -30.0dBu and attack 3 reads 0.6ms.
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::LIMIT_THRESHOLD, live), "-30.0dBu");
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::LIMIT_ATTACK, live), "0.6ms");
    // Release code 9 has no text.
    EXPECT_EQ(Cell(FieldBlock::Output, OutOff::LIMIT_RELEASE, live), "");
    EXPECT_EQ(out.GetName(), "Rear");
    // Even though the link is on, the load left nothing pending.
    EXPECT_FALSE(out.NextPendingFrame());
}

TEST_F(OutDataTest, CopyFromTakesAllButSwitchAndName) {
    CKTV_OutData& src = data.Output(0);
    CKTV_OutData& dst = data.Output(3);
    src.SetSwitch(1);
    src.SetGain(50);
    src.SetDelay(12);
    src.SetPolarity(1);
    src.SetMicReduce(60);
    src.SetReduceThreshold(20);
    src.SetEffectMix(5);
    src.SetEffectMixOff(true);
    src.SetMicMix(6);
    src.SetMusicMix(7);
    src.SetMusicMixOff(true);
    src.SetLimitThreshold(300);
    src.SetLimitAttack(20);
    src.SetLimitRelease(1);
    src.Band(2).SetGainIndex(360);
    src.HighPass().SetFrequency(90, true);
    dst.CopyFrom(src);
    // The destination keeps its own switch 0 and its own name SR.
    EXPECT_EQ(dst.GetSwitch(), 0);
    EXPECT_EQ(dst.GetName(), "SR");
    EXPECT_EQ(dst.GetGain(), 50);
    EXPECT_EQ(dst.GetDelay(), 12);
    EXPECT_EQ(dst.GetPolarity(), 1);
    EXPECT_EQ(dst.GetMicReduce(), 60);
    EXPECT_EQ(dst.GetReduceThreshold(), 20);
    EXPECT_EQ(dst.GetEffectMix(), 5);
    EXPECT_TRUE(dst.IsEffectMixOff());
    EXPECT_EQ(dst.GetMicMix(), 6);
    // The source never turned the mic mix off, so the copy carries false.
    EXPECT_FALSE(dst.IsMicMixOff());
    EXPECT_EQ(dst.GetMusicMix(), 7);
    EXPECT_TRUE(dst.IsMusicMixOff());
    EXPECT_EQ(dst.GetLimitThreshold(), 300);
    EXPECT_EQ(dst.GetLimitAttack(), 20);
    EXPECT_EQ(dst.GetLimitRelease(), 1);
    EXPECT_EQ(dst.Band(2).GetGainIndex(), 360);
    EXPECT_EQ(dst.HighPass().GetFrequency(), 90);
}

TEST_F(OutDataTest, CurveIsDrawnAtTheOutputLevel) {
    const GraphRect plot{0, 0, 600, 300};
    data.SetGraphSize(plot);
    CKTV_OutData& out = data.Output(1);
    for (const int code : {60, 66, 40, 0}) {
        out.SetGain(code);
        out.RecomputeCurve();
        // The offset is how far the output level moves the curve: for code 60 it is 0, and any
        // other code shifts every point by the same amount.
        const int offset = GraphScale::y(code - 60, 300) - GraphScale::y(0, 300);
        EXPECT_EQ(out.GetLevelY(), GraphScale::y(code - 60, 300));
        // Every 40th point is sampled.
        for (int i = 0; i < CURVE_SIZE; i += 40) {
            EXPECT_EQ(out.Points()[i].y, out.EQ().Points()[i].y + offset) << code << " at " << i;
            // The x positions come from the frequency grid alone, whatever the level.
            EXPECT_EQ(out.Points()[i].x, GraphScale::x(FreqGrid[i], 600));
        }
    }
    // The microphone has no level of its own: its curve is the band set's.
    data.Mic().RecomputeCurve();
    EXPECT_EQ(data.Mic().Points()[100].y, data.Mic().EQ().Points()[100].y);
}

} // namespace

namespace {

// A band or crossover changed on one output reaches the outputs linked with it, whole (after a
// graph drag, a wheel step or a key) or one value (after a panel edit); the subwoofer's crossovers
// stay its own.
TEST_F(OutDataTest, RowEditsReachTheLinkedOutputs) {
    // Outputs 1 and 5 follow output 0; output 5 is the subwoofer.
    data.OutputLinkGroup()[1] = 0;
    data.OutputLinkGroup()[5] = 0;
    CKTV_OutData& out = data.Output(0);
    out.Band(3).SetFrequency(640, true);
    out.Band(3).SetGainIndex(250);
    out.LowPass().SetSlope(SLOPE_48, true);
    out.LowPass().SetFrequency(9000, true);
    // Row 3 copies the whole band; row PeqCount()+1 is the low pass.
    out.CopyRowToLinked(3);
    out.CopyRowToLinked(out.PeqCount() + 1);
    for (int j : {1, 5}) {
        EXPECT_EQ(data.Output(j).Band(3).GetFrequency(), 640) << j;
        EXPECT_EQ(data.Output(j).Band(3).GetGainIndex(), 250) << j;
    }
    EXPECT_EQ(data.Output(1).LowPass().GetSlope(), SLOPE_48);
    EXPECT_EQ(data.Output(1).LowPass().GetFrequency(), 9000);
    // Output 5 keeps its own low pass.
    EXPECT_NE(data.Output(5).LowPass().GetFrequency(), 9000);
    // Output 2 is not linked and keeps the zero-gain step.
    EXPECT_EQ(data.Output(2).Band(3).GetGainIndex(), GAIN_STEP_ZERO);

    out.Band(3).SetBandwidthIndex(90);
    out.Band(3).SetGainIndex(200);
    // In a bandwidth-only copy, output 1 takes 90 but keeps gain 250 rather than 200.
    out.CopyRowToLinked(3, BandEdit::Bandwidth);
    EXPECT_EQ(data.Output(1).Band(3).GetBandwidthIndex(), 90);
    EXPECT_EQ(data.Output(1).Band(3).GetGainIndex(), 250); // only what was edited
    data.ResetOutputMap();
}

} // namespace
