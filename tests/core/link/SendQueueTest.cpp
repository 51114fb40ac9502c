#include <gtest/gtest.h>

#include "core/link/LinkTestUtil.h"

namespace {

class SendQueueTest : public LinkTest {
protected:
    static Bytes MeterAnswer() { return SFrame(0, BLOCK_SYSTEM, ItemNumber(ESystemItem::Meters), 0, Bytes(14, 9)); }
    // Ticks until the n-th send step counted from now and returns the results of every tick.
    std::vector<ESendResult> Ticks(int n) {
        std::vector<ESendResult> r;
        for (int i = 0; i < n; ++i) r.push_back(link.SendTick());
        return r;
    }
};

// A frame nobody answers: written by its first send step, again by the 50th after that (behind a
// purge), and the 101st drops the link with one message.
TEST_F(SendQueueTest, UnansweredFrameIsResentOnceThenTheLinkIsLost) {
    for (int chinese : {0, 1}) {
        SCOPED_TRACE(chinese);
        g_bChinese = chinese;
        Open();
        notifier.messages.clear();
        port.ClearWrites();
        int lostCalls = 0;
        link.SetLinkLostHandler([&] {
            ++lostCalls;
            EXPECT_TRUE(notifier.messages.empty()); // disconnect first, then tell the user
            link.ClosePort();
        });
        link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
        const Bytes frame = link.Head().data;

        EXPECT_EQ(link.SendTick(), ESendResult::Sent);
        for (int step = 1; step <= 100; ++step) {
            const int purges = port.PurgeCount();
            const ESendResult r = link.SendTick();
            if (step == 50) {
                EXPECT_EQ(r, ESendResult::Resent);
                EXPECT_EQ(port.PurgeCount(), purges + 1);
            } else {
                EXPECT_EQ(r, ESendResult::Waiting) << step;
            }
        }
        EXPECT_EQ(port.Writes(), (std::vector<Bytes>{frame, frame}));
        EXPECT_EQ(link.SendTick(), ESendResult::LinkLost);
        EXPECT_EQ(lostCalls, 1);
        EXPECT_EQ(link.QueueCount(), 0);
        EXPECT_EQ(notifier.messages,
                  std::vector<std::string>{chinese ? "没有在线机器可联!" : "No online machine can be linked!"});
        for (ESendResult r : Ticks(300)) EXPECT_EQ(r, ESendResult::Idle);
        EXPECT_EQ(notifier.messages.size(), 1u);
    }
}

TEST_F(SendQueueTest, WithoutALinkLostHandlerTheLinkClosesItsPort) {
    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    Ticks(101);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.SendTick(), ESendResult::LinkLost);
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(SendQueueTest, FramesGoOutOneAtATimeAsTheyAreAnswered) {
    int produced = 0;
    link.SetFrameSource([&] {
        ++produced;
        return frames.SystemRead(ESystemItem::Meters, 0, 1);
    });
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    EXPECT_EQ(link.QueueCount(), 1);
    EXPECT_EQ(link.SendTick(), ESendResult::Waiting); // a second frame queued, not written
    EXPECT_EQ(link.QueueCount(), 2);
    EXPECT_EQ(link.SendTick(), ESendResult::Waiting); // two queued: the source is not asked
    EXPECT_EQ(produced, 2);
    EXPECT_EQ(port.Writes().size(), 1u);
    Receive(MeterAnswer());
    EXPECT_EQ(link.QueueCount(), 1);
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    EXPECT_EQ(port.Writes().size(), 2u);
    link.SetFrameSource(nullptr);
    link.ClearQueue();
    EXPECT_EQ(link.SendTick(), ESendResult::Idle);
}

// A late second answer to one frame must not take the next frame with it before it was sent.
TEST_F(SendQueueTest, SecondAnswerToOneFrameDoesNotRemoveTheNextUnsent) {
    link.Enqueue(frames.GroupWrite(1, 0, 9));
    link.Enqueue(frames.GroupWrite(1, 0, 9));
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    Receive(Concat({AckFrame(), AckFrame()}));
    EXPECT_EQ(link.Discards().unmatched, 1);
    ASSERT_EQ(link.QueueCount(), 1);
    EXPECT_TRUE(link.Head().pending);
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    EXPECT_EQ(port.Writes().back(), link.Head().data);
}

TEST_F(SendQueueTest, OutputGroupWritePausesElevenTicksAfterEverySendStep) {
    link.Enqueue(frames.GroupWrite(BLOCK_OUTPUT, 0, 0));
    std::vector<ESendResult> expected = {ESendResult::Sent};
    expected.insert(expected.end(), 11, ESendResult::Paused);
    expected.push_back(ESendResult::Waiting);
    expected.insert(expected.end(), 11, ESendResult::Paused);
    EXPECT_EQ(Ticks(static_cast<int>(expected.size())), expected);
    // A frame without the mark: no pause at all.
    link.ClearQueue();
    link.ResetPause();
    link.Enqueue(frames.GroupWrite(BLOCK_OUTPUT, 0, 9));
    EXPECT_EQ(Ticks(3), (std::vector<ESendResult>{ESendResult::Sent, ESendResult::Waiting, ESendResult::Waiting}));
    // ResetPause ends a pause at once.
    link.ClearQueue();
    link.Enqueue(frames.GroupWrite(BLOCK_OUTPUT, 0, 13));
    link.SendTick();
    EXPECT_TRUE(link.IsPaused());
    link.ResetPause();
    EXPECT_EQ(link.SendTick(), ESendResult::Waiting);
}

TEST_F(SendQueueTest, ProgressAdvancesOnTheFirstWriteOfCountedFramesOnly) {
    int progress = 0;
    link.SetProgressHandler([&] { ++progress; });
    SendDataPtr counted = frames.SystemRead(ESystemItem::ProgramName, 1, 1);
    counted->countsProgress = true;
    link.Enqueue(std::move(counted));
    link.Enqueue(frames.SystemRead(ESystemItem::ProgramName, 2, 1));
    Ticks(60); // first write and the resend
    EXPECT_EQ(progress, 1);
    Receive(SFrame(1, BLOCK_SYSTEM, ItemNumber(ESystemItem::ProgramName), 0, Bytes(16, 'a')));
    EXPECT_EQ(link.QueueCount(), 1);
    Ticks(60);
    EXPECT_EQ(progress, 1);
}

// After the open nothing is written until the line has been quiet for a frame time; whatever
// arrives meanwhile (answers to an earlier session's requests) restarts the wait and is discarded.
TEST_F(SendQueueTest, FirstRequestWaitsUntilTheLineIsQuiet) {
    // The tick that ends the wait may come right after the byte that restarted it: one more.
    const int quiet = (FRAME_TIME_MS + 2 * SEND_TICK_MS - 1) / SEND_TICK_MS;
    std::vector<ESendResult> settling(static_cast<std::size_t>(quiet - 1), ESendResult::Settling);
    ASSERT_EQ(link.OpenPort("mem", &sink), 1);
    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    EXPECT_EQ(Ticks(quiet - 1), settling);
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);

