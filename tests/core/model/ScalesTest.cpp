/*
 * Tests the scale tables and conversions for band frequency, Q, gain and bandwidth, and the text
 * each value is shown as in English and Chinese. It also tests the helpers that write and read
 * fixed-width name and text fields. The text functions read the global language flag g_bChinese,
 * so LanguageGuard sets it for a scope and restores it afterwards. The field helpers report
 * refusals through a notifier, which the TextFieldTest fixture records so that the exact message
 * can be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/model/Language.h"
#include "core/model/NameField.h"
#include "core/model/Scales.h"
#include "support/RecordingNotifier.h"

namespace {

// saved is initialised from the current flag before the constructor body overwrites it, and the
// destructor puts it back, so a failing expectation cannot leave the other language set for later
// tests.
struct LanguageGuard {
    int saved = g_bChinese;
    explicit LanguageGuard(int chinese) { g_bChinese = chinese; }
    ~LanguageGuard() { g_bChinese = saved; }
};

TEST(FreqGridTest, LiteralValuesAscending) {
    EXPECT_DOUBLE_EQ(FreqGrid[0], 19.7);
    EXPECT_DOUBLE_EQ(FreqGrid[11], 27.0);
    EXPECT_DOUBLE_EQ(FreqGrid[76], 179.0); // not the series' 177
    EXPECT_DOUBLE_EQ(FreqGrid[136], 1000.0);
    EXPECT_DOUBLE_EQ(FreqGrid[192], 5000.0);
    EXPECT_DOUBLE_EQ(FreqGrid[216], 10079.0);
    EXPECT_DOUBLE_EQ(FreqGrid[240], 20000.0);
    // The whole grid must rise strictly, so no two entries are equal.
    for (int i = 1; i < FREQ_GRID_SIZE; ++i) EXPECT_LT(FreqGrid[i - 1], FreqGrid[i]) << i;
}

TEST(QTableTest, MatchesRoundedFormulaAndDecreases) {
    EXPECT_DOUBLE_EQ(QTable[0], 28.852);
    EXPECT_DOUBLE_EQ(QTable[1], 24.043);
    EXPECT_DOUBLE_EQ(QTable[4], 16.027);
    EXPECT_DOUBLE_EQ(QTable[295], 0.404);
    for (int i = 0; i < QTABLE_SIZE; ++i) {
        // Entry i is a bandwidth of 0.05 + 0.01·i octaves; with p = 2^bw, the Q is √p/(p−1). For i
        // = 0, p ≈ 1.0353 and √p/(p−1) ≈ 28.852.
        const double p = std::pow(2.0, 0.05 + 0.01 * i);
        // The table holds three decimals, so each entry may differ from the formula by half a
        // thousandth; the tiny extra margin covers values rounded at exactly that half.
        EXPECT_NEAR(QTable[i], std::sqrt(p) / (p - 1.0), 0.0005 + 1e-12) << i;
        if (i > 0) {
            EXPECT_LT(QTable[i], QTable[i - 1]) << i;
        }
    }
}

// Values outside the grid clamp to its ends: 65535 and 20001 give 240, while 5, 0 and negative
// input give 0. Between entries the nearer one wins, so 1010 goes to 1000 at index 136.
TEST(NearestGridIndexTest, Cases) {
    struct Case {
        double hz;
        int index;
    } cases[] = {
        {1000, 136},  {20, 1},     // 20 lies midway between 19.7 and 20.3: the tie goes up
        {1010, 136},  {1015, 137}, // 1015 is 15 from both 1000 and 1030
        {20000, 240}, {20001, 240}, {65535, 240}, {5, 0}, {0, 0}, {-100, 0}, {19.7, 0}, {179, 76},
    };
    for (const Case& c : cases) EXPECT_EQ(NearestGridIndex(c.hz), c.index) << c.hz;
    // NaN compares false with everything, yet it still lands on the top index.
    EXPECT_EQ(NearestGridIndex(NAN), 240);
}

TEST(BandwidthIndexFromQTest, EdgesAndRoundTrip) {
    // A Q above the first entry clamps to index 0, and a Q at or below the last entry, even a
    // negative one, clamps to 295.
    EXPECT_EQ(BandwidthIndexFromQ(100.0), 0);
    EXPECT_EQ(BandwidthIndexFromQ(28.852), 0);
    // 28.0 lies nearer QTable[0] (28.852) than QTable[1] (24.043), but it maps to 1.
    EXPECT_EQ(BandwidthIndexFromQ(28.0), 1);
    EXPECT_EQ(BandwidthIndexFromQ(0.404), 295);
    EXPECT_EQ(BandwidthIndexFromQ(0.1), 295);
    EXPECT_EQ(BandwidthIndexFromQ(-1.0), 295);
    // Every table entry maps back to its own index.
    for (int i = 0; i < QTABLE_SIZE; ++i) EXPECT_EQ(BandwidthIndexFromQ(QTable[i]), i);
}

TEST(GainScaleTest, StepsAndCodesRoundTrip) {
    EXPECT_EQ(GainDbFromIndex(300), 0.0); // exactly: a zero gain switches the band off
    EXPECT_EQ(GainDbFromCode(600), 0.0);
    // The tested codes follow dB = (code − 600) / 10: code 300 gives -30 and code 750 gives +15.
    EXPECT_DOUBLE_EQ(GainDbFromCode(300), -30.0);
    EXPECT_DOUBLE_EQ(GainDbFromCode(750), 15.0);
    for (int step = GAIN_STEP_MIN; step <= GAIN_STEP_MAX; ++step)
        ASSERT_EQ(GainIndexFromDb(GainDbFromIndex(step)), step) << step;
    // 3.27 dB is 32.7 tenths, rounded to 33 steps above step 300, the step that gives 0 dB.
    EXPECT_EQ(GainIndexFromDb(3.27), 333);
    EXPECT_EQ(GainIndexFromDb(NAN), 0); // defined, not undefined behaviour
    // Steps clamp to the range 0 to 450.
    EXPECT_EQ(ClampGainIndex(-5300), 0);
    EXPECT_EQ(ClampGainIndex(9999), 450);
}

// The band limits other code uses in dB and octaves are the ends of the table's scales.
TEST(GainScaleTest, LimitsAreTheEndsOfTheScales) {
    // The limits are compared exactly, so they must be these very values, not close ones.
    EXPECT_EQ(ScaleValue(Scale::BandGain, GAIN_STEP_MIN), GAIN_DB_MIN);
    EXPECT_EQ(ScaleValue(Scale::BandGain, GAIN_STEP_MAX), GAIN_DB_MAX);
    EXPECT_EQ(ScaleValue(Scale::BandWidth, BW_STEP_MIN), BW_OCT_MIN);
    EXPECT_EQ(ScaleValue(Scale::BandWidth, BW_STEP_MAX), BW_OCT_MAX);
    // The zero step's code is 600, the code that shows as 0.0dB.
    EXPECT_EQ(GainCodeFromIndex(GAIN_STEP_ZERO), 600);
}

TEST(BandwidthScaleTest, StepsRoundTrip) {
    for (int step = BW_STEP_MIN; step <= BW_STEP_MAX; ++step)
        ASSERT_EQ(BandwidthIndexFromOctaves(BandwidthFromIndex(step)), step) << step;
    // 0.3 octaves is 0.05 + 0.01·25, which is step 25.
    EXPECT_EQ(BandwidthIndexFromOctaves(0.3), 25);
    EXPECT_EQ(ClampBandwidthIndex(60000), 295);
    // Out-of-range steps are clamped before formatting: 60000 shows the last Q and -3 the first.
    EXPECT_EQ(QStepText(60000), "0.404");
    EXPECT_EQ(QStepText(-3), "28.852");
}

// One formatting case: what labels failures, text produces the string under the current language,
// and en and zh are the strings expected with the flag at 0 and at 1.
struct TextCase {
    const char* what;
    std::function<std::string()> text;
    const char* en;
    const char* zh;
};

TEST(ScaleTextTest, BothLanguages) {
    // The codes trace simple offsets. Volume dB = code − 80; noise gate dBu = code − 120, with
    // code 0 shown as OFF; threshold = (code − 300) / 10. Echo delay doubles its code, and release
    // 0 to 5 gives Atk x 2 to Atk x 32, with 6 past the list. Echo space is OFF at 100 and reads
    // right below it and left above it by the distance, so 70 is R_30%; 201 lies outside and gives
    // empty text.
    const TextCase cases[] = {
        {"freq", [] { return FrequencyHzText(1000); }, "1000Hz", "1000Hz"},
        {"gain 600", [] { return GainCodeText(600); }, "0.0dB", "0.0dB"},
        {"gain 300", [] { return GainCodeText(300); }, "-30.0dB", "-30.0dB"},
        {"gain 750", [] { return GainCodeText(750); }, "15.0dB", "15.0dB"},
        {"bw", [] { return BandwidthStepText(25); }, "0.30Oct", "0.30Oct"},
        {"q", [] { return QStepText(4); }, "16.027", "16.027"},
        {"delay 0", [] { return DelayText(0); }, "0.0ms", "0.0ms"},
        {"delay 99", [] { return DelayText(99); }, "9.9ms", "9.9ms"},
        {"delay 100", [] { return DelayText(100); }, "10.0ms", "10.0ms"},
        {"delay 120", [] { return DelayText(120); }, "30.0ms", "30.0ms"},
        {"volume 0", [] { return VolumeText(0); }, "-80dB", "-80dB"},
        {"volume 80", [] { return VolumeText(80); }, "0dB", "0dB"},
        {"volume 90", [] { return VolumeText(90); }, "10dB", "10dB"},
        {"gate 0", [] { return NoiseGateText(0); }, "OFF", "关闭"},
        {"gate 1", [] { return NoiseGateText(1); }, "-119.0dBu", "-119.0dBu"},
        {"gate 60", [] { return NoiseGateText(60); }, "-60.0dBu", "-60.0dBu"},
        {"gate 100", [] { return NoiseGateText(100); }, "-20.0dBu", "-20.0dBu"},
        {"threshold 500", [] { return ThresholdText(500); }, "20.0", "20.0"},
        {"threshold 300", [] { return ThresholdText(300); }, "0.0", "0.0"},
        {"threshold 0", [] { return ThresholdText(0); }, "-30.0", "-30.0"},
        {"threshold dBu", [] { return ThresholdDbuText(500); }, "20.0dBu", "20.0dBu"},
        {"fb combo 0", [] { return FeedbackComboText(0); }, "OFF", "关闭"},
        {"fb combo 3", [] { return FeedbackComboText(3); }, "3 Level", "3级"},
        {"fb report 0", [] { return FeedbackReportText(0); }, " OFF ", " 关闭 "},
        {"fb report 2", [] { return FeedbackReportText(2); }, "FX 2", "FX 2级"},
        {"polarity 0", [] { return PolarityText(0); }, "Pol+", "正相"},
        {"polarity 1", [] { return PolarityText(1); }, "Pol-", "反相"},
        {"switch on", [] { return SwitchText(1); }, "On", "On"},
        {"switch off", [] { return SwitchText(0); }, "OFF", "OFF"},
        {"out on", [] { return OutputSwitchText(1); }, "On", "开音"},
        {"out off", [] { return OutputSwitchText(0); }, "OFF", "静音"},
        {"space 0", [] { return EchoSpaceText(0); }, "R_100%", "R_100%"},
        {"space 70", [] { return EchoSpaceText(70); }, "R_30%", "R_30%"},
        {"space 100", [] { return EchoSpaceText(100); }, "OFF", "OFF"},
        {"space 130", [] { return EchoSpaceText(130); }, "L_30%", "L_30%"},
        {"space 200", [] { return EchoSpaceText(200); }, "L_100%", "L_100%"},
        {"space 201", [] { return EchoSpaceText(201); }, "", ""},
        {"echo delay", [] { return EchoDelayText(200); }, "400ms", "400ms"},
        {"percent", [] { return PercentText(55); }, "55%", "55%"},
        {"lo ratio", [] { return LoRatioText(12); }, "12", "12"},
        {"reverb", [] { return ReverbTimeText(60); }, "6.0s", "6.0s"},
        {"pre-delay", [] { return PreDelayText(100); }, "100ms", "100ms"},
        {"out gain muted", [] { return OutputGainText(66, true); }, "-60.0dB", "-60.0dB"},
        {"out gain", [] { return OutputGainText(66, false); }, "6.0dB", "6.0dB"},
        {"reduce off", [] { return MicReduceText(80); }, "OFF", "关闭"},
        {"reduce", [] { return MicReduceText(70); }, "-10.0dB", "-10.0dB"},
        {"reduce threshold", [] { return ReduceThresholdText(50); }, "-30.0dB", "-30.0dB"},
        {"mix off", [] { return MixText(75, true); }, "0%", "0%"},
        {"mix", [] { return MixText(75, false); }, "75%", "75%"},
        {"attack 0", [] { return AttackText(0); }, "0.3ms", "0.3ms"},
        {"attack 6", [] { return AttackText(6); }, "0.9ms", "0.9ms"},
        {"attack 7", [] { return AttackText(7); }, "1ms", "1ms"},
        {"attack 106", [] { return AttackText(106); }, "100ms", "100ms"},
        {"release 0", [] { return ReleaseText(0); }, "Atk x 2", "Atk x 2"},
        {"release 5", [] { return ReleaseText(5); }, "Atk x 32", "Atk x 32"},
        {"release 6", [] { return ReleaseText(6); }, "", ""},
        {"release -1", [] { return ReleaseText(-1); }, "", ""},
    };
    // Each case runs under both flags, each in its own scope, so the flag is restored before the
    // next expectation.
    for (const TextCase& c : cases) {
        {
            LanguageGuard lang(0);
            EXPECT_EQ(c.text(), c.en) << c.what;
        }
        {
            LanguageGuard lang(1);
            EXPECT_EQ(c.text(), c.zh) << c.what;
        }
    }
}

// lang{0} fixes English for each test so refusal messages compare with the English text; the
// notifier collects what the helpers report.
class TextFieldTest : public ::testing::Test {
protected:
    CRecordingNotifier notifier;
    LanguageGuard lang{0};
};

// Seven characters fill a width-8 name field, and the last byte is the terminator.
TEST_F(TextFieldTest, NameFieldFillsAndTerminates) {
    std::uint8_t field[8];
    ASSERT_TRUE(PutNameField(field, 8, "ABCDEFG"));
    const std::uint8_t full[8] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x00};
    EXPECT_EQ(std::memcmp(field, full, 8), 0);

    // A shorter name is padded with spaces up to the terminator, and reading it strips the
    // padding.
    ASSERT_TRUE(PutNameField(field, 8, "AB"));
    const std::uint8_t padded[8] = {'A', 'B', ' ', ' ', ' ', ' ', ' ', 0};
    EXPECT_EQ(std::memcmp(field, padded, 8), 0);
    EXPECT_EQ(GetNameField(field, 8), "AB");

    std::uint8_t program[16];
    // Width 16 takes at most 15 characters; byte 15 is the terminator.
    ASSERT_TRUE(PutNameField(program, 16, "FIFTEEN CHARS!!"));
    EXPECT_EQ(program[15], 0);
    EXPECT_EQ(GetNameField(program, 16), "FIFTEEN CHARS!!");
    // Successful writes report nothing.
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(TextFieldTest, OverlongTextsAreRefusedAndLeaveTheField) {
    // Name and zero fields hold one character less than their width, while a 20-byte text field
    // holds 20, so 21 characters are refused. Width 0 is refused even for empty text.
    struct Case {
        const char* what;
        std::function<bool(std::uint8_t*)> put;
        int width;
    } cases[] = {
        {"name 8", [](std::uint8_t* f) { return PutNameField(f, 8, "ABCDEFGH"); }, 8},
        {"name 16", [](std::uint8_t* f) { return PutNameField(f, 16, std::string(16, 'x')); }, 16},
        {"zero 8", [](std::uint8_t* f) { return PutZeroField(f, 8, "ABCDEFGH"); }, 8},
        {"text 20", [](std::uint8_t* f) { return PutTextField(f, 20, std::string(21, 'x')); }, 20},
        {"width 0", [](std::uint8_t* f) { return PutNameField(f, 0, ""); }, 8},
    };
    for (const Case& c : cases) {
        // 24 bytes cover the widest case, and the 0x5A fill shows any byte a refused write
        // touched.
        std::uint8_t field[24];
        std::memset(field, 0x5A, sizeof field);
        notifier.messages.clear();
        EXPECT_FALSE(c.put(field)) << c.what;
        for (std::uint8_t b : field) ASSERT_EQ(b, 0x5A) << c.what;
        // Each refusal posts exactly one message.
        ASSERT_EQ(notifier.messages.size(), 1u) << c.what;
        EXPECT_EQ(notifier.messages[0], "char Len error!");
    }
    // Under the Chinese flag the same refusal gives the Chinese message.
    LanguageGuard zh(1);
    std::uint8_t field[8] = {};
    notifier.messages.clear();
    EXPECT_FALSE(PutNameField(field, 8, "ABCDEFGH"));
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0], "字符长度错误!");
}

TEST_F(TextFieldTest, ZeroAndTextFields) {
    std::uint8_t out[8];
    std::memset(out, 0x5A, sizeof out);
    // A zero field pads with NUL rather than spaces, and it reads back the same way.
    ASSERT_TRUE(PutZeroField(out, 8, "SW"));
    const std::uint8_t zeros[8] = {'S', 'W', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, zeros, 8), 0);
    EXPECT_EQ(GetNameField(out, 8), "SW");

    // Two extra bytes past the 20-byte field catch any write beyond it.
    std::uint8_t line[22];
    std::memset(line, 0x5A, sizeof line);
    // A text field stores all 20 characters with no terminator.
    ASSERT_TRUE(PutTextField(line, 20, "12345678901234567890"));
    EXPECT_EQ(line[19], '0');
    EXPECT_EQ(line[20], 0x5A); // no terminator, nothing past the field
    EXPECT_EQ(GetTextField(line, 20), "12345678901234567890");

    ASSERT_TRUE(PutTextField(line, 20, "Hi"));
    // Short text is padded with spaces to the full width, and the padding is stripped on read.
    EXPECT_EQ(line[2], ' ');
    EXPECT_EQ(line[19], ' ');
    EXPECT_EQ(GetTextField(line, 20), "Hi");
}

TEST_F(TextFieldTest, GetStopsAtNulReadsOnlyItsBytesAndStrips) {
    // A foreign name whose last byte is not NUL: the name reads only width - 1 bytes.
    const std::uint8_t name[8] = {' ', ' ', 'M', 'I', 'C', ' ', ' ', 'Z'};
    // Only the first 7 bytes are read, so the trailing 'Z' is ignored; leading and trailing spaces
    // are stripped.
    EXPECT_EQ(GetNameField(name, 8), "MIC");
    const std::uint8_t stopped[8] = {'A', 'B', 0, 'C', 'D', 'E', 'F', 0};
    // Reading stops at the first NUL even when bytes follow it.
    EXPECT_EQ(GetNameField(stopped, 8), "AB");
    const std::uint8_t blank[20] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // A field of only spaces strips to empty.
    EXPECT_EQ(GetTextField(blank, 20), "");
    // Width 1 leaves no room for characters and width 0 leaves none at all, so both read as empty.
    EXPECT_EQ(GetNameField(name, 1), "");
    EXPECT_EQ(GetNameField(name, 0), "");
}

} // namespace
