// The effect panel driven like a user: real widgets, mouse clicks, keys and typed text.
#include <gtest/gtest.h>

#include "ui/panels/PanelTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/channels/Effect_Data.h"
#include "core/channels/KTV_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/response/Filter.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/NumEdit.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/EffectDlg.h"
#include "ui/panels/EqListView.h"

namespace {

// kHighPassRow and kLowPassRow are list rows, not band indices: rows below kHighPassRow are the
// effect's EQ bands, and the low-pass row follows the high-pass row.
constexpr int kHighPassRow = CEffectDlg::kHighPassRow;
constexpr int kLowPassRow = CEffectDlg::kLowPassRow;

// The panel, the model image, `redraws`, `linkState` and the ClickRow, Type, Keys, Click and
// Choose helpers come from PanelTest; each test starts from a freshly built panel.
class EffectPanelTest : public PanelTest<CEffectDlg> {
protected:
    CEffect_Data& Effect() { return data->Effect(); }
    // Maps a list row to the filter it edits. Each crossover row goes to its crossover filter, and
    // any other row is used directly as the band index, so row 2 edits Band(2).
    CFilter& FilterOf(int row) {
        return row == kHighPassRow ? Effect().HighPass() : row == kLowPassRow ? Effect().LowPass() : Effect().Band(row);
    }
};

// The rows are visited in an order where each switch would show a range left over from the row
// before. Low-pass to band 1 must widen the range again, and high-pass to band 0 must do the same.
TEST_F(EffectPanelTest, EachRowSetsItsFrequencyRange) {
    struct Case {
        int row;
        int editMin, editMax, faderMin, faderMax, snap;
    } const cases[] = {
        {kHighPassRow, 20, 1000, 0, 135, 1}, {kLowPassRow, 5000, 20000, 191, 240, 2},
        {1, 20, 20000, 0, 240, 0}, // a band after the low-pass gets the full range back
        {kHighPassRow, 20, 1000, 0, 135, 1}, {0, 20, 20000, 0, 240, 0},
    };
    // Both crossovers start inside their own ranges (800 in 20..1000, 6300 in 5000..20000), so any
    // clamp caused by setting a range would show up in the checks below the loop.
    Effect().HighPass().SetFrequency(800, false);
    Effect().LowPass().SetFrequency(6300, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        CNumEdit* edit = Editor().FrequencyEdit();
        CBandFader* fader = Editor().FrequencyFader();
        EXPECT_EQ(edit->GetRangeMin(), c.editMin);
        EXPECT_EQ(edit->GetRangeMax(), c.editMax);
        EXPECT_EQ(fader->GetRangeMin(), c.faderMin);
        EXPECT_EQ(fader->GetRangeMax(), c.faderMax);
        EXPECT_EQ(fader->GetSnapMode(), c.snap);
        // Setting the range moves nothing: both controls show the row's filter.
        const int hz = FilterOf(c.row).GetFrequency();
        EXPECT_EQ(edit->text(), QString::number(hz));
        // The fader holds a position (0..240), not hertz. Both controls must agree through
        // FrequencyToPosition; for example, 800 Hz must sit within 0..135.
        EXPECT_EQ(fader->GetPos(), CBitmapSlider::FrequencyToPosition(hz));
    }
    EXPECT_EQ(Effect().HighPass().GetFrequency(), 800);
    EXPECT_EQ(Effect().LowPass().GetFrequency(), 6300);
}

// Each typed value lies beyond the row's range and is clamped to the nearest end. For the
// high-pass, "5000" becomes 1000; for the low-pass, "100" becomes 5000; for a band, "25000"
// becomes 20000.
TEST_F(EffectPanelTest, FrequenciesStayInsideTheRowsRange) {
    struct Case {
        int row;
        const char* typed;
        int typedHz; // what the typed text becomes
        int homeHz;  // fader at its first position
        int endHz;   // fader at its last position
        int endPos;
    } const cases[] = {
        {kHighPassRow, "5000", 1000, 20, 1000, 135},
        {kLowPassRow, "100", 5000, 5000, 20000, 240},
        {2, "25000", 20000, 20, 20000, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        CFilter& filter = FilterOf(c.row);
        CBandFader* fader = Editor().FrequencyFader();

        Type(Editor().FrequencyEdit(), c.typed);
        EXPECT_EQ(filter.GetFrequency(), c.typedHz);
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.typedHz));
        EXPECT_EQ(Cell(c.row, CEqListView::COL_FREQ), QString::number(c.typedHz) + "Hz");

        Keys(fader, Qt::Key_Home);
        EXPECT_EQ(filter.GetFrequency(), c.homeHz);
        EXPECT_EQ(fader->GetPos(), fader->GetRangeMin());
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.homeHz));

        Keys(fader, Qt::Key_End);
        EXPECT_EQ(filter.GetFrequency(), c.endHz);
        EXPECT_EQ(fader->GetPos(), c.endPos);
        EXPECT_EQ(Cell(c.row, CEqListView::COL_FREQ), QString::number(c.endHz) + "Hz");
        // Home and End each count as an edit, so the graph is asked to redraw the edited row.
        EXPECT_EQ(redraws.back(), c.row);
        // Band rows hide the reset button, so it is checked only for the crossovers. End parks
        // only the low-pass (20000 Hz); the high-pass end of 1000 Hz is not its parked 20 Hz.
        if (c.row != 2) {
            // Only the end frequency counts as parked: 20 Hz for the high-pass, 20 kHz for the low-pass.
            EXPECT_EQ(Editor().ResetButton()->isChecked(), c.row == kLowPassRow);
        }
    }
}

