/*
 * Holds the frequency grid and the bandwidth-to-Q table, and turns field codes into values, steps
 * and display texts. Grid and Q lookups scan the constant tables directly. Gain, bandwidth,
 * threshold and most texts go through the scale table's ScaleValue, ScaleText, ChoiceText and
 * FormatValue, with units appended where those leave them off. Conversions from a value back to a
 * step truncate through TruncSafe, so NaN or huge inputs still give defined ints; clamping is a
 * separate call. Bilingual texts are picked by Tr on each call, so they follow g_bChinese as it is
 * then.
 */
#include "core/model/Scales.h"

#include <algorithm>
#include <cmath>

#include "core/model/FieldTable.h"
#include "core/model/Language.h"

// Taken literally from the device's table (a rounded series: index 76 is 179, index 192 is 5000).
const double FreqGrid[FREQ_GRID_SIZE] = {
    19.7,  20.3,  20.9,  21.5,  22.1,  22.7,  23.4,  24.1,  24.8,  25.5,  26.3,  27,    // 0
    27.8,  28.7,  29.5,  30.4,  31.3,  32.2,  33.1,  34.1,  35.1,  36.1,  37.2,  38.3,  // 12
    39.4,  40.5,  41.7,  42.9,  44.2,  45.5,  46.8,  48.2,  49.6,  51.1,  52.6,  54.1,  // 24
    55.7,  57.3,  59,    60.7,  62.5,  64.3,  66.2,  68.2,  70.2,  72.2,  74.3,  76.5,  // 36
    78.7,  81.1,  83.4,  85.9,  88.4,  91,    93.6,  96.4,  99.2,  102,   105,   108,   // 48
    111,   115,   118,   121,   125,   129,   132,   136,   140,   144,   149,   153,   // 60
    158,   162,   167,   172,   179,   182,   187,   193,   198,   204,   210,   216,   // 72
    223,   229,   236,   243,   250,   257,   265,   273,   281,   289,   297,   306,   // 84
    315,   324,   334,   344,   354,   364,   375,   386,   397,   409,   420,   433,   // 96
    445,   459,   472,   486,   500,   515,   530,   545,   561,   578,   595,   612,   // 108
    630,   648,   667,   687,   707,   728,   749,   771,   794,   817,   841,   866,   // 120
    891,   917,   944,   972,   1000,  1030,  1060,  1090,  1123,  1155,  1190,  1224,  // 132
    1260,  1297,  1335,  1374,  1414,  1456,  1498,  1542,  1587,  1634,  1682,  1731,  // 144
    1782,  1834,  1888,  1943,  2000,  2059,  2119,  2181,  2245,  2311,  2378,  2448,  // 156
    2520,  2594,  2670,  2748,  2828,  2911,  2997,  3084,  3175,  3268,  3364,  3462,  // 168
    3564,  3668,  3776,  3886,  4000,  4117,  4238,  4362,  4490,  4621,  4757,  4896,  // 180
    5000,  5187,  5339,  5496,  5657,  5823,  5993,  6169,  6350,  6536,  6727,  6924,  // 192
    7127,  7336,  7551,  7772,  8000,  8234,  8476,  8724,  8980,  9243,  9514,  9792,  // 204
    10079, 10374, 10679, 10992, 11314, 11645, 11987, 12338, 12699, 13071, 13454, 13849, // 216
    14254, 14672, 15102, 15545, 16000, 16469, 16951, 17448, 17959, 18486, 19027, 19585, // 228
    20000,                                                                              // 240
};

