// The controller against the built-in simulator: a view that records what it is told, a
// notifier that records messages, and timer ticks driven by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/LinkTestUtil.h"
#include "core/model/EditorViewState.h"
#include "core/model/LinkState.h"
#include "core/model/NameField.h"

class CRecordingView : public CControllerView {
public:
    void RefreshAll() override { ++refreshes; }
    void ShowTransferDisplay(int mode) override { displayModes.push_back(mode); }
    void SetProgress(int range, int pos) override {
        progressRange = range;
        progressPos = pos;
    }
    void AdvanceProgress() override { ++progressPos; }
    void ShowTransferResult(int down) override { results.push_back(down); }
    void SetNameField(const std::string& text) override { nameField = text; }
    void MetersChanged() override { ++meterUpdates; }
    void EffectReceived() override { ++effectsReceived; }
    void LinkStateChanged(bool connected) override { linkButtonOn = connected; }
    void StartSendTimer() override { timerRunning = true; }
    void StopSendTimer() override { timerRunning = false; }
    void ResetOutputLinks() override { ++outputLinkResets; }
    void LinkLost() override { ++linksLost; }
    void FileWritten(PresetKind kind, bool ok) override { written.emplace_back(kind, ok); }

    int refreshes = 0;
    std::vector<int> displayModes;
    int progressRange = -1;
    int progressPos = -1;
    std::vector<int> results;
    std::string nameField = "untouched";
    int meterUpdates = 0;
    int effectsReceived = 0;
    bool linkButtonOn = false;
    bool timerRunning = false;
    int outputLinkResets = 0;
    int linksLost = 0;
    std::vector<std::pair<PresetKind, bool>> written;
};

// The header fields that tell frames apart: command, program, block type, channel/item, byte 9.
struct FrameKey {
    int cmd, program, type, channel, marker;
    bool operator==(const FrameKey&) const = default;
};
inline void PrintTo(const FrameKey& k, std::ostream* os) {
    *os << std::hex << "{0x" << k.cmd << std::dec << ", p" << k.program << ", t" << k.type << ", c" << k.channel
        << ", m" << k.marker << "}";
}
inline FrameKey KeyOf(const Bytes& f) {
    return {f[FrameOff::COMMAND], f[FrameOff::PROGRAM], f[FrameOff::TYPE], f[FrameOff::CHANNEL], f[FrameOff::MARKER]};
}
inline Bytes PayloadOf(const Bytes& f) {
    return Bytes(f.begin() + FrameOff::PAYLOAD, f.begin() + FrameOff::PAYLOAD + f[FrameOff::LENGTH]);
}
inline Bytes BytesOf(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

class ControllerTest : public ::testing::Test {
protected:
    virtual std::vector<int> SimIds() const { return {1}; }

    void SetUp() override {
        image.Init();
        g_bChinese = 0;
        state.portName = SIM_PORT_NAME;
        state.deviceId = SimIds().front();
        ctl = std::make_unique<CLinkController>(*data, viewState, &view, SimIds());
    }
    void TearDown() override {
        ctl.reset();
        g_bChinese = 1;
    }

    CSimProcessor& Sim() { return ctl->SimPort().Sim(); }
    const std::vector<Bytes>& Writes() { return ctl->SimPort().Writes(); }

    // One tick of the send timer, then the serial notification for what the simulator answered.
    ESendResult Tick() {
        const ESendResult r = ctl->SendTimerTick();
        ctl->OnReceive();
        return r;
    }
    bool RunUntil(const std::function<bool()>& done, int maxTicks = 3000) {
        for (int i = 0; i < maxTicks && !done(); ++i) Tick();
        return done();
    }
    // Connect as after the connect dialog's OK and wait until the live program is in. A fatal
    // failure here only leaves this function: call it as ASSERT_NO_FATAL_FAILURE(ConnectAndLoad()).
    void ConnectAndLoad() {
        ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
        ASSERT_TRUE(RunUntil([&] { return state.linked == 1 && !view.results.empty(); }));
        ASSERT_NO_FATAL_FAILURE(Settle());
        ctl->SimPort().ClearWrites();
        view = CRecordingView();
        notifier.messages.clear();
    }
    // A few more ticks, then the queue holds at most the meter poll queued behind the last
    // answered frame, not yet written; it is dropped so that the next batch starts alone.
    void Settle() {
        for (int i = 0; i < 5; ++i) Tick();
        ASSERT_LE(ctl->Link().QueueCount(), 1);
        if (ctl->Link().QueueCount() == 1) {
            EXPECT_TRUE(Queued(0).pending);
            EXPECT_EQ(KeyOf(Queued(0).data), (FrameKey{CMD_READ, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::Meters), 0}));
            ctl->Link().ClearQueue();
        }
    }
    // Runs the queued batch until its end mark was acknowledged.
    bool RunBatch() {
        const std::size_t before = view.results.size();
        return RunUntil([&] { return view.results.size() > before; });
    }

    std::vector<FrameKey> QueuedKeys() {
        std::vector<FrameKey> keys;
        for (int i = 0; i < ctl->Link().QueueCount(); ++i) keys.push_back(KeyOf(ctl->Link().Queue().At(i).data));
        return keys;
    }
    const CSendData& Queued(int i) { return ctl->Link().Queue().At(i); }

    // The editor's state, the test's own: image, link state and model (large, so on the heap), and
    // the view state.
    std::unique_ptr<SelfContainedModel> model = std::make_unique<SelfContainedModel>();
    ParameterImage& image = model->image;
    LinkState& state = model->link;
    CKTV_Data* data = &model->data;
    EditorViewState viewState;
    CRecordingNotifier notifier;
    CRecordingView view;
    std::unique_ptr<CLinkController> ctl;
};

