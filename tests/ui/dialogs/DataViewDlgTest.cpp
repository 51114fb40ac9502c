// The parameter report: the table it shows, the page arithmetic of its printout, and the print runs
// (written to PDF, so no printer and no dialog are needed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/report/ReportTable.h"
#include "core/response/Filter.h"
#include "support/WhenDialogShows.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/HeaderCtrlCl.h"
#include "ui/controls/ListCtrlCl.h"
#include "ui/controls/XPButton.h"
#include "ui/dialogs/DataViewDlg.h"
#include "ui/dialogs/DialogText.h"
#include "ui/dialogs/ListCtrlPrint.h"
#include "ui/view/ViewTestSupport.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Pages in a PDF: page objects, not the page tree.
int PdfPageCount(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = file.readAll();
    int count = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (at + 11 >= pdf.size() || pdf.at(at + 11) != 's') ++count;
    return count;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> pages;
    for (int p = from; from <= to ? p <= to : p >= to; p += from <= to ? 1 : -1) pages.push_back(p);
    return pages;
}

class DataViewDlgTest : public testing::Test {
protected:
    // The editor's state, the test's own.
    EditorSession session;
    ParameterImage& editorImage = session.Image();
    LinkState& linkState = session.Link();
    EditorViewState& viewState = session.View();
    void SetUp() override {
        g_bChinese = 1;
        // Something that tells the columns apart: a louder microphone and a shelf on the subwoofer.
        Wr16(editorImage.Live().mic + MicOff::VOLUME, 70);
        editorImage.Live().out[5][BandOff::TYPE] = FILTER_LOW_SHELF;
        data.LoadFromRecord(editorImage.Live(), 0);
        // This machine may have no printer; the runs here print to files as if it had one.
        CPrinterJob::SetPrinterCheck([] { return true; });
    }
    void TearDown() override { CPrinterJob::SetPrinterCheck(nullptr); }
    // A print dialog that picks A4, the given range and, when asked, printing to a file.
    static CPrinterJob::PrintDialogFn Dialog(int from, int to, bool toFile = false) {
        return [=](QPrinter& printer, CPrintInfo& info) {
            printer.setPageSize(QPageSize(QPageSize::A4));
            info.fromPage = from;
            info.toPage = to;
            info.bPrintToFile = toFile;
            return true;
        };
    }
    CRecordingNotifier notifier;
    CKTV_Data& data = session.Data();
    QTemporaryDir dir;
};

TEST_F(DataViewDlgTest, ShowsTheReportTableInTheLanguageOfTheMomentItOpens) {
    for (int chinese : {1, 0}) {
        LanguageScope language(chinese);
        const ReportTable table = BuildReportTable(data);
        CDataViewDlg dlg(data);
        CListCtrlCl* list = dlg.List();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(chinese ? "参数值显示" : "Data View"));
        EXPECT_EQ(dlg.PrintButton()->CurrentText(), QString::fromUtf8(chinese ? "打印" : "Print"));
        ASSERT_EQ(list->GetColumnCount(), REPORT_COLUMN_COUNT);
        ASSERT_EQ(list->GetItemCount(), REPORT_ROW_COUNT);
        for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) {
            EXPECT_EQ(list->Header()->Titles().value(c), Q(table.titles[c]));
            EXPECT_EQ(list->columnWidth(c), ReportColumnWidth(c));
            EXPECT_EQ(list->LookOfCell(1, c).align, Qt::AlignHCenter);
        }
        for (int r = 0; r < REPORT_ROW_COUNT; ++r)
            for (int c = 0; c < REPORT_COLUMN_COUNT; ++c)
                EXPECT_EQ(list->GetItemText(r, c), Q(table.cells[r][c])) << "row " << r << " column " << c;
        EXPECT_EQ(list->GetItemText(0, 0), QString::fromUtf8(chinese ? "均衡1类型" : "EQ1 Type"));
        EXPECT_EQ(list->Header()->Titles().value(3), QString::fromUtf8(chinese ? "效果" : "EFFECT"));
    }
    // Columns are not swapped: the shelf sits in SW only, and it has no Q there.
    CDataViewDlg dlg(data);
    EXPECT_FALSE(dlg.List()->GetItemText(3, 9).isEmpty());
    EXPECT_TRUE(dlg.List()->GetItemText(4, 9).isEmpty());
    EXPECT_FALSE(dlg.List()->GetItemText(4, 8).isEmpty());
    EXPECT_NE(dlg.List()->GetItemText(68, 1), dlg.List()->GetItemText(68, 2));
    // The dark list of the editor.
    EXPECT_EQ(dlg.List()->GetBkColor(), QColor(30, 30, 25));
    EXPECT_EQ(dlg.List()->GetTextColor(), QColor(128, 220, 128));
    EXPECT_EQ(dlg.List()->GetRowHeight(), 18);
}

