/*
 * Runs venue operations over chosen rooms on one worker thread and shows their progress, results
 * and log. Trigger turns an action into a call to Start. Start has the engine select the rooms,
 * may take a hold, marks the rooms waiting and launches m_worker. The engine's callbacks pass
 * through CVenueWindowObserver, which queues each onto the window's thread to update the room
 * model, the roll-up and the log. When Run returns, the worker queues RunEnded, which joins the
 * thread, releases the hold, keeps the results for Retry, and may open the drift dialog or close
 * the window. m_running gates every action, and m_cancel is the flag handed to the engine's Run.
 */
#include "ui/venue/VenueWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "ui/venue/VenueRoomModel.h"
#include "ui/venue/VenueWindowText.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }

// The log keeps at most this many lines; QPlainTextEdit drops the oldest ones beyond it.
constexpr int kLogBlocks = 5000;
// Progress finer than this is not worth a repaint of the row.
constexpr int kProgressStep = 20;

// A bar in the progress column while the room's work is under way.
class CProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // ProgressRole below zero means no work is under way, and the cell is painted as plain text;
    // otherwise a 0..1000 bar carries the display text, so 250 draws it a quarter full.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int permille = index.data(CVenueRoomModel::ProgressRole).toInt();
        if (permille < 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        // The bar is inset 2 px at the sides and 3 px at the top and bottom so it does not fill
        // the whole cell.
        bar.rect = option.rect.adjusted(2, 3, -2, -3);
        bar.minimum = 0;
        bar.maximum = 1000;
        bar.progress = permille;
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.state = option.state | QStyle::State_Horizontal;
        // The widget's own style is used when the option names one, otherwise the application's.
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};

// A log line as the engine writes it (JSON) shown as a person reads it; anything else as it is.
QString ShownLogLine(const std::string& line) {
    // A line that is not a JSON object, or an object without "room", is shown unchanged.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!doc.isObject()) return Q(line);
    const QJsonObject o = doc.object();
    if (!o.contains(QStringLiteral("room"))) return Q(line);
    QString time = o.value(QStringLiteral("time")).toString();
    // Only the part after the first 'T' is kept, so a date-and-time stamp shows the time alone; a
    // value without 'T' stays whole.
    if (const int t = time.indexOf(QLatin1Char('T')); t >= 0) time = time.mid(t + 1);
    // The file's words are fixed; the window shows them in the language of the moment.
    QString operation = o.value(QStringLiteral("operation")).toString();
    // Each fixed operation name is replaced by its translated word; a name that matches none
    // passes through as written.
    for (VenueOperation op : {VenueOperation::Status, VenueOperation::Drift, VenueOperation::Backup,
                              VenueOperation::Push, VenueOperation::Undo})
        if (operation == QLatin1String(VenueOperationName(op))) operation = CVenueRoomModel::OperationWord(op);
    QString result = o.value(QStringLiteral("result")).toString();
    // Outcome names are translated the same way, and unknown ones are left as they are.
    for (RoomOutcome outcome :
         {RoomOutcome::Done, RoomOutcome::Differs, RoomOutcome::Absent, RoomOutcome::Failed, RoomOutcome::Cancelled})
        if (result == QLatin1String(RoomOutcomeName(outcome))) result = CVenueRoomModel::OutcomeWord(outcome);
    // Order: time, room, operation, colon, result, and then the reason in parentheses when there
    // is one.
    QString text = time + QStringLiteral("  ") + o.value(QStringLiteral("room")).toString() + QStringLiteral("  ") +
                   operation + U(VenueUi::kColon) + result;
    const QString reason = o.value(QStringLiteral("reason")).toString();
    if (!reason.isEmpty()) text += QStringLiteral(" (") + reason + QLatin1Char(')');
    // simplified() collapses runs of whitespace, so a missing time or operation leaves no stray
    // double spaces.
    return text.simplified();
}

// The action's label; ApplyLanguage also builds the tooltip from it.
QString ActionText(CVenueWindow::Action action) {
    switch (action) {
    case CVenueWindow::Refresh: return U(VenueUi::kRefresh);
    case CVenueWindow::ShowDrift: return U(VenueUi::kShowDrift);
    case CVenueWindow::Backup: return U(VenueUi::kBackup);
    case CVenueWindow::Push: return U(VenueUi::kPush);
    case CVenueWindow::Undo: return U(VenueUi::kUndo);
    case CVenueWindow::Retry: return U(VenueUi::kRetry);
    case CVenueWindow::OpenRoom: return U(VenueUi::kOpenRoom);
    case CVenueWindow::ActionCount: break;
    }
    return QString();
}

