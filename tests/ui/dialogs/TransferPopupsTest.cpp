// The transfer display and the transfer result popup.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "device/LinkController.h"
#include "dialogs/DataTranDlg.h"
#include "dialogs/DisplayDlg.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class TransferPopupsTest : public testing::Test {
protected:
    void SetUp() override {
        ResetEditorState();
        mainView.resize(400, 300);
        mainView.show();
    }
    QWidget mainView;
};

TEST_F(TransferPopupsTest, DisplayBlinksWhileBusyAndThenGivesTheViewBack) {
    CDataTranDlg display(&mainView);
    display.ShowTransferDisplay(TRANSFER_DISPLAY_OPEN);
    EXPECT_TRUE(g_transferBusy);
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

    g_transferBusy = false;
    display.BlinkTick();
    EXPECT_TRUE(mainView.isEnabled());
    EXPECT_FALSE(display.isVisible());
}

TEST_F(TransferPopupsTest, DisplayClosesAtOnceInModeZero) {
    LanguageScope english(0);
    CDataTranDlg display(&mainView);
    display.ShowTransferDisplay(TRANSFER_DISPLAY_OPEN);
    EXPECT_EQ(display.Text(), QStringLiteral("Transmitting Data!"));
    display.ShowTransferDisplay(TRANSFER_DISPLAY_CLOSE);
    EXPECT_FALSE(g_transferBusy);
    EXPECT_TRUE(mainView.isEnabled());
    EXPECT_FALSE(display.isVisible());
}

TEST_F(TransferPopupsTest, ResultShowsForOneSecondWithoutBlocking) {
    struct Case {
        int chinese, down;
        const char* text;
    };
    const Case cases[] = {{1, 0, "上传文件成功!"}, {1, 1, "下载文件成功!"}, {0, 0, "Up File Successful!"},
                          {0, 1, "Down File Successful!"}};
    CDisplayDlg popup(&mainView);
    QElapsedTimer shown;
    for (const Case& c : cases) {
        LanguageScope language(c.chinese);
        g_transferBusy = true;
        popup.ShowTransferResult(c.down);
        shown.start();
        EXPECT_EQ(popup.Text(), QString::fromUtf8(c.text));
        EXPECT_FALSE(g_transferBusy);
        EXPECT_TRUE(popup.isVisible());
    }
    // The loop keeps running meanwhile; the last result stays a full second.
    EXPECT_TRUE(WaitFor([&] { return !popup.isVisible(); }, 5 * CDisplayDlg::kShowMs));
    EXPECT_GE(shown.elapsed(), CDisplayDlg::kShowMs - 10);
}

}  // namespace