// sqrt(2^N) / (2^N - 1) for N = 0.05 + 0.01 i octaves, rounded to 3 decimals.
const double QTable[QTABLE_SIZE] = {
    28.852, 24.043, 20.608, 18.031, 16.027, 14.424, 13.112, 12.019, 11.094, 10.301, 9.614, 9.012, 8.482, 8.010, 7.588,
    7.208,  6.864,  6.551,  6.266,  6.004,  5.764,  5.541,  5.336,  5.144,  4.966,  4.800, 4.645, 4.499, 4.362, 4.233,
    4.112,  3.997,  3.889,  3.786,  3.688,  3.595,  3.507,  3.423,  3.343,  3.266,  3.193, 3.123, 3.056, 2.992, 2.930,
    2.871,  2.814,  2.759,  2.707,  2.656,  2.607,  2.560,  2.515,  2.471,  2.428,  2.387, 2.348, 2.309, 2.272, 2.236,
    2.201,  2.167,  2.134,  2.102,  2.071,  2.041,  2.012,  1.983,  1.955,  1.928,  1.902, 1.877, 1.852, 1.827, 1.804,
    1.780,  1.758,  1.736,  1.714,  1.693,  1.673,  1.653,  1.633,  1.614,  1.596,  1.577, 1.559, 1.542, 1.525, 1.508,
    1.492,  1.475,  1.460,  1.444,  1.429,  1.414,  1.400,  1.385,  1.371,  1.358,  1.344, 1.331, 1.318, 1.305, 1.293,
    1.280,  1.268,  1.256,  1.245,  1.233,  1.222,  1.211,  1.200,  1.189,  1.179,  1.168, 1.158, 1.148, 1.138, 1.128,
    1.119,  1.109,  1.100,  1.091,  1.082,  1.073,  1.064,  1.056,  1.047,  1.039,  1.031, 1.023, 1.015, 1.007, 0.999,
    0.991,  0.984,  0.976,  0.969,  0.961,  0.954,  0.947,  0.940,  0.933,  0.927,  0.920, 0.913, 0.907, 0.900, 0.894,
    0.887,  0.881,  0.875,  0.869,  0.863,  0.857,  0.851,  0.845,  0.840,  0.834,  0.828, 0.823, 0.817, 0.812, 0.807,
    0.801,  0.796,  0.791,  0.786,  0.781,  0.776,  0.771,  0.766,  0.761,  0.757,  0.752, 0.747, 0.742, 0.738, 0.733,
    0.729,  0.724,  0.720,  0.716,  0.711,  0.707,  0.703,  0.699,  0.695,  0.690,  0.686, 0.682, 0.678, 0.674, 0.671,
    0.667,  0.663,  0.659,  0.655,  0.652,  0.648,  0.644,  0.641,  0.637,  0.633,  0.630, 0.626, 0.623, 0.620, 0.616,
    0.613,  0.609,  0.606,  0.603,  0.600,  0.596,  0.593,  0.590,  0.587,  0.584,  0.581, 0.577, 0.574, 0.571, 0.568,
    0.565,  0.563,  0.560,  0.557,  0.554,  0.551,  0.548,  0.545,  0.543,  0.540,  0.537, 0.534, 0.532, 0.529, 0.526,
    0.524,  0.521,  0.518,  0.516,  0.513,  0.511,  0.508,  0.506,  0.503,  0.501,  0.498, 0.496, 0.493, 0.491, 0.489,
    0.486,  0.484,  0.482,  0.479,  0.477,  0.475,  0.473,  0.470,  0.468,  0.466,  0.464, 0.461, 0.459, 0.457, 0.455,
    0.453,  0.451,  0.449,  0.447,  0.445,  0.442,  0.440,  0.438,  0.436,  0.434,  0.432, 0.430, 0.428, 0.427, 0.425,
    0.423,  0.421,  0.419,  0.417,  0.415,  0.413,  0.411,  0.410,  0.408,  0.406,  0.404,
};

