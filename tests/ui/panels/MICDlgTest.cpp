// The microphone panel driven like a user: real widgets, mouse clicks, keys and typed text.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/response/Filter.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/NumSpin.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/MICDlg.h"
#include "ui/panels/PanelTestSupport.h"

namespace {

constexpr int kHighPassRow = 9;
constexpr int kLowPassRow = 10;

class MicPanelTest : public PanelTest<CMICDlg> {
protected:
    CMIC_InData& Mic() { return data->Mic(0); }
};

TEST_F(MicPanelTest, CrossoverMovedPastTheOtherStopsAtIt) {
    struct Case {
        int otherRow;
        const char* otherHz;
        int row;
        Qt::Key key; // End: fader to 20 kHz, Home: fader to 20 Hz
        int expected;
    } const cases[] = {
        {kLowPassRow, "5000", kHighPassRow, Qt::Key_End, 5000},
        {kHighPassRow, "2000", kLowPassRow, Qt::Key_Home, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        TearDown();
        SetUp();
        ClickRow(c.otherRow);
        Type(Editor().FrequencyEdit(), c.otherHz);
        ClickRow(c.row);
        redraws.clear();
        Keys(Editor().FrequencyFader(), c.key);

        EXPECT_EQ(Mic().HighPass().GetFrequency(), c.expected);
        EXPECT_EQ(Mic().LowPass().GetFrequency(), c.expected);
        EXPECT_EQ(Editor().FrequencyFader()->GetPos(), CBitmapSlider::FrequencyToPosition(c.expected));
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.expected));
        EXPECT_EQ(Cell(c.row, CEqListView::COL_FREQ), QString::number(c.expected) + "Hz");
        EXPECT_FALSE(Editor().ResetButton()->isChecked());
        EXPECT_EQ(redraws, std::vector<int>{c.row});
    }
}

TEST_F(MicPanelTest, SteppedCrossoverFaderKeepsItsPlace) {
    // The low-pass fader stepped down from 20 kHz must not fall back a further step when the
    // filter moves it to its new frequency.
    ClickRow(kLowPassRow);
    CBandFader* fader = Editor().FrequencyFader();
    const int start = fader->GetPos();
    Keys(fader, Qt::Key_Down);
    EXPECT_EQ(fader->GetPos(), start - 1);
    EXPECT_EQ(Mic().LowPass().GetFrequency(), CBitmapSlider::PositionToFrequency(start - 1, 0));
    Keys(fader, Qt::Key_Down);
    EXPECT_EQ(fader->GetPos(), start - 2);
}

TEST_F(MicPanelTest, TypedFrequencyMovesBandFaderAndList) {
    ClickRow(4);
    Type(Editor().FrequencyEdit(), "2500");
    EXPECT_EQ(Mic().Band(4).GetFrequency(), 2500);
    EXPECT_EQ(Editor().FrequencyFader()->GetPos(), CBitmapSlider::FrequencyToPosition(2500));
    EXPECT_EQ(Cell(4, CEqListView::COL_FREQ), "2500Hz");
    EXPECT_EQ(redraws.back(), 4);
}

TEST_F(MicPanelTest, GainFaderAtZeroDbTicksBypass) {
    ClickRow(1);
    CBandFader* fader = Editor().GainFader();
    Keys(fader, Qt::Key_End); // +15.0 dB
    EXPECT_FALSE(Editor().BypassButton()->isChecked());
    EXPECT_FALSE(panel->BandBox(1)->isChecked());
    EXPECT_EQ(Editor().GainEdit()->text(), "15.0");
    EXPECT_EQ(Cell(1, CEqListView::COL_GAIN), "15.0dB");

    Keys(fader, Qt::Key_PageUp, 7); // 310
    Keys(fader, Qt::Key_Down, 10);  // 300 = 0.0 dB
    EXPECT_EQ(fader->GetPos(), 300);
    EXPECT_TRUE(Mic().Band(1).IsOff());
    EXPECT_TRUE(Editor().BypassButton()->isChecked());
    EXPECT_TRUE(panel->BandBox(1)->isChecked());
    EXPECT_EQ(Cell(1, CEqListView::COL_GAIN), "0.0dB");
}

