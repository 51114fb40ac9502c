// The parameter image: a byte-exact mirror of the processor's parameter memory.
//
// Every record is a plain array of bytes in the device's own layout, so a transfer with the
// processor or a preset file is a copy of a contiguous slice. Fields inside a block are reached
// through the offset constants below and the little-endian helpers Rd16/Wr16; nothing here relies
// on the host's struct packing or byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/wire/SystemItem.h"

// ---------------------------------------------------------------------------------------------
// Sizes, block types, wire constants

constexpr int MIC_BLOCK_SIZE = 112;
constexpr int MUSIC_BLOCK_SIZE = 112;
constexpr int EFFECT_BLOCK_SIZE = 96;
constexpr int OUTPUT_BLOCK_SIZE = 120;
constexpr int OUTPUT_COUNT = 6;
constexpr int CHANNEL_COUNT = 3 + OUTPUT_COUNT; // 0 mic, 1 music, 2 effect, 3..8 outputs 0..5
constexpr int PROGRAM_RECORD_SIZE = 1072;
constexpr int EFFECT_RECORD_SIZE = 112;
constexpr int STORED_PROGRAM_COUNT = 10; // program numbers 1..10
constexpr int EFFECT_LIBRARY_COUNT = 20; // program numbers 11..30
constexpr int FIRST_EFFECT_NUMBER = 11;
constexpr int LAST_EFFECT_NUMBER = 30;
constexpr int LAST_USER_EFFECT = 20; // 11..20 are the user's; 21..30 the factory's, recall only
constexpr int NAME_FIELD_SIZE = 16;  // a program or effect name: up to 15 characters and a NUL
constexpr int DEVICE_INFO_SIZE = 40;
constexpr int METER_COUNT = 12;
constexpr int DEVICE_ID_COUNT = 250;
constexpr int GROUP_SIZE = 8;

constexpr int BLOCK_MIC = 1;
constexpr int BLOCK_EFFECT = 2;
constexpr int BLOCK_MUSIC = 3;
constexpr int BLOCK_OUTPUT = 4;
constexpr int BLOCK_SYSTEM = 9;

constexpr int MUSIC_CHANNEL_BASE = 2;      // the music block travels as channel 2
constexpr std::uint8_t STORED_MARK = 0x77; // storage marker of read requests and answers

// Band record (8 bytes, one group).
namespace BandOff {
constexpr int FREQ = 0, GAIN = 2, BW = 4, SLOPE = 6, TYPE = 7;
}
// Crossover record (4 bytes).
namespace XoverOff {
constexpr int FREQ = 0, FAMILY = 2, SLOPE = 3;
}

// MicBlock and MusicBlock (the music block leaves FEEDBACK and FLAG4A spare).
namespace MicOff {
constexpr int BAND = 0x00;
constexpr int FEEDBACK = 0x48, POLARITY = 0x49, FLAG4A = 0x4A, SWITCH = 0x4B, DELAY = 0x4C, VOLUME = 0x4E;
constexpr int HIGH_PASS = 0x50, LOW_PASS = 0x54;
constexpr int NOISE_GATE = 0x58;
constexpr int LIMIT_THRESHOLD = 0x60, LIMIT2 = 0x62, LIMIT3 = 0x63;
constexpr int NAME = 0x68;
} // namespace MicOff

namespace EffectOff {
constexpr int BAND = 0x00;
constexpr int HIGH_PASS = 0x40, LOW_PASS = 0x44;
constexpr int ECHO_SPACE = 0x48, ECHO_DELAY = 0x49, ECHO_LEVEL = 0x4A, ECHO_REPEAT = 0x4B, ECHO_LO_RATIO = 0x4E;
constexpr int REVERB_TIME = 0x50, REVERB_LEVEL = 0x51, REVERB_LO_RATIO = 0x52, EFFECT_VOLUME = 0x53, EFFECT54 = 0x54,
              REVERB_PRE_DELAY = 0x57;
constexpr int NAME = 0x58;
} // namespace EffectOff

namespace OutOff {
constexpr int BAND = 0x00;
constexpr int SWITCH = 0x48, POLARITY = 0x49, GAIN = 0x4A, DELAY = 0x4C, MIC_REDUCE = 0x4E, REDUCE_THRESHOLD = 0x4F;
constexpr int HIGH_PASS = 0x50, LOW_PASS = 0x54;
constexpr int MIC_MIX = 0x58, MUSIC_MIX = 0x59, EFFECT_MIX_A = 0x5A, EFFECT_MIX_B = 0x5B;
constexpr int LIMIT_THRESHOLD = 0x68, LIMIT_ATTACK = 0x6A, LIMIT_RELEASE = 0x6B;
constexpr int NAME = 0x70;
} // namespace OutOff

// ---------------------------------------------------------------------------------------------
// Records

