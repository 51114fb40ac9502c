// Undo records: a snapshot of every model value, the groups two snapshots differ in, and a
// restore that sends just those groups, as the edits themselves would.
#include <gtest/gtest.h>

#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/channels/ModelFixture.h"
#include "core/device/EditSnapshot.h"

namespace {

class EditSnapshotTest : public ModelTest {
protected:
    // Every frame up to the meter poll.
    std::vector<std::array<int, 3>> Drain() {
        std::vector<std::array<int, 3>> frames;
        for (SendDataPtr f = data.NextPendingFrame(); !IsMeterPoll(f) && frames.size() < 100;
             f = data.NextPendingFrame())
            frames.push_back(Address(f));
        return frames;
    }
    void Edit() {
        data.Mic().Band(3).SetGainIndex(200);
        data.Output(2).SetGain(40);
    }
    CKTV_Data data{image, link};
};

TEST_F(EditSnapshotTest, RestoreBringsBackEveryValueAndSendsWhatTheEditSent) {
    const ProgramRecord liveBefore = image.Live();
    const ParameterSnapshot before = TakeSnapshot(data);
    EXPECT_EQ(std::memcmp(&liveBefore, &image.Live(), sizeof liveBefore), 0) << "a snapshot leaves the image";

    link.linked = 1;
    Edit();
    const auto editFrames = Drain();
    const ParameterSnapshot after = TakeSnapshot(data);
    const SnapshotDiff diff = DiffSnapshots(before, after);
    EXPECT_EQ(diff.groups, (std::vector<ChangedGroup>{{0, 3}, {3 + 2, CKTV_OutData::SETTINGS_GROUP}}));
    EXPECT_FALSE(diff.linksChanged);

    // Undo: the old values, and the same groups go out again.
    RestoreSnapshot(data, before);
    EXPECT_NE(data.Mic().Band(3).GetGainIndex(), 200);
    EXPECT_NE(data.Output(2).GetGain(), 40);
    EXPECT_TRUE(DiffSnapshots(TakeSnapshot(data), before).Empty());
    EXPECT_EQ(Drain(), editFrames);
    // Redo.
    RestoreSnapshot(data, after);
    EXPECT_TRUE(DiffSnapshots(TakeSnapshot(data), after).Empty());
    EXPECT_EQ(Drain(), editFrames);
}

TEST_F(EditSnapshotTest, UnlinkedRestoreSendsNothingAndLinksComeBack) {
    const ParameterSnapshot before = TakeSnapshot(data);
    Edit();
    data.OutputLinkGroup()[3] = 2;
    RestoreSnapshot(data, before);
    EXPECT_TRUE(DiffSnapshots(TakeSnapshot(data), before).Empty());
    EXPECT_EQ(data.OutputLinkGroup()[3], 3);
    link.linked = 1;
    EXPECT_TRUE(Drain().empty());
}

TEST_F(EditSnapshotTest, DescribesWhatAStepChanged) {
    struct Case {
        SnapshotDiff diff;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {{{{0, 3}}, false}, "Mic EQ 4", "话筒 均衡 4"},
        {{{{3 + 5, CKTV_OutData::CROSSOVER_GROUP}}, false}, "SW crossover", "超低音 分频"},
        {{{{2, CEffect_Data::ECHO_GROUP}}, false}, "Effect echo", "效果 回声"},
        {{{{1, 0}, {1, CInputChannel::GATE_GROUP}}, false}, "Music", "音乐"},
        {{{{0, 0}, {1, 0}}, false}, "several channels", "多个通道"},
        {{{}, true}, "output links", "输出关联"},
    };
    for (const Case& c : cases) {
        const ChangeText text = DescribeChange(data, c.diff);
        EXPECT_EQ(text.en, c.en);
        EXPECT_EQ(text.zh, c.zh);
    }
}

} // namespace
