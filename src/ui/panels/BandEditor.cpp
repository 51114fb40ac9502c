/*
 * Drives one column of band controls (type, frequency, gain, bandwidth or shelf slope, crossover
 * slope and family, bypass and reset) for one row of a band set. SetBands attaches the faders to
 * the set's filters, SetRow picks the row, and ShowRow copies that filter's values into the
 * controls, hiding what the row's kind does not use. A row is either an ordinary band or the
 * high-pass or low-pass crossover. Each user change writes the filter, emits bandEdited, and
 * brings the other control of the pair in line (the edit after a fader move, the fader after an
 * edit). It then emits cellChanged and graphRedraw. The Options given to the constructor choose
 * the type and slope sets, the frequency limits and whether crossovers get faders.
 */
#include "ui/panels/BandEditor.h"

#include <QComboBox>

#include "core/response/Filter.h"
#include "core/response/KTVEQ.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ButtonRadio.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/NumEdit.h"
#include "ui/controls/SharedStyle.h"
#include "ui/panels/BandFader.h"
#include "ui/panels/EqListView.h"
#include "ui/panels/PanelWidgets.h"

using namespace PanelWidgets;

namespace {

constexpr int kFreqFaderMax = CBitmapSlider::FREQUENCY_TOP_POSITION;
// Used only by ApplyLimits right after a type change to a high shelf.
constexpr int kHighShelfFaderEndAfterTypeChange = kFreqFaderMax - 1;
constexpr int kInitialEditPos = 20; // shown until the first row is loaded

bool IsShelf(const CFilter& filter) {
    return filter.GetType() == FILTER_LOW_SHELF || filter.GetType() == FILTER_HIGH_SHELF;
}

} // namespace

// Every widget is created with `panel` as its parent and placed later by PlaceColumn; the editor
// itself is also a child of the panel.
CBandEditor::CBandEditor(const Options& options, QWidget* panel) : QObject(panel), m_options(options) {
    m_pCaption = MakeLabel(panel, false);
    m_pTypeLabel = MakeLabel(panel);
    m_pTypeCombo = MakeCombo(panel);
    m_pFamilyCombo = MakeCombo(panel);
    m_pFreqLabel = MakeLabel(panel);
    m_pGainLabel = MakeLabel(panel);
    m_pQLabel = MakeLabel(panel);

    m_pFreqEdit = new CNumEdit(panel);
    // The edits take their scales from a band's fields.
    constexpr FieldBlock BAND = FieldBlock::PeakingBand;
    m_pFreqEdit->SetScale(ScaleOf(BAND, "freq_hz"));
    m_pFreqEdit->SetPos(kInitialEditPos);

    m_pQEdit = new CNumEdit(panel);
    m_pQEdit->SetScale(ScaleOf(BAND, "bandwidth_oct"));
    m_pQEdit->SetPos(kInitialEditPos);

    m_pGainEdit = new CNumEdit(panel);
    m_pGainEdit->SetScale(ScaleOf(BAND, "gain_db"));
    m_pGainEdit->SetPos(kInitialEditPos);

    // Snap mode 0 holds only until ApplyLimits sets the snap mode from the row's limits.
    m_pFreqFader = MakeFader(panel, 0, 0, kFreqFaderMax);
    m_pFreqFader->SetSnapMode(0);
    // Gain and bandwidth fader positions are the same indices that are passed to SetGainIndex and
    // SetBandwidthIndex.
    m_pGainFader = MakeFader(panel, 0, 0, ScaleOf(BAND, "gain_db").max);
    m_pQFader = MakeFader(panel, 0, 0, ScaleOf(BAND, "bandwidth_oct").max);

    m_pSlopeCombo = MakeCombo(panel);
    m_pShelfSlopeCombo = MakeCombo(panel);
    // The shelf slope combo, reset box and family combo start hidden; ShowRow decides their
    // visibility once a row is shown.
    m_pShelfSlopeCombo->hide();
    m_pBypass = MakeCheck(panel);
    m_pReset = MakeCheck(panel);
    m_pBypass->SetTextColor(m_options.checkTextColour);
    m_pReset->SetTextColor(m_options.checkTextColour);
    m_pReset->hide();
    m_pFamilyCombo->hide();

    // Moving and end-of-move notifications of a fader are handled alike.
    for (auto signal : {&CBitmapSlider::faderMoving, &CBitmapSlider::faderMoved}) {
        connect(m_pFreqFader, signal, this, [this](int, int) { OnFrequency(true); });
        connect(m_pGainFader, signal, this, [this](int, int pos) { OnGain(pos, true); });
        connect(m_pQFader, signal, this, [this](int, int pos) { OnBandwidth(pos, true); });
    }
    connect(m_pFreqEdit, &CNumEdit::clicked, this, [this] { OnFrequency(false); });
    // A clicked edit hands over its current position: a gain index here, a bandwidth index below.
    connect(m_pGainEdit, &CNumEdit::clicked, this, [this] { OnGain(m_pGainEdit->GetPos(), false); });
    connect(m_pQEdit, &CNumEdit::clicked, this, [this] { OnBandwidth(m_pQEdit->GetPos(), false); });
    // Only user choices count; refilling a combo for the language changes nothing.
    connect(m_pTypeCombo, &QComboBox::activated, this, &CBandEditor::OnType);
    connect(m_pShelfSlopeCombo, &QComboBox::activated, this, &CBandEditor::OnShelfSlope);
    connect(m_pFamilyCombo, &QComboBox::activated, this, &CBandEditor::OnFamily);
    connect(m_pSlopeCombo, &QComboBox::activated, this, &CBandEditor::OnSlope);
    connect(m_pBypass, &QAbstractButton::clicked, this, &CBandEditor::OnBypass);
    connect(m_pReset, &QAbstractButton::clicked, this, &CBandEditor::OnReset);
}

