#include "venue_qt/VenueLock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/model/Language.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"
#include "core/venue/VenueFile.h"
#include "platform/Platform.h"
#include "serial/StopSignals.h"

namespace fs = std::filesystem;

namespace {

constexpr int POLL_MS = 100;
// A lock file is written right after it is made; one that still holds no process ID after this
// long was left by a run that died in between.
constexpr int UNWRITTEN_STALE_MS = 2000;
constexpr std::size_t LOCK_MAX_BYTES = 256;

struct LockText {
    bool read = false; // a regular file was there and could be read
    std::string bytes;
    long pid = 0; // 0: no process ID in it
    std::string command;
};

LockText ReadLock(const std::string& path) {
    LockText t;
    std::vector<std::uint8_t> bytes;
    std::uintmax_t size = 0;
    if (ReadFileHead(path, LOCK_MAX_BYTES, Follow::NoLinks, &bytes, &size) != FileRead::Ok) return t;
    t.read = true;
    t.bytes.assign(bytes.begin(), bytes.end());
    const std::size_t nl = t.bytes.find('\n');
    if (nl == std::string::npos || nl == 0 || nl > 18) return t;
    long pid = 0;
    for (std::size_t i = 0; i < nl; ++i) {
        if (t.bytes[i] < '0' || t.bytes[i] > '9') return t;
        pid = pid * 10 + (t.bytes[i] - '0');
    }
    t.pid = pid;
    const std::size_t end = t.bytes.find('\n', nl + 1);
    t.command = t.bytes.substr(nl + 1, end == std::string::npos ? std::string::npos : end - nl - 1);
    return t;
}

std::string KindText(PathKind kind) {
    switch (kind) {
    case PathKind::Link: return Tr("符号链接", "a symbolic link");
    case PathKind::Folder: return Tr("文件夹", "a folder");
    default: return Tr("既非普通文件也非文件夹的对象", "neither a file nor a folder");
    }
}

} // namespace

CVenueLock::CVenueLock(const std::string& dir) : m_path(Utf8FromPath(PathFromUtf8(dir) / VENUE_LOCK_NAME)) {}

LockTake CVenueLock::Take(int waitMs, const std::string& command, long* holder, std::string* holderCommand,
                          std::string* reason, const std::function<void(const std::string&)>& waiting) {
    if (m_bHeld) return LockTake::Taken;
    const std::string mine = std::to_string(CurrentProcessId()) + "\n" + command + "\n";
    const auto start = std::chrono::steady_clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    bool told = false;
    int vanished = 0;
    std::string unwritten;                          // the bytes of a lock file without a process ID
    std::chrono::steady_clock::time_point seenAt{}; // since when they have been there
    for (;;) {
        if (CStopSignals::Caught() != 0) return LockTake::Stopped;
        std::string why;
        // Made exclusively, never through a link: of two runs only one can make it.
        if (WriteNewFileSynced(m_path, {reinterpret_cast<const std::uint8_t*>(mine.data()), mine.size()}, &why)) {
            m_bHeld = true;
            return LockTake::Taken;
        }
        const PathKind kind = PathKindOf(m_path);
        if (kind == PathKind::Missing) {
            // Released between the two looks; anything else (no permission, a full disk) stays.
            if (++vanished < 20) continue;
            *reason = why;
            return LockTake::Unwritable;
        }
        if (kind != PathKind::Regular) {
            *reason =
                m_path + Tr(" 处是", ": ") + KindText(kind) +
                Tr("，而非锁文件；已拒绝（请移走它）", " stands where the lock file goes; refused (move it away)");
            return LockTake::Refused;
        }
        const LockText lock = ReadLock(m_path);
        bool stale = false;
        if (lock.read && lock.pid == 0) {
            if (lock.bytes != unwritten || seenAt == std::chrono::steady_clock::time_point{}) {
                unwritten = lock.bytes;
                seenAt = std::chrono::steady_clock::now();
            }
            stale = std::chrono::steady_clock::now() - seenAt > std::chrono::milliseconds(UNWRITTEN_STALE_MS);
        } else if (lock.read) {
            // A process ID that is this process's own was left by an earlier process of that ID.
            stale = lock.pid == CurrentProcessId() || !ProcessIsRunning(lock.pid);
        }
        if (stale) {
            // Moved aside under a name of this process's own, then checked: if another run took the
            // stale lock over and made its own in between, that one is put back.
            const std::string aside = m_path + ".stale-" + std::to_string(CurrentProcessId());
            std::error_code ec;
            fs::rename(PathFromUtf8(m_path), PathFromUtf8(aside), ec);
            if (!ec) {
                if (ReadLock(aside).bytes != lock.bytes)
                    fs::create_hard_link(PathFromUtf8(aside), PathFromUtf8(m_path), ec);
                fs::remove(PathFromUtf8(aside), ec);
            }
            unwritten.clear();
            seenAt = {};
            continue;
        }
        if (elapsedMs() >= waitMs) {
            *holder = lock.pid;
            *holderCommand = lock.command;
            return LockTake::Held;
        }
        if (!told && lock.pid != 0) {
            told = true;
            if (waiting)
                waiting(Tr("进程 ", "waiting for process ") + std::to_string(lock.pid) +
                        (lock.command.empty() ? std::string() : " (" + ShownVenueText(lock.command) + ")") +
                        Tr(" 正在写入该文件夹，等待中（", ", which is writing to the folder (") + m_path +
                        Tr("）", ")"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}

void CVenueLock::Release() {
    if (!m_bHeld) return;
    m_bHeld = false;
    // Only a lock that still names this process is removed: a run that wrongly took it over
    // keeps its own.
    if (ReadLock(m_path).pid != CurrentProcessId()) return;
    std::error_code ec;
    fs::remove(PathFromUtf8(m_path), ec);
}