struct ProgramRecord {
    std::uint8_t name[NAME_FIELD_SIZE];
    std::uint8_t effectName[NAME_FIELD_SIZE];
    std::uint8_t effect[EFFECT_BLOCK_SIZE];
    std::uint8_t mic[MIC_BLOCK_SIZE];
    std::uint8_t music[MUSIC_BLOCK_SIZE];
    std::uint8_t out[OUTPUT_COUNT][OUTPUT_BLOCK_SIZE];
};
static_assert(sizeof(ProgramRecord) == PROGRAM_RECORD_SIZE);
static_assert(offsetof(ProgramRecord, effect) == 32);
static_assert(offsetof(ProgramRecord, mic) == 128);
static_assert(offsetof(ProgramRecord, music) == 240);
static_assert(offsetof(ProgramRecord, out) == 352);

struct EffectRecord {
    std::uint8_t name[NAME_FIELD_SIZE];
    std::uint8_t effect[EFFECT_BLOCK_SIZE];
};
static_assert(sizeof(EffectRecord) == EFFECT_RECORD_SIZE);

// The system items (block type 9, ESystemItem). Not a wire layout: each item's payload is copied
// to or from the fields named for it by the receiver and the frame builders.
struct SystemItems {
    std::uint8_t musicSource; // MusicSource, with the three reserved bytes after it
    std::uint8_t sourceReserved[3];
    std::uint8_t backlight;   // Backlight
    std::uint8_t newDeviceId; // DeviceId (written)
    std::uint8_t item32, item33;
    std::uint8_t maxMicVolume; // MaxMicVolume
    std::uint8_t item35;
    std::uint8_t maxEffectVolume; // MaxEffectVolume
    std::uint8_t item37;
    std::uint8_t maxMusicVolume; // MaxMusicVolume
    std::uint8_t item39, item40, item41, item48, item49;
    std::int16_t swCeilingHz; // SwCeilingHz
    std::uint8_t swCeilingOn; // SwCeilingOn

    // The one-byte items 32..41, 48, 49, 51; nullptr for any other item.
    std::uint8_t* ByteItem(ESystemItem item);
    const std::uint8_t* ByteItem(ESystemItem item) const { return const_cast<SystemItems*>(this)->ByteItem(item); }
};

// One complete parameter memory. The editor's session owns its copy, each ktvctl run and the
// simulated processor one of their own.
struct ParameterImage {
    ProgramRecord programs[STORED_PROGRAM_COUNT + 1]; // 0..9 = programs 1..10, 10 = the live one
    EffectRecord library[EFFECT_LIBRARY_COUNT];       // numbers 11..30
    SystemItems system;
    std::uint8_t deviceInfo[DEVICE_INFO_SIZE];

    void Init(); // start-up contents

    ProgramRecord& Live() { return programs[STORED_PROGRAM_COUNT]; }
    const ProgramRecord& Live() const { return programs[STORED_PROGRAM_COUNT]; }
    ProgramRecord* ProgramRecordFor(int n); // 0 = live, 1..10 = stored
    std::uint8_t* EffectBlockFor(int n);    // 0, 1..10, 11..30
    std::uint8_t* EffectNameFor(int n);     // 0 and 11..30 (16 bytes)
    std::uint8_t* ProgramNameFor(int n);    // 0..10 (16 bytes)
    // The block of a type (1 mic, 2 effect, 3 music, 4 output) and wire channel for a program
    // number; nullptr when the combination addresses nothing. *size receives the block size.
    std::uint8_t* BlockFor(int type, int channel, int program, int* size = nullptr);
    // Read-only forms of the same look-ups, for the frame builders.
    const std::uint8_t* EffectBlockFor(int n) const { return Mutable().EffectBlockFor(n); }
    const std::uint8_t* EffectNameFor(int n) const { return Mutable().EffectNameFor(n); }
    const std::uint8_t* ProgramNameFor(int n) const { return Mutable().ProgramNameFor(n); }
    const std::uint8_t* BlockFor(int type, int channel, int program, int* size = nullptr) const {
        return Mutable().BlockFor(type, channel, program, size);
    }

private:
    ParameterImage& Mutable() const { return const_cast<ParameterImage&>(*this); }
};

int BlockSize(int type); // 0 for an unknown type

// System items read after connecting, in this order (after the program and effect names).
constexpr int SYSTEM_READ_COUNT = 9;
inline constexpr ESystemItem SYSTEM_READ_LIST[SYSTEM_READ_COUNT] = {
    ESystemItem::EffectName,   ESystemItem::ProgramName,     ESystemItem::MusicSource,
    ESystemItem::Meters,       ESystemItem::DeviceInfo,      ESystemItem::Backlight,
    ESystemItem::MaxMicVolume, ESystemItem::MaxEffectVolume, ESystemItem::MaxMusicVolume};

// Little-endian 16-bit fields, read as signed.
inline std::int16_t Rd16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void Wr16(std::uint8_t* p, int v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
