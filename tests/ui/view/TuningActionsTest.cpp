// The graph menu's tuning entries on the real view: measurements, filter text in and out, the
// automatic EQ proposal and the comparison with a program file; every change is one undo step
// and nothing changes before the user has confirmed.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "channels/KTV_Data.h"
#include "device/EditSnapshot.h"
#include "graph/FStatic.h"
#include "model/Scales.h"
#include "presets/PresetFile.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/view/ViewTestSupport.h"
#include "view/TuningActions.h"
#include "view/VexaView.h"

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
        ResetEditorState();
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
    // The file: the program as it is, with band 3 of output L cut.
    Band(2).SetGainIndex(250);
    const ParameterSnapshot file = TakeSnapshot(*data);
    Band(2).SetGainIndex(300);
    nextFile = dir.filePath("hall.DataFile");
    ASSERT_EQ(WritePresetFile(nextFile.toStdString(), PresetKind::Program,
                              {reinterpret_cast<const std::uint8_t*>(&file.program), sizeof file.program}),
              PresetResult::Ok);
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

} // namespace
