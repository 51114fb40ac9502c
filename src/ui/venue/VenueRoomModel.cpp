#include "ui/venue/VenueRoomModel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "ui/venue/VenueWindowText.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString U(const BiText& text) { return QString::fromUtf8(text.Pick()); }

constexpr int kTooltipDifferences = 5;

// Light backgrounds under dark text: readable in both the light and the printed form; the word
// beside the colour says the same for whoever cannot tell the colours apart.
QColor CategoryColour(CVenueRoomModel::Category category) {
    switch (category) {
    case CVenueRoomModel::Category::Ok: return QColor(0xc8, 0xe6, 0xc9);
    case CVenueRoomModel::Category::Drift: return QColor(0xff, 0xe0, 0xb2);
    case CVenueRoomModel::Category::Offline: return QColor(0xe0, 0xe0, 0xe0);
    case CVenueRoomModel::Category::Failed: return QColor(0xff, 0xcd, 0xd2);
    case CVenueRoomModel::Category::Cancelled: return QColor(0xe1, 0xd5, 0xf0);
    case CVenueRoomModel::Category::Unknown: break;
    }
    return QColor();
}
const QColor kWorkingColour(0xbb, 0xde, 0xfb);

VenueOperation OperationByName(const std::string& name, bool* ok) {
    for (VenueOperation op : {VenueOperation::Status, VenueOperation::Drift, VenueOperation::Backup,
                              VenueOperation::Push, VenueOperation::Undo})
        if (name == VenueOperationName(op)) {
            *ok = true;
            return op;
        }
    *ok = false;
    return VenueOperation::Status;
}

RoomOutcome OutcomeByName(const std::string& name, bool* ok) {
    for (RoomOutcome outcome :
         {RoomOutcome::Done, RoomOutcome::Differs, RoomOutcome::Absent, RoomOutcome::Failed, RoomOutcome::Cancelled})
        if (name == RoomOutcomeName(outcome)) {
            *ok = true;
            return outcome;
        }
    *ok = false;
    return RoomOutcome::Done;
}

QString DifferenceLine(const VenueDifference& d) {
    QString where = Q(d.record);
    if (!d.channel.empty()) where += QStringLiteral(" / ") + Q(d.channel);
    return where + QStringLiteral(" / ") + Q(d.parameter) + QStringLiteral(": ") + Q(d.reference) +
           QStringLiteral(" → ") + Q(d.room);
}

} // namespace

CVenueRoomModel::CVenueRoomModel(const Venue& venue, QObject* parent) : QAbstractTableModel(parent), m_venue(venue) {
    m_rows.resize(venue.rooms.size());
    for (std::size_t i = 0; i < venue.rooms.size(); ++i) {
        m_rows[i].room = &venue.rooms[i];
        m_index[venue.rooms[i].name] = static_cast<int>(i);
    }
}

int CVenueRoomModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CVenueRoomModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString CVenueRoomModel::CategoryWord(Category category) {
    switch (category) {
    case Category::Ok: return U(VenueUi::kOk);
    case Category::Drift: return U(VenueUi::kDrift);
    case Category::Offline: return U(VenueUi::kOffline);
    case Category::Failed: return U(VenueUi::kFailed);
    case Category::Cancelled: return U(VenueUi::kCancelled);
    case Category::Unknown: break;
    }
    return U(VenueUi::kUnknown);
}

QString CVenueRoomModel::OperationWord(VenueOperation op) { return U(VenueUi::kOperations[static_cast<int>(op)]); }

QString CVenueRoomModel::OutcomeWord(RoomOutcome outcome) { return U(VenueUi::kOutcomes[static_cast<int>(outcome)]); }

QVariant CVenueRoomModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return U(VenueUi::kColumns[section]);
}