TEST_F(MicPanelTest, BypassShowsZeroWhileTheBandKeepsItsGain) {
    ClickRow(2);
    Type(Editor().GainEdit(), "4.5");
    ASSERT_FALSE(Mic().Band(2).IsOff());

    Click(Editor().BypassButton());
    EXPECT_TRUE(Mic().Band(2).IsOff());
    EXPECT_DOUBLE_EQ(Mic().Band(2).GetGain(), 4.5);
    EXPECT_TRUE(Editor().BypassButton()->isChecked());
    EXPECT_EQ(Editor().GainEdit()->text(), "0.0");
    EXPECT_EQ(Editor().GainFader()->GetPos(), 300);
    EXPECT_EQ(Cell(2, CEqListView::COL_GAIN), "0.0dB");
    EXPECT_TRUE(panel->BandBox(2)->isChecked());

    Click(Editor().BypassButton());
    EXPECT_FALSE(Mic().Band(2).IsOff());
    EXPECT_EQ(Editor().GainEdit()->text(), "4.5");
    EXPECT_EQ(Editor().GainFader()->GetPos(), 345);
    EXPECT_EQ(Cell(2, CEqListView::COL_GAIN), "4.5dB");
    EXPECT_FALSE(panel->BandBox(2)->isChecked());

    // A band at 0.0 dB cannot be switched on: "Bypass" stays ticked.
    ClickRow(3);
    ASSERT_TRUE(Editor().BypassButton()->isChecked());
    Click(Editor().BypassButton());
    EXPECT_TRUE(Editor().BypassButton()->isChecked());
    EXPECT_TRUE(Mic().Band(3).IsOff());
}

TEST_F(MicPanelTest, BandBoxSwitchesItsBandAndKeepsTheEditorTrue) {
    ClickRow(5);
    Type(Editor().GainEdit(), "-6.0");
    Click(panel->BandBox(5));
    EXPECT_TRUE(Mic().Band(5).IsOff());
    EXPECT_TRUE(panel->BandBox(5)->isChecked());
    EXPECT_EQ(Cell(5, CEqListView::COL_GAIN), "0.0dB");
    EXPECT_TRUE(Editor().BypassButton()->isChecked());
    EXPECT_EQ(Editor().GainEdit()->text(), "0.0");
    EXPECT_EQ(redraws.back(), 5);

    // A band at 0.0 dB stays off: its box ticks itself again.
    Click(panel->BandBox(7));
    EXPECT_TRUE(panel->BandBox(7)->isChecked());
    EXPECT_TRUE(Mic().Band(7).IsOff());
}

TEST_F(MicPanelTest, ResetCannotBeUntickedAndParksAgain) {
    struct Case {
        int row;
        const char* typed;
        int parked;
    } const cases[] = {{kLowPassRow, "8000", 20000}, {kHighPassRow, "300", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        CFilter& filter = c.row == kLowPassRow ? Mic().LowPass() : Mic().HighPass();
        QAbstractButton* reset = Editor().ResetButton();
        ASSERT_TRUE(reset->isChecked());
        Click(reset);
        EXPECT_TRUE(reset->isChecked());
        EXPECT_EQ(filter.GetFrequency(), c.parked);

        Type(Editor().FrequencyEdit(), c.typed);
        EXPECT_FALSE(reset->isChecked());
        EXPECT_FALSE(filter.IsCrossoverOff());

        Click(reset);
        EXPECT_TRUE(reset->isChecked());
        EXPECT_TRUE(filter.IsCrossoverOff());
        EXPECT_EQ(filter.GetFrequency(), c.parked);
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.parked));
        EXPECT_EQ(Editor().FrequencyFader()->GetPos(), CBitmapSlider::FrequencyToPosition(c.parked));
        EXPECT_EQ(Cell(c.row, CEqListView::COL_FREQ), QString::number(c.parked) + "Hz");
    }
}

