// Storing and recalling programs and effects in the processor: the batches, their marks and
// counts, what arrives in the processor, and the guard while no processor is connected.
#include "core/device/ControllerTestFixture.h"

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

enum class Mark { None, Up, Down };

struct BatchCase {
    const char* name;
    std::function<void(CLinkController&, const std::string& dir)> run;
    std::vector<FrameKey> frames;
    Mark mark;
    bool counted;
    bool display;
};

std::vector<FrameKey> Join(std::initializer_list<std::vector<FrameKey>> parts) {
    std::vector<FrameKey> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<BatchCase> BatchCases() {
    const FrameKey micSwitch{CMD_WRITE, 0, BLOCK_MIC, 0, 9};
    const FrameKey musicSwitch{CMD_WRITE, 0, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, 9};

    std::vector<FrameKey> uploadAll, saveAll, uploadEffects, saveEffects;
    for (int n = 1; n <= 10; ++n) {
        uploadAll = Join({uploadAll, ProgramWriteKeys(n)});
        if (n == 10) saveAll.push_back({CMD_READ, 10, BLOCK_EFFECT, 0, STORED_MARK});
        std::vector<FrameKey> reads = ProgramReadKeys(n, STORED_MARK, false);
        saveAll.insert(saveAll.end(), reads.begin(), reads.end());
    }
    for (int n = 11; n <= 20; ++n) {
        uploadEffects.push_back({CMD_WRITE, n, BLOCK_SYSTEM, ItemNumber(ESystemItem::EffectName), 0});
        uploadEffects.push_back({CMD_WRITE, n, BLOCK_EFFECT, 0, 0});
        saveEffects.push_back({CMD_READ, n, BLOCK_EFFECT, 0, STORED_MARK});
    }

    return {
        {"store program 3", [](CLinkController& c, auto&) { c.StoreProgramToDevice(3, true); }, ProgramWriteKeys(3),
         Mark::Down, true, true},
        {"store program 10", [](CLinkController& c, auto&) { c.StoreProgramToDevice(10, true); }, ProgramWriteKeys(10),
         Mark::Down, true, true},
        {"send a loaded program", [](CLinkController& c, auto&) { c.StoreProgramToDevice(0, false); },
         Join({{micSwitch, musicSwitch}, ProgramWriteKeys(0), {micSwitch, musicSwitch}}), Mark::Down, true, true},
        {"recall program 5", [](CLinkController& c, auto&) { c.LoadProgramFromDevice(5); },
         ProgramReadKeys(5, 0, false), Mark::Up, true, true},
        {"recall program 10", [](CLinkController& c, auto&) { c.LoadProgramFromDevice(10); },
         ProgramReadKeys(10, 0, true), Mark::Up, true, true},
        {"upload all programs", [](CLinkController& c, auto&) { c.UploadAllPrograms(); }, uploadAll, Mark::Down, true,
         true},
        {"upload all effects", [](CLinkController& c, auto&) { c.UploadAllEffects(); }, uploadEffects, Mark::Down, true,
         true},
        {"save all programs from the device",
         [](CLinkController& c, const std::string& dir) {
             EXPECT_EQ(c.SavePresetFile(PresetKind::AllPrograms, dir + "/all").outcome, Outcome::Done);
         },
         saveAll, Mark::Up, true, true},
        {"save all effects from the device",
         [](CLinkController& c, const std::string& dir) {
             EXPECT_EQ(c.SavePresetFile(PresetKind::AllEffects, dir + "/fx").outcome, Outcome::Done);
         },
         saveEffects, Mark::Up, true, false},
        {"store effect 12",
         [](CLinkController& c, auto&) { c.StoreEffectToDevice(12, true); },
         {{CMD_WRITE, 12, BLOCK_SYSTEM, ItemNumber(ESystemItem::EffectName), 0}, {CMD_WRITE, 12, BLOCK_EFFECT, 0, 0}},
         Mark::None,
         false,
         false},
        {"recall effect 25",
         [](CLinkController& c, auto&) { c.LoadEffectFromDevice(25); },
         {{CMD_READ, 25, BLOCK_EFFECT, 0, 0}},
         Mark::None,
         false,
         false},
        {"rename program 4",
         [](CLinkController& c, auto&) { c.SendSystemItem(ESystemItem::ProgramName, 4); },
         {{CMD_WRITE, 4, BLOCK_SYSTEM, ItemNumber(ESystemItem::ProgramName), 0}},
         Mark::None,
         false,
         false},
    };
}

using ControllerTransferTest = ControllerFolderTest;

TEST_F(ControllerTransferTest, EveryBatchQueuesItsFramesInOrderWithCountsAndEndMark) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    for (const BatchCase& c : BatchCases()) {
        SCOPED_TRACE(c.name);
        view = CRecordingView();
        c.run(*ctl, dir.string());

        ASSERT_EQ(QueuedKeys(), c.frames);
        const int count = static_cast<int>(c.frames.size());
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const bool last = i == count - 1;
            EXPECT_EQ(Queued(i).countsProgress, c.counted);
            EXPECT_EQ(Queued(i).notifyUp, last && c.mark == Mark::Up);
            EXPECT_EQ(Queued(i).notifyDown, last && c.mark == Mark::Down);
            EXPECT_EQ(Queued(i).data[FrameOff::DEVICE], 1);
        }
        if (c.counted) {
            EXPECT_EQ(view.progressRange, count);
            EXPECT_EQ(view.progressPos, 0);
        }
        EXPECT_EQ(view.displayModes, c.display ? std::vector<int>{TRANSFER_DISPLAY_OPEN} : std::vector<int>{});

        // Each batch is answered completely before the next one starts.
        if (c.mark != Mark::None) {
            ASSERT_TRUE(RunBatch());
        }
        Settle();
        EXPECT_EQ(view.results, c.mark == Mark::None ? std::vector<int>{} : std::vector<int>{c.mark == Mark::Down});
        if (c.counted) {
            EXPECT_EQ(view.progressPos, count);
        }
        EXPECT_FALSE(state.transferBusy);
        EXPECT_EQ(state.linked, 1);
    }
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ControllerTransferTest, StoringAProgramWritesTheEditedProgramIntoTheSlot) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    state.linked = 0;
    data->Mic().SetDelay(23); // not sent as an edit, but stored with the program
    data->Output(4).SetDelay(17);
    data->Effect().SetEchoLevel(7); // the live effect differs from the slot's
    state.linked = 1;
    PutName(image.programs[2].name, "Rock");

    ctl->StoreProgramToDevice(3, true);
    EXPECT_EQ(Rd16(image.Live().mic + MicOff::DELAY), 23);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(view.results, std::vector<int>{1});

    const ProgramRecord& slot = Sim().Image().programs[2];
    EXPECT_EQ(GetNameField(slot.name, 16), "Rock");
    EXPECT_EQ(BytesOf(slot.mic, MIC_BLOCK_SIZE), BytesOf(image.Live().mic, MIC_BLOCK_SIZE));
    EXPECT_EQ(BytesOf(slot.music, MUSIC_BLOCK_SIZE), BytesOf(image.Live().music, MUSIC_BLOCK_SIZE));
    EXPECT_EQ(BytesOf(slot.out[0], sizeof slot.out), BytesOf(image.Live().out[0], sizeof slot.out));
    // Only program 10 carries the effect.
    EXPECT_NE(BytesOf(slot.effect, EFFECT_BLOCK_SIZE), BytesOf(image.Live().effect, EFFECT_BLOCK_SIZE));
}

