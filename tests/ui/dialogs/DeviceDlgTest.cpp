// The device page: its lists, its two modes and what OK hands to the main view.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QSignalSpy>

#include <utility>
#include <vector>

#include "ui/controls/ButtonRadio.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/dialogs/DeviceDlg.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class DeviceDlgTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    void SetUp() override { g_bChinese = 1; }
    void Track(CDeviceDlg& page) {
        page.SetApplyHandler([this](int mode, int id) { applied.emplace_back(mode, id); });
    }
    CRecordingNotifier notifier;
    std::vector<std::pair<int, int>> applied;
};

TEST_F(DeviceDlgTest, ListsOfferAnotherIdAndTheIdsFound) {
    for (int current : {1, 7}) {
        linkState.deviceId = current;
        CDeviceDlg page(linkState);
        EXPECT_EQ(page.NewIdList()->count(), 250);
        EXPECT_EQ(page.NewId(), current == 1 ? 2 : 1);
    }
    std::fill(std::begin(linkState.deviceIdTable), std::end(linkState.deviceIdTable), 0);
    linkState.deviceIdTable[4] = 5;
    linkState.deviceIdTable[99] = 100;
    CDeviceDlg page(linkState);
    ASSERT_EQ(page.FoundIdList()->count(), 2);
    EXPECT_EQ(page.FoundId(), 5);
    EXPECT_EQ(page.FoundIdList()->itemText(1), QStringLiteral("100"));
    // Each mode's list is usable only in its mode.
    EXPECT_TRUE(page.NewIdList()->isEnabled());
    EXPECT_FALSE(page.FoundIdList()->isEnabled());
    page.ReconnectRadio()->click();
    EXPECT_EQ(page.Mode(), CDeviceDlg::MODE_RECONNECT);
    EXPECT_FALSE(page.NewIdList()->isEnabled());
    EXPECT_TRUE(page.FoundIdList()->isEnabled());
}

TEST_F(DeviceDlgTest, OkInModeZeroAppliesTheNewIdAndSaysSo) {
    LanguageScope english(0);
    CDeviceDlg page(linkState);
    Track(page);
    page.NewIdList()->setCurrentIndex(0); // the current ID: the view then changes nothing
    page.OnOk();
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Update Success!"});
}

TEST_F(DeviceDlgTest, OkInModeOneReconnectsAndClosesTheSettingsDialog) {
    std::fill(std::begin(linkState.deviceIdTable), std::end(linkState.deviceIdTable), 0);
    QDialog settings;
    auto* page = new CDeviceDlg(linkState, &settings);
    Track(*page);
    QSignalSpy closing(page, &CDeviceDlg::closeRequested);
    settings.show();
    page->SetMode(CDeviceDlg::MODE_RECONNECT);
    page->OnOk();
    // An empty found list hands over ID 0, which names no processor.
    EXPECT_EQ(applied, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(notifier.messages.empty());
    Pump();
    EXPECT_FALSE(settings.isVisible());
}

TEST_F(DeviceDlgTest, TextsFollowTheLanguage) {
    CDeviceDlg page(linkState);
    EXPECT_EQ(page.NewIdRadio()->text(), QString::fromUtf8("改变当前设备ID"));
    LanguageScope english(0);
    page.ApplyLanguage();
    EXPECT_EQ(page.NewIdRadio()->text(), QStringLiteral("Change Current Device ID"));
    EXPECT_EQ(page.ReconnectRadio()->text(), QStringLiteral("Re_Connect To Device"));
}

} // namespace