TEST_F(MicPanelTest, RowKindChoosesTheControlsShown) {
    for (int row : {kHighPassRow, 0, kLowPassRow, 8}) {
        SCOPED_TRACE(row);
        ClickRow(row);
        const bool band = row < kHighPassRow;
        EXPECT_EQ(Editor().Row(), row);
        EXPECT_EQ(redraws.back(), row);
        EXPECT_EQ(Shown(Editor().GainLabel()), band);
        EXPECT_EQ(Shown(Editor().GainEdit()), band);
        EXPECT_EQ(Shown(Editor().GainFader()), band);
        EXPECT_EQ(Shown(Editor().QEdit()), band);
        EXPECT_EQ(Shown(Editor().QFader()), band);
        EXPECT_EQ(Shown(Editor().TypeCombo()), band);
        EXPECT_EQ(Shown(Editor().BypassButton()), band);
        EXPECT_EQ(Shown(Editor().FamilyCombo()), !band);
        EXPECT_EQ(Shown(Editor().SlopeCombo()), !band);
        EXPECT_EQ(Shown(Editor().ResetButton()), !band);
        EXPECT_FALSE(Shown(Editor().ShelfSlopeCombo()));
        EXPECT_TRUE(Shown(Editor().QLabel()));
    }
    // The arrow keys in the list pick the next row like a click.
    Keys(&List(), Qt::Key_Down);
    EXPECT_EQ(Editor().Row(), kHighPassRow);
    EXPECT_TRUE(Shown(Editor().ResetButton()));
}

TEST_F(MicPanelTest, PolarityButtonAndComboFollowTheModel) {
    Click(panel->PolarityButton());
    EXPECT_EQ(Mic().GetPolarity(), 1);
    EXPECT_TRUE(panel->PolarityButton()->IsOn());
    EXPECT_EQ(panel->PolarityCombo()->currentIndex(), 1);

    Choose(panel->PolarityCombo(), 0);
    EXPECT_EQ(Mic().GetPolarity(), 0);
    EXPECT_FALSE(panel->PolarityButton()->IsOn());

    // So the button never inverts a channel that it shows inverted already.
    Click(panel->PolarityButton());
    EXPECT_EQ(Mic().GetPolarity(), 1);
}

TEST_F(MicPanelTest, SpinsStepFromTheValueShown) {
    Keys(panel->NoiseGateFader(), Qt::Key_End);
    EXPECT_EQ(Mic().GetNoiseGate(), 100);
    EXPECT_EQ(panel->NoiseGateEdit()->text(), "-20.0dBu");
    CNumSpin* spin = panel->NoiseGateSpin();
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, QPoint(spin->width() / 2, spin->height() * 3 / 4));
    Pump();
    EXPECT_EQ(Mic().GetNoiseGate(), 99);
    EXPECT_EQ(panel->NoiseGateFader()->GetPos(), 99);

    Type(panel->DelayEdit(), "12");
    EXPECT_EQ(Mic().GetDelay(), 102);
    EXPECT_EQ(panel->DelayFader()->GetPos(), 102);
    EXPECT_EQ(panel->DelayEdit()->text(), "12.0ms");
}

// Closing a shown panel takes the focus from the field; text typed but not committed must not
// reach the panel, which is half destroyed by then, nor the channel.
TEST_F(MicPanelTest, DestroyedWithTypedTextChangesNothing) {
    const std::vector<std::function<CNumEdit*()>> fields = {
        [&] { return panel->DelayEdit(); },
        [&] {
            ClickRow(4);
            return Editor().GainEdit();
        },
    };
    const int delay = Mic().GetDelay();
    const double gain = Mic().Band(4).GetGain();
    for (const auto& field : fields) {
        TypeOnly(field(), "2.5");
        panel.reset();
        EXPECT_EQ(Mic().GetDelay(), delay);
        EXPECT_DOUBLE_EQ(Mic().Band(4).GetGain(), gain);
        panel = std::make_unique<CMICDlg>();
        panel->SetData(data);
        panel->LoadFromModel();
        panel->show();
    }
}

