#include "ui/dialogs/ListCtrlPrint.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/ListCtrlCl.h"

namespace {

constexpr int kMaxTitleLength = 127;
constexpr int kTextFlagsWrap = Qt::TextWordWrap;
const QColor kTitleFill(224, 224, 224);

// The texts come with Windows line breaks; the painter breaks lines on '\n' only.
QString PlainLines(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

Qt::Alignment AlignmentOfCode(QChar code) {
    if (code == QLatin1Char('1')) return Qt::AlignHCenter;
    if (code == QLatin1Char('2')) return Qt::AlignRight;
    return Qt::AlignLeft;
}

int MmToDevice(int mm, int dpi) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

} // namespace

CListCtrlPrint::CListCtrlPrint(CListCtrlCl* list) : m_pList(list) {}

CListCtrlPrint::~CListCtrlPrint() = default;

void CListCtrlPrint::SetMargins(int left, int top, int right, int bottom) {
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
}

int CListCtrlPrint::RowsPerPageFor(int bodyHeight, int rowHeight) {
    const int perRow = std::max(1, rowHeight + 1);
    // At least one row, so a tiny page or a huge font still makes progress through the list.
    return std::max(1, bodyHeight / perRow - 1);
}

int CListCtrlPrint::PageCountFor(int rowCount, int rowsPerPage) {
    return std::max(0, rowCount) / std::max(1, rowsPerPage) + 1;
}

std::vector<int> CListCtrlPrint::ScaleColumns(const std::vector<int>& widths, int width) {
    const int count = static_cast<int>(widths.size());
    std::vector<int> x(count + 1, 0);
    for (int i = 0; i < count; ++i) x[i + 1] = x[i] + std::max(0, widths[i]);
    const int total = x[count];
    if (total <= 0) {
        // No column has a width: share the page equally instead of dividing by zero.
        for (int i = 0; i <= count; ++i)
            x[i] = count > 0 ? static_cast<int>(static_cast<long long>(width) * i / count) : 0;
        return x;
    }
    const double scale = static_cast<double>(width) / total;
    for (int i = 0; i <= count; ++i) x[i] = static_cast<int>(x[i] * scale);
    return x;
}

QString CListCtrlPrint::FormatPageNumber(const QString& format, int page, int count) {
    const int args[2] = {page, count};
    int used = 0;
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar next = format.at(i + 1);
            if (next == QLatin1Char('%')) {
                text += QLatin1Char('%');
                ++i;
                continue;
            }
            if (next == QLatin1Char('d') && used < 2) {
                text += QString::number(args[used++]);
                ++i;
                continue;
            }
        }
        text += ch;
    }
    return text;
}

QFont CListCtrlPrint::MakeFont(const QString& face, int points) const {
    QStringList families{face};
    // Metric-compatible stand-ins, then the Chinese faces for the cells of a Chinese report.
    if (face.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0) families << QStringLiteral("Liberation Sans");
    else if (face.compare(QStringLiteral("Times New Roman"), Qt::CaseInsensitive) == 0)
        families << QStringLiteral("Liberation Serif");
    families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Noto Serif CJK SC")
             << QStringLiteral("Microsoft YaHei") << QStringLiteral("SimSun");
    QFont font;
    font.setFamilies(families);
    font.setPointSize(std::max(1, points));
    return font;
}

QString CListCtrlPrint::PageNumberText(int page) const {
    return m_strPageFormat.isEmpty() ? QString() : FormatPageNumber(m_strPageFormat, page, m_nPageCount);
}

QString CListCtrlPrint::FooterLines(int page) const {
    QString lines = PlainLines(m_strFooter);
    if (!m_strFooterPageFormat.isEmpty()) {
        if (!lines.isEmpty()) lines += QLatin1Char('\n');
        lines += FormatPageNumber(m_strFooterPageFormat, page, m_nPageCount);
    }
    return lines;
}

double CListCtrlPrint::HeaderHeight(const QFontMetricsF& metrics, double width, const QString& pageText) const {
    double numberWidth = 0.0;
    double height = 0.0;
    const QRectF all(0, 0, width, 1e6);
    if (!pageText.isEmpty()) {
        const QRectF box = metrics.boundingRect(all, Qt::AlignRight | Qt::AlignTop | kTextFlagsWrap, pageText);
        numberWidth = box.width();
        height = box.height();
    }
    if (!m_strHeader.isEmpty()) {
        const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - numberWidth), 1e6),
                                                Qt::AlignLeft | Qt::AlignTop | kTextFlagsWrap, PlainLines(m_strHeader));
        height = std::max(height, box.height());
    }
    return height;
}

