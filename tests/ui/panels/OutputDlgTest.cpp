// The output panel driven like a user: real widgets, mouse clicks, keys and
// typed text.
#include <gtest/gtest.h>

#include "ui/panels/PanelTestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/response/Filter.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/NumSpin.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/OutputDlg.h"

namespace {

constexpr int kHighPassRow = COutputDlg::kHighPassRow;
constexpr int kLowPassRow = COutputDlg::kLowPassRow;
constexpr int kSubwoofer = 5;

class OutputPanelTest : public PanelTest<COutputDlg> {
protected:
    void PrepareData() override { data->ResetOutputMap(); }

    void ShowOutput(int output) {
        viewState.panelChannel = output;
        panel->LoadFromModel();
        redraws.clear();
    }
    CKTV_OutData& Out(int i) { return data->Output(i); }
    // Every frame queued until the meter poll: {block, channel, group} each.
    std::vector<std::vector<int>> DrainFrames() {
        std::vector<std::vector<int>> frames;
        for (SendDataPtr frame = data->NextPendingFrame(); !IsMeterPoll(frame); frame = data->NextPendingFrame()) {
            if (!frame || frames.size() > 50) {
                ADD_FAILURE() << "no meter poll";
                break;
            }
            frames.push_back(Address(frame));
        }
        return frames;
    }
};

TEST_F(OutputPanelTest, EveryOutputComesBackWithItsOwnRow) {
    EXPECT_EQ(List().GetSelectedRow(), 0);
    EXPECT_EQ(Cell(0, CEqListView::COL_NAME), "EQ 1");
    ShowOutput(2);
    ClickRow(3);
    EXPECT_EQ(redraws, std::vector<int>{3});
    ShowOutput(0);
    EXPECT_EQ(List().GetSelectedRow(), 0);
    EXPECT_EQ(Editor().Row(), 0);
    ShowOutput(2);
    EXPECT_EQ(List().GetSelectedRow(), 3);
    EXPECT_EQ(Editor().Row(), 3);
    EXPECT_EQ(viewState.outputEqRow[2], 3);

    // A stray output number or stored row shows the nearest, never reads outside
    // the tables.
    viewState.outputEqRow[4] = 99;
    ShowOutput(-7);
    EXPECT_EQ(panel->Output(), &Out(0));
    ShowOutput(4);
    EXPECT_EQ(Editor().Row(), kLowPassRow);
}

TEST_F(OutputPanelTest, SubwooferSwapsEffectMixForReduction) {
    for (int output : {kSubwoofer, 1}) {
        SCOPED_TRACE(output);
        ShowOutput(output);
        const bool sub = output == kSubwoofer;
        EXPECT_EQ(Shown(panel->MixLabel(2)), !sub);
        EXPECT_EQ(Shown(panel->MixEdit(2)), !sub);
        EXPECT_EQ(Shown(panel->MixSwitch(2)), !sub);
        EXPECT_EQ(Shown(panel->ReduceEdit()), sub);
        EXPECT_EQ(Shown(panel->ReduceThresholdSpin()), sub);
        EXPECT_TRUE(Shown(panel->MixEdit(1)));
    }
}

TEST_F(OutputPanelTest, SubwooferCrossoverFadersEndAtItsCeilings) {
    ShowOutput(kSubwoofer);
    struct Case {
        int row;
        int faderEnd;
        int hz;
    } const cases[] = {{kHighPassRow, 55, 100}, {kLowPassRow, 111, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ClickRow(c.row);
        Keys(Editor().FrequencyFader(), Qt::Key_End);
        EXPECT_EQ(Editor().FrequencyFader()->GetPos(), c.faderEnd);
        EXPECT_EQ(Editor().FrequencyEdit()->text(), QString::number(c.hz));
        EXPECT_EQ(Cell(c.row, CEqListView::COL_FREQ), QString::number(c.hz) + "Hz");
    }
    EXPECT_EQ(Out(kSubwoofer).HighPass().GetFrequency(), 100);
    EXPECT_EQ(Out(kSubwoofer).LowPass().GetFrequency(), 500);
    EXPECT_TRUE(Editor().ResetButton()->isChecked()); // 500 Hz is where its low-pass parks

    // The high-pass field takes 20..100 Hz only.
    ClickRow(kHighPassRow);
    Type(Editor().FrequencyEdit(), "60");
    EXPECT_EQ(Out(kSubwoofer).HighPass().GetFrequency(), 60);
    Type(Editor().FrequencyEdit(), "150");
    EXPECT_EQ(Out(kSubwoofer).HighPass().GetFrequency(), 100);
    EXPECT_EQ(Editor().FrequencyEdit()->GetRangeMax(), 100);
}

TEST_F(OutputPanelTest, HighPassMovedAboveLowPassStopsThere) {
    ClickRow(kLowPassRow);
    Type(Editor().FrequencyEdit(), "5000");
    ClickRow(kHighPassRow);
    Keys(Editor().FrequencyFader(), Qt::Key_End);
    EXPECT_EQ(Out(0).HighPass().GetFrequency(), 5000);
    EXPECT_EQ(Out(0).LowPass().GetFrequency(), 5000);
    // The crossovers do not move the fader themselves: the panel puts it back.
    EXPECT_EQ(Editor().FrequencyFader()->GetPos(), CBitmapSlider::FrequencyToPosition(5000));
    EXPECT_EQ(Editor().FrequencyEdit()->text(), "5000");
}

TEST_F(OutputPanelTest, CrossoverRowsUseThePlainScaleWhateverWasShownBefore) {
    // A shelf row leaves its snap on the fader; the crossover row must not read
    // 2000 Hz at 159.
    ClickRow(1);
    Choose(Editor().TypeCombo(), FILTER_LOW_SHELF);
    ClickRow(kHighPassRow);
    EXPECT_EQ(Editor().FrequencyFader()->GetSnapMode(), 0);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMax(), 240);
}

TEST_F(OutputPanelTest, FamilyAndSlopeChangeOnlyTheirRow) {
    ClickRow(kHighPassRow);
    Choose(Editor().FamilyCombo(), FAMILY_BESSEL);
    Choose(Editor().SlopeCombo(), SLOPE_48);
    EXPECT_EQ(Out(0).HighPass().GetFamily(), FAMILY_BESSEL);
    EXPECT_EQ(Out(0).HighPass().GetSlope(), SLOPE_48);
    EXPECT_EQ(Out(0).LowPass().GetFamily(), FAMILY_LINKWITZ_RILEY);
    EXPECT_EQ(Out(0).LowPass().GetSlope(), SLOPE_12);
    EXPECT_EQ(Cell(kHighPassRow, CEqListView::COL_TYPE), "Bessel");
    EXPECT_EQ(Cell(kHighPassRow, CEqListView::COL_Q), "48dB/Oct");
    EXPECT_EQ(Editor().SlopeCombo()->count(), 4);
    ASSERT_FALSE(redraws.empty());
    EXPECT_EQ(std::count(redraws.begin(), redraws.end(), kHighPassRow), static_cast<long>(redraws.size()));
}

TEST_F(OutputPanelTest, TypeChangeSetsRangesAndControlsOfTheNewType) {
    ClickRow(2);
    Type(Editor().FrequencyEdit(), "5000");
    Choose(Editor().TypeCombo(), FILTER_LOW_SHELF);
    EXPECT_EQ(Out(0).Band(2).GetFrequency(), 2000);
    EXPECT_EQ(Cell(2, CEqListView::COL_FREQ), "2000Hz");
    EXPECT_EQ(Cell(2, CEqListView::COL_TYPE), QString::fromStdString(Out(0).Band(2).TypeText()));
    EXPECT_EQ(Cell(2, CEqListView::COL_Q), "6dB/Oct");
    EXPECT_EQ(Editor().FrequencyEdit()->GetRangeMin(), 20);
    EXPECT_EQ(Editor().FrequencyEdit()->GetRangeMax(), 2000);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMin(), 0);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMax(), 159);
    EXPECT_TRUE(Shown(Editor().ShelfSlopeCombo()));
    EXPECT_FALSE(Shown(Editor().QEdit()));
    EXPECT_FALSE(Shown(Editor().QFader()));

    // A high shelf ends at position 239 right after the change, 240 when its row
    // is shown again.
    Choose(Editor().TypeCombo(), FILTER_HIGH_SHELF);
    EXPECT_EQ(Editor().FrequencyEdit()->GetRangeMin(), 2000);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMin(), 159);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMax(), 239);
    ClickRow(2);
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMax(), 240);
    Keys(Editor().FrequencyFader(), Qt::Key_Home);
    EXPECT_EQ(Out(0).Band(2).GetFrequency(), 2000);

    Choose(Editor().TypeCombo(), FILTER_PEQ);
    EXPECT_TRUE(Shown(Editor().QEdit()));
    EXPECT_FALSE(Shown(Editor().ShelfSlopeCombo()));
    EXPECT_EQ(Editor().FrequencyFader()->GetRangeMax(), 240);
}

