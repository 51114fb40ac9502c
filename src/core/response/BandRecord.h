// The 8-byte band record of the parameter image (one group of a block).
#pragma once

#include <cstdint>

struct BandRecord {
    static constexpr int SIZE = 8;

    std::uint16_t freq = 1000;   // Hz
    std::int16_t gainCode = 600; // gain step + 300
    std::uint16_t bwIndex = 0;   // bandwidth step
    std::uint8_t slope = 0;      // shelf slope (0 for peaking)
    std::uint8_t type = 0;       // 0 peaking, 1 low shelf, 2 high shelf, 3 high-pass, 4 low-pass

    // Little-endian, in the device's layout.
    void Write(std::uint8_t* out) const {
        out[0] = static_cast<std::uint8_t>(freq & 0xFF);
        out[1] = static_cast<std::uint8_t>(freq >> 8);
        const auto g = static_cast<std::uint16_t>(gainCode);
        out[2] = static_cast<std::uint8_t>(g & 0xFF);
        out[3] = static_cast<std::uint8_t>(g >> 8);
        out[4] = static_cast<std::uint8_t>(bwIndex & 0xFF);
        out[5] = static_cast<std::uint8_t>(bwIndex >> 8);
        out[6] = slope;
        out[7] = type;
    }
    static BandRecord Read(const std::uint8_t* in) {
        BandRecord r;
        r.freq = static_cast<std::uint16_t>(in[0] | (in[1] << 8));
        r.gainCode = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[2] | (in[3] << 8)));
        r.bwIndex = static_cast<std::uint16_t>(in[4] | (in[5] << 8));
        r.slope = in[6];
        r.type = in[7];
        return r;
    }
    bool operator==(const BandRecord&) const = default;
};
