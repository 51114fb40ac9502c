// The main window as a session: its title says what is edited and whether edits would be lost,
// closing it asks before edits are lost, and the recent preset files open from the graph's menu.
// The window is closed as a user closes it, and every question is answered by a click.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/device/EditSnapshot.h"
#include "core/device/SimPort.h"
#include "core/presets/PresetFile.h"
#include "support/WhenDialogShows.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/RecentFileList.h"
#include "ui/graph/FStatic.h"
#include "ui/session/EditorSession.h"
#include "ui/view/MainFrame.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

constexpr int kLinkTimeoutMs = 10000;

class EditorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0;
        ASSERT_TRUE(dir.isValid());
        frame = std::make_unique<CMainFrame>();
        frame->View().SetConnectDialogRunner([this] {
            Session().Link().portName = SIM_PORT_NAME;
            return true;
        });
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    void TearDown() override {
        // Whatever a test left, the window goes without a question.
        if (frame) frame->View().SetConnectDialogRunner({});
        g_bChinese = 1;
    }

    CVexaView& View() { return frame->View(); }
    EditorSession& Session() { return frame->Session(); }
    QString Title() const { return frame->windowTitle(); }
    QString PathOf(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    ParameterImage& Device() { return View().Controller().SimPort().Sim().Image(); }

    // Output 2's mute button, clicked: an edit of the program.
    void Edit() {
        QTest::mouseClick(View().MuteButton(1), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Title().endsWith(QStringLiteral(" *")); }));
    }
    void Connect() {
        QTest::mouseClick(View().LinkButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Session().Link().linked != 0 && View().isEnabled(); }, kLinkTimeoutMs));
        // The transfer display has come and gone: the window is the active one again, as the
        // window system makes it.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    }
    void Undo() { QTest::keyClick(&View(), Qt::Key_Z, Qt::ControlModifier); }

    // Picks entry `number` of the graph menu's recent files as a user does: a right click on the
    // graph, a click on "Recent files", a click on the entry.
    void PickRecentFile(int number) {
        QWidget* graph = View().Graph();
        QTest::mouseClick(frame->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          graph->mapTo(frame.get(), graph->rect().center()));
        QMenu* menu = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        QAction* recent = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Recent files")) recent = action;
        ASSERT_NE(recent, nullptr);
        ASSERT_TRUE(recent->isEnabled());
        const QPoint at = menu->actionGeometry(recent).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
        QMenu* files = recent->menu();
        ASSERT_TRUE(WaitFor([&] { return files->isVisible(); }));
        ASSERT_GE(files->actions().size(), number);
        QAction* entry = files->actions().at(number - 1);
        EXPECT_TRUE(entry->text().startsWith(QStringLiteral("&%1 ").arg(number)));
        const QPoint on = files->actionGeometry(entry).center();
        QTest::mouseMove(files, on);
        QTest::mouseClick(files, Qt::LeftButton, Qt::NoModifier, on);
        QTest::qWait(20);
    }

    // The close question, answered with the button labelled `button` once it shows; a file
    // dialog that follows gets `file` (an empty one: cancelled).
    void AnswerCloseWith(const QString& button, const QString& file = QString()) {
        asked = false;
        offered.clear();
        WhenModalShows<QMessageBox>(frame.get(), [this, button, file](QMessageBox* box) {
            asked = true;
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                offered << b->text();
                if (b->text() == button) chosen = b;
            }
            offered.sort();
            if (button == QStringLiteral("Save to a file…"))
                WhenFileDialogShows(frame.get(), [file](QFileDialog* dialog) {
                    if (file.isEmpty()) {
                        dialog->reject();
                        return;
                    }
                    // To the file's folder, its name typed into the dialog's name field, then
                    // accepted as the dialog's Save button does.
                    const QFileInfo target(file);
                    dialog->setDirectory(target.absolutePath());
                    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    ASSERT_NE(name, nullptr);
                    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(name, target.fileName());
                    QMetaObject::invokeMethod(dialog, "accept");
                });
            if (chosen) QTest::mouseClick(chosen, Qt::LeftButton);
            else box->reject();
        });
    }

    CRecordingNotifier notifier;
    QTemporaryDir dir;
    std::unique_ptr<CMainFrame> frame;
    bool asked = false;
    QStringList offered;
};

const QStringList kOfflineAnswers{QStringLiteral("Cancel"), QStringLiteral("Discard them"),
                                  QStringLiteral("Save to a file…")};

