// Frame encoding: the frame builders, the processor's answers (the simulator) and wherever a frame
// with arbitrary header bytes is needed.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint8_t FRAME_MARK = 0x5B;   // three of these, then FRAME_START
constexpr std::uint8_t FRAME_START = 0xEE;
constexpr std::uint8_t FRAME_END = 0xAA;
constexpr int RECEIVE_BUFFER_SIZE = 150;    // one port read, and the receiver's frame buffer
constexpr int MAX_RECEIVE_PAYLOAD = 139;    // the largest N whose frame (from 0xEE on) fits the buffer

// Wire offsets of the header fields.
namespace FrameOff {
constexpr int COMMAND = 4, DEVICE = 5, PROGRAM = 6, TYPE = 7, CHANNEL = 8, MARKER = 9, LENGTH = 11, PAYLOAD = 12;
}

// A complete frame from the frame template: start mark, header, the n payload bytes (zeros when payload is null),
// checksum and end mark. n is cut to 0..255.
std::vector<std::uint8_t> MakeFrame(std::uint8_t command, int id, int program, int type, int channel, int marker,
                                    const std::uint8_t* payload, int n);
inline std::vector<std::uint8_t> MakeFrame(std::uint8_t command, int id, int program, int type, int channel,
                                           int marker, const std::vector<std::uint8_t>& payload) {
    return MakeFrame(command, id, program, type, channel, marker, payload.data(), static_cast<int>(payload.size()));
}