namespace {

// Truncates toward zero without undefined behaviour: NaN gives 0, anything beyond the int range
// is held at its edge.
int TruncSafe(double v) {
    // NaN compares false with everything, so it must be caught before the range tests.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
    // int.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

} // namespace

int NextGridHz(int hz, int delta) {
    // Each point is rounded to whole hertz, as a frequency field shows it, before it is compared
    // with hz.
    const auto gridHz = [](int i) { return static_cast<int>(std::lround(FreqGrid[i])); };
    if (delta > 0) {
        // Upward search. For example, hz 1000: point 132 rounds to 1000, which is not above it, so
        // point 133 gives 1030.
        for (int i = 0; i < FREQ_GRID_SIZE; ++i)
            if (gridHz(i) > hz) return gridHz(i);
    } else {
        // A delta of 0 or below searches downward, from the top of the grid.
        for (int i = FREQ_GRID_SIZE - 1; i >= 0; --i)
            if (gridHz(i) < hz) return gridHz(i);
    }
    // When no point lies beyond hz in that direction, hz comes back unchanged; for example, 20000
    // searched upward gives 20000.
    return hz;
}

int NearestGridIndex(double hz) {
    int i = 0;
    while (i < FREQ_GRID_SIZE && !(FreqGrid[i] >= hz)) ++i;
    if (i >= FREQ_GRID_SIZE) return FREQ_GRID_SIZE - 1;
    if (i == 0) return 0;
    const double dLow = hz - FreqGrid[i - 1];
    const double dHigh = FreqGrid[i] - hz;
    // Ties go to the higher point: hz 1015 lies 15 from both 1000 and 1030 and gives index 133.
    return dLow < dHigh ? i - 1 : i;
}

int BandwidthIndexFromQ(double q) {
    // QTable falls as i grows, so this is the smallest step whose Q is not above q. For example, q
    // 1.0 first passes 0.999 and gives 134.
    for (int i = 0; i < QTABLE_SIZE; ++i)
        if (q >= QTable[i]) return i;
    // Reached by a q below the last entry, or by a NaN q.
    return BW_STEP_MAX;
}

// Exactly 0.0 at step 300 (ScaleValue divides once), so the band is off.
double GainDbFromIndex(int step) { return ScaleValue(Scale::BandGain, step); }

// For example, -3 dB gives 270.5 and then 270, and 0 dB gives 300. Truncation goes toward zero, so
// -31 dB gives -9.5 and then -9. Nothing is clamped here.
int GainIndexFromDb(double dB) { return TruncSafe((dB + 30.0) * 100.0 / 10.0 + 0.5); }

// The code is shifted by GAIN_CODE_OFFSET to a step, and the step is scaled to dB.
double GainDbFromCode(int gainCode) { return GainDbFromIndex(GainIndexFromCode(gainCode)); }

int ClampGainIndex(int step) { return std::clamp(step, GAIN_STEP_MIN, GAIN_STEP_MAX); }

// The nearest double to 0.05 + 0.01 step, so the index survives a round trip.
double BandwidthFromIndex(int step) { return ScaleValue(Scale::BandWidth, step); }

int BandwidthIndexFromOctaves(double octaves) { return TruncSafe((octaves - 0.05) / 0.01 + 0.05); }

int ClampBandwidthIndex(int step) { return std::clamp(step, BW_STEP_MIN, BW_STEP_MAX); }

// The step is clamped before indexing, so any int reads inside the table.
double QFromBandwidthIndex(int step) { return QTable[ClampBandwidthIndex(step)]; }

double ThresholdValue(int code) { return ScaleValue(Scale::LimitThreshold, code); }

std::string FrequencyHzText(int hz) { return ScaleText(Scale::BandFrequency, hz) + "Hz"; }

std::string GainCodeText(int gainCode) { return ScaleText(Scale::BandGain, GainIndexFromCode(gainCode)) + "dB"; }

std::string BandwidthStepText(int step) { return ScaleText(Scale::BandWidth, step) + "Oct"; }

// Step 0 gives "28.852"; steps out of range show the entry at the nearer end.
std::string QStepText(int step) { return FormatValue("%0.3f", QFromBandwidthIndex(step)); }

// The same text on every delay scale: the ranges differ, not the times.
std::string DelayText(int code) { return ScaleText(Scale::InputDelay, code); }

std::string VolumeText(int code) { return ScaleText(Scale::MaxVolume, code); }

std::string NoiseGateText(int code) { return ScaleText(Scale::NoiseGate, code); }

// The value is formatted with no unit, unlike ThresholdDbuText.
std::string ThresholdText(int code) { return FormatValue("%0.1f", ThresholdValue(code)); }

std::string ThresholdDbuText(int code) { return ScaleText(Scale::LimitThreshold, code); }

std::string FeedbackComboText(int level) { return ChoiceText(Choices::FEEDBACK_LEVEL, level); }

std::string FeedbackReportText(int level) {
    // Level 0 has its own text in each language.
    if (level == 0) return Tr(" 关闭 ", " OFF ");
    // Chinese adds 级 after the number: level 2 reads "FX 2" in English and "FX 2级" in Chinese.
    return std::string("FX") + FormatValue(Tr(" %d级", " %d"), level);
}

// Any non-zero polarity maps to choice 1, so the choice index stays 0 or 1.
std::string PolarityText(int polarity) { return ChoiceText(Choices::POLARITY, polarity == 0 ? 0 : 1); }

std::string SwitchText(int on) { return on ? "On" : "OFF"; }

std::string OutputSwitchText(int on) { return on ? Tr("开音", "On") : Tr("静音", "OFF"); }

// The report's "OFF" is the same in both languages, unlike the edit's.
std::string EchoSpaceText(int code) {
    // Only the upper end is checked here, and codes above it give an empty text.
    if (code > Scale::EchoSpace.max) return {};
    return BalanceText(static_cast<int>(ScaleValue(Scale::EchoSpace, code)), "OFF");
}

// Any code, unlike the edit, which holds its text at the range's end.
std::string EchoDelayText(int code) {
    // The scaled value is truncated to int before "%d", and the unit is taken from the scale.
    return FormatValue("%d", static_cast<int>(ScaleValue(Scale::EchoDelay, code))) + Scale::EchoDelay.unit;
}

std::string PercentText(int value) { return FormatValue("%d", value) + "%"; }

std::string LoRatioText(int value) { return ScaleText(Scale::EchoLoRatio, value); }

std::string ReverbTimeText(int code) { return ScaleText(Scale::ReverbTime, code); }

std::string PreDelayText(int code) { return ScaleText(Scale::ReverbPreDelay, code); }

std::string OutputGainText(int code, bool muted) {
    // When muted, the code is ignored and the fixed floor text is shown.
    if (muted) return "-60.0dB";
    return ScaleText(Scale::OutputLevel, code);
}

std::string MicReduceText(int code) { return ScaleText(Scale::MicReduce, code); }

std::string ReduceThresholdText(int code) { return ScaleText(Scale::ReduceThreshold, code); }

// When off, the percent is ignored.
std::string MixText(int percent, bool off) { return off ? std::string("0%") : PercentText(percent); }

std::string AttackText(int code) { return ScaleText(Scale::LimitAttack, code); }

std::string ReleaseText(int code) { return ChoiceText(Choices::RELEASE, code); }
