#include "venued/EventLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

CEventLog::CEventLog(std::string path, std::string venue, std::size_t limitBytes)
    : m_path(std::move(path)), m_venue(std::move(venue)), m_limit(limitBytes) {}

CEventLog::~CEventLog() {
    if (m_fd >= 0) ::close(m_fd);
}

bool CEventLog::Open() {
    if (m_fd >= 0) return true;
    // No link followed and nothing but a regular file written: a planted link or FIFO is refused.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        if (m_failures++ == 0)
            std::fprintf(stderr, "ktv-venued: %s: the event log cannot be written (%s)\n", m_path.c_str(),
                         fd < 0 ? std::strerror(errno) : "not a regular file");
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::size_t>(st.st_size);
    return true;
}

void CEventLog::Rotate() {
    ::close(m_fd);
    m_fd = -1;
    const std::string aside = m_path + ".1";
    struct stat st {};
    // Only a regular file of ours is moved; anything else in the way stays and the log goes on.
    if (::lstat(aside.c_str(), &st) != 0 || S_ISREG(st.st_mode)) std::rename(m_path.c_str(), aside.c_str());
}

void CEventLog::Write(const std::string& client, const std::string& request, const std::string& result,
                      const std::string& room, const std::string& path, const std::string& value,
                      const std::string& reason) {
    if (!Open()) return;
    nlohmann::ordered_json line = {{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()},
                                   {"venue", m_venue},
                                   {"client", client},
                                   {"request", request},
                                   {"result", result}};
    if (!room.empty()) line["room"] = room;
    if (!path.empty()) line["path"] = path;
    if (!value.empty()) line["value"] = value;
    if (!reason.empty()) line["reason"] = reason;
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    // One write per line: appended whole, never mixed with another writer's line.
    const ssize_t n = ::write(m_fd, text.data(), text.size());
    if (n != static_cast<ssize_t>(text.size())) {
        // No half line left behind for a reader of the log to trip over.
        if (n > 0 && ::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) m_size += static_cast<std::size_t>(n);
        if (m_failures++ == 0)
            std::fprintf(stderr, "ktv-venued: %s: writing the event log failed (%s)\n", m_path.c_str(),
                         n < 0 ? std::strerror(errno) : "a short write; the disk may be full");
        return;
    }
    m_size += text.size();
    if (m_size > m_limit) Rotate();
}
