// Value scales of the parameter image: the frequency grid, the bandwidth-to-Q table, the code
// conversions and one display text per scale, plus the fixed-width text field routines.
//
// Every formatting function accepts any code (foreign data can hold anything) and returns the
// formula's result; none of them indexes a table without clamping first.
#pragma once

#include <cstdint>
#include <string>

constexpr int FREQ_GRID_SIZE = 241;
constexpr int QTABLE_SIZE = 296;

constexpr int GAIN_STEP_MIN = 0;      // -30.0 dB
constexpr int GAIN_STEP_ZERO = 300;   // 0.0 dB (also what a switched-off band reports)
constexpr int GAIN_STEP_MAX = 450;    // +15.0 dB
constexpr int GAIN_CODE_OFFSET = 300; // gainCode = gain step + 300, so 600 = 0 dB
constexpr int BW_STEP_MIN = 0;        // 0.05 octaves
constexpr int BW_STEP_MAX = 295;      // 3.00 octaves
constexpr int FREQ_MIN = 20;
constexpr int FREQ_MAX = 20000;
constexpr double GAIN_DB_MIN = -30.0;
constexpr double GAIN_DB_MAX = 15.0;
constexpr double BW_OCT_MIN = 0.05;
constexpr double BW_OCT_MAX = 3.00;

// The x axis of every response curve: a rounded 1/24-octave series, 19.7 Hz .. 20000 Hz.
extern const double FreqGrid[FREQ_GRID_SIZE];
// Q of bandwidth step i (0.05 + 0.01 i octaves), rounded to 3 decimals; strictly decreasing.
extern const double QTable[QTABLE_SIZE];

// printf-style formatting of one value; every display text goes through these.
std::string FormatValue(const char* fmt, int v);
std::string FormatValue(const char* fmt, double v);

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

// Shown values of the scales.
double DelayMs(int code);        // 0..99: code x 0.1 ms; 100 and above: (code - 100) + 10 ms
double AttackMs(int code);       // 0..6: (code + 3) x 0.1 ms; above: code - 6 ms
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

// Fixed-width text fields. The Put routines refuse an over-long text with the message
// "char Len error!" and return false, leaving the field untouched.
// Name: characters, spaces up to byte width - 2, NUL in byte width - 1 (text shorter than width).
bool PutNameField(std::uint8_t* field, int width, const std::string& text);
// Characters, then NUL bytes to the end (text shorter than width).
bool PutZeroField(std::uint8_t* field, int width, const std::string& text);
// Characters, then spaces to the end, no terminator (text of at most width characters).
bool PutTextField(std::uint8_t* field, int width, const std::string& text);
// width - 1 bytes (name) or all width bytes (text), up to the first NUL, blanks stripped at
// both ends.
std::string GetNameField(const std::uint8_t* field, int width);
std::string GetTextField(const std::uint8_t* field, int width);
// A name field as text to print: at most `width` - 1 bytes up to the first NUL, spaces trimmed at
// both ends, every byte outside printable ASCII (and the backslash) written as \xNN, so that
// foreign bytes cannot garble a terminal or a file and two different names never read alike.
std::string PrintableName(const std::uint8_t* field, int width);
