// Rooms made from known filters, for testing and timing the automatic EQ: a flat response with
// 3 to 6 resonances (peaks of +3..+12 dB, dips of -3..-6 dB) at random frequencies from 50 Hz to
// 12 kHz and widths of 0.2..1.5 octave, plus measurement noise. A seed gives the same room on
// every machine (the generator's own arithmetic, not the standard distributions, whose output
// differs between libraries).
#pragma once

#include <cstdint>
#include <vector>

#include "core/tuning/MeasuredResponse.h"

struct RoomResonance {
    double hz = 1000.0;
    double gainDb = 0.0;
    double widthOctaves = 1.0;
};

struct SyntheticRoom {
    std::uint32_t seed = 0;
    std::vector<RoomResonance> resonances;
    GridResponse measurement; // normalised like an imported measurement
};

constexpr double SYNTHETIC_NOISE_DB = 0.5;

SyntheticRoom MakeSyntheticRoom(std::uint32_t seed, double noiseDb = SYNTHETIC_NOISE_DB);

// A resonance's level at a frequency: an analogue peaking section (constant-Q, symmetric on a
// log axis), independent of the processor's digital bands.
double ResonanceDb(const RoomResonance& r, double hz);
