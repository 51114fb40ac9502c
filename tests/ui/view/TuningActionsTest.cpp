// The graph menu's tuning entries on the real view: measurements, filter text in and out, the
// automatic EQ proposal and the comparison with a program file; every change is one undo step
// and nothing changes before the user has confirmed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/channels/KTV_Data.h"
#include "core/device/EditSnapshot.h"
#include "core/model/Scales.h"
#include "core/presets/PresetFile.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/FontStatic.h"
#include "ui/controls/GradientProgressCtrl.h"
#include "ui/controls/XPButton.h"
#include "ui/graph/FStatic.h"
#include "ui/view/TuningActions.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

class TuningActionsTest : public ShownViewTest {
protected:
    void SetUp() override {
        ShownViewTest::SetUp();
        g_bChinese = 0;
        view->SelectChannel(3); // output L: seven bands
        tuning = view->Tuning();
        tuning->SetFileDialog([this](bool, const QString&, const QString&) { return nextFile; });
        tuning->SetConfirm([this](const QString&, const QString& text) {
            asked.push_back(text.toStdString());
            overlayWhileAsked = !view->Graph()->OverlayCurves().empty();
            return answer;
        });
    }
    void TearDown() override {
        ShownViewTest::TearDown();
        g_bChinese = 1;
    }
    QString Write(const char* name, const std::string& text) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        std::ofstream(path.toStdString()) << text;
        return path;
    }
    // A room with a 9 dB peak at 160 Hz, as a measurement program exports it.
    static std::string Room() {
        std::ostringstream out;
        out << "* Measurement data\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
        for (int i = 0; i < FREQ_GRID_SIZE; i += 2) {
            const double f = FreqGrid[i];
            const double x = std::log2(f / 160.0) / 0.5;
            out << f << " " << 75.0 + 9.0 * std::exp(-x * x) << " 0\n";
        }
        return out.str();
    }
    CFilter& Band(int i) { return data->Output(0).Band(i); }
    // The file to compare with: the program as it is, with band 3 of output L cut.
    void WriteFileWithBand3Cut() {
        Band(2).SetGainIndex(250);
        const ParameterSnapshot file = TakeSnapshot(*data);
        Band(2).SetGainIndex(300);
        nextFile = dir.filePath("hall.DataFile");
        ASSERT_EQ(WritePresetFile(nextFile.toStdString(), PresetKind::Program,
                                  {reinterpret_cast<const std::uint8_t*>(&file.program), sizeof file.program}),
                  PresetResult::Ok);
    }

    QTemporaryDir dir;
    QString nextFile;
    bool answer = true;
    bool overlayWhileAsked = false;
    std::vector<std::string> asked;
    CTuningActions* tuning = nullptr;
};

TEST_F(TuningActionsTest, MeasurementsComeInPerChannelAndBadFilesChangeNothing) {
    nextFile = Write("short.txt", "* header\n100 70\n200 71\n");
    tuning->ImportMeasurement();
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_NE(notifier.messages[0].find("short.txt"), std::string::npos) << notifier.messages[0];
    EXPECT_EQ(tuning->Session().Measurement(TuningChannel::ML), nullptr);

    nextFile = Write("room.txt", Room());
    tuning->ImportMeasurement();
    ASSERT_NE(tuning->Session().Measurement(TuningChannel::ML), nullptr);
    EXPECT_EQ(tuning->Session().Measurement(TuningChannel::MR), nullptr);
    // The menu offers to clear it and to equalise it.
    std::unique_ptr<QMenu> menu(view->BuildGraphMenu(nullptr));
    int enabled = 0;
    for (QAction* action : menu->actions())
        if (action->text() == "Clear measurement" || action->text() == QString::fromUtf8("Auto EQ…"))
            enabled += action->isEnabled();
    EXPECT_EQ(enabled, 2);
    tuning->ClearMeasurement();
    EXPECT_EQ(tuning->Session().Measurement(TuningChannel::ML), nullptr);
}

