/*
 * Builds the output panel: level and delay faders, three mix paths (mic, music, effect) each with
 * an edit and an on/off switch, polarity, limiter settings and a subwoofer-only music reduction,
 * beside the shared EQ list and band editor. The output shown and its selected EQ row come from
 * the shared view state, clamped to valid ranges, and the row is remembered separately for each
 * output. Band edits and graph changes are copied to linked outputs after the base panel handles
 * them. Each control handler writes the model and then mirrors the value into its partner control,
 * and PlaceControls lays everything out in dialog units once the fixed size is set.
 */
#include "ui/panels/OutputDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>
#include <tuple>
#include <utility>

#include "core/channels/KTV_Data.h"
#include "core/channels/KTV_OutData.h"
#include "core/device/LinkController.h"
#include "core/response/Filter.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/NumSpin.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/PanelWidgets.h"

using namespace PanelWidgets;

namespace {

// Characters a user may type into a field; the limit never cuts a value the field shows.
constexpr int kEditMaxChars = 8;
// A 6-character limit for the shorter fields.
constexpr int kShortEditMaxChars = 6; // output level, music reduction and its threshold
// Text colour passed to the band editor for its check boxes.
constexpr QColor kCheckText{255, 20, 39};

// The panel pointer is used only inside the limits lambda, so each call reads the output shown at
// that moment rather than at construction.
CChannelPanel::Options OutputOptions(const COutputDlg* panel) {
    CChannelPanel::Options options;
    options.editor.bandCount = COutputDlg::kBandCount;
    // The list shows shelf bands with their slope in the Q column; the editor also offers the full
    // slope set and the shelf types.
    options.listShelfSlope = true;
    options.editor.fullSlopeSet = true;
    options.editor.shelfTypes = true;
    options.editor.resetText = PanelText::kResetOutput;
    options.editor.checkTextColour = kCheckText;
    // Only the bands move the faders themselves; the crossover rows are shown by
    // the editor.
    options.editor.attachCrossovers = false;
    options.editor.limits = [panel](int row, const CFilter& filter) {
        // Crossover rows get limits keyed by subwoofer or ordinary channel and by high-pass or
        // low-pass; every other row gets limits from its filter type.
        if (row == COutputDlg::kHighPassRow || row == COutputDlg::kLowPassRow) {
            const bool subwoofer = panel->ShownOutput() == CKTV_OutData::SUBWOOFER;
            return CrossoverFrequencyLimits(subwoofer ? CHANNEL_SUBWOOFER : CHANNEL_ORDINARY,
                                            row == COutputDlg::kHighPassRow);
        }
        return BandFrequencyLimits(filter.GetType());
    };
    return options;
}

// The typed-character limit defaults to kEditMaxChars; level and reduction fields pass the shorter
// limit.
CNumEdit* MakeEdit(QWidget* parent, int id, const ValueScale& scale, int typedLimit = kEditMaxChars) {
    auto* edit = new CNumEdit(parent, id);
    edit->SetScale(scale);
    edit->SetLimitText(typedLimit);
    return edit;
}

} // namespace

