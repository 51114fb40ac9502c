// The preset file operations of the editor: backup from and restore to the processor, single
// program and effect files, and every refusal with its message.
#include "core/device/ControllerTestFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

namespace fs = std::filesystem;

Bytes ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes ImageBytes(const ParameterImage& image) {
    return BytesOf(reinterpret_cast<const std::uint8_t*>(&image), sizeof image);
}
// An example file, as the editor writes them: nothing in it the editor cannot produce (unlike the
// start-up image, whose effect crossovers are zero).
Bytes Example(const char* name) { return ReadAll(fs::path(KTV_SOURCE_DIR) / "examples" / name); }
template <typename Record>
Record ExampleRecord(const char* name) {
    Record r{};
    const Bytes bytes = Example(name);
    std::memcpy(&r, bytes.data(), std::min(sizeof r, bytes.size()));
    return r;
}

using ControllerFileTest = ControllerFolderTest;

// What travels of a stored program: its name, the mic, music and output blocks, and the effect
// block of program 10 only.
Bytes TransferredParts(const ProgramRecord& r, int number) {
    Bytes b = BytesOf(r.name, 16);
    if (number == 10) b = Join(b, BytesOf(r.effect, EFFECT_BLOCK_SIZE));
    b = Join(b, BytesOf(r.mic, MIC_BLOCK_SIZE));
    b = Join(b, BytesOf(r.music, MUSIC_BLOCK_SIZE));
    return Join(b, BytesOf(r.out[0], sizeof r.out));
}

