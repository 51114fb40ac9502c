// The device settings dialog: page switching with reloads, the link page and the information
// page, and the keys that must not close it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/CurDeviceDlg.h"
#include "ui/dialogs/CurLinkDlg.h"
#include "ui/dialogs/CurSYSDlg.h"
#include "ui/dialogs/DeviceDlg.h"
#include "ui/dialogs/TabDlg.h"
#include "ui/panels/SystemDlg.h"
#include "ui/view/ViewTestSupport.h"

namespace {

using Call = std::tuple<std::string, int, int>;

class CurDeviceDlgTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    // English for these tests. maxMicVolume 70 appears as "-10dB" and 85 as "5dB" below.
    void SetUp() override {
        g_bChinese = 0;
        image.system.maxMicVolume = 70;
        SystemHooks hooks;
        // Each hook records its call as a (name, number, number) tuple, so tests can compare the
        // whole call list.
        hooks.sendSystemItem = [this](ESystemItem item, int n) { calls.emplace_back("send", ItemNumber(item), n); };
        // Joins the group as the view does, without copying parameters.
        hooks.setOutputLink = [this](int group, int output) {
            calls.emplace_back("link", group, output);
            // Writing the group into the model is what a later reload of the link lists reads
            // back.
            data.OutputLinkGroup()[output] = group;
        };
        hooks.applyDeviceChoice = [this](int mode, int id) { calls.emplace_back("device", mode, id); };
        dialog = std::make_unique<CCurDeviceDlg>(data, hooks);
        // The dialog is shown so that the isVisible checks on its pages mean something.
        dialog->show();
    }
    void TearDown() override {
        // The dialog is destroyed before the language flag is set back.
        dialog.reset();
        g_bChinese = 1;
    }
    void Press(int page) { QTest::mouseClick(dialog->PageButton(page), Qt::LeftButton); }
    QWidget* Page(int page) const { return dialog->PageHost()->Page(page); }

    CRecordingNotifier notifier;
    std::vector<Call> calls;
    CKTV_Data& data = session.Data();
    std::unique_ptr<CCurDeviceDlg> dialog;
};

TEST_F(CurDeviceDlgTest, OpensOnTheSystemPanelAndReloadsEachPageWhenShown) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("System"));
    EXPECT_EQ(dialog->VisiblePage(), CCurDeviceDlg::PAGE_SYSTEM);
    EXPECT_TRUE(dialog->SystemPage()->isVisible());
    EXPECT_TRUE(dialog->PageButton(0)->IsOn());
    EXPECT_EQ(dialog->SystemPage()->Edit(CSystemDlg::ROW_MAX_MIC)->text(), QStringLiteral("-10dB"));

    Press(CCurDeviceDlg::PAGE_INFO);
    EXPECT_FALSE(dialog->SystemPage()->isVisible());
    EXPECT_TRUE(dialog->InfoPage()->isVisible());
    EXPECT_FALSE(dialog->PageButton(0)->IsOn());
    EXPECT_TRUE(dialog->PageButton(2)->IsOn());

    // The model changes while another page is shown. Pressing the system page button must reload
    // it, so 85 now appears as "5dB".
    image.system.maxMicVolume = 85;
    Press(CCurDeviceDlg::PAGE_SYSTEM);
    EXPECT_EQ(dialog->SystemPage()->Edit(CSystemDlg::ROW_MAX_MIC)->text(), QStringLiteral("5dB"));

    // Every page fills the frame, one at a time.
    for (int page = 0; page < CCurDeviceDlg::PAGE_COUNT; ++page) {
        Press(page);
        for (int other = 0; other < CCurDeviceDlg::PAGE_COUNT; ++other)
            EXPECT_EQ(Page(other)->isVisible(), other == page) << page << " " << other;
        // Each page fills the host's client rectangle while all other pages stay hidden.
        EXPECT_EQ(Page(page)->geometry(), dialog->PageHost()->ClientRect());
    }
    // Switching pages only reloads; it never calls a hook.
    EXPECT_TRUE(calls.empty());
}

