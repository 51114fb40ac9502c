// The rooms of a venue as a table: what each room last answered, its drift against its reference,
// the progress of the run under way, and the roll-up counts per area. Fed by the venue engine's
// results and remembered state, on the window's thread only.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "core/venue/VenueEngine.h"

class CVenueRoomModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Area, Port, Status, Live, Drift, Progress, Backup, Result, ColumnCount };
    // What a room is for the roll-up: the word and the colour of its status.
    enum class Category { Unknown, Ok, Drift, Offline, Failed, Cancelled };
    // The value a column sorts by (numbers as numbers).
    static constexpr int SortRole = Qt::UserRole;
    // Progress in permille while the room's work is under way, -1 otherwise.
    static constexpr int ProgressRole = Qt::UserRole + 1;

    struct Counts {
        int ok = 0, drift = 0, offline = 0, failed = 0;
    };

    struct Row {
        const VenueRoom* room = nullptr;
        Category category = Category::Unknown;
        std::string reason;
        std::string liveName, deviceInfo, lastSeen, lastBackup;
        QString lastBackupShown; // when the backup's folder was last written
        int driftCount = -1;     // -1: not compared since the room last changed
        std::vector<VenueDifference> differences;
        bool differsMark = false; // a push failed after its send began
        bool hasResult = false;
        VenueOperation lastOperation = VenueOperation::Status;
        RoomOutcome lastOutcome = RoomOutcome::Done;
        std::string lastTime;
        int progress = -1; // permille while working
        bool waiting = false;
    };

    // The venue must outlive the model.
    explicit CVenueRoomModel(const Venue& venue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The remembered state from the venue's state file.
    void SetMemory(const std::map<std::string, RoomMemory>& memory);
    // The rooms of a run are waiting; the others keep what they show.
    void MarkWaiting(const std::vector<std::string>& rooms);
    void RoomStarted(const std::string& room);
    void RoomProgress(const std::string& room, int permille);
    void RoomFinished(const RoomResult& result);
    // The run ended: rooms still waiting (refused before any work) stop waiting.
    void RunEnded();

    const Row& RowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    int RowOf(const std::string& room) const;
    // Counts of the rooms of `area` (all rooms for nullptr).
    Counts CountsOf(const std::string* area) const;
    // The areas in the order the venue names them first ("" for rooms without one).
    std::vector<std::string> Areas() const;
    // Headers and words after a language switch.
    void Retranslate();

    static QString CategoryWord(Category category);
    static QString OperationWord(VenueOperation op);
    static QString OutcomeWord(RoomOutcome outcome);

private:
    void ChangedRow(int row);
    void SetBackup(Row& r, const std::string& folder) const;

    const Venue& m_venue;
    std::vector<Row> m_rows;
    std::map<std::string, int> m_index;
};

// Sorting by every column (by its sort value) and a filter on name, area and port.
class CVenueRoomFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CVenueRoomFilter(QObject* parent = nullptr);
    void SetText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_text;
};