COutputDlg::COutputDlg(EditorViewState& viewState, QWidget* parent)
    : CChannelPanel(OutputOptions(this), parent), m_viewState(viewState) {
    m_pLevelLabel = MakeLabel(this);
    constexpr FieldBlock OUTPUT = FieldBlock::Output;
    const ValueScale& level = ScaleOf(OUTPUT, "gain_db");
    m_pLevelEdit = MakeEdit(this, IDC_LEVEL_EDIT, level, kShortEditMaxChars);
    // The level and delay faders run from 0 up to their scale's maximum.
    m_pLevelFader = MakeFader(this, IDC_LEVEL_FADER, 0, level.max);
    m_pDelayLabel = MakeLabel(this);
    const ValueScale& delay = ScaleOf(OUTPUT, "delay_ms");
    m_pDelayEdit = MakeEdit(this, IDC_DELAY_EDIT, delay);
    m_pDelayFader = MakeFader(this, IDC_DELAY_FADER, 0, delay.max);

    m_pMixerLabel = MakeLabel(this);
    // The arrays run in path order 0 mic, 1 music, 2 effect; LoadOwnControls hides index 2 on the
    // subwoofer.
    const int mixIds[kMixPaths] = {IDC_MIC_MIX_EDIT, IDC_MUSIC_MIX_EDIT, IDC_EFFECT_MIX_EDIT};
    const char* const mixKeys[kMixPaths] = {"mic_mix_pct", "music_mix_pct", "effect_mix_a_pct"};
    for (int path = 0; path < kMixPaths; ++path) {
        m_pMixLabel[path] = MakeLabel(this);
        m_pMixEdit[path] = MakeEdit(this, mixIds[path], ScaleOf(OUTPUT, mixKeys[path]));
        m_pMixSwitch[path] = MakeCheck(this);
        m_pMixSwitch[path]->SetTextColor(Qt::black);
        // path is captured by value, so each lambda keeps its own index after the loop ends.
        connect(m_pMixEdit[path], &CNumEdit::clicked, this, [this, path] { OnMix(path); });
        connect(m_pMixSwitch[path], &QAbstractButton::clicked, this,
                [this, path](bool checked) { OnMixSwitch(path, checked); });
    }

    m_pPolarityLabel = MakeLabel(this);
    m_pPolarityCombo = MakeCombo(this);
    m_pPolarityButton = new CXPButton(this);
    m_pPolarityButton->SetLettering(QString::fromUtf8(PanelText::kPolarityButton.zh),
                                    QString::fromUtf8(PanelText::kPolarityButton.en));

    m_pLimiterLabel = MakeLabel(this);
    m_pThresholdLabel = MakeLabel(this);
    m_pThresholdEdit = MakeEdit(this, IDC_LIMIT_THRESHOLD_EDIT, ScaleOf(OUTPUT, "limit_threshold_dbu"));
    m_pAttackLabel = MakeLabel(this);
    m_pAttackEdit = MakeEdit(this, IDC_LIMIT_ATTACK_EDIT, ScaleOf(OUTPUT, "limit_attack_ms"));
    m_pReleaseLabel = MakeLabel(this);
    m_pReleaseCombo = MakeCombo(this);
    // The same texts in both languages: filled once.
    FillCombo(m_pReleaseCombo, OfferedChoices(*FindField(FieldBlock::Output, "limit_release")));

    m_pReduceLabel = MakeLabel(this);
    const ValueScale& reduce = ScaleOf(OUTPUT, "mic_reduce_db");
    m_pReduceEdit = MakeEdit(this, IDC_REDUCE_EDIT, reduce, kShortEditMaxChars);
    // The spin is the edit's buddy and takes the same range, so stepping stays within the scale.
    m_pReduceSpin = new CNumSpin(this, IDC_REDUCE_SPIN);
    m_pReduceSpin->SetBuddy(m_pReduceEdit);
    m_pReduceSpin->SetRange(reduce.min, reduce.max);
    m_pReduceThresholdLabel = MakeLabel(this);
    const ValueScale& reduceThreshold = ScaleOf(OUTPUT, "reduce_threshold_db");
    m_pReduceThresholdEdit = MakeEdit(this, IDC_REDUCE_THRESHOLD_EDIT, reduceThreshold, kShortEditMaxChars);
    m_pReduceThresholdSpin = new CNumSpin(this, IDC_REDUCE_THRESHOLD_SPIN);
    m_pReduceThresholdSpin->SetBuddy(m_pReduceThresholdEdit);
    m_pReduceThresholdSpin->SetRange(reduceThreshold.min, reduceThreshold.max);

    // Moving and end-of-move notifications of a fader are handled alike.
    for (auto signal : {&CBitmapSlider::faderMoving, &CBitmapSlider::faderMoved}) {
        connect(m_pLevelFader, signal, this, [this](int, int pos) { OnLevel(pos, true); });
        connect(m_pDelayFader, signal, this, [this](int, int pos) { OnDelay(pos, true); });
    }
    // A confirmed edit value moves the fader through OnLevel or OnDelay with fromFader false.
    connect(m_pLevelEdit, &CNumEdit::clicked, this, [this] { OnLevel(m_pLevelEdit->GetPos(), false); });
    connect(m_pDelayEdit, &CNumEdit::clicked, this, [this] { OnDelay(m_pDelayEdit->GetPos(), false); });
    connect(m_pPolarityCombo, &QComboBox::activated, this, &COutputDlg::OnPolarityCombo);
    connect(m_pPolarityButton, &QAbstractButton::clicked, this, &COutputDlg::OnPolarityButton);
    // The limiter threshold and attack are written straight to the model; no other control shows
    // them.
    connect(m_pThresholdEdit, &CNumEdit::clicked, this, [this] {
        if (m_pOutput) m_pOutput->SetLimitThreshold(m_pThresholdEdit->GetPos());
    });
    connect(m_pAttackEdit, &CNumEdit::clicked, this, [this] {
        if (m_pOutput) m_pOutput->SetLimitAttack(m_pAttackEdit->GetPos());
    });
    // A negative index, which means no item, is ignored.
    connect(m_pReleaseCombo, &QComboBox::activated, this, [this](int index) {
        if (m_pOutput && index >= 0) m_pOutput->SetLimitRelease(index);
    });
    // A typed threshold counts at once, like a typed reduction, not only at the
    // next spin step.
    connect(m_pReduceEdit, &CNumEdit::clicked, this, &COutputDlg::OnReduce);
    connect(m_pReduceSpin, &CNumSpin::clicked, this, &COutputDlg::OnReduce);
    connect(m_pReduceThresholdEdit, &CNumEdit::clicked, this, &COutputDlg::OnReduceThreshold);
    connect(m_pReduceThresholdSpin, &CNumSpin::clicked, this, &COutputDlg::OnReduceThreshold);

    // The texts first: the list's header and rows must exist before the layout
    // measures them.
    ApplyLanguage();
    setFixedSize(DluX(kWidthDlu), DluY(kHeightDlu));
    // Layout comes after setFixedSize because PlaceControls places the list from width().
    PlaceControls();
}