    ASSERT_EQ(link.OpenPort("mem", &sink), 1);
    link.ClearQueue();
    port.ClearWrites();
    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    EXPECT_EQ(Ticks(quiet - 1), settling);
    Receive(MeterAnswer()); // what this poll would get, but late for one of an earlier session
    EXPECT_EQ(link.QueueCount(), 1);
    EXPECT_EQ(link.Discards(), ReceiveDiscards{.unmatched = 1});
    EXPECT_NE(state.meterLevels[0], 9);
    EXPECT_EQ(Ticks(quiet - 1), settling);
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
}

// A frame written twice may get two answers. The first is taken; the next frame waits for the
// second, which is discarded, or for as long as an answer may take; so the second answer never
// stands for the next frame's, even when both frames ask the same.
TEST_F(SendQueueTest, FrameWrittenTwiceIsAnsweredOnceAndTheNextWaitsForItsSecondAnswer) {
    auto sendUnansweredUntilResent = [&] {
        // A frame written twice doubles the wait of the next one (no answer could be timed).
        const int resend = link.ResendTicks();
        EXPECT_EQ(link.SendTick(), ESendResult::Sent);
        EXPECT_EQ(Ticks(resend - 1),
                  std::vector<ESendResult>(static_cast<std::size_t>(resend - 1), ESendResult::Waiting));
        EXPECT_EQ(link.SendTick(), ESendResult::Resent);
        return resend;
    };
    for (int i = 0; i < 3; ++i) {
        SendDataPtr poll = frames.SystemRead(ESystemItem::Meters, 0, 1);
        poll->countsProgress = true;
        link.Enqueue(std::move(poll));
    }
    EXPECT_EQ(sendUnansweredUntilResent(), RESEND_TICK);
    Receive(MeterAnswer());
    ASSERT_EQ(link.QueueCount(), 2);
    EXPECT_FALSE(link.SendNextOfBatch());
    EXPECT_EQ(Ticks(10), std::vector<ESendResult>(10, ESendResult::Settling));
    Receive(MeterAnswer());
    EXPECT_EQ(link.QueueCount(), 2);
    EXPECT_EQ(link.Discards(), ReceiveDiscards{.unmatched = 1});
    EXPECT_TRUE(link.IsLineFree());
    EXPECT_EQ(port.Writes().size(), 2u);

    // The second answer never comes: the next frame goes out once it had its time.
    EXPECT_EQ(sendUnansweredUntilResent(), 2 * RESEND_TICK);
    Receive(MeterAnswer());
    ASSERT_EQ(link.QueueCount(), 1);
    const int lateTicks = 2 * RESEND_TICK * 3 / 2;
    EXPECT_EQ(link.LateAnswerMs(), lateTicks * SEND_TICK_MS);
    std::vector<ESendResult> expected(static_cast<std::size_t>(lateTicks - 1), ESendResult::Settling);
    expected.push_back(ESendResult::Sent);
    EXPECT_EQ(Ticks(lateTicks), expected);
    EXPECT_EQ(port.Writes().size(), 5u);
}

// A damaged answer was the first write's answer: once the second write is answered, nothing more
// is due and the next frame goes out at once.
TEST_F(SendQueueTest, DamagedAnswerToTheFirstWriteLeavesNothingDue) {
    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    link.Enqueue(frames.SystemRead(ESystemItem::Meters, 0, 1));
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    Bytes damaged = MeterAnswer();
    damaged[damaged.size() - 2] ^= 0x01;
    Receive(damaged);
    Ticks(RESEND_TICK - 1);
    EXPECT_EQ(link.SendTick(), ESendResult::Resent);
    Receive(MeterAnswer());
    EXPECT_EQ(link.SendTick(), ESendResult::Sent);
    EXPECT_EQ(link.Discards(), ReceiveDiscards{.badChecksum = 1});
}

} // namespace
