// One outgoing frame and what the send queue does with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CSendData {
public:
    explicit CSendData(std::vector<std::uint8_t> bytes)
        : data(std::move(bytes)), length(static_cast<int>(data.size())) {}

    std::vector<std::uint8_t> data; // the complete frame
    int length = 0;                 // bytes to write
    int ticks = 0;                  // send-timer ticks spent waiting for the answer
    int resendTick = 0;             // the tick it is written again at, fixed at its first write
    bool pending = true;            // not yet written
    int writes = 0;                 // times written: a frame left unanswered is written again
    bool countsProgress = false;    // the first write advances the transfer progress by one
    bool notifyUp = false;          // end-of-reading mark: acknowledgement posts TRANSFER_DONE(0)
    bool notifyDown = false;        // end-of-writing mark: acknowledgement posts TRANSFER_DONE(1)
    int probeId = 0;                // device ID probed by this frame (ID search)
    bool pauseAfter = false;        // the send timer pauses after handling this frame
};

using SendDataPtr = std::unique_ptr<CSendData>;