TEST_F(EffectPanelTest, CrossoversAreNotHeldApart) {
    // A loaded effect may hold a high-pass above the low-pass range; moving the low-pass leaves
    // it where the user put it (the microphone would hold it at the high-pass frequency).
    Wr16(image.Live().effect + EffectOff::HIGH_PASS, 8000);
    Effect().LoadFromBlock(image.Live().effect);
    panel->LoadFromModel();
    ClickRow(kLowPassRow);
    // Home puts the low-pass at 5000, which is below the 8000 Hz high-pass. The high-pass must
    // still read 8000 afterwards.
    Keys(Editor().FrequencyFader(), Qt::Key_Home);
    EXPECT_EQ(Effect().LowPass().GetFrequency(), 5000);
    EXPECT_EQ(Effect().HighPass().GetFrequency(), 8000);
    Type(Editor().FrequencyEdit(), "6000");
    EXPECT_EQ(Effect().LowPass().GetFrequency(), 6000);
    EXPECT_EQ(Effect().HighPass().GetFrequency(), 8000);

    // Showing that high-pass row holds its controls to the row's range and changes nothing.
    ClickRow(kHighPassRow);
    // The fader sits at its last position (135) and the edit shows its maximum (1000), yet the
    // model keeps 8000. Showing a row clamps only the controls.
    EXPECT_EQ(Editor().FrequencyFader()->GetPos(), 135);
    EXPECT_EQ(Editor().FrequencyEdit()->text(), "1000");
    EXPECT_EQ(Effect().HighPass().GetFrequency(), 8000);
}

TEST_F(EffectPanelTest, RowKindChoosesTheControlsShown) {
    for (int row : {kHighPassRow, 0, kLowPassRow, 2}) {
        SCOPED_TRACE(row);
        ClickRow(row);
        // Band rows are exactly those below kHighPassRow; this assumes that row layout.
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
        EXPECT_EQ(Shown(Editor().SlopeCombo()), !band);
        EXPECT_EQ(Shown(Editor().ResetButton()), !band);
        // The effect's crossover family is fixed.
        EXPECT_FALSE(Shown(Editor().FamilyCombo()));
        EXPECT_FALSE(Shown(Editor().ShelfSlopeCombo()));
    }
    // The type combo offers the peaking type only.
    EXPECT_EQ(Editor().TypeCombo()->count(), 1);
    EXPECT_EQ(Editor().SlopeCombo()->count(), 2);
}

// Both crossovers start parked. Clicking a checked reset leaves it checked and the frequency
// parked. Typing a frequency unticks it, and clicking it again parks the frequency and refreshes
// the edit, fader and list cell.
TEST_F(EffectPanelTest, ResetCannotBeUntickedAndParksAgain) {
    struct Case {
        int row;
        const char* typed;
        int parked;
    } const cases[] = {{kLowPassRow, "8000", 20000}, {kHighPassRow, "300", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        CFilter& filter = FilterOf(c.row);
        QAbstractButton* reset = Editor().ResetButton();
        ASSERT_TRUE(reset->isChecked());
        Click(reset);
        EXPECT_TRUE(reset->isChecked());
        EXPECT_EQ(filter.GetFrequency(), c.parked);

        Type(Editor().FrequencyEdit(), c.typed);
        EXPECT_FALSE(reset->isChecked());

        Click(reset);
        EXPECT_TRUE(reset->isChecked());
        EXPECT_EQ(filter.GetFrequency(), c.parked);
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.parked));
        EXPECT_EQ(Editor().FrequencyFader()->GetPos(), CBitmapSlider::FrequencyToPosition(c.parked));
        EXPECT_EQ(Cell(c.row, CEqListView::COL_FREQ), QString::number(c.parked) + "Hz");
    }
}

