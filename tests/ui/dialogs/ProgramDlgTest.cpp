// The Program dialog: what it lists, which controls each slot and mode allows, the frames its
// device operations queue, and the PC actions with their file dialogs.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/device/SimPort.h"
#include "core/model/NameField.h"
#include "core/presets/PresetFolders.h"
#include "core/wire/FrameFormat.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/ProgramDlg.h"
#include "ui/dialogs/RecentFileList.h"
#include "ui/view/ViewTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FrameKey {
    int program, type, channel, marker;
    bool operator==(const FrameKey&) const = default;
};

class NameView : public CControllerView {
public:
    void SetNameField(const std::string& text) override { nameField = text; }
    std::string nameField = "untouched";
};

Bytes Field(const std::uint8_t* p) { return Bytes(p, p + 16); }
Bytes NameBytes(const std::string& text) {
    Bytes b(16, ' ');
    std::memcpy(b.data(), text.data(), text.size());
    b[15] = 0;
    return b;
}

class ProgramDlgTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    void SetUp() override {
        g_bChinese = 0;
        linkState.portName = SIM_PORT_NAME;
        controller = std::make_unique<CLinkController>(data, viewState, nullptr, std::vector<int>{1});
    }
    void TearDown() override { g_bChinese = 1; }

    // Connected with an empty queue: what a device operation queues is all that is queued.
    void Link() { ASSERT_EQ(controller->ConnectDevice().outcome, Outcome::Done); }
    std::unique_ptr<CProgramDlg> Open() {
        auto dialog = std::make_unique<CProgramDlg>(*controller, &view, session.Folders());
        dialog->SetFileChooser([this](PresetKind kind, bool save) {
            asked.push_back({kind, save});
            return chosen;
        });
        return dialog;
    }
    int Queued() const { return controller->Link().QueueCount(); }
    const CSendData& Frame(int i) const { return controller->Link().Queue().At(i); }
    FrameKey KeyOf(int i) const {
        const Bytes& f = Frame(i).data;
        return {f[FrameOff::PROGRAM], f[FrameOff::TYPE], f[FrameOff::CHANNEL], f[FrameOff::MARKER]};
    }
    void TypeName(CChEnEdit* edit, const char* text) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }

    struct Asked {
        PresetKind kind;
        bool save;
    };
    CRecordingNotifier notifier;
    NameView view;
    CKTV_Data& data = session.Data();
    std::unique_ptr<CLinkController> controller;
    QString chosen;
    std::vector<Asked> asked;
};

TEST_F(ProgramDlgTest, OpensWithTheNamesInMemoryAndProgramTenAsDefault) {
    PutNameField(image.programs[2].name, 16, "ROCK");
    PutNameField(image.programs[9].name, 16, "Stored ten");
    PutNameField(image.library[4].name, 16, "HALL");
    PutNameField(image.programs[3].name, 16, "Fifteen chars!!");
    auto dialog = Open();
    EXPECT_FALSE(dialog->IsLinked());

    CListCtrlCl* programs = dialog->ProgramList();
    ASSERT_EQ(programs->GetItemCount(), 10);
    EXPECT_EQ(programs->GetItemText(0, 0), "1");
    EXPECT_EQ(programs->GetItemText(2, 1), "ROCK");
    EXPECT_EQ(programs->GetItemText(9, 0), "10");
    EXPECT_EQ(programs->GetItemText(9, 1), "Default");
    EXPECT_EQ(programs->GetItemText(1, 1), "");
    ASSERT_EQ(dialog->EffectList()->GetItemCount(), 20);
    EXPECT_EQ(dialog->EffectList()->GetItemText(19, 0), "20");
    EXPECT_EQ(dialog->EffectList()->GetItemText(4, 1), "HALL");

    EXPECT_EQ(dialog->Page(), CProgramDlg::PAGE_USER);
    EXPECT_EQ(dialog->SelectedProgram(), 1);
    EXPECT_EQ(dialog->SelectedEffect(), 11);
    EXPECT_TRUE(dialog->ProgramModeRadio(CProgramDlg::MODE_LOAD)->isChecked());
    EXPECT_TRUE(dialog->ProgramPcRadio(CProgramDlg::PC_LOAD_ONE)->isChecked());
    for (CChEnEdit* edit : {dialog->ProgramName(), dialog->EffectName()}) {
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->TypedLimit(), 12);
        EXPECT_FALSE(edit->IsDoubleByteAllowed());
    }
    // Typing is limited to 12 characters, but a longer stored name shows whole.
    dialog->SelectProgramRow(3);
    EXPECT_EQ(dialog->ProgramName()->text(), "Fifteen chars!!");
    dialog->SelectProgramRow(0);
    EXPECT_FALSE(dialog->UserPage()->isHidden());
    EXPECT_TRUE(dialog->EffectPage()->isHidden());
    dialog->PageRadio(CProgramDlg::PAGE_EFFECT)->click();
    EXPECT_EQ(dialog->Page(), CProgramDlg::PAGE_EFFECT);
    EXPECT_TRUE(dialog->UserPage()->isHidden());
    EXPECT_FALSE(dialog->EffectPage()->isHidden());
}