TEST_F(MicPanelTest, LoadFromModelShowsForeignValuesSafely) {
    CRecordingNotifier notifier;
    image.Live().mic[MicOff::NOISE_GATE] = 200;
    image.Live().mic[MicOff::FEEDBACK] = 9;
    image.Live().mic[MicOff::POLARITY] = 1;
    Wr16(image.Live().mic + MicOff::DELAY, 50);
    linkState.linked = 1;
    data->LoadFromRecord(image.Live(), 0);
    panel->LoadFromModel();

    EXPECT_EQ(panel->NoiseGateEdit()->text(), "-20.0dBu");
    EXPECT_EQ(panel->NoiseGateFader()->GetPos(), 100);
    EXPECT_EQ(panel->FeedbackCombo()->currentIndex(), -1);
    EXPECT_EQ(panel->PolarityCombo()->currentIndex(), 1);
    EXPECT_TRUE(panel->PolarityButton()->IsOn());
    EXPECT_EQ(panel->DelayEdit()->text(), "5.0ms");
    EXPECT_TRUE(notifier.messages.empty());
    // Showing the model changes nothing in it, so nothing is sent back.
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(MicPanelTest, UnlinkedEditsChangeModelAndGraphButSendNothing) {
    Keys(panel->NoiseGateFader(), Qt::Key_End);
    Type(panel->DelayEdit(), "2.5");
    Choose(panel->FeedbackCombo(), 2);
    Click(panel->PolarityButton());
    ClickRow(4);
    Type(Editor().GainEdit(), "3.0");
    Click(panel->BandBox(6));
    ClickRow(kHighPassRow);
    Type(Editor().FrequencyEdit(), "150");
    Choose(Editor().SlopeCombo(), 1);

    EXPECT_EQ(Mic().GetNoiseGate(), 100);
    EXPECT_EQ(Mic().GetDelay(), 25);
    EXPECT_EQ(Mic().GetFeedback(), 2);
    EXPECT_EQ(Mic().GetPolarity(), 1);
    EXPECT_DOUBLE_EQ(Mic().Band(4).GetGain(), 3.0);
    EXPECT_EQ(Mic().HighPass().GetFrequency(), 150);
    EXPECT_EQ(Mic().HighPass().GetSlope(), 1);
    EXPECT_EQ(Cell(kHighPassRow, CEqListView::COL_Q), "24dB/Oct");
    EXPECT_EQ(redraws, (std::vector<int>{4, 4, 6, kHighPassRow, kHighPassRow, kHighPassRow}));

    linkState.linked = 1;
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(MicPanelTest, LinkedEditsQueueTheirGroup) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        int group;
        int byteIndex; // a payload byte that carries the edit, -1 for none
        int byteValue;
    };
    const std::vector<Case> cases = {
        {"noise gate", [&] { Keys(panel->NoiseGateFader(), Qt::Key_End); }, 11, 0, 100},
        {"delay", [&] { Type(panel->DelayEdit(), "2.5"); }, 9, 4, 25},
        {"feedback", [&] { Choose(panel->FeedbackCombo(), 3); }, 9, 0, 3},
        {"polarity", [&] { Click(panel->PolarityButton()); }, 9, 1, 1},
        {"band gain",
         [&] {
             ClickRow(5);
             Type(Editor().GainEdit(), "6.0");
         },
         5, -1, 0},
        {"band box", [&] { Click(panel->BandBox(5)); }, 5, -1, 0},
        {"high-pass frequency",
         [&] {
             ClickRow(kHighPassRow);
             Type(Editor().FrequencyEdit(), "150");
         },
         10, 0, 150},
        {"family", [&] { Choose(Editor().FamilyCombo(), 1); }, 10, 2, 1},
        {"slope", [&] { Choose(Editor().SlopeCombo(), 1); }, 10, 3, 1},
        {"low-pass reset",
         [&] {
             ClickRow(kLowPassRow);
             Type(Editor().FrequencyEdit(), "9000");
             data->NextPendingFrame();
             Click(Editor().ResetButton());
         },
         10, 4, 20000 & 0xFF},
    };
    linkState.linked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        const SendDataPtr frame = data->NextPendingFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->data[FrameOff::COMMAND], CMD_WRITE);
        EXPECT_EQ(Address(frame), (std::vector<int>{BLOCK_MIC, 0, c.group}));
        if (c.byteIndex >= 0) {
            EXPECT_EQ(PayloadByte(frame, c.byteIndex), c.byteValue);
        }
        // One edit, one group.
        EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
    }
}

