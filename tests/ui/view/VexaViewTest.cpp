// The main view without a processor: start state, channels, language, master volumes and their
// ceilings, curve switches, mutes, meters, the effect quick list and the output links.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/LevelMeter.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/graph/FStatic.h"
#include "ui/panels/MICDlg.h"
#include "ui/view/EffectQuickList.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class VexaViewTest : public ShownViewTest {
protected:
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Types text into a field as the user does and ends with Enter.
    void Type(CNumEdit* field, const char* text) {
        Click(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
        Pump();
    }

    // Drags a vertical fader's thumb to its top end.
    void DragToTop(CBitmapSlider* fader) {
        const int x = (10 + fader->width() - 2) / 2;
        const int y = fader->PixelOfPosition(fader->GetPos());
        SendMouse(*fader, QEvent::MouseButtonPress, {x, y});
        SendMouse(*fader, QEvent::MouseMove, {x, 0});
        SendMouse(*fader, QEvent::MouseButtonRelease, {x, 0});
        Pump();
    }

    CMICDlg* MicPanel() const { return view->PanelHost()->findChild<CMICDlg*>(); }
};

TEST_F(VexaViewTest, QtsOwnDialogsSpeakTheEditorsLanguageAndSwitchWithIt) {
    // Standard buttons as every message box, file and print dialog shows them.
    auto buttons = [] {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    ASSERT_EQ(g_bChinese, 1);
    EXPECT_EQ(buttons(), QString::fromUtf8("取消"));
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    EXPECT_EQ(buttons(), QStringLiteral("Cancel"));
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    EXPECT_EQ(buttons(), QString::fromUtf8("取消"));
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
}

// Rows of an image that hold ink: pixels at least 50 grey levels from the background the
// function gives for (x, y). {-1, -1} when there is none.
template <typename Background>
std::pair<int, int> InkRows(const QImage& image, const QRect& area, Background background) {
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(background(x, y))) >= 50) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

TEST_F(VexaViewTest, ListTitlesAreDrawnWholeInBothLanguages) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(g_bChinese ? "Chinese" : "English");
        auto* list = view->VisiblePanel()->findChild<CListCtrlCl*>();
        ASSERT_NE(list, nullptr);
        CHeaderCtrlCl* header = list->Header();
        const QImage rendered = Render(*header);
        const QFont font = header->TitleFont();
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            const QString title = header->Titles().value(c);
            SCOPED_TRACE(title.toStdString());
            const QRect section(header->sectionViewportPosition(c) + 1, 0, header->sectionSize(c) - 1,
                                header->height());
            const auto drawn =
                InkRows(rendered, section, [&](int, int y) { return header->GradientRowColour(y).rgb(); });
            // The same title on an unbounded white page.
            QImage page(section.width() + 40, 100, QImage::Format_RGB32);
            page.fill(Qt::white);
            {
                QPainter painter(&page);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(QRect(20, 20, section.width(), 60), Qt::AlignHCenter | Qt::AlignVCenter, title);
            }
            const auto whole = InkRows(page, page.rect(), [](int, int) { return qRgb(255, 255, 255); });
            ASSERT_GE(whole.first, 0);
            ASSERT_GE(drawn.first, 0);
            // Nothing cut at the top or the bottom: the ink keeps clear of both edges and is as
            // tall as the whole title.
            EXPECT_GE(drawn.first, 1);
            EXPECT_LE(drawn.second, header->height() - 2);
            EXPECT_NEAR(drawn.second - drawn.first, whole.second - whole.first, 1);
        }
        QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    }
}

TEST_F(VexaViewTest, StartsOnTheMusicChannelInChinese) {
    EXPECT_EQ(view->SelectedChannel(), 1);
    EXPECT_EQ(viewState.panel, PANEL_MUSIC);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        EXPECT_EQ(view->ChannelButton(c)->IsSelected(), c == 1) << c;
        EXPECT_TRUE(view->CurveSwitch(c)->IsOn()) << c;
    }
    EXPECT_EQ(view->Graph()->Controller().Mode(), CGraphController::MODE_MUSIC);
    EXPECT_NE(view->VisiblePanel(), nullptr);
    EXPECT_FALSE(MicPanel()->isVisible());

    EXPECT_EQ(view->ChannelButton(0)->CurrentText(), QString::fromUtf8("话筒"));
    EXPECT_EQ(view->LanguageButton()->CurrentText(), QStringLiteral("English"));
    EXPECT_EQ(view->LinkButton()->CurrentText(), QString::fromUtf8("联机"));
    EXPECT_EQ(view->EffectList()->List()->GetItemText(0, 0), QString::fromUtf8("回声电平"));
    EXPECT_FALSE(view->LinkButton()->IsOn());
    // The dialog buttons work from the start; the name field exists but is never shown.
    EXPECT_TRUE(view->ReportButton()->isEnabled());
    EXPECT_TRUE(view->ProgramButton()->isEnabled());
    EXPECT_TRUE(view->DeviceButton()->isEnabled());
    EXPECT_FALSE(view->NameField()->isVisible());
}