TEST_F(ControllerFileTest, BackupThenRestoreBringsBackEveryProgramAndUserEffect) {
    ParameterImage& device = Sim().Image();
    for (int p = 0; p < 10; ++p) {
        ProgramRecord& r = device.programs[p];
        PutName(r.name, "Prog " + std::to_string(p + 1));
        if (p == 9) FillPattern(r.effect, EFFECT_BLOCK_SIZE, 99);
        else std::memcpy(r.effect, image.programs[p].effect, EFFECT_BLOCK_SIZE); // never read
        FillPattern(r.mic, MIC_BLOCK_SIZE, static_cast<unsigned>(p + 1));
        FillPattern(r.music, MUSIC_BLOCK_SIZE, static_cast<unsigned>(p + 11));
        FillPattern(r.out[0], sizeof r.out, static_cast<unsigned>(p + 21));
    }
    for (int e = 0; e < 20; ++e) {
        FillPattern(device.library[e].effect, EFFECT_BLOCK_SIZE, static_cast<unsigned>(40 + e));
        PutName(device.library[e].name, "Fx " + std::to_string(e + 11));
    }
    const Bytes programs = BytesOf(reinterpret_cast<const std::uint8_t*>(device.programs), 10 * PROGRAM_RECORD_SIZE);
    std::vector<Bytes> transferred;
    for (int p = 0; p < 10; ++p) transferred.push_back(TransferredParts(device.programs[p], p + 1));
    const Bytes effects = BytesOf(reinterpret_cast<const std::uint8_t*>(device.library), 10 * EFFECT_RECORD_SIZE);
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad()); // reads the names

    ASSERT_EQ(ctl->SavePresetFile(PresetKind::AllPrograms, At("backup")).outcome, Outcome::Done);
    EXPECT_EQ(ctl->PendingAllProgramsPath(), At("backup.ALLDataFile"));
    ASSERT_TRUE(RunUntil([&] { return !view.written.empty(); }));
    ASSERT_EQ(ctl->SavePresetFile(PresetKind::AllEffects, At("fx")).outcome, Outcome::Done);
    ASSERT_TRUE(RunUntil([&] { return view.written.size() == 2; }));
    EXPECT_EQ(view.written, (std::vector<std::pair<PresetKind, bool>>{{PresetKind::AllPrograms, true},
                                                                      {PresetKind::AllEffects, true}}));
    EXPECT_TRUE(ctl->PendingAllEffectsPath().empty());
    // Both images started alike, so the parts that are never read match as well.
    EXPECT_EQ(ReadAll(dir / "backup.ALLDataFile"), programs);
    // All twenty records are written; 21..30 as the editor holds them (their names from the connect).
    const Bytes fxFile = ReadAll(dir / "fx.ALLEffFile");
    ASSERT_EQ(fxFile.size(), 20u * EFFECT_RECORD_SIZE);
    EXPECT_EQ(Bytes(fxFile.begin(), fxFile.begin() + 10 * EFFECT_RECORD_SIZE), effects);
    EXPECT_EQ(GetNameField(fxFile.data() + 15 * EFFECT_RECORD_SIZE, 16), "Fx 26");
    Settle();

    // The processor forgets everything; the backup restores it. Replacing either library asks
    // first (and the patterns are nothing the editor would produce: the question says so too).
    std::memset(device.programs, 0, sizeof device.programs);
    std::memset(device.library, 0, sizeof device.library);
    notifier.answers = {true, true};
    ASSERT_EQ(ctl->LoadPresetFile(PresetKind::AllPrograms, At("backup.ALLDataFile")).outcome, Outcome::Done);
    ASSERT_TRUE(RunBatch());
    ASSERT_EQ(ctl->LoadPresetFile(PresetKind::AllEffects, At("fx.ALLEffFile")).outcome, Outcome::Done);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(view.results, (std::vector<int>{0, 0, 1, 1}));
    ASSERT_EQ(notifier.questions.size(), 2u);
    EXPECT_NE(notifier.questions[0].find("\n\nReplace the ten programs stored in the processor with those of " +
                                         At("backup.ALLDataFile") + "?"),
              std::string::npos)
        << notifier.questions[0];
    EXPECT_NE(notifier.questions[1].find("\n\nReplace the processor's user effects 11..20 with those of " +
                                         At("fx.ALLEffFile") + "?"),
              std::string::npos)
        << notifier.questions[1];

    for (int p = 0; p < 10; ++p) EXPECT_EQ(TransferredParts(device.programs[p], p + 1), transferred[p]) << p + 1;
    EXPECT_EQ(BytesOf(reinterpret_cast<const std::uint8_t*>(device.library), 10 * EFFECT_RECORD_SIZE), effects);
    // The protected effects 21..30 are never sent.
    EXPECT_EQ(BytesOf(reinterpret_cast<const std::uint8_t*>(&device.library[10]), 10 * EFFECT_RECORD_SIZE),
              Bytes(10 * EFFECT_RECORD_SIZE, 0));
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ControllerFileTest, RefusedLoadsChangeNothingAndSayWhy) {
    struct Case {
        const char* what;
        PresetKind kind;
        const char* file; // nullptr: the file dialog was cancelled
        long size;        // -1: no such file; the bytes are 0x63, which the editor never produces
        bool chinese;
        std::string message; // "%p" stands for the path
        OperationResult result;
    };
    constexpr OperationResult cancelled{Outcome::Cancelled};
    constexpr OperationResult wrongName{Outcome::Failed, PresetResult::WrongName};
    constexpr OperationResult missing{Outcome::Failed, PresetResult::CannotOpen};
    constexpr OperationResult tooShort{Outcome::Failed, PresetResult::TooShort};
    constexpr OperationResult wrongLength{Outcome::Failed, PresetResult::WrongLength};
    constexpr OperationResult declined{Outcome::Cancelled};
    const Case cases[] = {
        {"cancelled program", PresetKind::Program, nullptr, 0, false, "", cancelled},
        {"cancelled all programs", PresetKind::AllPrograms, nullptr, 0, false, "", cancelled},
        {"cancelled effect", PresetKind::Effect, nullptr, 0, false, "", cancelled},
        {"cancelled all effects", PresetKind::AllEffects, nullptr, 0, false, "", cancelled},
        {"program, lower-case extension", PresetKind::Program, "x.datafile", 1072, false, "Read MusicFile  Error",
         wrongName},
        {"program, missing", PresetKind::Program, "gone.DataFile", -1, true, "读音乐文件错误!", missing},
        {"program, short", PresetKind::Program, "short.DataFile", 1071, false,
         "%p has 1071 bytes; a program file (.DataFile) has 1072. Nothing was loaded.", tooShort},
        {"program, short, Chinese", PresetKind::Program, "short.DataFile", 1071, true,
         "%p 只有 1071 字节，音乐文件（.DataFile）应有 1072 字节；未读入。", tooShort},
        {"program, a text of 2071 bytes", PresetKind::Program, "notes.DataFile", 2071, false,
         "%p has 2071 bytes; a program file (.DataFile) has 1072. Nothing was loaded.", wrongLength},
        {"program, one byte long, Chinese", PresetKind::Program, "long.DataFile", 1073, true,
         "%p 有 1073 字节，音乐文件（.DataFile）应有 1072 字节；未读入。", wrongLength},
        {"program of foreign values, declined", PresetKind::Program, "c.DataFile", 1072, false, "", declined},
        {"all programs, wrong name", PresetKind::AllPrograms, "x.DataFile", 10720, false, "Read all MusicFile Error!",
         wrongName},
        {"all programs, short", PresetKind::AllPrograms, "s.ALLDataFile", 10719, false,
         "%p has 10719 bytes; an all-programs file (.ALLDataFile) has 10720. Nothing was loaded.", tooShort},
        {"all programs, long", PresetKind::AllPrograms, "l.ALLDataFile", 20000, false,
         "%p has 20000 bytes; an all-programs file (.ALLDataFile) has 10720. Nothing was loaded.", wrongLength},
        {"all programs, declined", PresetKind::AllPrograms, "c.ALLDataFile", 10720, false, "", declined},
        {"effect, wrong name", PresetKind::Effect, "x.efffile", 112, false, "read EffFile  Error!", wrongName},
        {"effect, missing", PresetKind::Effect, "gone.EffFile", -1, true, "读取效果文件错误!", missing},
        {"effect, short", PresetKind::Effect, "s.EffFile", 100, false,
         "%p has 100 bytes; an effect file (.EffFile) has 112. Nothing was loaded.", tooShort},
        {"effect, long, Chinese", PresetKind::Effect, "l.EffFile", 2071, true,
         "%p 有 2071 字节，效果文件（.EffFile）应有 112 字节；未读入。", wrongLength},
        {"effect, declined", PresetKind::Effect, "c.EffFile", 112, false, "", declined},
        {"all effects, lower-case", PresetKind::AllEffects, "x.alleffile", 2240, false, "Read All MusicFile  Error!",
         wrongName},
        {"all effects, short", PresetKind::AllEffects, "s.ALLEffFile", 1119, false,
         "%p has 1119 bytes; an all-effects file (.ALLEffFile) has 2240 or 1120. Nothing was loaded.", tooShort},
        {"all effects, between", PresetKind::AllEffects, "b.ALLEffFile", 1121, true,
         "%p 有 1121 字节，所有效果文件（.ALLEffFile）应有 2240 或 1120 字节；未读入。", wrongLength},
        {"all effects, declined", PresetKind::AllEffects, "c.ALLEffFile", 1120, false, "", declined},
    };
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    const Bytes before = ImageBytes(image);
    const int effectEcho = data->Effect().GetEchoLevel();
    const int micDelay = data->Mic().GetDelay();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_bChinese = c.chinese;
        notifier.messages.clear();
        notifier.questions.clear();
        const std::string path = c.file ? At(c.file) : std::string();
        if (c.file && c.size >= 0) WriteAll(path, Bytes(static_cast<std::size_t>(c.size), 0x63));

        EXPECT_EQ(ctl->LoadPresetFile(c.kind, path), c.result);

        std::string message = c.message;
        if (const std::size_t at = message.find("%p"); at != std::string::npos) message.replace(at, 2, path);
        EXPECT_EQ(notifier.messages, message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
        // Only a whole file of its kind gets as far as a question, which is answered no here.
        EXPECT_EQ(notifier.questions.size(), c.result == declined && c.file ? 1u : 0u);
        EXPECT_EQ(ImageBytes(image), before);
        EXPECT_EQ(ctl->Link().QueueCount(), 0);
        EXPECT_EQ(data->Effect().GetEchoLevel(), effectEcho);
        EXPECT_EQ(data->Mic().GetDelay(), micDelay);
        EXPECT_EQ(view.refreshes, 0);
    }
}

