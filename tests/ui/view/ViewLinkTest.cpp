// The main view linked to the built-in simulated processor: connecting through the link button,
// the transfer popups, edits reaching the processor, and disconnecting.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/device/SimPort.h"
#include "support/SystemFonts.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/LevelMeter.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/dialogs/DisplayDlg.h"
#include "ui/view/LineHealthLabel.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class ViewLinkTest : public SimViewTest {
protected:
    bool Arrives(const std::function<bool()>& onDevice) { return WaitFor(onDevice, kLinkTimeoutMs); }
};

TEST_F(ViewLinkTest, ConnectLoadsTheLiveProgramBehindTheTransferDisplay) {
    // Seeds the simulated processor's live program before the click, so the values the view shows
    // afterwards can only have come from the connect's load; the stored 42 later appears in the
    // mic master field as -38.0dB.
    Wr16(Device().Live().mic + MicOff::VOLUME, 42);
    std::memcpy(Device().Live().effectName, "Hall            ", 16);

    // The click alone does not finish the link: the view reports connected, lights the link
    // button, shows the transfer display and disables itself at once, while the load runs
    // afterwards.
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    EXPECT_TRUE(view->IsConnected());
    EXPECT_TRUE(view->LinkButton()->IsOn());
    EXPECT_TRUE(view->TransferDisplay()->isVisible());
    EXPECT_FALSE(view->isEnabled());

    // Linked() comes true only later, so the model and field checks below wait for it with the
    // link timeout.
    ASSERT_TRUE(WaitFor([&] { return Linked(); }, kLinkTimeoutMs));
    EXPECT_EQ(data->Mic(0).GetVolume(), 42);
    EXPECT_EQ(view->MasterField(CVexaView::MASTER_MIC)->text(), QStringLiteral("-38.0dB"));
    // The end of the batch: the result shows, and the view is usable within a blink period.
    ASSERT_TRUE(WaitFor([&] { return view->isEnabled(); }, kLinkTimeoutMs));
    EXPECT_FALSE(view->TransferDisplay()->isVisible());
    EXPECT_TRUE(view->ResultPopup()->isVisible());
    EXPECT_EQ(view->ResultPopup()->Text(), QString::fromUtf8("上传文件成功!"));
    // The result popup hides itself; three display periods leave room for a late timer without
    // letting it stay up.
    EXPECT_TRUE(WaitFor([&] { return !view->ResultPopup()->isVisible(); }, 3 * CDisplayDlg::kShowMs));
    EXPECT_TRUE(notifier.messages.empty());
}

// Beside the link button while linked: the measured round trip and the frames the line damaged,
// here one answer sent with a wrong checksum; gone once the link is.
TEST_F(ViewLinkTest, TheLinesHealthShowsWhileLinked) {
    // Sets the simulator's answer-corruption fault before connecting, so the first refreshes after
    // the link must report exactly one damaged frame.
    view->Controller().SimPort().Sim().Faults().corruptAnswer = 3;
    EXPECT_FALSE(view->LineHealthLabel()->isVisible());
    Connect();
    ASSERT_TRUE(
        WaitFor([&] { return view->LineHealthLabel()->Shown().damaged == 1; }, 2 * CLineHealthLabel::kRefreshMs));
    EXPECT_TRUE(view->LineHealthLabel()->isVisible());
    EXPECT_GE(view->LineHealthLabel()->Shown().roundTripMs, 0);
    EXPECT_TRUE(view->LineHealthLabel()->GetText().startsWith(QString::fromUtf8("往返 ")));
    EXPECT_TRUE(view->LineHealthLabel()->GetText().contains(QString::fromUtf8("损坏 1 · 丢弃 0")));
    // Switching to English changes the wording only at the next refresh, hence the wait for the
    // English count.
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return view->LineHealthLabel()->GetText().contains(QStringLiteral("damaged 1")); },
                        2 * CLineHealthLabel::kRefreshMs));
    // A file confirmation takes the same place for its few seconds.
    view->ShowStatus(QString::fromUtf8("已导出"), QStringLiteral("Exported"));
    // A status message and the health label share one place: showing the status hides the health
    // label.
    EXPECT_TRUE(view->StatusLabel()->isVisible());
    EXPECT_FALSE(view->LineHealthLabel()->isVisible());
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    EXPECT_FALSE(view->LineHealthLabel()->isVisible());
}