TEST_F(VexaViewTest, ChannelButtonsChoosePanelAndGraphChannel) {
    struct Case {
        int channel, panel, panelChannel, mode, channelId;
    };
    const Case cases[] = {
        {0, PANEL_MIC, 0, CGraphController::MODE_MIC, 256},
        {2, PANEL_EFFECT, 0, CGraphController::MODE_EFFECT, 0},
        {3, PANEL_OUTPUT, 0, CGraphController::MODE_OUTPUT, 768},
        {8, PANEL_OUTPUT, 5, CGraphController::MODE_OUTPUT, 773},
        {1, PANEL_MUSIC, 0, CGraphController::MODE_MUSIC, 512},
    };
    for (const Case& c : cases) {
        Click(view->ChannelButton(c.channel));
        EXPECT_EQ(view->SelectedChannel(), c.channel);
        EXPECT_EQ(viewState.panel, c.panel) << c.channel;
        EXPECT_EQ(viewState.panelChannel, c.panelChannel) << c.channel;
        EXPECT_EQ(view->Graph()->Controller().Mode(), c.mode) << c.channel;
        EXPECT_EQ(view->Graph()->Controller().ChannelId(), c.channelId) << c.channel;
        EXPECT_EQ(MicPanel()->isVisible(), c.channel == 0) << c.channel;
        for (int b = 0; b < CHANNEL_COUNT; ++b)
            EXPECT_EQ(view->ChannelButton(b)->IsSelected(), b == c.channel) << c.channel << " button " << b;
    }
}

TEST_F(VexaViewTest, GraphDragReachesTheMicPanelRow) {
    Click(view->ChannelButton(0));
    // The graph's change notification names the band; the panel makes it its current row.
    emit view->Graph()->bandChanged(9, 256);
    EXPECT_EQ(MicPanel()->CurrentRow(), 9);
}

TEST_F(VexaViewTest, LanguageButtonSwitchesEveryText) {
    Click(view->LanguageButton());
    EXPECT_EQ(g_bChinese, 0);
    EXPECT_EQ(view->LanguageButton()->CurrentText(), QString::fromUtf8("中文"));
    EXPECT_EQ(view->ChannelButton(2)->CurrentText(), QStringLiteral("EFFECT"));
    EXPECT_EQ(view->LinkButton()->CurrentText(), QStringLiteral("Link"));
    EXPECT_EQ(view->SectionLabel(CVexaView::MASTER_MUSIC)->GetText(), QStringLiteral("MUSIC"));
    CListCtrlCl* list = view->EffectList()->List();
    EXPECT_EQ(list->GetItemText(8, 0), QStringLiteral("Reverb LoRatio"));
    // The rebuilt list keeps its values and the selected row.
    std::uint8_t effect[EFFECT_BLOCK_SIZE] = {};
    data->Effect().WriteValues(effect);
    const Field& echoDelay = *FieldAt(FieldBlock::Effect, EffectOff::ECHO_DELAY);
    EXPECT_EQ(list->GetItemText(1, 1), QString::fromStdString(echoDelay.text(echoDelay, effect)));
    EXPECT_EQ(list->GetSelectedRow(), viewState.effectRow);

    Click(view->LanguageButton());
    EXPECT_EQ(g_bChinese, 1);
    EXPECT_EQ(view->ChannelButton(2)->CurrentText(), QString::fromUtf8("效果"));
    EXPECT_EQ(list->GetItemText(8, 0), QString::fromUtf8("混响湿度"));
    EXPECT_EQ(list->GetItemCount(), CEffectQuickList::ROW_COUNT);
}

TEST_F(VexaViewTest, MicFaderStopsAtTheCeiling) {
    image.system.maxMicVolume = 80;
    CBitmapSlider* fader = view->MasterFader(CVexaView::MASTER_MIC);
    DragToTop(fader);
    EXPECT_EQ(data->Mic(0).GetVolume(), 80);
    EXPECT_EQ(fader->GetInvertedPos(), 80);
    EXPECT_EQ(view->MasterField(CVexaView::MASTER_MIC)->text(), QStringLiteral("0.0dB"));
}