// ---------------------------------------------------------------------------------------------
// Shown output and row

int COutputDlg::ShownOutput() const { return std::clamp(m_viewState.panelChannel, 0, OUTPUT_COUNT - 1); }

// The remembered row is clamped to 0..kLowPassRow, so a stale value still gives a valid row.
int COutputDlg::CurrentRow() const { return std::clamp(m_viewState.outputEqRow[ShownOutput()], 0, kLowPassRow); }

// Rows are stored per output, so switching outputs brings back each output's own selected row.
void COutputDlg::SetCurrentRow(int row) { m_viewState.outputEqRow[ShownOutput()] = std::clamp(row, 0, kLowPassRow); }

CChannelModel* COutputDlg::TakeChannel() {
    // The output's index follows the view state; with no data the pointer stays nullptr and every
    // handler returns early.
    m_pOutput = Data() ? &Data()->Output(ShownOutput()) : nullptr;
    return m_pOutput;
}

// An out-of-range path gives the nearest control; for example, path 5 returns the effect control.
CNumEdit* COutputDlg::MixEdit(int path) const { return m_pMixEdit[std::clamp(path, 0, kMixPaths - 1)]; }
CFontStatic* COutputDlg::MixLabel(int path) const { return m_pMixLabel[std::clamp(path, 0, kMixPaths - 1)]; }
QAbstractButton* COutputDlg::MixSwitch(int path) const { return m_pMixSwitch[std::clamp(path, 0, kMixPaths - 1)]; }

// ---------------------------------------------------------------------------------------------
// Showing the output

