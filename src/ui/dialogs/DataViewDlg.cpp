#include "ui/dialogs/DataViewDlg.h"

#include <QAbstractItemView>
#include <QDate>
#include <QKeyEvent>
#include <QScreen>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/DeviceInfo.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/model/NameField.h"
#include "core/model/Scales.h"
#include "core/report/ReportTable.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/WindowFit.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/ListCtrlPrint.h"

namespace {

const BiText kPrint{"打印", "Print"};
const QColor kReportBack(30, 30, 25);
const QColor kReportText(128, 220, 128);

QSize FullSize() { return DluRect(0, 0, 462, 318).size(); }
QRect FullListRect() { return DluRect(7, 21, 448, 289); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

CDataViewDlg::CDataViewDlg(CKTV_Data& model, QWidget* parent)
    : QDialog(parent), m_data(model), m_bChinese(g_bChinese != 0) {
    SetPanelBackground(this);
    setFixedSize(FullSize());

    m_pPrint = new CXPButton(this);
    m_pPrint->setGeometry(DluRect(16, 7, 50, 12));
    m_pList = new CListCtrlCl(this);
    m_pList->setGeometry(FullListRect());
    m_pList->setFocusPolicy(Qt::StrongFocus);
    WindowFit::StyleScrollBars(*m_pList);

    FillTable();
    connect(m_pPrint, &QAbstractButton::clicked, this, &CDataViewDlg::OnPrint);
}

CDataViewDlg::~CDataViewDlg() = default;

void CDataViewDlg::FillTable() {
    setWindowTitle(QString::fromUtf8(REPORT_CAPTION.Pick()));

    m_pList->SetBkColor(kReportBack);
    m_pList->SetTextColor(kReportText);
    m_pList->SetRowHeight(kRowHeight);
    m_pList->SetGridLines(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setFont(g_bChinese ? QFont(g_fontPanelA) : QFont(g_fontEdit));

    m_pPrint->SetLettering(QString::fromUtf8(kPrint.zh), QString::fromUtf8(kPrint.en));

    // Built in the language of this moment; the table is not refreshed while the dialog is open.
    const ReportTable table = BuildReportTable(m_data);
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c)
        m_pList->InsertColumn(c, Q(table.titles[c]), CListCtrlCl::LVCFMT_CENTER, ReportColumnWidth(c));
    for (int r = 0; r < REPORT_ROW_COUNT; ++r) {
        m_pList->InsertItem(r, Q(table.cells[r][0]));
        for (int c = 1; c < REPORT_COLUMN_COUNT; ++c)
            if (!table.cells[r][c].empty()) m_pList->SetItemText(r, c, Q(table.cells[r][c]));
    }
}

QString CDataViewDlg::PageHeaderText() const {
    QStringList lines{QString::fromUtf8(APP_TITLE)};
    if (m_data.Link().linked) {
        QStringList info;
        for (int line = 0; line < 2; ++line) {
            const std::string text =
                GetTextField(m_data.Image().deviceInfo + line * DEVICE_INFO_LINE_SIZE, DEVICE_INFO_LINE_SIZE);
            if (!text.empty()) info << QString::fromLatin1(text);
        }
        if (!info.isEmpty()) lines << info.join(QStringLiteral("  "));
    }
    lines << QDate::currentDate().toString(Qt::ISODate);
    return lines.join(QStringLiteral("\r\n"));
}

void CDataViewDlg::SetUpJob(CListCtrlPrint& job) const {
    job.SetList(m_pList);
    job.SetDocName(QString::fromUtf8(APP_TITLE));
    job.SetHeaderText(PageHeaderText());
    // The page number speaks the language of the table it stands under.
    job.SetFooterPageFormat(QString::fromUtf8(m_bChinese ? kPageFormatZh : kPageFormatEn));
    if (m_bCustomDialogs) {
        job.SetPrintDialog(m_printDialog);
        job.SetFileNameDialog(m_fileNameDialog);
    }
}

void CDataViewDlg::SetPrintDialogs(CPrinterJob::PrintDialogFn print, CPrinterJob::FileNameFn fileName) {
    m_bCustomDialogs = true;
    m_printDialog = std::move(print);
    m_fileNameDialog = std::move(fileName);
}

void CDataViewDlg::OnPrint() {
    CListCtrlPrint job;
    SetUpJob(job);
    job.OnFilePrint();
    m_lastPages = job.PrintedPages();
}

bool CDataViewDlg::PrintToPdf(const QString& path, int fromPage, int toPage) {
    CListCtrlPrint job;
    SetUpJob(job);
    const bool written = job.PrintToPdf(path, fromPage, toPage);
    m_lastPages = job.PrintedPages();
    return written;
}

void CDataViewDlg::FitToScreen() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    // The title bar and borders count: the dialog's own once the window system has told them,
    // till then those of the window it belongs to.
    m_fittedFrame = isVisible() ? WindowFit::FrameMargins(*this) : QMargins();
    QMargins frame = m_fittedFrame;
    if (frame.isNull() && parentWidget()) frame = WindowFit::FrameMargins(*parentWidget()->window());
    const QRect available = screen->availableGeometry();
    const QSize size = FullSize().boundedTo(available.size().shrunkBy(frame));
    setFixedSize(size);
    if (!isVisible()) return;
    const QPoint inside = WindowFit::KeepInside(pos(), size.grownBy(frame), available);
    if (inside != pos()) move(inside);
}

void CDataViewDlg::showEvent(QShowEvent* event) {
    FitToScreen();
    QDialog::showEvent(event);
}

bool CDataViewDlg::event(QEvent* event) {
    const bool done = QDialog::event(event);
    if (WindowFit::FrameChanged(*this, *event, m_fittedFrame)) FitToScreen();
    return done;
}

void CDataViewDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!m_pList) return;
    // The table takes what the dialog lost and scrolls its rows and columns.
    const QRect full = FullListRect();
    const QSize lost = FullSize() - size();
    m_pList->setGeometry(QRect(full.topLeft(), (full.size() - lost).expandedTo(QSize(1, 1))));
}

void CDataViewDlg::keyPressEvent(QKeyEvent* event) {
    // Enter closes the report as Esc does; there is nothing to confirm.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
