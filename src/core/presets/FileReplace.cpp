#include "presets/FileReplace.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#if __has_include(<unistd.h>)
#include <sys/stat.h>
#include <unistd.h>
#define KTV_HAS_CHOWN 1
#endif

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
} // namespace

std::string ReplaceTargetOf(const std::string& path) {
    fs::path p(path);
    std::error_code ec;
    for (int depth = 0; depth < MAX_LINK_DEPTH && fs::is_symlink(fs::symlink_status(p, ec)); ++depth) {
        const fs::path link = fs::read_symlink(p, ec);
        if (ec) break;
        p = link.is_absolute() ? link : p.parent_path() / link;
    }
    return p.string();
}

bool CanReplace(const std::string& target, std::string* reason) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status)) return true;
    // Opened for update: neither created nor truncated, so the test itself changes nothing.
    errno = 0;
    std::FILE* f = std::fopen(target.c_str(), "r+b");
    if (!f) return FailErrno(reason, target, errno ? errno : EACCES);
    std::fclose(f);
    return true;
}

bool CreateFileBeside(const std::string& target, const std::string& suffix, std::string* created, std::FILE** file,
                      std::string* reason) {
    const fs::path t(target);
    const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
    std::random_device seed;
    std::mt19937_64 random(seed());
    int error = EEXIST;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        char part[24];
        std::snprintf(part, sizeof part, ".%08llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
        // A short stem keeps the name within the file system's limit whatever the target is called.
        const fs::path candidate = dir / ("." + t.filename().string().substr(0, NAME_KEPT) + part + suffix);
        errno = 0;
        // "x": never reuse or clobber a file that happens to carry the name.
        if (std::FILE* f = std::fopen(candidate.c_str(), "wbx")) {
            *created = candidate.string();
            *file = f;
            return true;
        }
        error = errno ? errno : EACCES;
        if (error != EEXIST) break;
    }
    return FailErrno(reason, target, error);
}

bool ReplaceWith(const std::string& temp, const std::string& target, std::string* reason) {
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    if (fs::exists(old)) {
#ifdef KTV_HAS_CHOWN
        // Only a privileged user can hand a file to another owner; anyone else keeps their own.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && ::chown(temp.c_str(), st.st_uid, st.st_gid) != 0 &&
            ::chown(temp.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither: the file stays the saving user's, as a newly made one would.
        }
#endif
        fs::permissions(temp, old.permissions() & fs::perms::mask, fs::perm_options::replace, ec);
        if (ec) return Fail(reason, target, ec.message());
    }
    fs::rename(temp, target, ec);
    if (ec) return Fail(reason, target, ec.message());
    return true;
}