// Hands every filter of the current set null controls, so none is left attached to this editor's
// faders.
CBandEditor::~CBandEditor() { AttachFaders(m_pBands, false); }

QAbstractButton* CBandEditor::BypassButton() const { return m_pBypass; }
QAbstractButton* CBandEditor::ResetButton() const { return m_pReset; }

// ---------------------------------------------------------------------------------------------
// Band set and row

void CBandEditor::AttachFaders(CKTVEQ* bands, bool attach) {
    // A null set has nothing to attach or detach.
    if (!bands) return;
    for (int i = 0; i < bands->GetSize(); ++i) {
        CFilter& filter = bands->GetBand(i);
        // Rows from bandCount on are the crossovers. They get the faders only when
        // attachCrossovers is set, and otherwise get null controls even when attaching.
        const bool crossover = i >= m_options.bandCount;
        if (attach && (!crossover || m_options.attachCrossovers))
            filter.AttachControls(m_pFreqFader, m_pGainFader, m_pQFader);
        else filter.AttachControls(nullptr, nullptr, nullptr);
    }
}

void CBandEditor::SetBands(CKTVEQ* bands) {
    // The old set is detached only when it differs, so passing the same set again just attaches it
    // once more.
    if (bands != m_pBands) AttachFaders(m_pBands, false);
    m_pBands = bands;
    AttachFaders(m_pBands, true);
}

bool CBandEditor::SetRow(int row) {
    // An out-of-range row leaves m_nRow unchanged and returns false.
    if (row < 0 || row >= RowTotal()) return false;
    m_nRow = row;
    return true;
}

CFilter* CBandEditor::Filter() const {
    if (!m_pBands) return nullptr;
    // The crossover rows map to the set's HighPass and LowPass filters, and any other row to
    // GetBand. The row has no range check of its own here, so it relies on SetRow.
    if (IsHighPassRow(m_nRow)) return &m_pBands->HighPass();
    if (IsLowPassRow(m_nRow)) return &m_pBands->LowPass();
    return &m_pBands->GetBand(m_nRow);
}

// ---------------------------------------------------------------------------------------------
// Showing a row

void CBandEditor::ApplyLimits(int row, const CFilter& filter, bool typeChanged) {
    // Without a limits callback the default-constructed FrequencyLimits apply.
    const FrequencyLimits limits = m_options.limits ? m_options.limits(row, filter) : FrequencyLimits{};
    CBitmapSlider::FrequencySpan span = CBitmapSlider::SpanOf(limits);
    // Right after a change to a high shelf its fader stops one position short of the top, until
    // the row is shown again.
    if (typeChanged && filter.GetType() == FILTER_HIGH_SHELF) span.maxPos = kHighShelfFaderEndAfterTypeChange;
    // The edit's range is in Hz, while the fader's range is in fader positions derived from the
    // same limits.
    m_pFreqEdit->SetRange(limits.minHz, limits.maxHz);
    m_pFreqFader->SetRange(span.minPos, span.maxPos);
    m_pFreqFader->SetSnapMode(span.snapMode);
}