QVariant CVenueRoomModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const Row& r = m_rows[static_cast<std::size_t>(index.row())];
    const VenueRoom& room = *r.room;
    const bool working = r.progress >= 0;
    switch (index.column()) {
    case Name:
        if (role == Qt::DisplayRole || role == SortRole) return Q(room.name);
        if (role == Qt::ToolTipRole && !room.notes.empty()) return Q(room.notes);
        break;
    case Area:
        if (role == Qt::DisplayRole || role == SortRole) return Q(room.area);
        break;
    case Port:
        if (role == Qt::DisplayRole) return U(VenueUi::kPortId).arg(Q(room.port)).arg(room.id);
        if (role == SortRole) return Q(room.port) + QStringLiteral("#%1").arg(room.id, 3, 10, QLatin1Char('0'));
        break;
    case Status: {
        if (role == SortRole) return static_cast<int>(r.category);
        if (role == Qt::BackgroundRole) {
            const QColor colour = working || r.waiting ? kWorkingColour : CategoryColour(r.category);
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        if (role == Qt::ForegroundRole) return QBrush(Qt::black);
        QString word = working ? U(VenueUi::kWorking) : r.waiting ? U(VenueUi::kWaiting) : CategoryWord(r.category);
        if (!working && !r.waiting && !r.reason.empty()) word += U(VenueUi::kColon) + Q(r.reason).simplified();
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return word;
        break;
    }
    case Live:
        if (role == Qt::DisplayRole || role == SortRole) return Q(r.liveName);
        if (role == Qt::ToolTipRole) {
            QString tip = Q(r.deviceInfo);
            if (!r.lastSeen.empty())
                tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + U(VenueUi::kLastSeen) + Q(r.lastSeen);
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        break;
    case Drift:
        if (role == SortRole) return r.driftCount;
        if (role == Qt::DisplayRole) {
            if (r.driftCount >= 0) return QString::number(r.driftCount);
            return r.differsMark ? QStringLiteral("?") : QString();
        }
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::BackgroundRole && (r.driftCount > 0 || r.differsMark))
            return QBrush(CategoryColour(Category::Drift));
        if (role == Qt::ForegroundRole) return QBrush(Qt::black);
        if (role == Qt::ToolTipRole) {
            QStringList lines;
            if (r.differsMark) lines << U(VenueUi::kDiffersMark);
            const int shown = std::min<int>(kTooltipDifferences, static_cast<int>(r.differences.size()));
            for (int i = 0; i < shown; ++i) lines << DifferenceLine(r.differences[static_cast<std::size_t>(i)]);
            if (static_cast<int>(r.differences.size()) > shown)
                lines << U(VenueUi::kMoreDifferences).arg(static_cast<int>(r.differences.size()) - shown);
            return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
        }
        break;
    case Progress:
        if (role == ProgressRole || role == SortRole) return r.progress;
        if (role == Qt::DisplayRole) return working ? QStringLiteral("%1 %").arg(r.progress / 10) : QString();
        break;
    case Backup:
        if (role == Qt::DisplayRole || role == SortRole) return r.lastBackupShown;
        if (role == Qt::ToolTipRole && !r.lastBackup.empty()) return Q(r.lastBackup);
        break;
    case Result:
        if (!r.hasResult) break;
        if (role == Qt::DisplayRole || role == SortRole)
            return OperationWord(r.lastOperation) + U(VenueUi::kColon) + OutcomeWord(r.lastOutcome);
        if (role == Qt::ToolTipRole) {
            QString tip = Q(r.lastTime);
            if (!r.reason.empty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + Q(r.reason).simplified();
            return tip.isEmpty() ? QVariant() : QVariant(tip);
        }
        break;
    default: break;
    }
    return QVariant();
}

void CVenueRoomModel::ChangedRow(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

void CVenueRoomModel::SetBackup(Row& r, const std::string& folder) const {
    r.lastBackup = folder;
    // A run started from the venue's folder remembers the path from there.
    QFileInfo info(Q(folder));
    if (info.isRelative() && !info.exists()) info = QFileInfo(QDir(Q(m_venue.folder)), Q(folder));
    // The folder is rewritten by every backup of the room: its time is the backup's.
    r.lastBackupShown = folder.empty()  ? QString()
                        : info.exists() ? info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                        : info.fileName();
}

int CVenueRoomModel::RowOf(const std::string& room) const {
    const auto it = m_index.find(room);
    return it == m_index.end() ? -1 : it->second;
}

void CVenueRoomModel::SetMemory(const std::map<std::string, RoomMemory>& memory) {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        const auto it = memory.find(r.room->name);
        if (it == memory.end()) continue;
        const RoomMemory& m = it->second;
        r.lastSeen = m.lastSeen;
        SetBackup(r, m.lastBackup);
        r.differsMark = m.differs;
        // The remembered results carry no time: the most telling one stands for the room.
        for (const char* name : {"push", "undo", "backup", "drift", "status"}) {
            const auto result = m.lastResult.find(name);
            if (result == m.lastResult.end()) continue;
            bool opOk = false, outcomeOk = false;
            const VenueOperation op = OperationByName(name, &opOk);
            const RoomOutcome outcome = OutcomeByName(result->second, &outcomeOk);
            if (!opOk || !outcomeOk) continue;
            r.hasResult = true;
            r.lastOperation = op;
            r.lastOutcome = outcome;
            const auto reason = m.lastReason.find(name);
            r.reason = reason == m.lastReason.end() ? std::string() : reason->second;
            break;
        }
        const auto status = m.lastResult.find("status");
        const std::string seen = status == m.lastResult.end() ? std::string() : status->second;
        if (seen == RoomOutcomeName(RoomOutcome::Absent)) r.category = Category::Offline;
        else if (seen == RoomOutcomeName(RoomOutcome::Failed)) r.category = Category::Failed;
        else if (seen == RoomOutcomeName(RoomOutcome::Done)) r.category = Category::Ok;
        const auto drift = m.lastResult.find("drift");
        if (m.differs || (drift != m.lastResult.end() && drift->second == RoomOutcomeName(RoomOutcome::Differs)))
            if (r.category == Category::Ok || r.category == Category::Unknown) r.category = Category::Drift;
        ChangedRow(static_cast<int>(i));
    }
}

void CVenueRoomModel::MarkWaiting(const std::vector<std::string>& rooms) {
    for (const std::string& name : rooms) {
        const int row = RowOf(name);
        if (row < 0) continue;
        m_rows[static_cast<std::size_t>(row)].waiting = true;
        ChangedRow(row);
    }
}

void CVenueRoomModel::RoomStarted(const std::string& room) { RoomProgress(room, 0); }

void CVenueRoomModel::RoomProgress(const std::string& room, int permille) {
    const int row = RowOf(room);
    if (row < 0) return;
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.waiting = false;
    r.progress = std::clamp(permille, 0, 1000);
    ChangedRow(row);
}

void CVenueRoomModel::RoomFinished(const RoomResult& result) {
    const int row = RowOf(result.room);
    if (row < 0) return;
    Row& r = m_rows[static_cast<std::size_t>(row)];
    r.waiting = false;
    r.progress = -1;
    r.hasResult = true;
    r.lastOperation = result.operation;
    r.lastOutcome = result.outcome;
    r.lastTime = result.time;
    r.reason = result.reason;
    r.differsMark = result.differsFromReference;
    if (!result.lastSeen.empty()) r.lastSeen = result.lastSeen;
    const bool answered = result.outcome == RoomOutcome::Done || result.outcome == RoomOutcome::Differs;
    if (answered) {
        if (!result.deviceInfo.empty()) r.deviceInfo = result.deviceInfo;
        if (!result.liveName.empty() || result.operation == VenueOperation::Status) r.liveName = result.liveName;
    }
    if (!result.backup.empty() && answered) SetBackup(r, result.backup);
    // What is known of the room's difference from its reference: a drift compares, a verified
    // push leaves none, an undo puts back what was there before (not compared since).
    switch (result.operation) {
    case VenueOperation::Drift:
        if (answered) {
            r.differences = result.differences;
            r.driftCount = static_cast<int>(result.differences.size());
        }
        break;
    case VenueOperation::Push:
        if (answered || !result.differences.empty()) {
            r.differences = result.differences;
            r.driftCount = static_cast<int>(result.differences.size());
        }
        break;
    case VenueOperation::Undo:
        if (answered) {
            r.differences.clear();
            r.driftCount = -1;
        }
        break;
    default: break;
    }
    switch (result.outcome) {
    case RoomOutcome::Absent: r.category = Category::Offline; break;
    case RoomOutcome::Failed: r.category = Category::Failed; break;
    case RoomOutcome::Cancelled: r.category = Category::Cancelled; break;
    case RoomOutcome::Done:
    case RoomOutcome::Differs: r.category = r.driftCount > 0 || r.differsMark ? Category::Drift : Category::Ok; break;
    }
    ChangedRow(row);
}

void CVenueRoomModel::RunEnded() {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        if (!r.waiting && r.progress < 0) continue;
        r.waiting = false;
        r.progress = -1;
        ChangedRow(static_cast<int>(i));
    }
}

