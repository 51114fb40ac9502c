// Prints the contents of a report-style list: on every page a header (free text on the left, the
// page number on the right), the column titles, a grid of rows and a footer. The printed columns
// keep the on-screen proportions and fill the printable width.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

#include "ui/dialogs/PrinterJob.h"

class CListCtrlCl;
class QFontMetricsF;

class CListCtrlPrint : public CPrinterJob {
public:
    explicit CListCtrlPrint(CListCtrlCl* list = nullptr);
    ~CListCtrlPrint() override;

    void OnPrint(QPainter& dc, CPrintInfo& info) override;
    void OnEndPrinting(QPaintDevice& dc, CPrintInfo& info) override;
    void OnBeginPrinting(QPaintDevice& dc, CPrintInfo& info) override;
    bool OnPreparePrinting(CPrintInfo& info, bool preview) override;

    void SetList(CListCtrlCl* list) { m_pList = list; }
    // Texts may hold "\r\n" line breaks; they are word-wrapped as well.
    void SetHeaderText(const QString& text) { m_strHeader = text; }
    void SetFooterText(const QString& text) { m_strFooter = text; }
    // Takes two integer arguments, the page and the page count ("Page %d of %d"); drawn at the
    // top right of the page header.
    void SetPageFormat(const QString& format) { m_strPageFormat = format; }
    // The same, drawn centred in the footer below the footer text.
    void SetFooterPageFormat(const QString& format) { m_strFooterPageFormat = format; }
    const QString& HeaderText() const { return m_strHeader; }
    const QString& FooterText() const { return m_strFooter; }
    const QString& FooterPageFormat() const { return m_strFooterPageFormat; }
    // Left, top, right, bottom in millimetres.
    void SetMargins(int left, int top, int right, int bottom);
    void SetHeaderFont(const QString& face, int points) {
        m_headerFace = face;
        m_nHeaderPoints = points;
    }
    void SetFooterFont(const QString& face, int points) {
        m_footerFace = face;
        m_nFooterPoints = points;
    }
    void SetListFont(const QString& face, int points) {
        m_listFace = face;
        m_nListPoints = points;
    }

    int ColumnCount() const { return m_nColumnCount; }
    int RowCount() const { return m_nRowCount; }
    const std::vector<int>& ColumnX() const { return m_columnX; }
    const QStringList& ColumnTitles() const { return m_columnTitles; }
    int RowHeight() const { return m_nRowHeight; }
    int RowsPerPage() const { return m_nRowsPerPage; }
    int PageCount() const { return m_nPageCount; }
    int FooterReserve() const { return m_nFooterReserve; }

    // The page arithmetic. bodyHeight is what is left of the printable height for rows once the
    // page header, the title row and the footer are taken; every row takes rowHeight + 1.
    static int RowsPerPageFor(int bodyHeight, int rowHeight);
    static int PageCountFor(int rowCount, int rowsPerPage);
    // Column widths to left edges plus the right edge of the last column, scaled to width.
    static std::vector<int> ScaleColumns(const std::vector<int>& widths, int width);
    // pageFormat with %d replaced by page, then by count; "%%" is a percent sign, anything else
    // is left as written.
    static QString FormatPageNumber(const QString& format, int page, int count);

private:
    QFont MakeFont(const QString& face, int points) const;
    QString PageNumberText(int page) const;
    // The footer's text and page number of a page, one below the other.
    QString FooterLines(int page) const;
    // Height of the page header (page-number text and header text) in rectangle width.
    double HeaderHeight(const QFontMetricsF& metrics, double width, const QString& pageText) const;

    CListCtrlCl* m_pList;
    QString m_strHeader;
    QString m_strFooter;
    QString m_strPageFormat;
    QString m_strFooterPageFormat;
    int m_margins[4] = {10, 10, 10, 10};
    QString m_headerFace = QStringLiteral("Arial");
    int m_nHeaderPoints = 12;
    QString m_footerFace = QStringLiteral("Times New Roman");
    int m_nFooterPoints = 6;
    QString m_listFace = QStringLiteral("Arial");
    int m_nListPoints = 8;

    QFont m_listFont;
    QFont m_headerFont;
    QFont m_footerFont;
    int m_nColumnCount = 0;
    int m_nRowCount = 0;
    std::vector<int> m_columnWidths; // on screen
    std::vector<int> m_columnX;      // on the page
    std::vector<int> m_columnFormat;
    QStringList m_columnTitles;
    int m_nRowHeight = 0;
    int m_nRowsPerPage = 0;
    int m_nPageCount = 0;
    int m_nFooterReserve = 0;
};
