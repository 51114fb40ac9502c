// The system panel: maximum volumes applied with OK, the subwoofer reduction, the system lists,
// the information text and the link lists, driven like a user.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QTest>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ChEnEdit.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/SystemDlg.h"
#include "ui/view/ViewTestSupport.h"

namespace {

// What the panel asked of the main view, in order: ("send", item, program), ("clamp", item, 0),
// ("link", group, output).
using Call = std::tuple<std::string, int, int>;

// The lambdas hold `calls` by reference, so the vector must outlive the hooks. The fixture
// declares `panel` after `calls`, so the panel is destroyed first.
inline SystemHooks RecordingHooks(std::vector<Call>& calls) {
    SystemHooks hooks;
    hooks.sendSystemItem = [&calls](ESystemItem item, int n) { calls.emplace_back("send", ItemNumber(item), n); };
    hooks.clampVolumeToMaximum = [&calls](ESystemItem item) { calls.emplace_back("clamp", ItemNumber(item), 0); };
    hooks.setOutputLink = [&calls](int group, int output) { calls.emplace_back("link", group, output); };
    return hooks;
}

// The user picks entry `index` of a list (also when it is already selected).
inline void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    // Calling setCurrentIndex alone does not emit activated, so the signal is raised by hand. This
    // lets the panel's handler run even when the index is unchanged.
    emit list->activated(index);
}

// Drags the fader's thumb past its far end.
inline void DragToEnd(CBitmapSlider& fader) {
    // The press lands on the thumb's current pixel, halfway down the fader.
    const QPoint thumb(fader.PixelOfPosition(fader.GetPos()), fader.height() / 2);
    SendMouse(fader, QEvent::MouseButtonPress, thumb);
    // Moving 40 pixels past the right edge pushes the thumb beyond its last position, so the fader
    // settles on its maximum.
    SendMouse(fader, QEvent::MouseMove, QPoint(fader.width() + 40, thumb.y()));
    SendMouse(fader, QEvent::MouseButtonRelease, QPoint(fader.width() + 40, thumb.y()));
    Pump();
}

// Copies all DEVICE_INFO_SIZE bytes, embedded NULs and padding included, so comparisons cover the
// whole field. The load test asserts this is two 20-byte lines.
inline std::string InfoBytes(const ParameterImage& image) {
    return std::string(reinterpret_cast<const char*>(image.deviceInfo), DEVICE_INFO_SIZE);
}

class SystemDlgTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    void SetUp() override {
        // The expected texts are the English ones. TearDown sets the flag back to 1.
        g_bChinese = 0;
        image.system.maxMicVolume = 70;
        image.system.maxMusicVolume = 60;
        image.system.maxEffectVolume = 50;
        panel = std::make_unique<CSystemDlg>();
        panel->SetHooks(RecordingHooks(calls));
        // `data` points into `session`, which is declared first, so the pointer is valid by the
        // time SetUp runs.
        panel->SetObjects(data, &Subwoofer(), &data->Mic());
        panel->ApplyLanguage();
        panel->LoadValues();
        panel->show();
    }
    void TearDown() override {
        panel.reset();
        g_bChinese = 1;
    }
    CKTV_OutData& Subwoofer() { return data->Output(CKTV_OutData::SUBWOOFER); }

    CRecordingNotifier notifier;
    std::vector<Call> calls;
    CKTV_Data* data = &session.Data();
    // Declared last so it is destroyed before `calls`, `notifier` and `data`, which its hooks and
    // objects refer to.
    std::unique_ptr<CSystemDlg> panel;
};

