#include <gtest/gtest.h>

#include <cstring>

#include "core/device/SimPort.h"
#include "core/device/SimProcessor.h"
#include "core/link/LinkTestUtil.h"
#include "core/model/LinkState.h"

namespace {

Bytes FrameOf(SendDataPtr f) { return f->data; }

// Answers fed back through the simulator in one go.
std::vector<Bytes> Exchange(CSimProcessor& sim, const Bytes& request) {
    sim.Feed(request.data(), request.size());
    return sim.TakeOutput();
}

void FillPattern(ProgramRecord& r, int seed) {
    auto* raw = reinterpret_cast<std::uint8_t*>(&r);
    for (int i = 0; i < PROGRAM_RECORD_SIZE; ++i) raw[i] = static_cast<std::uint8_t>((i * 13 + seed) & 0x7F);
    r.effect[EffectOff::EFFECT_VOLUME] = 60; // below every ceiling
}

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.Init();
        g_bChinese = 0;
    }
    void TearDown() override { g_bChinese = 1; }

    // The editor's side, the test's own: image, link state and the frames built from them.
    ParameterImage image{};
    LinkState state;
    CFrameBuilder builder{image, state};
    CRecordingNotifier notifier;
};

// The editor reads a program and some settings from the simulator while it misbehaves in
// different ways; every read must still arrive complete and in the right place.
TEST_F(SimulatorTest, EditorReadsEverythingDespiteLineFaults) {
    struct Case {
        const char* what;
        SimFaults faults;
        int resends;
    };
    auto faults = [](auto set) {
        SimFaults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"clean line", {}, 0},
        {"one byte at a time", faults([](SimFaults& f) { f.chunkSize = 1; }), 0},
        {"small chunks and noise", faults([](SimFaults& f) {
             f.chunkSize = 5;
             f.noise = true;
         }),
         0},
        {"bad checksum", faults([](SimFaults& f) { f.corruptAnswer = 3; }), 1},
        {"lost answer", faults([](SimFaults& f) { f.dropAnswer = 2; }), 1},
        {"two answers in one burst", faults([](SimFaults& f) { f.burstAnswer = 2; }), 1},
        {"burst in chunks", faults([](SimFaults& f) {
             f.burstAnswer = 9;
             f.chunkSize = 7;
         }),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        image.Init();
        state.ClearMeters();
        state.OfferAllIds();
        CSimPort line({1});
        ParameterImage& dev = line.Sim().Image();
        FillPattern(dev.Live(), 5);
        std::memcpy(dev.programs[2].name, "Ballad 3       ", 16);
        dev.system.swCeilingOn = 1;
        line.Sim().Faults() = c.faults;
        CRecordingSink sink;
        CKTVCommand link{image, state};
        link.SetPort(&line);
        ASSERT_EQ(link.OpenPort(SIM_PORT_NAME, &sink), 1);

        std::vector<SendDataPtr> batch;
        batch.push_back(builder.ReadRequest(0, BLOCK_MIC, 0, true, true));
        batch.push_back(builder.ReadRequest(0, BLOCK_EFFECT, 0, true, true));
        batch.push_back(builder.ReadRequest(0, BLOCK_MUSIC, 2, true, true));
        for (int ch = 0; ch < OUTPUT_COUNT; ++ch) batch.push_back(builder.ReadRequest(0, BLOCK_OUTPUT, ch, true, true));
        batch.push_back(builder.SystemRead(ESystemItem::ProgramName, 3, 1));
        batch.push_back(builder.SystemRead(ESystemItem::DeviceInfo, 0, 1));
        batch.push_back(builder.SystemRead(ESystemItem::SwCeilingOn, 0, 1));
        batch.back()->notifyUp = true;
        const int frames = static_cast<int>(batch.size());
        for (auto& f : batch) link.Enqueue(std::move(f));

        int resends = 0;
        bool done = false;
        for (int tick = 0; tick < 5000 && !done; ++tick) {
            const ESendResult r = link.SendTick();
            ASSERT_NE(r, ESendResult::LinkLost);
            resends += r == ESendResult::Resent;
            link.OnReceive();
            for (const LinkMessage& m : sink.messages) done |= m.msg == WM_LINK_TRANSFER_DONE;
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(resends, c.resends);
        EXPECT_EQ(static_cast<int>(line.Writes().size()), frames + c.resends);
        EXPECT_EQ(std::memcmp(image.Live().effect, dev.Live().effect, PROGRAM_RECORD_SIZE - 32), 0);
        EXPECT_EQ(std::memcmp(image.programs[2].name, "Ballad 3       ", 16), 0);
        EXPECT_EQ(std::memcmp(image.deviceInfo, dev.deviceInfo, DEVICE_INFO_SIZE), 0);
        EXPECT_EQ(image.system.swCeilingOn, 1);
        EXPECT_EQ(sink.messages.front(), (LinkMessage{WM_LINK_LIVE_RECEIVED, 0, 0}));
    }
}

TEST_F(SimulatorTest, SilentProcessorLosesTheLink) {
    CSimPort line;
    line.Sim().Faults().silent = true;
    CKTVCommand link{image, state};
    link.SetPort(&line);
    ASSERT_EQ(link.OpenPort(SIM_PORT_NAME, nullptr), 1);
    SettleLine(link);
    link.SetFrameSource([this] { return builder.SystemRead(ESystemItem::Meters, 0, state.deviceId); });
    int ticks = 0;
    while (link.SendTick() != ESendResult::LinkLost && ticks < 1000) ++ticks;
    EXPECT_EQ(ticks, 101); // about one second of 10 ms ticks
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"No online machine can be linked!"});
}

