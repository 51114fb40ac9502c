#include "core/presets/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/presets/Utf8Path.h"

namespace fs = std::filesystem;

namespace {
// Far more than any sane chain of links; a loop of links ends here.
constexpr int MAX_LINK_DEPTH = 40;
constexpr int CREATE_ATTEMPTS = 16;
constexpr std::size_t NAME_KEPT = 64;

bool Fail(std::string* reason, const std::string& path, const std::string& why) {
    if (reason) *reason = path + ": " + why;
    return false;
}

bool FailErrno(std::string* reason, const std::string& path, int error) {
    return Fail(reason, path, std::generic_category().message(error));
}

// The first NAME_KEPT bytes of a UTF-8 name, never ending inside a character.
std::string KeptPart(const std::string& name) {
    std::size_t end = std::min(name.size(), NAME_KEPT);
    while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// The two places where the system shows through: opening a file by its UTF-8 name, and putting a
// finished file in place of another.
// Modes "r+b" (update) and "wbx" (new file only, never an existing one).
std::FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    // The narrow fopen would take the name in the ANSI code page, and the C runtime knows no "x".
    if (std::string(mode) == "wbx") {
        const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) return nullptr;
        std::FILE* f = ::_fdopen(fd, "wb");
        if (!f) ::_close(fd);
        return f;
    }
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

bool MoveOver(const fs::path& temp, const fs::path& target, std::string* reason, const std::string& shown) {
#ifdef _WIN32
    // Replaces the target in one step, as rename() does on Linux; a read-only target refuses it.
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    return Fail(reason, shown, std::system_category().message(static_cast<int>(::GetLastError())));
#else
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (fs::exists(old)) {
        // Only a privileged user can hand a file to another owner; anyone else keeps their own.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && ::chown(temp.c_str(), st.st_uid, st.st_gid) != 0 &&
            ::chown(temp.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither: the file stays the saving user's, as a newly made one would.
        }
    }
    fs::rename(temp, target, ec);
    if (ec) return Fail(reason, shown, ec.message());
    return true;
#endif
}
} // namespace

std::string ReplaceTargetOf(const std::string& path) {
    fs::path p = PathFromUtf8(path);
    std::error_code ec;
    for (int depth = 0; depth < MAX_LINK_DEPTH && fs::is_symlink(fs::symlink_status(p, ec)); ++depth) {
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) break;
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return Utf8FromPath(p);
}

bool CanReplace(const std::string& target, std::string* reason) {
    std::error_code ec;
    const fs::path file = PathFromUtf8(target);
    const fs::file_status status = fs::symlink_status(file, ec);
    if (!fs::exists(status)) return true;
    // A plain write could not put a file in the place of a folder, nor of a FIFO or a device
    // (whose writes go elsewhere): those stay as they are.
    if (fs::is_directory(status)) return Fail(reason, target, "a folder, not a file");
    if (!fs::is_regular_file(status))
        return Fail(reason, target, "not a regular file (a FIFO, device or socket), not written");
    // Opened for update: neither created nor truncated, so the test itself changes nothing.
    errno = 0;
    std::FILE* f = OpenFile(file, "r+b");
    if (!f) return FailErrno(reason, target, errno ? errno : EACCES);
    std::fclose(f);
    return true;
}

bool CreateFileBeside(const std::string& target, const std::string& suffix, std::string* created, std::FILE** file,
                      std::string* reason) {
    const fs::path t = PathFromUtf8(target);
    const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
    std::random_device seed;
    std::mt19937_64 random(seed());
    int error = EEXIST;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        char part[24];
        std::snprintf(part, sizeof part, ".%08llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
        // A short stem keeps the name within the file system's limit whatever the target is called.
        const std::string name = Utf8FromPath(t.filename());
        const fs::path candidate = dir / PathFromUtf8("." + KeptPart(name) + part + suffix);
        errno = 0;
        // "x": never reuse or clobber a file that happens to carry the name.
        if (std::FILE* f = OpenFile(candidate, "wbx")) {
            *created = Utf8FromPath(candidate);
            *file = f;
            return true;
        }
        error = errno ? errno : EACCES;
        if (error != EEXIST) break;
    }
    return FailErrno(reason, target, error);
}

bool ReplaceWith(const std::string& temp, const std::string& target, std::string* reason) {
    const fs::path from = PathFromUtf8(temp), to = PathFromUtf8(target);
    std::error_code ec;
    const fs::file_status old = fs::status(to, ec);
    if (fs::exists(old)) {
        fs::permissions(from, old.permissions() & fs::perms::mask, fs::perm_options::replace, ec);
        if (ec) return Fail(reason, target, ec.message());
    }
    return MoveOver(from, to, reason, target);
}

std::FILE* OpenUtf8File(const std::string& path, const char* mode) { return OpenFile(PathFromUtf8(path), mode); }
