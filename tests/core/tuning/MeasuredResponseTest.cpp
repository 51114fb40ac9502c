// Measurements and targets from text onto the graph grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/model/Language.h"
#include "core/tuning/MeasuredResponse.h"

namespace {

// n points log-spaced over lo..hi, level = slope dB per octave relative to 1 kHz, one per line.
std::string SlopeLines(int n, double lo, double hi, double slope, const char* sep) {
    std::string text;
    for (int k = 0; k < n; ++k) {
        const double hz = lo * std::pow(hi / lo, double(k) / (n - 1));
        char line[96];
        std::snprintf(line, sizeof line, "%.6f%s%.6f%s0\n", hz, sep, slope * std::log2(hz / 1000.0), sep);
        text += line;
    }
    return text;
}

int GridIndexOf(double hz) {
    for (int i = 0; i < FREQ_GRID_SIZE; ++i)
        if (FreqGrid[i] == hz) return i;
    return -1;
}

TEST(MeasuredResponseTest, TextExportAndCsvGiveTheSameNormalisedCurve) {
    // A measurement program's export: '*' comments, then freq spl phase with any separator.
    const std::string rew = "* Measurement data measured by a microphone\n* Freq(Hz) SPL(dB) Phase(degrees)\n" +
                            SlopeLines(40, 10.0, 24000.0, -1.5, "\t");
    const std::string csv = "hz,db\n" + SlopeLines(40, 10.0, 24000.0, -1.5, ",");
    const std::string bare = SlopeLines(40, 10.0, 24000.0, -1.5, " ");
    const ResponseLoad a = MeasurementFromText(rew, "room.txt");
    const ResponseLoad b = MeasurementFromText(csv, "room.csv");
    const ResponseLoad c = MeasurementFromText(bare, "room.dat");
    ASSERT_TRUE(a.ok) << a.error.en;
    ASSERT_TRUE(b.ok) << b.error.en;
    ASSERT_TRUE(c.ok) << c.error.en;
    EXPECT_EQ(a.response.name, "room.txt");
    EXPECT_EQ(a.response.covered.first, 0);
    EXPECT_EQ(a.response.covered.last, FREQ_GRID_SIZE - 1);
    // A straight line on a log axis survives log-frequency interpolation exactly, and the mean
    // over 200 Hz..2 kHz becomes 0 dB.
    const GridRange mid = GridRangeOf(200.0, 2000.0);
    EXPECT_NEAR(MeanOver(a.response.db, mid), 0.0, 1e-9);
    const double level = a.response.levelDb;
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) {
        EXPECT_NEAR(a.response.db[i], -1.5 * std::log2(FreqGrid[i] / 1000.0) - level, 1e-4) << FreqGrid[i];
        EXPECT_DOUBLE_EQ(a.response.db[i], b.response.db[i]);
        EXPECT_DOUBLE_EQ(a.response.db[i], c.response.db[i]);
    }
}

