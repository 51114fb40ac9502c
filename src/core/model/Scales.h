// The frequency grid, the bandwidth-to-Q table, the code conversions and one display text per
// field, all built on the value scale table (model/ValueScale.h).
//
// Every formatting function accepts any code (foreign data can hold anything) and returns the
// formula's result; none of them indexes a table without clamping first.
#pragma once

#include <string>

#include "core/model/ValueScale.h"

constexpr int FREQ_GRID_SIZE = 241;
constexpr int QTABLE_SIZE = 296;

// The band scales' limits under the names the filter maths use; the scales hold the numbers.
constexpr int GAIN_STEP_MIN = Scale::BandGain.min; // -30.0 dB
// 0.0 dB (also what a switched-off band reports): the position whose value is 0.
constexpr int GAIN_STEP_ZERO = static_cast<int>(Scale::BandGain.offset / Scale::BandGain.step + 0.5);
constexpr int GAIN_STEP_MAX = Scale::BandGain.max;         // +15.0 dB
constexpr int GAIN_CODE_OFFSET = Scale::BandGain.codeBase; // gainCode = gain step + 300, so 600 = 0 dB
constexpr int BW_STEP_MIN = Scale::BandWidth.min;          // 0.05 octaves
constexpr int BW_STEP_MAX = Scale::BandWidth.max;          // 3.00 octaves
constexpr int FREQ_MIN = Scale::BandFrequency.min;
constexpr int FREQ_MAX = Scale::BandFrequency.max;
// The values at the scales' ends (p * step - offset; a test holds them equal to ScaleValue's).
constexpr double GAIN_DB_MIN = GAIN_STEP_MIN * Scale::BandGain.step - Scale::BandGain.offset;
constexpr double GAIN_DB_MAX = GAIN_STEP_MAX * Scale::BandGain.step - Scale::BandGain.offset;
constexpr double BW_OCT_MIN = BW_STEP_MIN * Scale::BandWidth.step - Scale::BandWidth.offset;
constexpr double BW_OCT_MAX = BW_STEP_MAX * Scale::BandWidth.step - Scale::BandWidth.offset;

// The x axis of every response curve: a rounded 1/24-octave series, 19.7 Hz .. 20000 Hz.
extern const double FreqGrid[FREQ_GRID_SIZE];
// Q of bandwidth step i (0.05 + 0.01 i octaves), rounded to 3 decimals; strictly decreasing.
extern const double QTable[QTABLE_SIZE];

// Grid index nearest to hz; a tie goes to the higher point; above 20000 Hz gives 240.
int NearestGridIndex(double hz);
// The next grid frequency in whole hertz (as a frequency field shows it) above (delta > 0) or
// below hz; hz itself when there is none.
int NextGridHz(int hz, int delta);
// First bandwidth step whose Q is <= q; 295 when none is.
int BandwidthIndexFromQ(double q);

// Gain: step 0..450 is -30.0..+15.0 dB. Step 300 gives exactly 0.0.
double GainDbFromIndex(int step);
int GainIndexFromDb(double dB);      // trunc((dB + 30) * 100 / 10 + 0.5)
double GainDbFromCode(int gainCode); // code / 10 - 60
inline int GainCodeFromIndex(int step) { return step + GAIN_CODE_OFFSET; }
inline int GainIndexFromCode(int gainCode) { return gainCode - GAIN_CODE_OFFSET; }
int ClampGainIndex(int step);

// Bandwidth: step 0..295 is 0.05..3.00 octaves.
double BandwidthFromIndex(int step);
int BandwidthIndexFromOctaves(double octaves); // trunc((octaves - 0.05) / 0.01 + 0.05)
int ClampBandwidthIndex(int step);
double QFromBandwidthIndex(int step); // QTable with the step clamped

// Shown value of the limiter threshold.
double ThresholdValue(int code); // code x 0.1 - 30

// Display texts, one per scale (Chinese or English by g_bChinese where both exist).
std::string FrequencyHzText(int hz);              // "%dHz"
std::string GainCodeText(int gainCode);           // "%0.1fdB" of code / 10 - 60
std::string BandwidthStepText(int step);          // "%0.2fOct"
std::string QStepText(int step);                  // "%0.3f" of QTable (step clamped)
std::string DelayText(int code);                  // "%0.1fms"
std::string VolumeText(int code);                 // "%d" of code - 80, then "dB"
std::string NoiseGateText(int code);              // 0: OFF; else "%0.1fdBu" of code - 120
std::string ThresholdText(int code);              // mic and music: "%0.1f"
std::string ThresholdDbuText(int code);           // output: "%0.1fdBu"
std::string FeedbackComboText(int level);         // "OFF", "1 Level" .. "4 Level"
std::string FeedbackReportText(int level);        // " OFF ", "FX 2"
std::string PolarityText(int polarity);           // "Pol+" / "Pol-"
std::string SwitchText(int on);                   // mic and music: "On" / "OFF"
std::string OutputSwitchText(int on);             // output: "On" / "OFF" (sound on / muted)
std::string EchoSpaceText(int code);              // "R_30%", "OFF", "L_30%", empty above 200
std::string EchoDelayText(int code);              // "%dms" of 2 x code
std::string PercentText(int value);               // "%d" then "%"
std::string LoRatioText(int value);               // "%d"
std::string ReverbTimeText(int code);             // "%0.1fs" of code x 0.1
std::string PreDelayText(int code);               // "%dms"
std::string OutputGainText(int code, bool muted); // muted: "-60.0dB"; else "%0.1fdB" of code - 60
std::string MicReduceText(int code);              // 80: OFF; else "%0.1fdB" of code - 80
std::string ReduceThresholdText(int code);        // "%0.1fdB" of code - 80
std::string MixText(int percent, bool off);       // off: "0%"; else "%d" then "%"
std::string AttackText(int code);                 // "%0.1fms" for 0..6, else "%dms"
std::string ReleaseText(int code);                // "Atk x 2" .. "Atk x 32"; empty otherwise