// A file holding values the editor cannot produce is named value by value in the question (five
// at most, then how many more), and goes into memory and to the processor only after a yes.
TEST_F(ControllerFileTest, ForeignValuesAreLoadedOnlyAfterAYes) {
    ProgramRecord file = ExampleRecord<ProgramRecord>("demo.DataFile");
    for (int b = 0; b < 7; ++b) Wr16(file.mic + MicOff::BAND + b * GROUP_SIZE + BandOff::GAIN, 900); // +30 dB
    file.music[MicOff::BAND + BandOff::TYPE] = 1; // a low shelf, which only outputs offer
    WriteAll(At("odd.DataFile"), BytesOf(reinterpret_cast<const std::uint8_t*>(&file), sizeof file));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    const Bytes before = ImageBytes(image);

    const struct {
        bool chinese;
        std::string question;
    } languages[] = {
        {false, At("odd.DataFile") + " holds 8 values the editor cannot produce:\n"
                                     "  /mic/bands/0/gain (code 900)\n  /mic/bands/1/gain (code 900)\n"
                                     "  /mic/bands/2/gain (code 900)\n  /mic/bands/3/gain (code 900)\n"
                                     "  /mic/bands/4/gain (code 900)\n  and 3 more\n"
                                     "Load it anyway, with these values as they stand?"},
        {true, At("odd.DataFile") + " 含有 8 个编辑器不会产生的数值：\n"
                                    "  /mic/bands/0/gain (code 900)\n  /mic/bands/1/gain (code 900)\n"
                                    "  /mic/bands/2/gain (code 900)\n  /mic/bands/3/gain (code 900)\n"
                                    "  /mic/bands/4/gain (code 900)\n  另有 3 个\n"
                                    "仍要按原样读入这些数值吗？"},
    };
    for (const auto& l : languages) {
        g_bChinese = l.chinese;
        notifier.questions.clear();
        EXPECT_EQ(ctl->LoadPresetFile(PresetKind::Program, At("odd.DataFile")).outcome, Outcome::Cancelled);
        EXPECT_EQ(notifier.questions, std::vector<std::string>{l.question});
        EXPECT_EQ(ImageBytes(image), before);
        EXPECT_EQ(ctl->Link().QueueCount(), 0);
    }

    notifier.answers = {true};
    EXPECT_EQ(ctl->LoadPresetFile(PresetKind::Program, At("odd.DataFile")).outcome, Outcome::Done);
    EXPECT_EQ(Rd16(image.Live().mic + MicOff::BAND + BandOff::GAIN), 900);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(Rd16(Sim().Image().Live().mic + MicOff::BAND + BandOff::GAIN), 900);
    EXPECT_TRUE(notifier.messages.empty());
}