TEST_F(ProgramDlgTest, TextsFollowTheLanguage) {
    struct Case {
        int chinese;
        const char *title, *effectPage, *storeAll, *column;
    };
    for (const Case& c : {Case{1, "程序", "效果数据", "存储所有组效果数据到PC", "名称"},
                          Case{0, "Program", "Effect Data", "Store all effect to PC", "Name"}}) {
        LanguageScope language(c.chinese);
        auto dialog = Open();
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog->PageRadio(CProgramDlg::PAGE_EFFECT)->text(), QString::fromUtf8(c.effectPage));
        EXPECT_EQ(dialog->EffectPcRadio(CProgramDlg::PC_SAVE_ALL)->text(), QString::fromUtf8(c.storeAll));
        EXPECT_EQ(dialog->ProgramList()->Header()->Titles().value(1), QString::fromUtf8(c.column));
    }
}

TEST_F(ProgramDlgTest, EffectControlsFollowModeAndSlot) {
    struct Case {
        int mode, effect;
        bool upload, del, readOnly;
    };
    const Case cases[] = {
        {CProgramDlg::MODE_STORE, 25, false, false, true},
        {CProgramDlg::MODE_STORE, 15, true, true, false},
        {CProgramDlg::MODE_LOAD, 25, true, false, true},
        {CProgramDlg::MODE_LOAD, 15, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect + 100 * c.mode);
        auto dialog = Open();
        dialog->SetPage(CProgramDlg::PAGE_EFFECT);
        dialog->EffectModeRadio(c.mode)->click();
        dialog->EffectList()->SelectRow(c.effect - 11);
        EXPECT_EQ(dialog->SelectedEffect(), c.effect);
        EXPECT_EQ(dialog->EffectUpload()->isEnabled(), c.upload);
        EXPECT_EQ(dialog->EffectDelete()->isEnabled(), c.del);
        EXPECT_EQ(dialog->EffectName()->isReadOnly(), c.readOnly);
        EXPECT_EQ(dialog->EffectName()->isHidden(), c.mode == CProgramDlg::MODE_LOAD);
        EXPECT_EQ(dialog->EffectUpload()->IsOn(), c.mode == CProgramDlg::MODE_STORE);
    }
    // Switching the mode after the row re-applies the rule.
    auto dialog = Open();
    dialog->SelectEffectRow(14); // effect 25
    dialog->SetEffectMode(CProgramDlg::MODE_STORE);
    EXPECT_FALSE(dialog->EffectUpload()->isEnabled());
    dialog->SetEffectMode(CProgramDlg::MODE_LOAD);
    EXPECT_TRUE(dialog->EffectUpload()->isEnabled());
}

TEST_F(ProgramDlgTest, ProgramNameEditFollowsModeAndRow) {
    PutNameField(image.programs[3].name, 16, "Four");
    auto dialog = Open();
    CChEnEdit* edit = dialog->ProgramName();
    dialog->ProgramModeRadio(CProgramDlg::MODE_STORE)->click();
    EXPECT_FALSE(edit->isHidden());
    EXPECT_FALSE(edit->isReadOnly()); // program 1 can be named without a click first
    EXPECT_TRUE(dialog->ProgramUpload()->IsOn());
    dialog->ProgramList()->SelectRow(9);
    EXPECT_EQ(edit->text(), " Default");
    EXPECT_TRUE(edit->isReadOnly());
    dialog->ProgramList()->SelectRow(3);
    EXPECT_EQ(edit->text(), "Four");
    EXPECT_FALSE(edit->isReadOnly());
    dialog->ProgramModeRadio(CProgramDlg::MODE_LOAD)->click();
    EXPECT_TRUE(edit->isHidden());
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(dialog->ProgramUpload()->IsOn());
}

