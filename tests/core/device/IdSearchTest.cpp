#include <gtest/gtest.h>

#include "core/device/SimPort.h"
#include "core/link/IdSearch.h"
#include "core/link/LinkTestUtil.h"
#include "core/model/LinkState.h"

namespace {

class IdSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.Init(); // every ID offered, as after a disconnect
        g_bChinese = 0;
    }
    void TearDown() override { g_bChinese = 1; }

    // Runs the 30 ms timer (the receiver handling whatever arrives in between) until the search
    // ends or maxTicks have passed. Returns the ticks used.
    int Run(CIdSearch& search, int maxTicks = 10000) {
        for (int t = 1; t <= maxTicks; ++t) {
            if (search.Tick() == ESearchTick::Finished) return t;
            link.OnReceive();
        }
        return -1;
    }

    CRecordingNotifier notifier;
    CRecordingSink owner;
    ParameterImage image{};
    LinkState state;
    CKTVCommand link{image, state};
};

TEST_F(IdSearchTest, FindsEveryProcessorOnTheLine) {
    CSimPort line({3, 17});
    link.SetPort(&line);
    state.deviceId = 9;
    CIdSearch search(link);
    ASSERT_TRUE(search.Start("sim", &owner));
    EXPECT_TRUE(search.IsSearching());
    EXPECT_EQ(link.QueueCount(), 250);
    const int ticks = Run(search);
    // After a tick of quiet on the line, 248 silent IDs take five ticks each (the last of them,
    // 250, ends the search); one that answers frees the line for the next probe at the next tick.
    EXPECT_EQ(ticks, 1 + 248 * 5 + 2);
    EXPECT_EQ(state.FoundIds(), (std::vector<int>{3, 17}));
    EXPECT_EQ(state.deviceId, 3);
    EXPECT_EQ(search.ProgressPosition(), 250);
    EXPECT_FALSE(search.IsSearching());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.QueueCount(), 0);
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(IdSearchTest, AnswerFromId250EndsTheSearchAtOnce) {
    CSimPort line({250});
    link.SetPort(&line);
    CIdSearch search(link);
    ASSERT_TRUE(search.Start("sim", &owner));
    const int ticks = Run(search);
    EXPECT_EQ(ticks, 1 + 249 * 5 + 1 + 1); // probe 250 written, its answer arrives, the next tick ends it
    EXPECT_EQ(state.FoundIds(), std::vector<int>{250});
    EXPECT_EQ(state.deviceId, 250);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(owner.messages.empty()); // the end is told to the search only
}

TEST_F(IdSearchTest, EmptyLineLeavesTheIdAsItWas) {
    CSimPort line({3});
    line.Sim().Faults().silent = true;
    link.SetPort(&line);
    state.deviceId = 9;
    CIdSearch search(link);
    ASSERT_TRUE(search.Start("sim", &owner));
    EXPECT_EQ(Run(search), 1 + 250 * 5);
    EXPECT_TRUE(state.FoundIds().empty());
    EXPECT_EQ(state.deviceId, 9);
}

TEST_F(IdSearchTest, ClosingMidSearchKeepsWhatWasFound) {
    CSimPort line({3, 17, 40});
    link.SetPort(&line);
    state.deviceId = 9;
    CIdSearch search(link);
    ASSERT_TRUE(search.Start("sim", &owner));
    while (search.ProgressPosition() < 30) {
        search.Tick();
        link.OnReceive();
    }
    search.Cancel();
    EXPECT_FALSE(search.IsSearching());
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.QueueCount(), 0);
    EXPECT_EQ(state.FoundIds(), (std::vector<int>{3, 17}));
    EXPECT_EQ(state.deviceId, 9);
    EXPECT_EQ(search.Tick(), ESearchTick::Idle);
}

TEST_F(IdSearchTest, PortThatCannotOpenQueuesNoProbe) {
    CMemoryPort port;
    port.SetOpenError(PORT_ERROR_ACCESS_DENIED);
    link.SetPort(&port);
    CIdSearch search(link);
    EXPECT_FALSE(search.Start("COM3", &owner));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Unable to open COM-port"});
    EXPECT_TRUE(search.IsSearching()); // only closing the dialog leaves this state
    EXPECT_EQ(link.QueueCount(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(search.Tick(), ESearchTick::Idle);
    EXPECT_EQ(state.FoundIds().size(), 250u); // the table was not touched
    search.Cancel();
    EXPECT_FALSE(search.IsSearching());
}

// An answer that arrives too late for its own probe is not taken for the next one: the next
// probe's ID is not entered, and the search still waits for that probe's own answer.
TEST_F(IdSearchTest, LateAnswerIsNotTakenForTheNextProbe) {
    CMemoryPort port;
    link.SetPort(&port);
    CIdSearch search(link);
    ASSERT_TRUE(search.Start("COM3", &owner));
    while (search.ProgressPosition() < 250) search.Tick();
    port.Inject(MakeFrame(CMD_DATA, 249, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0, Bytes{249}));
    link.OnReceive();
    EXPECT_EQ(link.QueueCount(), 1);
    EXPECT_EQ(link.Discards().unmatched, 1);
    port.Inject(MakeFrame(CMD_DATA, 250, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0, Bytes{250}));
    link.OnReceive();
    EXPECT_EQ(search.Tick(), ESearchTick::Finished);
    EXPECT_EQ(state.FoundIds(), std::vector<int>{250});
}

} // namespace
