// Cuts whole frames out of a byte stream (a frame port's client, or what came from the line while
// a forwarded frame was in flight). Bytes before a start, and frames with a wrong end mark or
// checksum, are dropped; what is held never exceeds one longest frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFrameSplitter {
public:
    // Appends bytes and returns every frame they complete, in order.
    std::vector<std::vector<std::uint8_t>> Feed(const std::uint8_t* bytes, std::size_t count);
    // Bytes dropped so far (garbage, damaged frames).
    std::size_t Dropped() const { return m_dropped; }
    std::size_t Held() const { return m_held.size(); }

private:
    std::vector<std::uint8_t> m_held;
    std::size_t m_dropped = 0;
};
