// The bands and crossovers keep no pending flag of their own: each is pending exactly when the
// group its record travels in is dirty in the owning channel, on every kind of channel.
#include "core/channels/KTV_Data.h"
#include "core/channels/ModelFixture.h"

namespace {

class BandPendingTest : public ModelTest {
protected:
    CKTV_Data data{image, link};
};

TEST_F(BandPendingTest, EveryChannelKeepsBandsAndCrossoversInItsGroups) {
    data.LoadFromRecord(image.Live(), 0);
    link.linked = 1;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        CChannelModel& channel = data.Channel(c);
        const int last = channel.PeqCount() - 1;
        // One crossover edited: the group carries both, so both read pending.
        channel.LowPass().SetSlope(1, true);
        EXPECT_TRUE(channel.HighPass().IsPending()) << c;
        channel.Band(last).SetGainIndex(420);
        EXPECT_TRUE(channel.Band(last).IsPending()) << c;
        EXPECT_FALSE(channel.Band(0).IsPending()) << c;
        // Restoring a band group marks the band, and clearing the channel clears them all.
        channel.MarkGroupPending(0);
        EXPECT_TRUE(channel.Band(0).IsPending()) << c;
        channel.ClearPending();
        EXPECT_FALSE(channel.Band(0).IsPending() || channel.Band(last).IsPending()) << c;
        EXPECT_FALSE(channel.HighPass().IsPending() || channel.LowPass().IsPending()) << c;
        EXPECT_FALSE(channel.NextPendingFrame()) << c;
    }
}

} // namespace