TEST_F(EditorWindowTest, ClosingWithoutEditsAsksNothing) {
    AnswerCloseWith(QStringLiteral("Cancel"));
    EXPECT_TRUE(frame->close());
    QTest::qWait(50);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(EditorWindowTest, ClosingOverOfflineEditsAsksAndEachAnswerDoesWhatItSays) {
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2"));
    Edit();
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 *"));
    const int switchAfterEdit = Session().Data().Output(1).GetSwitch();

    // Cancel, and a save whose file dialog is cancelled, keep the window and the edit.
    AnswerCloseWith(QStringLiteral("Cancel"));
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(asked);
    EXPECT_EQ(offered, kOfflineAnswers);
    AnswerCloseWith(QStringLiteral("Save to a file…"));
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(Session().Data().Output(1).GetSwitch(), switchAfterEdit);

    // Saved: the window closes, the file holds the edit, and the window is named after it.
    AnswerCloseWith(QStringLiteral("Save to a file…"), PathOf("kept"));
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(asked);
    const QString saved = PathOf("kept.DataFile");
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(std::filesystem::file_size(saved.toStdString()), PresetFileSize(PresetKind::Program));
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 - kept.DataFile"));
    EXPECT_EQ(CRecentFileList().Entries().value(0), QFileInfo(saved).canonicalFilePath());
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(EditorWindowTest, DiscardClosesAndAFileHoldingTheEditsAsksNothing) {
    Edit();
    AnswerCloseWith(QStringLiteral("Discard them"));
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(frame->isVisible());

    // Shown again: edits saved through the question are safe; an edit after the save is not,
    // until it is undone.
    frame->show();
    AnswerCloseWith(QStringLiteral("Save to a file…"), PathOf("room"));
    EXPECT_TRUE(frame->close());
    frame->show();
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 - room.DataFile"));
    QTest::mouseClick(View().MuteButton(2), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return Title() == QStringLiteral("Korvo Vez3.2 - room.DataFile *"); }));
    Undo();
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 - room.DataFile"));
    AnswerCloseWith(QStringLiteral("Cancel"));
    EXPECT_TRUE(frame->close());
    QTest::qWait(50);
    EXPECT_FALSE(asked);
}

TEST_F(EditorWindowTest, LinkedTheTitleNamesThePortAndIdAndEditsSentAreNotAskedAbout) {
    Connect();
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 - Simulator · ID 1"));
    QTest::mouseClick(View().LanguageButton(), Qt::LeftButton);
    EXPECT_EQ(Title(), QString::fromUtf8("Korvo Vez3.2 - 模拟设备 · ID 1"));
    QTest::mouseClick(View().LanguageButton(), Qt::LeftButton);

    // An edit the send timer has taken is the processor's: nothing to ask.
    QTest::mouseClick(View().MuteButton(1), Qt::LeftButton);
    const int muted = Session().Data().Output(1).GetSwitch();
    ASSERT_TRUE(WaitFor([&] { return Device().Live().out[1][OutOff::SWITCH] == muted; }, kLinkTimeoutMs));
    EXPECT_FALSE(View().HasUnsavedEdits());

    // A value still being typed when the window closes is sent first when the user says so.
    CNumEdit* field = View().MasterField(CVexaView::MASTER_MUSIC);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("-20"));
    AnswerCloseWith(QStringLiteral("Send them to the processor, then close"));
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(asked);
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard them"), QStringLiteral("Save to a file…"),
                           QStringLiteral("Send them to the processor, then close")}));
    EXPECT_EQ(Session().Data().Music(0).GetVolume(), 60);
    EXPECT_EQ(Rd16(Device().Live().music + MicOff::VOLUME), 60);

    // Unlinked again, the title loses the port.
    frame->show();
    QTest::mouseClick(View().LinkButton(), Qt::LeftButton);
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2"));
}

TEST_F(EditorWindowTest, RecentFilesOpenFromTheGraphMenuThroughTheCheckedLoad) {
    // A program file with output 3 muted, and one that has gone since.
    EditorSession other;
    other.Data().Output(2).SetSwitch(other.Data().Output(2).GetSwitch() ? 0 : 1);
    other.Data().StoreToImage();
    const QString file = PathOf("bar.DataFile");
    ASSERT_EQ(SavePresetFromImage(other.Image(), file.toStdString(), PresetKind::Program), PresetResult::Ok);
    CRecentFileList().Add(PathOf("gone.DataFile"));
    CRecentFileList().Add(file);

    PickRecentFile(1);
    EXPECT_EQ(Session().Data().Output(2).GetSwitch(), other.Data().Output(2).GetSwitch());
    EXPECT_EQ(View().StatusText(),
              QStringLiteral("Loaded bar.DataFile, not its effect (load effects with \"Load effect from PC\")"));
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 - bar.DataFile"));
    // Loading is a step of its own.
    EXPECT_TRUE(View().UndoStack().canUndo());

    notifier.messages.clear();
    const ParameterSnapshot before = TakeSnapshot(Session().Data());
    PickRecentFile(2);
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(Session().Data())).Empty());
    EXPECT_EQ(Title(), QStringLiteral("Korvo Vez3.2 - bar.DataFile"));
}

} // namespace
