// Connecting, the reads after a connect, the send timer, losing and closing the link, switching
// processors, and the link messages.
#include <cstring>

#include "core/device/ControllerTestFixture.h"
#include "core/device/EditSnapshot.h"
#include "core/link/IdSearch.h"

namespace {

// A processor with an ID other than 1, so that the device byte of every frame is checked too.
class ControllerConnectTest : public ControllerTest {
protected:
    std::vector<int> SimIds() const override { return {7}; }
};

TEST_F(ControllerConnectTest, ConnectQueuesNamesSystemItemsThenLiveProgramAsOneBatch) {
    ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
    EXPECT_TRUE(ctl->IsConnected());

    std::vector<FrameKey> expected;
    const int programName = ItemNumber(ESystemItem::ProgramName), effectName = ItemNumber(ESystemItem::EffectName);
    for (int n = 1; n <= 10; ++n) expected.push_back({CMD_READ, n, BLOCK_SYSTEM, programName, 0});
    for (int n = 11; n <= 30; ++n) expected.push_back({CMD_READ, n, BLOCK_SYSTEM, effectName, 0});
    for (int item : {1, 0, 2, 3, 16, 20, 34, 36, 38}) expected.push_back({CMD_READ, 0, BLOCK_SYSTEM, item, 0});
    for (const FrameKey& k : ProgramReadKeys(0, STORED_MARK, true)) expected.push_back(k);
    ASSERT_EQ(QueuedKeys(), expected);

    for (int i = 0; i < ctl->Link().QueueCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Queued(i).data[FrameOff::DEVICE], 7);
        EXPECT_TRUE(Queued(i).countsProgress);
        EXPECT_EQ(Queued(i).notifyUp, i == 47);
        EXPECT_FALSE(Queued(i).notifyDown);
    }
    EXPECT_EQ(view.progressRange, 48);
    EXPECT_EQ(view.progressPos, 0);
    EXPECT_EQ(view.displayModes, std::vector<int>{TRANSFER_DISPLAY_OPEN});
    EXPECT_TRUE(state.transferBusy);
    EXPECT_TRUE(view.linkButtonOn);
    EXPECT_TRUE(view.timerRunning);
    EXPECT_EQ(state.linked, 0);
}

TEST_F(ControllerConnectTest, ABatchMovesOneFrameAnAnswerWhilePollsKeepTheTimersPace) {
    ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
    int ticks = 0;
    ASSERT_TRUE(RunUntil([&] { return ++ticks, !view.results.empty(); }));
    // Each answer writes the next frame of the batch at once: after the few ticks the line must
    // be quiet, 48 frames in about 48 ticks, not the 96 that waiting for the timer after every
    // answer would take.
    EXPECT_LE(ticks, 53);
    // Once linked, level polls are written by the timer only: one a tick at most.
    Settle();
    ctl->SimPort().ClearWrites();
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_LE(Writes().size(), 20u);
}

TEST_F(ControllerConnectTest, LinkedOnlyOnceTheLiveProgramArrivedAndEarlierEditsAreNeverSent) {
    ParameterImage& device = Sim().Image();
    Wr16(device.Live().mic + MicOff::VOLUME, 42);
    Wr16(device.Live().mic + MicOff::DELAY, 5);
    PutName(device.programs[2].name, "Ballad");

    ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
    data->Mic().SetDelay(77); // between connect and arrival: must neither mark nor send

    int writesWhenLinked = -1;
    ASSERT_TRUE(RunUntil([&] {
        if (state.linked && writesWhenLinked < 0) writesWhenLinked = static_cast<int>(Writes().size());
        return !view.results.empty();
    }));
    // Linked by the answer to the 48th frame, the last of the batch, and not before.
    EXPECT_EQ(writesWhenLinked, 48);
    EXPECT_EQ(view.results, std::vector<int>{0}); // "Up" result
    EXPECT_FALSE(state.transferBusy);
    EXPECT_EQ(view.progressPos, 48);
    EXPECT_GE(view.refreshes, 1);
    for (const Bytes& w : Writes()) EXPECT_EQ(w[FrameOff::COMMAND], CMD_READ);
    EXPECT_EQ(data->Mic().GetVolume(), 42);
    EXPECT_EQ(data->Mic().GetDelay(), 5);
    EXPECT_EQ(GetNameField(image.programs[2].name, 16), "Ballad");

    // From now on an edit goes out as its group and the meters are polled.
    data->Mic().SetDelay(12);
    ASSERT_TRUE(RunUntil([&] { return Rd16(device.Live().mic + MicOff::DELAY) == 12; }, 20));
    RunUntil([] { return false; }, 10);
    EXPECT_GT(view.meterUpdates, 0);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{});
}

