// The value scales of the numeric fields: the positions a field takes, how a position turns into
// engineering units and which text shows it. The panels' edits and the core's text formatters
// read the same entries, so a field and the report cannot drift apart.
#pragma once

#include <string>

#include "model/Language.h"
#include "model/Scales.h"

// How a position p is shown (and how typed text is read back).
enum class ENumFormat {
    DelayMs,     // 0.0..9.9 ms in 0.1 ms steps, then whole ms (typed up to 30 ms)
    DelayMsLong, // as DelayMs, typed up to 60 ms
    Integer,     // plain number (frequencies in Hz)
    Attack,      // 0.3..0.9 ms, then 1 ms ..
    Octave,      // p * step + 0.05 octaves
    DbPlain,     // p * step - offset, no unit
    Percent,     // trunc(p * step) "%"
    IntegerUnit, // trunc(p * step) then the unit
    TenthsUnit,  // p * 0.1 then the unit
    DoubleUnit,  // 2 * p then the unit
    DbuGate,     // p * step - offset "dBu", OFF at 0
    Dbu,         // p * step - offset "dBu"
    Db,          // p * step - offset "dB" with one decimal
    DbWhole,     // p * step - offset "dB" without decimals
    DbOffAtMax,  // p * step - offset "dB", OFF at max
    Balance,     // R_n% / OFF / L_n%, display only
};

struct ValueScale {
    int min;
    int max;
    double step;
    double offset;
    ENumFormat format;
    const char* unit = ""; // appended by the *Unit and Percent formats
};

namespace Scale {
// Master faders of the main view and the device-wide ceilings.
constexpr ValueScale MasterVolume{0, 90, 1.0, 80.0, ENumFormat::Db};
constexpr ValueScale MasterEffect{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale MaxVolume{0, 90, 1.0, 80.0, ENumFormat::DbWhole};
constexpr ValueScale MaxEffectVolume{10, 100, 1.0, 0.0, ENumFormat::Percent};
// Microphone and music channels.
constexpr ValueScale NoiseGate{0, 100, 1.0, 120.0, ENumFormat::DbuGate};
constexpr ValueScale InputDelay{0, 120, 0.0, 0.0, ENumFormat::DelayMs};
// Outputs.
constexpr ValueScale OutputLevel{0, 66, 1.0, 60.0, ENumFormat::Db};
constexpr ValueScale OutputDelay{0, 150, 0.0, 0.0, ENumFormat::DelayMsLong};
constexpr ValueScale Mix{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale LimitThreshold{0, 500, 0.1, 30.0, ENumFormat::Dbu};
constexpr ValueScale LimitAttack{0, 106, 0.0, 0.0, ENumFormat::Attack};
constexpr ValueScale MicReduce{0, 80, 1.0, 80.0, ENumFormat::DbOffAtMax};
constexpr ValueScale ReduceThreshold{0, 80, 1.0, 80.0, ENumFormat::Db};
// EQ bands.
constexpr ValueScale BandFrequency{FREQ_MIN, FREQ_MAX, 0.0, 0.0, ENumFormat::Integer};
constexpr ValueScale BandWidth{BW_STEP_MIN, BW_STEP_MAX, 0.01, 0.0, ENumFormat::Octave};
constexpr ValueScale BandGain{GAIN_STEP_MIN, GAIN_STEP_MAX, 0.1, 30.0, ENumFormat::DbPlain};
// Echo and reverb.
constexpr ValueScale EchoLevel{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale EchoDelay{0, 200, 1.0, 0.0, ENumFormat::DoubleUnit, "ms"};
constexpr ValueScale EchoSpace{0, 200, 1.0, 0.0, ENumFormat::Balance};
constexpr ValueScale EchoRepeat{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale EchoLoRatio{0, 50, 1.0, 0.0, ENumFormat::IntegerUnit};
constexpr ValueScale ReverbLevel{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale ReverbTime{0, 60, 1.0, 0.0, ENumFormat::TenthsUnit, "s"};
constexpr ValueScale ReverbPreDelay{0, 100, 1.0, 0.0, ENumFormat::IntegerUnit, "ms"};
constexpr ValueScale ReverbLoRatio{0, 50, 1.0, 0.0, ENumFormat::IntegerUnit};
} // namespace Scale

// What a field shows, and accepts typed, for a switched-off value.
extern const BiText OFF_TEXT;

// The text a field of this scale shows for position p ("OFF" texts in the current language).
std::string ScaleText(const ValueScale& scale, int p);
