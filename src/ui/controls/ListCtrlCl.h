// The report-style list of every table in the editor. Rows are drawn here, so the owner controls
// the row height, the text colours of rows and cells, the backgrounds of cells and the selection look.
#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>
#include <vector>

class CHeaderCtrlCl;

class CListCtrlCl : public QTableWidget {
    Q_OBJECT
public:
    // Column formats of InsertColumn.
    static constexpr int LVCFMT_LEFT = 0;
    static constexpr int LVCFMT_RIGHT = 1;
    static constexpr int LVCFMT_CENTER = 2;

    struct CellLook {
        QColor background;
        QColor text;
        Qt::Alignment align;
    };

    explicit CListCtrlCl(QWidget* parent = nullptr);

    CHeaderCtrlCl* Header() const { return m_pHeader; }

    // Appends the title and the alignment code, then inserts the column. Returns its index.
    int InsertColumn(int column, const QString& title, int format = LVCFMT_LEFT, int width = 60, int subItem = -1);
    bool DeleteColumn(int column);
    // Empties the titles only; the alignment codes of earlier insertions stay.
    void ClearColumnTitles();
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_nRowHeight; }
    void SetTextColor(const QColor& colour);
    QColor GetTextColor() const { return m_textColour; }
    void SetItemColor(int column, int row, const QColor& colour);
    void SetRowTextColor(int row, const QColor& colour);
    void SetFocusFlag();
    bool GetFocusFlag() const { return m_bFocusFlag; }

    // The platform list operations the owners use.
    void SetBkColor(const QColor& colour);
    QColor GetBkColor() const { return m_bkColour; }
    void SetGridLines(bool on) { setShowGrid(on); }
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    bool DeleteItem(int row);
    void DeleteAllItems() { setRowCount(0); }
    int GetItemCount() const { return rowCount(); }
    int GetColumnCount() const { return columnCount(); }
    // Selected row, -1 when none.
    int GetSelectedRow() const;
    void SelectRow(int row);

    // How row, column is drawn now (background, text colour, alignment).
    CellLook LookOfCell(int row, int column) const;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct CellColour {
        int column;
        int row;
        QColor colour;
    };
    static const QColor* FindColour(const std::vector<CellColour>& list, int column, int row);

    CHeaderCtrlCl* m_pHeader;
    int m_nRowHeight = 0;
    QColor m_textColour = Qt::black;
    QColor m_bkColour = Qt::white;
    bool m_bFocusFlag = false;
    std::vector<CellColour> m_cellBackColours;
    std::vector<CellColour> m_cellTextColours;
};