TEST_F(OutputPanelTest, LevelRedrawsTheWholeGraphDelayDoesNot) {
    Keys(panel->LevelFader(), Qt::Key_Down);
    EXPECT_EQ(Out(0).GetGain(), 65);
    EXPECT_EQ(panel->LevelEdit()->text(), "5.0dB");
    EXPECT_EQ(redraws, std::vector<int>{-1});
    Type(panel->LevelEdit(), "-60");
    EXPECT_EQ(Out(0).GetGain(), 0);
    EXPECT_TRUE(Out(0).IsMuted());
    EXPECT_EQ(panel->LevelFader()->GetPos(), 0);

    redraws.clear();
    Type(panel->DelayEdit(), "12");
    Keys(panel->DelayFader(), Qt::Key_End);
    EXPECT_EQ(Out(0).GetDelay(), 150);
    EXPECT_EQ(panel->DelayEdit()->text(), "60.0ms");
    EXPECT_TRUE(redraws.empty());
}

TEST_F(OutputPanelTest, FieldsShowTheEndsOfTheirScales) {
    struct Case {
        const char* name;
        std::function<void(int)> set;
        std::function<CNumEdit*()> field;
        int code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"level", [&](int v) { Out(0).SetGain(v); }, [&] { return panel->LevelEdit(); }, 0, "-60.0dB"},
        {"level", [&](int v) { Out(0).SetGain(v); }, [&] { return panel->LevelEdit(); }, 66, "6.0dB"},
        {"delay", [&](int v) { Out(0).SetDelay(v); }, [&] { return panel->DelayEdit(); }, 99, "9.9ms"},
        {"delay", [&](int v) { Out(0).SetDelay(v); }, [&] { return panel->DelayEdit(); }, 150, "60.0ms"},
        {"threshold", [&](int v) { Out(0).SetLimitThreshold(v); }, [&] { return panel->LimitThresholdEdit(); }, 0,
         "-30.0dBu"},
        {"threshold", [&](int v) { Out(0).SetLimitThreshold(v); }, [&] { return panel->LimitThresholdEdit(); }, 500,
         "20.0dBu"},
        {"mix", [&](int v) { Out(0).SetMicMix(v); }, [&] { return panel->MixEdit(0); }, 80, "80%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(c.code);
        panel->LoadFromModel();
        EXPECT_EQ(c.field()->text(), c.text);
    }
}