TEST_F(ProgramDlgTest, StoringProgramThreeNamesItAndQueuesNineFrames) {
    Link();
    auto dialog = Open();
    dialog->SetProgramMode(CProgramDlg::MODE_STORE);
    dialog->SelectProgramRow(2);
    TypeName(dialog->ProgramName(), "Jazzy");
    dialog->ProgramUpload()->click();

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Field(image.programs[2].name), NameBytes("Jazzy"));
    EXPECT_EQ(Field(image.Live().name), NameBytes("Jazzy"));
    EXPECT_EQ(dialog->ProgramList()->GetItemText(2, 1), "Jazzy");
    const std::vector<FrameKey> expected = {{3, 9, 0, 0}, {3, 1, 0, 0}, {3, 3, 2, 0}, {3, 4, 0, 0}, {3, 4, 1, 0},
                                            {3, 4, 2, 0}, {3, 4, 3, 0}, {3, 4, 4, 0}, {3, 4, 5, 0}};
    ASSERT_EQ(Queued(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(KeyOf(i), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(Frame(8).notifyDown);
    const Bytes& nameFrame = Frame(0).data;
    EXPECT_EQ(Bytes(nameFrame.begin() + FrameOff::PAYLOAD, nameFrame.begin() + FrameOff::PAYLOAD + 16),
              NameBytes("Jazzy"));
}

TEST_F(ProgramDlgTest, StoringProgramTenSendsTheEffectAndItsShownName) {
    Link();
    for (bool typedNothing : {false, true}) {
        SCOPED_TRACE(typedNothing);
        controller->Link().ClearQueue();
        auto dialog = Open();
        dialog->SetProgramMode(CProgramDlg::MODE_STORE);
        dialog->SelectProgramRow(9);
        if (typedNothing) dialog->ProgramName()->clear();
        dialog->OnProgramUpload();
        const std::string name = typedNothing ? "Def" : " Default";
        EXPECT_EQ(Field(image.programs[9].name), NameBytes(name));
        EXPECT_EQ(dialog->ProgramList()->GetItemText(9, 1), "Default");
        ASSERT_EQ(Queued(), 10);
        EXPECT_EQ(KeyOf(0), (FrameKey{10, 9, 0, 0}));
        EXPECT_EQ(KeyOf(1), (FrameKey{10, 2, 0, 0}));
        EXPECT_TRUE(Frame(9).notifyDown);
    }
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ProgramDlgTest, RecallingAProgramRequestsItsBlocks) {
    Link();
    PutNameField(image.programs[4].name, 16, "Five");
    for (auto [program, requests] : {std::pair{5, 8}, std::pair{10, 9}}) {
        controller->Link().ClearQueue();
        auto dialog = Open();
        dialog->SelectProgramRow(program - 1);
        dialog->ProgramUpload()->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        ASSERT_EQ(Queued(), requests);
        EXPECT_EQ(Frame(0).data[FrameOff::COMMAND], 0xA2);
        EXPECT_EQ(KeyOf(requests - 1), (FrameKey{program, 4, 5, 0}));
        EXPECT_TRUE(Frame(requests - 1).notifyUp);
        EXPECT_EQ(Field(image.Live().name), Field(image.programs[program - 1].name));
    }
}

TEST_F(ProgramDlgTest, EmptyNamesInStoreModeKeepTheDialogOpen) {
    Link();
    const BiText expected[2] = {{"程序名不空!", "Program Name is empty!"}, {"效果名为空!", "Effect Name is empty!"}};
    for (int page : {CProgramDlg::PAGE_USER, CProgramDlg::PAGE_EFFECT}) {
        for (int chinese : {0, 1}) {
            LanguageScope language(chinese);
            notifier.messages.clear();
            auto dialog = Open();
            dialog->SetPage(page);
            if (page == CProgramDlg::PAGE_USER) {
                dialog->SetProgramMode(CProgramDlg::MODE_STORE);
                dialog->SelectProgramRow(3);
                dialog->OnProgramUpload();
            } else {
                dialog->SetEffectMode(CProgramDlg::MODE_STORE);
                dialog->SelectEffectRow(1);
                dialog->OnEffectUpload();
            }
            EXPECT_EQ(notifier.messages, std::vector<std::string>{expected[page].Pick()});
            EXPECT_EQ(dialog->result(), 0);
            EXPECT_EQ(Queued(), 0);
        }
    }
}

TEST_F(ProgramDlgTest, UnlinkedOperationsChangeNothingButProgramTensName) {
    PutNameField(image.programs[2].name, 16, "Old");
    PutNameField(image.programs[9].name, 16, "Ten");
    PutNameField(image.Live().name, 16, "Live");
    PutNameField(image.library[1].name, 16, "Fx");

    // User page Upload: the controller asks for a link, the dialog closes, no name changes.
    for (int mode : {CProgramDlg::MODE_STORE, CProgramDlg::MODE_LOAD}) {
        notifier.messages.clear();
        auto dialog = Open();
        dialog->SetProgramMode(mode);
        dialog->SelectProgramRow(2);
        if (mode == CProgramDlg::MODE_STORE) TypeName(dialog->ProgramName(), "New");
        dialog->OnProgramUpload();
        EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Field(image.programs[2].name), NameBytes("Old"));
        EXPECT_EQ(Field(image.Live().name), NameBytes("Live"));
    }
    notifier.messages.clear();
    auto dialog = Open();
    // Delete of programs 1..9 and the effect page do nothing at all.
    dialog->SelectProgramRow(2);
    dialog->OnProgramDelete();
    EXPECT_EQ(Field(image.programs[2].name), NameBytes("Old"));
    EXPECT_EQ(dialog->ProgramName()->text(), "Old");
    dialog->SelectEffectRow(1);
    dialog->SetEffectMode(CProgramDlg::MODE_STORE);
    TypeName(dialog->EffectName(), "NewFx");
    dialog->OnEffectUpload();
    dialog->OnEffectDelete();
    EXPECT_EQ(Field(image.library[1].name), NameBytes("Fx"));
    EXPECT_EQ(dialog->result(), 0);
    // Program 10 is blanked locally and nothing is sent.
    dialog->SelectProgramRow(9);
    dialog->OnProgramDelete();
    EXPECT_EQ(Field(image.programs[9].name), NameBytes(""));
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ProgramDlgTest, DeleteBlanksAUserSlotAndSendsItsName) {
    Link();
    PutNameField(image.programs[2].name, 16, "Three");
    PutNameField(image.library[4].name, 16, "Fifteen");
    PutNameField(image.library[14].name, 16, "Factory");
    auto dialog = Open();
    dialog->SelectProgramRow(2);
    dialog->ProgramDelete()->click();
    EXPECT_EQ(Field(image.programs[2].name), NameBytes(""));
    EXPECT_EQ(dialog->ProgramList()->GetItemText(2, 1), "");
    EXPECT_TRUE(dialog->ProgramName()->text().isEmpty());
    dialog->SetPage(CProgramDlg::PAGE_EFFECT);
    dialog->SelectEffectRow(4);
    dialog->EffectDelete()->click();
    EXPECT_EQ(Field(image.library[4].name), NameBytes(""));
    EXPECT_EQ(dialog->EffectList()->GetItemText(4, 1), "");
    // A factory effect is never blanked, whatever calls the operation.
    dialog->SelectEffectRow(14);
    dialog->OnEffectDelete();
    EXPECT_EQ(Field(image.library[14].name), NameBytes("Factory"));

    ASSERT_EQ(Queued(), 2);
    EXPECT_EQ(KeyOf(0), (FrameKey{3, 9, 0, 0}));
    EXPECT_EQ(KeyOf(1), (FrameKey{15, 9, 1, 0}));
    EXPECT_EQ(dialog->result(), 0);
}

TEST_F(ProgramDlgTest, EffectUploadStoresOrRecallsTheEntry) {
    Link();
    PutNameField(image.library[14].name, 16, "Cathedral");
    {
        auto dialog = Open();
        dialog->SetEffectMode(CProgramDlg::MODE_STORE);
        dialog->SelectEffectRow(1);
        TypeName(dialog->EffectName(), "Plate2");
        dialog->EffectUpload()->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Field(image.library[1].name), NameBytes("Plate2"));
        EXPECT_EQ(Field(image.Live().effectName), NameBytes("Plate2"));
        EXPECT_EQ(view.nameField, "Plate2");
        ASSERT_EQ(Queued(), 2);
        EXPECT_EQ(KeyOf(0), (FrameKey{12, 9, 1, 0}));
        EXPECT_EQ(KeyOf(1), (FrameKey{12, 2, 0, 0}));
    }
    controller->Link().ClearQueue();
    auto dialog = Open();
    dialog->SelectEffectRow(14); // a factory effect can be recalled
    dialog->EffectUpload()->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Field(image.Live().effectName), NameBytes("Cathedral"));
    ASSERT_EQ(Queued(), 1);
    EXPECT_EQ(Frame(0).data[FrameOff::COMMAND], 0xA2);
    EXPECT_EQ(KeyOf(0), (FrameKey{25, 2, 0, 0}));
}