void COutputDlg::LoadOwnControls() {
    if (!m_pOutput) return;
    // The subwoofer is recognised by the model's own index, not by the view state.
    const bool subwoofer = m_pOutput->GetIndex() == CKTV_OutData::SUBWOOFER;
    // The subwoofer takes no effect; it has the music reduction instead.
    for (QWidget* w : {static_cast<QWidget*>(m_pMixLabel[2]), static_cast<QWidget*>(m_pMixEdit[2]),
                       static_cast<QWidget*>(m_pMixSwitch[2])})
        w->setVisible(!subwoofer);
    for (QWidget* w : {static_cast<QWidget*>(m_pReduceLabel), static_cast<QWidget*>(m_pReduceEdit),
                       static_cast<QWidget*>(m_pReduceSpin), static_cast<QWidget*>(m_pReduceThresholdLabel),
                       static_cast<QWidget*>(m_pReduceThresholdEdit), static_cast<QWidget*>(m_pReduceThresholdSpin)})
        w->setVisible(subwoofer);
    // The reduction values are loaded only for the subwoofer, the one output that shows them.
    if (subwoofer) {
        // A stored code outside the spin's range (foreign data) is refused by the spin with its
        // message, and the field keeps what it showed.
        m_pReduceSpin->SetPos(m_pOutput->GetMicReduce());
        m_pReduceThresholdSpin->SetPos(m_pOutput->GetReduceThreshold());
    }

    ShowInEdit(m_pDelayEdit, m_pOutput->GetDelay());
    m_pDelayFader->SetPos(m_pOutput->GetDelay());
    ShowPolarity();
    ShowInEdit(m_pThresholdEdit, m_pOutput->GetLimitThreshold());
    ShowInEdit(m_pAttackEdit, m_pOutput->GetLimitAttack());
    SelectIndex(m_pReleaseCombo, m_pOutput->GetLimitRelease());
    ShowInEdit(m_pLevelEdit, m_pOutput->GetGain());
    m_pLevelFader->SetPos(m_pOutput->GetGain());
    // Values and off flags are collected in path order so one loop can show them all.
    const int mix[kMixPaths] = {m_pOutput->GetMicMix(), m_pOutput->GetMusicMix(), m_pOutput->GetEffectMix()};
    const bool off[kMixPaths] = {m_pOutput->IsMicMixOff(), m_pOutput->IsMusicMixOff(), m_pOutput->IsEffectMixOff()};
    for (int path = 0; path < kMixPaths; ++path) {
        ShowInEdit(m_pMixEdit[path], mix[path]);
        // Each output shows its own path switches, never those of the output shown
        // before.
        ShowMixSwitch(path, !off[path]);
    }
}

void COutputDlg::ApplyOwnLanguage() {
    m_pLevelLabel->SetText(PanelText::Text(PanelText::kOutputLevel));
    m_pDelayLabel->SetText(PanelText::Text(PanelText::kDelay));
    m_pMixerLabel->SetText(PanelText::Text(PanelText::kMixer));
    const BiText mixLabels[kMixPaths] = {PanelText::kMixMic, PanelText::kMixMusic, PanelText::kMixEffect};
    const BiText mixSwitches[kMixPaths] = {PanelText::kMicMixSwitch, PanelText::kMusicMixSwitch,
                                           PanelText::kEffectMixSwitch};
    for (int path = 0; path < kMixPaths; ++path) {
        m_pMixLabel[path]->SetText(PanelText::Text(mixLabels[path]));
        m_pMixSwitch[path]->setText(PanelText::Text(mixSwitches[path]));
    }
    m_pPolarityLabel->SetText(PanelText::Text(PanelText::kPolarityLabel));
    // The polarity choices are refilled on each language change; the release combo was filled once
    // in the constructor.
    FillCombo(m_pPolarityCombo, OfferedChoices(*FindField(FieldBlock::Output, "inverted")));
    m_pPolarityButton->ApplyLanguage();
    m_pLimiterLabel->SetText(PanelText::Text(PanelText::kLimiter));
    m_pThresholdLabel->SetText(PanelText::Text(PanelText::kLimitThreshold));
    m_pAttackLabel->SetText(PanelText::Text(PanelText::kLimitAttack));
    m_pReleaseLabel->SetText(PanelText::Text(PanelText::kLimitRelease));
    m_pReduceLabel->SetText(PanelText::Text(PanelText::kMicReduce));
    m_pReduceThresholdLabel->SetText(PanelText::Text(PanelText::kReduceThreshold));
    m_pReduceEdit->Redisplay(); // its "OFF" follows the language
}

void COutputDlg::ShowPolarity() {
    if (!m_pOutput) return;
    const int polarity = m_pOutput->GetPolarity();
    // The code is the combo index, and any nonzero code shows the button pressed.
    SelectIndex(m_pPolarityCombo, polarity);
    m_pPolarityButton->SetOn(polarity != 0);
    m_pPolarityButton->SetSelected(polarity != 0);
}