TEST_F(ControllerConnectTest, SilentProcessorDropsTheLinkAfter101TicksWithOneMessage) {
    Sim().Faults().silent = true;
    const ProgramRecord live = image.Live();
    const ParameterSnapshot editor = TakeSnapshot(*data);
    ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);

    ESendResult first = ESendResult::Settling;
    for (int t = 0; t < 10 && first == ESendResult::Settling; ++t) first = Tick();
    EXPECT_EQ(first, ESendResult::Sent);
    for (int t = 1; t <= 100; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(Tick(), t == 50 ? ESendResult::Resent : ESendResult::Waiting);
    }
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(Tick(), ESendResult::LinkLost);

    EXPECT_EQ(notifier.messages, std::vector<std::string>{"No online machine can be linked!"});
    ASSERT_EQ(Writes().size(), 2u);
    EXPECT_EQ(Writes()[0], Writes()[1]);
    EXPECT_FALSE(ctl->IsConnected());
    EXPECT_FALSE(ctl->Link().IsOpen());
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_FALSE(view.linkButtonOn);
    EXPECT_EQ(view.displayModes.back(), TRANSFER_DISPLAY_CLOSE);
    EXPECT_FALSE(state.transferBusy);
    EXPECT_EQ(view.linksLost, 1);
    // Nothing came from the processor and nothing of the editor's reached it: the program, the
    // image's live copy and the link state are as before the click, and no batch reported done.
    EXPECT_TRUE(DiffSnapshots(editor, TakeSnapshot(*data)).Empty());
    EXPECT_EQ(std::memcmp(&live, &image.Live(), sizeof live), 0);
    EXPECT_EQ(state.linked, 0);
    EXPECT_TRUE(view.results.empty());

    // A tick that was already on its way when the timer stopped changes nothing.
    for (int t = 0; t < 300; ++t) EXPECT_EQ(Tick(), ESendResult::Idle);
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(Writes().size(), 2u);
}

TEST_F(ControllerConnectTest, PortThatFailsIsDisconnectedAtTheNextTickWithOneMessage) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    g_bChinese = 1;
    ctl->SimPort().Fail(PORT_ERROR_ACCESS_DENIED);
    EXPECT_EQ(Tick(), ESendResult::LinkLost);
    for (int t = 0; t < 5; ++t) Tick();

    EXPECT_EQ(notifier.messages, std::vector<std::string>{"没有在线机器可联!"});
    EXPECT_FALSE(ctl->IsConnected());
    EXPECT_EQ(state.linked, 0);
    EXPECT_FALSE(view.timerRunning);
    // The editor can connect again.
    EXPECT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
    EXPECT_TRUE(RunBatch());
}

