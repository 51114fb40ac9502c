// A serial port in memory: what the owner writes goes to a peer (a simulated processor, a test),
// and what the peer injects becomes readable. Each injected chunk stands for one arrival on the
// line, so a read never returns bytes of two chunks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/link/PortBase.h"

class CMemoryPort : public CPortBase {
public:
    using Peer = std::function<void(const std::uint8_t* data, int len)>;

    int Open(const std::string& name) override;
    void Close() override;
    bool IsOpen() const override { return m_bOpen; }
    int Write(const std::uint8_t* data, int len, int timeoutMs) override;
    int Read(std::uint8_t* buf, int max, int timeoutMs) override;
    void Purge() override;

    // Receives every byte the owner writes, one call per Write.
    void SetPeer(Peer peer) { m_peer = std::move(peer); }
    // Makes the next Opens fail with this code (0 = they succeed again).
    void SetOpenError(int code) { m_nOpenError = code; }
    // One arrival of bytes for the owner to read; dropped while the port is closed.
    void Inject(const std::uint8_t* data, int len);
    void Inject(const std::vector<std::uint8_t>& bytes) { Inject(bytes.data(), static_cast<int>(bytes.size())); }
    // The port breaks: it closes and reports the fatal error once.
    void Fail(int code);

    bool HasInput() const { return !m_input.empty(); }
    const std::string& Name() const { return m_name; }
    // Every Write, in order (kept for inspection; cleared by ClearWrites).
    const std::vector<std::vector<std::uint8_t>>& Writes() const { return m_writes; }
    void ClearWrites() { m_writes.clear(); }
    int PurgeCount() const { return m_nPurges; }

private:
    bool m_bOpen = false;
    int m_nOpenError = 0;
    int m_nPurges = 0;
    std::string m_name;
    Peer m_peer;
    std::deque<std::vector<std::uint8_t>> m_input;
    std::vector<std::vector<std::uint8_t>> m_writes;
};