// Each action's shortcut, set once in BuildControls with window-wide context.
QKeySequence ActionKey(CVenueWindow::Action action) {
    switch (action) {
    case CVenueWindow::Refresh: return QKeySequence(Qt::Key_F5);
    case CVenueWindow::ShowDrift: return QKeySequence(Qt::CTRL | Qt::Key_D);
    case CVenueWindow::Backup: return QKeySequence(Qt::CTRL | Qt::Key_B);
    case CVenueWindow::Push: return QKeySequence(Qt::CTRL | Qt::Key_P);
    case CVenueWindow::Undo: return QKeySequence(Qt::CTRL | Qt::Key_U);
    case CVenueWindow::Retry: return QKeySequence(Qt::CTRL | Qt::Key_R);
    case CVenueWindow::OpenRoom: return QKeySequence(Qt::CTRL | Qt::Key_O);
    case CVenueWindow::ActionCount: break;
    }
    return QKeySequence();
}

} // namespace

// Called on the engine's threads: each call is queued to the window's thread and returns at once.
// The window outlives every call (it waits for the worker before it goes).
class CVenueWindowObserver : public CVenueObserver {
public:
    explicit CVenueWindowObserver(CVenueWindow* window) : m_window(window) {}
    // Only the room's name is captured, because the queued call runs after this callback has
    // returned.
    void RoomStarted(const VenueRoom& room, VenueOperation) override {
        CVenueWindow* w = m_window;
        QMetaObject::invokeMethod(
            w, [w, name = room.name] { w->m_pRooms->RoomStarted(name); }, Qt::QueuedConnection);
    }
    void RoomProgress(const VenueRoom& room, int permille) override {
        CVenueWindow* w = m_window;
        QMetaObject::invokeMethod(
            w,
            [w, name = room.name, permille] {
                // The row is looked up on the window's thread; a name with no row is ignored.
                const int row = w->m_pRooms->RowOf(name);
                if (row < 0) return;
                const int shown = w->m_pRooms->RowAt(row).progress;
                // Throttle: no update when a bar is already shown, the value is below 1000 and it
                // moved less than kProgressStep from the shown value. From 400, a report of 415 is
                // dropped and 420 repaints; 1000 always gets through.
                if (shown >= 0 && permille < 1000 && std::abs(permille - shown) < kProgressStep) return;
                w->m_pRooms->RoomProgress(name, permille);
            },
            Qt::QueuedConnection);
    }
    // The result is copied into the call, and the roll-up is recounted after each room, so the
    // counts move during the run.
    void RoomFinished(const RoomResult& result) override {
        CVenueWindow* w = m_window;
        QMetaObject::invokeMethod(
            w,
            [w, result] {
                w->m_pRooms->RoomFinished(result);
                w->UpdateRollUp();
            },
            Qt::QueuedConnection);
    }
    // The raw line is queued; AppendLog turns it into readable text on the window's thread.
    void LogLine(const std::string& line) override {
        CVenueWindow* w = m_window;
        QMetaObject::invokeMethod(
            w, [w, line] { w->AppendLog(line); }, Qt::QueuedConnection);
    }

private:
    CVenueWindow* m_window;
};

CVenueWindow::CVenueWindow(const Venue& venue, VenueLineFactory makeLine, QWidget* parent)
    : QMainWindow(parent), m_venue(venue), m_makeLine(std::move(makeLine)) {
    // The window deletes itself once a close is accepted; closeEvent defers that while a run is
    // under way.
    setAttribute(Qt::WA_DeleteOnClose);
    // The engine comes first: the observer and the model rely on it, and the model is seeded from
    // the engine's remembered state before any control is built.
    m_engine = std::make_unique<CVenueEngine>(m_venue, m_makeLine);
    m_observer = std::make_unique<CVenueWindowObserver>(this);
    m_pRooms = new CVenueRoomModel(m_venue, this);
    m_pRooms->SetMemory(m_engine->Memory());
    m_pFilterModel = new CVenueRoomFilter(this);
    m_pFilterModel->setSourceModel(m_pRooms);
    BuildControls();
    ApplyLanguage();
    UpdateRollUp();
    UpdateActions();
    resize(1100, 680);
}

