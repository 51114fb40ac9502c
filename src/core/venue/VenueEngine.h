// The venue engine: status, drift, backup, push and undo over the rooms of a venue, rooms on one
// line one after another, lines at the same time (at most `parallel` lines at once). Standard
// library only; processors are reached through CVenueLine (VenueLine.h).
//
// Threads. Run() blocks its caller until every selected room has a result. It starts one worker
// thread per line being served; the observer is called from those workers (and from the caller's
// thread for rooms refused before any work), so an observer that drives a window must hand the
// calls over to the window's thread (e.g. a queued signal) and return at once. Calls for one room
// come in order: RoomStarted, RoomProgress..., RoomFinished.
//
// Cancel. Setting the cancel flag (from any thread, e.g. a signal handler's watcher or a window's
// button) makes each line finish the frame in flight and stop; a room under way and every room
// not yet started is reported Cancelled. A push is cancelled before its send starts when its
// pre-push backup is not complete, so no room is written without a backup to undo it with.
//
// Files beside the venue file (VenueStatePath, VenueLogPath): the state file (each room's last
// result per operation, the pre-push backup of its last push, and "differs" after a failed push),
// rewritten whole and atomically after each room; and the event log, one JSON object a line
// ({"time","venue","room","operation","result","reason"}), each line appended by one write while
// the run holds the venue lock. The caller takes the venue lock (one run per venue at a time)
// before Run and releases it after.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/venue/VenueFile.h"
#include "core/venue/VenueLine.h"

enum class VenueOperation { Status, Drift, Backup, Push, Undo };
// "status", "drift", "backup", "push", "undo" (the command's words and the log's).
const char* VenueOperationName(VenueOperation op);

enum class RoomOutcome {
    Done,      // the operation succeeded (drift: no difference)
    Differs,   // drift found differences
    Absent,    // the processor did not answer
    Failed,    // see the reason
    Cancelled, // the run was cancelled before or while the room was served
};
// "done", "differs", "absent", "failed", "cancelled".
const char* RoomOutcomeName(RoomOutcome outcome);

// One differing value, named as the parameter report names it.
struct VenueDifference {
    std::string record;    // "live", "program 3", "effect 12"
    std::string channel;   // "MIC", "EFFECT", ...; empty for a program name
    std::string parameter; // the report row's name
    std::string reference, room;
};

struct RoomResult {
    std::string room; // the room's name
    VenueOperation operation = VenueOperation::Status;
    RoomOutcome outcome = RoomOutcome::Done;
    std::string reason;                       // why, for Failed, Absent, Cancelled (in the current language)
    std::string time;                         // when the room's work ended (UTC, ISO 8601)
    std::string deviceInfo;                   // what the processor told about itself (status and every read)
    std::string liveName;                     // the live program's name (PrintableName)
    std::string health;                       // the line's health after the room's session
    std::string lastSeen;                     // when the processor last answered (from the state file when absent)
    std::vector<VenueDifference> differences; // drift; push: what the read-back found different
    std::string backup;                       // backup and push: the backup's folder
    bool differsFromReference = false;        // the room's mark: set by a failed push until a push succeeds
};

// Calls from worker threads; see the top of this file.
class CVenueObserver {
public:
    virtual ~CVenueObserver() = default;
    virtual void RoomStarted(const VenueRoom& /*room*/, VenueOperation /*op*/) {}
    virtual void RoomProgress(const VenueRoom& /*room*/, int /*permille*/) {}
    virtual void RoomFinished(const RoomResult& /*result*/) {}
    // A line of the event log as written (without its newline), or a note about the run.
    virtual void LogLine(const std::string& /*line*/) {}
};

struct VenueRunOptions {
    VenueOperation operation = VenueOperation::Status;
    std::vector<std::string> rooms; // by name; empty: every room (of the area, when given)
    std::string area;               // only the rooms of this area
    int parallel = 8;               // lines served at once, 1..64
    bool retryFailed = false;       // only the selected rooms whose last result of this operation
                                    // was failed, absent or cancelled
};

// A room's remembered state, from the state file.
struct RoomMemory {
    std::map<std::string, std::string> lastResult; // operation name -> outcome name
    std::map<std::string, std::string> lastReason; // operation name -> reason
    std::string lastSeen;
    std::string lastBackup;     // the folder of the last backup (any operation's)
    std::string lastBackupTime; // when it was taken (UTC, ISO 8601)
    std::string prePushBackup;  // the folder of the backup taken before the last push
    bool differs = false;       // a push failed or was cancelled after its send began
};

class CVenueEngine {
public:
    // The venue must stay alive while the engine does. The factory makes one line per line key.
    CVenueEngine(const Venue& venue, VenueLineFactory makeLine);
    ~CVenueEngine();
    CVenueEngine(const CVenueEngine&) = delete;
    CVenueEngine& operator=(const CVenueEngine&) = delete;

    // The rooms the options select, in venue order; false with `error` set when a room named
    // does not exist, the area has no room, or (retry) nothing failed last time. Nothing is sent.
    bool Select(const VenueRunOptions& options, std::vector<const VenueRoom*>* rooms, std::string* error) const;

    // Runs the operation on the selected rooms and returns one result per room, in venue order.
    // Reference files and backups are checked before the room's line is used; a room that fails a
    // check fails alone. `error` is set (and nothing is run) when the selection is refused or the
    // state file cannot be read.
    bool Run(const VenueRunOptions& options, CVenueObserver* observer, const std::atomic<bool>& cancel,
             std::vector<RoomResult>* results, std::string* error);

    // The state file's contents as last read or written (rooms by name).
    std::map<std::string, RoomMemory> Memory() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