TEST_F(OutputPanelTest, MixSwitchesKeepTheLevelAndFollowTheOutputShown) {
    Type(panel->MixEdit(1), "55");
    Click(panel->MixSwitch(1));
    EXPECT_TRUE(Out(0).IsMusicMixOff());
    EXPECT_EQ(Out(0).GetMusicMix(), 55);
    EXPECT_FALSE(panel->MixEdit(1)->isEnabled());

    ShowOutput(3);
    EXPECT_TRUE(panel->MixSwitch(1)->isChecked());
    EXPECT_TRUE(panel->MixEdit(1)->isEnabled());
    ShowOutput(0);
    EXPECT_FALSE(panel->MixSwitch(1)->isChecked());
    Click(panel->MixSwitch(1));
    EXPECT_FALSE(Out(0).IsMusicMixOff());
    EXPECT_EQ(panel->MixEdit(1)->text(), "55%");
}

TEST_F(OutputPanelTest, PolarityButtonAndComboFollowTheModel) {
    Click(panel->PolarityButton());
    EXPECT_EQ(Out(0).GetPolarity(), 1);
    EXPECT_EQ(panel->PolarityCombo()->currentIndex(), 1);
    Choose(panel->PolarityCombo(), 0);
    EXPECT_EQ(Out(0).GetPolarity(), 0);
    EXPECT_FALSE(panel->PolarityButton()->IsOn());
}