TEST(MeasuredResponseTest, ShortSpanHoldsItsEndsAndNormalisesOverWhatItCovers) {
    // A subwoofer measurement: 30..150 Hz, never reaching 200 Hz.
    const ResponseLoad sub = MeasurementFromText(SlopeLines(12, 30.0, 150.0, 3.0, " "), "sub.txt");
    ASSERT_TRUE(sub.ok) << sub.error.en;
    EXPECT_EQ(FreqGrid[sub.response.covered.first], 30.4);
    EXPECT_EQ(FreqGrid[sub.response.covered.last], 149);
    EXPECT_NEAR(MeanOver(sub.response.db, sub.response.covered), 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(sub.response.db[0], sub.response.db[sub.response.covered.first - 1]);
    EXPECT_DOUBLE_EQ(sub.response.db[FREQ_GRID_SIZE - 1], sub.response.db[sub.response.covered.last + 1]);
}

TEST(MeasuredResponseTest, DensePointsAreAveragedWithinAGridCell) {
    // Alternating +1/-1 dB every 1/200 octave: interpolating would pick either, the cell mean
    // is close to 0.
    std::string text;
    for (int k = 0; k <= 2000; ++k) {
        const double hz = 20.0 * std::pow(2.0, k / 200.0);
        text += std::to_string(hz) + " " + (k % 2 ? "1" : "-1") + "\n";
    }
    const ResponseLoad m = MeasurementFromText(text, "dense.txt");
    ASSERT_TRUE(m.ok) << m.error.en;
    const int i1k = GridIndexOf(1000);
    EXPECT_LT(std::fabs(m.response.db[i1k] + m.response.levelDb), 0.25);
}

TEST(MeasuredResponseTest, TargetFromAFewPointsIsStraightPerOctave) {
    // A house curve: +6 dB at 20 Hz falling to 0 at 200 Hz, flat to 2 kHz, -3 dB at 20 kHz.
    const ResponseLoad t = TargetFromText("hz,db\n20,6\n200,0\n2000,0\n20000,-3\n", "house.csv");
    ASSERT_TRUE(t.ok) << t.error.en;
    EXPECT_NEAR(t.response.levelDb, 0.0, 1e-12);
    EXPECT_NEAR(t.response.db[GridIndexOf(62.5)], 6.0 - 6.0 * std::log10(62.5 / 20.0), 1e-9);
    EXPECT_NEAR(t.response.db[GridIndexOf(1000)], 0.0, 1e-12);
    EXPECT_NEAR(t.response.db[GridIndexOf(8000)], -3.0 * std::log10(8000.0 / 2000.0), 1e-9);
    EXPECT_NEAR(t.response.db[0], 6.0, 1e-12); // held below the first point
    const ResponseLoad one = TargetFromText("1000,3\n", "one.csv");
    ASSERT_TRUE(one.ok);
    for (double v : one.response.db) EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST(MeasuredResponseTest, Utf16FilesAndTheEdgesOfTheRangesAreRead) {
    // 1 Hz..100 kHz and -200..+200 dB are taken, in a file saved as UTF-16 with its mark.
    const std::string text = "* edges\r\n1 -200\r\n" + SlopeLines(12, 20.0, 20000.0, 0.0, "\t") + "100000 200\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    const ResponseLoad plain = MeasurementFromText(text, "m.txt");
    const ResponseLoad wide = MeasurementFromText(utf16, "m.txt");
    ASSERT_TRUE(plain.ok) << plain.error.en;
    ASSERT_TRUE(wide.ok) << wide.error.en;
    EXPECT_EQ(wide.response.db, plain.response.db);
}

// A file of millions of points is no measurement; it is refused at the line past the limit.
TEST(MeasuredResponseTest, MoreThanTwoMillionPointsAreRefused) {
    std::string text;
    text.reserve(std::size_t(RESPONSE_MAX_POINTS) * 14);
    char line[32];
    for (int k = 0; k <= RESPONSE_MAX_POINTS; ++k)
        text.append(line, std::size_t(std::snprintf(line, sizeof line, "%.2f 0\n", 20.0 + k * 0.01)));
    const ResponseLoad load = MeasurementFromText(text, "big.txt");
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.error.en, "big.txt, line 2000001: more than 2000000 points; this does not look like a measurement");
    EXPECT_NE(load.error.zh.find("点数超过 2000000"), std::string::npos) << load.error.zh;
}

TEST(MeasuredResponseTest, BadInputNamesFileAndLineInBothLanguages) {
    const std::string good = SlopeLines(12, 20.0, 20000.0, 0.0, " ");
    struct Case {
        const char* what;
        std::string text;
        const char* en; // expected in the English message
        const char* zh; // expected in the Chinese message
    };
    const Case cases[] = {
        {"empty", "", "m.txt: the file is empty", "m.txt：文件为空"},
        {"comments only", "* nothing measured\n\n", "m.txt: the file is empty", "文件为空"},
        {"words in the data", good + "100 abc\n", "m.txt, line 13: expected two numbers", "m.txt，第 13 行：应为"},
        {"one column", "hz,db\n100\n", "m.txt, line 2: expected two numbers", "第 2 行"},
        {"NaN", "100 1\n200 nan\n", "m.txt, line 2: not a finite number", "NaN"},
        {"infinity", "100 1\ninf 2\n", "line 2: not a finite number", "第 2 行"},
        {"falling", "100 1\n300 2\n200 3\n",
         "m.txt, line 3: frequency 200 Hz does not rise above the line before (300 Hz)", "200Hz"},
        {"repeated", "100 1\n100 2\n", "line 2: frequency 100 Hz does not rise", "第 2 行"},
        {"zero hertz", "0 1\n", "line 1: frequency 0 Hz lies outside 1 Hz..100 kHz", "第 1 行"},
        {"below 1 Hz", "0.5 1\n2 1\n", "line 1: frequency 0.5 Hz lies outside 1 Hz..100 kHz", "0.5Hz"},
        {"above 100 kHz", good + "100001 0\n", "line 13: frequency 100001 Hz lies outside", "1Hz..100kHz"},
        {"level far too high", "100 1\n200 1e300\n", "line 2: level 1e+300 dB lies outside -200..+200 dB",
         "第 2 行：电平 1e+300dB"},
        {"level far too low", "100 1\n200 -200.5\n", "line 2: level -200.5 dB lies outside", "-200..+200dB"},
        {"control characters shown escaped", "100 1\n200 \x1b[2J\n",
         "line 2: expected two numbers, frequency and level: 200 \\x1B[2J", "200 \\x1B[2J"},
        {"too few", "hz,db\n100 0\n200 0\n300 0\n", "m.txt: only 3 points, at least 10 are needed", "至少需要 10 个"},
        {"outside the graph", SlopeLines(12, 21000.0, 30000.0, 0.0, " "), "m.txt: its frequencies", "不在图表范围"},
    };
    for (const Case& c : cases) {
        const ResponseLoad load = MeasurementFromText(c.text, "m.txt");
        EXPECT_FALSE(load.ok) << c.what;
        EXPECT_NE(load.error.en.find(c.en), std::string::npos) << c.what << ": " << load.error.en;
        EXPECT_NE(load.error.zh.find(c.zh), std::string::npos) << c.what << ": " << load.error.zh;
    }
    const int saved = g_bChinese;
    g_bChinese = 0;
    EXPECT_EQ(MeasurementFromText("", "m.txt").error.Pick(), "m.txt: the file is empty");
    g_bChinese = saved;
    const ResponseLoad missing = LoadMeasurementFile("/nonexistent/room.txt");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error.en, "/nonexistent/room.txt: cannot be read");
}

} // namespace