TEST_F(CurDeviceDlgTest, SystemPanelHandsTheSubwooferAndMicrophoneOver) {
    data.Output(CKTV_OutData::SUBWOOFER).SetReduceThreshold(40);
    data.Mic().SetFeedback(2);
    // Leaving the system page and coming back forces a reload that picks up the threshold and
    // feedback just set.
    Press(CCurDeviceDlg::PAGE_LINK);
    Press(CCurDeviceDlg::PAGE_SYSTEM);
    EXPECT_EQ(dialog->SystemPage()->Edit(CSystemDlg::ROW_THRESHOLD)->text(), QStringLiteral("-40.0dB"));
    EXPECT_EQ(dialog->SystemPage()->FeedbackList()->currentIndex(), 2);

    // Sending the information closes the panel until its page button is pressed again.
    QTest::mouseClick(dialog->SystemPage()->InformationOk(), Qt::LeftButton);
    EXPECT_FALSE(dialog->SystemPage()->isVisible());
    // OK on the information sends system item 16 with 0 and hides the system panel.
    EXPECT_EQ(calls, (std::vector<Call>{{"send", 16, 0}}));
    Press(CCurDeviceDlg::PAGE_SYSTEM);
    EXPECT_TRUE(dialog->SystemPage()->isVisible());
}

TEST_F(CurDeviceDlgTest, LinkPageLinksAnOutputAndShowsItWhenReopened) {
    Press(CCurDeviceDlg::PAGE_LINK);
    QComboBox* ml = dialog->LinkPage()->LinkList(0);
    EXPECT_EQ(ml->currentIndex(), 0);
    ml->setCurrentIndex(1);
    // activated is emitted by hand because setCurrentIndex does not emit it. The hook gets group 1
    // for output 0.
    emit ml->activated(1);
    EXPECT_EQ(calls, (std::vector<Call>{{"link", 1, 0}}));

    ml->setCurrentIndex(3); // shown, not chosen: the reload puts back the model's group
    Press(CCurDeviceDlg::PAGE_SYSTEM);
    // The system page shows the same group, because the hook wrote it into the model's output link
    // groups.
    EXPECT_EQ(dialog->SystemPage()->LinkList(0)->currentIndex(), 1);
    Press(CCurDeviceDlg::PAGE_LINK);
    EXPECT_EQ(ml->currentIndex(), 1);
    EXPECT_EQ(dialog->LinkPage()->LinkList(1)->currentIndex(), 1);
}

TEST_F(CurDeviceDlgTest, InformationPageStoresCentredLinesAndStaysOpen) {
    std::fill(std::begin(image.deviceInfo), std::end(image.deviceInfo), ' ');
    std::copy_n("WELCOME", 7, image.deviceInfo + 23);
    image.system.backlight = 1;
    Press(CCurDeviceDlg::PAGE_INFO);
    CCurSYSDlg* page = dialog->InfoPage();
    EXPECT_EQ(page->InfoLine(0)->text(), QString());
    EXPECT_EQ(page->InfoLine(1)->text(), QStringLiteral("WELCOME"));
    EXPECT_EQ(page->BacklightList()->currentIndex(), 1);

    page->InfoLine(0)->setText(QStringLiteral("Hi!"));
    page->InfoLine(1)->setText(QStringLiteral("0123456789ABCDEF"));
    QTest::mouseClick(page->UpdateButton(), Qt::LeftButton);
    // Lines are centred in 16 columns with the left padding rounded down, then padded with spaces
    // to 20. "Hi!" gets 6 spaces before it and 7 after, plus 4 more. The 16-character line gets
    // none before and 4 after.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.deviceInfo), DEVICE_INFO_SIZE),
              "      Hi!           0123456789ABCDEF    ");
    EXPECT_EQ(calls, (std::vector<Call>{{"send", 16, 0}}));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Update Success!"});
    EXPECT_TRUE(page->isVisible());

    // Backlight: the same entry sends nothing, another one item 20.
    calls.clear();
    // Backlight is already 1, so activating entry 1 sends nothing. Choosing 0 sends item 20 and
    // stores 0.
    emit page->BacklightList()->activated(1);
    page->BacklightList()->setCurrentIndex(0);
    emit page->BacklightList()->activated(0);
    EXPECT_EQ(calls, (std::vector<Call>{{"send", 20, 0}}));
    EXPECT_EQ(image.system.backlight, 0);
}

