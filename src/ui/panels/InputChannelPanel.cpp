/*
 * Builds and drives the controls that the microphone and music panels share: noise gate and delay,
 * each as an edit with a buddy spin and a fader, plus the polarity combo and button. TakeChannel
 * stores the derived panel's input channel in m_pInput, and every handler returns early while it
 * is nullptr. A change from one control is written to the model first and then mirrored into the
 * other control of the same value. Polarity is always redrawn from the model, so the combo and the
 * button agree. PlaceInputStrip stacks the controls in dialog units and returns where a panel can
 * put its own rows.
 */
#include "ui/panels/InputChannelPanel.h"

#include <QComboBox>
#include <algorithm>

#include "core/channels/InputChannel.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/NumSpin.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/PanelWidgets.h"

using namespace PanelWidgets;

namespace {

// Characters the gate and delay edits accept when typed.
constexpr int kEditMaxChars = 8;

// Shows a value in a spin's edit and keeps the spin stepping from it; a stored value outside the
// range (foreign data) is shown at the nearest end instead of raising the spin's error message.
void ShowInSpin(CNumSpin* spin, int value) {
    // The range is read back from the spin, and min and max are taken so a range stored in either
    // order clamps correctly; for example, range 0..100 and value 150 shows 100.
    int low = 0, high = 0;
    spin->GetRange32(low, high);
    spin->SetPos(std::clamp(value, std::min(low, high), std::max(low, high)));
}

} // namespace

CInputChannelPanel::CInputChannelPanel(const Options& options, const ControlIds& ids, QWidget* parent)
    : CChannelPanel(options, parent) {
    m_pGateLabel = MakeLabel(this);
    m_pGateEdit = new CNumEdit(this, ids.noiseGateEdit);
    // One scale sets the edit's formatting and the range of both spin and fader, so all three
    // controls cover the same codes.
    const ValueScale& gate = ScaleOf(FieldBlock::Mic, "noise_gate_dbu");
    m_pGateEdit->SetScale(gate);
    m_pGateEdit->SetLimitText(kEditMaxChars);
    m_pGateSpin = new CNumSpin(this, ids.noiseGateSpin);
    m_pGateSpin->SetBuddy(m_pGateEdit);
    m_pGateSpin->SetRange(gate.min, gate.max);
    m_pGateFader = MakeFader(this, ids.noiseGateFader, gate.min, gate.max);

    m_pDelayLabel = MakeLabel(this);
    m_pDelayEdit = new CNumEdit(this, ids.delayEdit);
    const ValueScale& delay = ScaleOf(FieldBlock::Mic, "delay_ms");
    m_pDelayEdit->SetScale(delay);
    m_pDelayEdit->SetLimitText(kEditMaxChars);
    m_pDelaySpin = new CNumSpin(this, ids.delaySpin);
    m_pDelaySpin->SetBuddy(m_pDelayEdit);
    m_pDelaySpin->SetRange(delay.min, delay.max);
    m_pDelayFader = MakeFader(this, ids.delayFader, delay.min, delay.max);

    m_pPolarityLabel = MakeLabel(this);
    m_pPolarityCombo = MakeCombo(this);
    m_pPolarityButton = new CXPButton(this);
    m_pPolarityButton->SetLettering(QString::fromUtf8(PanelText::kPolarityButton.zh),
                                    QString::fromUtf8(PanelText::kPolarityButton.en));

    // Both fader signals go to the same handler with fromFader true, so dragging and releasing
    // update the model alike.
    for (auto signal : {&CBitmapSlider::faderMoving, &CBitmapSlider::faderMoved}) {
        connect(m_pGateFader, signal, this, [this](int, int pos) { OnNoiseGate(pos, true); });
        connect(m_pDelayFader, signal, this, [this](int, int pos) { OnDelay(pos, true); });
    }
    // The edit and the spin both read the edit's position, because the spin is the edit's buddy
    // and steps the value shown there.
    connect(m_pGateEdit, &CNumEdit::clicked, this, [this] { OnNoiseGate(m_pGateEdit->GetPos(), false); });
    connect(m_pGateSpin, &CNumSpin::clicked, this, [this] { OnNoiseGate(m_pGateEdit->GetPos(), false); });
    connect(m_pDelayEdit, &CNumEdit::clicked, this, [this] { OnDelay(m_pDelayEdit->GetPos(), false); });
    connect(m_pDelaySpin, &CNumSpin::clicked, this, [this] { OnDelay(m_pDelayEdit->GetPos(), false); });
    // QComboBox::activated fires only on a user choice, so the SelectIndex in ShowPolarity does
    // not call this handler again.
    connect(m_pPolarityCombo, &QComboBox::activated, this, &CInputChannelPanel::OnPolarityCombo);
    connect(m_pPolarityButton, &QAbstractButton::clicked, this, &CInputChannelPanel::OnPolarityButton);
}

CChannelModel* CInputChannelPanel::TakeChannel() {
    // The pointer can be nullptr when the panel has no data yet; the handlers check it before
    // every use.
    m_pInput = TakeInput();
    return m_pInput;
}

