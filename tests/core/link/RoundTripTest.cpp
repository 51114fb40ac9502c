#include <gtest/gtest.h>

#include <vector>

#include "core/link/LinkTestUtil.h"
#include "core/link/RoundTrip.h"

namespace {

// Answer timings as a line gives them, and the wait the estimate sets after each.
TEST(RoundTripTest, TimeoutFollowsTheAnswers) {
    const RoundTripLimits limits{.floorMs = 100, .initialMs = 1000, .ceilingMs = 30000, .scale = 1.0};
    struct Case {
        const char* line;
        std::vector<double> answersMs;
        int lowestMs, highestMs; // the timeout after the last answer
    };
    const Case cases[] = {
        // Before any answer: the initial value.
        {"none yet", {}, 1000, 1000},
        // A fast steady line sits on the floor (the processor's own work).
        {"steady 5 ms", std::vector<double>(30, 5.0), 100, 100},
        // A steady slow line: just above its round trip (the deviation has died away).
        {"steady 170 ms", std::vector<double>(60, 170.0), 171, 190},
        // A slow start followed by a steady fast line: the first answer's weight fades.
        {"slow start",
         [] {
             std::vector<double> v{900};
             v.insert(v.end(), 60, 170.0);
             return v;
         }(),
         171, 200},
        // A line that jitters between 100 and 300 ms keeps a margin of several deviations.
        {"jitter",
         [] {
             std::vector<double> v;
             for (int i = 0; i < 40; ++i) v.push_back(i % 2 ? 300.0 : 100.0);
             return v;
         }(),
         550, 700},
        // A stall after a steady line: the one late answer raises the wait at once.
        {"stall",
         [] {
             std::vector<double> v(30, 170.0);
             v.push_back(2000);
             return v;
         }(),
         2000, 2400},
    };
    for (const Case& c : cases) {
        CRoundTrip rtt(limits);
        for (double ms : c.answersMs) rtt.AddSample(ms);
        EXPECT_GE(rtt.TimeoutMs(), c.lowestMs) << c.line;
        EXPECT_LE(rtt.TimeoutMs(), c.highestMs) << c.line;
        EXPECT_EQ(rtt.Samples(), static_cast<int>(c.answersMs.size())) << c.line;
    }
}

// A frame written again doubles the wait until an answer is timed (at most 8 times, never past the
// ceiling); the scale multiplies the result; a reset forgets the line.
TEST(RoundTripTest, BackOffScaleAndReset) {
    CRoundTrip rtt({.floorMs = 500, .initialMs = 500, .ceilingMs = 3000, .scale = 1.0});
    std::vector<int> waits;
    for (int i = 0; i < 5; ++i) {
        waits.push_back(rtt.TimeoutMs());
        rtt.BackOff();
    }
    EXPECT_EQ(waits, (std::vector<int>{500, 1000, 2000, 3000, 3000}));
    rtt.AddSample(20);
    EXPECT_EQ(rtt.TimeoutMs(), 500);
    EXPECT_DOUBLE_EQ(rtt.SmoothedMs(), 20);
    EXPECT_DOUBLE_EQ(rtt.VariationMs(), 10);

    rtt.SetLimits({.floorMs = 500, .initialMs = 500, .ceilingMs = 3000, .scale = 0.25});
    EXPECT_EQ(rtt.TimeoutMs(), 125);
    rtt.Reset();
    EXPECT_EQ(rtt.Samples(), 0);
    EXPECT_EQ(rtt.SmoothedMs(), 0);
}

// The link's own limits, with answers as real lines give them at both ends: a pseudo-terminal
// answering in a fifth of a millisecond sits on the 500 ms floor (the processor's work); a frame
// written again doubles the wait up to 8 times; a line answering in seconds reaches the 30 s
// ceiling.
TEST(RoundTripTest, TheLinksLimitsAtBothEnds) {
    const RoundTripLimits limits = LinkTimeLimits{}.roundTrip;
    EXPECT_EQ(limits.floorMs, 500);
    EXPECT_EQ(limits.initialMs, 500);
    EXPECT_EQ(limits.ceilingMs, 30000);
    struct Case {
        const char* line;
        double answerMs;        // every answer, 60 of them (none when < 0)
        std::vector<int> waits; // the timeout, then after each of four more back-offs
    };
    const Case cases[] = {
        {"nothing answered yet", -1, {500, 1000, 2000, 4000, 4000}},
        {"pseudo-terminal", 0.2, {500, 1000, 2000, 4000, 4000}},
        {"3 s far away", 3000, {3010, 6020, 12040, 24080, 24080}},
        {"5 s far away", 5000, {5010, 10020, 20040, 30000, 30000}},
    };
    for (const Case& c : cases) {
        CRoundTrip rtt(limits);
        for (int i = 0; c.answerMs >= 0 && i < 60; ++i) rtt.AddSample(c.answerMs);
        std::vector<int> waits{rtt.TimeoutMs()};
        for (int i = 0; i < 4; ++i) {
            rtt.BackOff();
            waits.push_back(rtt.TimeoutMs());
        }
        EXPECT_EQ(waits, c.waits) << c.line;
    }
}

// The link times its own frames: an answer to a frame written once is a sample, one to a frame
// written twice is not; the resend time of a frame follows the estimate when it is first written.
class LinkRoundTripTest : public LinkTest {
protected:
    double now = 0;
    static Bytes MeterAnswer() { return SFrame(0, BLOCK_SYSTEM, ItemNumber(ESystemItem::Meters), 0, Bytes(14, 9)); }
    void SetUp() override {
        LinkTest::SetUp();
        link.SetClock([this] { return now; });
    }
    // One poll, answered after `ms` (ticking the send timer meanwhile); returns the ticks it waited.
    int Poll(int ms) {
        link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
        EXPECT_EQ(link.SendTick(), ESendResult::Sent);
        int ticks = 0;
        for (; ticks * SEND_TICK_MS < ms; ++ticks) {
            now += SEND_TICK_MS;
            if (link.SendTick() == ESendResult::LinkLost) return -1;
        }
        Receive(MeterAnswer());
        return ticks;
    }
};

// A line that answers at once: each frame waits the floor's 50 ticks before it is written again,
// and the link is given up 102 ticks after the first write.
TEST_F(LinkRoundTripTest, FastLineWaitsTheFloorAndIsGivenUpAfterTwiceIt) {
    SettleLine(link);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Poll(0), 0) << i;
    EXPECT_EQ(link.RoundTrip().Samples(), 20);
    EXPECT_EQ(link.ResendTicks(), 50);

    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    int ticks = 1, resentAt = 0;
    for (ESendResult r = ESendResult::Waiting; r != ESendResult::LinkLost && ticks < 1000; ++ticks) {
        r = link.SendTick();
        if (r == ESendResult::Resent) resentAt = ticks;
    }
    EXPECT_EQ(resentAt, 50);
    EXPECT_EQ(ticks, 102);
}