TEST_F(CurDeviceDlgTest, FullLengthInformationLinesAreShownWholeAndSentBackUnchanged) {
    // Lines as long as the processor holds them (19 and 20 characters): the 16-character limit
    // is for typing only, so showing them must not cut them and OK must not send a cut text.
    const std::string stored = "Simulated processor Room 12 - main hall";
    // stored fills all 40 bytes but one, so both 20-character slots are full: "Simulated
    // processor" and "Room 12 - main hall".
    ASSERT_EQ(stored.size() + 1, static_cast<std::size_t>(DEVICE_INFO_SIZE));
    for (int page : {CCurDeviceDlg::PAGE_SYSTEM, CCurDeviceDlg::PAGE_INFO}) {
        SCOPED_TRACE(page);
        std::fill(std::begin(image.deviceInfo), std::end(image.deviceInfo), ' ');
        std::copy(stored.begin(), stored.end(), image.deviceInfo);
        calls.clear();
        Press(page);
        CChEnEdit* first =
            page == CCurDeviceDlg::PAGE_INFO ? dialog->InfoPage()->InfoLine(0) : dialog->SystemPage()->InfoLine(0);
        EXPECT_EQ(first->text(), QStringLiteral("Simulated processor"));
        QTest::mouseClick(page == CCurDeviceDlg::PAGE_INFO ? static_cast<QWidget*>(dialog->InfoPage()->UpdateButton())
                                                           : dialog->SystemPage()->InformationOk(),
                          Qt::LeftButton);
        // OK must write the 39 characters back unchanged, not a copy cut to 16.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.deviceInfo), stored.size()), stored);
        // A user can shorten such a line but never type it longer, nor past 16 characters.
        QTest::mouseClick(first, Qt::LeftButton);
        QTest::keyClick(first, Qt::Key_End);
        QTest::keyClicks(first, "XY");
        EXPECT_EQ(first->text(), QStringLiteral("Simulated processor"));
        QTest::keyClick(first, Qt::Key_Backspace);
        QTest::keyClicks(first, "XY");
        // At 18 characters the line is still over the 16-character limit, so typing adds nothing.
        EXPECT_EQ(first->text(), QStringLiteral("Simulated processo"));
    }
}

TEST_F(CurDeviceDlgTest, DevicePageChoiceGoesToTheHook) {
    Press(CCurDeviceDlg::PAGE_DEVICE);
    dialog->DevicePage()->NewIdList()->setCurrentIndex(4);
    // Entry 4 is ID 5, and the hook gets it with the new-ID mode.
    QTest::mouseClick(dialog->DevicePage()->OkButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<Call>{{"device", CDeviceDlg::MODE_NEW_ID, 5}}));
}

TEST_F(CurDeviceDlgTest, EnterAndEscapeNeitherCloseTheDialogNorAPage) {
    for (int page : {CCurDeviceDlg::PAGE_SYSTEM, CCurDeviceDlg::PAGE_LINK, CCurDeviceDlg::PAGE_INFO}) {
        Press(page);
        QWidget* target = page == CCurDeviceDlg::PAGE_SYSTEM ? static_cast<QWidget*>(dialog->SystemPage()->InfoLine(0))
                          : page == CCurDeviceDlg::PAGE_LINK ? static_cast<QWidget*>(dialog->LinkPage()->LinkList(0))
                                                             : static_cast<QWidget*>(dialog->InfoPage()->InfoLine(1));
        for (auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            // Each key goes both to a field on the page and to the page button.
            QTest::keyClick(target, key);
            QTest::keyClick(dialog->PageButton(page), key);
            // Pump() runs any close that the key might have posted, before visibility is checked.
            Pump();
            EXPECT_TRUE(dialog->isVisible()) << page;
            EXPECT_TRUE(Page(page)->isVisible()) << page;
        }
    }
    // No key may trigger a send or a message.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(CurDeviceDlgTest, TextsFollowTheLanguage) {
    LanguageScope chinese(1);
    // The dialog re-texts itself in place when ApplyLanguage is called, without being rebuilt.
    dialog->ApplyLanguage();
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("系统"));
    EXPECT_EQ(dialog->PageButton(0)->CurrentText(), QString::fromUtf8("输入/音量"));
    EXPECT_EQ(dialog->LinkPage()->LinkList(2)->itemText(1), QString::fromUtf8("主右"));
    EXPECT_EQ(dialog->SystemPage()->MusicSourceList()->itemText(2), QString::fromUtf8("光纤同轴"));
    // The flag is set directly inside the scope, so the second ApplyLanguage brings back the
    // English texts.
    g_bChinese = 0;
    dialog->ApplyLanguage();
    EXPECT_EQ(dialog->PageButton(0)->CurrentText(), QStringLiteral("Input/Volume"));
    EXPECT_EQ(dialog->SystemPage()->FeedbackList()->itemText(4), QStringLiteral("FX4"));
}

} // namespace