void CBandEditor::ShowBandwidthOrShelf(const CFilter& band) {
    // The shelf layout needs both the option and a shelf type. Otherwise the bandwidth edit and
    // fader show the band's bandwidth index.
    const bool shelf = m_options.shelfTypes && IsShelf(band);
    m_pQEdit->setVisible(!shelf);
    m_pQFader->setVisible(!shelf);
    m_pShelfSlopeCombo->setVisible(shelf);
    if (shelf) {
        SelectIndex(m_pShelfSlopeCombo, band.GetSlope());
    } else {
        ShowInEdit(m_pQEdit, band.GetBandwidthIndex());
        m_pQFader->SetPos(band.GetBandwidthIndex());
    }
}

void CBandEditor::ShowOffState() {
    CFilter* band = Filter();
    // Crossover rows have no gain or bypass to show.
    if (!band || !IsBandRow(m_nRow)) return;
    // An off band shows 0.0 dB but keeps its own gain for when it is switched on again.
    const int index = band->IsOff() ? GAIN_STEP_ZERO : band->GetGainIndex();
    ShowInEdit(m_pGainEdit, index);
    m_pGainFader->SetPos(index);
    m_pBypass->setChecked(band->IsOff());
}

void CBandEditor::ShowRow() {
    CFilter* filter = Filter();
    if (!filter) return;
    // False here restores the full fader span that a change to a high shelf may have cut short.
    ApplyLimits(m_nRow, *filter, false);
    ShowInEdit(m_pFreqEdit, filter->GetFrequency());
    m_pFreqFader->SetFrequency(filter->GetFrequency());

    const bool band = IsBandRow(m_nRow);
    if (band) {
        ShowOffState();
        ShowBandwidthOrShelf(*filter);
        // The filter's type value is used directly as the combo index, as are slope and family
        // below.
        SelectIndex(m_pTypeCombo, filter->GetType());
    } else {
        // On a crossover row the reset box shows whether the crossover is parked.
        m_pReset->setChecked(filter->IsCrossoverOff());
        m_pQEdit->hide();
        m_pQFader->hide();
        m_pShelfSlopeCombo->hide();
        SelectIndex(m_pSlopeCombo, filter->GetSlope());
        SelectIndex(m_pFamilyCombo, filter->GetFamily());
    }
    m_pBypass->setVisible(band);
    m_pReset->setVisible(!band);
    m_pGainLabel->setVisible(band);
    m_pGainEdit->setVisible(band);
    m_pGainFader->setVisible(band);
    m_pTypeCombo->setVisible(band);
    m_pSlopeCombo->setVisible(!band);
    // The family combo shares the type combo's place, so at most one of the two is visible at a
    // time.
    m_pFamilyCombo->setVisible(!band && m_options.familyShown);
}

void CBandEditor::ApplyLanguage() {
    m_pCaption->SetText(PanelText::Text(PanelText::kParamCaption));
    m_pTypeLabel->SetText(PanelText::Text(PanelText::kType));
    m_pFreqLabel->SetText(PanelText::Text(PanelText::kFrequency));
    m_pGainLabel->SetText(PanelText::Text(PanelText::kGain));
    m_pQLabel->SetText(PanelText::Text(PanelText::kQ));
    m_pBypass->setText(PanelText::Text(PanelText::kBypass));
    m_pReset->setText(PanelText::Text(m_options.resetText));
    // Type boxes offer what the field table says the channel's fields take.
    const FieldBlock band = m_options.shelfTypes ? FieldBlock::OutputBand : FieldBlock::PeakingBand;
    const FieldBlock crossover = m_options.fullSlopeSet ? FieldBlock::FullCrossover : FieldBlock::ShortCrossover;
    FillCombo(m_pTypeCombo, OfferedChoices(*FindField(band, "type")));
    FillCombo(m_pFamilyCombo, OfferedChoices(*FindField(crossover, "family")));
    FillCombo(m_pSlopeCombo, OfferedChoices(*FindField(crossover, "slope")));
    FillCombo(m_pShelfSlopeCombo, Choices::SHELF_SLOPE);
}

