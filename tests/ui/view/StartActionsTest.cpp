// A preset file named on the command line (a double click, "Open with"): opened as the Program
// dialog opens one, through the same check, and after the link when a link was asked for.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>

#include "core/device/EditSnapshot.h"
#include "core/device/SimPort.h"
#include "core/presets/PresetFile.h"
#include "support/FileBytes.h"
#include "ui/view/MainFrame.h"
#include "ui/view/StartActions.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

constexpr int kSettleTimeoutMs = 15000;
constexpr std::size_t kEffectEnd = offsetof(ProgramRecord, mic);
constexpr std::size_t kOutputSwitch = offsetof(ProgramRecord, out[2]) + OutOff::SWITCH;

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) { return std::ranges::equal(a, b); }

class StartActionsTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0;
        ASSERT_TRUE(dir.isValid());
        frame = std::make_unique<CMainFrame>();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    }
    void TearDown() override { g_bChinese = 1; }

    CVexaView& View() { return frame->View(); }
    ParameterImage& Image() { return frame->Session().Image(); }
    QString PathOf(const char* utf8Name) const { return dir.filePath(QString::fromUtf8(utf8Name)); }

    // The example file of the kind with a name changed and, in a program, output 3 switched.
    static std::vector<std::uint8_t> WriteFile(PresetKind kind, const QString& path) {
        std::vector<std::uint8_t> bytes =
            Slurp(std::filesystem::path(KTV_SOURCE_DIR) / "examples" / (std::string("demo") + PresetExtension(kind)));
        EXPECT_EQ(bytes.size(), PresetFileSize(kind));
        const std::size_t name = kind == PresetKind::AllPrograms ? 3 * PROGRAM_RECORD_SIZE : 0;
        std::memcpy(bytes.data() + name, "Opened", 6);
        if (kind == PresetKind::Program) bytes[kOutputSwitch] ^= 1;
        EXPECT_EQ(WritePresetFile(path.toStdString(), kind, bytes), PresetResult::Ok);
        return bytes;
    }
    // What a load of the kind takes from the file into the image or sends to the processor; a
    // program keeps the effect it had (a program file, the stored programs' uploads).
    static bool Holds(std::span<const std::uint8_t> image, PresetKind kind, const std::vector<std::uint8_t>& file) {
        const std::span<const std::uint8_t> loaded = std::span(file).first(PresetLoadSize(kind));
        if (kind != PresetKind::Program && kind != PresetKind::AllPrograms)
            return SameBytes(image.first(loaded.size()), loaded);
        for (std::size_t at = 0; at < loaded.size(); at += PROGRAM_RECORD_SIZE) {
            const auto mine = image.subspan(at, PROGRAM_RECORD_SIZE);
            const auto theirs = loaded.subspan(at, PROGRAM_RECORD_SIZE);
            if (!SameBytes(mine.first(NAME_FIELD_SIZE), theirs.first(NAME_FIELD_SIZE)) ||
                !SameBytes(mine.subspan(kEffectEnd), theirs.subspan(kEffectEnd)))
                return false;
        }
        return true;
    }

    void Start(bool connect, const QStringList& files) {
        CStartActions start(View());
        start.Begin(connect, files);
        ASSERT_TRUE(WaitFor([&] { return start.Settled(); }, kSettleTimeoutMs));
    }

    QTemporaryDir dir;
    CRecordingNotifier notifier;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(StartActionsTest, EachKindShowsWhatTheProgramDialogsLoadShows) {
    const struct {
        PresetKind kind;
        const char* name;
        const char* status;
        const char* title;
    } cases[] = {
        {PresetKind::Program, "包房 一号.DataFile",
         "Loaded 包房 一号.DataFile, not its effect (load effects with \"Load effect from PC\")",
         "Korvo Vez3.2 - 包房 一号.DataFile"},
        {PresetKind::AllPrograms, "全部 程序.ALLDataFile", "Loaded 全部 程序.ALLDataFile", "Korvo Vez3.2"},
        // The effect is an edit that no file holds yet.
        {PresetKind::Effect, "大厅 效果.EffFile", "Loaded 大厅 效果.EffFile", "Korvo Vez3.2 *"},
        {PresetKind::AllEffects, "全部 效果.ALLEffFile", "Loaded 全部 效果.ALLEffFile", "Korvo Vez3.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame = std::make_unique<CMainFrame>();
        frame->show();
        notifier.messages.clear();
        const QString path = PathOf(c.name);
        const std::vector<std::uint8_t> file = WriteFile(c.kind, path);
        ASSERT_FALSE(Holds(PresetImageBytes(Image(), c.kind), c.kind, file));

        Start(false, {path});
        EXPECT_TRUE(Holds(PresetImageBytes(Image(), c.kind), c.kind, file));
        EXPECT_EQ(View().StatusText(), QString::fromUtf8(c.status));
        EXPECT_EQ(frame->windowTitle(), QString::fromUtf8(c.title));
        // Unlinked, a load says so, as from the dialog; the file stays loaded.
        EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
        if (c.kind == PresetKind::Program) {
            EXPECT_EQ(View().Data().Output(2).GetSwitch(), file[kOutputSwitch]);
        }
    }
}

TEST_F(StartActionsTest, AFileTheCheckRefusesChangesNothing) {
    const QString program = PathOf("好 的.DataFile");
    WriteFile(PresetKind::Program, program);
    QFile::copy(program, PathOf("notes.txt"));
    QFile::copy(program, PathOf("lower.datafile"));
    QFile shortFile(PathOf("短.DataFile"));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(QByteArray(100, '\0'));
    shortFile.close();

    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"短.DataFile", PathOf("短.DataFile").toStdString() +
                            " has 100 bytes; a program file (.DataFile) has 1072. Nothing was loaded."},
        {"notes.txt", "The name is not that of a .DataFile, .ALLDataFile, .EffFile or .ALLEffFile preset: " +
                          PathOf("notes.txt").toStdString()},
        // The extension's letters as written, as every load takes them.
        {"lower.datafile", "The name is not that of a .DataFile, .ALLDataFile, .EffFile or .ALLEffFile preset: " +
                               PathOf("lower.datafile").toStdString()},
    };
    const ParameterSnapshot before = TakeSnapshot(View().Data());
    const std::vector<std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(&Image()),
                                          reinterpret_cast<const std::uint8_t*>(&Image()) + sizeof(ParameterImage));
    const QString title = frame->windowTitle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifier.messages.clear();
        Start(false, {PathOf(c.name)});
        EXPECT_EQ(notifier.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(View().Data())).Empty());
        EXPECT_EQ(std::memcmp(image.data(), &Image(), image.size()), 0);
        EXPECT_EQ(frame->windowTitle(), title);
        EXPECT_TRUE(View().StatusText().isEmpty());
    }
}