TEST_F(ControllerConnectTest, DisconnectResetsEverythingTheLinkSetUp) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    state.deviceIdTable[3] = 0;
    state.meterLevels[5] = 60;
    data->Mic().SetDelay(30); // pending, never to be sent
    ctl->LoadProgramFromDevice(4);

    EXPECT_EQ(ctl->DisconnectDevice().outcome, Outcome::Done);
    EXPECT_FALSE(ctl->Link().IsOpen());
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
    EXPECT_EQ(state.linked, 0);
    EXPECT_FALSE(state.transferBusy);
    for (int m : state.meterLevels) EXPECT_EQ(m, 0);
    for (int i = 0; i < DEVICE_ID_COUNT; ++i) ASSERT_EQ(state.deviceIdTable[i], i + 1);
    EXPECT_EQ(view.nameField, "");
    EXPECT_EQ(view.progressPos, 0);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_FALSE(view.linkButtonOn);
    EXPECT_GE(view.outputLinkResets, 1);
    EXPECT_GE(view.meterUpdates, 1);
    // Nothing is left pending: the next frame would be a meter poll.
    SendDataPtr next = data->NextPendingFrame();
    EXPECT_EQ(KeyOf(next->data), (FrameKey{CMD_READ, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::Meters), 0}));

    EXPECT_EQ(ctl->DisconnectDevice().outcome, Outcome::Refused);
}

TEST_F(ControllerConnectTest, DeviceChoiceThatChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    const int cases[][2] = {{0, 7}, {1, 7}, {0, 0}, {1, 0}, {0, 251}, {1, -3}, {2, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c[0] << " id " << c[1]);
        ctl->ApplyDeviceChoice(c[0], c[1]);
        EXPECT_EQ(ctl->Link().QueueCount(), 0);
        EXPECT_EQ(state.deviceId, 7);
        EXPECT_EQ(state.deviceIdTable[6], 7);
        EXPECT_EQ(state.linked, 1);
    }
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ControllerConnectTest, NewIdGoesOutUnderTheOldIdAndTheLinkFollows) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    ctl->ApplyDeviceChoice(0, 12);

    EXPECT_EQ(state.deviceId, 12);
    EXPECT_EQ(state.deviceIdTable[11], 12);
    EXPECT_EQ(state.deviceIdTable[6], 0);
    EXPECT_EQ(image.system.newDeviceId, 12);
    ASSERT_EQ(ctl->Link().QueueCount(), 1);
    const Bytes& f = Queued(0).data;
    EXPECT_EQ(KeyOf(f), (FrameKey{CMD_WRITE, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0}));
    EXPECT_EQ(f[FrameOff::DEVICE], 7);
    EXPECT_EQ(PayloadOf(f), Bytes{12});

    // The processor answers under its new ID from then on: the link stays up.
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Sim().DeviceId(0), 12);
    EXPECT_TRUE(ctl->IsConnected());
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ControllerConnectTest, NewIdChosenWhileDisconnectedIsTheFirstFrameAfterConnecting) {
    ctl->ApplyDeviceChoice(0, 9);
    EXPECT_EQ(ctl->Link().QueueCount(), 1);
    ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
    ASSERT_TRUE(RunBatch());
    ASSERT_FALSE(Writes().empty());
    EXPECT_EQ(KeyOf(Writes()[0]), (FrameKey{CMD_WRITE, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceId), 0}));
    EXPECT_EQ(Writes()[0][FrameOff::DEVICE], 7);
    EXPECT_EQ(Writes()[1][FrameOff::DEVICE], 9);
    EXPECT_EQ(state.linked, 1);
}

class ControllerTwoProcessorsTest : public ControllerTest {
protected:
    std::vector<int> SimIds() const override { return {7, 9}; }
};

TEST_F(ControllerTwoProcessorsTest, SwitchingProcessorReadsTheOtherOneAndDropsPendingEdits) {
    Wr16(Sim().Image(1).Live().mic + MicOff::DELAY, 99);
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    data->Mic().SetDelay(3); // pending for processor 7: must not reach processor 9

    ctl->ApplyDeviceChoice(1, 9);
    EXPECT_EQ(state.deviceId, 9);
    EXPECT_EQ(state.linked, 0);
    ASSERT_EQ(ctl->Link().QueueCount(), 48);
    EXPECT_EQ(view.progressRange, 48);
    for (int i = 0; i < 48; ++i) ASSERT_EQ(Queued(i).data[FrameOff::DEVICE], 9);

    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(state.linked, 1);
    EXPECT_EQ(data->Mic().GetDelay(), 99);
    for (const Bytes& w : Writes()) EXPECT_NE(w[FrameOff::COMMAND], CMD_WRITE);
}