// An edited group goes out, the processor keeps it, and reading the block back returns it.
TEST_F(SimulatorTest, GroupWrittenIsReadBack) {
    CSimPort line;
    CKTVCommand link{image, state};
    link.SetPort(&line);
    ASSERT_EQ(link.OpenPort(SIM_PORT_NAME, nullptr), 1);
    auto runUntilEmpty = [&] {
        for (int i = 0; i < 100 && link.QueueCount() > 0; ++i) {
            link.SendTick();
            link.OnReceive();
        }
        ASSERT_EQ(link.QueueCount(), 0);
    };
    std::uint8_t* group = image.Live().out[2] + 10 * GROUP_SIZE;
    const Bytes edited = {0xE8, 0x03, 2, 3, 0x10, 0x27, 1, 2};
    std::memcpy(group, edited.data(), GROUP_SIZE);
    link.Enqueue(builder.GroupWrite(BLOCK_OUTPUT, 2, 10));
    runUntilEmpty();
    EXPECT_EQ(Bytes(line.Sim().Image().Live().out[2] + 80, line.Sim().Image().Live().out[2] + 88), edited);

    std::memset(image.Live().out[2], 0, OUTPUT_BLOCK_SIZE);
    link.Enqueue(builder.ReadRequest(0, BLOCK_OUTPUT, 2, true, true));
    runUntilEmpty();
    EXPECT_EQ(Bytes(group, group + GROUP_SIZE), edited);
    EXPECT_EQ(std::memcmp(image.Live().out[2], line.Sim().Image().Live().out[2], OUTPUT_BLOCK_SIZE), 0);
}

TEST_F(SimulatorTest, AnswersOfTheProcessor) {
    CSimProcessor sim({3, 17});
    // Only the probed ID answers, with its ID.
    EXPECT_TRUE(Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::DeviceId, 0, 5))).empty());
    EXPECT_EQ(
        Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::DeviceId, 0, 17))),
        std::vector<Bytes>{MakeFrame(CMD_DATA, 17, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0, Bytes{17})});

    // Writes are acknowledged and stored; a group at its offset.
    state.deviceId = 3;
    const std::uint8_t nextGroup = sim.Image(0).Live().mic[80];
    const std::uint8_t otherUnit = sim.Image(1).Live().mic[72];
    std::memset(image.Live().mic + 72, 0x42, 8);
    EXPECT_EQ(Exchange(sim, FrameOf(builder.GroupWrite(BLOCK_MIC, 0, 9))),
              std::vector<Bytes>{MakeFrame(CMD_ACK_Q, 3, 0, BLOCK_MIC, 0, 9, nullptr, 0)});
    EXPECT_EQ(sim.Image(0).Live().mic[72], 0x42);
    EXPECT_EQ(sim.Image(0).Live().mic[80], nextGroup);
    EXPECT_EQ(sim.Image(1).Live().mic[72], otherUnit); // the other processor is untouched

    // Item 51 answers in its second byte; the meters move between polls.
    sim.Image(0).system.swCeilingOn = 1;
    EXPECT_EQ(Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::SwCeilingOn, 0, 3))),
              std::vector<Bytes>{
                  MakeFrame(CMD_DATA, 3, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::SwCeilingOn), 0, Bytes{0, 1})});
    const std::vector<Bytes> poll1 = Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::Meters, 0, 3)));
    const std::vector<Bytes> poll2 = Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::Meters, 0, 3)));
    ASSERT_EQ(poll1.size(), 1u);
    ASSERT_EQ(poll2.size(), 1u);
    EXPECT_EQ(poll1[0][FrameOff::LENGTH], 14);
    EXPECT_NE(poll1[0], poll2[0]);

    // Item 21 gives the processor a new ID; the acknowledgement still bears the old one.
    image.system.newDeviceId = 8;
    EXPECT_EQ(
        Exchange(sim, FrameOf(builder.SystemWrite(ESystemItem::DeviceId, 0))),
        std::vector<Bytes>{MakeFrame(CMD_ACK_Q, 3, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0, nullptr, 0)});
    EXPECT_EQ(sim.DeviceId(0), 8);
    EXPECT_TRUE(Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::Meters, 0, 3))).empty());
    state.deviceId = 8;
    EXPECT_EQ(Exchange(sim, FrameOf(builder.SystemRead(ESystemItem::Meters, 0, 8))).size(), 1u);
}