TEST_F(SystemDlgTest, MaximumVolumesWaitForOkAndThenGoOutInOrder) {
    DragToEnd(*panel->Fader(CSystemDlg::ROW_MAX_MIC));
    EXPECT_EQ(panel->Pending(CSystemDlg::ROW_MAX_MIC), 90);
    EXPECT_EQ(panel->Edit(CSystemDlg::ROW_MAX_MIC)->text(), QStringLiteral("10dB"));
    // Dragging changes only the pending value; neither a call nor the image changes before OK.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(image.system.maxMicVolume, 70);

    QTest::mouseClick(panel->MaxVolumeOk(), Qt::LeftButton);
    EXPECT_EQ(image.system.maxMicVolume, 90);
    // Item 34 is first clamped, then sent with program 0.
    EXPECT_EQ(calls, (std::vector<Call>{{"clamp", 34, 0}, {"send", 34, 0}}));
    EXPECT_EQ(notifier.messages, std::vector<std::string>{"Update Success!"});

    // Typed values reach the fader; OK takes mic, music, effect in that order, only the changed.
    calls.clear();
    notifier.messages.clear();
    CNumEdit* effect = panel->Edit(CSystemDlg::ROW_MAX_EFFECT);
    effect->setFocus();
    effect->selectAll();
    QTest::keyClicks(effect, "80");
    QTest::keyClick(effect, Qt::Key_Return);
    EXPECT_EQ(panel->Fader(CSystemDlg::ROW_MAX_EFFECT)->GetPos(), 80);
    EXPECT_EQ(effect->text(), QStringLiteral("80%"));
    DragToEnd(*panel->Fader(CSystemDlg::ROW_MAX_MUSIC));
    QTest::mouseClick(panel->MaxVolumeOk(), Qt::LeftButton);
    // Each changed row gives a clamp-then-send pair. Mic did not change since the last OK, so it
    // adds nothing.
    EXPECT_EQ(calls, (std::vector<Call>{{"clamp", 38, 0}, {"send", 38, 0}, {"clamp", 36, 0}, {"send", 36, 0}}));
    EXPECT_EQ(image.system.maxMusicVolume, 90);
    EXPECT_EQ(image.system.maxEffectVolume, 80);

    // Nothing changed: nothing sent, still reported.
    calls.clear();
    QTest::mouseClick(panel->MaxVolumeOk(), Qt::LeftButton);
    EXPECT_TRUE(calls.empty());
    // The report is added even when no row changed, so the count goes from one to two.
    EXPECT_EQ(notifier.messages.size(), 2u);

    // Unapplied moves are dropped by the next load.
    DragToEnd(*panel->Fader(CSystemDlg::ROW_MAX_MIC));
    // The load takes the image value 20 and discards the unapplied drag to 90.
    image.system.maxMicVolume = 20;
    panel->LoadValues();
    EXPECT_EQ(panel->Pending(CSystemDlg::ROW_MAX_MIC), 20);
    EXPECT_EQ(panel->Edit(CSystemDlg::ROW_MAX_MIC)->text(), QStringLiteral("-60dB"));
}

TEST_F(SystemDlgTest, SubwooferReductionGoesToTheModelAtOnce) {
    // The editor is set as linked before the reduction is moved.
    linkState.linked = 1;
    DragToEnd(*panel->Fader(CSystemDlg::ROW_MIC_REDUCE));
    // The far end stores 80, marks group 9 pending and reads "OFF".
    EXPECT_EQ(Subwoofer().GetMicReduce(), 80);
    EXPECT_TRUE(Subwoofer().IsGroup9Pending());
    EXPECT_EQ(panel->Edit(CSystemDlg::ROW_MIC_REDUCE)->text(), QStringLiteral("OFF"));
    {
        LanguageScope chinese(1);
        panel->ApplyLanguage();
        EXPECT_EQ(panel->Edit(CSystemDlg::ROW_MIC_REDUCE)->text(), QString::fromUtf8("关闭"));
    }
    panel->ApplyLanguage();

    CNumEdit* threshold = panel->Edit(CSystemDlg::ROW_THRESHOLD);
    threshold->setFocus();
    threshold->selectAll();
    QTest::keyClicks(threshold, "-20");
    QTest::keyClick(threshold, Qt::Key_Return);
    // Typing -20 sets threshold position 60, and both the fader and the model follow it.
    EXPECT_EQ(Subwoofer().GetReduceThreshold(), 60);
    EXPECT_EQ(panel->Fader(CSystemDlg::ROW_THRESHOLD)->GetPos(), 60);
    EXPECT_EQ(threshold->text(), QStringLiteral("-20.0dB"));
    // Nothing is sent as a system item: the send timer takes the output's group.
    EXPECT_TRUE(calls.empty());
}

TEST_F(SystemDlgTest, DestroyedWithTypedTextChangesNothing) {
    panel->activateWindow();
    // The window has to be active for the click to give the edit focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    const int threshold = Subwoofer().GetReduceThreshold();
    CNumEdit* edit = panel->Edit(CSystemDlg::ROW_THRESHOLD);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, "-20");
    // The panel is destroyed while the typed text has not been committed with Return.
    panel.reset();
    EXPECT_EQ(Subwoofer().GetReduceThreshold(), threshold);
    EXPECT_FALSE(Subwoofer().IsGroup9Pending());
}

TEST_F(SystemDlgTest, ListsStoreAndSendTheirItems) {
    image.system.backlight = 0;
    image.system.musicSource = 1;
    panel->LoadValues();
    // Backlight item 20 is not sent, because the entry already selected is chosen.
    Choose(panel->BacklightList(), 0);   // the same entry: nothing
    // Music source item 2 is sent even though the source is unchanged.
    Choose(panel->MusicSourceList(), 0); // the same source: sent again
    Choose(panel->BacklightList(), 1);
    Choose(panel->MusicSourceList(), 2);
    EXPECT_EQ(calls, (std::vector<Call>{{"send", 2, 0}, {"send", 20, 0}, {"send", 2, 0}}));
    EXPECT_EQ(image.system.backlight, 1);
    // Music source entries are offset by one: index 2 stores 3, and index 0 matches the stored 1.
    EXPECT_EQ(image.system.musicSource, 3);

    Choose(panel->FeedbackList(), 3);
    EXPECT_EQ(data->Mic().GetFeedback(), 3);

    calls.clear();
    Choose(panel->LinkList(2), 0);
    // The list's index gives the output and the chosen entry gives the group, so list 2, entry 0
    // gives ("link", 0, 2).
    EXPECT_EQ(calls, (std::vector<Call>{{"link", 0, 2}}));
}

