// One writer at a time in a venue folder. Two runs of backup --all (two buses) or a backup and a
// restore --all may share a folder; each change to it (a processor's folder swapped in with the
// manifest naming it, the manifest's final update, a restore's check of everything) happens under
// D/.venue.lock, a file made exclusively that holds the owner's process ID. A lock whose process
// has gone is taken over; one held by a running process is waited for, for a bounded time.
#pragma once

#include <functional>
#include <string>

constexpr const char* VENUE_LOCK_NAME = ".venue.lock";
// How long a run waits for another's hold; holds last as long as a few synced writes.
constexpr int VENUE_LOCK_WAIT_MS = 30000;

enum class LockTake {
    Taken,
    Held,       // another running process held it for the whole wait: *holder is its process ID
    Refused,    // something other than a lock file stands at its place: *reason
    Unwritable, // no file can be made in the folder (read-only media, no permission): *reason
    Stopped,    // a stop signal came while waiting
};

class CVenueLock {
public:
    explicit CVenueLock(const std::string& dir);
    ~CVenueLock() { Release(); }
    CVenueLock(const CVenueLock&) = delete;
    CVenueLock& operator=(const CVenueLock&) = delete;

    // `command` goes into the lock file after the process ID, for the message of a run that waits.
    // `waiting` (when given) is told once, when the wait for another process begins.
    LockTake Take(int waitMs, const std::string& command, long* holder, std::string* holderCommand, std::string* reason,
                  const std::function<void(const std::string&)>& waiting = {});
    // Removes the lock file if it is still this process's.
    void Release();
    bool Held() const { return m_bHeld; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_bHeld = false;
};
