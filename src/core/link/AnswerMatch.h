// Which frame of the processor answers which request. The processor answers every frame it takes
// with one frame: a write with an acknowledgement, a block request with that block (same program,
// block type, channel and storage marker), a system request with that item of that program, an
// ID probe with the probed ID. Any other frame that arrives answers some other request: a late
// one, the second answer to a frame written twice, or one of a session before this one.
#pragma once

#include <cstdint>
#include <vector>

// The header fields and payload of a frame received from the processor.
struct AnswerFields {
    int command = 0;
    int program = 0;
    int type = 0;
    int channel = 0; // the system item for type 9
    int marker = 0;
    int n = 0; // payload length
    const std::uint8_t* payload = nullptr;
};

// Whether `answer` is the processor's answer to `request` (a complete frame as the editor wrote
// it).
bool AnswersRequest(const std::vector<std::uint8_t>& request, const AnswerFields& answer);
