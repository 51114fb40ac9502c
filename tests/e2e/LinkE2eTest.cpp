// The editor's controller against simulated processors on a pseudo-terminal, through the real
// QSerialPort path, with the event loop and the 10 ms timer running as in the editor.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstring>
#include <filesystem>

#include "core/channels/KTV_Data.h"
#include "core/device/FactoryMemory.h"
#include "core/device/LinkController.h"
#include "core/link/IdSearch.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "e2e/E2eSupport.h"
#include "serial/QtLinkDriver.h"
#include "ui/session/EditorSession.h"

namespace {

constexpr int CONNECT_TIMEOUT_MS = 20000;
constexpr int TRANSFER_TIMEOUT_MS = 30000;
const std::string LINK_LOST_EN = "No online machine can be linked!";

class LinkE2eTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0;
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { g_bChinese = 1; }

    bool StartSim(const QStringList& args = {}) {
        if (!sim.Start(args)) return false;
        linkState.portName = sim.Path();
        return true;
    }
    std::string File(const char* name) const { return (dir.path() + "/" + name).toStdString(); }

    // Runs a transfer that ends with an acknowledged download batch.
    bool Download(PresetKind kind, const std::string& path) {
        const int done = driver.TransferResults(1);
        if (controller.LoadPresetFile(kind, path).outcome != Outcome::Done) return false;
        return driver.RunUntil([&] { return driver.TransferResults(1) > done; }, TRANSFER_TIMEOUT_MS);
    }
    // Runs a backup of one kind to its end; returns the file's bytes.
    std::vector<std::uint8_t> Backup(PresetKind kind, const std::string& path) {
        const int written = driver.FilesWritten(true);
        if (controller.SavePresetFile(kind, path).outcome != Outcome::Done) return {};
        if (!driver.RunUntil([&] { return driver.FilesWritten(true) > written; }, TRANSFER_TIMEOUT_MS)) return {};
        return ReadBytes(path);
    }

    CSimProcess sim; // outlives the port that talks to it
    QTemporaryDir dir;
    CRecordingNotifier notifier;
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    CKTV_Data& data = session.Data();
    CLinkController controller{data, session.View()};
    CQtLinkDriver driver{controller};
};

TEST_F(LinkE2eTest, ConnectReadsNamesAndLiveProgramAndKeepsPolling) {
    const std::vector<std::uint8_t> programs = MakeAllPrograms(7), effects = MakeAllEffects(8);
    ASSERT_TRUE(WriteBytes(File("known.ALLDataFile"), programs));
    ASSERT_TRUE(WriteBytes(File("known.ALLEffFile"), effects));
    ASSERT_TRUE(StartSim({"--load", QString::fromStdString(File("known.ALLDataFile")), "--load",
                          QString::fromStdString(File("known.ALLEffFile"))}));
    std::memset(&image.Live(), 0xCD, sizeof image.Live());

    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    EXPECT_TRUE(notifier.messages.empty());
    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p)
        EXPECT_EQ(0, std::memcmp(image.programs[p].name, programs.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, 15))
            << p;
    for (int e = 0; e < EFFECT_LIBRARY_COUNT; ++e)
        EXPECT_EQ(0, std::memcmp(image.library[e].name, effects.data() + std::size_t(e) * EFFECT_RECORD_SIZE, 15)) << e;
    ParameterImage reference;
    FillFactoryMemory(reference); // what the simulator starts with
    const ProgramRecord& ref = reference.Live();
    EXPECT_EQ(0, std::memcmp(image.Live().mic, ref.mic, MIC_BLOCK_SIZE));
    EXPECT_EQ(0, std::memcmp(image.Live().effect, ref.effect, EFFECT_BLOCK_SIZE));
    EXPECT_EQ(0, std::memcmp(image.Live().music, ref.music, MUSIC_BLOCK_SIZE));
    EXPECT_EQ(0, std::memcmp(image.Live().out, ref.out, sizeof ref.out));
    EXPECT_EQ(0, std::memcmp(image.deviceInfo, "Simulated processor", 19));

    // Linked: the level polls keep the meters moving.
    std::vector<int> seen;
    EXPECT_TRUE(driver.RunUntil(
        [&] {
            seen.insert(seen.end(), std::begin(linkState.meterLevels), std::end(linkState.meterLevels));
            return seen.size() > 12 && !std::equal(seen.end() - 12, seen.end(), seen.begin());
        },
        3000));

    // The simulator idles without spinning while no one has the port open, and serves the next
    // connect.
    EXPECT_EQ(controller.DisconnectDevice().outcome, Outcome::Done);
    const double simCpu = sim.CpuSeconds();
    driver.RunFor(1000);
    EXPECT_LT(sim.CpuSeconds() - simCpu, 0.1);
    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_TRUE(sim.Stop()); // a clean exit on SIGTERM
}

