#include "link/FrameFormat.h"

#include <algorithm>
#include <cstring>

#include "link/FrameBuilder.h"
#include "model/DataDefine.h"

std::vector<std::uint8_t> MakeFrame(std::uint8_t command, int id, int program, int type, int channel, int marker,
                                    const std::uint8_t* payload, int n) {
    n = std::clamp(n, 0, 255);
    const int length = n + FRAME_OVERHEAD;
    std::vector<std::uint8_t> f(static_cast<std::size_t>(length), 0);
    std::copy_n(g_frameTemplate.begin(), FrameOff::PAYLOAD, f.begin());
    f[FrameOff::COMMAND] = command;
    f[FrameOff::DEVICE] = static_cast<std::uint8_t>(id);
    f[FrameOff::PROGRAM] = static_cast<std::uint8_t>(program);
    f[FrameOff::TYPE] = static_cast<std::uint8_t>(type);
    f[FrameOff::CHANNEL] = static_cast<std::uint8_t>(channel);
    f[FrameOff::MARKER] = static_cast<std::uint8_t>(marker);
    f[FrameOff::LENGTH] = static_cast<std::uint8_t>(n);
    if (payload && n > 0) std::memcpy(f.data() + FrameOff::PAYLOAD, payload, static_cast<std::size_t>(n));
    f[static_cast<std::size_t>(length - 2)] = FrameChecksum(f.data(), length);
    f[static_cast<std::size_t>(length - 1)] = FRAME_END;
    return f;
}