bool CListCtrlPrint::OnPreparePrinting(CPrintInfo& info, bool preview) {
    if (!m_pList || m_pList->GetItemCount() <= 0 || m_pList->GetColumnCount() <= 0) return false;
    m_nColumnCount = m_pList->GetColumnCount();
    m_nRowCount = m_pList->GetItemCount();
    m_columnX.assign(m_nColumnCount + 1, 0);
    m_columnWidths.assign(m_nColumnCount, 0);
    m_columnFormat.assign(m_nColumnCount, Qt::AlignLeft);
    m_columnTitles.clear();
    const QStringList& titles = m_pList->Header()->Titles();
    const QString& codes = m_pList->Header()->AlignCodes();
    for (int i = 0; i < m_nColumnCount; ++i) {
        if (i >= titles.size()) {
            // A column without a readable title is not printed.
            m_columnTitles << QString();
            continue;
        }
        m_columnWidths[i] = m_pList->columnWidth(i);
        m_columnFormat[i] = static_cast<int>(AlignmentOfCode(i < codes.size() ? codes.at(i) : QLatin1Char('0')));
        m_columnTitles << titles.at(i).left(kMaxTitleLength);
    }
    return CPrinterJob::OnPreparePrinting(info, preview);
}

void CListCtrlPrint::OnBeginPrinting(QPaintDevice& dc, CPrintInfo& info) {
    m_listFont = MakeFont(m_listFace, m_nListPoints);
    m_headerFont = MakeFont(m_headerFace, m_nHeaderPoints);
    m_footerFont = MakeFont(m_footerFace, m_nFooterPoints);

    const QFontMetricsF listMetrics(m_listFont, &dc);
    m_nRowHeight = static_cast<int>(std::ceil(listMetrics.height())) + 4;

    const QRect r = info.rectDraw.adjusted(
        MmToDevice(m_margins[0], dc.logicalDpiX()), MmToDevice(m_margins[1], dc.logicalDpiY()),
        -MmToDevice(m_margins[2], dc.logicalDpiX()), -MmToDevice(m_margins[3], dc.logicalDpiY()));
    // Measured afresh on every call: once for the print dialog's page range, again for the layout
    // the dialog left.
    std::vector<int> widths = m_columnWidths;
    widths.resize(m_nColumnCount, 0);
    m_columnX = ScaleColumns(widths, r.width());

    // The widest page number this list can get stands in while the page count is unknown.
    m_nPageCount = m_nRowCount + 1;
    const int headerHeight = static_cast<int>(
        std::ceil(HeaderHeight(QFontMetricsF(m_headerFont, &dc), r.width(), PageNumberText(m_nPageCount))));
    int footerHeight = 0;
    const QString footer = FooterLines(m_nPageCount);
    if (!footer.isEmpty()) {
        const QFontMetricsF footerMetrics(m_footerFont, &dc);
        footerHeight = static_cast<int>(std::ceil(
            footerMetrics
                .boundingRect(QRectF(0, 0, r.width(), 1e6), Qt::AlignLeft | Qt::AlignTop | kTextFlagsWrap, footer)
                .height()));
    }
    m_nFooterReserve = footerHeight + 2;

    const int body = r.height() - m_nRowHeight - headerHeight - footerHeight;
    m_nRowsPerPage = RowsPerPageFor(body, m_nRowHeight);
    m_nPageCount = PageCountFor(m_nRowCount, m_nRowsPerPage);
    info.maxPage = m_nPageCount;
}

void CListCtrlPrint::OnEndPrinting(QPaintDevice& /*dc*/, CPrintInfo& /*info*/) {}