TEST_F(LinkRoundTripTest, SlowLineIsLearntAndNeverGivenUpWhileItAnswers) {
    SettleLine(link);
    // Answers after 800 ms: more than the 500 ms floor. The first frame is written twice; its
    // answer teaches nothing, the next frame waits twice as long and is answered in time.
    EXPECT_EQ(Poll(800), 80);
    EXPECT_EQ(port.Writes().size(), 2u);
    EXPECT_EQ(link.RoundTrip().Samples(), 0);
    for (int i = 0; i < 200 && !link.IsLineFree(); ++i) link.SendTick(); // its second answer never comes
    const std::size_t before = port.Writes().size();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Poll(800), 80) << i;
    EXPECT_EQ(port.Writes().size(), before + 20); // each written once
    EXPECT_EQ(link.RoundTrip().Samples(), 20);
    EXPECT_NEAR(link.RoundTrip().SmoothedMs(), 800, 1);
    EXPECT_GE(link.ResendTicks() * SEND_TICK_MS, 810);
    EXPECT_EQ(link.AnswersTaken(), 21);
    EXPECT_TRUE(link.IsOpen());

    // The line stalls: the frame is written again after the learnt time, and the link is given
    // up when the second write has waited twice as long.
    const int resend = link.ResendTicks();
    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    int ticks = 1;
    ESendResult r = ESendResult::Waiting;
    int resentAt = 0;
    while (r != ESendResult::LinkLost && ticks < 10000) {
        r = link.SendTick();
        if (r == ESendResult::Resent) resentAt = ticks;
        ++ticks;
    }
    EXPECT_EQ(resentAt, resend);
    EXPECT_EQ(ticks, 2 * resend + 2);
}

} // namespace
