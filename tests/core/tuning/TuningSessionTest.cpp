// Channel names and the per-channel store of measurements and targets.
#include <gtest/gtest.h>

#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/tuning/TuningSession.h"

namespace {

TEST(TuningSessionTest, ChannelNamesReachTheirModels) {
    auto model = std::make_unique<SelfContainedModel>();
    model->image.Init();
    CKTV_Data& data = model->data;
    const struct {
        const char* name;
        CChannelModel* model;
        bool shelves;
    } cases[] = {
        {"mic", &data.Mic(0), false},  {"Music", &data.Music(0), false}, {"EFFECT", &data.Effect(), false},
        {"ML", &data.Output(0), true}, {"mr", &data.Output(1), true},    {"SL", &data.Output(2), true},
        {"SR", &data.Output(3), true}, {"CE", &data.Output(4), true},    {"sw", &data.Output(5), true},
    };
    for (const auto& c : cases) {
        TuningChannel ch;
        ASSERT_TRUE(TuningChannelFromName(c.name, &ch)) << c.name;
        EXPECT_EQ(&ChannelOf(data, ch), c.model) << c.name;
        EXPECT_EQ(ChannelOf(data, ch).OffersShelves(), c.shelves) << c.name;
    }
    TuningChannel ch;
    for (const char* bad : {"", "M", "mics", "left", "SW "}) EXPECT_FALSE(TuningChannelFromName(bad, &ch)) << bad;
    EXPECT_STREQ(TuningChannelName(TuningChannel::SW), "SW");
}

TEST(TuningSessionTest, EachChannelKeepsItsOwnUntilCleared) {
    CTuningSession session;
    GridResponse room;
    room.name = "room.txt";
    room.db.fill(2.0);
    GridResponse house;
    house.name = "house.csv";
    session.SetMeasurement(TuningChannel::ML, room);
    session.SetTarget(TuningChannel::ML, house);
    ASSERT_NE(session.Measurement(TuningChannel::ML), nullptr);
    EXPECT_EQ(session.Measurement(TuningChannel::ML)->name, "room.txt");
    EXPECT_EQ(session.Measurement(TuningChannel::MR), nullptr);
    EXPECT_EQ(session.Target(TuningChannel::ML).name, "house.csv");
    EXPECT_EQ(session.Target(TuningChannel::MR).name, "flat");
    session.ClearTarget(TuningChannel::ML);
    EXPECT_FALSE(session.HasTarget(TuningChannel::ML));
    EXPECT_NE(session.Measurement(TuningChannel::ML), nullptr);
    session.ClearMeasurement(TuningChannel::ML);
    EXPECT_EQ(session.Measurement(TuningChannel::ML), nullptr);
    session.SetMeasurement(TuningChannel::Mic, room);
    session.ClearAll();
    EXPECT_EQ(session.Measurement(TuningChannel::Mic), nullptr);
}

} // namespace