// Raising m_cancel before the join lets a run in progress stop early instead of finishing every
// room.
CVenueWindow::~CVenueWindow() {
    m_cancel = true;
    if (m_worker.joinable()) m_worker.join();
}

// On a load failure LoadVenue fills error and no window is made.
CVenueWindow* CVenueWindow::Open(const QString& path, VenueLineFactory makeLine, std::string* error, QWidget* parent) {
    Venue venue;
    if (!LoadVenue(path.toStdString(), &venue, error)) return nullptr;
    return new CVenueWindow(venue, std::move(makeLine), parent);
}

void CVenueWindow::BuildControls() {
    m_pToolBar = addToolBar(QString());
    m_pToolBar->setMovable(false);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One QAction per Action value, stored in m_actions by index and shared by the toolbar and the
    // table's context menu; separators follow Undo and Retry.
    for (int a = 0; a < ActionCount; ++a) {
        auto* action = new QAction(this);
        action->setShortcut(ActionKey(static_cast<Action>(a)));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, a] { Trigger(static_cast<Action>(a)); });
        m_actions[a] = action;
        m_pToolBar->addAction(action);
        if (a == Undo || a == Retry) m_pToolBar->addSeparator();
    }

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_pFilter = new QLineEdit(central);
    m_pFilter->setClearButtonEnabled(true);
    // The actions are worked out again because, with nothing selected, they apply to the rows the
    // filter shows.
    connect(m_pFilter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_pFilterModel->SetText(text);
        UpdateActions();
    });
    layout->addWidget(m_pFilter);

    auto* split = new QSplitter(Qt::Vertical, central);
    m_pTable = new QTableView(split);
    m_pTable->setModel(m_pFilterModel);
    // The venue's own order until a header is clicked.
    m_pTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_pTable->setSortingEnabled(true);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setAlternatingRowColors(true);
    m_pTable->setWordWrap(false);
    m_pTable->verticalHeader()->hide();
    // Rows of one text line: a venue of a hundred rooms fits on a screen or two.
    m_pTable->verticalHeader()->setDefaultSectionSize(m_pTable->fontMetrics().height() + 8);
    m_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The status carries the reason: it takes the room the others leave.
    m_pTable->horizontalHeader()->setSectionResizeMode(CVenueRoomModel::Status, QHeaderView::Stretch);
    m_pTable->horizontalHeader()->setMinimumSectionSize(48);
    m_pTable->setItemDelegateForColumn(CVenueRoomModel::Progress, new CProgressDelegate(m_pTable));
    // Right-clicking the table offers the same actions as the toolbar.
    m_pTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* action : m_actions) m_pTable->addAction(action);
    connect(m_pTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    // A double-click in the drift column opens the drift dialog for that one room, mapped through
    // the filter to its source row.
    connect(m_pTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QModelIndex source = m_pFilterModel->mapToSource(index);
        if (source.column() == CVenueRoomModel::Drift) ShowDriftOf({m_pRooms->RowAt(source.row()).room->name});
    });

    auto* lower = new QWidget(split);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    m_pRollUp = new QLabel(lower);
    m_pRollUp->setTextFormat(Qt::PlainText);
    m_pRollUp->setWordWrap(true);
    lowerLayout->addWidget(m_pRollUp);
    m_pLogLabel = new QLabel(lower);
    lowerLayout->addWidget(m_pLogLabel);
    m_pLog = new QPlainTextEdit(lower);
    m_pLog->setReadOnly(true);
    m_pLog->setMaximumBlockCount(kLogBlocks);
    m_pLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    lowerLayout->addWidget(m_pLog);
    split->addWidget(m_pTable);
    split->addWidget(lower);
    // The table takes three quarters of the split height and the roll-up and log the rest.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    auto* bottom = new QHBoxLayout;
    m_pStatus = new QLabel(central);
    m_pStatus->setTextFormat(Qt::PlainText);
    m_pStatus->setWordWrap(true);
    bottom->addWidget(m_pStatus, 1);
    m_pCancel = new QPushButton(central);
    // Escape presses Cancel; CancelRun ignores it when no run is under way.
    m_pCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_pCancel, &QPushButton::clicked, this, &CVenueWindow::CancelRun);
    bottom->addWidget(m_pCancel);
    layout->addLayout(bottom);
    setCentralWidget(central);
}

// The toolbar button showing the action.
QWidget* CVenueWindow::ButtonOf(Action action) const { return m_pToolBar->widgetForAction(m_actions[action]); }