// The live program's blocks in request order: mic, effect (when asked), music, outputs 0..5.
inline std::vector<FrameKey> ProgramReadKeys(int program, int marker, bool withEffect) {
    std::vector<FrameKey> keys{{CMD_READ, program, BLOCK_MIC, 0, marker}};
    if (withEffect) keys.push_back({CMD_READ, program, BLOCK_EFFECT, 0, marker});
    keys.push_back({CMD_READ, program, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, marker});
    for (int c = 0; c < OUTPUT_COUNT; ++c) keys.push_back({CMD_READ, program, BLOCK_OUTPUT, c, marker});
    return keys;
}

// A stored program written as a whole: name, effect (program 10 only), mic, music, outputs.
inline std::vector<FrameKey> ProgramWriteKeys(int program) {
    std::vector<FrameKey> keys{{CMD_WRITE, program, BLOCK_SYSTEM, ItemNumber(ESystemItem::ProgramName), 0}};
    if (program == STORED_PROGRAM_COUNT) keys.push_back({CMD_WRITE, program, BLOCK_EFFECT, 0, 0});
    keys.push_back({CMD_WRITE, program, BLOCK_MIC, 0, 0});
    keys.push_back({CMD_WRITE, program, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, 0});
    for (int c = 0; c < OUTPUT_COUNT; ++c) keys.push_back({CMD_WRITE, program, BLOCK_OUTPUT, c, 0});
    return keys;
}

inline void PutName(std::uint8_t* field, const std::string& text) { ASSERT_TRUE(PutNameField(field, 16, text)); }

// Deterministic filler for blocks that must survive a round trip byte for byte.
inline void FillPattern(std::uint8_t* p, std::size_t n, unsigned seed) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>((i * 131u + seed * 29u + (i >> 3)) & 0xFF);
}

// A controller test with a scratch folder of its own, removed afterwards.
class ControllerFolderTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("ktv_ctl_" + std::to_string(std::random_device()()) + "_" +
                                                        testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        ControllerTest::TearDown();
    }
    std::string At(const std::string& name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};
