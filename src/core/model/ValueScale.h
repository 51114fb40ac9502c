// The value scales of the numeric fields: the positions a field takes, how a position turns into
// engineering units and which text shows it. The field table (model/FieldTable.h) names each
// field's scale; the panels configure their edits from the scales, the display texts and the
// parameter report format through them, and the JSON form of the presets (and its schema) takes
// its units and ranges from them through the field table.
#pragma once

#include <string>

#include "core/model/Language.h"

// How a position p is shown (and how typed text is read back).
enum class ENumFormat {
    DelayMs,     // 0.0..9.9 ms in 0.1 ms steps, then whole ms from 10 ms (typed up to the range's end)
    Integer,     // the position itself (frequencies in Hz, levels, carried bytes)
    Attack,      // 0.3..0.9 ms, then 1 ms ..
    Octave,      // the value with two decimals
    DbPlain,     // the value with one decimal, no unit
    Percent,     // the whole value "%"
    IntegerUnit, // the whole value, then the unit
    TenthsUnit,  // the value with one decimal, then the unit
    DoubleUnit,  // the whole value (the range's end above it), then the unit
    DbuGate,     // the value "dBu", OFF at 0
    Dbu,         // the value "dBu"
    Db,          // the value "dB" with one decimal
    DbWhole,     // the value "dB" without decimals
    DbOffAtMax,  // the value "dB", OFF at max
    Balance,     // R_n% below 0, OFF at 0, L_n% above; display only
};

// Position p of a field (min..max, what faders and edits use) shows the value p * step - offset;
// the processor stores the code p + codeBase. The piecewise scales (DelayMs, Attack) give their
// own times; their step is that of the fine part.
struct ValueScale {
    int min;
    int max;
    double step;
    double offset;
    ENumFormat format;
    const char* unit = ""; // appended by the *Unit and Percent formats
    int codeBase = 0;
};

namespace Scale {
// Master faders of the main view and the device-wide ceilings.
constexpr ValueScale MasterVolume{0, 90, 1.0, 80.0, ENumFormat::Db};
constexpr ValueScale MasterEffect{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale MaxVolume{0, 90, 1.0, 80.0, ENumFormat::DbWhole};
constexpr ValueScale MaxEffectVolume{10, 100, 1.0, 0.0, ENumFormat::Percent};
// Microphone and music channels.
constexpr ValueScale NoiseGate{0, 100, 1.0, 120.0, ENumFormat::DbuGate};
constexpr ValueScale InputDelay{0, 120, 0.1, 0.0, ENumFormat::DelayMs};
constexpr ValueScale FeedbackLevel{0, 4, 1.0, 0.0, ENumFormat::Integer};
// Outputs.
constexpr ValueScale OutputLevel{0, 66, 1.0, 60.0, ENumFormat::Db};
constexpr ValueScale OutputDelay{0, 150, 0.1, 0.0, ENumFormat::DelayMs};
constexpr ValueScale Mix{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale LimitThreshold{0, 500, 0.1, 30.0, ENumFormat::Dbu};
constexpr ValueScale LimitAttack{0, 106, 0.1, 0.0, ENumFormat::Attack};
constexpr ValueScale MicReduce{0, 80, 1.0, 80.0, ENumFormat::DbOffAtMax};
constexpr ValueScale ReduceThreshold{0, 80, 1.0, 80.0, ENumFormat::Db};
// EQ bands and crossovers. The gain's positions are steps of 0.1 dB from -30 dB; its code is the
// step + 300, so 600 is 0 dB.
constexpr ValueScale BandFrequency{20, 20000, 1.0, 0.0, ENumFormat::Integer};
constexpr ValueScale BandWidth{0, 295, 0.01, -0.05, ENumFormat::Octave};
constexpr ValueScale BandGain{0, 450, 0.1, 30.0, ENumFormat::DbPlain, "", 300};
// Echo and reverb.
constexpr ValueScale EchoLevel{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale EchoDelay{0, 200, 2.0, 0.0, ENumFormat::DoubleUnit, "ms"};
constexpr ValueScale EchoSpace{0, 200, 1.0, 100.0, ENumFormat::Balance};
constexpr ValueScale EchoRepeat{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale EchoLoRatio{0, 50, 1.0, 0.0, ENumFormat::IntegerUnit};
constexpr ValueScale ReverbLevel{0, 100, 1.0, 0.0, ENumFormat::Percent};
constexpr ValueScale ReverbTime{0, 60, 0.1, 0.0, ENumFormat::TenthsUnit, "s"};
constexpr ValueScale ReverbPreDelay{0, 100, 1.0, 0.0, ENumFormat::IntegerUnit, "ms"};
constexpr ValueScale ReverbLoRatio{0, 50, 1.0, 0.0, ENumFormat::IntegerUnit};
// Bytes the editor carries without showing them.
constexpr ValueScale CarriedByte{0, 255, 1.0, 0.0, ENumFormat::Integer};
} // namespace Scale

// printf-style formatting of one value; every display text goes through these.
std::string FormatValue(const char* fmt, int v);
std::string FormatValue(const char* fmt, double v);

// A piecewise time: positions below `coarse` are tenths of a millisecond, the first of them
// `fineFrom` tenths; from `coarse` on, whole milliseconds, the first of them `coarseMs`.
struct PiecewiseTime {
    int fineFrom;
    int coarse;
    int coarseMs;
};
inline constexpr PiecewiseTime DELAY_TIME{0, 100, 10}; // 0.0..9.9 ms, then 10 ms ..
inline constexpr PiecewiseTime ATTACK_TIME{3, 7, 1};   // 0.3..0.9 ms, then 1 ms ..

// The piecewise time of a format (DelayMs, Attack), or nullptr for the linear ones.
const PiecewiseTime* PiecewiseOf(ENumFormat format);
double PiecewiseMs(const PiecewiseTime& time, int p);

// The piecewise times, by code.
double DelayMs(int code);  // 0..99: code x 0.1 ms; 100 and above: (code - 100) + 10 ms
double AttackMs(int code); // 0..6: (code + 3) x 0.1 ms; above: code - 6 ms

// Decimals of a linear scale's values (those of its step and offset): 0 for whole numbers.
int ScaleDecimals(const ValueScale& scale);
// The value position p shows: p * step - offset as the nearest double to the exact decimal (so
// 300 on the gain scale is exactly 0.0), or the piecewise time. Any p is accepted.
double ScaleValue(const ValueScale& scale, int p);
// Whether position p shows the switched-off text (OffAtMax and gate scales).
bool ScaleIsOff(const ValueScale& scale, int p);

// What a field shows, and accepts typed, for a switched-off value.
extern const BiText OFF_TEXT;

// The text a field of this scale shows for position p ("OFF" texts in the current language).
std::string ScaleText(const ValueScale& scale, int p);
// A balance value: R_n% below 0, offText at 0, L_n% above.
std::string BalanceText(int value, const std::string& offText);
