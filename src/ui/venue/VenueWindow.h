// The venue window: every room of a venue in one table with its status, drift and last result,
// roll-up counts per area, and status, drift, backup, push, undo and retry on the selected rooms.
// The engine runs on a worker thread of the window's own, one run at a time under the venue's
// lock; its observer hands every call over to the window's thread. Cancel (the button, Esc, or
// closing the window) lets the frame in flight finish and reports the rooms not done as cancelled.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/venue/VenueEngine.h"

class CVenueRoomModel;
class CVenueRoomFilter;
class CVenueWindowObserver;
class QAction;

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolBar;

// Whatever keeps a second run off the venue (another window, ktvctl); null when the venue is free.
struct VenueHold {
    virtual ~VenueHold() = default;
};
// Takes the venue's hold for a run, or returns null with the message saying who holds it.
using VenueHoldTaker = std::function<std::unique_ptr<VenueHold>(const Venue& venue, std::string* message)>;

class CVenueWindow : public QMainWindow {
    Q_OBJECT
public:
    enum Action { Refresh, ShowDrift, Backup, Push, Undo, Retry, OpenRoom, ActionCount };

    // The window holds its own copy of the venue; `makeLine` makes the engine's lines.
    CVenueWindow(const Venue& venue, VenueLineFactory makeLine, QWidget* parent = nullptr);
    // Cancels a run under way and waits for its worker.
    ~CVenueWindow() override;

    // Loads `path` strictly; on a fault returns null with the loader's message and opens nothing.
    static CVenueWindow* Open(const QString& path, VenueLineFactory makeLine, std::string* error,
                              QWidget* parent = nullptr);

    // What "open in the main window" does with the one room selected.
    void SetRoomOpener(std::function<void(const VenueRoom&)> open) { m_openRoom = std::move(open); }
    // The hold a run takes first (by default none: a window alone on its venue).
    void SetHoldTaker(VenueHoldTaker take) { m_takeHold = std::move(take); }
    void ApplyLanguage();

    const Venue& VenueShown() const { return m_venue; }
    bool Running() const { return m_running; }
    // The results of the last run that ended, in venue order, and its operation.
    const std::vector<RoomResult>& LastResults() const { return m_lastResults; }
    VenueOperation LastOperation() const { return m_lastOperation; }

    // Parts, for the tests.
    QTableView* Table() const { return m_pTable; }
    QLineEdit* FilterField() const { return m_pFilter; }
    QLabel* RollUp() const { return m_pRollUp; }
    QLabel* StatusLine() const { return m_pStatus; }
    QPlainTextEdit* Log() const { return m_pLog; }
    QPushButton* CancelButton() const { return m_pCancel; }
    QAction* ActionOf(Action action) const { return m_actions[action]; }
    QWidget* ButtonOf(Action action) const;
    CVenueRoomModel& Rooms() const { return *m_pRooms; }
    CVenueRoomFilter& Filter() const { return *m_pFilterModel; }
    QDialog* DriftDialog() const { return m_pDriftDialog; }

signals:
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CVenueWindowObserver;
    void BuildControls();
    void Trigger(Action action);
    // Starts `op` on `rooms` (names, venue order); false when it was refused (message shown).
    bool Start(VenueOperation op, const std::vector<std::string>& rooms);
    void RunEnded(bool ok, const std::vector<RoomResult>& results, const std::string& error);
    void CancelRun();
    // The selected rooms, or every room the filter shows when none is selected; venue order.
    std::vector<std::string> ChosenRooms() const;
    bool Confirm(const QString& text);
    void ShowDriftOf(const std::vector<std::string>& rooms);
    void AppendLog(const std::string& line);
    void UpdateRollUp();
    // Every column but the status (which stretches) as wide as its texts.
    void FitColumns();
    void UpdateActions();
    void SetStatus(const QString& text);

    Venue m_venue;
    VenueLineFactory m_makeLine;
    std::unique_ptr<CVenueEngine> m_engine;
    std::unique_ptr<CVenueWindowObserver> m_observer;
    std::function<void(const VenueRoom&)> m_openRoom;
    VenueHoldTaker m_takeHold;
    std::unique_ptr<VenueHold> m_hold;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_driftAfterRun = false;
    VenueOperation m_runOperation = VenueOperation::Status;
    std::vector<std::string> m_runRooms;
    std::vector<RoomResult> m_lastResults;
    VenueOperation m_lastOperation = VenueOperation::Status;

    CVenueRoomModel* m_pRooms = nullptr;
    CVenueRoomFilter* m_pFilterModel = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QTableView* m_pTable = nullptr;
    QLineEdit* m_pFilter = nullptr;
    QLabel* m_pRollUp = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pLogLabel = nullptr;
    QPlainTextEdit* m_pLog = nullptr;
    QPushButton* m_pCancel = nullptr;
    QAction* m_actions[ActionCount] = {};
    QPointer<QDialog> m_pDriftDialog;
};