TEST_F(DataViewDlgTest, EnterClosesTheReport) {
    CDataViewDlg dlg(data);
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(ListCtrlPrintMaths, RowsPerPageAndPageCount) {
    struct Case {
        int body, rowHeight, rowsPerPage;
    };
    // Every row takes rowHeight + 1; one row is always kept back.
    for (const Case& c : {Case{47 * 20, 19, 46}, Case{47 * 20 + 19, 19, 46}, Case{47 * 20 - 1, 19, 45}, Case{40, 19, 1},
                          Case{0, 19, 1}, Case{-100, 19, 1}, Case{100, -5, 99}})
        EXPECT_EQ(CListCtrlPrint::RowsPerPageFor(c.body, c.rowHeight), c.rowsPerPage) << c.body << " / " << c.rowHeight;
    struct Count {
        int rows, perPage, pages;
    };
    // A full last page is still followed by one more (the trailing page shows an empty grid).
    for (const Count& c : {Count{92, 46, 3}, Count{92, 45, 3}, Count{91, 46, 2}, Count{92, 92, 2}, Count{92, 100, 1},
                           Count{1, 1, 2}, Count{92, 0, 93}})
        EXPECT_EQ(CListCtrlPrint::PageCountFor(c.rows, c.perPage), c.pages) << c.rows << " / " << c.perPage;
}

TEST(ListCtrlPrintMaths, ColumnsKeepTheirProportionsAndFillTheWidth) {
    std::vector<int> widths;
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) widths.push_back(ReportColumnWidth(c));
    const std::vector<int> x = CListCtrlPrint::ScaleColumns(widths, 8500); // 850 pixels on screen
    ASSERT_EQ(x.size(), widths.size() + 1);
    EXPECT_EQ(x.front(), 0);
    EXPECT_EQ(x.back(), 8500);
    EXPECT_EQ(x[1], 1100);
    EXPECT_EQ(x[2], 2000);
    // Edges are truncated, never rounded up past the width.
    const std::vector<int> odd = CListCtrlPrint::ScaleColumns({1, 1, 1}, 100);
    EXPECT_EQ(odd, (std::vector<int>{0, 33, 66, 100}));
    // No width at all shares the page instead of dividing by zero.
    EXPECT_EQ(CListCtrlPrint::ScaleColumns({0, 0}, 100), (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(CListCtrlPrint::ScaleColumns({}, 100), (std::vector<int>{0}));
}

TEST(ListCtrlPrintMaths, PageNumberFormatTakesOnlyTwoIntegers) {
    EXPECT_EQ(CListCtrlPrint::FormatPageNumber("Page %d of %d", 2, 3), "Page 2 of 3");
    EXPECT_EQ(CListCtrlPrint::FormatPageNumber("%d%% %d %d %s", 1, 4), "1% 4 %d %s");
    EXPECT_EQ(CListCtrlPrint::FormatPageNumber("end %", 1, 4), "end %");
}

TEST_F(DataViewDlgTest, PdfHoldsEveryPageOfTheReport) {
    CDataViewDlg dlg(data);
    CListCtrlPrint job;
    dlg.SetUpJob(job);
    job.Printer().setPageSize(QPageSize(QPageSize::A4));
    const QString path = dir.filePath("report.pdf");
    ASSERT_TRUE(job.PrintToPdf(path));
    EXPECT_EQ(job.RowCount(), REPORT_ROW_COUNT);
    EXPECT_EQ(job.ColumnTitles().value(9), QString::fromUtf8("低音"));
    ASSERT_GT(job.RowsPerPage(), 1);
    EXPECT_EQ(job.PageCount(), REPORT_ROW_COUNT / job.RowsPerPage() + 1);
    EXPECT_EQ(job.PrintedPages(), Range(1, job.PageCount()));
    EXPECT_EQ(PdfPageCount(path), job.PageCount());
    // The columns fill the width inside the 10 mm margins.
    const int margins = qRound(20 * job.Printer().logicalDpiX() / 25.4);
    EXPECT_NEAR(job.ColumnX().back(), job.Printer().width() - margins, 1);
    EXPECT_TRUE(notifier.messages.empty());

    // The dialog's own PDF path prints the same pages.
    const QString again = dir.filePath("again.pdf");
    ASSERT_TRUE(dlg.PrintToPdf(again));
    EXPECT_EQ(PdfPageCount(again), static_cast<int>(dlg.LastPrintedPages().size()));
}

TEST_F(DataViewDlgTest, PagesPastTheListShowAnEmptyGridOfTheSameHeight) {
    CDataViewDlg dlg(data);
    CListCtrlPrint job(dlg.List());
    job.SetPageFormat(CDataViewDlg::kPageFormatEn);
    QImage page(800, 1000, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780); // 96 dpi
    page.setDotsPerMeterY(3780);
    CPrintInfo info;
    info.bDirect = true;
    ASSERT_TRUE(job.OnPreparePrinting(info, false));
    info.rectDraw = page.rect();
    job.OnBeginPrinting(page, info);
    ASSERT_GE(job.PageCount(), 2);
    EXPECT_EQ(info.maxPage, job.PageCount());

    auto draw = [&](int number) {
        page.fill(Qt::white);
        info.curPage = number;
        QPainter dc(&page);
        job.OnPrint(dc, info);
        return page.copy();
    };
    // The lowest dark pixel of the grid's left edge, and whether the first cell holds text.
    const int left = qRound(10 * 96 / 25.4);
    auto gridBottom = [&](const QImage& image) {
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(left, y)) < 128) bottom = y;
        return bottom;
    };
    auto firstCellInked = [&](const QImage& image, int top) {
        for (int y = top + 2; y < top + job.RowHeight() - 1; ++y)
            for (int x = left + 3; x < left + job.ColumnX()[1] - 3; ++x)
                if (qGray(image.pixel(x, y)) < 128) return true;
        return false;
    };
    const QImage first = draw(1);
    const QImage last = draw(job.PageCount());
    EXPECT_EQ(gridBottom(first), gridBottom(last));
    // The body starts right below the title row, which is the first thing on the left edge.
    int titleTop = -1;
    for (int y = 0; y < first.height() && titleTop < 0; ++y)
        if (qGray(first.pixel(left, y)) < 128) titleTop = y;
    ASSERT_GE(titleTop, 0);
    const int bodyTop = titleTop + job.RowHeight();
    const int step = job.RowHeight() + 1;
    EXPECT_TRUE(firstCellInked(first, bodyTop));
    // On the last page the list ends after `remaining` rows; the grid goes on below them, empty.
    const int remaining = REPORT_ROW_COUNT - (job.PageCount() - 1) * job.RowsPerPage();
    ASSERT_GT(remaining, 0);
    ASSERT_LT(remaining, job.RowsPerPage());
    EXPECT_TRUE(firstCellInked(last, bodyTop + (remaining - 1) * step));
    EXPECT_FALSE(firstCellInked(last, bodyTop + remaining * step));
    EXPECT_FALSE(firstCellInked(last, bodyTop + (job.RowsPerPage() - 1) * step));
}