TEST_F(LinkE2eTest, BackupCopiesTheProcessorsMemoryAndRestoreReplacesIt) {
    const std::vector<std::uint8_t> programs = MakeAllPrograms(11), effects = MakeAllEffects(12);
    ASSERT_TRUE(WriteBytes(File("device.ALLDataFile"), programs));
    ASSERT_TRUE(WriteBytes(File("device.ALLEffFile"), effects));
    ASSERT_TRUE(StartSim({"--load", QString::fromStdString(File("device.ALLDataFile")), "--load",
                          QString::fromStdString(File("device.ALLEffFile"))}));
    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));

    // Every block a backup reads lands in its file byte for byte.
    const std::vector<std::uint8_t> backup = Backup(PresetKind::AllPrograms, File("backup.ALLDataFile"));
    EXPECT_EQ(DiffProgramBlocks(programs, backup), std::vector<std::string>{});
    const std::vector<std::uint8_t> fx = Backup(PresetKind::AllEffects, File("backup.ALLEffFile"));
    EXPECT_EQ(DiffEffectBlocks(effects, fx, 11, 20), std::vector<std::string>{});

    // Restore other contents: stored programs, effects 11..20 and a live program.
    const std::vector<std::uint8_t> newPrograms = MakeAllPrograms(21), newEffects = MakeAllEffects(22);
    ASSERT_TRUE(WriteBytes(File("restore.ALLDataFile"), newPrograms));
    ASSERT_TRUE(WriteBytes(File("restore.ALLEffFile"), newEffects));
    ProgramRecord live;
    std::memcpy(&live, &image.Live(), sizeof live);
    std::memcpy(live.name, "Restored live  ", 15);
    Wr16(live.mic + MicOff::VOLUME, 70);
    Wr16(live.out[5] + OutOff::DELAY, 123);
    live.out[3][OutOff::POLARITY] = 1;
    ASSERT_TRUE(WriteBytes(File("restore.DataFile"),
                           std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&live),
                                                     reinterpret_cast<std::uint8_t*>(&live) + sizeof live)));
    // Replacing the processor's libraries asks first (made-up records hold values the editor
    // cannot produce, which the same questions name): yes to each.
    notifier.answers = {true, true, true};
    ASSERT_TRUE(Download(PresetKind::AllPrograms, File("restore.ALLDataFile")));
    ASSERT_TRUE(Download(PresetKind::AllEffects, File("restore.ALLEffFile")));
    ASSERT_TRUE(Download(PresetKind::Program, File("restore.DataFile")));
    EXPECT_TRUE(notifier.messages.empty());

    // Read everything back over a fresh connection into a wiped image.
    ASSERT_EQ(controller.DisconnectDevice().outcome, Outcome::Done);
    image.Init();
    linkState.ClearMeters();
    linkState.OfferAllIds();
    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    EXPECT_EQ(0, std::memcmp(image.Live().name, live.name, 15));
    EXPECT_EQ(0, std::memcmp(image.Live().mic, live.mic, MIC_BLOCK_SIZE));
    EXPECT_EQ(0, std::memcmp(image.Live().music, live.music, MUSIC_BLOCK_SIZE));
    EXPECT_EQ(0, std::memcmp(image.Live().out, live.out, sizeof live.out));
    const std::vector<std::uint8_t> readBack = Backup(PresetKind::AllPrograms, File("again.ALLDataFile"));
    EXPECT_EQ(DiffProgramBlocks(newPrograms, readBack), std::vector<std::string>{});
    const std::vector<std::uint8_t> fxBack = Backup(PresetKind::AllEffects, File("again.ALLEffFile"));
    EXPECT_EQ(DiffEffectBlocks(newEffects, fxBack, 11, 20), std::vector<std::string>{});
    // Effects 21..30 are never sent: the processor keeps its own (their names show it).
    ASSERT_EQ(fxBack.size(), ALL_EFFECTS_FILE_SIZE);
    for (int n = 21; n <= 30; ++n) {
        const std::size_t at = std::size_t(n - FIRST_EFFECT_NUMBER) * EFFECT_RECORD_SIZE;
        EXPECT_EQ(0, std::memcmp(fxBack.data() + at, effects.data() + at, 15)) << n;
    }
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(LinkE2eTest, NewDeviceIdTakesEffectAtOnce) {
    ASSERT_TRUE(StartSim());
    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    controller.ApplyDeviceChoice(0, 9);
    EXPECT_EQ(linkState.deviceId, 9);
    // Every poll after the ID frame carries ID 9; a processor that kept ID 1 would fall silent.
    driver.RunFor(1500);
    EXPECT_TRUE(controller.IsConnected());
    EXPECT_TRUE(notifier.messages.empty());

    ASSERT_EQ(controller.DisconnectDevice().outcome, Outcome::Done);
    linkState.deviceId = 1;
    EXPECT_FALSE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{LINK_LOST_EN});
    linkState.deviceId = 9;
    EXPECT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
}

