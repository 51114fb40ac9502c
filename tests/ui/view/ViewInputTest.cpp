// The main view under a real mouse and keyboard: one click focuses any field, typed values
// stay, Enter commits and keeps the field, spin arrows step from what the field shows, and an
// EQ list's highlight ends when the user clicks elsewhere. Every press here goes through the
// window system (QTest), so the view's application-wide filter sees it as a user's click.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "core/channels/KTV_Data.h"
#include "core/response/Filter.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/NumSpin.h"
#include "ui/controls/XPButton.h"
#include "ui/graph/FStatic.h"
#include "ui/panels/BandEditor.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/MICDlg.h"
#include "ui/panels/OutputDlg.h"
#include "ui/view/EffectQuickList.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class ViewInputTest : public ShownViewTest {
protected:
    static void Click(QWidget* widget, QPoint at = {}) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.isNull() ? widget->rect().center() : at);
        Pump();
    }
    // What a user does: one click into the field, select what it shows, type, Enter.
    static void ClickAndType(CNumEdit* field, const QString& text) {
        Click(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        Pump();
    }
    void ShowChannel(int channel) { Click(view->ChannelButton(channel)); }
    CMICDlg* Mic() const { return view->PanelHost()->findChild<CMICDlg*>(); }
    COutputDlg* Output() const { return view->PanelHost()->findChild<COutputDlg*>(); }
    static void ClickSpin(CNumSpin* spin, bool up) {
        Click(spin, QPoint(spin->width() / 2, up ? 2 : spin->height() - 2));
    }
};

TEST_F(ViewInputTest, OneClickFocusesAFieldAndEnterKeepsItWithTheCaretAtTheStart) {
    struct Case {
        const char* name;
        int channel; // channel shown first
        std::function<CNumEdit*()> field;
        const char* typed;
        const char* shown; // after Enter
    };
    const Case cases[] = {
        {"music master", 1, [&] { return view->MasterField(CVexaView::MASTER_MUSIC); }, "-20", "-20.0dB"},
        {"mic master", 1, [&] { return view->MasterField(CVexaView::MASTER_MIC); }, "-30", "-30.0dB"},
        {"effect master", 1, [&] { return view->MasterField(CVexaView::MASTER_EFFECT); }, "40", "40%"},
        {"quick list", 1, [&] { return view->EffectList()->Field(); }, "5", nullptr},
        {"mic noise gate", 0, [&] { return Mic()->NoiseGateEdit(); }, "-50", "-50.0dBu"},
        {"mic delay", 0, [&] { return Mic()->DelayEdit(); }, "5", "5.0ms"},
        {"mic band frequency", 0, [&] { return Mic()->Editor()->FrequencyEdit(); }, "1000", "1000"},
        {"output level", 3, [&] { return Output()->LevelEdit(); }, "-10", "-10.0dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowChannel(c.channel);
        CNumEdit* field = c.field();
        ASSERT_TRUE(field->isVisible());
        Click(field);
        EXPECT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        Pump();
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->cursorPosition(), 0);
        EXPECT_FALSE(field->IsModified());
        if (c.shown) {
            EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        }
    }
    EXPECT_EQ(data->Music(0).GetVolume(), 60);
}

TEST_F(ViewInputTest, AClickElsewhereCommitsTheFieldBeingTyped) {
    CNumEdit* music = view->MasterField(CVexaView::MASTER_MUSIC);
    Click(music);
    QTest::keyClick(music, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(music, QStringLiteral("-20"));
    // A press on the view's background (nothing there takes a click) still commits.
    Click(view.get(), QPoint(2, 2));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(data->Music(0).GetVolume(), 60);
}

TEST_F(ViewInputTest, SpinArrowsStepFromTheValueShown) {
    ShowChannel(0);
    CMICDlg* mic = Mic();
    struct Case {
        const char* name;
        CNumEdit* edit;
        CNumSpin* spin;
        const char* typed;
        const char* afterUp;
        std::function<int()> model;
        int expected;
    };
    const Case cases[] = {
        {"noise gate", mic->NoiseGateEdit(), mic->NoiseGateSpin(), "-50", "-49.0dBu",
         [&] { return data->Mic(0).GetNoiseGate(); }, 71},
        {"delay", mic->DelayEdit(), mic->DelaySpin(), "5", "5.1ms", [&] { return data->Mic(0).GetDelay(); }, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Move the spin's own idea of the value first, then type something far from it.
        ClickSpin(c.spin, false);
        ClickAndType(c.edit, QString::fromLatin1(c.typed));
        ClickSpin(c.spin, true);
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.afterUp));
        EXPECT_EQ(c.model(), c.expected);
    }
}