TEST_F(OutputPanelTest, ForeignValuesShowSafelyAndSendNothing) {
    CRecordingNotifier notifier;
    std::uint8_t* block = image.Live().out[kSubwoofer];
    block[OutOff::GAIN] = 200;
    Wr16(block + OutOff::MIC_REDUCE, 200);
    block[OutOff::REDUCE_THRESHOLD] = 255;
    block[OutOff::LIMIT_RELEASE] = 9;
    block[OutOff::POLARITY] = 7;
    linkState.linked = 1;
    data->LoadFromRecord(image.Live(), 0);
    ShowOutput(kSubwoofer);

    // The reduction fields refuse codes above 80 with the spin's message (see below).
    EXPECT_EQ(notifier.messages, (std::vector<std::string>{"Set Pos Error!", "Set Pos Error!"}));
    EXPECT_EQ(panel->LevelEdit()->text(), "6.0dB");
    EXPECT_EQ(panel->LimitReleaseCombo()->currentIndex(), -1);
    EXPECT_EQ(panel->PolarityCombo()->currentIndex(), -1);
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

TEST_F(OutputPanelTest, LinkedEditsQueueTheirGroup) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        int group;
        int byteIndex; // a payload byte that carries the edit, -1 for none
        int byteValue;
    };
    const std::vector<Case> cases = {
        {"level", [&] { Type(panel->LevelEdit(), "-10"); }, 9, 2, 50},
        {"delay", [&] { Keys(panel->DelayFader(), Qt::Key_Up); }, 9, 4, 1},
        {"polarity", [&] { Choose(panel->PolarityCombo(), 1); }, 9, 1, 1},
        {"music mix", [&] { Type(panel->MixEdit(1), "40"); }, 11, 1, 40},
        {"mix switch", [&] { Click(panel->MixSwitch(0)); }, 11, -1, 0},
        {"limiter threshold", [&] { Type(panel->LimitThresholdEdit(), "0"); }, 13, 0, 300 & 0xFF},
        {"attack", [&] { Type(panel->LimitAttackEdit(), "1"); }, 13, -1, 0},
        {"release", [&] { Choose(panel->LimitReleaseCombo(), 2); }, 13, 3, 2},
        {"band gain",
         [&] {
             ClickRow(6);
             Type(Editor().GainEdit(), "3.0");
         },
         6, -1, 0},
        {"band type", [&] { Choose(Editor().TypeCombo(), FILTER_HIGH_SHELF); }, 6, -1, 0},
        {"crossover slope",
         [&] {
             ClickRow(kLowPassRow);
             Choose(Editor().SlopeCombo(), SLOPE_24);
         },
         10, -1, 0},
    };
    linkState.linked = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        const SendDataPtr frame = data->NextPendingFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->data[FrameOff::COMMAND], CMD_WRITE);
        EXPECT_EQ(Address(frame), (std::vector<int>{BLOCK_OUTPUT, 0, c.group}));
        if (c.byteIndex >= 0) {
            EXPECT_EQ(PayloadByte(frame, c.byteIndex), c.byteValue);
        }
        EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
    }

    // The subwoofer's reduction fields, typed and stepped.
    ShowOutput(kSubwoofer);
    Type(panel->ReduceThresholdEdit(), "-70");
    EXPECT_EQ(Out(kSubwoofer).GetReduceThreshold(), 10);
    EXPECT_EQ(DrainFrames(), (std::vector<std::vector<int>>{{BLOCK_OUTPUT, kSubwoofer, 9}}));
    Keys(panel->ReduceSpin(), Qt::Key_Down);
    EXPECT_EQ(Out(kSubwoofer).GetMicReduce(), 73);
    EXPECT_EQ(DrainFrames(), (std::vector<std::vector<int>>{{BLOCK_OUTPUT, kSubwoofer, 9}}));
}

