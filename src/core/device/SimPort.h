// The built-in simulator behind an in-memory port: what the editor writes reaches the simulated
// line at once, and its answers become readable, one chunk per arrival.
#pragma once

#include <vector>

#include "core/device/SimProcessor.h"
#include "core/link/MemoryPort.h"

// The port name that selects the built-in simulator.
constexpr const char* SIM_PORT_NAME = "sim";

class CSimPort : public CMemoryPort {
public:
    explicit CSimPort(const std::vector<int>& ids = {1});
    CSimPort(const CSimPort&) = delete;
    CSimPort& operator=(const CSimPort&) = delete;

    CSimProcessor& Sim() { return m_sim; }

private:
    CSimProcessor m_sim;
};