// Unlinked, an editor's own library file loads without a question: the processor's library is
// not replaced, and the file holds nothing doubtful.
TEST_F(ControllerFileTest, AnEditorsLibraryAsksOnlyWhenItReplacesAProcessors) {
    WriteAll(At("mine.ALLEffFile"), Example("demo.ALLEffFile"));
    // Unlinked the load is done in memory only ("Please Link!").
    ASSERT_EQ(ctl->LoadPresetFile(PresetKind::AllEffects, At("mine.ALLEffFile")).outcome, Outcome::Done);
    EXPECT_TRUE(notifier.questions.empty());
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});

    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
    EXPECT_EQ(ctl->LoadPresetFile(PresetKind::AllEffects, At("mine.ALLEffFile")).outcome, Outcome::Cancelled);
    EXPECT_EQ(notifier.questions,
              std::vector<std::string>{"Replace the processor's user effects 11..20 with those of " +
                                       At("mine.ALLEffFile") + "?"});
    EXPECT_EQ(ctl->Link().QueueCount(), 0);
}

TEST_F(ControllerFileTest, ALoadedProgramIsClampedReloadedAndSentButKeepsTheEffect) {
    ProgramRecord file = ExampleRecord<ProgramRecord>("demo.DataFile");
    Wr16(file.mic + MicOff::VOLUME, 95);
    Wr16(file.music + MicOff::VOLUME, 95);
    Wr16(file.mic + MicOff::DELAY, 21);
    file.effect[EffectOff::ECHO_LEVEL] = 3;
    const std::string path = At("song.DataFile");
    WriteAll(path, BytesOf(reinterpret_cast<const std::uint8_t*>(&file), sizeof file));

    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        if (connected) ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());
        else ctl->DisconnectDevice();
        image.system.maxMicVolume = 80; // after the connect, which reads the processor's maxima
        image.system.maxMusicVolume = 100;
        view = CRecordingView();
        notifier.messages.clear();
        notifier.questions.clear();
        notifier.answers = {true}; // a volume of 95 is beyond the field's 90: loaded after a yes
        const int effectEcho = data->Effect().GetEchoLevel();

        EXPECT_EQ(ctl->LoadPresetFile(PresetKind::Program, path).outcome, Outcome::Done);
        EXPECT_EQ(notifier.questions.size(), 1u);
        EXPECT_EQ(data->Mic().GetVolume(), 80);
        EXPECT_EQ(data->Music().GetVolume(), 95);
        EXPECT_EQ(data->Mic().GetDelay(), 21);
        EXPECT_EQ(data->Effect().GetEchoLevel(), effectEcho);
        EXPECT_EQ(view.refreshes, 1);
        if (connected) {
            EXPECT_EQ(ctl->Link().QueueCount(), 13);
            EXPECT_TRUE(notifier.messages.empty());
            ASSERT_TRUE(RunBatch());
            EXPECT_EQ(Rd16(Sim().Image().Live().mic + MicOff::VOLUME), 80);
            EXPECT_EQ(Rd16(Sim().Image().Live().mic + MicOff::DELAY), 21);
        } else {
            EXPECT_EQ(ctl->Link().QueueCount(), 0);
            EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
        }
    }
}

