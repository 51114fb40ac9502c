// A channel's curve colour as plain bytes; the widgets turn it into their own colour type.
#pragma once

#include <cstdint>

struct ChannelColour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255; // opacity of the drawn curve

    // 0xAARRGGBB.
    std::uint32_t Argb() const {
        return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
               (static_cast<std::uint32_t>(g) << 8) | b;
    }
    // The same colour, fully opaque (for band markers and other plain drawing).
    ChannelColour Opaque() const { return {r, g, b, 255}; }
    bool operator==(const ChannelColour&) const = default;
};
