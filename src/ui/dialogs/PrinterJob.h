// A small print job: the print dialog, the document and the page loop. A derived job says how many
// pages there are (in OnBeginPrinting) and draws each one (OnPrint). The same run writes a PDF file
// when it is started by PrintToPdf, without any dialog.
#pragma once

#include <QPrinter>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

#include "core/model/Language.h"

class QPainter;
class QPaintDevice;

// What one print run knows about its pages.
struct CPrintInfo {
    static constexpr int kOpenMaxPage = 0xFFFF;

    int minPage = 1;
    int maxPage = kOpenMaxPage; // set to the page count by OnBeginPrinting
    int fromPage = 1;           // the range the user chose
    int toPage = kOpenMaxPage;
    int curPage = 1; // the page OnPrint draws
    bool bPreview = false;
    bool bDirect = false; // no print dialog: the printer is already set up
    bool bPrintToFile = false;
    QRect rectDraw; // the drawing rectangle in device units
};

class CPrinterJob {
public:
    // Shows the print dialog for printer and info; true on OK with a usable printer. It may set
    // info.fromPage/toPage and info.bPrintToFile (and the printer's output file).
    using PrintDialogFn = std::function<bool(QPrinter& printer, CPrintInfo& info)>;
    // Asks for the file a print-to-file run writes; an empty name cancels.
    using FileNameFn = std::function<QString()>;

    static constexpr const char* kDefaultDocName = "senza nome";
    static constexpr const char* kErrorText = "Error!";
    static constexpr const char* kStartFailedText = "Could not start print job.";
    static constexpr BiText kNoPrinterText{"没有安装打印机。要把它保存为 PDF 文件吗？",
                                           "No printer is installed. Save it as a PDF file instead?"};
    static constexpr BiText kSavePdfTitle{"保存为 PDF", "Save as PDF"};
    // Whether the system has a printer at all; tests replace it (nullptr: the system's list again).
    using PrinterCheckFn = bool (*)();

    CPrinterJob();
    virtual ~CPrinterJob();
    CPrinterJob(const CPrinterJob&) = delete;
    CPrinterJob& operator=(const CPrinterJob&) = delete;

    // The whole run: dialog, document, pages. Without a printer the user is told so and may save a
    // PDF file instead.
    virtual void OnFilePrint();
    // Draws page info.curPage.
    virtual void OnPrint(QPainter& dc, CPrintInfo& info) = 0;
    virtual void OnEndPrinting(QPaintDevice& dc, CPrintInfo& info);
    // Once before the first page, with the printer as measuring device.
    virtual void OnBeginPrinting(QPaintDevice& dc, CPrintInfo& info);
    // Before the dialog; false cancels the run.
    virtual bool OnPreparePrinting(CPrintInfo& info, bool preview);

    // The same run written to a PDF file, pages fromPage..toPage (clamped like a dialog's choice).
    // True when the document was written to its end.
    bool PrintToPdf(const QString& path, int fromPage = 1, int toPage = CPrintInfo::kOpenMaxPage);

    // Replaces the system print dialog; an empty function stands for "no print dialog".
    void SetPrintDialog(PrintDialogFn dialog) { m_printDialog = std::move(dialog); }
    void SetFileNameDialog(FileNameFn dialog) { m_fileNameDialog = std::move(dialog); }

    QString DocName() const { return m_strDocName; }
    // The name the spooler shows for the job.
    void SetDocName(const QString& name) { m_strDocName = name; }
    QPrinter& Printer() { return m_printer; }
    // The page numbers of the last run, in the order they were printed.
    const std::vector<int>& PrintedPages() const { return m_printedPages; }

    // A page order of "last page first" (the dialog's Reverse) swaps the chosen range's ends.
    static void ApplyPageOrder(QPrinter& printer, CPrintInfo& info);
    // The system's print dialog and print-to-file dialog.
    static bool SystemPrintDialog(QPrinter& printer, CPrintInfo& info);
    static QString SystemFileNameDialog();
    // Asks where a PDF goes, starting from `suggested`; ".pdf" is added to a name without a suffix.
    static QString SystemPdfFileNameDialog(const QString& suggested);

    static void SetPrinterCheck(PrinterCheckFn check);
    static bool HavePrinter();

protected:
    bool DoPreparePrinting(CPrintInfo& info);
    // The document's pages in the printer's page layout as it stands, into info.maxPage (through
    // OnBeginPrinting), and the printer's range set to all of them: what the dialog offers.
    void CountPages(CPrintInfo& info);

    QString m_strDocName = QString::fromLatin1(kDefaultDocName);

private:
    // Steps after the dialog: measure, start the document, print the pages, end.
    bool RunDocument(CPrintInfo& info);
    // No printer: says so and, when the user wants it, writes every page to a PDF file.
    void OfferPdf();

    QPrinter m_printer{QPrinter::HighResolution};
    PrintDialogFn m_printDialog = &CPrinterJob::SystemPrintDialog;
    FileNameFn m_fileNameDialog = &CPrinterJob::SystemFileNameDialog;
    std::vector<int> m_printedPages;
};
