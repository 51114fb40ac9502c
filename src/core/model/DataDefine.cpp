/*
 * Fills a new parameter image with start-up contents and maps program numbers, block types and
 * wire channels onto its byte arrays. ProgramRecordFor resolves 0 (live) and 1..10, EffectBlockFor
 * adds the library numbers 11..30, and BlockFor picks one block inside the resolved record. Every
 * look-up returns nullptr for a number or pairing that addresses nothing.
 */
#include "core/model/DataDefine.h"

#include <algorithm>
#include <cstring>

#include "core/model/LinkState.h"

std::uint8_t* SystemItems::ByteItem(ESystemItem item) {
    switch (item) {
    case ESystemItem::Item32: return &item32;
    case ESystemItem::Item33: return &item33;
    case ESystemItem::MaxMicVolume: return &maxMicVolume;
    case ESystemItem::Item35: return &item35;
    case ESystemItem::MaxEffectVolume: return &maxEffectVolume;
    case ESystemItem::Item37: return &item37;
    case ESystemItem::MaxMusicVolume: return &maxMusicVolume;
    case ESystemItem::Item39: return &item39;
    case ESystemItem::Item40: return &item40;
    case ESystemItem::Item41: return &item41;
    case ESystemItem::Item48: return &item48;
    case ESystemItem::Item49: return &item49;
    case ESystemItem::SwCeilingOn: return &swCeilingOn;
    default: return nullptr;
    }
}

namespace {
// Each of count eight-byte groups gets frequency 1000 and gain 600, with bandwidth, slope and type
// all 0.
void DefaultBands(std::uint8_t* block, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint8_t* b = block + i * GROUP_SIZE;
        Wr16(b + BandOff::FREQ, 1000);
        Wr16(b + BandOff::GAIN, 600);
        Wr16(b + BandOff::BW, 0);
        b[BandOff::SLOPE] = 0;
        b[BandOff::TYPE] = 0;
    }
}
} // namespace

void ParameterImage::Init() {
    // Zeroing first leaves every field not set below at 0, including the blocks of stored programs
    // and of library effects.
    std::memset(this, 0, sizeof(*this));
    ProgramRecord& live = Live();
    // Nine groups fill 0x00..0x47 and end where the mic's FEEDBACK field starts; the effect
    // block's eight groups end at its HIGH_PASS at 0x40.
    DefaultBands(live.mic, 9);
    DefaultBands(live.music, 9);
    DefaultBands(live.effect, 8);
    for (auto& out : live.out) DefaultBands(out, 9);
    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
        // Stored program names become fifteen spaces and a NUL; their effect names get sixteen
        // spaces and no terminator.
        std::memset(programs[p].name, ' ', 15);
        programs[p].name[15] = 0;
        std::memset(programs[p].effectName, ' ', 16);
    }
    for (auto& e : library) e.name[15] = 0;
    std::memset(deviceInfo, ' ', DEVICE_INFO_SIZE);
    system.musicSource = 1;
    system.item32 = 100;
    system.item33 = 10;
    system.maxMicVolume = 90;
    system.item35 = 10;
    system.maxEffectVolume = 100;
    system.item37 = 10;
    system.maxMusicVolume = 90;
    system.item39 = 10;
    system.swCeilingHz = 500;
}

ProgramRecord* ParameterImage::ProgramRecordFor(int n) {
    // The live record sits in the last slot of programs, so stored program 3 is programs[2].
    if (n == 0) return &Live();
    if (n >= 1 && n <= STORED_PROGRAM_COUNT) return &programs[n - 1];
    return nullptr;
}

std::uint8_t* ParameterImage::EffectBlockFor(int n) {
    if (ProgramRecord* r = ProgramRecordFor(n)) return r->effect;
    // Library numbers are offset by 11: number 11 is library[0], and 30 is library[19].
    if (n >= FIRST_EFFECT_NUMBER && n <= LAST_EFFECT_NUMBER) return library[n - FIRST_EFFECT_NUMBER].effect;
    return nullptr;
}

std::uint8_t* ParameterImage::EffectNameFor(int n) {
    if (n == 0) return Live().effectName;
    if (n >= FIRST_EFFECT_NUMBER && n <= LAST_EFFECT_NUMBER) return library[n - FIRST_EFFECT_NUMBER].name;
    return nullptr;
}

std::uint8_t* ParameterImage::ProgramNameFor(int n) {
    ProgramRecord* r = ProgramRecordFor(n);
    return r ? r->name : nullptr;
}

int BlockSize(int type) {
    switch (type) {
    case BLOCK_MIC: return MIC_BLOCK_SIZE;
    case BLOCK_EFFECT: return EFFECT_BLOCK_SIZE;
    case BLOCK_MUSIC: return MUSIC_BLOCK_SIZE;
    case BLOCK_OUTPUT: return OUTPUT_BLOCK_SIZE;
    default: return 0;
    }
}

std::uint8_t* ParameterImage::BlockFor(int type, int channel, int program, int* size) {
    std::uint8_t* block = nullptr;
    if (type == BLOCK_EFFECT) {
        // Effect blocks exist only on channel 0, whatever the program number.
        if (channel == 0) block = EffectBlockFor(program);
    } else if (ProgramRecord* r = ProgramRecordFor(program)) {
        // Mic needs channel 0, music channel 2 and outputs channels 0..5; any other pairing leaves
        // block null.
        if (type == BLOCK_MIC && channel == 0) block = r->mic;
        else if (type == BLOCK_MUSIC && channel == MUSIC_CHANNEL_BASE) block = r->music;
        else if (type == BLOCK_OUTPUT && channel >= 0 && channel < OUTPUT_COUNT) block = r->out[channel];
    }
    if (size) *size = block ? BlockSize(type) : 0;
    return block;
}