TEST_F(ViewInputTest, EqListHighlightEndsWhenTheUserClicksElsewhere) {
    ShowChannel(0);
    CEqListView* list = Mic()->List();
    QTableWidgetItem* cell = list->item(2, 0);
    Click(list->viewport(), list->visualItemRect(cell).center());
    EXPECT_TRUE(list->hasFocus());
    EXPECT_TRUE(list->GetFocusFlag());
    Click(view->MasterField(CVexaView::MASTER_MIC));
    EXPECT_FALSE(list->GetFocusFlag());
}

} // namespace

namespace {

TEST_F(ViewInputTest, EachUserActionIsOneUndoStep) {
    CKTV_Data& model = *data;
    const int volume = model.Music(0).GetVolume();
    CBitmapSlider* fader = view->MasterFader(CVexaView::MASTER_MUSIC);
    // A drag, press to release, however many moves: one step.
    const int x = (10 + fader->width() - 2) / 2; // the middle of the channel, past its left margin
    const int y = fader->PixelOfPosition(fader->GetPos());
    SendMouse(*fader, QEvent::MouseButtonPress, {x, y});
    for (int dy = 4; dy <= 20; dy += 4) SendMouse(*fader, QEvent::MouseMove, {x, y + dy});
    SendMouse(*fader, QEvent::MouseButtonRelease, {x, y + 20});
    Pump();
    const int dragged = model.Music(0).GetVolume();
    ASSERT_NE(dragged, volume);
    // A typed entry: another step.
    ClickAndType(view->MasterField(CVexaView::MASTER_MIC), QStringLiteral("-40"));
    ASSERT_TRUE(WaitFor([&] { return view->UndoStack().count() == 2; }));
    EXPECT_EQ(view->UndoText(), QString::fromUtf8("撤销 话筒 设置"));

    // Ctrl+Z from inside a field undoes the parameters, not the field's text.
    QTest::keyClick(view->MasterField(CVexaView::MASTER_MIC), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view->MasterField(CVexaView::MASTER_MIC)->text(), QStringLiteral("-30.0dB"));
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model.Music(0).GetVolume(), volume);
    EXPECT_EQ(fader->GetPos(), view->MasterFader(CVexaView::MASTER_MUSIC)->GetPos());
    EXPECT_FALSE(view->UndoStack().canUndo());
    // Both redo keys.
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(model.Music(0).GetVolume(), dragged);
    QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(view->MasterField(CVexaView::MASTER_MIC)->text(), QStringLiteral("-40.0dB"));

    // The graph's menu names the step; in English too.
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    QMenu* menu = view->BuildGraphMenu(view.get());
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Undo Mic settings"));
    EXPECT_FALSE(menu->actions().at(1)->isEnabled());
    menu->actions().at(0)->trigger();
    EXPECT_EQ(view->MasterField(CVexaView::MASTER_MIC)->text(), QStringLiteral("-30.0dB"));
    delete menu;
}

} // namespace

namespace {

TEST_F(ViewInputTest, AWheelBurstOverABandIsOneStepAndArrowsMoveTheBand) {
    ShowChannel(0);
    CFStatic* graph = view->Graph();
    CFilter& band = data->Mic().Band(2);
    const QPoint handle(band.HandleRect().CenterX(), band.HandleRect().CenterY());
    SendMouse(*graph, QEvent::MouseMove, handle, Qt::NoButton);
    SendMouse(*graph, QEvent::MouseMove, handle, Qt::NoButton);
    const int bandwidth = band.GetBandwidthIndex();
    for (int i = 0; i < 3; ++i) SendWheel(*graph, 120);
    EXPECT_EQ(band.GetBandwidthIndex(), bandwidth + 3);
    ASSERT_TRUE(WaitFor([&] { return view->UndoStack().count() == 1; }));
    EXPECT_EQ(view->UndoText(), QString::fromUtf8("撤销 话筒 均衡 3"));
    // The panel shows the change the graph reported.
    ASSERT_TRUE(WaitFor([&] {
        return Mic()->List()->GetItemText(2, CEqListView::COL_Q) == QString::fromStdString(band.BandwidthText());
    }));

    // A click on the graph gives it the keys; Up raises the panel's band by 0.1 dB.
    Mic()->SelectRow(2);
    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, QPoint(graph->width() - 5, graph->height() - 5));
    const int gain = band.GetGainIndex();
    QTest::keyClick(graph, Qt::Key_Up);
    QTest::keyClick(graph, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(band.GetGainIndex(), gain + 11);
    // Each key press is a step of its own.
    view->Undo();
    EXPECT_EQ(band.GetGainIndex(), gain + 1);
    view->Undo();
    EXPECT_EQ(band.GetGainIndex(), gain);
}

} // namespace
