// Frame encoding: the frame builders, the processor's answers (the simulator) and wherever a frame
// with arbitrary header bytes is needed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr std::uint8_t FRAME_MARK = 0x5B; // three of these, then FRAME_START
constexpr std::uint8_t FRAME_START = 0xEE;
constexpr std::uint8_t FRAME_END = 0xAA;

// Command bytes: the editor writes and asks, the processor acknowledges or answers with data.
constexpr std::uint8_t CMD_WRITE = 0xA1;
constexpr std::uint8_t CMD_READ = 0xA2;
constexpr std::uint8_t CMD_ACK_Q = 0x51;
constexpr std::uint8_t CMD_ACK_R = 0x52;
constexpr std::uint8_t CMD_DATA = 0x53;

// Wire offsets: three marks and the start byte, the header fields, the payload of N bytes, then
// the checksum (XOR of COMMAND .. the last payload byte) and the end mark.
namespace FrameOff {
constexpr int MARKS = 0, START = 3;
constexpr int COMMAND = 4, DEVICE = 5, PROGRAM = 6, TYPE = 7, CHANNEL = 8, MARKER = 9, RESERVED = 10, LENGTH = 11,
              PAYLOAD = 12;
constexpr int Checksum(int n) { return PAYLOAD + n; }
constexpr int End(int n) { return PAYLOAD + n + 1; }
} // namespace FrameOff
constexpr int FRAME_OVERHEAD = FrameOff::End(0) + 1; // a frame is N + 14 bytes

// What every frame the editor sends starts from: the marks and the start byte, the header fields
// the builder fills in, the 152-byte payload area, and the end mark.
constexpr int FRAME_TEMPLATE_SIZE = 164;
inline constexpr std::array<std::uint8_t, FRAME_TEMPLATE_SIZE> g_frameTemplate = [] {
    std::array<std::uint8_t, FRAME_TEMPLATE_SIZE> t{};
    for (int i = FrameOff::MARKS; i < FrameOff::START; ++i) t[i] = FRAME_MARK;
    t[FrameOff::START] = FRAME_START;
    t[FRAME_TEMPLATE_SIZE - 1] = FRAME_END;
    return t;
}();

constexpr int RECEIVE_BUFFER_SIZE = 150; // one port read, and the receiver's frame buffer
// The receiver keeps a frame from its start byte on: wire offset k sits at buffer index k - START.
constexpr int ReceiveIndex(int wireOffset) { return wireOffset - FrameOff::START; }
// The largest N whose frame (from the start byte on) fits the buffer.
constexpr int MAX_RECEIVE_PAYLOAD = RECEIVE_BUFFER_SIZE - (FRAME_OVERHEAD - FrameOff::START);
static_assert(MAX_RECEIVE_PAYLOAD == 139);

// Writes the header fields (COMMAND .. LENGTH) of a frame; n is the payload length.
void PutHeader(std::uint8_t* frame, std::uint8_t command, int id, int program, int type, int channel, int marker,
               int n);

// XOR of the bytes from the command byte up to the checksum's place (length - 2).
std::uint8_t FrameChecksum(const std::uint8_t* frame, int length);

// A complete frame from the frame template: start mark, header, the n payload bytes (zeros when payload is null),
// checksum and end mark. n is cut to 0..255.
std::vector<std::uint8_t> MakeFrame(std::uint8_t command, int id, int program, int type, int channel, int marker,
                                    const std::uint8_t* payload, int n);
inline std::vector<std::uint8_t> MakeFrame(std::uint8_t command, int id, int program, int type, int channel, int marker,
                                           const std::vector<std::uint8_t>& payload) {
    return MakeFrame(command, id, program, type, channel, marker, payload.data(), static_cast<int>(payload.size()));
}
