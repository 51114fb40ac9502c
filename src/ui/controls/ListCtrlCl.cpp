/*
 * Adapts a QTableWidget to a list-style interface with row selection and no editing, and hands
 * cell drawing to a private delegate. The delegate asks LookOfCell for each cell's background,
 * text colour and alignment. LookOfCell combines the selection, the focus flag, the per-cell
 * colour lists and the header's alignment codes. Column titles and their codes live in the
 * CHeaderCtrlCl installed as the horizontal header, so InsertColumn updates both the header and
 * the table.
 */
#include "ui/controls/ListCtrlCl.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/SharedStyle.h"

namespace {

// Draws each cell by the list's rules instead of the style's.
class CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(CListCtrlCl* list) : QStyledItemDelegate(list), m_pList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Colours and alignment come from the list rather than the option's state, so the style's
        // own selection and focus drawing is never used.
        const CListCtrlCl::CellLook look = m_pList->LookOfCell(index.row(), index.column());
        painter->save();
        painter->fillRect(option.rect, look.background);
        QString text = index.data(Qt::DisplayRole).toString();
        // Display text is cut to 255 characters before drawing.
        if (text.size() > 255) text.truncate(255);
        // The list font is always used, whatever font the item carries.
        painter->setFont(g_fontList);
        painter->setPen(look.text);
        // A small inset keeps left- and right-aligned text off the grid lines; centred in the
        // row above the bottom grid line, so underscores and descenders stay visible.
        const QRect cell = option.rect.adjusted(2, 0, -2, -1);
        painter->drawText(cell, static_cast<int>(look.align | Qt::AlignVCenter | Qt::TextSingleLine), text);
        painter->restore();
    }

private:
    CListCtrlCl* m_pList;
};

} // namespace

CListCtrlCl::CListCtrlCl(QWidget* parent) : QTableWidget(parent), m_pHeader(new CHeaderCtrlCl(this)) {
    // The header is built with the list as its parent and installed before any column exists.
    setHorizontalHeader(m_pHeader);
    m_pHeader->setStretchLastSection(false);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // The grid starts hidden; SetGridLines turns it on.
    setShowGrid(false);
    setItemDelegate(new CellPainter(this));
    setFont(g_fontList);
    // Applies the default white to the palette's base colour, so the empty space below the rows
    // matches the cells.
    SetBkColor(m_bkColour);
}

int CListCtrlCl::InsertColumn(int column, const QString& title, int format, int width, int /*subItem*/) {
    m_pHeader->AppendTitle(title);
    // Format 0 maps to '0', format 1 (right) to '2' and format 2 (centre) to '1'; any other format
    // is centred.
    QChar code('1');
    if (format == LVCFMT_LEFT) code = QLatin1Char('0');
    else if (format == LVCFMT_CENTER) code = QLatin1Char('1');
    else if (format == LVCFMT_RIGHT) code = QLatin1Char('2');
    // The title and code always go to the end of the header's lists, which paintSection and
    // LookOfCell read by column index.
    m_pHeader->AlignCodes().append(code);

    // An out-of-range position is clamped, so -1 inserts the column first and a large value
    // appends it.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    // A negative width keeps the table's default width.
    if (width >= 0) setColumnWidth(column, width);
    return column;
}

bool CListCtrlCl::DeleteColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    removeColumn(column);
    return true;
}

void CListCtrlCl::ClearColumnTitles() {
    m_pHeader->ClearTitles();
    m_pHeader->viewport()->update();
}

void CListCtrlCl::SetRowHeight(int height) {
    m_nRowHeight = height;
    if (height > 0) {
        // Lowering the minimum section size when needed keeps the header's minimum from holding
        // rows above the requested height.
        verticalHeader()->setMinimumSectionSize(std::min(height, verticalHeader()->minimumSectionSize()));
        // Fixed mode stops the user from resizing rows; a height of 0 or less is only stored.
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(height);
    }
}

void CListCtrlCl::SetTextColor(const QColor& colour) {
    m_textColour = colour;
    viewport()->update();
}