TEST_F(TuningActionsTest, FilterImportShowsItsSummaryFirstAndIsOneUndoStep) {
    nextFile = Write("filters.txt", "Preamp: -3 dB\nFilter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41\n"
                                    "Filter 2: ON LSC Fc 80 Hz Gain 2.0 dB Q 0.71\n");
    view->SetOutputLink(0, 1); // output R follows L
    view->Checkpoint();
    view->UndoStack().clear();
    const ParameterSnapshot before = TakeSnapshot(*data);
    answer = false;
    tuning->ImportFilters();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("reamp"), std::string::npos) << asked[0];
    EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(*data)).Empty());

    answer = true;
    tuning->ImportFilters();
    EXPECT_EQ(data->Output(1).Band(0).GetFrequency(), 100);
    EXPECT_EQ(data->Output(1).Band(1).GetType(), FILTER_LOW_SHELF);
    EXPECT_EQ(Band(0).GetFrequency(), 100);
    EXPECT_EQ(Band(0).GetGainIndex(), 270);
    EXPECT_EQ(Band(1).GetType(), FILTER_LOW_SHELF);
    EXPECT_EQ(view->UndoStack().count(), 1);
    view->Undo();
    EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(*data)).Empty());

    // Export writes the channel's bands as filter text.
    view->Redo();
    nextFile = dir.filePath("out.txt");
    tuning->ExportFilters();
    std::ifstream in(nextFile.toStdString());
    std::string line;
    while (std::getline(in, line) && line.rfind("Filter 1:", 0) != 0) {}
    EXPECT_EQ(line.rfind("Filter 1: ON PK Fc 100 Hz Gain -3.0 dB", 0), 0u) << line;
}

// A file of thousands of filters: the question shows the first lines of its summary and how many
// more there are, holds the whole summary in its details, and stays on the screen with its
// buttons.
TEST_F(TuningActionsTest, ALongFilterSummaryIsAskedInABoxThatFitsTheScreen) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 1\n";
    nextFile = Write("many.txt", text);
    tuning->SetConfirm(
        [this](const QString& title, const QString& question) { return tuning->Question(title, question); });
    const ParameterSnapshot before = TakeSnapshot(*data);
    for (int chinese : {0, 1}) {
        LanguageScope language(chinese);
        bool shown = false;
        WhenModalShows<QMessageBox>(view.get(), [&](QMessageBox* box) {
            shown = true;
            const QRect room = box->screen()->availableGeometry();
            EXPECT_LT(box->frameGeometry().height(), room.height());
            EXPECT_TRUE(room.contains(box->frameGeometry()))
                << box->frameGeometry().y() << "+" << box->frameGeometry().height() << " on " << room.height();
            // 1 heading, 7 bands, 19993 filters left out: 10 shown.
            EXPECT_EQ(box->text().count(QLatin1Char('\n')), 10);
            EXPECT_TRUE(box->text().endsWith(chinese ? QString::fromUtf8("  …… 另有 19991 行（见详细信息）")
                                                     : QString::fromUtf8("  … and 19991 more (see the details)")))
                << box->text().toStdString();
            EXPECT_EQ(box->detailedText().count(QLatin1Char('\n')), 20001);
            EXPECT_TRUE(box->detailedText().contains(QStringLiteral("20000"))) << "the last filter's line";
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        tuning->ImportFilters();
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(*data)).Empty());
}

// Picks an entry of the graph's context menu as a user does: a right click on the graph, then a
// click on the entry.
void PickFromGraphMenu(CVexaView& view, const QString& entry) {
    QWidget* graph = view.Graph();
    // Through the window, as the platform delivers it: that is where a right click becomes a
    // context menu request.
    QWindow* window = view.window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, graph->mapTo(view.window(), graph->rect().center()));
    QMenu* menu = nullptr;
    for (int waited = 0; waited < 2000 && !menu; waited += 10) {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) QTest::qWait(10);
    }
    if (!menu) {
        ADD_FAILURE() << "no menu after a right click on the graph";
        return;
    }
    for (QAction* action : menu->actions())
        if (action->text() == entry) {
            // Onto the entry first: a menu takes no click from a pointer that has not moved.
            QTest::mouseMove(menu, menu->actionGeometry(action).center());
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            return;
        }
    ADD_FAILURE() << "no menu entry " << entry.toStdString();
    menu->close();
}

