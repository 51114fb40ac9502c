#include "ui/view/TuningActions.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sstream>
#include <string>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/device/EditSnapshot.h"
#include "core/model/Language.h"
#include "core/model/Notifier.h"
#include "core/presets/PresetFile.h"
#include "core/presets/PresetMessages.h"
#include "core/presets/Utf8Path.h"
#include "core/report/ReportDiff.h"
#include "core/tuning/AutoEq.h"
#include "core/tuning/BandSetting.h"
#include "core/tuning/FilterImport.h"
#include "core/tuning/FilterText.h"
#include "core/tuning/MeasuredResponse.h"
#include "ui/controls/SharedStyle.h"
#include "ui/controls/WindowFit.h"
#include "ui/graph/FStatic.h"
#include "ui/view/VexaView.h"

namespace {

QString U(const char* zh, const char* en) { return QString::fromUtf8(Tr(zh, en)); }
QString U(const std::string& text) { return QString::fromStdString(text); }

QString ResponseFileFilter() {
    return QString::fromUtf8(
        Tr("测量曲线 (*.txt *.csv *.frd);;所有文件 (*)", "Measurements (*.txt *.csv *.frd);;All files (*)"));
}
const char* kFilterSuffix = "txt";

// The whole file as text; false when it cannot be read (the message names it).
// As `ktvctl eq import` reads a filter file: with its size limit, and a message naming the file.
bool ReadText(const QString& path, std::string* text) {
    TuningMessage error;
    if (ReadTextFile(path.toStdString(), text, &error, FILTER_TEXT_MAX_BYTES)) return true;
    ShowMessage(error.Pick());
    return false;
}

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

QString FilterFileFilter() { return U("滤波器设置 (*.txt);;所有文件 (*)", "Filter settings (*.txt);;All files (*)"); }

} // namespace

CTuningActions::CTuningActions(CVexaView& view) : QObject(&view), m_view(view) {
    connect(&m_view, &CVexaView::programEdited, this, &CTuningActions::RefreshComparison);
    m_fileDialog = [this](bool save, const QString& title, const QString& filter) {
        if (!save) return QFileDialog::getOpenFileName(&m_view, title, QString(), filter);
        // A name typed without an extension gets the one the import lists (and the overwrite
        // question is asked for that name).
        QFileDialog dialog(&m_view, title, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromLatin1(kFilterSuffix));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
        return dialog.selectedFiles().constFirst();
    };
    m_confirm = [this](const QString& title, const QString& text) { return Question(title, text); };
    m_view.Graph()->SetTuningSession(&m_session);
    m_view.AddGraphMenuExtension([this](QMenu& menu) { AddToMenu(menu); });
}

CTuningActions::~CTuningActions() {
    // The graph may be gone already: the list closes without clearing its curves.
    if (m_pComparison) {
        disconnect(m_pComparison, nullptr, this, nullptr);
        delete m_pComparison.data();
    }
}

bool CTuningActions::Question(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, QString(), QMessageBox::Yes | QMessageBox::No, &m_view);
    // A long list (a file of thousands of filters) would grow the box past the screen with its
    // buttons: the first lines are shown, the whole list scrolls in the details.
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
    if (lines.size() > kShownLines + 1) {
        const qsizetype more = lines.size() - kShownLines;
        QStringList shown = lines.mid(0, kShownLines);
        shown << U("  …… 另有 %1 行（见详细信息）", "  … and %1 more (see the details)").arg(more);
        box.setText(shown.join(QLatin1Char('\n')));
        box.setDetailedText(text);
    } else {
        box.setText(text);
    }
    // Below the graph, so a proposal drawn on it stays in sight while the user decides; inside
    // the screen's free area all the same.
    box.adjustSize();
    const QWidget* graph = m_view.Graph();
    QPoint at = graph->mapToGlobal(QPoint((graph->width() - box.width()) / 2, graph->height() + 4));
    // (The box's own frame is not known before it shows: the main window's stands in.)
    if (const QScreen* screen = graph->screen())
        at = WindowFit::KeepInside(at, box.size().grownBy(WindowFit::FrameMargins(*m_view.window())),
                                   screen->availableGeometry());
    box.move(at);
    return box.exec() == QMessageBox::Yes;
}

