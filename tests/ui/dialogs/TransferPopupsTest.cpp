// The transfer display and the transfer result popup.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/dialogs/DisplayDlg.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class TransferPopupsTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    void SetUp() override {
        g_bChinese = 1;
        mainView.resize(400, 300);
        mainView.show();
    }
    QWidget mainView;
};

TEST_F(TransferPopupsTest, DisplayBlinksWhileBusyAndThenGivesTheViewBack) {
    CDataTranDlg display(&mainView, linkState);
    display.ShowTransferDisplay(TRANSFER_DISPLAY_OPEN);
    EXPECT_TRUE(linkState.transferBusy);
    EXPECT_TRUE(display.isVisible());
    EXPECT_FALSE(mainView.isEnabled());
    EXPECT_EQ(display.Text(), QString::fromUtf8("数据传输中!"));

    // Red and navy by turns.
    EXPECT_EQ(display.TextColour(), CDataTranDlg::kNavy);
    display.BlinkTick();
    EXPECT_EQ(display.TextColour(), CDataTranDlg::kRed);
    display.BlinkTick();
    EXPECT_EQ(display.TextColour(), CDataTranDlg::kNavy);
    EXPECT_FALSE(mainView.isEnabled());

    // The close box does nothing.
    display.close();
    EXPECT_TRUE(display.isVisible());

    linkState.transferBusy = false;
    display.BlinkTick();
    EXPECT_TRUE(mainView.isEnabled());
    EXPECT_FALSE(display.isVisible());
}

TEST_F(TransferPopupsTest, DisplayClosesAtOnceInModeZero) {
    LanguageScope english(0);
    CDataTranDlg display(&mainView, linkState);
    display.ShowTransferDisplay(TRANSFER_DISPLAY_OPEN);
    EXPECT_EQ(display.Text(), QStringLiteral("Transmitting Data!"));
    display.ShowTransferDisplay(TRANSFER_DISPLAY_CLOSE);
    EXPECT_FALSE(linkState.transferBusy);
    EXPECT_TRUE(mainView.isEnabled());
    EXPECT_FALSE(display.isVisible());
}

TEST_F(TransferPopupsTest, ResultShowsForOneSecondWithoutBlocking) {
    struct Case {
        int chinese, down;
        const char* text;
    };
    const Case cases[] = {{1, 0, "上传文件成功!"},
                          {1, 1, "下载文件成功!"},
                          {0, 0, "Up File Successful!"},
                          {0, 1, "Down File Successful!"}};
    CDisplayDlg popup(&mainView, linkState);
    QElapsedTimer shown;
    for (const Case& c : cases) {
        LanguageScope language(c.chinese);
        linkState.transferBusy = true;
        popup.ShowTransferResult(c.down);
        shown.start();
        EXPECT_EQ(popup.Text(), QString::fromUtf8(c.text));
        EXPECT_FALSE(linkState.transferBusy);
        EXPECT_TRUE(popup.isVisible());
    }
    // The loop keeps running meanwhile; the last result stays a full second.
    EXPECT_TRUE(WaitFor([&] { return !popup.isVisible(); }, 5 * CDisplayDlg::kShowMs));
    EXPECT_GE(shown.elapsed(), CDisplayDlg::kShowMs - 10);
}

// Forwards the controller's display calls, as the main view does.
class CDisplayView : public CControllerView {
public:
    void ShowTransferDisplay(int mode) override {
        if (display) display->ShowTransferDisplay(mode);
    }
    CDataTranDlg* display = nullptr;
};

// The reads after a connect that are acknowledged but never deliver the live program (nothing
// answers here but the acknowledgements the test stands in for) leave the link open and the
// editor unlinked: a few seconds on, the display says so and its button disconnects. A program
// that arrives late, or in time, ends the watch quietly.
TEST_F(TransferPopupsTest, ConnectReadThatNeverCompletesOffersToDisconnect) {
    LanguageScope english(0);
    CKTV_Data& data = session.Data();
    CDisplayView view;
    CLinkController controller(data, viewState, &view);
    CDataTranDlg display(&mainView, linkState, &controller);
    view.display = &display;
    linkState.portName = SIM_PORT_NAME;

    for (const bool arrives : {false, true}) {
        SCOPED_TRACE(arrives ? "arrives late" : "never arrives");
        ASSERT_EQ(controller.ConnectSequence().outcome, Outcome::Done);
        EXPECT_TRUE(display.IsWatching());
        if (arrives) {
            // The batch's last acknowledgement ends the transfer as usual: the display goes.
            linkState.transferBusy = false;
            display.BlinkTick();
            EXPECT_FALSE(display.isVisible());
        } // else the batch still runs, the main view disabled behind the display

        display.CheckStall(); // kStallMs after the display opened
        EXPECT_TRUE(display.IsStalled());
        EXPECT_TRUE(display.isVisible());
        EXPECT_EQ(display.Text(), QStringLiteral("No data received!"));
        ASSERT_TRUE(display.DisconnectButton()->isVisible());
        EXPECT_EQ(display.DisconnectButton()->CurrentText(), QStringLiteral("Disconnect"));
        display.BlinkTick();
        EXPECT_TRUE(display.isVisible()) << "it stays until something happens";

        if (arrives) {
            linkState.linked = 1;
            display.BlinkTick();
            EXPECT_TRUE(controller.IsConnected());
        } else {
            QTest::mouseClick(display.DisconnectButton(), Qt::LeftButton);
            EXPECT_FALSE(controller.IsConnected());
        }
        EXPECT_FALSE(display.IsStalled());
        EXPECT_FALSE(display.isVisible());
        EXPECT_TRUE(mainView.isEnabled());
        controller.DisconnectDevice();
    }

    // Linked in time: the watch finds nothing to say.
    ASSERT_EQ(controller.ConnectSequence().outcome, Outcome::Done);
    linkState.linked = 1;
    linkState.transferBusy = false;
    display.BlinkTick();
    display.CheckStall();
    EXPECT_FALSE(display.IsStalled());
    EXPECT_FALSE(display.isVisible());
    controller.DisconnectDevice();
}

} // namespace