TEST_F(VexaViewTest, TypedMasterVolumesAreHeldToTheirCeilings) {
    struct Case {
        int section;
        int ceiling;
        const char* typed;
        int stored;
        const char* shown;
    };
    const Case cases[] = {
        {CVexaView::MASTER_MUSIC, 90, "95", 90, "10.0dB"}, // beyond the scale
        {CVexaView::MASTER_MUSIC, 70, "5", 70, "-10.0dB"}, // on the scale, above the ceiling
        {CVexaView::MASTER_MIC, 90, "-20", 60, "-20.0dB"}, // below the ceiling: as typed
        {CVexaView::MASTER_EFFECT, 60, "95", 60, "60%"},
    };
    for (const Case& c : cases) {
        image.system.maxMicVolume = image.system.maxMusicVolume = image.system.maxEffectVolume =
            static_cast<std::uint8_t>(c.ceiling);
        CNumEdit* field = view->MasterField(c.section);
        Type(field, c.typed);
        const int stored = c.section == CVexaView::MASTER_MIC     ? data->Mic(0).GetVolume()
                           : c.section == CVexaView::MASTER_MUSIC ? data->Music(0).GetVolume()
                                                                  : data->Effect().GetEffectVolume();
        EXPECT_EQ(stored, c.stored) << c.typed;
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(view->MasterFader(c.section)->GetInvertedPos(), c.stored) << c.typed;
    }
}

TEST_F(VexaViewTest, CurveSwitchesToggleExceptForTheSelectedChannel) {
    Click(view->CurveSwitch(4));
    EXPECT_EQ(viewState.curveVisible[4], 0);
    EXPECT_FALSE(view->CurveSwitch(4)->IsOn());
    Click(view->CurveSwitch(4));
    EXPECT_EQ(viewState.curveVisible[4], 1);

    // Music is selected: its switch does nothing.
    Click(view->CurveSwitch(1));
    EXPECT_EQ(viewState.curveVisible[1], 1);
    EXPECT_TRUE(view->CurveSwitch(1)->IsOn());

    // A selected channel's switch shows on whatever its flag; leaving it shows the flag again.
    Click(view->CurveSwitch(0));
    EXPECT_EQ(viewState.curveVisible[0], 0);
    Click(view->ChannelButton(0));
    EXPECT_TRUE(view->CurveSwitch(0)->IsOn());
    EXPECT_EQ(viewState.curveVisible[0], 0);
    Click(view->ChannelButton(1));
    EXPECT_FALSE(view->CurveSwitch(0)->IsOn());
}

TEST_F(VexaViewTest, MuteButtonsToggleTheOutputSwitch) {
    linkState.linked = 1;
    data->Output(2).SetSwitch(0);
    data->ClearPending();
    Click(view->MuteButton(2));
    EXPECT_EQ(data->Output(2).GetSwitch(), 1);
    EXPECT_FALSE(view->MuteButton(2)->IsOn());
    EXPECT_TRUE(data->Output(2).IsGroup9Pending());
    Click(view->MuteButton(2));
    EXPECT_EQ(data->Output(2).GetSwitch(), 0);
    EXPECT_TRUE(view->MuteButton(2)->IsOn());
    EXPECT_EQ(data->Output(3).GetSwitch(), 0);
    linkState.linked = 0;
}

TEST_F(VexaViewTest, MetersShowTheOutputLevels) {
    const int levels[OUTPUT_COUNT] = {0, 3, 8, 16, 22, 12};
    for (int i = 0; i < OUTPUT_COUNT; ++i) linkState.meterLevels[4 + i] = levels[i];
    view->Controller().HandleLinkMessage(WM_LINK_METERS, 0, 0);
    // 12 has no meaning: the meter stays as it was (dark since the start).
    const int litBottom[OUTPUT_COUNT] = {0, 1, 1, 0, 1, 0};
    const int litTop[OUTPUT_COUNT] = {0, 0, 0, 1, 1, 0};
    for (int i = 0; i < OUTPUT_COUNT; ++i) {
        EXPECT_EQ(view->Meter(i)->IsLit(0), litBottom[i] != 0) << i;
        EXPECT_EQ(view->Meter(i)->IsLit(7), litTop[i] != 0) << i;
    }
}

TEST_F(VexaViewTest, EffectQuickListEditsTheSelectedParameter) {
    CEffectQuickList* list = view->EffectList();
    QTest::mouseClick(list->List()->viewport(), Qt::LeftButton, {},
                      list->List()->visualRect(list->List()->model()->index(1, 0)).center());
    EXPECT_EQ(viewState.effectRow, 1);
    EXPECT_EQ(list->Label()->GetText(), QString::fromUtf8("回声延时"));
    EXPECT_EQ(list->Fader()->GetRangeMax(), 200);
    EXPECT_TRUE(list->Fader()->hasFocus());
    // The fader's End key goes to the range's end.
    QTest::keyClick(list->Fader(), Qt::Key_End);
    Pump();
    EXPECT_EQ(data->Effect().GetEchoDelay(), 200);
    EXPECT_EQ(list->Field()->text(), QStringLiteral("400ms"));
    EXPECT_EQ(list->List()->GetItemText(1, 1), QStringLiteral("400ms"));

    list->ClickRow(6);
    Type(list->Field(), "2.5");
    EXPECT_EQ(data->Effect().GetReverbTime(), 25);
    EXPECT_EQ(list->Fader()->GetPos(), 25);
    EXPECT_EQ(list->List()->GetItemText(6, 1), QStringLiteral("2.5s"));

    // Echo space is shown as text: its field takes no typing.
    list->ClickRow(CEffectQuickList::ROW_ECHO_SPACE);
    EXPECT_TRUE(list->Field()->isReadOnly());
    list->ClickRow(0);
    EXPECT_FALSE(list->Field()->isReadOnly());
}