// The line's health is read whole in both languages, also with counts of many digits, between
// the program button and the simulator's mark.
TEST_F(ViewLinkTest, TheLinesHealthIsReadWhole) {
    if (!SystemFontsPresent()) GTEST_SKIP() << "no fonts in this test process";
    Connect();
    CLineHealthLabel* label = view->LineHealthLabel();
    // Refresh() brings the text up to date before measuring; the label must be as wide as its text
    // in its own font, and lie strictly between the program button's right edge and the simulator
    // label's left edge. The ASSERT inside returns from the lambda only.
    const auto readWhole = [&] {
        label->Refresh();
        ASSERT_TRUE(label->isVisible());
        const QString text = label->GetText();
        EXPECT_GE(label->width(), QFontMetrics(label->LabelFont()).horizontalAdvance(text)) << text.toStdString();
        EXPECT_GT(label->x(), view->ProgramButton()->geometry().right()) << text.toStdString();
        EXPECT_LT(label->geometry().right(), view->SimulatorLabel()->x()) << text.toStdString();
    };
    // Runs the check under each language, Chinese first, since the two texts differ in width.
    for (int chinese : {1, 0}) {
        LanguageScope language(chinese);
        readWhole();
    }
    // Frames of a command the editor does not take, many of them.
    const std::vector<std::uint8_t> stray{0x5B, 0x5B, 0x5B, 0xEE, 0x77, 0x01, 0, 0, 0, 0, 0, 0, 0x76, 0xAA};
    std::vector<std::uint8_t> burst;
    // Each burst is one hundred copies of the frame, so one injection can add many discards at
    // once.
    for (int i = 0; i < 100; ++i) burst.insert(burst.end(), stray.begin(), stray.end());
    // In bursts the receiver reads before the next frame is written (which empties the port).
    const ReceiveDiscards& counted = view->Controller().Link().Discards();
    // Stops once the total reaches a five-digit count, or after 1000 bursts; the ASSERT below
    // fails in the second case.
    for (int i = 0; i < 1000 && counted.Total() < 12345; ++i) {
        const int before = counted.Total();
        view->Controller().SimPort().Inject(burst);
        // The result of this wait is not checked: a burst that is not counted within a second only
        // costs one round of the loop.
        WaitFor([&] { return counted.Total() > before; }, 1000);
    }
    ASSERT_GE(counted.Total(), 12345);
    for (int chinese : {1, 0}) {
        LanguageScope language(chinese);
        readWhole();
        // The label must carry the exact total, formatted by QString::number, in both languages.
        EXPECT_TRUE(label->GetText().contains(QString::number(counted.Total()))) << label->GetText().toStdString();
    }
}

TEST_F(ViewLinkTest, TheSimulatorSaysWhatItIs) {
    EXPECT_FALSE(view->SimulatorLabel()->isVisible());
    Connect();
    EXPECT_TRUE(view->SimulatorLabel()->isVisible());
    EXPECT_EQ(view->SimulatorLabel()->GetText(), QString::fromUtf8("模拟设备"));
    // The window title gains the simulator's name and device ID while linked and loses them on
    // disconnect.
    EXPECT_TRUE(view->windowTitle().endsWith(QString::fromUtf8(" - 模拟设备 · ID 1")));
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    EXPECT_EQ(view->SimulatorLabel()->GetText(), QStringLiteral("Simulator"));
    EXPECT_TRUE(view->windowTitle().endsWith(QStringLiteral(" - Simulator · ID 1")));
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    EXPECT_FALSE(view->IsConnected());
    EXPECT_FALSE(view->SimulatorLabel()->isVisible());
    EXPECT_FALSE(view->windowTitle().contains(QStringLiteral("Simulator")));
}

