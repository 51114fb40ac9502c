#include "core/presets/SafeFile.h"

#include "core/presets/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int CREATE_ATTEMPTS = 16;

bool Fail(std::string* reason, const std::string& path, const std::string& why) {
    if (reason) *reason = path + ": " + why;
    return false;
}

[[maybe_unused]] bool FailErrno(std::string* reason, const std::string& path, int error) {
    return Fail(reason, path, std::generic_category().message(error ? error : EIO));
}

std::string RandomPart() {
    static std::mt19937_64 random{std::random_device{}()};
    char part[20];
    std::snprintf(part, sizeof part, "%08llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    return part;
}

// The reason a file that is there is refused by its type.
std::string TypeText(PathKind kind) {
    switch (kind) {
    case PathKind::Link: return "a symbolic link, which is not followed here";
    case PathKind::Folder: return "a folder, not a file";
    case PathKind::Other: return "not a regular file (a FIFO, device or socket), not opened";
    case PathKind::Missing:
    case PathKind::Regular: break;
    }
    return "no such file";
}

} // namespace

#ifdef _WIN32
// The Windows implementation, for the Windows port to build and test: handles opened with
// FILE_FLAG_OPEN_REPARSE_POINT see a link (reparse point) instead of its destination, and only a
// disk file (FILE_TYPE_DISK) is read.

namespace {
// Paths travel as UTF-8 through the program.
std::wstring Wide(const std::string& path) { return PathFromUtf8(path).wstring(); }

std::string WinError(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

PathKind KindOfAttributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::Regular;
}
} // namespace

PathKind PathKindOf(const std::string& path) { return KindOfAttributes(GetFileAttributesW(Wide(path).c_str())); }

FileRead ReadFileHead(const std::string& path, std::size_t limit, Follow follow, std::vector<std::uint8_t>* bytes,
                      std::uintmax_t* fileSize, std::string* reason) {
    // A folder does not open as a file at all ("access denied"): refused by its type first.
    const PathKind seen = PathKindOf(path);
    if (seen == PathKind::Folder || (seen == PathKind::Link && follow == Follow::NoLinks)) {
        Fail(reason, path, TypeText(seen));
        return seen == PathKind::Link ? FileRead::Link : FileRead::NotRegular;
    }
    const DWORD flags = follow == Follow::NoLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           flags | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        Fail(reason, path, WinError(error));
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing
                                                                              : FileRead::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    const PathKind kind = known ? KindOfAttributes(info.dwFileAttributes) : PathKind::Other;
    if (GetFileType(h) != FILE_TYPE_DISK || kind != PathKind::Regular) {
        CloseHandle(h);
        Fail(reason, path, TypeText(kind == PathKind::Regular ? PathKind::Other : kind));
        return kind == PathKind::Link ? FileRead::Link : FileRead::NotRegular;
    }
    const std::uintmax_t size = (std::uintmax_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
    std::size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 20));
        if (!ReadFile(h, data.data() + done, want, &got, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(h);
            Fail(reason, path, WinError(error));
            return FileRead::Unreadable;
        }
        if (got == 0) break;
        done += got;
    }
    CloseHandle(h);
    data.resize(done);
    *bytes = std::move(data);
    if (fileSize) *fileSize = size;
    return FileRead::Ok;
}

bool WriteNewFileSynced(const std::string& path, std::span<const std::uint8_t> bytes, std::string* reason) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(reason, path, WinError(GetLastError()));
    std::size_t done = 0;
    DWORD error = 0;
    while (done < bytes.size() && error == 0) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(h, bytes.data() + done, want, &put, nullptr) || put == 0) error = GetLastError();
        done += put;
    }
    if (error == 0 && !FlushFileBuffers(h)) error = GetLastError();
    if (!CloseHandle(h) && error == 0) error = GetLastError();
    if (error == 0) return true;
    DeleteFileW(Wide(path).c_str());
    return Fail(reason, path, WinError(error));
}

bool SyncStream(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

// Folder entries are journaled by NTFS; there is no handle to flush them through.
bool SyncFolder(const std::string&, std::string*) { return true; }

bool SwapInFolder(const std::string& fresh, const std::string& target, std::string* old, std::string* reason) {
    old->clear();
    const PathKind kind = PathKindOf(target);
    // A file there would be moved aside and handed back for removal: refused, as on POSIX.
    if (kind == PathKind::Link || kind == PathKind::Regular || kind == PathKind::Other)
        return Fail(reason, target, kind == PathKind::Link ? TypeText(kind) : "not a folder");
    if (kind != PathKind::Missing) {
        const std::string aside = target + ".old-" + RandomPart();
        if (!MoveFileExW(Wide(target).c_str(), Wide(aside).c_str(), 0))
            return Fail(reason, target, WinError(GetLastError()));
        *old = aside;
    }
    if (MoveFileExW(Wide(fresh).c_str(), Wide(target).c_str(), 0)) return true;
    const DWORD error = GetLastError();
    if (!old->empty() && MoveFileExW(Wide(*old).c_str(), Wide(target).c_str(), 0)) old->clear();
    return Fail(reason, target, WinError(error));
}

bool RenameOverNoLink(const std::string& from, const std::string& to, std::string* reason) {
    const PathKind kind = PathKindOf(to);
    if (kind == PathKind::Link || kind == PathKind::Folder || kind == PathKind::Other)
        return Fail(reason, to, TypeText(kind));
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    return Fail(reason, to, WinError(GetLastError()));
}

void ReportFileSizeLimitAsError() {}

#else // POSIX

namespace {
PathKind KindOfMode(mode_t mode) {
    if (S_ISLNK(mode)) return PathKind::Link;
    if (S_ISDIR(mode)) return PathKind::Folder;
    if (S_ISREG(mode)) return PathKind::Regular;
    return PathKind::Other;
}

// close() retried on nothing: after EINTR the descriptor is gone on Linux.
int CloseChecked(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }
} // namespace

PathKind PathKindOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
    return KindOfMode(st.st_mode);
}

