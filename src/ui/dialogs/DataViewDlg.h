// The parameter report: every parameter of the edited program in one table, one row per parameter
// and one column per section, with a command that prints the table. It reads the container and
// changes nothing; the table is filled once, in the language of the moment it opens. On a screen
// whose free area is smaller than the dialog, the dialog takes that area and the table scrolls.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QString>

#include "ui/dialogs/PrinterJob.h"

class CKTV_Data;
class CListCtrlCl;
class CListCtrlPrint;
class CXPButton;
class QKeyEvent;

class CDataViewDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    // The printed page number, at the foot of every page.
    static constexpr const char* kPageFormatZh = "第 %d 页，共 %d 页";
    static constexpr const char* kPageFormatEn = "Page %d of %d";

    // model: the container of the edited program; it must outlive the dialog.
    explicit CDataViewDlg(CKTV_Data& model, QWidget* parent = nullptr);
    ~CDataViewDlg() override;

    int DoModal() { return exec(); }

    // The print command: the print dialog, then the pages on the chosen printer.
    void OnPrint();
    // The same pages written to a PDF file without a dialog; true when it was written.
    bool PrintToPdf(const QString& path, int fromPage = 1, int toPage = CPrintInfo::kOpenMaxPage);
    // Stands in for the system print dialog (and the print-to-file dialog) in later print runs.
    void SetPrintDialogs(CPrinterJob::PrintDialogFn print, CPrinterJob::FileNameFn fileName);
    // The printed page header: the program's name, the processor's information text while one is
    // linked, and today's date.
    QString PageHeaderText() const;
    // Header, footer and job name of a print run.
    void SetUpJob(CListCtrlPrint& job) const;
    // The page numbers the last print run printed, in order.
    const std::vector<int>& LastPrintedPages() const { return m_lastPages; }

    CListCtrlCl* List() const { return m_pList; }
    CXPButton* PrintButton() const { return m_pPrint; }

    // The full size, or as much of it as the screen's free area holds with the title bar.
    void FitToScreen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillTable();

    CKTV_Data& m_data;
    CListCtrlCl* m_pList = nullptr;
    CXPButton* m_pPrint;
    bool m_bCustomDialogs = false;
    CPrinterJob::PrintDialogFn m_printDialog;
    CPrinterJob::FileNameFn m_fileNameDialog;
    std::vector<int> m_lastPages;
    bool m_bChinese;        // the language the table was built in
    QMargins m_fittedFrame; // the title bar and borders the last fit counted
};
