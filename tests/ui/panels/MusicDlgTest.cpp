// The music panel driven like a user: real widgets, mouse clicks, keys and typed text. What it
// shares with the microphone panel is covered there; these tests hold the music channel's own
// wiring and its differences.
#include <gtest/gtest.h>

#include "ui/panels/PanelTestSupport.h"

#include <QComboBox>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/response/Filter.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/MICDlg.h"
#include "ui/panels/MusicDlg.h"

namespace {

constexpr int kHighPassRow = 9;
constexpr int kLowPassRow = 10;

class MusicPanelTest : public PanelTest<CMusicDlg> {
protected:
    CMusic_InData& Music() { return data->Music(0); }
};

TEST_F(MusicPanelTest, LinkedEditsQueueTheirMusicGroup) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        int group;
        int byteIndex; // a payload byte that carries the edit, -1 for none
        int byteValue;
    };
    const std::vector<Case> cases = {
        {"noise gate", [&] { Keys(panel->NoiseGateFader(), Qt::Key_End); }, 11, 0, 100},
        {"delay spin edit", [&] { Type(panel->DelayEdit(), "2.5"); }, 9, 4, 25},
        {"polarity combo", [&] { Choose(panel->PolarityCombo(), 1); }, 9, 1, 1},
        {"band bandwidth",
         [&] {
             ClickRow(3);
             Keys(Editor().QFader(), Qt::Key_Home);
         },
         3, -1, 0},
        {"bypass",
         [&] {
             Type(Editor().GainEdit(), "6.0");
             data->NextPendingFrame();
             Click(Editor().BypassButton());
         },
         3, -1, 0},
        {"low-pass frequency",
         [&] {
             ClickRow(kLowPassRow);
             Type(Editor().FrequencyEdit(), "9000");
         },
         10, 4, 9000 & 0xFF},
        {"slope", [&] { Choose(Editor().SlopeCombo(), 1); }, 10, 7, 1},
        {"high-pass reset",
         [&] {
             ClickRow(kHighPassRow);
             Type(Editor().FrequencyEdit(), "200");
             data->NextPendingFrame();
             Click(Editor().ResetButton());
         },
         10, 0, 20},
    };
    linkState.linked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        const SendDataPtr frame = data->NextPendingFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->data[FrameOff::COMMAND], CMD_WRITE);
        EXPECT_EQ(Address(frame), (std::vector<int>{BLOCK_MUSIC, CMusic_InData::CHANNEL, c.group}));
        if (c.byteIndex >= 0) {
            EXPECT_EQ(PayloadByte(frame, c.byteIndex), c.byteValue);
        }
        // One edit, one group; the microphone is untouched.
        EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
    }
}

TEST_F(MusicPanelTest, SettingsEditsLeaveTheSpareBytesAsTheImageHoldsThem) {
    image.Live().music[MicOff::FEEDBACK] = 0x5A;
    image.Live().music[MicOff::FLAG4A] = 0xA5;
    data->LoadFromRecord(image.Live(), 0);
    panel->LoadFromModel();
    linkState.linked = 1;

    Keys(panel->DelayFader(), Qt::Key_End);
    EXPECT_EQ(Music().GetDelay(), 120);
    EXPECT_EQ(panel->DelayEdit()->text(), "30.0ms");
    SendDataPtr frame = data->NextPendingFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(Address(frame), (std::vector<int>{BLOCK_MUSIC, 2, CInputChannel::SETTINGS_GROUP}));
    EXPECT_EQ(PayloadByte(frame, 4), 120);
    EXPECT_EQ(PayloadByte(frame, 0), 0x5A);
    EXPECT_EQ(PayloadByte(frame, 2), 0xA5);

    Click(panel->PolarityButton());
    frame = data->NextPendingFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(PayloadByte(frame, 1), 1);
    EXPECT_EQ(PayloadByte(frame, 0), 0x5A);
    EXPECT_EQ(PayloadByte(frame, 2), 0xA5);
    EXPECT_EQ(image.Live().music[MicOff::FEEDBACK], 0x5A);
    EXPECT_EQ(image.Live().music[MicOff::FLAG4A], 0xA5);
}

TEST_F(MusicPanelTest, UnlinkedEditsChangeModelAndGraphButSendNothing) {
    Keys(panel->NoiseGateFader(), Qt::Key_End);
    Type(panel->DelayEdit(), "12");
    Click(panel->PolarityButton());
    ClickRow(2);
    Type(Editor().GainEdit(), "-3.0");
    ClickRow(kHighPassRow);
    Type(Editor().FrequencyEdit(), "150");

    EXPECT_EQ(Music().GetNoiseGate(), 100);
    EXPECT_EQ(Music().GetDelay(), 102);
    EXPECT_EQ(Music().GetPolarity(), 1);
    EXPECT_DOUBLE_EQ(Music().Band(2).GetGain(), -3.0);
    EXPECT_EQ(Cell(2, CEqListView::COL_GAIN), "-3.0dB");
    EXPECT_EQ(Music().HighPass().GetFrequency(), 150);
    EXPECT_EQ(data->Mic(0).HighPass().GetFrequency(), 20);
    EXPECT_EQ(redraws, (std::vector<int>{2, 2, kHighPassRow, kHighPassRow}));

    linkState.linked = 1;
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(MusicPanelTest, ResetParksTheCrossoverAtTheFaderEnd) {
    struct Case {
        int row;
        const char* typed;
        int parked;
    } const cases[] = {{kLowPassRow, "8000", 20000}, {kHighPassRow, "300", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        Type(Editor().FrequencyEdit(), c.typed);
        QAbstractButton* reset = Editor().ResetButton();
        ASSERT_FALSE(reset->isChecked());
        Click(reset);
        CFilter& filter = c.row == kLowPassRow ? Music().LowPass() : Music().HighPass();
        EXPECT_TRUE(filter.IsCrossoverOff());
        EXPECT_EQ(filter.GetFrequency(), c.parked);
        // The fader reads the parked frequency back: the low-pass sits at its top end.
        EXPECT_EQ(Editor().FrequencyFader()->GetFrequency(), c.parked);
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.parked));
        // A ticked reset cannot be unticked by hand.
        Click(reset);
        EXPECT_TRUE(reset->isChecked());
    }
}