// Sets every text again in the current language; each tooltip adds the native shortcut text, for
// example the label followed by "(F5)".
void CVenueWindow::ApplyLanguage() {
    setWindowTitle(U(VenueUi::kTitle) + QStringLiteral(" — ") + Q(m_venue.name));
    for (int a = 0; a < ActionCount; ++a) {
        m_actions[a]->setText(ActionText(static_cast<Action>(a)));
        m_actions[a]->setToolTip(ActionText(static_cast<Action>(a)) + QStringLiteral(" (") +
                                 m_actions[a]->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
    }
    m_pFilter->setPlaceholderText(U(VenueUi::kFilter));
    m_pLogLabel->setText(U(VenueUi::kLog));
    m_pCancel->setText(U(VenueUi::kCancel));
    m_pRooms->Retranslate();
    // While running, the status keeps the run's message instead of being reset to ready.
    if (!m_running) SetStatus(U(VenueUi::kReady));
    UpdateRollUp();
    FitColumns();
}

void CVenueWindow::FitColumns() {
    // The status column stretches, so it is left out of the fit to contents.
    for (int c = 0; c < CVenueRoomModel::ColumnCount; ++c)
        if (c != CVenueRoomModel::Status) m_pTable->resizeColumnToContents(c);
    // A progress bar needs room before any room has progress to size it by.
    m_pTable->setColumnWidth(CVenueRoomModel::Progress,
                             std::max(m_pTable->columnWidth(CVenueRoomModel::Progress), 110));
}

void CVenueWindow::SetStatus(const QString& text) { m_pStatus->setText(text); }

// The first line counts the whole venue (area nullptr); each area adds a line only when there are
// two or more areas. With areas "A" and "B" there are three lines, and rooms without an area
// appear under the no-area word.
void CVenueWindow::UpdateRollUp() {
    auto line = [this](const QString& name, const std::string* area) {
        const CVenueRoomModel::Counts c = m_pRooms->CountsOf(area);
        return name + U(VenueUi::kColon) + U(VenueUi::kRollUp).arg(c.ok).arg(c.drift).arg(c.offline).arg(c.failed);
    };
    QStringList lines{line(U(VenueUi::kVenueTotal), nullptr)};
    const std::vector<std::string> areas = m_pRooms->Areas();
    // A venue of one area needs no second line saying the same.
    if (areas.size() > 1)
        for (const std::string& area : areas) lines << line(area.empty() ? U(VenueUi::kNoArea) : Q(area), &area);
    m_pRollUp->setText(lines.join(QLatin1Char('\n')));
}

void CVenueWindow::UpdateActions() {
    const bool idle = !m_running;
    // The selection model is checked for null before its selected rows are counted.
    const int selected = m_pTable->selectionModel() ? m_pTable->selectionModel()->selectedRows().size() : 0;
    // The operations need an idle window and something to act on: a selection, or else at least
    // one visible row.
    const bool any = selected > 0 || m_pFilterModel->rowCount() > 0;
    for (Action a : {Refresh, ShowDrift, Backup, Push, Undo}) m_actions[a]->setEnabled(idle && any);
    // Retry is offered when the last successful run left any room Failed, Absent or Cancelled;
    // Done and Differs count as got through.
    const bool failures = std::any_of(m_lastResults.begin(), m_lastResults.end(), [](const RoomResult& r) {
        return r.outcome == RoomOutcome::Failed || r.outcome == RoomOutcome::Absent ||
               r.outcome == RoomOutcome::Cancelled;
    });
    m_actions[Retry]->setEnabled(idle && failures);
    // Opening a room needs exactly one selected row and an open callback.
    m_actions[OpenRoom]->setEnabled(idle && selected == 1 && m_openRoom != nullptr);
    // Cancel can be pressed once per run and is disabled after that.
    m_pCancel->setEnabled(m_running && !m_cancel);
}

// Selected rows are mapped to source rows; with no selection, every row that passes the filter is
// taken. The set drops duplicates and sorts by source row, so names come in the venue's order
// whatever the table's sort.
std::vector<std::string> CVenueWindow::ChosenRooms() const {
    std::set<int> rows;
    for (const QModelIndex& index : m_pTable->selectionModel()->selectedRows())
        rows.insert(m_pFilterModel->mapToSource(index).row());
    if (rows.empty())
        for (int r = 0; r < m_pFilterModel->rowCount(); ++r)
            rows.insert(m_pFilterModel->mapToSource(m_pFilterModel->index(r, 0)).row());
    std::vector<std::string> names;
    for (int row : rows) names.push_back(m_pRooms->RowAt(row).room->name);
    return names;
}

// No is the default, so Enter alone does not confirm a push or an undo.
bool CVenueWindow::Confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void CVenueWindow::Trigger(Action action) {
    if (m_running) {
        SetStatus(U(VenueUi::kBusy));
        return;
    }
    switch (action) {
    case Refresh: Start(VenueOperation::Status, ChosenRooms()); break;
    // The drift dialog is wanted only if Start actually began a run.
    case ShowDrift: m_driftAfterRun = Start(VenueOperation::Drift, ChosenRooms()); break;
    case Backup: Start(VenueOperation::Backup, ChosenRooms()); break;
    case Push: {
        const std::vector<std::string> rooms = ChosenRooms();
        // The question names how many rooms the push will touch.
        if (Confirm(U(VenueUi::kPushQuestion).arg(rooms.size()))) Start(VenueOperation::Push, rooms);
        break;
    }
    case Undo: {
        const std::vector<std::string> rooms = ChosenRooms();
        if (Confirm(U(VenueUi::kUndoQuestion).arg(rooms.size()))) Start(VenueOperation::Undo, rooms);
        break;
    }
    case Retry: {
        // Exactly the rooms of the last run that did not get through, with the same operation.
        std::vector<std::string> rooms;
        for (const RoomResult& r : m_lastResults)
            if (r.outcome == RoomOutcome::Failed || r.outcome == RoomOutcome::Absent ||
                r.outcome == RoomOutcome::Cancelled)
                rooms.push_back(r.room);
        // Nothing failed last time: only a status message, no run.
        if (rooms.empty()) SetStatus(U(VenueUi::kNothingToRetry));
        else Start(m_lastOperation, rooms);
        break;
    }
    case OpenRoom: {
        const QModelIndexList rows = m_pTable->selectionModel()->selectedRows();
        if (rows.size() != 1 || !m_openRoom) {
            SetStatus(U(VenueUi::kOpenOne));
            break;
        }
        // The room of the one selected row, mapped through the filter, goes to the open callback.
        m_openRoom(*m_pRooms->RowAt(m_pFilterModel->mapToSource(rows.front()).row()).room);
        break;
    }
    case ActionCount: break;
    }
    UpdateActions();
}

bool CVenueWindow::Start(VenueOperation op, const std::vector<std::string>& rooms) {
    // False means nothing started: a run is already under way or no room was chosen.
    if (m_running || rooms.empty()) return false;
    VenueRunOptions options;
    options.operation = op;
    options.rooms = rooms;
    std::vector<const VenueRoom*> selected;
    std::string error;
    // The engine checks the options before any thread starts, and its error goes to the status
    // line.
    if (!m_engine->Select(options, &selected, &error)) {
        SetStatus(Q(error));
        return false;
    }
    // When a hold callback is set, a run starts only if it yields a hold. m_hold keeps it until
    // RunEnded; a refusal is shown both in the status line and in a warning box.
    if (m_takeHold) {
        std::string message;
        m_hold = m_takeHold(m_venue, &message);
        if (!m_hold) {
            SetStatus(Q(message));
            QMessageBox::warning(this, windowTitle(), Q(message));
            return false;
        }
    }
    // The state is set before the thread starts, so the actions are disabled at once and
    // closeEvent sees the run.
    m_running = true;
    m_cancel = false;
    m_runOperation = op;
    // The rooms are kept for the drift dialog opened after the run.
    m_runRooms = rooms;
    m_pRooms->MarkWaiting(rooms);
    SetStatus(U(VenueUi::kRunning).arg(CVenueRoomModel::OperationWord(op)).arg(rooms.size()));
    UpdateActions();
    // The options are copied into the thread. The results come back through a queued call, so
    // RunEnded runs on the window's thread after every observer call queued before it.
    m_worker = std::thread([this, options] {
        std::vector<RoomResult> results;
        std::string runError;
        const bool ok = m_engine->Run(options, m_observer.get(), m_cancel, &results, &runError);
        QMetaObject::invokeMethod(
            this, [this, ok, results, runError] { RunEnded(ok, results, runError); }, Qt::QueuedConnection);
    });
    return true;
}

void CVenueWindow::RunEnded(bool ok, const std::vector<RoomResult>& results, const std::string& error) {
    // Joining here lets the next Start assign m_worker again; assigning to a std::thread that is
    // still joinable calls std::terminate.
    if (m_worker.joinable()) m_worker.join();
    // The hold is released only after the worker has ended.
    m_hold.reset();
    m_running = false;
    // Rooms still marked waiting stop waiting.
    m_pRooms->RunEnded();
    if (ok) {
        // Every room has its result by now; the queued ones came before this call.
        m_lastResults = results;
        m_lastOperation = m_runOperation;
        // One counter per outcome, indexed by its enum value; the status lists Done, Differs,
        // Absent, Failed and Cancelled in that order.
        int counts[5] = {};
        for (const RoomResult& r : results) ++counts[static_cast<int>(r.outcome)];
        SetStatus(U(VenueUi::kFinished)
                      .arg(CVenueRoomModel::OperationWord(m_runOperation))
                      .arg(counts[static_cast<int>(RoomOutcome::Done)])
                      .arg(counts[static_cast<int>(RoomOutcome::Differs)])
                      .arg(counts[static_cast<int>(RoomOutcome::Absent)])
                      .arg(counts[static_cast<int>(RoomOutcome::Failed)])
                      .arg(counts[static_cast<int>(RoomOutcome::Cancelled)]));
    } else {
        // A failed run keeps the previous results, so Retry still refers to the run before it.
        SetStatus(Q(error));
        AppendLog(error);
    }
    UpdateRollUp();
    UpdateActions();
    FitColumns();
    // The drift dialog opens only after a drift run that succeeded, and never when the window is
    // about to close.
    const bool showDrift = m_driftAfterRun && ok && !m_closeAfterRun;
    m_driftAfterRun = false;
    if (showDrift) ShowDriftOf(m_runRooms);
    emit runFinished();
    // By now m_running is false, so closeEvent lets the close through and the window deletes
    // itself.
    if (m_closeAfterRun) close();
}

void CVenueWindow::CancelRun() {
    // Cancelling happens once per run; a repeat press or an idle window does nothing.
    if (!m_running || m_cancel) return;
    m_cancel = true;
    SetStatus(U(VenueUi::kCancelling));
    UpdateActions();
}

void CVenueWindow::closeEvent(QCloseEvent* event) {
    if (m_running) {
        // The window goes once the worker is back: the frame in flight finishes and the rooms
        // not done are reported cancelled in the log and the state file.
        m_closeAfterRun = true;
        CancelRun();
        // The window stays open until RunEnded calls close again.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CVenueWindow::AppendLog(const std::string& line) { m_pLog->appendPlainText(ShownLogLine(line)); }

// Only one drift dialog is open at a time; the previous one is closed before the new one takes its
// place.
void CVenueWindow::ShowDriftOf(const std::vector<std::string>& rooms) {
    if (m_pDriftDialog) m_pDriftDialog->close();
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(U(VenueUi::kDriftTitle) + QStringLiteral(" — ") + Q(m_venue.name));
    auto* layout = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(dialog);
    table->setObjectName(QStringLiteral("differences"));
    constexpr int columns = static_cast<int>(std::size(VenueUi::kDriftColumns));
    table->setColumnCount(columns);
    QStringList headers;
    for (const BiText& text : VenueUi::kDriftColumns) headers << U(text);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // Sorting is off while the rows are filled so that rows do not move between insertRow and
    // setItem, and it is turned on again afterwards.
    table->setSortingEnabled(false);
    for (const std::string& name : rooms) {
        const int row = m_pRooms->RowOf(name);
        // Names with no row in the model are skipped.
        if (row < 0) continue;
        // A room's differences are those stored on its row; a room without any adds no lines.
        for (const VenueDifference& d : m_pRooms->RowAt(row).differences) {
            const int r = table->rowCount();
            table->insertRow(r);
            const QString cells[columns] = {Q(name),        Q(d.record),    Q(d.channel),
                                            Q(d.parameter), Q(d.reference), Q(d.room)};
            for (int c = 0; c < columns; ++c) table->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    }
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // An empty table gets a no-drift label above it.
    if (table->rowCount() == 0) {
        auto* none = new QLabel(U(VenueUi::kNoDrift), dialog);
        layout->addWidget(none);
    }
    layout->addWidget(table);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(U(VenueUi::kClose), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(760, 420);
    m_pDriftDialog = dialog;
    // The dialog is shown without blocking, so the window stays usable while it is open.
    dialog->show();
}