TEST_F(ProgramDlgTest, EnterAndEscapeNeverCloseTheDialog) {
    auto dialog = Open();
    dialog->show();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(dialog.get(), key);
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_EQ(dialog->result(), 0);
}

class ProgramDlgFileTest : public ProgramDlgTest {
protected:
    void SetUp() override {
        ProgramDlgTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(ProgramDlgFileTest, CancelledFileDialogsLeaveTheDialogOpenAndMemoryAlone) {
    Link();
    const ParameterImage before = image;
    for (int page : {CProgramDlg::PAGE_USER, CProgramDlg::PAGE_EFFECT}) {
        for (int action = 0; action < CProgramDlg::PC_ACTION_COUNT; ++action) {
            SCOPED_TRACE(page * 10 + action);
            auto dialog = Open();
            asked.clear();
            if (page == CProgramDlg::PAGE_USER) {
                dialog->ProgramPcRadio(action)->click();
                dialog->ProgramOk()->click();
            } else {
                dialog->EffectPcRadio(action)->click();
                dialog->EffectOk()->click();
            }
            EXPECT_EQ(asked.size(), 1u);
            EXPECT_EQ(dialog->result(), 0);
        }
    }
    EXPECT_EQ(std::memcmp(&before, &image, sizeof before), 0);
    EXPECT_EQ(Queued(), 0);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ProgramDlgFileTest, SavingAProgramWritesTheFileAndClosesTheDialog) {
    chosen = PathOf("rock");
    auto dialog = Open();
    QSignalSpy used(dialog.get(), &CProgramDlg::presetFileUsed);
    QSignalSpy done(dialog.get(), &CProgramDlg::presetFileDone);
    dialog->SetProgramPcAction(CProgramDlg::PC_SAVE_ONE);
    dialog->OnProgramOk();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PresetKind::Program);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::filesystem::path written = PathOf("rock.DataFile").toStdString();
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(std::filesystem::file_size(written), 1072u);
    ASSERT_EQ(used.count(), 1);
    EXPECT_EQ(used.at(0).at(0).toString(), PathOf("rock.DataFile"));
    // The view confirms it under the name written.
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), PathOf("rock.DataFile"));
    EXPECT_TRUE(done.at(0).at(1).toBool());
}