TEST_F(MusicPanelTest, BypassIsTheOnlyBandOffControlAndTheTypeComboDoesNothing) {
    EXPECT_EQ(panel->BandBox(0), nullptr);
    ClickRow(4);
    Type(Editor().GainEdit(), "6.0");
    Click(Editor().BypassButton());
    EXPECT_TRUE(Music().Band(4).IsOff());
    EXPECT_EQ(Editor().GainEdit()->text(), "0.0");
    EXPECT_EQ(Cell(4, CEqListView::COL_GAIN), "0.0dB");

    linkState.linked = 1;
    QComboBox* type = Editor().TypeCombo();
    ASSERT_TRUE(Shown(type));
    EXPECT_EQ(type->count(), 1);
    Keys(type, Qt::Key_Down);
    Keys(type, Qt::Key_Home);
    EXPECT_EQ(Music().Band(4).GetType(), 0);
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(MusicPanelTest, GraphPickSelectsItsOwnRowOnly) {
    CMICDlg mic;
    mic.SetData(data);
    mic.ApplyLanguage();
    mic.LoadFromModel();
    mic.SelectRow(3);

    Music().Band(7).SetGainIndex(360); // as a drag on the graph leaves it
    panel->SelectRow(7);
    EXPECT_EQ(List().GetSelectedRow(), 7);
    EXPECT_EQ(Editor().Row(), 7);
    EXPECT_EQ(Cell(7, CEqListView::COL_GAIN), "6.0dB");
    EXPECT_EQ(Editor().GainEdit()->text(), "6.0");
    EXPECT_EQ(redraws.back(), 7);
    EXPECT_EQ(mic.CurrentRow(), 3);
    EXPECT_EQ(mic.Editor()->Row(), 3);
    EXPECT_EQ(mic.List()->GetSelectedRow(), 3);

    panel->SelectRow(kLowPassRow);
    EXPECT_TRUE(Shown(Editor().ResetButton()));
    EXPECT_FALSE(Shown(Editor().GainEdit()));
    for (int stranger : {-1, 11, 1 << 30}) {
        panel->SelectRow(stranger);
        EXPECT_EQ(Editor().Row(), kLowPassRow);
    }
    EXPECT_EQ(mic.CurrentRow(), 3);
}

TEST_F(MusicPanelTest, DelayTextCheckOnlyShowsItsMessage) {
    CRecordingNotifier notifier;
    linkState.linked = 1;
    TypeOnly(panel->DelayEdit(), "13.57");
    EXPECT_TRUE(notifier.messages.empty());
    QTest::keyClick(panel->DelayEdit(), Qt::Key_9);
    Pump();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], CMusicDlg::kGreeting.Pick());
    EXPECT_EQ(Music().GetDelay(), 0);
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));

    // Values shown by the panel never match it.
    notifier.messages.clear();
    for (int pos : {0, 57, 120}) {
        Music().SetDelay(pos);
        panel->LoadFromModel();
    }
    EXPECT_TRUE(notifier.messages.empty());
}

// Closing the editor with text typed but not committed in the delay field: the field loses focus
// while the panel is half torn down, and that text must not reach the panel or the model.
TEST_F(MusicPanelTest, PanelDestroyedWithUncommittedDelayTextCommitsNothing) {
    CRecordingNotifier notifier;
    linkState.linked = 1;
    Music().SetDelay(10);
    panel->LoadFromModel();
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    TypeOnly(panel->DelayEdit(), "57");
    ASSERT_EQ(QApplication::focusWidget(), panel->DelayEdit());
    panel.reset();
    EXPECT_EQ(Music().GetDelay(), 10);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(MusicPanelTest, LanguageSwitchKeepsSelectionsAndEveryControlFits) {
    Choose(panel->PolarityCombo(), 1);
    ClickRow(kHighPassRow);
    Choose(Editor().FamilyCombo(), 2);
    linkState.linked = 1;
    data->NextPendingFrame();
    data->NextPendingFrame();

    g_bChinese = 1;
    panel->ApplyLanguage();
    EXPECT_EQ(panel->PolarityCombo()->currentText(), "反相");
    EXPECT_EQ(Editor().FamilyCombo()->currentText(), "巴特沃斯");
    EXPECT_EQ(Cell(kHighPassRow, CEqListView::COL_NAME), "高通");
    EXPECT_EQ(List().GetSelectedRow(), kHighPassRow);
    EXPECT_EQ(Editor().ResetButton()->text(), "重置");
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));

    // The panel fills its host, and nothing shown sticks out of it.
    EXPECT_EQ(panel->size(), QSize(687, 231));
    for (int row : {0, kHighPassRow}) {
        panel->SelectRow(row);
        for (const QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (Shown(child)) {
                EXPECT_TRUE(panel->rect().contains(child->geometry())) << child->metaObject()->className();
            }
        }
    }
}

} // namespace
