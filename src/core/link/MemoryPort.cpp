#include "core/link/MemoryPort.h"

#include <algorithm>
#include <cstring>

int CMemoryPort::Open(const std::string& name) {
    if (m_bOpen) return PORT_ERROR_ALREADY_INITIALIZED;
    if (m_nOpenError != 0) return m_nOpenError;
    m_bOpen = true;
    m_name = name;
    m_input.clear();
    RearmFatalError();
    return PORT_OK;
}

void CMemoryPort::Close() {
    m_bOpen = false;
    m_input.clear();
}

int CMemoryPort::Write(const std::uint8_t* data, int len, int /*timeoutMs*/) {
    if (!m_bOpen) return PORT_ERROR_INVALID_HANDLE;
    if (len <= 0) return PORT_OK;
    m_writes.emplace_back(data, data + len);
    if (m_peer) m_peer(data, len);
    return PORT_OK;
}

int CMemoryPort::Read(std::uint8_t* buf, int max, int /*timeoutMs*/) {
    if (!m_bOpen || m_input.empty() || max <= 0) return 0;
    std::vector<std::uint8_t>& chunk = m_input.front();
    const int n = std::min(max, static_cast<int>(chunk.size()));
    std::memcpy(buf, chunk.data(), static_cast<std::size_t>(n));
    chunk.erase(chunk.begin(), chunk.begin() + n);
    if (chunk.empty()) m_input.pop_front();
    return n;
}

void CMemoryPort::Purge() {
    ++m_nPurges;
    m_input.clear();
}

void CMemoryPort::Inject(const std::uint8_t* data, int len) {
    if (!m_bOpen || len <= 0) return;
    m_input.emplace_back(data, data + len);
    NotifyReadyRead();
}

void CMemoryPort::Fail(int code) {
    Close();
    ReportFatalError(code);
}