TEST_F(TuningActionsTest, FileActionsAddTheirExtensionAndSayWhatTheyDid) {
    CFontStatic* status = view->StatusLabel();
    EXPECT_FALSE(status->isVisible());
    // A name typed without an extension gets the one the import dialog lists.
    nextFile = dir.filePath("living room");
    PickFromGraphMenu(*view, QString::fromUtf8("Export filters…"));
    const QString written = dir.filePath("living room.txt");
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_FALSE(QFile::exists(nextFile));
    EXPECT_EQ(view->StatusText(), "Filters written to living room.txt");
    EXPECT_TRUE(status->isVisible());
    // In the top strip, clear of the buttons and the progress bar.
    const QRect strip = status->geometry();
    EXPECT_GT(strip.left(), view->ProgramButton()->geometry().right());
    EXPECT_LT(strip.right(), view->ProgressBar()->geometry().left());
    EXPECT_FALSE(strip.intersects(view->Graph()->geometry()));

    // The language button switches the confirmation too.
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    EXPECT_EQ(view->StatusText(), QString::fromUtf8("已导出滤波器：living room.txt"));
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);

    // Reading it back, and a measurement, say so as well; a refused file says nothing of the kind.
    nextFile = written;
    PickFromGraphMenu(*view, QString::fromUtf8("Import filters…"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(view->StatusText(), "Filters read from living room.txt");
    nextFile = Write("room.txt", Room());
    PickFromGraphMenu(*view, QString::fromUtf8("Import measurement…"));
    EXPECT_EQ(view->StatusText(), "Measurement read from room.txt");
    nextFile = Write("short.txt", "* header\n100 70\n");
    PickFromGraphMenu(*view, QString::fromUtf8("Import target curve…"));
    EXPECT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(view->StatusText(), "Measurement read from room.txt");
    // An export that cannot be written is reported, not confirmed.
    nextFile = dir.filePath("no/such/folder/x.txt");
    PickFromGraphMenu(*view, QString::fromUtf8("Export filters…"));
    EXPECT_EQ(notifier.messages.size(), 2u);
    EXPECT_EQ(view->StatusText(), "Measurement read from room.txt");
}

TEST_F(TuningActionsTest, TheChineseSummaryNamesTheChannelAsItsButtonDoes) {
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
    ASSERT_EQ(g_bChinese, 1);
    nextFile = Write("f.txt", "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\nFilter 9: ON BP Fc 100 Hz Q 2\n");
    answer = false;
    PickFromGraphMenu(*view, QString::fromUtf8("导入滤波器…"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("f.txt → 左：", 0), 0u) << asked[0];
    EXPECT_EQ(asked[0].find("ML"), std::string::npos) << asked[0];
    QTest::mouseClick(view->LanguageButton(), Qt::LeftButton);
}

TEST_F(TuningActionsTest, AutoEqIsAProposalOnTheGraphUntilApplied) {
    nextFile = Write("room.txt", Room());
    tuning->ImportMeasurement();
    const ParameterSnapshot before = TakeSnapshot(*data);
    answer = false;
    tuning->AutoEq();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(overlayWhileAsked);
    EXPECT_TRUE(view->Graph()->OverlayCurves().empty());
    EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(*data)).Empty());

    answer = true;
    tuning->AutoEq();
    // A cut near the peak.
    bool cut = false;
    for (int i = 0; i < data->Output(0).PeqCount(); ++i)
        cut = cut || (Band(i).GetGainIndex() < 300 && std::abs(Band(i).GetFrequency() - 160) < 60);
    EXPECT_TRUE(cut) << asked.back();
    EXPECT_EQ(view->UndoStack().count(), 1);
}

TEST_F(TuningActionsTest, ComparisonListsTheDifferencesAndDrawsTheFilesBands) {
    WriteFileWithBand3Cut();
    tuning->CompareWithFile();
    QDialog* dialog = tuning->ComparisonDialog();
    ASSERT_NE(dialog, nullptr);
    auto* table = dialog->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "-5.0dB");
    EXPECT_EQ(view->Graph()->OverlayCurves().size(), 1u);
    dialog->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->Graph()->OverlayCurves().empty());
}

// Comparing reads the file and shows; the program, its output links and every other setting of
// the editor stay as they were. The list follows later edits, and it opens beside the graph so
// that the curves it draws stay in sight.
TEST_F(TuningActionsTest, ComparisonChangesNothingFollowsEditsAndLeavesTheCurvesInSight) {
    view->SetOutputLink(0, 1); // output R follows L
    view->Checkpoint();
    WriteFileWithBand3Cut();
    view->Checkpoint();
    const ParameterSnapshot before = TakeSnapshot(*data);
    tuning->CompareWithFile();
    QDialog* dialog = tuning->ComparisonDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(DiffSnapshots(before, TakeSnapshot(*data)).Empty());
    EXPECT_EQ(data->OutputLinkGroup()[1], 0);
    data->Output(0).SetDelay(40);
    EXPECT_EQ(data->Output(1).GetDelay(), 40) << "R no longer follows L";
    view->Checkpoint();

    const QRect curves(view->Graph()->mapToGlobal(QPoint(0, 0)), view->Graph()->size());
    EXPECT_FALSE(dialog->frameGeometry().intersects(curves)) << "the list covers the graph";

    auto* table = dialog->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    const int rows = table->rowCount();
    ASSERT_EQ(rows, 3); // band 3 and the two delays
    // A real edit: output 3's mute button.
    QTest::mouseClick(view->MuteButton(2), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return table->rowCount() == rows + 1; })) << table->rowCount();
    // Back to the file's band and delays: the list follows undo as well.
    view->Undo();
    EXPECT_EQ(table->rowCount(), rows);
    dialog->close();
}

} // namespace