TEST_F(ControllerTransferTest, ALoadedProgramGoesOutWithBothInputSwitchesHeldOff) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    image.Live().mic[MicOff::SWITCH] = 1;
    image.Live().music[MicOff::SWITCH] = 1;
    const int switchInGroup = MicOff::SWITCH - 9 * GROUP_SIZE;

    ctl->StoreProgramToDevice(0, false);
    ASSERT_EQ(ctl->Link().QueueCount(), 13);
    for (int i : {0, 1}) EXPECT_EQ(PayloadOf(Queued(i).data)[switchInGroup], 0);
    EXPECT_EQ(PayloadOf(Queued(3).data)[MicOff::SWITCH], 0); // the mic block
    EXPECT_EQ(PayloadOf(Queued(4).data)[MicOff::SWITCH], 0); // the music block
    for (int i : {11, 12}) EXPECT_EQ(PayloadOf(Queued(i).data)[switchInGroup], 1);
    EXPECT_EQ(image.Live().mic[MicOff::SWITCH], 1);
    EXPECT_EQ(image.Live().music[MicOff::SWITCH], 1);

    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(Sim().Image().Live().mic[MicOff::SWITCH], 1);
    EXPECT_EQ(Sim().Image().Live().music[MicOff::SWITCH], 1);
}