TEST_F(ControllerTest, SwitchingProcessorWhileDisconnectedOnlyAsksToLink) {
    ctl->ApplyDeviceChoice(1, 5);
    EXPECT_EQ(state.deviceId, 5);
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
}

class ControllerSearchTest : public ControllerTest {
protected:
    std::vector<int> SimIds() const override { return {3, 17}; }
};

TEST_F(ControllerSearchTest, IdSearchOnTheBuiltInSimulatorFindsEveryProcessor) {
    CIdSearch& search = ctl->IdSearch();
    ASSERT_TRUE(search.Start(state.portName, ctl.get()));
    ESearchTick r = ESearchTick::Idle;
    for (int t = 0; t < 2000 && r != ESearchTick::Finished; ++t) {
        r = search.Tick();
        ctl->OnReceive();
    }
    ASSERT_EQ(r, ESearchTick::Finished);
    EXPECT_EQ(state.FoundIds(), (std::vector<int>{3, 17}));
    EXPECT_EQ(state.deviceId, 3);
    EXPECT_FALSE(ctl->Link().IsOpen());
    EXPECT_FALSE(ctl->IsConnected());
}

TEST_F(ControllerTest, OtherPortNamesGoToTheRealPortFactory) {
    CMemoryPort* real = nullptr;
    int created = 0;
    ctl->SetRealPortFactory([&] {
        ++created;
        auto port = std::make_unique<CMemoryPort>();
        real = port.get();
        return port;
    });
    state.portName = "/dev/ttyUSB0";
    ASSERT_EQ(ctl->ConnectDevice().outcome, Outcome::Done);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->Name(), "/dev/ttyUSB0");
    EXPECT_FALSE(ctl->SimPort().IsOpen());
    EXPECT_EQ(ctl->DisconnectDevice().outcome, Outcome::Done);

    // A port that cannot be opened leaves the controller disconnected; the port object stays.
    real->SetOpenError(PORT_ERROR_FILE_NOT_FOUND);
    state.portName = "/dev/ttyUSB1";
    EXPECT_EQ(ctl->ConnectSequence().outcome, Outcome::PortFailed);
    EXPECT_FALSE(ctl->IsConnected());
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Unable to open COM-port"});
}

TEST_F(ControllerTest, MessagesWaitForTheViewWhenItPostsThemToItself) {
    std::vector<LinkMessage> posted;
    ctl->SetMessagePoster([&](int msg, int w, int l) { posted.push_back({msg, w, l}); });
    ASSERT_EQ(ctl->ConnectSequence().outcome, Outcome::Done);
    RunUntil([&] { return !posted.empty() && posted.back().msg == WM_LINK_TRANSFER_DONE; });

    // The live program is in the image, but nothing acted on it yet.
    EXPECT_EQ(state.linked, 0);
    EXPECT_TRUE(view.results.empty());
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[posted.size() - 2], (LinkMessage{WM_LINK_LIVE_RECEIVED, 0, 0}));
    for (const LinkMessage& m : posted) ctl->HandleLinkMessage(m.msg, m.wParam, m.lParam);
    EXPECT_EQ(state.linked, 1);
    EXPECT_EQ(view.results, std::vector<int>{0});
}

