/*
 * Builds the editor's outgoing frames. MakeFrame copies the template's marks and start byte,
 * PutHeader fills in the header fields, and the payload follows. FrameChecksum then XORs the
 * header and payload into the byte just before the end mark.
 */
#include "core/wire/FrameFormat.h"

#include <algorithm>
#include <cstring>

void PutHeader(std::uint8_t* frame, std::uint8_t command, int id, int program, int type, int channel, int marker,
               int n) {
    frame[FrameOff::COMMAND] = command;
    frame[FrameOff::DEVICE] = static_cast<std::uint8_t>(id);
    frame[FrameOff::PROGRAM] = static_cast<std::uint8_t>(program);
    frame[FrameOff::TYPE] = static_cast<std::uint8_t>(type);
    frame[FrameOff::CHANNEL] = static_cast<std::uint8_t>(channel);
    frame[FrameOff::MARKER] = static_cast<std::uint8_t>(marker);
    frame[FrameOff::RESERVED] = 0;
    frame[FrameOff::LENGTH] = static_cast<std::uint8_t>(n);
}

std::uint8_t FrameChecksum(const std::uint8_t* frame, int length) {
    std::uint8_t x = 0;
    // The payload length is recovered from the total length: for n = 3 the length is 17,
    // checksumAt is 15, and bytes 4..14 are XORed.
    const int checksumAt = FrameOff::Checksum(length - FRAME_OVERHEAD);
    for (int i = FrameOff::COMMAND; i < checksumAt; ++i) x ^= frame[i];
    return x;
}

std::vector<std::uint8_t> MakeFrame(std::uint8_t command, int id, int program, int type, int channel, int marker,
                                    const std::uint8_t* payload, int n) {
    // LENGTH is a single byte, so any n past 255 is cut to 255. The vector starts zero-filled, so
    // a null payload leaves a zero payload.
    n = std::clamp(n, 0, 255);
    const int length = n + FRAME_OVERHEAD;
    std::vector<std::uint8_t> f(static_cast<std::size_t>(length), 0);
    // Only the first 12 template bytes (marks, start byte and blank header) are copied; the end
    // mark is placed at End(n) below.
    std::copy_n(g_frameTemplate.begin(), FrameOff::PAYLOAD, f.begin());
    PutHeader(f.data(), command, id, program, type, channel, marker, n);
    if (payload && n > 0) std::memcpy(f.data() + FrameOff::PAYLOAD, payload, static_cast<std::size_t>(n));
    f[static_cast<std::size_t>(FrameOff::Checksum(n))] = FrameChecksum(f.data(), length);
    f[static_cast<std::size_t>(FrameOff::End(n))] = FRAME_END;
    return f;
}