TEST_F(VexaViewTest, ClampVolumeToMaximumLowersOnlyWhatIsAbove) {
    data->Mic(0).SetVolume(85);
    data->Effect().SetEffectVolume(40);
    image.system.maxMicVolume = 70;
    image.system.maxEffectVolume = 50;
    view->ClampVolumeToMaximum(ESystemItem::MaxMicVolume);
    view->ClampVolumeToMaximum(ESystemItem::MaxEffectVolume);
    EXPECT_EQ(data->Mic(0).GetVolume(), 70);
    EXPECT_EQ(view->MasterFader(CVexaView::MASTER_MIC)->GetInvertedPos(), 70);
    EXPECT_EQ(view->MasterField(CVexaView::MASTER_MIC)->GetPos(), 70);
    EXPECT_EQ(data->Effect().GetEffectVolume(), 40);

    image.system.swCeilingHz = 300;
    view->ClampVolumeToMaximum(ESystemItem::SwCeilingHz);
    EXPECT_EQ(data->Output(5).LowPass().GetFrequency(), 300);
}

TEST_F(VexaViewTest, JoiningALinkGroupCopiesTheMemberAndHighlightsIt) {
    data->Output(2).SetDelay(77);
    data->Output(3).SetDelay(5);
    Click(view->ChannelButton(3 + 3));
    view->SetOutputLink(2, 3);
    EXPECT_EQ(data->OutputLinkGroup()[3], 2);
    EXPECT_EQ(data->Output(3).GetDelay(), 77);
    // Not connected: nothing is queued.
    EXPECT_EQ(view->Controller().Link().QueueCount(), 0);
    EXPECT_TRUE(view->ChannelButton(3 + 2)->IsSelected());
    EXPECT_TRUE(view->ChannelButton(3 + 3)->IsSelected());
    EXPECT_FALSE(view->ChannelButton(3 + 1)->IsSelected());

    view->Controller().ResetOutputLinks();
    EXPECT_EQ(data->OutputLinkGroup()[3], 3);
    EXPECT_FALSE(view->ChannelButton(3 + 2)->IsSelected());
    EXPECT_TRUE(view->ChannelButton(3 + 3)->IsSelected());
}

TEST_F(VexaViewTest, KeysDoNotNavigateAndEnterCommitsTheField) {
    CNumEdit* field = view->MasterField(CVexaView::MASTER_MUSIC);
    Click(field);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("-20"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(data->Music(0).GetVolume(), 60);
}

TEST_F(VexaViewTest, DestroyedWithTypedTextChangesNothing) {
    const std::vector<std::function<CNumEdit*()>> fields = {
        [&] { return view->MasterField(CVexaView::MASTER_MUSIC); },
        [&] {
            view->EffectList()->ClickRow(6);
            return view->EffectList()->Field();
        },
    };
    const int volume = data->Music(0).GetVolume();
    const int reverb = data->Effect().GetReverbTime();
    for (const auto& field : fields) {
        CNumEdit* edit = field();
        Click(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("2.5"));
        view.reset();
        EXPECT_EQ(data->Music(0).GetVolume(), volume);
        EXPECT_EQ(data->Effect().GetReverbTime(), reverb);
        view = std::make_unique<CVexaView>(session);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
}

TEST_F(VexaViewTest, TransferDisplayKeepsTheViewDisabledWhileBusy) {
    view->Controller().ShowTransferDisplay(TRANSFER_DISPLAY_OPEN);
    CDataTranDlg* display = view->TransferDisplay();
    EXPECT_TRUE(display->isVisible());
    EXPECT_FALSE(view->isEnabled());
    Click(view->ChannelButton(0));
    EXPECT_EQ(view->SelectedChannel(), 1);

    // The batch ends: the blink timer gives the view back.
    linkState.transferBusy = false;
    EXPECT_TRUE(WaitFor([&] { return view->isEnabled(); }, 10 * CDataTranDlg::kBlinkMs));
    EXPECT_FALSE(display->isVisible());
    Click(view->ChannelButton(0));
    EXPECT_EQ(view->SelectedChannel(), 0);
}

} // namespace
