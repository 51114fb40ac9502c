// The system items: block type 9 frames carry one of these numbers in the channel byte. The
// numbers are the processor's; any other number is passed through as a plain value of the type
// (a frame from the line may hold anything).
#pragma once

#include <cstdint>

enum class ESystemItem : std::uint8_t {
    ProgramName = 0, // program number 0..10 in the program byte
    EffectName = 1,  // program number 0 or 11..30
    MusicSource = 2, // source and three reserved bytes
    Meters = 3,      // the level table; read only, the idle poll
    DeviceInfo = 16, // 40 characters on the processor's display
    Backlight = 20,
    DeviceId = 21, // read: the ID probe (answered with the ID); write: the ID to take
    Item32 = 32,
    Item33 = 33,
    MaxMicVolume = 34,
    Item35 = 35,
    MaxEffectVolume = 36,
    Item37 = 37,
    MaxMusicVolume = 38,
    Item39 = 39,
    Item40 = 40,
    Item41 = 41,
    Item48 = 48,
    Item49 = 49,
    SwCeilingHz = 50, // two bytes, little-endian
    SwCeilingOn = 51, // travels in the second payload byte of an answer
};

// The number as it travels in the channel byte.
constexpr int ItemNumber(ESystemItem item) { return static_cast<int>(item); }
// The item a channel byte names (any byte value is representable).
constexpr ESystemItem ItemFromWire(int channel) { return static_cast<ESystemItem>(channel & 0xFF); }
