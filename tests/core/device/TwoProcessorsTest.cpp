// Two processors driven in one process: each controller edits, sends and loads files on the
// image and link state of its own model, so nothing reaches the other processor.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/device/ControllerTestFixture.h"

namespace {

// One processor's editor: its image, link state, model and controller with a simulator of its own.
struct Unit {
    ParameterImage image{};
    LinkState link;
    CKTV_Data data{image, link};
    CRecordingView view;
    EditorViewState viewState;
    CLinkController ctl{data, viewState, &view};

    Unit() {
        image.Init();
        link.portName = SIM_PORT_NAME;
    }
    ParameterImage& Sim() { return ctl.SimPort().Sim().Image(); }
    void Tick() {
        ctl.SendTimerTick();
        ctl.OnReceive();
    }
    bool SentWrites() {
        for (const Bytes& f : ctl.SimPort().Writes())
            if (f[FrameOff::COMMAND] == CMD_WRITE) return true;
        return false;
    }
};

class TwoProcessorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (Unit* u : {&a, &b}) ASSERT_EQ(u->ctl.ConnectSequence().outcome, Outcome::Done);
        ASSERT_TRUE(RunUntil([&] { return Loaded(a) && Loaded(b); }));
        RunTicks(10);
        for (Unit* u : {&a, &b}) u->ctl.SimPort().ClearWrites();
        bLive = BytesOf(reinterpret_cast<const std::uint8_t*>(&b.image.Live()), PROGRAM_RECORD_SIZE);
        bSimLive = BytesOf(reinterpret_cast<const std::uint8_t*>(&b.Sim().Live()), PROGRAM_RECORD_SIZE);
    }

    static bool Loaded(const Unit& u) { return u.link.linked == 1 && !u.view.results.empty(); }
    bool RunUntil(const std::function<bool()>& done, int maxTicks = 3000) {
        for (int i = 0; i < maxTicks && !done(); ++i) RunTicks(1);
        return done();
    }
    void RunTicks(int n) {
        for (int i = 0; i < n; ++i) {
            a.Tick();
            b.Tick();
        }
    }
    // b and its processor are as they were after the connect.
    void ExpectOnlyAChanged() {
        EXPECT_FALSE(b.SentWrites());
        EXPECT_EQ(BytesOf(reinterpret_cast<const std::uint8_t*>(&b.image.Live()), PROGRAM_RECORD_SIZE), bLive);
        EXPECT_EQ(BytesOf(reinterpret_cast<const std::uint8_t*>(&b.Sim().Live()), PROGRAM_RECORD_SIZE), bSimLive);
    }

    Unit a, b;
    Bytes bLive, bSimLive;
};

TEST_F(TwoProcessorsTest, AnEditReachesOnlyItsOwnProcessor) {
    a.data.Mic().Band(0).SetGainIndex(GAIN_STEP_ZERO + 60);
    const int gain = a.data.Output(2).GetGain();
    a.data.Output(2).SetGain(gain > 1 ? gain - 1 : gain + 1);
    RunTicks(50);

    ASSERT_TRUE(a.SentWrites());
    EXPECT_NE(BytesOf(a.Sim().Live().mic, GROUP_SIZE), BytesOf(b.Sim().Live().mic, GROUP_SIZE));
    EXPECT_NE(BytesOf(a.Sim().Live().out[2], OUTPUT_BLOCK_SIZE), BytesOf(b.Sim().Live().out[2], OUTPUT_BLOCK_SIZE));
    EXPECT_EQ(BytesOf(a.Sim().Live().mic, MIC_BLOCK_SIZE), BytesOf(a.image.Live().mic, MIC_BLOCK_SIZE));
    EXPECT_EQ(BytesOf(a.Sim().Live().out[2], OUTPUT_BLOCK_SIZE), BytesOf(a.image.Live().out[2], OUTPUT_BLOCK_SIZE));
    ExpectOnlyAChanged();
}

TEST_F(TwoProcessorsTest, AProgramFileLoadsIntoOneEditorOnly) {
    // The file is another model's program, made on a scratch image of its own.
    ParameterImage scratch{};
    scratch.Init();
    LinkState scratchLink;
    CKTV_Data source(scratch, scratchLink);
    source.Mic().Band(0).SetGainIndex(GAIN_STEP_ZERO - 90);
    source.StoreToImage();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ktv_two_" + std::to_string(std::random_device()()) + ".DataFile");
    ASSERT_EQ(SavePresetFromImage(scratch, path.string(), PresetKind::Program), PresetResult::Ok);

    const OperationResult loaded = a.ctl.LoadPresetFile(PresetKind::Program, path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(loaded.outcome, Outcome::Done);
    RunTicks(200);

    EXPECT_EQ(BytesOf(a.image.Live().mic, GROUP_SIZE), BytesOf(scratch.Live().mic, GROUP_SIZE));
    EXPECT_EQ(BytesOf(a.Sim().Live().mic, GROUP_SIZE), BytesOf(scratch.Live().mic, GROUP_SIZE));
    EXPECT_EQ(a.data.Mic().Band(0).GetGainIndex(), GAIN_STEP_ZERO - 90);
    ExpectOnlyAChanged();
}

} // namespace