TEST_F(DataViewDlgTest, PrintCommandRunsTheChosenRangeInTheChosenOrder) {
    CDataViewDlg dlg(data);
    const QString file = dir.filePath("Output.prn");
    int asked = 0;
    // Pages beyond the page count are clamped; a last page below the first prints backwards.
    dlg.SetPrintDialogs(Dialog(99, 1, true), [&] {
        ++asked;
        return file;
    });
    QTest::mouseClick(dlg.PrintButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    const std::vector<int> pages = dlg.LastPrintedPages();
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages, Range(static_cast<int>(pages.size()), 1));
    EXPECT_EQ(PdfPageCount(file), static_cast<int>(pages.size()));

    dlg.SetPrintDialogs(Dialog(2, 2, true), [&] { return dir.filePath("second.pdf"); });
    dlg.OnPrint();
    EXPECT_EQ(dlg.LastPrintedPages(), std::vector<int>{2});
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(DataViewDlgTest, PrintDialogIsOfferedTheReportsPagesAndPrintsTheChosenOnes) {
    CDataViewDlg dlg(data);
    int offeredMin = 0, offeredMax = 0, printerFrom = 0, printerTo = 0;
    // A dialog that notes what it offers and leaves the page layout as it found it.
    auto dialog = [&](int from, int to) -> CPrinterJob::PrintDialogFn {
        return [&, from, to](QPrinter& printer, CPrintInfo& info) {
            offeredMin = info.minPage;
            offeredMax = info.maxPage;
            printerFrom = printer.fromPage();
            printerTo = printer.toPage();
            info.fromPage = from;
            info.toPage = to;
            info.bPrintToFile = true;
            return true;
        };
    };
    dlg.SetPrintDialogs(dialog(1, CPrintInfo::kOpenMaxPage), [&] { return dir.filePath("all.pdf"); });
    dlg.OnPrint();
    const int pages = PdfPageCount(dir.filePath("all.pdf"));
    ASSERT_GE(pages, 2);
    EXPECT_EQ(offeredMin, 1);
    EXPECT_EQ(offeredMax, pages);
    EXPECT_EQ(printerFrom, 1);
    EXPECT_EQ(printerTo, pages);

    dlg.SetPrintDialogs(dialog(1, 2), [&] { return dir.filePath("two.pdf"); });
    dlg.OnPrint();
    EXPECT_EQ(dlg.LastPrintedPages(), (std::vector<int>{1, 2}));
    EXPECT_EQ(PdfPageCount(dir.filePath("two.pdf")), 2);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(DataViewDlgTest, SystemPrintDialogOffersEveryPage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows its own print dialog, not Qt's widgets: nothing here can read it";
#endif
    CDataViewDlg dlg(data);
    CListCtrlPrint job;
    dlg.SetUpJob(job);
    ASSERT_TRUE(job.PrintToPdf(dir.filePath("count.pdf")));
    int from = 0, to = 0, max = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        max = dialog->maxPage();
        from = dialog->findChild<QSpinBox*>(QStringLiteral("from"))->value();
        to = dialog->findChild<QSpinBox*>(QStringLiteral("to"))->value();
        dialog->reject();
    });
    QTest::mouseClick(dlg.PrintButton(), Qt::LeftButton);
    EXPECT_EQ(max, job.PageCount());
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, job.PageCount());
    EXPECT_TRUE(dlg.LastPrintedPages().empty());
}

