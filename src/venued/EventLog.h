// The venue's event log as the service writes it: one JSON line per request and per change, with
// the client it came from, appended to the same file the venue's runs write their results to. A
// log that grows past a limit is moved aside to "<file>.1" (replacing the one before), so a
// flood cannot fill the disk; a log that cannot be written is said once on stderr and the service
// goes on.
#pragma once

#include <cstddef>
#include <string>

class CEventLog {
public:
    CEventLog(std::string path, std::string venue, std::size_t limitBytes = 32u << 20);
    ~CEventLog();
    CEventLog(const CEventLog&) = delete;
    CEventLog& operator=(const CEventLog&) = delete;

    // Fields: the client, what was asked, its result ("ok", "refused", "failed", "change",
    // "online", "offline", "connected", "closed"), and the room, path, value and reason when
    // there are any.
    void Write(const std::string& client, const std::string& request, const std::string& result,
               const std::string& room = {}, const std::string& path = {}, const std::string& value = {},
               const std::string& reason = {});
    const std::string& Path() const { return m_path; }
    std::size_t Failures() const { return m_failures; }

private:
    bool Open();
    void Rotate();

    std::string m_path, m_venue;
    std::size_t m_limit;
    int m_fd = -1;
    std::size_t m_size = 0;
    std::size_t m_failures = 0;
};