void CTuningActions::CopyBandsToLinked() {
    const int channel = m_view.SelectedChannel();
    if (channel >= 3) m_view.Data().Output(channel - 3).CopyBandsToLinked();
}

TuningChannel CTuningActions::Channel() const { return static_cast<TuningChannel>(m_view.SelectedChannel()); }

QString CTuningActions::Ask(bool save, const char* zhTitle, const char* enTitle, const QString& filter) const {
    return m_fileDialog ? m_fileDialog(save, U(zhTitle, enTitle), filter) : QString();
}

void CTuningActions::AddToMenu(QMenu& menu) {
    const bool measured = m_session.Measurement(Channel()) != nullptr;
    menu.addSeparator();
    menu.addAction(U("导入测量曲线…", "Import measurement…"), this, &CTuningActions::ImportMeasurement);
    menu.addAction(U("导入目标曲线…", "Import target curve…"), this, &CTuningActions::ImportTarget);
    menu.addAction(U("清除测量曲线", "Clear measurement"), this, &CTuningActions::ClearMeasurement)
        ->setEnabled(measured);
    menu.addAction(U("清除目标曲线", "Clear target curve"), this, &CTuningActions::ClearTarget)
        ->setEnabled(m_session.HasTarget(Channel()));
    menu.addAction(U("自动均衡…", "Auto EQ…"), this, &CTuningActions::AutoEq)->setEnabled(measured);
    menu.addSeparator();
    menu.addAction(U("导入滤波器…", "Import filters…"), this, &CTuningActions::ImportFilters);
    menu.addAction(U("导出滤波器…", "Export filters…"), this, &CTuningActions::ExportFilters);
    menu.addSeparator();
    menu.addAction(U("与文件比较…", "Compare with file…"), this, &CTuningActions::CompareWithFile);
}

// --- Measured responses ------------------------------------------------------------------------

void CTuningActions::ImportResponse(bool target) {
    const QString path = target ? Ask(false, "导入目标曲线", "Import target curve", ResponseFileFilter())
                                : Ask(false, "导入测量曲线", "Import measurement", ResponseFileFilter());
    if (path.isEmpty()) return;
    const ResponseLoad load = target ? LoadTargetFile(path.toStdString()) : LoadMeasurementFile(path.toStdString());
    // A file that cannot be used changes nothing: the message names it and the line.
    if (!load.ok) {
        ShowMessage(load.error.Pick());
        return;
    }
    if (target) m_session.SetTarget(Channel(), load.response);
    else m_session.SetMeasurement(Channel(), load.response);
    m_view.Graph()->update();
    const QString name = FileNameOf(path);
    if (target)
        m_view.ShowStatus(QStringLiteral("已导入目标曲线：") + name, QStringLiteral("Target curve read from ") + name);
    else m_view.ShowStatus(QStringLiteral("已导入测量曲线：") + name, QStringLiteral("Measurement read from ") + name);
}

void CTuningActions::ClearMeasurement() {
    m_session.ClearMeasurement(Channel());
    m_view.Graph()->update();
}

void CTuningActions::ClearTarget() {
    m_session.ClearTarget(Channel());
    m_view.Graph()->update();
}

// --- Filter text --------------------------------------------------------------------------------

void CTuningActions::ImportFilters() {
    const QString path = Ask(false, "导入滤波器", "Import filters", FilterFileFilter());
    if (path.isEmpty()) return;
    std::string text;
    if (!ReadText(path, &text)) return;
    const FilterTextParse parse = ParseFilterText(text, FileNameOf(path).toStdString());
    if (!parse.ok) {
        ShowMessage(parse.error.Pick());
        return;
    }
    CChannelModel& channel = ChannelOf(m_view.Data(), Channel());
    // Everything that will and will not change is shown before anything does.
    const FilterImportPlan plan =
        PlanFilterImport(parse.text, channel, FileNameOf(path).toStdString(), TuningChannelLabel(Channel()));
    if (!m_confirm || !m_confirm(U("导入滤波器", "Import filters"), U(ImportSummaryText(plan)))) return;
    m_view.Checkpoint();
    ApplyFilterImport(plan, channel);
    CopyBandsToLinked();
    m_view.RefreshAll();
    m_view.Checkpoint();
    m_view.ShowStatus(QStringLiteral("已导入滤波器：") + FileNameOf(path),
                      QStringLiteral("Filters read from ") + FileNameOf(path));
}