TEST_F(StartActionsTest, WithALinkTheFileFollowsTheLiveProgramToTheProcessorAndOnlyOneFileOpens) {
    const QString first = PathOf("一.DataFile");
    const QString second = PathOf("二.DataFile");
    const std::vector<std::uint8_t> file = WriteFile(PresetKind::Program, first);
    WriteFile(PresetKind::Program, second);
    frame->Session().Link().portName = SIM_PORT_NAME;

    Start(true, {first, second});
    ASSERT_TRUE(View().IsConnected());
    EXPECT_EQ(notifier.messages,
              std::vector<std::string>{"Only one file can be opened at a time; not opened: " + second.toStdString()});
    // The editor and the processor hold the file's program, not the one the link read.
    EXPECT_TRUE(Holds(PresetImageBytes(Image(), PresetKind::Program), PresetKind::Program, file));
    EXPECT_EQ(View().Data().Output(2).GetSwitch(), file[kOutputSwitch]);
    EXPECT_TRUE(Holds(PresetImageBytes(View().Controller().SimPort().Sim().Image(), PresetKind::Program),
                      PresetKind::Program, file));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Korvo Vez3.2 - Simulator · ID 1"));
}

// A library that replaces a linked processor's stored programs is asked about first, in a message
// box with an event loop of its own: the start is over once the answer is in and the library has
// reached the processor.
TEST_F(StartActionsTest, ALibraryForALinkedProcessorIsAskedAboutAndSentOnceAnswered) {
    class SlowAnswers : public CRecordingNotifier {
    public:
        bool Ask(const std::string& question) override {
            questions.push_back(question);
            QTest::qWait(5 * CStartActions::kPollMs);
            return true;
        }
    } slow;
    const QString library = PathOf("全部.ALLDataFile");
    const std::vector<std::uint8_t> file = WriteFile(PresetKind::AllPrograms, library);
    frame->Session().Link().portName = SIM_PORT_NAME;

    Start(true, {library});
    ASSERT_EQ(slow.questions.size(), 1u); // replace the processor's stored programs?
    EXPECT_TRUE(Holds(PresetImageBytes(View().Controller().SimPort().Sim().Image(), PresetKind::AllPrograms),
                      PresetKind::AllPrograms, file));
}

} // namespace