void CInputChannelPanel::LoadOwnControls() {
    // Each value goes to both its spin and its fader; only the spin passes through the clamp of
    // ShowInSpin.
    if (!m_pInput) return;
    ShowInSpin(m_pDelaySpin, m_pInput->GetDelay());
    m_pDelayFader->SetPos(m_pInput->GetDelay());
    ShowInSpin(m_pGateSpin, m_pInput->GetNoiseGate());
    m_pGateFader->SetPos(m_pInput->GetNoiseGate());
    ShowPolarity();
}

void CInputChannelPanel::ApplyOwnLanguage() {
    m_pGateLabel->SetText(PanelText::Text(PanelText::kNoiseGate));
    m_pDelayLabel->SetText(PanelText::Text(PanelText::kDelay));
    m_pPolarityLabel->SetText(PanelText::Text(PanelText::kPolarityLabel));
    // The combo is refilled with the field's choices in the current language, which clears its
    // selection; LoadOwnControls sets it again through ShowPolarity.
    FillCombo(m_pPolarityCombo, OfferedChoices(*FindField(FieldBlock::Mic, "inverted")));
    m_pPolarityButton->ApplyLanguage();
    m_pGateEdit->Redisplay(); // its "OFF" follows the language
}

void CInputChannelPanel::ShowPolarity() {
    if (!m_pInput) return;
    // The polarity code is used directly as the combo index, and any nonzero code counts as
    // inverted for the button.
    const int polarity = m_pInput->GetPolarity();
    SelectIndex(m_pPolarityCombo, polarity);
    // The button shows pressed while the channel is inverted.
    m_pPolarityButton->SetOn(polarity != 0);
    m_pPolarityButton->SetSelected(polarity != 0);
}

// ---------------------------------------------------------------------------------------------
// Changes

void CInputChannelPanel::OnNoiseGate(int value, bool fromFader) {
    if (!m_pInput) return;
    // The model is written first, then only the control that did not send the change is updated: a
    // fader move updates the spin and edit, and an edit or spin change moves the fader.
    m_pInput->SetNoiseGate(value);
    if (fromFader) ShowInSpin(m_pGateSpin, value);
    else m_pGateFader->SetPos(value);
}

void CInputChannelPanel::OnDelay(int value, bool fromFader) {
    if (!m_pInput) return;
    m_pInput->SetDelay(value);
    if (fromFader) ShowInSpin(m_pDelaySpin, value);
    else m_pDelayFader->SetPos(value);
}

void CInputChannelPanel::OnPolarityCombo(int index) {
    // A negative index, which means no item, is ignored.
    if (!m_pInput || index < 0) return;
    m_pInput->SetPolarity(index);
    ShowPolarity();
}

void CInputChannelPanel::OnPolarityButton() {
    if (!m_pInput) return;
    // The toggle maps any nonzero code to 0 and 0 to 1.
    m_pInput->SetPolarity(m_pInput->GetPolarity() != 0 ? 0 : 1);
    // Combo and button both follow the model, so neither can offer a stale state to toggle.
    ShowPolarity();
}

// ---------------------------------------------------------------------------------------------
// Layout

int CInputChannelPanel::PlaceInputStrip(int x, int width, int extraRows) {
    // Heights and gaps in dialog units; kSpin is the width of the spin arrows at the strip's right
    // end.
    constexpr int kLabel = 10, kEdit = 13, kFader = 10, kCombo = 14, kSpin = 10, kGap = 3;
    int y = 3;
    struct Group {
        CFontStatic* label;
        CNumEdit* edit;
        CNumSpin* spin;
        CBitmapSlider* fader;
    };
    // Each group takes 10 + 1 + 13 + 1 + 10 + 3 = 38 units, so from y = 3 the two groups end at y
    // = 79.
    for (const Group& g : {Group{m_pGateLabel, m_pGateEdit, m_pGateSpin, m_pGateFader},
                           Group{m_pDelayLabel, m_pDelayEdit, m_pDelaySpin, m_pDelayFader}}) {
        g.label->setGeometry(DluRect(x, y, width, kLabel));
        y += kLabel + 1;
        g.edit->setGeometry(DluRect(x, y, width - kSpin, kEdit));
        g.spin->setGeometry(DluRect(x + width - kSpin, y, kSpin, kEdit));
        y += kEdit + 1;
        g.fader->setGeometry(DluRect(x, y, width, kFader));
        y += kFader + kGap;
    }
    // With extraRows 0 the polarity label starts right at freeTop, and with 29 it starts at 108.
    const int freeTop = y;
    y += extraRows;
    // The polarity label, then its combo and button side by side.
    constexpr int kButton = 24;
    m_pPolarityLabel->setGeometry(DluRect(x, y, width, kLabel));
    y += kLabel + 1;
    // The combo leaves a 2-unit gap before the button; with width 70 the combo is 44 wide and the
    // button starts at x + 46.
    m_pPolarityCombo->setGeometry(DluRect(x, y, width - kButton - 2, kCombo));
    m_pPolarityButton->setGeometry(DluRect(x + width - kButton, y, kButton, kCombo));
    // The returned y is the top of the free space, not the bottom of the polarity controls.
    return freeTop;
}