TEST_F(SystemDlgTest, LoadShowsForeignValuesWithoutLeavingTheLists) {
    // Backlight 7 has no entry, and musicSource 0 falls below the one-based entries. Both lists
    // therefore show no selection.
    image.system.backlight = 7;
    image.system.musicSource = 0;
    // The fader caps 200 at its maximum of 90. Effect 0 reads as "10%".
    image.system.maxMicVolume = 200;
    image.system.maxEffectVolume = 0;
    data->Mic().SetFeedback(3);
    data->OutputLinkGroup()[1] = 0;
    // The first line loses its leading spaces and stops at the NUL. The second keeps its inner
    // spaces and the final byte, and loses only the trailing spaces.
    std::string info = std::string("  HALL A") + '\0' + "junk" + std::string(7, ' ');
    info += "ROOM 2" + std::string(8, ' ') + '\xff' + std::string(5, ' ');
    ASSERT_EQ(info.size(), std::size_t{DEVICE_INFO_SIZE});
    std::copy(info.begin(), info.end(), reinterpret_cast<char*>(image.deviceInfo));
    panel->LoadValues();
    EXPECT_EQ(panel->BacklightList()->currentIndex(), -1);
    EXPECT_EQ(panel->MusicSourceList()->currentIndex(), -1);
    EXPECT_EQ(panel->FeedbackList()->currentIndex(), 3);
    EXPECT_EQ(panel->LinkList(0)->currentIndex(), 0);
    EXPECT_EQ(panel->LinkList(1)->currentIndex(), 0);
    EXPECT_EQ(panel->LinkList(3)->currentIndex(), 3);
    EXPECT_EQ(panel->Fader(CSystemDlg::ROW_MAX_MIC)->GetPos(), 90);
    EXPECT_EQ(panel->Edit(CSystemDlg::ROW_MAX_EFFECT)->text(), QStringLiteral("10%"));
    EXPECT_EQ(panel->InfoLine(0)->text(), QStringLiteral("HALL A"));
    EXPECT_EQ(panel->InfoLine(1)->text(), QString::fromLatin1("ROOM 2        \xff"));
    // Loading sends nothing and OK with untouched faders changes nothing.
    QTest::mouseClick(panel->MaxVolumeOk(), Qt::LeftButton);
    EXPECT_TRUE(calls.empty());
    // OK without touching a fader leaves the stored 200 in place, not the capped 90.
    EXPECT_EQ(image.system.maxMicVolume, 200);
}

TEST_F(SystemDlgTest, InformationLinesAreCentredPaddedAndSent) {
    const struct {
        const char* text;
        std::string stored;
    } cases[] = {
        {"ABCD", "      ABCD          "}, {"Hello World", "  Hello World       "},
        {"KTV", "      KTV           "},  {"0123456789ABCDEF", "0123456789ABCDEF    "},
        {"", std::string(20, ' ')},
    };
    for (const auto& line : cases) {
        SCOPED_TRACE(line.text);
        // OK hides the panel, so each case shows it again.
        panel->show();
        calls.clear();
        panel->InfoLine(0)->setText(QString::fromLatin1(line.text));
        panel->InfoLine(1)->setText(QStringLiteral("X"));
        QTest::mouseClick(panel->InformationOk(), Qt::LeftButton);
        EXPECT_EQ(InfoBytes(image), line.stored + "       X            ");
        // One send of item 16 covers both lines, and no message is reported.
        EXPECT_EQ(calls, (std::vector<Call>{{"send", 16, 0}}));
        EXPECT_FALSE(panel->isVisible());
    }
    EXPECT_TRUE(notifier.messages.empty());
    // Typed double-byte characters and characters past 16 never reach the field.
    panel->show();
    panel->InfoLine(0)->clear();
    panel->InfoLine(0)->setFocus();
    // A double-byte character sent as raw key text is dropped.
    QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("话"));
    QApplication::sendEvent(panel->InfoLine(0), &wide);
    QTest::keyClicks(panel->InfoLine(0), "A0123456789ABCDEFGH");
    // Of the 19 characters typed, only the first 16 are kept.
    EXPECT_EQ(panel->InfoLine(0)->text(), QStringLiteral("A0123456789ABCDE"));
}

} // namespace