void CTuningActions::ExportFilters() {
    QString path = Ask(true, "导出滤波器", "Export filters", FilterFileFilter());
    if (path.isEmpty()) return;
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + QString::fromLatin1(kFilterSuffix);
    const std::string text = FormatFilterText(ChannelOf(m_view.Data(), Channel()), TuningChannelName(Channel()));
    std::string reason;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    if (WriteFileAtomically(path.toStdString(), {bytes, text.size()}, &reason) != PresetResult::Ok) {
        ShowMessage(Tr("无法保存文件。\n", "The file could not be saved.\n") + reason);
        return;
    }
    m_view.ShowStatus(QStringLiteral("已导出滤波器：") + FileNameOf(path),
                      QStringLiteral("Filters written to ") + FileNameOf(path));
}

// --- Automatic EQ --------------------------------------------------------------------------------

void CTuningActions::AutoEq() {
    const GridResponse* measurement = m_session.Measurement(Channel());
    if (!measurement) return;
    CChannelModel& channel = ChannelOf(m_view.Data(), Channel());
    const AutoEqResult result = ComputeAutoEq(*measurement, m_session.Target(Channel()), channel);
    if (!result.ok) {
        ShowMessage(result.error.Pick());
        return;
    }
    // The proposal shows on the graph while the user decides.
    m_view.Graph()->SetOverlayCurves({{result.predicted, QColor(255, 255, 255), 1.5, Qt::DotLine}});
    std::ostringstream text;
    text.precision(1);
    text << std::fixed;
    if (g_bChinese)
        text << "在 " << result.loHz << " Hz 至 " << result.hiHz << " Hz 之间，与目标的偏差（均方根）由 "
             << result.rmsBefore << " dB 降至 " << result.rmsAfter << " dB，改动 " << result.changedBands.size()
             << " 个频段：\n";
    else
        text << "Between " << result.loHz << " Hz and " << result.hiHz
             << " Hz the RMS deviation from the target goes from " << result.rmsBefore << " dB to " << result.rmsAfter
             << " dB, changing " << result.changedBands.size() << " band(s):\n";
    for (int i : result.changedBands)
        text << "  " << Tr("均衡 ", "EQ ") << i + 1 << ": "
             << BandSettingText(result.bands[static_cast<std::size_t>(i)]) << "\n";
    text << Tr("应用这些设置吗？", "Apply these settings?");
    const bool apply = m_confirm && m_confirm(U("自动均衡", "Auto EQ"), U(text.str()));
    m_view.Graph()->SetOverlayCurves({});
    if (!apply) return;
    m_view.Checkpoint();
    ApplyBandSettings(channel, result.bands);
    CopyBandsToLinked();
    m_view.RefreshAll();
    m_view.Checkpoint();
}

// --- Comparison with a program file ----------------------------------------------------------------