void COutputDlg::ShowMixSwitch(int path, bool on) {
    m_pMixSwitch[path]->setChecked(on);
    // The level edit is disabled while its path is off, so the stored level cannot be changed
    // until the path is switched on.
    m_pMixEdit[path]->setEnabled(on);
}

// ---------------------------------------------------------------------------------------------
// Linked outputs

void COutputDlg::CopyToLinked(int row, BandEdit what) {
    // With no output shown nothing is copied.
    if (m_pOutput) m_pOutput->CopyRowToLinked(row, what);
}

void COutputDlg::OnBandEdited(int row, BandEdit what) {
    // The base handles the edit first, so the linked outputs receive the row already changed.
    CChannelPanel::OnBandEdited(row, what);
    CopyToLinked(row, what);
}

void COutputDlg::SelectRow(int row) {
    // An out-of-range row or a missing output goes straight to the base without copying to linked
    // outputs.
    if (row < 0 || row > kLowPassRow || !m_pOutput) {
        CChannelPanel::SelectRow(row);
        return;
    }
    // The graph has changed the band of the shown output only (a drag, the wheel, the keys).
    m_pOutput->CopyRowToLinked(row);
    // Only band rows trigger this extra redraw before the base selects the row; crossover rows go
    // straight to the base.
    if (row < kHighPassRow) RedrawGraph(-1);
    CChannelPanel::SelectRow(row);
}

// ---------------------------------------------------------------------------------------------
// The panel's own controls

void COutputDlg::OnLevel(int code, bool fromFader) {
    if (!m_pOutput) return;
    // The partner control is updated before the model, and the curve is redrawn after the model
    // holds the new gain.
    if (fromFader) ShowInEdit(m_pLevelEdit, code);
    else m_pLevelFader->SetPos(code);
    m_pOutput->SetGain(code);
    // The output's curve is drawn at its level.
    RedrawGraph(-1);
}

void COutputDlg::OnDelay(int code, bool fromFader) {
    if (!m_pOutput) return;
    // The model is written first, then only the partner control is updated, as with the input
    // panels.
    m_pOutput->SetDelay(code);
    if (fromFader) ShowInEdit(m_pDelayEdit, code);
    else m_pDelayFader->SetPos(code);
}

void COutputDlg::OnPolarityCombo(int index) {
    if (!m_pOutput || index < 0) return;
    m_pOutput->SetPolarity(index);
    ShowPolarity();
}

void COutputDlg::OnPolarityButton() {
    if (!m_pOutput) return;
    m_pOutput->SetPolarity(m_pOutput->GetPolarity() != 0 ? 0 : 1);
    // Combo and button both follow the model, so neither shows a stale state.
    ShowPolarity();
}

void COutputDlg::OnMix(int path) {
    if (!m_pOutput) return;
    const int value = m_pMixEdit[path]->GetPos();
    // Path 0 is the mic, path 1 the music, and any other path the effect.
    switch (path) {
    case 0: m_pOutput->SetMicMix(value); break;
    case 1: m_pOutput->SetMusicMix(value); break;
    default: m_pOutput->SetEffectMix(value); break;
    }
}

void COutputDlg::OnMixSwitch(int path, bool on) {
    if (!m_pOutput) return;
    // The level stays stored while its path is off.
    switch (path) {
    // The model keeps an off flag, so the checked state is inverted on the way in.
    case 0: m_pOutput->SetMicMixOff(!on); break;
    case 1: m_pOutput->SetMusicMixOff(!on); break;
    default: m_pOutput->SetEffectMixOff(!on); break;
    }
    // Redisplaying the switch also enables or disables the level edit to match.
    ShowMixSwitch(path, on);
}

void COutputDlg::OnReduce() {
    // Edit and spin both call this handler, and both read the edit's value, which the spin steps
    // as its buddy.
    if (m_pOutput) m_pOutput->SetMicReduce(m_pReduceEdit->GetPos());
}

void COutputDlg::OnReduceThreshold() {
    if (m_pOutput) m_pOutput->SetReduceThreshold(m_pReduceThresholdEdit->GetPos());
}