void CBandEditor::PlaceColumn(int x, int y, int width) {
    // All sizes are in dialog units, converted by DluRect.
    constexpr int kLabel = 12, kEdit = 13, kFader = 11, kCombo = 14, kGap = 3;
    // Labels take 11/20 of the column, e.g. width 80 gives a 44-unit label and a 36-unit field.
    const int labelWidth = width * 11 / 20;
    const int fieldX = x + labelWidth;
    const int fieldWidth = width - labelWidth;
    m_pCaption->setGeometry(DluRect(x, y, width, kLabel));
    y += kLabel + kGap;
    constexpr int kTypeLabel = 24;
    m_pTypeLabel->setGeometry(DluRect(x, y, kTypeLabel, kCombo));
    m_pTypeCombo->setGeometry(DluRect(x + kTypeLabel, y, width - kTypeLabel, kCombo));
    m_pFamilyCombo->setGeometry(m_pTypeCombo->geometry());
    y += kCombo + kGap + 1;
    // Each parameter: its label and edit on one line, its fader below across the column.
    struct Row {
        CFontStatic* label;
        CNumEdit* edit;
        CBandFader* fader;
    };
    for (const Row& row : {Row{m_pFreqLabel, m_pFreqEdit, m_pFreqFader}, Row{m_pGainLabel, m_pGainEdit, m_pGainFader},
                           Row{m_pQLabel, m_pQEdit, m_pQFader}}) {
        row.label->setGeometry(DluRect(x, y, labelWidth, kEdit));
        row.edit->setGeometry(DluRect(fieldX, y, fieldWidth, kEdit));
        row.fader->setGeometry(DluRect(x, y + kEdit + 1, width, kFader));
        // Each parameter row advances 13 + 1 + 11 + 3 = 28 units.
        y += kEdit + 1 + kFader + kGap;
    }
    // The slope combos take the place of the bandwidth fader, under the label.
    const QRect fader = m_pQFader->geometry();
    // The combo starts 2 units above the fader's top because it is taller (14 against 11). The
    // fader it covers is hidden whenever a slope combo is shown.
    const QRect combo(fader.left(), fader.top() - DluY(2), fader.width(), DluY(kCombo));
    m_pSlopeCombo->setGeometry(combo);
    m_pShelfSlopeCombo->setGeometry(combo);
    y += 2;
    m_pBypass->setGeometry(DluRect(x, y, width, kLabel));
    // Reset shares the bypass box's place; ShowRow shows only one of the two.
    m_pReset->setGeometry(m_pBypass->geometry());
}

// ---------------------------------------------------------------------------------------------
// Changes

void CBandEditor::Finish(int row, int column) {
    // The list cell is refreshed before the graph is asked to redraw.
    emit cellChanged(row, column);
    emit graphRedraw(row);
}

void CBandEditor::OnFrequency(bool fromFader) {
    CFilter* filter = Filter();
    if (!filter) return;
    // The row is read once and named in every signal below.
    const int row = m_nRow;
    // The edit's position is in Hz, so both sources give a frequency directly.
    int hz = fromFader ? m_pFreqFader->GetFrequency() : m_pFreqEdit->GetPos();
    bool corrected = false;
    // e.g. with the low-pass at 5000 Hz, asking the high-pass for 8000 gives 5000 and marks it
    // corrected, so the fader below jumps to 5000's position.
    if (m_options.crossoverOrder) {
        // The high-pass never goes above the low-pass, nor the low-pass below the high-pass.
        if (IsHighPassRow(row) && hz > m_pBands->LowPass().GetFrequency()) {
            hz = m_pBands->LowPass().GetFrequency();
            corrected = true;
        } else if (IsLowPassRow(row) && hz < m_pBands->HighPass().GetFrequency()) {
            hz = m_pBands->HighPass().GetFrequency();
            corrected = true;
        }
    }
    // A crossover moves its attached fader to its frequency's position, which may lie a step
    // below the position the value was read from (the scale truncates both ways); a fader the
    // user moved keeps its place, or it could never be stepped up.
    const int faderPos = m_pFreqFader->GetPos();
    filter->SetFrequency(hz, true);
    // A new frequency can unpark a crossover, so the reset box is reread.
    if (IsCrossoverRow(row)) m_pReset->setChecked(filter->IsCrossoverOff());
    emit bandEdited(row, BandEdit::Frequency);
    ShowInEdit(m_pFreqEdit, hz);
    if (fromFader && !corrected) m_pFreqFader->SetPos(faderPos);
    else m_pFreqFader->SetFrequency(hz);
    Finish(row, CEqListView::COL_FREQ);
}