// A program file brings its program, not its effect; saved again it holds the file's program
// and the effect the editor held, its name and block together (the file's effect name used to
// stay behind with the editor's block).
TEST_F(ControllerFileTest, AProgramLoadedAndSavedKeepsTheEditorsEffectWhole) {
    const Bytes effects = Example("demo.ALLEffFile");
    const Bytes effect(effects.begin() + 3 * 112, effects.begin() + 4 * 112); // effect 14
    WriteAll(At("other.EffFile"), effect);
    ASSERT_EQ(ctl->LoadPresetFile(PresetKind::Effect, At("other.EffFile")).outcome, Outcome::Done);
    const Bytes program = Example("demo.DataFile");
    ASSERT_NE(Bytes(program.begin() + 16, program.begin() + 32), Bytes(effect.begin(), effect.begin() + 16));

    ASSERT_EQ(ctl->LoadPresetFile(PresetKind::Program, (fs::path(KTV_SOURCE_DIR) / "examples/demo.DataFile").string())
                  .outcome,
              Outcome::Done);
    ASSERT_EQ(ctl->SavePresetFile(PresetKind::Program, At("copy")).outcome, Outcome::Done);
    const Bytes saved = ReadAll(dir / "copy.DataFile");
    ASSERT_EQ(saved.size(), 1072u);
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 16), Bytes(program.begin(), program.begin() + 16));
    EXPECT_EQ(Bytes(saved.begin() + 16, saved.begin() + 128), effect);
    EXPECT_EQ(Bytes(saved.begin() + 128, saved.end()), Bytes(program.begin() + 128, program.end()));
    EXPECT_EQ(view.nameField, GetNameField(effect.data(), 16));
}

TEST_F(ControllerFileTest, ALoadedEffectIsShownAndSentAsTheLiveEffect) {
    EffectRecord file = ExampleRecord<EffectRecord>("demo.EffFile");
    PutName(file.name, "Stadium");
    file.effect[EffectOff::REVERB_LEVEL] = 88;
    WriteAll(At("big.EffFile"), BytesOf(reinterpret_cast<const std::uint8_t*>(&file), sizeof file));
    ASSERT_NO_FATAL_FAILURE(ConnectAndLoad());

    EXPECT_EQ(ctl->LoadPresetFile(PresetKind::Effect, At("big.EffFile")).outcome, Outcome::Done);
    EXPECT_EQ(data->Effect().GetReverbLevel(), 88);
    EXPECT_EQ(view.nameField, "Stadium");
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_EQ(QueuedKeys(), (std::vector<FrameKey>{{CMD_WRITE, 0, BLOCK_SYSTEM, ItemNumber(ESystemItem::EffectName), 0},
                                                   {CMD_WRITE, 0, BLOCK_EFFECT, 0, 0}}));
    Settle();
    EXPECT_EQ(Sim().Image().Live().effect[EffectOff::REVERB_LEVEL], 88);
    EXPECT_EQ(GetNameField(Sim().Image().Live().effectName, 16), "Stadium");
}