TEST_F(ViewLinkTest, EditsReachTheProcessorAndTheLinkButtonDisconnects) {
    Connect();
    view->SetMasterVolume(CVexaView::MASTER_MUSIC, 33);
    QTest::mouseClick(view->MuteButton(1), Qt::LeftButton);
    // Rd16 reads a 16-bit value from the simulator's live memory; Arrives waits with the link
    // timeout because edits travel asynchronously.
    EXPECT_TRUE(Arrives([&] { return Rd16(Device().Live().music + MicOff::VOLUME) == 33; }));
    EXPECT_TRUE(Arrives([&] { return Device().Live().out[1][OutOff::SWITCH] == 1; }));

    // Joining a link group while connected sends the joining output's whole block.
    data->Output(2).SetDelay(61);
    // Output 4 joins output 2's group and takes output 2's delay of 61; the memcmp then requires
    // the processor's whole block for output 4 to match the editor's image byte for byte, not just
    // the delay.
    view->SetOutputLink(2, 4);
    EXPECT_TRUE(Arrives([&] { return Rd16(Device().Live().out[4] + OutOff::DELAY) == 61; }));
    EXPECT_EQ(std::memcmp(Device().Live().out[4], image.Live().out[4], OUTPUT_BLOCK_SIZE), 0);
    EXPECT_EQ(data->Output(4).GetDelay(), 61);

    // Waiting until a meter is lit makes the later check mean that disconnecting clears the
    // meters, not that they were never lit.
    ASSERT_TRUE(WaitFor([&] { return view->Meter(0)->IsLit(0); }, kLinkTimeoutMs));
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    EXPECT_FALSE(view->IsConnected());
    EXPECT_EQ(linkState.linked, 0);
    EXPECT_FALSE(view->LinkButton()->IsOn());
    EXPECT_TRUE(view->NameField()->text().isEmpty());
    for (int i = 0; i < OUTPUT_COUNT; ++i) EXPECT_FALSE(view->Meter(i)->IsLit(0)) << i;
    EXPECT_EQ(linkState.deviceIdTable[DEVICE_ID_COUNT - 1], DEVICE_ID_COUNT);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(ViewLinkTest, UndoAndRedoReachTheProcessorAndARecallStartsAFreshHistory) {
    Connect();
    const int before = Rd16(Device().Live().music + MicOff::VOLUME);
    view->SetMasterVolume(CVexaView::MASTER_MUSIC, 33);
    // Records the programmatic volume change as an undo step, so the Undo below has something to
    // revert.
    view->Checkpoint();
    EXPECT_TRUE(Arrives([&] { return Rd16(Device().Live().music + MicOff::VOLUME) == 33; }));
    view->Undo();
    EXPECT_TRUE(Arrives([&] { return Rd16(Device().Live().music + MicOff::VOLUME) == before; }));
    view->Redo();
    EXPECT_TRUE(Arrives([&] { return Rd16(Device().Live().music + MicOff::VOLUME) == 33; }));
    // A program read from the processor is not undone; what came before it is forgotten.
    view->Controller().PostLinkMessage(WM_LINK_LIVE_RECEIVED, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !view->UndoStack().canUndo(); }));
}

TEST_F(ViewLinkTest, ASilentProcessorDropsTheLinkOnce) {
    view->Controller().SimPort().Sim().Faults().silent = true;
    // Forces English so the single notifier message can be compared as exact text.
    g_bChinese = 0;
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !view->IsConnected(); }, kLinkTimeoutMs));
    // The list holds exactly one message: a silent processor reports the failed link once.
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"No online machine can be linked!"});
    EXPECT_TRUE(WaitFor([&] { return view->isEnabled(); }, kLinkTimeoutMs));
    EXPECT_FALSE(view->TransferDisplay()->isVisible());
    EXPECT_FALSE(view->LinkButton()->IsOn());
}

TEST_F(ViewLinkTest, CancelledDialogLeavesTheViewDisconnected) {
    // A runner returning false stands for the user cancelling the connect dialog; no transfer
    // starts, so no display appears.
    view->SetConnectDialogRunner([] { return false; });
    QTest::mouseClick(view->LinkButton(), Qt::LeftButton);
    EXPECT_FALSE(view->IsConnected());
    EXPECT_FALSE(view->TransferDisplay()->isVisible());
}

} // namespace