void CBandEditor::OnGain(int index, bool fromFader) {
    CFilter* band = Filter();
    if (!band || !IsBandRow(m_nRow)) return;
    const int row = m_nRow;
    band->SetGainIndex(index);
    emit bandEdited(row, BandEdit::Gain);
    // Only the control the user did not touch is updated.
    if (fromFader) ShowInEdit(m_pGainEdit, index);
    else m_pGainFader->SetPos(index);
    // A band at 0.0 dB counts as off.
    m_pBypass->setChecked(band->IsOff());
    Finish(row, CEqListView::COL_GAIN);
}

void CBandEditor::OnBandwidth(int index, bool fromFader) {
    CFilter* band = Filter();
    if (!band || !IsBandRow(m_nRow)) return;
    const int row = m_nRow;
    band->SetBandwidthIndex(index);
    emit bandEdited(row, BandEdit::Bandwidth);
    if (fromFader) ShowInEdit(m_pQEdit, index);
    else m_pQFader->SetPos(index);
    Finish(row, CEqListView::COL_Q);
}

void CBandEditor::OnType(int index) {
    CFilter* band = Filter();
    // Types change only when the options allow shelf types. A negative index from the combo is
    // ignored.
    if (!m_options.shelfTypes || !band || !IsBandRow(m_nRow) || index < 0) return;
    const int row = m_nRow;
    band->SetType(index); // a shelf on the wrong side of 2000 Hz moves there
    emit bandEdited(row, BandEdit::Type);
    // True cuts a new high shelf's fader one position short of the top.
    ApplyLimits(row, *band, true);
    ShowBandwidthOrShelf(*band);
    ShowInEdit(m_pFreqEdit, band->GetFrequency());
    m_pFreqFader->SetFrequency(band->GetFrequency());
    // A type change can move the frequency and swap bandwidth for shelf slope, so three cells are
    // refreshed instead of going through Finish.
    emit cellChanged(row, CEqListView::COL_TYPE);
    emit cellChanged(row, CEqListView::COL_FREQ);
    emit cellChanged(row, CEqListView::COL_Q);
    emit graphRedraw(row);
}

void CBandEditor::OnShelfSlope(int index) {
    CFilter* band = Filter();
    if (band && IsBandRow(m_nRow) && index >= 0) {
        band->SetSlope(index, true);
        emit bandEdited(m_nRow, BandEdit::ShelfSlope);
        emit cellChanged(m_nRow, CEqListView::COL_Q);
    }
    // The graph is asked to redraw even when the change was ignored.
    emit graphRedraw(m_nRow);
}

void CBandEditor::OnFamily(int index) {
    CFilter* filter = Filter();
    if (filter && IsCrossoverRow(m_nRow) && index >= 0) {
        filter->SetFamily(index, true);
        emit bandEdited(m_nRow, BandEdit::Family);
        emit cellChanged(m_nRow, CEqListView::COL_TYPE);
    }
    emit graphRedraw(m_nRow);
}

void CBandEditor::OnSlope(int index) {
    CFilter* filter = Filter();
    if (filter && IsCrossoverRow(m_nRow) && index >= 0) {
        filter->SetSlope(index, true);
        emit bandEdited(m_nRow, BandEdit::Slope);
        emit cellChanged(m_nRow, CEqListView::COL_Q);
    }
    emit graphRedraw(m_nRow);
}

void CBandEditor::OnBypass(bool checked) {
    CFilter* band = Filter();
    if (!band || !IsBandRow(m_nRow)) return;
    const int row = m_nRow;
    band->SetBandOff(checked);
    emit bandEdited(row, BandEdit::Off);
    // While the band is off this shows 0.0 dB; switched on again, it shows the band's kept gain.
    ShowOffState();
    Finish(row, CEqListView::COL_GAIN);
}

void CBandEditor::OnReset(bool checked) {
    // Unticking is refused by ticking the box again, and no signal is sent.
    if (!checked) {
        // Parking is undone by moving the frequency, not by unticking.
        m_pReset->setChecked(true);
        return;
    }
    CFilter* filter = Filter();
    if (!filter) return;
    const int row = m_nRow;
    // Only crossover rows park; any other row still emits the frequency cell and a redraw without
    // changing anything.
    if (IsCrossoverRow(row)) {
        filter->SetCrossoverOff(true);
        emit bandEdited(row, BandEdit::Park);
        // Parking can change the frequency, so the edit and fader are read again from the filter.
        ShowInEdit(m_pFreqEdit, filter->GetFrequency());
        m_pFreqFader->SetFrequency(filter->GetFrequency());
    }
    Finish(row, CEqListView::COL_FREQ);
}
