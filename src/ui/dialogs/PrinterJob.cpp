#include "ui/dialogs/PrinterJob.h"

#include <QAbstractPrintDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QSpinBox>
#include <QStandardPaths>

#include <algorithm>
#include <string>
#include <utility>

#include "core/model/Notifier.h"

namespace {
bool SystemHasPrinter() { return !QPrinterInfo::availablePrinters().isEmpty(); }
CPrinterJob::PrinterCheckFn g_printerCheck = &SystemHasPrinter;
} // namespace

CPrinterJob::CPrinterJob() = default;
CPrinterJob::~CPrinterJob() = default;

bool CPrinterJob::SystemPrintDialog(QPrinter& printer, CPrintInfo& info) {
    QPrintDialog dialog(&printer);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(info.minPage, info.maxPage);
    if (dialog.exec() != QDialog::Accepted) return false;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        info.fromPage = printer.fromPage();
        info.toPage = printer.toPage();
        // The printer is handed "to" raised to at least "from", which would turn a range such
        // as 2 to 1 into page 2 alone; the dialog's own fields still hold what the user chose.
        const auto* from = dialog.findChild<const QSpinBox*>(QStringLiteral("from"));
        const auto* to = dialog.findChild<const QSpinBox*>(QStringLiteral("to"));
        if (from && to) {
            info.fromPage = from->value();
            info.toPage = to->value();
        }
    } else {
        // Every page of the layout the dialog leaves, which may hold more than it was offered.
        info.fromPage = info.minPage;
        info.toPage = CPrintInfo::kOpenMaxPage;
    }
    ApplyPageOrder(printer, info);
    // The dialog asks for the file itself when the user prints to a file.
    info.bPrintToFile = !printer.outputFileName().isEmpty();
    return printer.isValid();
}

void CPrinterJob::ApplyPageOrder(QPrinter& printer, CPrintInfo& info) {
    if (printer.pageOrder() != QPrinter::LastPageFirst) return;
    // The pages are sent in the reversed order here, the same for a printer and for a file, so
    // the driver must not reverse them a second time.
    std::swap(info.fromPage, info.toPage);
    printer.setPageOrder(QPrinter::FirstPageFirst);
}

QString CPrinterJob::SystemFileNameDialog() {
    QString name = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Print to File"), QStringLiteral("Output.prn"),
                                                QStringLiteral("Printer Files (*.prn);;All Files (*.*)"));
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".prn");
    return name;
}

QString CPrinterJob::SystemPdfFileNameDialog(const QString& suggested) {
    QFileDialog dialog(nullptr, QString::fromUtf8(kSavePdfTitle.Pick()), suggested, QStringLiteral("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

void CPrinterJob::SetPrinterCheck(PrinterCheckFn check) { g_printerCheck = check ? check : &SystemHasPrinter; }

bool CPrinterJob::HavePrinter() { return g_printerCheck(); }

bool CPrinterJob::OnPreparePrinting(CPrintInfo& info, bool preview) { return preview ? true : DoPreparePrinting(info); }

bool CPrinterJob::DoPreparePrinting(CPrintInfo& info) {
    if (info.minPage < 1) info.minPage = 1;
    if (info.bDirect) return m_printer.isValid();
    if (!m_printDialog) return false;
    CountPages(info);
    return m_printDialog(m_printer, info);
}

void CPrinterJob::CountPages(CPrintInfo& info) {
    info.rectDraw = QRect(0, 0, m_printer.width(), m_printer.height());
    OnBeginPrinting(m_printer, info);
    OnEndPrinting(m_printer, info);
    if (info.maxPage >= info.minPage && info.maxPage < CPrintInfo::kOpenMaxPage)
        m_printer.setFromTo(info.minPage, info.maxPage);
}

void CPrinterJob::OnBeginPrinting(QPaintDevice& /*dc*/, CPrintInfo& /*info*/) {}

void CPrinterJob::OnEndPrinting(QPaintDevice& /*dc*/, CPrintInfo& /*info*/) {}

void CPrinterJob::OnFilePrint() {
    CPrintInfo info;
    if (!m_printDialog) {
        ShowMessage(std::string(kErrorText));
        return;
    }
    if (!HavePrinter()) {
        OfferPdf();
        return;
    }
    if (!OnPreparePrinting(info, false)) return;
    if (info.bPrintToFile && m_printer.outputFileName().isEmpty()) {
        const QString name = m_fileNameDialog ? m_fileNameDialog() : QString();
        if (name.isEmpty()) return;
        m_printer.setOutputFileName(name);
    }
    RunDocument(info);
}

void CPrinterJob::OfferPdf() {
    if (!AskUser(kNoPrinterText.Pick())) return;
    // Offered in the documents folder, not wherever the program was started from.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file = m_strDocName + QStringLiteral(".pdf");
    const QString name = SystemPdfFileNameDialog(documents.isEmpty() ? file : QDir(documents).filePath(file));
    if (!name.isEmpty()) PrintToPdf(name);
}

bool CPrinterJob::PrintToPdf(const QString& path, int fromPage, int toPage) {
    CPrintInfo info;
    info.bDirect = true;
    info.fromPage = fromPage;
    info.toPage = toPage;
    m_printer.setOutputFormat(QPrinter::PdfFormat);
    m_printer.setOutputFileName(path);
    if (!OnPreparePrinting(info, false)) return false;
    return RunDocument(info);
}

bool CPrinterJob::RunDocument(CPrintInfo& info) {
    m_printedPages.clear();
    info.rectDraw = QRect(0, 0, m_printer.width(), m_printer.height());
    OnBeginPrinting(m_printer, info);

    m_printer.setDocName(m_strDocName);
    QPainter dc;
    if (!dc.begin(&m_printer)) {
        OnEndPrinting(m_printer, info);
        ShowMessage(std::string(kStartFailedText));
        return false;
    }

    const int pageCount = std::max(1, info.maxPage);
    const int first = std::clamp(info.fromPage, 1, pageCount);
    const int last = std::clamp(info.toPage, 1, pageCount);
    const int step = last < first ? -1 : 1;
    bool ok = true;
    for (int page = first;; page += step) {
        // The document's first page is begun by the painter; every later one here.
        if (page != first) {
            QCoreApplication::processEvents();
            if (!m_printer.newPage()) {
                ok = false;
                break;
            }
        }
        info.curPage = page;
        m_printedPages.push_back(page);
        dc.save();
        OnPrint(dc, info);
        dc.restore();
        if (page == last) break;
    }
    if (!ok) m_printer.abort();
    if (!dc.end()) ok = false;
    OnEndPrinting(m_printer, info);
    return ok;
}