FileRead ReadFileHead(const std::string& path, std::size_t limit, Follow follow, std::vector<std::uint8_t>* bytes,
                      std::uintmax_t* fileSize, std::string* reason) {
    // The type is checked before the open: opening a device or a FIFO may block or act on it.
    struct stat st {};
    const int looked = follow == Follow::NoLinks ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (looked != 0) {
        const int error = errno;
        FailErrno(reason, path, error);
        return error == ENOENT || error == ENOTDIR ? FileRead::Missing : FileRead::Unreadable;
    }
    if (KindOfMode(st.st_mode) != PathKind::Regular) {
        Fail(reason, path, TypeText(KindOfMode(st.st_mode)));
        return S_ISLNK(st.st_mode) ? FileRead::Link : FileRead::NotRegular;
    }
    // O_NONBLOCK: should the name have been swapped for a FIFO since, the open still returns.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow == Follow::NoLinks ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            Fail(reason, path, TypeText(PathKind::Link));
            return FileRead::Link;
        }
        FailErrno(reason, path, error);
        return error == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        Fail(reason, path, TypeText(PathKind::Other));
        return FileRead::NotRegular;
    }
    const auto size = static_cast<std::uintmax_t>(opened.st_size);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit)));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            FailErrno(reason, path, error);
            return FileRead::Unreadable;
        }
        if (n == 0) break; // shorter than fstat said: it shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(done);
    *bytes = std::move(data);
    if (fileSize) *fileSize = size;
    return FileRead::Ok;
}

bool WriteNewFileSynced(const std::string& path, std::span<const std::uint8_t> bytes, std::string* reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return FailErrno(reason, path, errno);
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : ENOSPC;
        else done += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (const int closed = CloseChecked(fd); error == 0) error = closed;
    if (error == 0) return true;
    ::unlink(path.c_str());
    return FailErrno(reason, path, error);
}

bool SyncStream(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0; }

bool SyncFolder(const std::string& folder, std::string* reason) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailErrno(reason, folder, errno);
    int error = ::fsync(fd) == 0 ? 0 : errno;
    // A file system that cannot sync a folder (EINVAL) keeps its entries by other means.
    if (error == EINVAL) error = 0;
    ::close(fd);
    return error == 0 || FailErrno(reason, folder, error);
}

bool SwapInFolder(const std::string& fresh, const std::string& target, std::string* old, std::string* reason) {
    old->clear();
    const PathKind kind = PathKindOf(target);
    if (kind == PathKind::Link || kind == PathKind::Regular || kind == PathKind::Other)
        return Fail(reason, target, kind == PathKind::Link ? TypeText(kind) : "not a folder");
    if (kind == PathKind::Missing) {
        if (::rename(fresh.c_str(), target.c_str()) == 0) return true;
        return FailErrno(reason, target, errno);
    }
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    // One step: at no moment is the target missing or half old and half new.
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        *old = fresh;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return FailErrno(reason, target, errno);
#endif
    const std::string aside = target + ".old-" + RandomPart();
    if (::rename(target.c_str(), aside.c_str()) != 0) return FailErrno(reason, target, errno);
    if (::rename(fresh.c_str(), target.c_str()) == 0) {
        *old = aside;
        return true;
    }
    const int error = errno;
    if (::rename(aside.c_str(), target.c_str()) != 0) *old = aside;
    return FailErrno(reason, target, error);
}

bool RenameOverNoLink(const std::string& from, const std::string& to, std::string* reason) {
    const PathKind kind = PathKindOf(to);
    if (kind == PathKind::Link || kind == PathKind::Folder || kind == PathKind::Other)
        return Fail(reason, to, TypeText(kind));
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    return FailErrno(reason, to, errno);
}

void ReportFileSizeLimitAsError() { std::signal(SIGXFSZ, SIG_IGN); }

#endif

bool MakeUniqueFolder(const std::string& parent, const std::string& prefix, std::string* made, std::string* reason) {
    std::error_code ec;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        const fs::path candidate = PathFromUtf8(parent) / PathFromUtf8(prefix + RandomPart());
        // create_directory reports false for a name that exists, so no folder is ever shared.
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            *made = Utf8FromPath(candidate);
            return true;
        }
        if (ec) break;
    }
    return Fail(reason, parent, ec ? ec.message() : "no new folder can be made there");
}

CScratchFolder::CScratchFolder() {
    std::error_code ec;
    MakeUniqueFolder(Utf8FromPath(fs::temp_directory_path(ec)), "ktvctl-", &m_path);
}

CScratchFolder::~CScratchFolder() {
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(PathFromUtf8(m_path), ec);
}

std::string CScratchFolder::File(const std::string& name) const {
    return Utf8FromPath(PathFromUtf8(m_path) / PathFromUtf8(name));
}