TEST_F(ProgramDlgFileTest, FailedLoadsFollowTheControllersAnswer) {
    struct Case {
        int page;
        const char* file;
        const char* message; // "%p" stands for the path
        bool closes;
        int size = -1; // bytes written to the file first; -1: no file
    };
    // The program file is refused and the dialog stays; a refused effect file closes it, unless
    // its length is wrong. A text that is not a preset never gets as far as memory or the line.
    const Case cases[] = {
        {CProgramDlg::PAGE_USER, "x.datafile", "Read MusicFile  Error", false},
        {CProgramDlg::PAGE_EFFECT, "x.efffile", "read EffFile  Error!", true},
        {CProgramDlg::PAGE_EFFECT, "gone.EffFile", "read EffFile  Error!", true},
        {CProgramDlg::PAGE_EFFECT, "short.EffFile",
         "%p has 100 bytes; an effect file (.EffFile) has 112. Nothing was loaded.", false, 100},
        {CProgramDlg::PAGE_EFFECT, "notes.EffFile",
         "%p has 2071 bytes; an effect file (.EffFile) has 112. Nothing was loaded.", false, 2071},
        {CProgramDlg::PAGE_USER, "short.DataFile",
         "%p has 1071 bytes; a program file (.DataFile) has 1072. Nothing was loaded.", false, 1071},
        {CProgramDlg::PAGE_USER, "notes.DataFile",
         "%p has 2071 bytes; a program file (.DataFile) has 1072. Nothing was loaded.", false, 2071},
    };
    Link();
    const ParameterImage before = image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        notifier.messages.clear();
        chosen = PathOf(c.file);
        if (c.size >= 0)
            std::ofstream(chosen.toStdString(), std::ios::binary) << std::string(static_cast<std::size_t>(c.size), 'c');
        std::string message = c.message;
        if (const std::size_t at = message.find("%p"); at != std::string::npos)
            message.replace(at, 2, chosen.toStdString());
        auto dialog = Open();
        QSignalSpy used(dialog.get(), &CProgramDlg::presetFileUsed);
        QSignalSpy done(dialog.get(), &CProgramDlg::presetFileDone);
        if (c.page == CProgramDlg::PAGE_USER) dialog->OnProgramOk();
        else dialog->OnEffectOk();
        EXPECT_EQ(notifier.messages, std::vector<std::string>{message});
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.closes);
        EXPECT_EQ(used.count(), 0);
        EXPECT_EQ(done.count(), 0);
    }
    EXPECT_EQ(std::memcmp(&before, &image, sizeof before), 0);
    EXPECT_EQ(Queued(), 0);
}