TEST_F(SimulatorTest, StoredProgramsRecallAndStore) {
    CSimProcessor sim;
    std::vector<ProgramRecord> records(STORED_PROGRAM_COUNT);
    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) FillPattern(records[static_cast<std::size_t>(p)], p + 1);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(records.data());
    EXPECT_FALSE(sim.LoadAllPrograms(raw, sizeof(ProgramRecord) * STORED_PROGRAM_COUNT - 1));
    ASSERT_TRUE(sim.LoadAllPrograms(raw, sizeof(ProgramRecord) * STORED_PROGRAM_COUNT));

    // With the marker a stored block is only read; without it the program is recalled as well.
    const ProgramRecord& p4 = records[3];
    EXPECT_EQ(Exchange(sim, FrameOf(builder.ReadRequest(4, BLOCK_MIC, 0, false, true))),
              std::vector<Bytes>{MakeFrame(CMD_DATA, 1, 4, BLOCK_MIC, 0, STORED_MARK, p4.mic, MIC_BLOCK_SIZE)});
    EXPECT_NE(std::memcmp(sim.Image().Live().mic, p4.mic, MIC_BLOCK_SIZE), 0);
    EXPECT_EQ(Exchange(sim, FrameOf(builder.ReadRequest(4, BLOCK_MIC, 0, true, true))),
              std::vector<Bytes>{MakeFrame(CMD_DATA, 1, 4, BLOCK_MIC, 0, 0, p4.mic, MIC_BLOCK_SIZE)});
    EXPECT_EQ(std::memcmp(sim.Image().Live().mic, p4.mic, MIC_BLOCK_SIZE), 0);

    // Storing the live program into slot 6, block by block.
    FillPattern(image.Live(), 99);
    Exchange(sim, FrameOf(builder.BlockWrite(6, BLOCK_OUTPUT, 5, true, false)));
    EXPECT_EQ(std::memcmp(sim.Image().programs[5].out[5], image.Live().out[5], OUTPUT_BLOCK_SIZE), 0);
    Exchange(sim, FrameOf(builder.BlockWrite(12, BLOCK_EFFECT, 0, true, false)));
    EXPECT_EQ(std::memcmp(sim.Image().library[1].effect, image.Live().effect, EFFECT_BLOCK_SIZE), 0);
}

TEST_F(SimulatorTest, CutsFramesFromAnyChunking) {
    CSimProcessor sim;
    const Bytes poll = FrameOf(builder.SystemRead(ESystemItem::Backlight, 0, 1));
    Bytes damaged = poll;
    damaged[FrameOff::PAYLOAD] ^= 1;
    // Garbage, a damaged frame, then two good ones, fed one byte at a time.
    const Bytes stream = Concat({{0x00, 0x5B, 0x5B}, damaged, poll, {0x5B, 0x5B, 0x5B, 0x5B}, poll});
    for (std::uint8_t b : stream) sim.Feed(&b, 1);
    EXPECT_EQ(sim.TakeOutput().size(), 2u);
    EXPECT_EQ(sim.FramesAccepted(), 2);
    // Two frames in one chunk.
    EXPECT_EQ(Exchange(sim, Concat({poll, poll})).size(), 2u);
}

} // namespace