// ---------------------------------------------------------------------------------------------
// Layout (dialog units)

void COutputDlg::PlaceControls() {
    // Heights in dialog units; kPitch is the distance from one row of fields to the next.
    constexpr int kLabel = 12, kEdit = 13, kFader = 11, kCombo = 14, kPitch = 15;

    // Level and delay: label and field on a line, the fader below across the
    // column.
    constexpr int kLeftX = 3, kLeftW = 84, kFieldX = 40;
    int y = 3;
    // Each group takes 13 + 1 + 11 + 3 = 28 units: level at y = 3, delay at 31, then y = 59.
    for (auto [label, edit, fader] : {std::tuple{m_pLevelLabel, m_pLevelEdit, m_pLevelFader},
                                      std::tuple{m_pDelayLabel, m_pDelayEdit, m_pDelayFader}}) {
        // The label is 40 - 3 - 2 = 35 units wide and the field is 3 + 84 - 40 = 47 units wide.
        label->setGeometry(DluRect(kLeftX, y, kFieldX - kLeftX - 2, kEdit));
        edit->setGeometry(DluRect(kFieldX, y, kLeftX + kLeftW - kFieldX, kEdit));
        // The fader reaches 1 unit past the column on each side (x = 2, width 86).
        fader->setGeometry(DluRect(kLeftX - 1, y + kEdit + 1, kLeftW + 2, kFader));
        y += kEdit + 1 + kFader + 3;
    }

    // Mix levels and polarity on the left, the limiter beside them.
    const int groupY = y + 2;
    constexpr int kMixW = 66, kMixFieldX = 30;
    m_pMixerLabel->setGeometry(DluRect(kLeftX, groupY, kMixW, kLabel));
    y = groupY + kLabel + 1;
    // The three mix rows fall at y = 74, 89 and 104, and the polarity row at 119, which ends at
    // 133, inside the 142-unit host.
    for (int path = 0; path < kMixPaths; ++path) {
        m_pMixLabel[path]->setGeometry(DluRect(kLeftX, y, kMixFieldX - kLeftX - 2, kEdit));
        m_pMixEdit[path]->setGeometry(DluRect(kMixFieldX, y, kLeftX + kMixW - kMixFieldX, kEdit));
        y += kPitch;
    }
    m_pPolarityLabel->setGeometry(DluRect(kLeftX, y, kMixFieldX - kLeftX - 2, kCombo));
    m_pPolarityCombo->setGeometry(DluRect(kMixFieldX, y, kLeftX + kMixW - kMixFieldX, kCombo));

    // The limiter fields start at x = 120 and are 74 + 96 - 120 = 50 units wide.
    constexpr int kLimitX = 74, kLimitW = 96, kLimitFieldX = kLimitX + 46;
    m_pLimiterLabel->setGeometry(DluRect(kLimitX, groupY, kLimitW, kLabel));
    y = groupY + kLabel + 1;
    for (auto [label, field] : {std::pair<CFontStatic*, QWidget*>{m_pThresholdLabel, m_pThresholdEdit},
                                std::pair<CFontStatic*, QWidget*>{m_pAttackLabel, m_pAttackEdit},
                                std::pair<CFontStatic*, QWidget*>{m_pReleaseLabel, m_pReleaseCombo}}) {
        label->setGeometry(DluRect(kLimitX, y, kLimitFieldX - kLimitX - 2, kEdit));
        field->setGeometry(
            DluRect(kLimitFieldX, y, kLimitX + kLimitW - kLimitFieldX, field == m_pReleaseCombo ? kCombo : kEdit));
        y += kPitch;
    }

    // The EQ list at the right edge, the band editor in rows below it. The host
    // is too low for all nine rows, so the list scrolls: its width takes the
    // scroll bar beside the columns.
    List()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    List()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll bar is always shown, so its width is added to the columns' full width.
    const int listW = List()->FullWidth() + List()->verticalScrollBar()->sizeHint().width();
    // Positions are in pixels from here on: the list is right-aligned with a 3-unit margin.
    const int listX = width() - listW - DluX(3);
    const int listTop = DluY(3);
    // Whole rows only, so no row shows cut in half.
    constexpr int kListRows = 5;
    // The height is the header plus exactly five rows plus both frame edges, so the fifth row ends
    // at the bottom edge.
    const int listH = List()->horizontalHeader()->sizeHint().height() + kListRows * CEqListView::kRowHeight +
                      2 * List()->frameWidth();
    List()->setGeometry(listX, listTop, listW, listH);

    CBandEditor& editor = *Editor();
    editor.Caption()->hide(); // the output panel has no caption over its editor
    // Editor rows: x in dialog units from the list's left edge, y in pixels below
    // the list.
    const int ex = listX * 2 / 3;
    constexpr int kEdLabelW = 38, kEdFaderX = 40, kEdFaderW = 118, kEdFieldX = 162, kEdFieldW = 44, kEdComboW = 70;
    // rowTop is in pixels and starts 2 units below the list.
    int rowTop = listTop + listH + DluY(2);
    auto at = [&](int xDlu, int wDlu, int hDlu, int dyPx = 0) {
        // The width is the difference of the two converted edges, so controls that share an edge
        // line up without rounding gaps.
        return QRect(DluX(ex + xDlu), rowTop + dyPx, DluX(ex + xDlu + wDlu) - DluX(ex + xDlu), DluY(hDlu));
    };
    editor.TypeLabel()->setGeometry(at(0, kEdLabelW, kCombo));
    editor.TypeCombo()->setGeometry(at(kEdFaderX, kEdComboW, kCombo));
    // The family combo takes the type combo's exact rectangle, and the reset button takes the
    // bypass button's.
    editor.FamilyCombo()->setGeometry(editor.TypeCombo()->geometry());
    editor.BypassButton()->setGeometry(at(kEdFieldX, 80, kCombo));
    editor.ResetButton()->setGeometry(editor.BypassButton()->geometry());
    for (auto [label, fader, edit] :
         {std::tuple{editor.GainLabel(), editor.GainFader(), editor.GainEdit()},
          std::tuple{editor.FrequencyLabel(), editor.FrequencyFader(), editor.FrequencyEdit()},
          std::tuple{editor.QLabel(), editor.QFader(), editor.QEdit()}}) {
        // rowTop moves one pitch before each row, so gain sits one pitch below the type row and Q
        // is the third row below it.
        rowTop += DluY(kPitch);
        label->setGeometry(at(0, kEdLabelW, kEdit));
        // Faders are shifted 2 px down inside their row.
        fader->setGeometry(at(kEdFaderX, kEdFaderW, kFader, 2));
        edit->setGeometry(at(kEdFieldX, kEdFieldW, kEdit));
    }
    // The slope combos take the place of the bandwidth controls, under the type
    // combo.
    editor.SlopeCombo()->setGeometry(at(kEdFaderX, kEdComboW, kCombo));
    // rowTop still holds the Q row, so both slope combos share one rectangle in that row.
    editor.ShelfSlopeCombo()->setGeometry(editor.SlopeCombo()->geometry());

    // Below the area the panel host shows: created and wired like the rest, but
    // out of sight (the system panel edits the reduction values).
    const int hiddenY = kHeightDlu + 10;
    // hiddenY is 152 units, below the 142-unit fixed height of the host.
    m_pPolarityButton->setGeometry(DluRect(18, hiddenY, 38, 14));
    for (int path = 0; path < kMixPaths; ++path)
        m_pMixSwitch[path]->setGeometry(DluRect(73, hiddenY + path * 12, 60, 10));
    m_pReduceLabel->setGeometry(DluRect(140, hiddenY, 60, 12));
    m_pReduceEdit->setGeometry(DluRect(140, hiddenY + 14, 48, 12));
    m_pReduceSpin->setGeometry(DluRect(188, hiddenY + 14, 10, 12));
    m_pReduceThresholdLabel->setGeometry(DluRect(210, hiddenY, 48, 12));
    m_pReduceThresholdEdit->setGeometry(DluRect(210, hiddenY + 14, 48, 12));
    m_pReduceThresholdSpin->setGeometry(DluRect(258, hiddenY + 14, 10, 12));
}