// Without a printer the user hears so in the interface's language and may save a PDF instead,
// through the file dialog; a no to either prints nothing.
TEST_F(DataViewDlgTest, WithoutAPrinterTheReportIsOfferedAsAPdf) {
    CPrinterJob::SetPrinterCheck([] { return false; });
    for (int chinese : {1, 0}) {
        LanguageScope language(chinese);
        SCOPED_TRACE(chinese ? "Chinese" : "English");
        CDataViewDlg dlg(data);
        // Any print dialog would be a fault here.
        bool dialogShown = false;
        dlg.SetPrintDialogs(
            [&](QPrinter&, CPrintInfo&) {
                dialogShown = true;
                return false;
            },
            [] { return QString(); });
        const std::string question = chinese ? "没有安装打印机。要把它保存为 PDF 文件吗？"
                                             : "No printer is installed. Save it as a PDF file instead?";
        const QString stem = chinese ? QStringLiteral("报告") : QStringLiteral("report");
        const QString pdf = dir.filePath(stem + QStringLiteral(".pdf"));

        // A no: nothing else comes up.
        notifier.questions.clear();
        notifier.answers = {false};
        {
            QObject watch; // the watch ends with this step
            bool fileDialogShown = false;
            WhenFileDialogShows(&watch, [&](QFileDialog* files) {
                fileDialogShown = true;
                files->reject();
            });
            QTest::mouseClick(dlg.PrintButton(), Qt::LeftButton);
            EXPECT_FALSE(fileDialogShown);
        }
        EXPECT_EQ(notifier.questions, std::vector<std::string>{question});

        // A yes, then the file dialog: typed a name and Enter, or Escape.
        for (bool save : {false, true}) {
            notifier.questions.clear();
            notifier.answers = {true};
            QString title;
            WhenFileDialogShows(&dlg, [&](QFileDialog* files) {
                title = files->windowTitle();
                if (!save) {
                    files->reject();
                    return;
                }
                // To the folder, then the name typed into the dialog's name field and Enter.
                files->setDirectory(dir.path());
                auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(name, nullptr);
                QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
                // Chinese comes from the input method, as a whole word.
                QInputMethodEvent typed;
                typed.setCommitString(stem);
                QCoreApplication::sendEvent(name, &typed);
                QTest::keyClick(name, Qt::Key_Return);
            });
            QTest::mouseClick(dlg.PrintButton(), Qt::LeftButton);
            EXPECT_EQ(notifier.questions, std::vector<std::string>{question});
            EXPECT_EQ(title, QString::fromUtf8(chinese ? "保存为 PDF" : "Save as PDF"));
            EXPECT_EQ(QFile::exists(pdf), save);
        }
        EXPECT_GE(PdfPageCount(pdf), 2);
        EXPECT_EQ(PdfPageCount(pdf), static_cast<int>(dlg.LastPrintedPages().size()));
        EXPECT_FALSE(dialogShown);
        EXPECT_TRUE(notifier.messages.empty());
    }
}