TEST_F(ControllerTest, LinkMessagesReachTheView) {
    PutName(image.Live().name, "Live One");
    PutName(image.Live().effectName, "Hall");
    image.Live().effect[EffectOff::ECHO_LEVEL] = 61;

    ctl->HandleLinkMessage(WM_LINK_SW_CEILING, 0, 0);
    EXPECT_EQ(view.nameField, "Live One");

    ctl->HandleLinkMessage(WM_LINK_EFFECT_RECEIVED, 14, 0);
    EXPECT_EQ(view.nameField, "Hall");
    EXPECT_EQ(data->Effect().GetEchoLevel(), 61);
    EXPECT_EQ(view.effectsReceived, 1);

    ctl->HandleLinkMessage(WM_LINK_METERS, 0, 0);
    EXPECT_EQ(view.meterUpdates, 1);

    state.transferBusy = true;
    ctl->HandleLinkMessage(WM_LINK_TRANSFER_DONE, 0, 1);
    EXPECT_EQ(view.results, std::vector<int>{1});
    EXPECT_FALSE(state.transferBusy);

    // A live program handled after the link closed does not link the editor again.
    ctl->HandleLinkMessage(WM_LINK_LIVE_RECEIVED, 0, 0);
    EXPECT_EQ(state.linked, 0);
    EXPECT_EQ(view.refreshes, 0);
}

TEST_F(ControllerTest, SelectingChannelsSetsTheVisiblePanel) {
    struct Case {
        int channel;
        bool changes;
        int panel, panelChannel;
    };
    const Case cases[] = {{1, true, PANEL_MUSIC, 0},   {7, true, PANEL_OUTPUT, 4},  {2, true, PANEL_EFFECT, 0},
                          {2, false, PANEL_EFFECT, 0}, {0, true, PANEL_MIC, 0},     {8, true, PANEL_OUTPUT, 5},
                          {9, false, PANEL_OUTPUT, 5}, {-1, false, PANEL_OUTPUT, 5}};
    viewState.panel = PANEL_MIC;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(ctl->SelectChannel(c.channel), c.changes);
        EXPECT_EQ(viewState.panel, c.panel);
        EXPECT_EQ(viewState.panelChannel, c.panelChannel);
    }
    EXPECT_EQ(ctl->SelectedChannel(), 8);
}

} // namespace

namespace {

TEST_F(ControllerTest, CeilingsLowerOnlyWhatLiesAboveThem) {
    data->Mic(0).SetVolume(80);
    data->Music(0).SetVolume(20);
    image.system.maxMicVolume = 60;
    image.system.maxMusicVolume = 60;
    EXPECT_EQ(ctl->ApplyVolumeCeiling(ESystemItem::MaxMicVolume), CLinkController::CeilingEffect::MicVolume);
    EXPECT_EQ(data->Mic(0).GetVolume(), 60);
    EXPECT_EQ(ctl->ApplyVolumeCeiling(ESystemItem::MaxMusicVolume), CLinkController::CeilingEffect::None);
    EXPECT_EQ(data->Music(0).GetVolume(), 20);
    image.system.swCeilingHz = 120;
    EXPECT_EQ(ctl->ApplyVolumeCeiling(ESystemItem::SwCeilingHz), CLinkController::CeilingEffect::SubwooferLowPass);
    EXPECT_EQ(data->Output(CKTV_OutData::SUBWOOFER).LowPass().GetFrequency(), 120);
    EXPECT_EQ(ctl->ApplyVolumeCeiling(ESystemItem::DeviceId), CLinkController::CeilingEffect::None);
}

TEST_F(ControllerTest, JoiningALinkGroupTakesTheMembersSettingsAndSendsTheBlock) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    data->Output(2).SetDelay(61);
    EXPECT_FALSE(ctl->SetOutputLink(5, 5)); // a group of its own: nothing to take
    EXPECT_TRUE(ctl->SetOutputLink(2, 4));
    EXPECT_EQ(data->OutputLinkGroup()[4], 2);
    EXPECT_EQ(data->Output(4).GetDelay(), 61);
    ASSERT_GE(ctl->Link().QueueCount(), 1);
    EXPECT_EQ(KeyOf(ctl->Link().Queue().At(ctl->Link().QueueCount() - 1).data).type, BLOCK_OUTPUT);
    EXPECT_FALSE(ctl->SetOutputLink(-1, 9));
    data->ResetOutputMap();
}

} // namespace