TEST_F(ControllerTransferTest, RecallLoadsTheProgramAndTheEffectOnlyForProgram10) {
    for (int n : {5, 10}) {
        SCOPED_TRACE(n);
        ProgramRecord& slot = Sim().Image().programs[n - 1];
        Wr16(slot.mic + MicOff::DELAY, 40 + n);
        slot.effect[EffectOff::ECHO_LEVEL] = static_cast<std::uint8_t>(10 + n);
        ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
        const int echoBefore = data->Effect().GetEchoLevel();

        ctl->LoadProgramFromDevice(n);
        EXPECT_EQ(state.linked, 0);
        ASSERT_TRUE(RunBatch());
        EXPECT_EQ(state.linked, 1);
        EXPECT_EQ(data->Mic().GetDelay(), 40 + n);
        EXPECT_EQ(data->Effect().GetEchoLevel(), n == 10 ? 10 + n : echoBefore);
        ctl->DisconnectDevice();
    }
}

TEST_F(ControllerTransferTest, AStoredEffectAndARecalledOneReachTheirPlaces) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    state.linked = 0;
    data->Effect().SetReverbLevel(66);
    state.linked = 1;
    PutName(image.library[2].name, "Plate"); // the slot's name goes out, as the dialog sets it
    ctl->StoreEffectToDevice(13, true);
    Settle();
    EXPECT_EQ(Sim().Image().library[2].effect[EffectOff::REVERB_LEVEL], 66);
    EXPECT_EQ(GetNameField(Sim().Image().library[2].name, 16), "Plate");

    Sim().Image().library[14].effect[EffectOff::ECHO_LEVEL] = 33; // effect 25
    PutName(image.Live().effectName, "Cave");
    ctl->LoadEffectFromDevice(25);
    RunUntil([&] { return view.effectsReceived > 0; }, 20);
    EXPECT_EQ(data->Effect().GetEchoLevel(), 33);
    EXPECT_EQ(view.nameField, "Cave");
}

TEST_F(ControllerTransferTest, WithoutAConnectionEveryTransferOnlyAsksToLink) {
    const std::string path = (dir / "x").string();
    const std::pair<const char*, std::function<OperationResult()>> ops[] = {
        {"store program", [&] { return ctl->StoreProgramToDevice(3, true); }},
        {"store effect", [&] { return ctl->StoreEffectToDevice(12, true); }},
        {"recall program", [&] { return ctl->LoadProgramFromDevice(2); }},
        {"recall effect", [&] { return ctl->LoadEffectFromDevice(12); }},
        {"upload programs", [&] { return ctl->UploadAllPrograms(); }},
        {"upload effects", [&] { return ctl->UploadAllEffects(); }},
        {"save programs", [&] { return ctl->SavePresetFile(PresetKind::AllPrograms, path); }},
        {"save effects", [&] { return ctl->SavePresetFile(PresetKind::AllEffects, path); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        notifier.messages.clear();
        EXPECT_EQ(op().outcome, Outcome::NotLinked);
        EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
        EXPECT_EQ(ctl->Link().QueueCount(), 0);
        EXPECT_TRUE(view.displayModes.empty());
    }
    EXPECT_TRUE(ctl->PendingAllProgramsPath().empty());

    g_bChinese = 1;
    notifier.messages.clear();
    ctl->UploadAllEffects();
    ctl->SendSystemItem(ESystemItem::ProgramName, 3); // silently nothing
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"请联机!"});
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
}

TEST_F(ControllerTransferTest, NumbersOutsideTheirRangeAreRefusedSilently) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    notifier.messages.clear();
    const std::pair<const char*, std::function<OperationResult()>> ops[] = {
        {"store program 11", [&] { return ctl->StoreProgramToDevice(11, true); }},
        {"store program -1", [&] { return ctl->StoreProgramToDevice(-1, false); }},
        {"store effect 5", [&] { return ctl->StoreEffectToDevice(5, true); }},
        {"store effect 31", [&] { return ctl->StoreEffectToDevice(31, true); }},
        {"recall program 11", [&] { return ctl->LoadProgramFromDevice(11); }},
        {"recall effect 0", [&] { return ctl->LoadEffectFromDevice(0); }},
        {"recall effect 31", [&] { return ctl->LoadEffectFromDevice(31); }},
        {"a backup file for one program", [&] { return ctl->ChooseBackupFile(PresetKind::Program, "x"); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        EXPECT_EQ(op().outcome, Outcome::Refused);
    }
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_TRUE(ctl->PendingAllProgramsPath().empty());
    EXPECT_EQ(state.linked, 1); // a refused recall does not stop the edits being sent
}

TEST_F(ControllerTransferTest, CancelledSaveAllQueuesNothing) {
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    EXPECT_EQ(ctl->SavePresetFile(PresetKind::AllPrograms, "").outcome, Outcome::Cancelled);
    EXPECT_EQ(ctl->SavePresetFile(PresetKind::AllEffects, "").outcome, Outcome::Cancelled);
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
    EXPECT_TRUE(view.displayModes.empty());
}

} // namespace