void CListCtrlCl::SetItemColor(int column, int row, const QColor& colour) {
    // The arguments come as column, then row; entries are only ever appended and never removed.
    m_cellBackColours.push_back({column, row, colour});
    viewport()->update();
}

void CListCtrlCl::SetRowTextColor(int row, const QColor& colour) {
    // Only the columns that exist now get an entry; columns inserted later use the list's text
    // colour.
    for (int c = 0; c < columnCount(); ++c) m_cellTextColours.push_back({c, row, colour});
    viewport()->update();
}

void CListCtrlCl::SetFocusFlag() {
    // Selected rows are drawn in the palette highlight until the list loses focus.
    m_bFocusFlag = true;
    viewport()->update();
}

void CListCtrlCl::SetBkColor(const QColor& colour) {
    m_bkColour = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colour);
    setPalette(pal);
    viewport()->update();
}

int CListCtrlCl::InsertItem(int row, const QString& text) {
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    // The text goes into column 0, and only when a column exists; the other cells stay empty until
    // SetItemText fills them.
    if (columnCount() > 0) setItem(row, 0, new QTableWidgetItem(text));
    return row;
}

bool CListCtrlCl::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    // A cell without an item gets a new one.
    if (QTableWidgetItem* cell = item(row, column)) cell->setText(text);
    else setItem(row, column, new QTableWidgetItem(text));
    return true;
}

QString CListCtrlCl::GetItemText(int row, int column) const {
    const QTableWidgetItem* cell = row >= 0 && column >= 0 ? item(row, column) : nullptr;
    // A cell with no item, or a negative position, gives an empty string.
    return cell ? cell->text() : QString();
}

bool CListCtrlCl::DeleteItem(int row) {
    if (row < 0 || row >= rowCount()) return false;
    removeRow(row);
    return true;
}

int CListCtrlCl::GetSelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // Single selection leaves at most one row selected, so the first row in the list is the
    // selected one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CListCtrlCl::SelectRow(int row) {
    if (row < 0 || row >= rowCount()) {
        // An out-of-range row clears the selection.
        clearSelection();
        return;
    }
    QTableWidget::selectRow(row);
}

const QColor* CListCtrlCl::FindColour(const std::vector<CellColour>& list, int column, int row) {
    // The first entry for a cell wins; later ones for the same cell are never seen.
    for (const CellColour& entry : list)
        if (entry.column == column && entry.row == row) return &entry.colour;
    return nullptr;
}

CListCtrlCl::CellLook CListCtrlCl::LookOfCell(int row, int column) const {
    CellLook look;
    // Selection overrides the per-cell colours: with the focus flag set it uses the active palette
    // highlight, and without it the skin's selected colour with black text.
    const bool selected = row >= 0 && row < rowCount() && selectionModel()->isRowSelected(row, QModelIndex());
    if (selected && m_bFocusFlag) {
        look.background = palette().color(QPalette::Active, QPalette::Highlight);
        look.text = palette().color(QPalette::Active, QPalette::HighlightedText);
    } else if (selected) {
        look.background = SkinColour::kListSelectedBack;
        look.text = Qt::black;
    } else {
        const QColor* back = FindColour(m_cellBackColours, column, row);
        look.background = back ? *back : m_bkColour;
        const QColor* text = FindColour(m_cellTextColours, column, row);
        look.text = text ? *text : m_textColour;
    }
    const QString& codes = m_pHeader->AlignCodes();
    // Columns beyond the header's codes are centred.
    const QChar code = column >= 0 && column < codes.size() ? codes.at(column) : QChar('1');
    look.align = code == QLatin1Char('0')   ? Qt::AlignLeft
                 : code == QLatin1Char('2') ? Qt::AlignRight
                                            : Qt::AlignHCenter;
    return look;
}

void CListCtrlCl::focusOutEvent(QFocusEvent* event) {
    // Clearing the flag makes the selected row fall back to the skin's selected colour.
    m_bFocusFlag = false;
    viewport()->update();
    QTableWidget::focusOutEvent(event);
}