TEST_F(ControllerFileTest, SavedFilesHoldTheEditedModelAndGetTheirExtension) {
    state.linked = 0;
    data->Mic().SetDelay(31); // an edit never sent still reaches the file
    data->Effect().SetEchoLevel(12);

    EXPECT_EQ(ctl->SavePresetFile(PresetKind::Program, At("rock")).outcome, Outcome::Done);
    const Bytes program = ReadAll(dir / "rock.DataFile");
    ASSERT_EQ(program.size(), 1072u);
    EXPECT_EQ(program, BytesOf(reinterpret_cast<const std::uint8_t*>(&image.Live()), PROGRAM_RECORD_SIZE));
    EXPECT_EQ(Rd16(program.data() + offsetof(ProgramRecord, mic) + MicOff::DELAY), 31);

    EXPECT_EQ(ctl->SavePresetFile(PresetKind::Effect, At("echo.EffFile.bak")).outcome,
              Outcome::Done); // already contains the extension
    const Bytes effect = ReadAll(dir / "echo.EffFile.bak");
    ASSERT_EQ(effect.size(), 112u);
    EXPECT_EQ(effect[16 + EffectOff::ECHO_LEVEL], 12);

    // Cancelled dialogs write nothing; a folder that does not exist is reported.
    EXPECT_EQ(ctl->SavePresetFile(PresetKind::Program, "").outcome, Outcome::Cancelled);
    EXPECT_EQ(ctl->SavePresetFile(PresetKind::Effect, "").outcome, Outcome::Cancelled);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(ctl->SavePresetFile(PresetKind::Program, At("nowhere/rock")).outcome, Outcome::Failed);
    EXPECT_EQ(ctl->SavePresetFile(PresetKind::Effect, At("nowhere/fx")).outcome, Outcome::Failed);
    // The message names the path and the system's reason under the fixed text.
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "Save MusicFile Error!\n" + At("nowhere/rock.DataFile") + ": No such file or directory",
                  "Save EffFile  Error!\n" + At("nowhere/fx.EffFile") + ": No such file or directory"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(ControllerFileTest, BackupFileThatCannotBeCreatedIsReported) {
    ctl->HandleLinkMessage(WM_LINK_PROGRAMS_RECEIVED, 10, 0); // nothing chosen: nothing written
    ctl->HandleLinkMessage(WM_LINK_EFFECTS_RECEIVED, 20, 0);
    EXPECT_TRUE(view.written.empty());

    g_bChinese = 1;
    ASSERT_EQ(ctl->ChooseBackupFile(PresetKind::AllPrograms, At("nowhere/all")).outcome, Outcome::Done);
    ASSERT_EQ(ctl->ChooseBackupFile(PresetKind::AllEffects, At("nowhere/fx")).outcome, Outcome::Done);
    ctl->HandleLinkMessage(WM_LINK_PROGRAMS_RECEIVED, 10, 0);
    ctl->HandleLinkMessage(WM_LINK_EFFECTS_RECEIVED, 20, 0);
    // In Chinese the system's English reason follows the Chinese text.
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "保存所有音乐文件错误!\n" + At("nowhere/all.ALLDataFile") + ": No such file or directory",
                  "保存所有效果文件错误!\n" + At("nowhere/fx.ALLEffFile") + ": No such file or directory"}));
    EXPECT_EQ(view.written, (std::vector<std::pair<PresetKind, bool>>{{PresetKind::AllPrograms, false},
                                                                      {PresetKind::AllEffects, false}}));
}

} // namespace