CVenueRoomModel::Counts CVenueRoomModel::CountsOf(const std::string* area) const {
    Counts c;
    for (const Row& r : m_rows) {
        if (area && r.room->area != *area) continue;
        switch (r.category) {
        case Category::Ok: ++c.ok; break;
        case Category::Drift: ++c.drift; break;
        case Category::Offline: ++c.offline; break;
        case Category::Failed: ++c.failed; break;
        case Category::Unknown:
        case Category::Cancelled: break;
        }
    }
    return c;
}

std::vector<std::string> CVenueRoomModel::Areas() const {
    std::vector<std::string> areas;
    for (const VenueRoom& room : m_venue.rooms)
        if (std::find(areas.begin(), areas.end(), room.area) == areas.end()) areas.push_back(room.area);
    return areas;
}

void CVenueRoomModel::Retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

CVenueRoomFilter::CVenueRoomFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(CVenueRoomModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setSortLocaleAware(true);
}

void CVenueRoomFilter::SetText(const QString& text) {
    m_text = text.trimmed();
    invalidateFilter();
}

bool CVenueRoomFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (m_text.isEmpty()) return true;
    for (int column : {CVenueRoomModel::Name, CVenueRoomModel::Area, CVenueRoomModel::Port}) {
        const QString text = sourceModel()->index(sourceRow, column, sourceParent).data(Qt::DisplayRole).toString();
        if (text.contains(m_text, Qt::CaseInsensitive)) return true;
    }
    return false;
}
