/*
 * A list of EQ rows, one per band followed by the high-pass and low-pass rows, that formats each
 * cell from a CFilter's text methods and reports the picked row through rowPicked. Rebuild lays
 * out the columns and row names, and WriteRow or WriteCell then fill the text columns. Mouse
 * clicks and keyboard moves both feed the same signal. FullWidth and FullHeight give a caller the
 * size that shows every column and row.
 */
#include "ui/panels/EqListView.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "core/response/Filter.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/SharedStyle.h"
#include "ui/panels/PanelTexts.h"

CEqListView::CEqListView(int bandCount, QWidget* parent, bool shelfSlope)
    : CListCtrlCl(parent), m_nBandCount(bandCount), m_bShelfSlope(shelfSlope) {
    SetBkColor(SkinColour::kListBack);
    SetTextColor(SkinColour::kListText);
    SetRowHeight(kRowHeight);
    SetGridLines(true);
    // A click emits rowPicked even when the clicked row is already selected, so the editor can
    // reload the same row.
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int) { emit rowPicked(row); });
}

void CEqListView::Rebuild() {
    // The selection is read before the rows are deleted; it is restored only if that row still
    // exists after the rebuild.
    const int selected = GetSelectedRow();
    DeleteAllItems();
    ClearColumnTitles();
    while (GetColumnCount() > 0) DeleteColumn(GetColumnCount() - 1);
    int column = 0;
    for (const PanelText::Column& c : PanelText::kEqColumns)
        InsertColumn(column++, PanelText::Text(c.title), LVCFMT_CENTER, c.width);
    // Rows are inserted in order, so with 3 bands rows 0 to 2 are bands, row 3 is the high-pass
    // and row 4 the low-pass.
    for (int row = 0; row < RowTotal(); ++row) InsertItem(row, PanelText::EqRowName(row, m_nBandCount));
    // Colour entries are never removed, so the crossover rows are coloured once.
    if (!m_bRowsColoured) {
        SetRowTextColor(m_nBandCount, kCrossoverText);
        SetRowTextColor(m_nBandCount + 1, kCrossoverText);
        m_bRowsColoured = true;
    }
    if (selected >= 0) ShowSelected(selected);
}

QString CEqListView::CellText(int row, int column, const CFilter& filter) const {
    // Crossover rows show the filter family in the type column and the slope in the Q column
    // instead of the bandwidth.
    const bool crossover = IsCrossoverRow(row);
    std::string text;
    switch (column) {
    // The name column depends only on the row, so it ignores the filter and returns directly.
    case COL_NAME: return PanelText::EqRowName(row, m_nBandCount);
    case COL_TYPE: text = crossover ? filter.FamilyText() : filter.TypeText(); break;
    case COL_GAIN: text = filter.GainText(); break;
    case COL_FREQ: text = filter.FrequencyText(); break;
    case COL_Q:
        if (crossover) text = filter.SlopeText();
        else if (m_bShelfSlope && (filter.GetType() == FILTER_LOW_SHELF || filter.GetType() == FILTER_HIGH_SHELF))
            text = filter.ShelfSlopeText();
        else text = filter.BandwidthText();
        break;
    // Any other column gives an empty text.
    default: break;
    }
    return QString::fromStdString(text);
}

void CEqListView::WriteRow(int row, const CFilter& filter) {
    // The loop starts at COL_TYPE, so the row name written by Rebuild is never overwritten.
    for (int column = COL_TYPE; column < COLUMN_COUNT; ++column) WriteCell(row, column, filter);
}

void CEqListView::WriteCell(int row, int column, const CFilter& filter) {
    // Rows or columns out of range, including COL_NAME, are ignored.
    if (row < 0 || row >= GetItemCount() || column < COL_TYPE || column >= COLUMN_COUNT) return;
    SetItemText(row, column, CellText(row, column, filter));
}

void CEqListView::ShowSelected(int row) {
    if (row < 0 || row >= GetItemCount()) return;
    SelectRow(row);
    if (QTableWidgetItem* cell = item(row, 0)) scrollToItem(cell);
}

int CEqListView::FullHeight() const {
    // For example, with 3 bands there are 5 rows, so the rows take 5 × 18 = 90 px on top of the
    // header and the two frame edges.
    return horizontalHeader()->sizeHint().height() + RowTotal() * kRowHeight + 2 * frameWidth();
}

int CEqListView::FullWidth() const {
    int width = 2 * frameWidth();
    for (const PanelText::Column& c : PanelText::kEqColumns) width += c.width;
    return width;
}

void CEqListView::keyPressEvent(QKeyEvent* event) {
    // Moving the selection with the keys picks the row like a click, so the editor never shows
    // another row than the one selected.
    const int before = currentRow();
    CListCtrlCl::keyPressEvent(event);
    const int after = currentRow();
    // No signal is sent when the key left no current row.
    if (after != before && after >= 0) emit rowPicked(after);
}
