/*
 * Builds the microphone panel on top of the shared input strip and adds a feedback-suppression
 * combo in the free space that the strip leaves. The panel always shows microphone 0 of the data.
 * LoadOwnControls and ApplyOwnLanguage run the base steps first and then handle the feedback
 * combo.
 */
#include "ui/panels/MICDlg.h"

#include <QComboBox>

#include "core/channels/KTV_Data.h"
#include "core/channels/MIC_InData.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/SharedStyle.h"
#include "ui/panels/PanelWidgets.h"

using namespace PanelWidgets;

namespace {

// Layout in dialog units.
constexpr int kStripX = 3;
constexpr int kStripWidth = 70;
// The list starts 2 units to the right of the strip's edge (3 + 70).
constexpr int kListX = 75;
constexpr int kTopY = 3;
// Free rows for the feedback label (10), a gap of 1 and the combo (14), plus 4 units before the
// polarity rows.
constexpr int kFeedbackRows = 29;
constexpr int kRightMargin = 3;

CChannelPanel::Options MicOptions() {
    CChannelPanel::Options options;
    options.editor.bandCount = CMICDlg::kBandCount;
    // Only this panel asks for the per-band boxes.
    options.bandBoxes = true;
    return options;
}

} // namespace

CMICDlg::CMICDlg(QWidget* parent)
    : CInputChannelPanel(MicOptions(),
                         {IDC_NOISEGATE_EDIT, IDC_NOISEGATE_SPIN, IDC_NOISEGATE_FADER, IDC_DELAY_EDIT, IDC_DELAY_SPIN,
                          IDC_DELAY_FADER},
                         parent) {
    m_pFeedbackLabel = MakeLabel(this);
    m_pFeedbackCombo = MakeCombo(this);
    connect(m_pFeedbackCombo, &QComboBox::activated, this, &CMICDlg::OnFeedback);

    // The texts first: the list's header and rows must exist before the boxes are lined up with them.
    ApplyLanguage();
    // The size is fixed before layout because the editor's width is derived from kWidthDlu.
    setFixedSize(DluX(kWidthDlu), DluY(kHeightDlu));
    // The strip returns y = 79, so the feedback label sits at 79 and its combo at 90.
    const int feedbackY = PlaceInputStrip(kStripX, kStripWidth, kFeedbackRows);
    m_pFeedbackLabel->setGeometry(DluRect(kStripX, feedbackY, kStripWidth, 10));
    m_pFeedbackCombo->setGeometry(DluRect(kStripX, feedbackY + 11, kStripWidth, 14));
    const int editorX = PlaceEqList(kListX, kTopY);
    // The editor spans from the list's right edge to 3 units before the panel's right edge.
    Editor()->PlaceColumn(editorX, kTopY, kWidthDlu - kRightMargin - editorX);
}

CInputChannel* CMICDlg::TakeInput() {
    // The panel shows the view's current microphone, which is always the first.
    m_pMic = Data() ? &Data()->Mic(0) : nullptr;
    return m_pMic;
}

void CMICDlg::LoadOwnControls() {
    CInputChannelPanel::LoadOwnControls();
    // The base sets gate, delay and polarity first; the feedback level code is used directly as
    // the combo index.
    if (m_pMic) SelectIndex(m_pFeedbackCombo, m_pMic->GetFeedback());
}

void CMICDlg::ApplyOwnLanguage() {
    CInputChannelPanel::ApplyOwnLanguage();
    m_pFeedbackLabel->SetText(PanelText::Text(PanelText::kFeedback));
    // The combo is refilled from the field's choices whenever the language changes.
    FillCombo(m_pFeedbackCombo, OfferedChoices(*FindField(FieldBlock::Mic, "feedback_level")));
}

void CMICDlg::OnFeedback(int index) {
    // Only the model is written; no other control shows the feedback value.
    if (m_pMic && index >= 0) m_pMic->SetFeedback(index);
}
