#include <gtest/gtest.h>

#include <QFocusEvent>

#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/SharedStyle.h"

namespace {

// A dark EQ overview list with three columns and four rows, as the panels build it.
struct EqList {
    CListCtrlCl list;
    EqList() {
        list.resize(300, 160);
        list.SetBkColor(SkinColour::kListBack);
        list.SetTextColor(SkinColour::kListText);
        list.SetRowHeight(18);
        list.InsertColumn(0, "Band", CListCtrlCl::LVCFMT_LEFT, 80);
        list.InsertColumn(1, "Freq", CListCtrlCl::LVCFMT_CENTER, 80);
        list.InsertColumn(2, "Gain", CListCtrlCl::LVCFMT_RIGHT, 80);
        for (int r = 0; r < 4; ++r) {
            list.InsertItem(r, QString("EQ%1").arg(r + 1));
            list.SetItemText(r, 1, "1000Hz");
            list.SetItemText(r, 2, "0.0dB");
        }
    }
    void LoseFocus() {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(&list, &out);
    }
};

TEST(ListCtrlCl, UnselectedCellsUseListCellAndRowColours) {
    EqList e;
    e.list.SetItemColor(1, 2, QColor(90, 0, 0));
    e.list.SetItemColor(1, 2, QColor(0, 90, 0)); // the first colour of a cell stays in force
    e.list.SetRowTextColor(3, QColor(170, 200, 0));
    e.list.SetRowTextColor(3, QColor(1, 2, 3));

    EXPECT_EQ(e.list.LookOfCell(0, 0).background, SkinColour::kListBack);
    EXPECT_EQ(e.list.LookOfCell(0, 0).text, SkinColour::kListText);
    EXPECT_EQ(e.list.LookOfCell(2, 1).background, QColor(90, 0, 0));
    EXPECT_EQ(e.list.LookOfCell(2, 0).background, SkinColour::kListBack);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(e.list.LookOfCell(3, c).text, QColor(170, 200, 0)) << c;

    // What is painted is what the rule says.
    const QImage image = Render(*e.list.viewport());
    const QRect cell = e.list.visualRect(e.list.model()->index(2, 1));
    EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 2), QColor(90, 0, 0));
    const QRect plain = e.list.visualRect(e.list.model()->index(0, 1));
    EXPECT_EQ(image.pixelColor(plain.left() + 2, plain.top() + 2), SkinColour::kListBack);
}

TEST(ListCtrlCl, RowTextColourBeforeAnyColumnRecordsNothing) {
    CListCtrlCl list;
    list.SetTextColor(QColor(128, 220, 128));
    list.SetRowTextColor(9, QColor(255, 0, 0));
    list.InsertColumn(0, "Param", CListCtrlCl::LVCFMT_LEFT, 100);
    for (int r = 0; r < 10; ++r) list.InsertItem(r, "x");
    EXPECT_EQ(list.LookOfCell(9, 0).text, QColor(128, 220, 128));
}

TEST(ListCtrlCl, SelectedRowLooksFollowTheFocusFlag) {
    EqList e;
    e.list.SelectRow(1);
    EXPECT_EQ(e.list.GetSelectedRow(), 1);
    e.list.SetItemColor(0, 1, QColor(90, 0, 0)); // a selected row ignores cell colours

    // Never flagged (the report list): always the light look with black text.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(e.list.LookOfCell(1, c).background, QColor(250, 250, 250));
        EXPECT_EQ(e.list.LookOfCell(1, c).text, QColor(Qt::black));
    }

    e.list.SetFocusFlag();
    const QPalette pal = e.list.palette();
    EXPECT_EQ(e.list.LookOfCell(1, 0).background, pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(e.list.LookOfCell(1, 0).text, pal.color(QPalette::Active, QPalette::HighlightedText));
    EXPECT_EQ(e.list.LookOfCell(0, 0).background, SkinColour::kListBack);

    e.LoseFocus();
    EXPECT_FALSE(e.list.GetFocusFlag());
    EXPECT_EQ(e.list.LookOfCell(1, 0).background, QColor(250, 250, 250));
}