TEST_F(LinkE2eTest, SilentProcessorIsGivenUpAfterAboutOneSecond) {
    ASSERT_TRUE(StartSim({"--silent"}));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(controller.ConnectSequence().outcome, Outcome::Done);
    EXPECT_TRUE(driver.RunUntil([&] { return driver.LinkWasLost(); }, 10000));
    const qint64 ms = clock.elapsed();
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{LINK_LOST_EN});
    EXPECT_FALSE(controller.IsConnected());
    EXPECT_FALSE(controller.Link().IsOpen());
    EXPECT_EQ(controller.Link().QueueCount(), 0);
    EXPECT_FALSE(driver.SendTimerActive());
}

TEST_F(LinkE2eTest, SimulatorKilledMidTransferClosesThePortOnceWithoutSpinning) {
    ASSERT_TRUE(StartSim({"--wire"}));
    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    ASSERT_EQ(controller.SavePresetFile(PresetKind::AllPrograms, File("lost.ALLDataFile")).outcome, Outcome::Done);
    driver.RunFor(300);
    ASSERT_TRUE(linkState.transferBusy);

    sim.Kill();
    const double cpu = OwnCpuSeconds();
    EXPECT_TRUE(driver.RunUntil([&] { return driver.LinkWasLost(); }, 5000));
    driver.RunFor(1000); // a storm of port errors would show here
    EXPECT_LT(OwnCpuSeconds() - cpu, 0.1);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{LINK_LOST_EN});
    EXPECT_FALSE(controller.IsConnected());
    EXPECT_FALSE(controller.Link().IsOpen());
    EXPECT_FALSE(std::filesystem::exists(File("lost.ALLDataFile")));
}

// Misbehaving lines the link rides out: answers cut into pieces, noise between frames, two
// answers in one chunk, a lost answer and a damaged one (both resent after 50 ticks).
class LinkFaultTest : public LinkE2eTest, public testing::WithParamInterface<QStringList> {};

TEST_P(LinkFaultTest, ConnectStillLoadsTheLiveProgram) {
    ASSERT_TRUE(StartSim(GetParam()));
    std::memset(&image.Live().out[5], 0xCD, OUTPUT_BLOCK_SIZE);
    ASSERT_TRUE(driver.ConnectAndLoad(CONNECT_TIMEOUT_MS));
    ParameterImage reference;
    FillFactoryMemory(reference); // what the simulator starts with
    EXPECT_EQ(0, std::memcmp(image.Live().out, reference.Live().out, sizeof image.Live().out));
    EXPECT_TRUE(notifier.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, LinkFaultTest,
                         testing::Values(QStringList{"--chunk", "5"}, QStringList{"--noise"},
                                         QStringList{"--burst", "2"}, QStringList{"--drop", "3"},
                                         QStringList{"--corrupt", "40"}, QStringList{"--ids", "4,1", "--wire"}));

} // namespace