TEST_F(EffectPanelTest, BandEditsReachTheBandAndTheList) {
    ClickRow(1);
    // The typed gain is checked twice: in the model as a number, and in the list cell as text with
    // one decimal.
    Type(Editor().GainEdit(), "-4.5");
    EXPECT_DOUBLE_EQ(Effect().Band(1).GetGain(), -4.5);
    EXPECT_EQ(Cell(1, CEqListView::COL_GAIN), "-4.5dB");

    // Home on the Q fader selects bandwidth index 0, which the edit and list show as 0.05 octave.
    Keys(Editor().QFader(), Qt::Key_Home);
    EXPECT_EQ(Effect().Band(1).GetBandwidthIndex(), 0);
    EXPECT_EQ(Editor().QEdit()->text(), "0.05");
    EXPECT_EQ(Cell(1, CEqListView::COL_Q), "0.05Oct");

    // Bypass shows 0.0 dB while off. The second click brings back -4.5, so the gain is kept
    // through the bypass.
    Click(Editor().BypassButton());
    EXPECT_TRUE(Effect().Band(1).IsOff());
    EXPECT_EQ(Editor().GainEdit()->text(), "0.0");
    EXPECT_EQ(Cell(1, CEqListView::COL_GAIN), "0.0dB");
    Click(Editor().BypassButton());
    EXPECT_DOUBLE_EQ(Effect().Band(1).GetGain(), -4.5);
    // All five recorded redraws name row 1: the row click, the gain, the Q and both bypass clicks.
    EXPECT_EQ(redraws, (std::vector<int>{1, 1, 1, 1, 1}));
}

// The cases run in order on one panel, and later lambdas rely on the row an earlier one selected.
// "band bandwidth" edits row 2, "high-pass slope" needs the high-pass row, and "low-pass reset"
// needs the low-pass row.
TEST_F(EffectPanelTest, LinkedEditsQueueOnlyTheirEqGroup) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        int group;
        int byteIndex; // a payload byte that carries the edit, -1 for none
        int byteValue;
    };
    const std::vector<Case> cases = {
        {"band gain",
         [&] {
             ClickRow(2);
             Type(Editor().GainEdit(), "6.0");
         },
         2, -1, 0},
        {"band bandwidth", [&] { Keys(Editor().QFader(), Qt::Key_End); }, 2, -1, 0},
        {"band bypass",
         [&] {
             ClickRow(0);
             Type(Editor().GainEdit(), "2.0");
             // Drains the frame for the typed gain, so the frame checked next comes from the
             // bypass click alone.
             data->NextPendingFrame();
             Click(Editor().BypassButton());
         },
         0, -1, 0},
        {"high-pass frequency",
         [&] {
             ClickRow(kHighPassRow);
             Type(Editor().FrequencyEdit(), "150");
         },
         CEffect_Data::CROSSOVER_GROUP, 0, 150},
        {"high-pass slope", [&] { Choose(Editor().SlopeCombo(), 1); }, CEffect_Data::CROSSOVER_GROUP, 3, 1},
        {"low-pass fader",
         [&] {
             ClickRow(kLowPassRow);
             Keys(Editor().FrequencyFader(), Qt::Key_Home);
         },
         CEffect_Data::CROSSOVER_GROUP, 4, 5000 & 0xFF},
        {"low-pass reset", [&] { Click(Editor().ResetButton()); }, CEffect_Data::CROSSOVER_GROUP, 4, 20000 & 0xFF},
    };
    // Echo, reverb, volume and name sit after the EQ records of the block.
    const std::vector<std::uint8_t> settings(image.Live().effect + EffectOff::ECHO_SPACE,
                                             image.Live().effect + EFFECT_BLOCK_SIZE);
    // Frames are queued only while linked; the unlinked test shows that the same kinds of edit
    // queue nothing.
    linkState.linked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // Frame addresses are checked as the triple {block, 0, group}: EQ bands use their band
        // index as the group, and crossover edits use CROSSOVER_GROUP.
        const SendDataPtr frame = data->NextPendingFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->data[FrameOff::COMMAND], CMD_WRITE);
        EXPECT_EQ(Address(frame), (std::vector<int>{BLOCK_EFFECT, 0, c.group}));
        if (c.byteIndex >= 0) {
            EXPECT_EQ(PayloadByte(frame, c.byteIndex), c.byteValue);
        }
        // One edit, one group: never the echo, reverb or name groups.
        EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
    }
    // The echo, reverb, volume and name bytes saved before the edits must be untouched, byte for
    // byte.
    EXPECT_TRUE(std::equal(settings.begin(), settings.end(), image.Live().effect + EffectOff::ECHO_SPACE));
    EXPECT_EQ(Effect().GetEchoSpace(), 100);
    EXPECT_EQ(Effect().GetReverbTime(), 18);
    EXPECT_EQ(Effect().GetEffectVolume(), 80);
}

