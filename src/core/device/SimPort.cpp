/*
 * Runs a simulated processor behind an in-memory port, answering each write immediately.
 */
#include "core/device/SimPort.h"

CSimPort::CSimPort(const std::vector<int>& ids) : m_sim(ids) {
    SetPeer([this](const std::uint8_t* data, int len) {
        m_sim.Feed(data, static_cast<std::size_t>(len));
        for (const auto& chunk : m_sim.TakeOutput()) Inject(chunk);
    });
}
