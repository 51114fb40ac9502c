// What the graph's context menu adds for tuning a room: measured responses and targets shown
// behind the curves, filter text in and out, an automatic EQ proposal, and a comparison with a
// program file. The work is done by the core; this class asks for files, confirms and shows.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "core/tuning/TuningChannel.h"
#include "core/tuning/TuningSession.h"

class CKTV_Data;
struct SelfContainedModel;
struct ProgramRecord;
class CVexaView;
struct ProgramDiff;
class QDialog;
class QMenu;

class CTuningActions : public QObject {
    Q_OBJECT
public:
    // Asks for a file to open (save = false) or to write; an empty name cancels.
    using FileDialogFn = std::function<QString(bool save, const QString& title, const QString& filter)>;
    // Shows a question with the text; true for yes.
    using ConfirmFn = std::function<bool(const QString& title, const QString& text)>;

    // Lines of a question shown before the rest goes to its details.
    static constexpr int kShownLines = 10;

    explicit CTuningActions(CVexaView& view);
    ~CTuningActions() override;

    // Adds the tuning entries for the selected channel to the graph's menu.
    void AddToMenu(QMenu& menu);

    // The menu's entries, for the selected channel.
    void ImportMeasurement() { ImportResponse(false); }
    void ImportTarget() { ImportResponse(true); }
    void ClearMeasurement();
    void ClearTarget();
    void ImportFilters();
    void ExportFilters();
    void AutoEq();
    void CompareWithFile();

    void SetFileDialog(FileDialogFn dialog) { m_fileDialog = std::move(dialog); }
    void SetConfirm(ConfirmFn confirm) { m_confirm = std::move(confirm); }
    // The question the editor asks unless another is set: Yes/No, below the graph.
    bool Question(const QString& title, const QString& text);
    const CTuningSession& Session() const { return m_session; }
    // The comparison list while it is open.
    QDialog* ComparisonDialog() const { return m_pComparison; }

private:
    TuningChannel Channel() const;
    void ImportResponse(bool target);
    // An output's new bands reach the outputs linked with it, as a band edit in its panel does.
    void CopyBandsToLinked();
    QString Ask(bool save, const char* zhTitle, const char* enTitle, const QString& filter) const;
    void ShowComparisonCurves(CKTV_Data& file, const ProgramDiff& diff);
    // The open comparison's list and curves from the program as it is now.
    void RefreshComparison();
    void PlaceBesideGraph(QWidget& dialog) const;

    CVexaView& m_view;
    CTuningSession m_session;
    FileDialogFn m_fileDialog;
    ConfirmFn m_confirm;
    QPointer<QDialog> m_pComparison;
    std::unique_ptr<SelfContainedModel> m_pCompared;  // the program file being compared, for its curves
    std::unique_ptr<ProgramRecord> m_pComparedRecord; // and its record
};