TEST_F(EffectPanelTest, UnlinkedEditsChangeModelAndGraphButSendNothing) {
    ClickRow(0);
    Type(Editor().GainEdit(), "3.0");
    ClickRow(kLowPassRow);
    Type(Editor().FrequencyEdit(), "9000");
    Choose(Editor().SlopeCombo(), 1);

    EXPECT_DOUBLE_EQ(Effect().Band(0).GetGain(), 3.0);
    EXPECT_EQ(Effect().LowPass().GetFrequency(), 9000);
    EXPECT_EQ(Effect().LowPass().GetSlope(), 1);
    EXPECT_EQ(Cell(kLowPassRow, CEqListView::COL_Q), "24dB/Oct");
    // The redraws follow the five actions: two for row 0 (click and gain), then three for the
    // low-pass (click, frequency and slope).
    EXPECT_EQ(redraws, (std::vector<int>{0, 0, kLowPassRow, kLowPassRow, kLowPassRow}));

    linkState.linked = 1;
    // Linking afterwards sends nothing from the earlier edits: the first pending frame is already
    // a meter poll.
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(EffectPanelTest, LanguageSwitchKeepsRowAndRange) {
    ClickRow(kHighPassRow);
    Choose(Editor().SlopeCombo(), 1);
    linkState.linked = 1;
    // The slope frame is drained here, so the check at the end shows that the language rebuild
    // itself queues no frame.
    data->NextPendingFrame();

    g_bChinese = 1;
    panel->ApplyLanguage();

    const QStringList names = {"均衡 1", "均衡 2", "均衡 3", "高通", "低通"};
    ASSERT_EQ(List().GetItemCount(), names.size());
    for (int row = 0; row < names.size(); ++row) EXPECT_EQ(Cell(row, CEqListView::COL_NAME), names[row]);
    EXPECT_EQ(List().Header()->Titles().first(), "参数");
    // The rebuild must keep the selected row, the high-pass range (135 positions, 1000 Hz) and the
    // chosen slope, not fall back to the first row.
    EXPECT_EQ(List().GetSelectedRow(), kHighPassRow);
    EXPECT_EQ(Editor().Row(), kHighPassRow);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMax(), 135);
    EXPECT_EQ(Editor().FrequencyEdit()->GetRangeMax(), 1000);
    EXPECT_EQ(Editor().SlopeCombo()->currentIndex(), 1);
    EXPECT_EQ(Editor().ResetButton()->text(), "重置");
    EXPECT_EQ(Cell(0, CEqListView::COL_TYPE), "参量均衡");
    // The crossover rows keep their colour through the rebuild (the selected one shows the
    // selection look, so the other is checked).
    EXPECT_EQ(List().LookOfCell(kLowPassRow, CEqListView::COL_FREQ).text, CEqListView::kCrossoverText);
    EXPECT_NE(List().LookOfCell(0, CEqListView::COL_FREQ).text, CEqListView::kCrossoverText);
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(EffectPanelTest, GraphPickSelectsTheRowAndIgnoresStrangers) {
    // The model is changed behind the panel's back. The row shown must read it afresh: 7000 in the
    // cell and in the edit, and the low-pass fader range starting at 191.
    Effect().LowPass().SetFrequency(7000, false); // as a drag on the graph leaves it
    panel->SelectRow(kLowPassRow);
    EXPECT_EQ(List().GetSelectedRow(), kLowPassRow);
    EXPECT_EQ(Editor().Row(), kLowPassRow);
    EXPECT_EQ(Cell(kLowPassRow, CEqListView::COL_FREQ), "7000Hz");
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMin(), 191);
    EXPECT_EQ(Editor().FrequencyEdit()->text(), "7000");
    EXPECT_EQ(redraws.back(), kLowPassRow);

    // Rows of the larger channels (the microphone's crossovers are rows 9 and 10) are not rows here.
    for (int stranger : {-1, 5, 9, 10, 1 << 30}) {
        panel->SelectRow(stranger);
        EXPECT_EQ(Editor().Row(), kLowPassRow);
        EXPECT_EQ(List().GetSelectedRow(), kLowPassRow);
    }
}

} // namespace
