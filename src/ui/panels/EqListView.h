// The EQ overview of a channel panel: one row per EQ band, then the high-pass and the low-pass,
// each showing the filter's own texts. The crossover rows are written in their own colour.
#pragma once

#include <QColor>

#include "ui/controls/ListCtrlCl.h"

class CFilter;

class CEqListView : public CListCtrlCl {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_TYPE, COL_GAIN, COL_FREQ, COL_Q, COLUMN_COUNT };
    static constexpr int kRowHeight = 18;
    static constexpr QColor kCrossoverText{170, 200, 0};

    // bandCount: EQ bands before the crossover pair (9 microphone and music, 3 effect, 7 outputs).
    // shelfSlope: shelf bands show their slope in the Q column (outputs); otherwise their
    // bandwidth, like peaking bands.
    explicit CEqListView(int bandCount, QWidget* parent = nullptr, bool shelfSlope = false);

    int BandCount() const { return m_nBandCount; }
    int RowTotal() const { return m_nBandCount + 2; }
    bool IsCrossoverRow(int row) const { return row == m_nBandCount || row == m_nBandCount + 1; }

    // Empties the list and builds the columns and row names again in the current language.
    void Rebuild();
    // Writes the filter's texts into every text column of the row, or into one column.
    void WriteRow(int row, const CFilter& filter);
    void WriteCell(int row, int column, const CFilter& filter);
    // The text a column shows for the filter of a row.
    QString CellText(int row, int column, const CFilter& filter) const;
    // Selects the row and scrolls it into view.
    void ShowSelected(int row);
    // Height that shows the header and every row without scrolling.
    int FullHeight() const;
    // Width of all columns plus the frame.
    int FullWidth() const;

signals:
    // A row was picked with the mouse or moved to with the keyboard.
    void rowPicked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_nBandCount;
    bool m_bShelfSlope;
    bool m_bRowsColoured = false;
};
