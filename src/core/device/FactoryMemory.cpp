#include "core/device/FactoryMemory.h"

#include <cstring>
#include <string>

#include "core/model/NameField.h"
#include "core/model/Scales.h"

namespace {
constexpr int MIC_BANDS[9] = {40, 80, 160, 317, 632, 1261, 2515, 5018, 10000};
constexpr int EFFECT_BANDS[3] = {100, 1000, 10000};
constexpr int OUTPUT_BANDS[7] = {47, 112, 266, 631, 1495, 3544, 8399};
constexpr int SUB_BANDS[7] = {24, 30, 36, 44, 54, 66, 80};
constexpr const char* OUTPUT_NAMES[OUTPUT_COUNT] = {"FL", "FR", "SL", "SR", "Center", "ULF"};
constexpr int DEFAULT_BW_STEP = 25; // 0.30 octaves
constexpr int FAMILY_LINKWITZ = 0, FAMILY_BUTTERWORTH = 2;

void Bands(std::uint8_t* block, const int* freqs, int count) {
    for (int i = 0; i < count; ++i) {
        std::uint8_t* b = block + i * GROUP_SIZE;
        Wr16(b + BandOff::FREQ, freqs[i]);
        Wr16(b + BandOff::GAIN, GAIN_STEP_ZERO + GAIN_CODE_OFFSET);
        Wr16(b + BandOff::BW, DEFAULT_BW_STEP);
        b[BandOff::SLOPE] = 0;
        b[BandOff::TYPE] = 0;
    }
}

void Crossover(std::uint8_t* rec, int hz, int family) {
    Wr16(rec + XoverOff::FREQ, hz);
    rec[XoverOff::FAMILY] = static_cast<std::uint8_t>(family);
    rec[XoverOff::SLOPE] = 0;
}

void InputBlock(std::uint8_t* block, const char* name, bool mic) {
    Bands(block, MIC_BANDS, 9);
    if (mic) block[MicOff::FLAG4A] = 1;
    block[MicOff::SWITCH] = 1;
    Wr16(block + MicOff::VOLUME, 50);
    Crossover(block + MicOff::HIGH_PASS, FREQ_MIN, FAMILY_BUTTERWORTH);
    Crossover(block + MicOff::LOW_PASS, FREQ_MAX, FAMILY_BUTTERWORTH);
    Wr16(block + MicOff::LIMIT_THRESHOLD, 500);
    PutNameField(block + MicOff::NAME, 8, name);
}

void EffectBlock(std::uint8_t* block) {
    Bands(block, EFFECT_BANDS, 3);
    Crossover(block + EffectOff::HIGH_PASS, FREQ_MIN, FAMILY_LINKWITZ);
    Crossover(block + EffectOff::LOW_PASS, FREQ_MAX, FAMILY_LINKWITZ);
    block[EffectOff::ECHO_SPACE] = 100;
    block[EffectOff::ECHO_DELAY] = 84;
    block[EffectOff::ECHO_LEVEL] = 50;
    block[EffectOff::ECHO_REPEAT] = 68;
    block[EffectOff::REVERB_TIME] = 18;
    block[EffectOff::REVERB_LEVEL] = 50;
    block[EffectOff::EFFECT_VOLUME] = 80;
    block[EffectOff::EFFECT54] = 50;
    PutNameField(block + EffectOff::NAME, 8, "Effect");
}

void OutputBlock(std::uint8_t* block, int index) {
    const bool sub = index == OUTPUT_COUNT - 1;
    Bands(block, sub ? SUB_BANDS : OUTPUT_BANDS, 7);
    block[OutOff::SWITCH] = 1;
    Wr16(block + OutOff::GAIN, 60); // 0 dB
    block[OutOff::MIC_REDUCE] = 80; // off
    block[OutOff::REDUCE_THRESHOLD] = 34;
    Crossover(block + OutOff::HIGH_PASS, FREQ_MIN, FAMILY_LINKWITZ);
    Crossover(block + OutOff::LOW_PASS, sub ? 100 : FREQ_MAX, FAMILY_LINKWITZ);
    block[OutOff::MIC_MIX] = 80;
    block[OutOff::MUSIC_MIX] = 80;
    block[OutOff::EFFECT_MIX_A] = 80;
    block[OutOff::EFFECT_MIX_B] = 80;
    Wr16(block + OutOff::LIMIT_THRESHOLD, 500);
    block[OutOff::LIMIT_ATTACK] = 106;
    block[OutOff::LIMIT_RELEASE] = 5;
    PutZeroField(block + OutOff::NAME, 8, OUTPUT_NAMES[index]);
}
} // namespace

void FillFactoryMemory(ParameterImage& image) {
    image.Init();
    ProgramRecord& live = image.Live();
    InputBlock(live.mic, "Mic 1", true);
    InputBlock(live.music, "Music 1", false);
    EffectBlock(live.effect);
    for (int k = 0; k < OUTPUT_COUNT; ++k) OutputBlock(live.out[k], k);
    PutNameField(live.name, 16, "Program 1");
    PutNameField(live.effectName, 16, "Effect 1");

    for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
        image.programs[p] = live;
        PutNameField(image.programs[p].name, 16, "Program " + std::to_string(p + 1));
        // The effect name inside a stored program cannot be read over the line: keep it blank.
        std::memset(image.programs[p].effectName, ' ', 16);
    }
    for (int e = 0; e < EFFECT_LIBRARY_COUNT; ++e) {
        std::memcpy(image.library[e].effect, live.effect, EFFECT_BLOCK_SIZE);
        PutNameField(image.library[e].name, 16, "Effect " + std::to_string(e + 1));
    }
}