// Draws one page of a job on a white 96 dpi image of A4 proportions.
QImage DrawPage(CListCtrlPrint& job, int number) {
    QImage page(794, 1123, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    page.fill(Qt::white);
    CPrintInfo info;
    info.bDirect = true;
    EXPECT_TRUE(job.OnPreparePrinting(info, false));
    info.rectDraw = page.rect();
    job.OnBeginPrinting(page, info);
    info.curPage = number;
    QPainter dc(&page);
    job.OnPrint(dc, info);
    return page;
}

bool Inked(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
    return false;
}

TEST_F(DataViewDlgTest, PrintedPagesNameTheProgramTheProcessorAndTheDateInTheReportsLanguage) {
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString program = QString::fromUtf8(APP_TITLE);
    const char info[] = "  KTV-8000 HALL     Room 3              ";
    std::memcpy(data.Image().deviceInfo, info, sizeof data.Image().deviceInfo);
    struct Case {
        int chinese, linked;
        const char* footer;
        const char* header;
    };
    const Case cases[] = {
        {1, 1, "第 %d 页，共 %d 页", "%1\r\nKTV-8000 HALL  Room 3\r\n%2"},
        {0, 1, "Page %d of %d", "%1\r\nKTV-8000 HALL  Room 3\r\n%2"},
        {1, 0, "第 %d 页，共 %d 页", "%1\r\n%2"}, // unlinked: the information text may be stale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "chinese " << c.chinese << ", linked " << c.linked);
        LanguageScope language(c.chinese);
        data.Link().linked = c.linked;
        CDataViewDlg dlg(data);
        // The print button prints a file through the print dialog.
        const QString file = dir.filePath("printed.pdf");
        QFile::remove(file);
        dlg.SetPrintDialogs(Dialog(1, 1, true), [&] { return file; });
        QTest::mouseClick(dlg.PrintButton(), Qt::LeftButton);
        EXPECT_EQ(dlg.LastPrintedPages(), std::vector<int>{1});
        EXPECT_TRUE(QFile::exists(file));

        CListCtrlPrint job;
        dlg.SetUpJob(job);
        EXPECT_EQ(job.DocName(), program);
        EXPECT_EQ(job.HeaderText(), QString::fromUtf8(c.header).arg(program, today));
        EXPECT_EQ(job.FooterPageFormat(), QString::fromUtf8(c.footer));
        EXPECT_TRUE(job.FooterText().isEmpty());
        // Switching the language after the report opened does not change its pages.
        g_bChinese = !c.chinese;
        CListCtrlPrint later;
        dlg.SetUpJob(later);
        EXPECT_EQ(later.FooterPageFormat(), QString::fromUtf8(c.footer));
    }
    data.Link().linked = 0;

    // On paper: the header on the left at the top, nothing at the top right any more, and the page
    // number at the foot, below the grid's last line.
    CDataViewDlg dlg(data);
    CListCtrlPrint job;
    dlg.SetUpJob(job);
    const QImage page = DrawPage(job, 1);
    const int margin = qRound(10 * 96 / 25.4);
    const QRect inside = page.rect().adjusted(margin, margin, -margin, -margin);
    EXPECT_TRUE(Inked(page, QRect(inside.left(), inside.top(), inside.width() / 3, 20)));
    EXPECT_FALSE(Inked(page, QRect(inside.right() - inside.width() / 3, inside.top(), inside.width() / 3, 20)));
    int gridBottom = -1;
    for (int y = 0; y < page.height(); ++y)
        if (qGray(page.pixel(inside.left(), y)) < 128) gridBottom = y;
    ASSERT_GT(gridBottom, 0);
    const QRect foot(inside.left() + inside.width() / 3, gridBottom + 2, inside.width() / 3,
                     inside.bottom() - gridBottom - 1);
    EXPECT_TRUE(Inked(page, foot));
}

TEST_F(DataViewDlgTest, SystemPrintDialogKeepsADescendingRangeAndHonoursReverse) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows shows its own print dialog, not Qt's widgets: nothing here can fill it in";
#endif
    struct Case {
        int from, to;
        bool reverse;
        int first, last; // the pages the run starts and ends with
    };
    const Case cases[] = {{2, 1, false, 2, 1}, {1, 2, true, 2, 1}, {2, 1, true, 1, 2}, {2, 2, false, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << (c.reverse ? " reversed" : ""));
        QPrinter printer;
        printer.setOutputFileName(dir.filePath("dialog.pdf"));
        CPrintInfo info;
        info.maxPage = 2;
        // The user's choices, made in the system dialog itself once it is up.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QRadioButton*>(QStringLiteral("printRange"))->click();
            dialog->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(c.from);
            dialog->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(c.to);
            dialog->findChild<QCheckBox*>(QStringLiteral("reverse"))->setChecked(c.reverse);
            dialog->accept();
        });
        ASSERT_TRUE(CPrinterJob::SystemPrintDialog(printer, info));
        EXPECT_EQ(info.fromPage, c.first);
        EXPECT_EQ(info.toPage, c.last);
        EXPECT_EQ(printer.pageOrder(), QPrinter::FirstPageFirst);
    }
}