TEST_F(OutputPanelTest, UnlinkedEditsChangeModelAndGraphButSendNothing) {
    data->OutputLinkGroup()[1] = 0;
    Type(panel->LevelEdit(), "-3");
    Type(panel->MixEdit(0), "20");
    ClickRow(4);
    Type(Editor().GainEdit(), "-6.0");
    ClickRow(kHighPassRow);
    Type(Editor().FrequencyEdit(), "80");

    EXPECT_EQ(Out(0).GetGain(), 57);
    EXPECT_EQ(Out(1).GetMicMix(),
              20); // the output object copies it to its linked output
    EXPECT_DOUBLE_EQ(Out(1).Band(4).GetGain(), -6.0);
    EXPECT_EQ(Out(1).HighPass().GetFrequency(), 80);
    EXPECT_EQ(redraws, (std::vector<int>{-1, 4, 4, kHighPassRow, kHighPassRow}));

    linkState.linked = 1;
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

// Band edits go to every linked output; crossover edits only among outputs
// 0..4.
TEST_F(OutputPanelTest, BandAndCrossoverEditsReachTheLinkedOutputs) {
    struct Case {
        const char* name;
        int shown;
        std::function<void()> edit;
        std::function<bool(int output)> changed; // whether the edit shows on an output
        std::vector<std::vector<int>> frames;    // with outputs {0, 1} and {4, 5} linked
    };
    const std::vector<Case> cases = {
        {"band gain",
         0,
         [&] {
             ClickRow(3);
             Type(Editor().GainEdit(), "4.5");
         },
         [&](int j) { return Out(j).Band(3).GetGain() == 4.5; },
         {{BLOCK_OUTPUT, 0, 3}, {BLOCK_OUTPUT, 1, 3}}},
        {"bandwidth",
         0,
         [&] {
             ClickRow(2);
             Type(Editor().QEdit(), "1.00");
         },
         [&](int j) { return Out(j).Band(2).GetBandwidthIndex() == 95; },
         {{BLOCK_OUTPUT, 0, 2}, {BLOCK_OUTPUT, 1, 2}}},
        {"bypass",
         1,
         [&] {
             ClickRow(0);
             Type(Editor().GainEdit(), "2.0");
             Click(Editor().BypassButton());
         },
         [&](int j) { return Out(j).Band(0).IsOff() && Out(j).Band(0).GetGain() == 2.0; },
         {{BLOCK_OUTPUT, 0, 0}, {BLOCK_OUTPUT, 1, 0}}},
        {"shelf slope",
         5,
         [&] {
             ClickRow(1);
             Choose(Editor().TypeCombo(), FILTER_LOW_SHELF);
             Choose(Editor().ShelfSlopeCombo(), 1);
         },
         [&](int j) { return Out(j).Band(1).GetType() == FILTER_LOW_SHELF && Out(j).Band(1).GetSlope() == 1; },
         {{BLOCK_OUTPUT, 4, 1}, {BLOCK_OUTPUT, 5, 1}}},
        {"high-pass frequency",
         0,
         [&] {
             ClickRow(kHighPassRow);
             Type(Editor().FrequencyEdit(), "90");
         },
         [&](int j) { return Out(j).HighPass().GetFrequency() == 90; },
         {{BLOCK_OUTPUT, 0, 10}, {BLOCK_OUTPUT, 1, 10}}},
        {"low-pass family",
         1,
         [&] {
             ClickRow(kLowPassRow);
             Choose(Editor().FamilyCombo(), FAMILY_BUTTERWORTH);
         },
         [&](int j) { return Out(j).LowPass().GetFamily() == FAMILY_BUTTERWORTH; },
         {{BLOCK_OUTPUT, 0, 10}, {BLOCK_OUTPUT, 1, 10}}},
        {"crossover from output 4",
         4,
         [&] {
             ClickRow(kHighPassRow);
             Type(Editor().FrequencyEdit(), "70");
         },
         [&](int j) { return Out(j).HighPass().GetFrequency() == 70; },
         {{BLOCK_OUTPUT, 4, 10}}},
        {"crossover from the subwoofer",
         5,
         [&] {
             ClickRow(kHighPassRow);
             Choose(Editor().SlopeCombo(), SLOPE_24);
         },
         [&](int j) { return Out(j).HighPass().GetSlope() == SLOPE_24; },
         {{BLOCK_OUTPUT, 5, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        data->OutputLinkGroup()[1] = 0;
        data->OutputLinkGroup()[5] = 4;
        linkState.linked = 1;
        ShowOutput(c.shown);
        c.edit();
        std::vector<int> changed;
        for (int j = 0; j < OUTPUT_COUNT; ++j)
            if (c.changed(j)) changed.push_back(j);
        std::vector<int> expected;
        for (const auto& frame : c.frames) expected.push_back(frame[1]);
        EXPECT_EQ(changed, expected);
        EXPECT_EQ(DrainFrames(), c.frames);
    }
}

TEST_F(OutputPanelTest, ResetParksOnlyByTickingAndReachesLinkedLowPasses) {
    data->OutputLinkGroup()[2] = 0;
    ClickRow(kLowPassRow);
    QAbstractButton* reset = Editor().ResetButton();
    ASSERT_TRUE(reset->isChecked());
    Click(reset); // a ticked "Reset" cannot be unticked
    EXPECT_TRUE(reset->isChecked());
    EXPECT_EQ(Out(0).LowPass().GetFrequency(), 20000);

    Type(Editor().FrequencyEdit(), "8000");
    EXPECT_FALSE(reset->isChecked());
    EXPECT_EQ(Out(2).LowPass().GetFrequency(), 8000);
    EXPECT_FALSE(Out(2).LowPass().IsCrossoverOff());
    EXPECT_NE(Out(1).LowPass().GetFrequency(), 8000);
    Click(reset);
    EXPECT_TRUE(reset->isChecked());
    EXPECT_EQ(Editor().FrequencyEdit()->text(), "20000");
    EXPECT_EQ(Cell(kLowPassRow, CEqListView::COL_FREQ), "20000Hz");
    EXPECT_EQ(Out(2).LowPass().GetFrequency(), 20000);
    EXPECT_TRUE(Out(2).LowPass().IsCrossoverOff());
}

TEST_F(OutputPanelTest, GraphDragIsCopiedToLinkedOutputs) {
    data->OutputLinkGroup()[3] = 0;
    ShowOutput(0);
    const int unlinkedHz = Out(1).Band(5).GetFrequency();
    ASSERT_NE(unlinkedHz, 3150);
    // As a drag on the graph leaves the band of the shown output.
    Out(0).Band(5).SetFrequency(3150, true);
    Out(0).Band(5).SetGainIndex(360);
    Out(0).Band(5).SetBandwidthIndex(120);
    panel->SelectRow(5);
    EXPECT_EQ(Out(3).Band(5).GetFrequency(), 3150);
    EXPECT_EQ(Out(3).Band(5).GetGainIndex(), 360);
    EXPECT_EQ(Out(3).Band(5).GetBandwidthIndex(), 120);
    EXPECT_EQ(Out(1).Band(5).GetFrequency(), unlinkedHz);
    EXPECT_EQ(viewState.outputEqRow[0], 5);
    EXPECT_EQ(List().GetSelectedRow(), 5);
    EXPECT_EQ(Cell(5, CEqListView::COL_GAIN), "6.0dB");
    EXPECT_EQ(Editor().GainEdit()->text(), "6.0");
    EXPECT_EQ(redraws, (std::vector<int>{-1, 5}));

    redraws.clear();
    Out(0).HighPass().SetFrequency(120, true);
    panel->SelectRow(kHighPassRow);
    EXPECT_EQ(Out(3).HighPass().GetFrequency(), 120);
    EXPECT_EQ(Editor().FrequencyEdit()->text(), "120");
    EXPECT_EQ(redraws, std::vector<int>{kHighPassRow});

    for (int stranger : {-1, 9, 0x464}) {
        panel->SelectRow(stranger);
        EXPECT_EQ(Editor().Row(), kHighPassRow);
        EXPECT_EQ(viewState.outputEqRow[0], kHighPassRow);
    }
}

TEST_F(OutputPanelTest, TheLimitersAttackIsSpeltRight) {
    QStringList labels;
    for (const CFontStatic* label : panel->findChildren<CFontStatic*>()) labels << label->GetText();
    EXPECT_TRUE(labels.contains(QStringLiteral("Attack"))) << labels.join(QLatin1Char('|')).toStdString();
}

TEST_F(OutputPanelTest, LanguageSwitchKeepsEverySelection) {
    Out(kSubwoofer).SetMicReduce(80);
    ShowOutput(kSubwoofer);
    ASSERT_EQ(panel->ReduceEdit()->text(), "OFF");
    Choose(panel->LimitReleaseCombo(), 4);
    ClickRow(kLowPassRow);
    Choose(Editor().FamilyCombo(), FAMILY_BESSEL);
    linkState.linked = 1;

    g_bChinese = 1;
    panel->ApplyLanguage();

    EXPECT_EQ(panel->LimitReleaseCombo()->currentText(), "Atk x 16");
    EXPECT_EQ(panel->PolarityCombo()->currentText(), "正相");
    EXPECT_EQ(Editor().ResetButton()->text(), "重设");
    EXPECT_EQ(Editor().FamilyCombo()->currentText(), "贝塞尔");
    EXPECT_EQ(Editor().Row(), kLowPassRow);
    EXPECT_EQ(List().GetSelectedRow(), kLowPassRow);
    EXPECT_EQ(Cell(kLowPassRow, CEqListView::COL_NAME), "低通");
    EXPECT_EQ(Cell(6, CEqListView::COL_NAME), "均衡 7");
    EXPECT_EQ(List().GetItemCount(), 9);
    EXPECT_EQ(List().LookOfCell(kHighPassRow, CEqListView::COL_FREQ).text, CEqListView::kCrossoverText);
    EXPECT_EQ(panel->MixLabel(0)->GetText(), "话筒");
    EXPECT_EQ(panel->MixSwitch(1)->text(), "音乐增益");
    EXPECT_EQ(panel->ReduceEdit()->text(), "关闭");
    EXPECT_TRUE(IsMeterPoll(data->NextPendingFrame()));
}

} // namespace

namespace {

TEST_F(OutputPanelTest, StoredReductionsOutsideTheRangeAreRefusedWithAMessage) {
    CRecordingNotifier notifier;
    Out(kSubwoofer).SetMicReduce(30);
    Out(kSubwoofer).SetReduceThreshold(40);
    ShowOutput(kSubwoofer);
    const QString reduce = panel->ReduceEdit()->text();
    const QString threshold = panel->ReduceThresholdEdit()->text();
    ASSERT_TRUE(notifier.messages.empty());
    // Foreign data: codes above 80.
    Out(kSubwoofer).SetMicReduce(81);
    Out(kSubwoofer).SetReduceThreshold(200);
    ShowOutput(kSubwoofer);
    EXPECT_EQ(notifier.messages, (std::vector<std::string>{"Set Pos Error!", "Set Pos Error!"}));
    EXPECT_EQ(panel->ReduceEdit()->text(), reduce);
    EXPECT_EQ(panel->ReduceThresholdEdit()->text(), threshold);
}

TEST_F(OutputPanelTest, FieldsTakeAsManyTypedCharactersAsTheirLimit) {
    struct Case {
        const char* name;
        CNumEdit* edit;
        int limit;
    };
    const Case cases[] = {{"level", panel->LevelEdit(), 6},
                          {"reduction", panel->ReduceEdit(), 6},
                          {"reduction threshold", panel->ReduceThresholdEdit(), 6},
                          {"microphone mix", panel->MixEdit(0), 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit->clear();
        QTest::keyClicks(c.edit, "1234567890");
        EXPECT_EQ(c.edit->text(), QString("1234567890").left(c.limit));
    }
}

} // namespace
