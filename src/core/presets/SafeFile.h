// The file system primitives that files must not be lost through: opening without following a
// symbolic link, refusing anything but a regular file before a read could block on it, reading a
// bounded number of bytes, writing with every error checked and the bytes synced to the disk,
// and swapping a finished folder in for an old one. The rest of the code stays free of system
// calls; this file holds the POSIX implementation and the Windows one.
//
// Every failure fills `reason` (when given) with "<path>: <why>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

enum class FileRead {
    Ok,
    Missing,    // no such file
    Link,       // a symbolic link where none is followed
    NotRegular, // a folder, a FIFO, a device, a socket: refused by its type, never opened for reading
    Unreadable, // no permission, or reading failed
};

enum class Follow { Links, NoLinks };

// What stands at `path`, looked at without following a final symbolic link.
enum class PathKind { Missing, Link, Regular, Folder, Other };
PathKind PathKindOf(const std::string& path);

// Reads at most `limit` bytes from the start of a regular file into *bytes and its size on disk
// into *fileSize. The open never blocks (a FIFO without a writer is refused by its type) and with
// Follow::NoLinks a symbolic link at `path` itself is refused.
FileRead ReadFileHead(const std::string& path, std::size_t limit, Follow follow, std::vector<std::uint8_t>* bytes,
                      std::uintmax_t* fileSize, std::string* reason = nullptr);

// Creates `path` (which must not exist; a link there is not followed), writes all of `bytes`,
// flushes them to the disk and closes, checking each step. On failure the file is removed.
bool WriteNewFileSynced(const std::string& path, std::span<const std::uint8_t> bytes, std::string* reason = nullptr);

// Flushes an open stream and its file to the disk; false when either fails.
bool SyncStream(std::FILE* file);

// Makes the entries of a folder (a rename or a new file in it) durable.
bool SyncFolder(const std::string& folder, std::string* reason = nullptr);

// Creates a new folder of a unique name ("<prefix>" + a random part) inside `parent`, readable
// only by its owner.
bool MakeUniqueFolder(const std::string& parent, const std::string& prefix, std::string* made,
                      std::string* reason = nullptr);

// A folder of its own under the system's temporary folder for the files a command makes on the
// way, removed with everything in it.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    bool Ok() const { return !m_path.empty(); }
    std::string File(const std::string& name) const;

private:
    std::string m_path;
};

// Puts the folder `fresh` in the place of `target` in one step where the system can swap two
// names (else in two renames, undone on failure). Afterwards `*old` names where the previous
// target now is (empty when there was none), for the caller to remove. A symbolic link at
// `target` is refused.
bool SwapInFolder(const std::string& fresh, const std::string& target, std::string* old, std::string* reason = nullptr);

// Renames the file `from` over `to` in the same folder; a symbolic link at `to` is refused rather
// than replaced or followed.
bool RenameOverNoLink(const std::string& from, const std::string& to, std::string* reason = nullptr);

// Lets a write beyond the process's file size limit fail with an error instead of killing the
// process, so that a full disk or a quota is reported like any other write failure.
void ReportFileSizeLimitAsError();