void CListCtrlPrint::OnPrint(QPainter& dc, CPrintInfo& info) {
    QPaintDevice* device = dc.device();
    const int dpiX = device ? device->logicalDpiX() : 96;
    const int dpiY = device ? device->logicalDpiY() : 96;
    QRect r = info.rectDraw.adjusted(MmToDevice(m_margins[0], dpiX), MmToDevice(m_margins[1], dpiY),
                                     -MmToDevice(m_margins[2], dpiX), -MmToDevice(m_margins[3], dpiY));
    dc.setBackgroundMode(Qt::TransparentMode);
    dc.setPen(Qt::black);
    dc.setBrush(Qt::NoBrush);

    // Page header: the page number at the top right, the header text beside it.
    dc.setFont(m_headerFont);
    int headerHeight = 0;
    int numberWidth = 0;
    const QString pageText = PageNumberText(info.curPage);
    if (!pageText.isEmpty()) {
        QRect used;
        dc.drawText(r, Qt::AlignRight | Qt::AlignTop | kTextFlagsWrap, pageText, &used);
        numberWidth = used.width();
        headerHeight = used.height();
    }
    if (!m_strHeader.isEmpty()) {
        QRect used;
        const QRect box(r.left(), r.top(), std::max(1, r.width() - numberWidth), r.height());
        dc.drawText(box, Qt::AlignLeft | Qt::AlignTop | kTextFlagsWrap, PlainLines(m_strHeader), &used);
        headerHeight = std::max(headerHeight, used.height());
    }
    r.setTop(r.top() + headerHeight);

    const int columnCount = std::min<int>(m_nColumnCount, static_cast<int>(m_columnX.size()) - 1);
    const int rightX = r.left() + (columnCount >= 0 ? m_columnX[columnCount] : 0);
    const int pad = std::max(1, dpiX / 48);

    // Column titles.
    dc.setFont(m_listFont);
    dc.drawRect(QRect(r.left(), r.top(), rightX - r.left(), m_nRowHeight));
    for (int c = 0; c < columnCount; ++c) {
        const QRect cell(r.left() + m_columnX[c], r.top(), m_columnX[c + 1] - m_columnX[c], m_nRowHeight);
        dc.fillRect(cell, kTitleFill);
        dc.drawRect(cell);
        dc.drawText(cell.adjusted(pad, 0, -pad, 0),
                    static_cast<int>(Qt::Alignment(m_columnFormat[c]) | Qt::AlignVCenter | Qt::TextSingleLine),
                    m_columnTitles.value(c));
    }
    r.setTop(r.top() + m_nRowHeight);

    // Rows of this page; past the end of the list the grid goes on empty.
    const int step = m_nRowHeight + 1;
    const int firstRow = (info.curPage - 1) * m_nRowsPerPage;
    int y = r.top();
    for (int row = firstRow; row < firstRow + m_nRowsPerPage; ++row, y += step) {
        const bool exists = m_pList && row < m_nRowCount && row < m_pList->GetItemCount();
        for (int c = 0; c < columnCount; ++c) {
            const int left = r.left() + m_columnX[c];
            const int right = r.left() + m_columnX[c + 1];
            if (exists) {
                const QRect cell(left + pad, y, right - left - 2 * pad, step);
                dc.drawText(cell,
                            static_cast<int>(Qt::Alignment(m_columnFormat[c]) | Qt::AlignVCenter | Qt::TextSingleLine),
                            m_pList->GetItemText(row, c));
            }
            dc.drawLine(left, y, left, y + step);
            dc.drawLine(left, y, right, y);
        }
        dc.drawLine(rightX, y, rightX, y + step);
    }
    dc.drawLine(r.left(), y, rightX, y);

    // Footer: its text on the left, the page number centred below it.
    if (!m_strFooter.isEmpty() || !m_strFooterPageFormat.isEmpty()) {
        dc.setFont(m_footerFont);
        QRect box(r.left(), r.bottom() - m_nFooterReserve, r.width(), m_nFooterReserve + 1);
        if (!m_strFooter.isEmpty()) {
            QRect used;
            dc.drawText(box, Qt::AlignLeft | Qt::AlignTop | kTextFlagsWrap, PlainLines(m_strFooter), &used);
            box.setTop(used.bottom() + 1);
        }
        if (!m_strFooterPageFormat.isEmpty())
            dc.drawText(box, Qt::AlignHCenter | Qt::AlignTop | kTextFlagsWrap,
                        FormatPageNumber(m_strFooterPageFormat, info.curPage, m_nPageCount));
    }
}