TEST(ListCtrlCl, AlignmentCodesSurviveReinsertedColumns) {
    EqList e;
    EXPECT_EQ(e.list.Header()->AlignCodes(), QString("012"));
    EXPECT_EQ(e.list.LookOfCell(0, 0).align, Qt::AlignLeft);
    EXPECT_EQ(e.list.LookOfCell(0, 1).align, Qt::AlignHCenter);
    EXPECT_EQ(e.list.LookOfCell(0, 2).align, Qt::AlignRight);

    // Rebuilding the columns (language change) with other formats: the first codes stay.
    e.list.ClearColumnTitles();
    EXPECT_TRUE(e.list.Header()->Titles().isEmpty());
    while (e.list.GetColumnCount() > 0) e.list.DeleteColumn(0);
    e.list.InsertColumn(0, "频段", CListCtrlCl::LVCFMT_RIGHT, 80);
    e.list.InsertColumn(1, "频率", CListCtrlCl::LVCFMT_LEFT, 80);
    e.list.InsertColumn(2, "增益", 77, 80); // unknown format counts as centred
    EXPECT_EQ(e.list.Header()->AlignCodes(), QString("012201"));
    EXPECT_EQ(e.list.LookOfCell(0, 0).align, Qt::AlignLeft);
    EXPECT_EQ(e.list.Header()->Titles(), QStringList({"频段", "频率", "增益"}));
}

TEST(ListCtrlCl, RowHeightAndItemAccess) {
    EqList e;
    EXPECT_EQ(e.list.rowHeight(0), 18);
    e.list.SetRowHeight(24);
    EXPECT_EQ(e.list.rowHeight(3), 24);
    EXPECT_EQ(e.list.GetItemText(2, 1), QString("1000Hz"));
    EXPECT_EQ(e.list.GetItemText(9, 1), QString());
    EXPECT_FALSE(e.list.SetItemText(9, 0, "x"));
    EXPECT_FALSE(e.list.SetItemText(0, 3, "x"));
    EXPECT_EQ(e.list.InsertItem(99, "last"), 4);
    e.list.DeleteAllItems();
    EXPECT_EQ(e.list.GetItemCount(), 0);
    EXPECT_EQ(e.list.GetSelectedRow(), -1);
}

TEST(HeaderCtrlCl, GradientFallsToBlackAndStaysThere) {
    CHeaderCtrlCl header;
    EXPECT_EQ(header.GradientRowColour(0), QColor(180, 179, 179));
    EXPECT_EQ(header.GradientRowColour(1), QColor(177, 176, 176));
    EXPECT_EQ(header.GradientRowColour(59), QColor(3, 2, 2));
    EXPECT_EQ(header.GradientRowColour(60), QColor(0, 0, 0));
    EXPECT_EQ(header.GradientRowColour(80), QColor(0, 0, 0));
}

TEST(HeaderCtrlCl, PaintsTheGradientUnderColumnsAndBeyondTheLast) {
    EqList e;
    e.list.show();
    QApplication::processEvents();
    CHeaderCtrlCl* header = e.list.Header();
    const QImage image = Render(*header->viewport());
    // Column 1 starts at x 80; its first pixel column is left unpainted.
    EXPECT_EQ(image.pixelColor(82, 0), QColor(180, 179, 179));
    EXPECT_EQ(image.pixelColor(82, 1), QColor(177, 176, 176));
    EXPECT_NE(image.pixelColor(80, 0), QColor(180, 179, 179));
    // The strip right of the last column (ends at 240).
    EXPECT_EQ(image.pixelColor(260, 0), QColor(180, 179, 179));
    EXPECT_EQ(image.pixelColor(260, 2), QColor(174, 173, 173));

    const int height = header->sizeHint().height();
    header->SetHeightFactor(1.5);
    EXPECT_EQ(header->sizeHint().height(), static_cast<int>(height * 1.5));
}

} // namespace