TEST_F(MicPanelTest, LanguageSwitchKeepsEverySelection) {
    Choose(panel->FeedbackCombo(), 2);
    Choose(panel->PolarityCombo(), 1);
    ClickRow(kLowPassRow);
    Choose(Editor().SlopeCombo(), 1);
    Choose(Editor().FamilyCombo(), 1);
    linkState.linked = 1;

    g_bChinese = 1;
    panel->ApplyLanguage();

    EXPECT_EQ(panel->FeedbackCombo()->currentText(), "2级");
    EXPECT_EQ(panel->PolarityCombo()->currentText(), "反相");
    EXPECT_EQ(List().GetSelectedRow(), kLowPassRow);
    EXPECT_EQ(Editor().Row(), kLowPassRow);
    EXPECT_TRUE(Shown(Editor().ResetButton()));
    EXPECT_EQ(Editor().SlopeCombo()->currentIndex(), 1);
    EXPECT_EQ(Editor().FamilyCombo()->currentText(), "贝塞尔");
    EXPECT_EQ(Cell(kLowPassRow, CEqListView::COL_NAME), "低通");
    EXPECT_EQ(Cell(kLowPassRow, CEqListView::COL_TYPE), "贝塞尔");
    EXPECT_EQ(Cell(0, CEqListView::COL_TYPE), "参量均衡");
    EXPECT_EQ(List().Header()->Titles().first(), "参数");
    EXPECT_EQ(List().GetColumnCount(), int(CEqListView::COLUMN_COUNT));
    EXPECT_EQ(panel->BandBox(0)->text(), "旁路");
    EXPECT_EQ(Editor().ResetButton()->text(), "重置");
    EXPECT_EQ(panel->NoiseGateEdit()->text(), "关闭");
    // The crossover rows keep their colour through the rebuild.
    EXPECT_EQ(List().LookOfCell(kHighPassRow, CEqListView::COL_FREQ).text, CEqListView::kCrossoverText);
    // Nothing of the model changed, so nothing is sent.
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(MicPanelTest, GraphPickSelectsTheRowAndIgnoresStrangers) {
    Mic().Band(6).SetGainIndex(360); // as a drag on the graph leaves it
    panel->SelectRow(6);
    EXPECT_EQ(List().GetSelectedRow(), 6);
    EXPECT_EQ(Editor().Row(), 6);
    EXPECT_EQ(Cell(6, CEqListView::COL_GAIN), "6.0dB");
    EXPECT_EQ(Editor().GainEdit()->text(), "6.0");
    EXPECT_FALSE(panel->BandBox(6)->isChecked());
    EXPECT_EQ(redraws.back(), 6);

    for (int stranger : {-1, 11, 0x464, 1 << 30}) {
        panel->SelectRow(stranger);
        EXPECT_EQ(Editor().Row(), 6);
        EXPECT_EQ(List().GetSelectedRow(), 6);
    }
}

TEST_F(MicPanelTest, BandsForgetTheFadersOfAGonePanel) {
    panel.reset();
    // The bands used to point at the panel's faders; moving them now must touch nothing.
    Mic().HighPass().SetFrequency(300, true);
    Mic().Band(0).SetBandwidthIndex(50);
    EXPECT_EQ(Mic().HighPass().GetFrequency(), 300);

    // Handing the panel other data lets go of the old channel's bands too.
    auto other = std::make_unique<SelfContainedModel>();
    auto second = std::make_unique<CMICDlg>();
    second->SetData(data);
    second->LoadFromModel();
    second->SetData(&other->data);
    second->LoadFromModel();
    const int pos = second->Editor()->QFader()->GetPos();
    Mic().Band(second->Editor()->Row()).SetBandwidthIndex(pos == 77 ? 78 : 77);
    EXPECT_EQ(second->Editor()->QFader()->GetPos(), pos);
}

} // namespace

namespace {

// Only the outputs show a shelf's slope in the list; here a shelf band shows its bandwidth, the
// same value as the Q field beside the list.
TEST_F(MicPanelTest, ShelfBandsShowTheirBandwidthInTheList) {
    for (int type : {FILTER_LOW_SHELF, FILTER_HIGH_SHELF}) {
        Mic().Band(2).SetType(type);
        Mic().Band(2).SetBandwidthIndex(95);
        panel->FillEqList();
        EXPECT_EQ(Cell(2, CEqListView::COL_Q), QString::fromStdString(Mic().Band(2).BandwidthText()));
        EXPECT_EQ(Cell(2, CEqListView::COL_Q), "1.00Oct");
    }
}

} // namespace