void CTuningActions::CompareWithFile() {
    const QString path = Ask(false, "与文件比较", "Compare with file", U("程序 (*.DataFile)", "Program (*.DataFile)"));
    if (path.isEmpty()) return;
    auto file = std::make_unique<ProgramRecord>();
    const PresetResult read = ReadPresetFile(path.toStdString(), PresetKind::Program,
                                             {reinterpret_cast<std::uint8_t*>(file.get()), sizeof *file});
    if (read != PresetResult::Ok) {
        ShowMessage(PresetErrorText(read, PresetKind::Program, path.toStdString()));
        return;
    }

    if (m_pComparison) delete m_pComparison.data();
    m_pComparedRecord = std::move(file);
    auto* dialog = new QDialog(&m_view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(U("与文件比较", "Compare with file") + QStringLiteral(" - ") + FileNameOf(path));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(dialog));
    auto* table = new QTableWidget(0, 3, dialog);
    table->setHorizontalHeaderLabels({U("参数", "Parameter"), U("当前", "Live"), U("文件", "File")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table);
    dialog->resize(460, 360);
    m_pComparison = dialog;

    // A model of the file's own, for its curves; it has its own image and link state, so nothing
    // of the editor's changes.
    m_pCompared = std::make_unique<SelfContainedModel>();
    m_pCompared->data.LoadFromRecord(*m_pComparedRecord, 0);
    RefreshComparison();
    connect(dialog, &QObject::destroyed, this, [this] {
        m_view.Graph()->SetOverlayCurves({});
        m_pCompared.reset();
        m_pComparedRecord.reset();
    });
    PlaceBesideGraph(*dialog);
    dialog->show();
}

void CTuningActions::RefreshComparison() {
    if (!m_pComparison || !m_pComparedRecord || !m_pCompared) return;
    const ParameterSnapshot live = TakeSnapshot(m_view.Data());
    const ProgramDiff diff = DiffPrograms(live.program, *m_pComparedRecord);
    if (auto* caption = m_pComparison->findChild<QLabel*>())
        caption->setText(diff.Empty()
                             ? U("编辑中的程序与文件相同。", "The program being edited equals the file.")
                             : U("编辑中的程序与文件的差别：", "Where the program being edited and the file differ:"));
    auto* table = m_pComparison->findChild<QTableWidget*>();
    table->setRowCount(static_cast<int>(diff.values.size()));
    for (int r = 0; r < static_cast<int>(diff.values.size()); ++r) {
        const ReportDifference& d = diff.values[static_cast<std::size_t>(r)];
        const std::string name = d.channel.empty() ? d.parameter : d.channel + " " + d.parameter;
        table->setItem(r, 0, new QTableWidgetItem(U(name)));
        table->setItem(r, 1, new QTableWidgetItem(U(d.valueA)));
        table->setItem(r, 2, new QTableWidgetItem(U(d.valueB)));
    }
    table->resizeColumnsToContents();
    ShowComparisonCurves(m_pCompared->data, diff);
}

void CTuningActions::PlaceBesideGraph(QWidget& dialog) const {
    // The list must leave the curves it draws in sight: the first side of the graph with room
    // on the screen, else the right side.
    const QWidget* graph = m_view.Graph();
    const QRect curves(graph->mapToGlobal(QPoint(0, 0)), graph->size());
    const QScreen* screen = graph->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QSize size = dialog.frameGeometry().size().expandedTo(dialog.size());
    const int gap = 8;
    const QPoint candidates[] = {
        {curves.right() + gap, curves.top()},
        {curves.left() - gap - size.width(), curves.top()},
        {curves.left(), curves.bottom() + gap},
        {curves.left(), curves.top() - gap - size.height()},
    };
    QPoint chosen = candidates[0];
    for (const QPoint& at : candidates)
        if (room.contains(QRect(at, size))) {
            chosen = at;
            break;
        }
    dialog.move(chosen);
}

void CTuningActions::ShowComparisonCurves(CKTV_Data& file, const ProgramDiff& diff) {
    // The file's own version of every band that differs, thin, in its channel's colour.
    std::vector<GraphOverlayCurve> curves;
    for (int c = 0; c < DIFF_CHANNELS; ++c) {
        const CChannelModel& channel = file.Channel(c);
        const ChannelColour colour = channel.GetCurveColour();
        for (int b = 0; b < DIFF_BANDS && b < channel.PeqCount(); ++b) {
            if (!diff.bandDiffers[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)]) continue;
            GraphOverlayCurve curve;
            for (int i = 0; i < FREQ_GRID_SIZE; ++i) curve.db[static_cast<std::size_t>(i)] = channel.Band(b).CurveAt(i);
            curve.colour = QColor(colour.r, colour.g, colour.b);
            curve.width = 1.0;
            curve.style = Qt::DashLine;
            curves.push_back(curve);
        }
    }
    m_view.Graph()->SetOverlayCurves(std::move(curves));
}