// A whole file of values the editor cannot produce (every byte 0xFF) is loaded only after a yes:
// a no leaves the dialog open and memory and the line alone.
TEST_F(ProgramDlgFileTest, AFileOfForeignValuesWaitsForAYes) {
    Link();
    chosen = PathOf("ff.DataFile");
    std::ofstream(chosen.toStdString(), std::ios::binary) << std::string(1072, '\xFF');
    const ParameterImage before = image;
    auto dialog = Open();
    QSignalSpy done(dialog.get(), &CProgramDlg::presetFileDone);
    dialog->OnProgramOk();
    ASSERT_EQ(notifier.questions.size(), 1u);
    EXPECT_EQ(notifier.questions[0].rfind(chosen.toStdString() + " holds ", 0), 0u) << notifier.questions[0];
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(std::memcmp(&before, &image, sizeof before), 0);
    EXPECT_EQ(Queued(), 0);

    notifier.answers = {true};
    dialog->OnProgramOk();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(2).toInt(), static_cast<int>(PresetKind::Program));
    EXPECT_EQ(image.Live().mic[0], 0xFF);
    EXPECT_GT(Queued(), 0);
}

TEST_F(ProgramDlgFileTest, StoreAllAsksForAFileOnlyWhenLinked) {
    auto unlinked = Open();
    unlinked->SetEffectPcAction(CProgramDlg::PC_SAVE_ALL);
    unlinked->OnEffectOk();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Please Link!"});
    EXPECT_EQ(unlinked->result(), QDialog::Accepted);

    Link();
    chosen = PathOf("backup");
    auto dialog = Open();
    dialog->SetProgramPcAction(CProgramDlg::PC_SAVE_ALL);
    dialog->OnProgramOk();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, PresetKind::AllPrograms);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(controller->PendingAllProgramsPath(), PathOf("backup.ALLDataFile").toStdString());
    EXPECT_EQ(Queued(), 81);
}