TEST_F(DataViewDlgTest, CancelledAndFailedRunsPrintNothing) {
    CDataViewDlg dlg(data);
    const QString file = dir.filePath("never.pdf");
    struct Run {
        CPrinterJob::PrintDialogFn print;
        CPrinterJob::FileNameFn fileName;
        std::vector<std::string> messages;
    };
    const std::vector<Run> runs = {
        {nullptr, nullptr, {"Error!"}},                              // no print dialog
        {[](QPrinter&, CPrintInfo&) { return false; }, nullptr, {}}, // dialog cancelled
        {Dialog(1, 9, true), [] { return QString(); }, {}},          // file name cancelled
        {Dialog(1, 9, true), [&] { return dir.filePath("no/such/dir/x.prn"); }, {"Could not start print job."}},
    };
    for (const Run& run : runs) {
        notifier.messages.clear();
        dlg.SetPrintDialogs(run.print, run.fileName);
        dlg.OnPrint();
        EXPECT_TRUE(dlg.LastPrintedPages().empty());
        EXPECT_EQ(notifier.messages, run.messages);
    }

    // Nothing to print: no rows, or no columns at all, stops without a word.
    CListCtrlCl noRows;
    noRows.InsertColumn(0, "A");
    CListCtrlCl nothing;
    for (CListCtrlCl* list : {&noRows, &nothing, static_cast<CListCtrlCl*>(nullptr)}) {
        CListCtrlPrint job(list);
        job.SetPrintDialog(Dialog(1, 1));
        notifier.messages.clear();
        job.OnFilePrint();
        EXPECT_FALSE(job.PrintToPdf(file));
        EXPECT_TRUE(job.PrintedPages().empty());
        EXPECT_TRUE(notifier.messages.empty());
    }
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