TEST_F(ProgramDlgFileTest, FileDialogsOpenInTheirFoldersWithTheirFilters) {
    ASSERT_TRUE(session.Folders().Prepare(dir.path().toStdString()));
    struct Case {
        PresetKind kind;
        bool save;
        const char* folder;
        const char* filter;
        const char* suffix;
    };
    const Case cases[] = {
        {PresetKind::Program, true, "MusicFile", "*.DataFile (*.DataFile)", ""},
        {PresetKind::Program, false, "MusicFile", "*.DataFile (*.DataFile)", ""},
        {PresetKind::AllPrograms, true, "MusicFile", "*.ALLDataFile (*.ALLDataFile)", "ALLDataFile"},
        {PresetKind::Effect, true, "EffFile", "*.EffFile (*.EffFile)", ""},
        {PresetKind::Effect, false, "EffFile", "All files (*.EffFile)", ""},
        {PresetKind::AllEffects, true, "EffFile", "*.ALLEffFile (*.ALLEffFile)", "ALLEffFile"},
        {PresetKind::AllEffects, false, "EffFile", "*.ALLEffFile (*.ALLEffFile)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PresetExtension(c.kind)) + (c.save ? " save" : " open"));
        auto fileDialog = CProgramDlg::MakeFileDialog(session.Folders(), c.kind, c.save, nullptr);
        EXPECT_EQ(fileDialog->directory().absolutePath(), QDir(PathOf(c.folder)).absolutePath());
        EXPECT_EQ(fileDialog->nameFilters(), QStringList{QString::fromLatin1(c.filter)});
        EXPECT_EQ(fileDialog->acceptMode(), c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(fileDialog->fileMode(), c.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        EXPECT_FALSE(fileDialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(fileDialog->defaultSuffix(), QString::fromLatin1(c.suffix));
    }
}

TEST_F(ProgramDlgFileTest, EachKindsFileDialogOpensWhereAFileOfItWasLastChosen) {
    ASSERT_TRUE(session.Folders().Prepare(dir.path().toStdString()));
    const QString elsewhere = PathOf("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString musicFolder = QDir(PathOf("MusicFile")).absolutePath();
    const QString effectFolder = QDir(PathOf("EffFile")).absolutePath();
    EXPECT_EQ(CProgramDlg::StartFolder(session.Folders(), PresetKind::Program), musicFolder);

    // A program saved elsewhere: the program dialogs follow, the other kinds stay.
    chosen = elsewhere + QStringLiteral("/song");
    auto dialog = Open();
    dialog->SetProgramPcAction(CProgramDlg::PC_SAVE_ONE);
    dialog->OnProgramOk();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(CProgramDlg::StartFolder(session.Folders(), PresetKind::Program), elsewhere);
    EXPECT_EQ(CProgramDlg::MakeFileDialog(session.Folders(), PresetKind::Program, false, nullptr,
                                          CProgramDlg::StartFolder(session.Folders(), PresetKind::Program))
                  ->directory()
                  .absolutePath(),
              elsewhere);
    EXPECT_EQ(CProgramDlg::StartFolder(session.Folders(), PresetKind::AllPrograms), musicFolder);
    EXPECT_EQ(CProgramDlg::StartFolder(session.Folders(), PresetKind::Effect), effectFolder);

    // A cancelled choice remembers nothing; a folder that has gone is forgotten.
    chosen.clear();
    auto cancelled = Open();
    cancelled->SetEffectPcAction(CProgramDlg::PC_SAVE_ONE);
    cancelled->OnEffectOk();
    EXPECT_EQ(CProgramDlg::StartFolder(session.Folders(), PresetKind::Effect), effectFolder);
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    EXPECT_EQ(CProgramDlg::StartFolder(session.Folders(), PresetKind::Program), musicFolder);
}

TEST(RecentFileListTest, ThePresetBaseIsTheDocumentsFolderUnlessTheUserChoseAnother) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath("editor.ini"), QSettings::IniFormat);
    CRecentFileList recent(settings);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(recent.PresetBase(), (documents.isEmpty() ? QDir::homePath() : documents) + "/KTV Editor");
    settings.setValue("Folders/PresetBase", dir.filePath("presets"));
    EXPECT_EQ(recent.PresetBase(), dir.filePath("presets"));
}

TEST(RecentFileListTest, KeepsTheFourNewestDistinctFilesFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath("recent.ini"), QSettings::IniFormat);
    CRecentFileList recent(settings);
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    for (const char* name : {"a.DataFile", "b.DataFile", "c.EffFile", "d.ALLDataFile", "e.ALLEffFile"})
        recent.Add(path(name));
    recent.Add(path("c.EffFile"));
    recent.Add(dir.path() + "/./d.ALLDataFile"); // the same file spelled differently
    recent.Add(QString());
    EXPECT_EQ(recent.Entries(),
              (QStringList{path("d.ALLDataFile"), path("c.EffFile"), path("e.ALLEffFile"), path("b.DataFile")}));
    EXPECT_EQ(settings.value("Recent File List/File1").toString(), path("d.ALLDataFile"));
    EXPECT_FALSE(settings.contains("Recent File List/File5"));
}

} // namespace
