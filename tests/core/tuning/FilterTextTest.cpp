// Filter text: the Q/bandwidth conversion, parsing the files other programs write, exporting a
// channel, and the import's plan, summary and apply step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/channels/KTV_OutData.h"
#include "core/channels/MIC_InData.h"
#include "core/channels/ModelFixture.h"
#include "core/model/DataDefine.h"
#include "core/model/Scales.h"
#include "core/response/Filter.h"
#include "core/tuning/FilterImport.h"
#include "core/tuning/FilterText.h"

namespace {

// A fresh image, no link, English texts.
class FilterTextTest : public ModelTest {
protected:
    static FilterText Parse(const std::string& text) {
        const FilterTextParse p = ParseFilterText(text, "f.txt");
        EXPECT_TRUE(p.ok) << p.error.en;
        return p.text;
    }
    static bool HasNote(const FilterImportPlan& plan, ImportNoteKind kind, int line, const char* words) {
        for (const ImportNote& n : plan.notes)
            if (n.kind == kind && n.line == line && n.text.en.find(words) != std::string::npos) return true;
        return false;
    }
};

TEST_F(FilterTextTest, QAndOctavesConvertExactly) {
    EXPECT_NEAR(OctavesFromQ(std::sqrt(2.0)), 1.0, 1e-12);
    EXPECT_NEAR(OctavesFromQ(2.871), 0.5, 5e-5);
    for (double bw : {0.05, 0.3, 1.0, 2.5, 3.0}) EXPECT_NEAR(OctavesFromQ(QFromOctaves(bw)), bw, 1e-12);
    // The processor's Q table is the same relation, rounded.
    for (int step : {0, 25, 95, 295}) EXPECT_NEAR(QFromOctaves(BandwidthFromIndex(step)), QTable[step], 0.0005);
}

// The curve a filter file means: the common peaking biquad, alpha = sin(w0) / (2Q), at 96 kHz.
double CommonPeakingDb(double f0, double gain, double q, double hz) {
    const double w0 = 2.0 * std::numbers::pi * f0 / 96000.0;
    const double a = std::pow(10.0, gain / 40.0), alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 96000.0);
    const std::complex<double> h = (1.0 + alpha * a - 2.0 * c * z1 + (1.0 - alpha * a) * z1 * z1) /
                                   (1.0 + alpha / a - 2.0 * c * z1 + (1.0 - alpha / a) * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

// Worst distance between a band's drawn curve and the file's curve of the same filter.
double WorstDeviation(const CFilter& band, double q) {
    double worst = 0.0;
    for (int i = 0; i < CURVE_SIZE; ++i)
        worst = std::max(
            worst, std::fabs(band.CurveAt(i) - CommonPeakingDb(band.GetFrequency(), band.GetGain(), q, FreqGrid[i])));
    return worst;
}

TEST_F(FilterTextTest, ImportedAndExportedPeakingFiltersDrawAsTheFileMeansThem) {
    // Centres on grid points, so only the bandwidth steps stand between the two curves.
    for (int hz : {102, 1000, 4000, 8000})
        for (double q : {0.5, 0.7, 1.0, 1.41, 2.0, 4.0, 8.0, 12.0})
            for (double gain : {-12.0, -3.0, 6.0, 12.0}) {
                SCOPED_TRACE(testing::Message() << hz << " Hz, Q " << q << ", " << gain << " dB");
                CMIC_InData mic;
                mic.BindTo(image, link);
                const std::string line = "Filter 1: ON PK Fc " + std::to_string(hz) + " Hz Gain " +
                                         FormatValue("%.1f", gain) + " dB Q " + FormatValue("%g", q) + "\n";
                const FilterImportPlan plan = PlanFilterImport(Parse(line), mic, "f.txt", "mic");
                ApplyFilterImport(plan, mic);
                EXPECT_LT(WorstDeviation(mic.Band(0), q), 0.3);
                // Written out again and read the same way: the Q of the file is the band's curve.
                const FilterText back = Parse(FormatFilterText(mic, "mic"));
                ASSERT_TRUE(back.filters[0].hasQ);
                EXPECT_LT(WorstDeviation(mic.Band(0), back.filters[0].q), 0.02);
                // The nearest step, not the one below.
                const double octaves = PeakingOctavesFromQ(q, hz);
                EXPECT_EQ(plan.bands[0].bwStep,
                          std::clamp(static_cast<int>(std::lround((octaves - 0.05) * 100)), BW_STEP_MIN, BW_STEP_MAX));
            }
}

TEST_F(FilterTextTest, NarrowerThanTheNarrowestStepIsSaidAndTakesThatStep) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    const FilterImportPlan plan = PlanFilterImport(Parse("Filter 1: ON PK Fc 1000 Hz Gain -6 dB Q 14\n"
                                                         "Filter 2: ON PK Fc 1000 Hz Gain -6 dB Q 20\n"
                                                         "Filter 3: ON PK Fc 1000 Hz Gain -6 dB Q 0.05\n"
                                                         "Filter 4: ON PK Fc 1000 Hz Gain -6 dB BW Oct 2\n"
                                                         "Filter 5: ON PK Fc 1000 Hz Gain -6 dB BW Oct 8\n"),
                                                   mic, "f.txt", "mic");
    EXPECT_EQ(plan.bands[0].bwStep, 0);
    EXPECT_FALSE(HasNote(plan, ImportNoteKind::Clamped, 1, "narrow"));
    EXPECT_EQ(plan.bands[1].bwStep, 0);
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 2,
                        "Q 20 is narrower than the processor's narrowest band (Q 14.4 at this frequency): 0.05Oct"));
    EXPECT_EQ(plan.bands[2].bwStep, BW_STEP_MAX);
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 3, "Q 0.05 is wider than the processor's widest band"));
    // A textbook bandwidth draws at half its number on the processor.
    EXPECT_EQ(plan.bands[3].bwStep, 95);
    EXPECT_EQ(plan.bands[4].bwStep, BW_STEP_MAX);
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 5, "bandwidth 8.000 Oct is wider than the processor's widest"));
    g_bChinese = 1;
    EXPECT_NE(ImportSummaryText(plan).find("Q 20 窄于处理器最窄的频段"), std::string::npos) << ImportSummaryText(plan);
}

TEST_F(FilterTextTest, ReadsTheCommonFileForms) {
    // A measurement program's filter settings export: heading lines, numbered filters with
    // padding, unused slots.
    const FilterText rew = Parse("Filter Settings file\n\nRoom EQ V5.20\nDated: 1 Jan 2026\n\nEqualiser: Generic\n"
                                 "Filter  1: ON  PK       Fc   63.0 Hz  Gain  -5.0 dB  Q  4.00\n"
                                 "Filter  2: ON  PK       Fc   1.25 kHz Gain   2.5 dB  Q  1.41\n"
                                 "Filter  3: ON  None\n");
    ASSERT_EQ(rew.filters.size(), 3u);
    EXPECT_EQ(rew.filters[0].line, 7);
    EXPECT_EQ(rew.filters[0].kind, FilterKind::Peaking);
    EXPECT_DOUBLE_EQ(rew.filters[0].hz, 63.0);
    EXPECT_DOUBLE_EQ(rew.filters[0].gainDb, -5.0);
    EXPECT_DOUBLE_EQ(rew.filters[0].q, 4.0);
    EXPECT_DOUBLE_EQ(rew.filters[1].hz, 1250.0);
    EXPECT_EQ(rew.filters[2].kind, FilterKind::None);
    EXPECT_EQ(rew.ignoredLines, (std::vector<int>{1, 3, 4, 6}));

    // A system-wide EQ configuration and a headphone EQ file: preamp, other commands, the
    // bandwidth form, shelves with and without a slope, lower case.
    const std::string apoText = "Preamp: -6.2 dB\nDevice: Speakers\n# a comment\nChannel: L R\n"
                                "Filter: ON PK Fc 1000 Hz Gain 3 dB BW Oct 0.5\n"
                                "Filter 2: OFF LS 6dB Fc 120 Hz Gain 4 dB\n"
                                "filter 3: on hsc fc 8000 hz gain -2.5 db q 0.70\n"
                                "Filter 4: ON LSC 12 dB Fc 90 Hz Gain 3 dB\n";
    const FilterText apo = Parse(apoText);
    EXPECT_TRUE(apo.hasPreamp);
    EXPECT_DOUBLE_EQ(apo.preampDb, -6.2);
    EXPECT_EQ(apo.ignoredLines, (std::vector<int>{2, 4}));
    ASSERT_EQ(apo.filters.size(), 4u);
    EXPECT_TRUE(apo.filters[0].hasBw);
    EXPECT_DOUBLE_EQ(apo.filters[0].bwOctaves, 0.5);
    EXPECT_FALSE(apo.filters[1].on);
    EXPECT_EQ(apo.filters[1].kind, FilterKind::LowShelf);
    EXPECT_EQ(apo.filters[1].shelfSlopeDb, 6);
    EXPECT_EQ(apo.filters[2].kind, FilterKind::HighShelf);
    EXPECT_DOUBLE_EQ(apo.filters[2].q, 0.7);
    EXPECT_EQ(apo.filters[3].shelfSlopeDb, 12);

    // The same file saved as UTF-16 with its byte order mark, either way round, with CRLF lines.
    for (bool bigEndian : {false, true}) {
        std::string wide = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : apoText) {
            for (char unit : c == '\n' ? std::string("\r\n") : std::string(1, c))
                wide += bigEndian ? std::string{'\0', unit} : std::string{unit, '\0'};
        }
        const FilterText read = Parse(wide);
        EXPECT_DOUBLE_EQ(read.preampDb, -6.2) << bigEndian;
        ASSERT_EQ(read.filters.size(), 4u) << bigEndian;
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(read.filters[k].line, apo.filters[k].line);
            EXPECT_EQ(read.filters[k].kind, apo.filters[k].kind);
            EXPECT_DOUBLE_EQ(read.filters[k].hz, apo.filters[k].hz);
            EXPECT_DOUBLE_EQ(read.filters[k].gainDb, apo.filters[k].gainDb);
        }
    }
}

// Tabs between the fields and old Mac line ends (a lone CR) read as spaces and line feeds do.
TEST_F(FilterTextTest, TabsAndLoneCarriageReturnsSeparateAsSpacesAndLineFeedsDo) {
    const std::string spaced = "Preamp: -6 dB\nFilter 1: ON PK Fc 100 Hz Gain -3 dB Q 1.41\n"
                               "Filter 2: ON HSC Fc 8 kHz Gain 2 dB Q 0.7\n";
    auto replaced = [&](char from, const char* to) {
        std::string out;
        for (char c : spaced) out += c == from ? std::string(to) : std::string(1, c);
        return out;
    };
    for (const std::string& text : {replaced(' ', "\t"), replaced('\n', "\r"), replaced(' ', " \t ")}) {
        const FilterTextParse p = ParseFilterText(text, "f.txt");
        ASSERT_TRUE(p.ok) << p.error.en;
        EXPECT_DOUBLE_EQ(p.text.preampDb, -6.0);
        ASSERT_EQ(p.text.filters.size(), 2u);
        EXPECT_EQ(p.text.filters[1].line, 3);
        EXPECT_EQ(p.text.filters[1].kind, FilterKind::HighShelf);
        EXPECT_DOUBLE_EQ(p.text.filters[1].hz, 8000.0);
        EXPECT_DOUBLE_EQ(p.text.filters[0].q, 1.41);
    }
}

// What a line leaves out takes its default: the unit of Fc is Hz, that of Gain dB; a shelf without
// slope or Q is the 12 dB/Oct one, with Q it takes the nearer slope; a filter without a number, a
// crossover without gain or Q and a disabled band are still filters.
TEST_F(FilterTextTest, MissingOptionalPartsTakeTheirDefaults) {
    const FilterText t = Parse("Filter: ON PK Fc 250 Gain -2 Q 2\n"
                               "Filter 2: ON LS Fc 100 Hz Gain 3 dB\n"
                               "Filter 3: OFF HP Fc 80 Hz\n"
                               "Filter 4: ON HS Fc 1000 Hz Gain -1 dB Q 0.5\n"
                               "Filter 5: ON PK Fc 300 Hz Gain 1 dB BW 0.5\n");
    ASSERT_EQ(t.filters.size(), 5u);
    EXPECT_FALSE(t.hasPreamp);
    EXPECT_DOUBLE_EQ(t.preampDb, 0.0);
    EXPECT_DOUBLE_EQ(t.filters[0].hz, 250.0);
    EXPECT_DOUBLE_EQ(t.filters[0].gainDb, -2.0);
    EXPECT_EQ(t.filters[1].shelfSlopeDb, 0);
    EXPECT_FALSE(t.filters[1].hasQ);
    EXPECT_FALSE(t.filters[2].on);
    EXPECT_FALSE(t.filters[2].hasGain);
    EXPECT_DOUBLE_EQ(t.filters[2].gainDb, 0.0);
    EXPECT_TRUE(t.filters[4].hasBw);
    EXPECT_DOUBLE_EQ(t.filters[4].bwOctaves, 0.5);

    CKTV_OutData out(0);
    out.BindTo(image, link);
    const FilterImportPlan plan = PlanFilterImport(t, out, "f.txt", "CE");
    EXPECT_EQ(plan.bands[0].hz, 250);       // Hz
    EXPECT_EQ(plan.bands[0].gainStep, 280); // -2.0 dB
    EXPECT_EQ(plan.bands[1].type, FILTER_LOW_SHELF);
    EXPECT_EQ(plan.bands[1].slope, 1); // no slope, no Q: 12 dB/Oct
    EXPECT_EQ(plan.bands[2].type, FILTER_HIGH_SHELF);
    EXPECT_EQ(plan.bands[2].slope, 0); // Q 0.5: 6 dB/Oct
    EXPECT_EQ(plan.filtersUsed, 4);
}

TEST_F(FilterTextTest, MalformedFilesNameFileAndLine) {
    const struct {
        const char* text;
        const char* en;
    } cases[] = {
        {"", "f.txt: the file is empty"},
        {"Preamp: -3 dB\n# only a preamp\n", "f.txt: no filter lines"},
        {"Filter 1: PK Fc 100 Hz Gain 1 dB Q 1\n", "f.txt, line 1: expected ON or OFF"},
        {"\nFilter 1: ON\n", "f.txt, line 2: the filter type"},
        {"Filter 1: ON PK Fc abc Hz Gain 1 dB Q 1\n", "line 1: expected a number after Fc, not 'abc'"},
        {"Filter 1: ON PK Fc 100 Hz Gain nan dB Q 1\n", "line 1: expected a number after Gain"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1 dB\n", "line 1: Q or bandwidth"},
        {"Filter 1: ON PK Gain 1 dB Q 1\n", "line 1: the frequency"},
        {"Filter 1: ON PK Fc 100 Hz Q 1\n", "line 1: the gain"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 0\n", "line 1: Q and bandwidth must be above 0"},
        {"Preamp: loud\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n", "line 1: expected a number after Preamp"},
        {"Filter 1: ON PK Fc 0 Hz Gain 1 dB Q 1\n", "line 1: frequency 0 Hz lies outside 1 Hz..100 kHz"},
        {"Filter 1: ON PK Fc 0.5 Hz Gain 1 dB Q 1\n", "line 1: frequency 0.5 Hz lies outside"},
        {"Filter 1: ON HP Fc 101 kHz\n", "line 1: frequency 101000 Hz lies outside"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1e300 dB Q 1\n", "line 1: gain 1e+300 dB lies outside -200..+200 dB"},
        {"Filter 1: ON LSC Fc 100 Hz Gain -201 dB Q 0.7\n", "line 1: gain -201 dB lies outside"},
        {"Preamp: -1e300 dB\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n", "line 1: preamp -1e+300 dB lies outside"},
        {"Filter 1: ON PK Fc \x1b[2J Hz Gain 1 dB Q 1\n", "expected a number after Fc, not '\\x1B[2J'"},
    };
    for (const auto& c : cases) {
        const FilterTextParse p = ParseFilterText(c.text, "f.txt");
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_NE(p.error.en.find(c.en), std::string::npos) << p.error.en;
        EXPECT_NE(p.error.zh.find("f.txt"), std::string::npos) << p.error.zh;
    }
}

TEST_F(FilterTextTest, ExportThenImportGivesBackEveryBandwidthStepAndShelf) {
    CKTV_OutData out(0);
    out.BindTo(image, link);
    for (int step = BW_STEP_MIN; step <= BW_STEP_MAX; ++step) {
        out.Band(0).SetBandwidthIndex(step);
        out.Band(0).SetGainIndex(270);
        const FilterTextParse p = ParseFilterText(FormatFilterText(out, "ML"), "ML.txt");
        ASSERT_TRUE(p.ok);
        const FilterImportPlan plan = PlanFilterImport(p.text, out, "ML.txt", "ML");
        ASSERT_EQ(plan.bands[0].bwStep, step);
    }
    // A mixed set: peaking on and off, both shelves with both slopes.
    CKTV_OutData source(1);
    source.BindTo(image, link);
    const std::vector<BandSetting> bands = {
        {FILTER_PEQ, 63, 250, 40, 0},         {FILTER_PEQ, 1250, 325, 95, 0},
        {FILTER_LOW_SHELF, 90, 340, 25, 1},   {FILTER_HIGH_SHELF, 8000, 280, 25, 0},
        {FILTER_LOW_SHELF, 2000, 305, 25, 0}, {FILTER_HIGH_SHELF, 12000, 420, 25, 1},
        {FILTER_PEQ, 8399, 300, 25, 0},
    };
    ApplyBandSettings(source, bands);
    source.HighPass().SetFrequency(80, true);
    const std::string text = FormatFilterText(source, "MR");
    EXPECT_NE(text.find("Filter 1: ON PK Fc 63 Hz Gain -5.0 dB Q "), std::string::npos) << text;
    EXPECT_NE(text.find("Filter 3: ON LSC Fc 90 Hz Gain 4.0 dB Q 0.81"), std::string::npos) << text;
    EXPECT_NE(text.find("Filter 7: OFF PK Fc 8399 Hz Gain 0.0 dB"), std::string::npos) << text;
    EXPECT_NE(text.find("# Filter 8: high-pass, Linkwitz-Riley 12dB/Oct\nFilter 8: ON HP Fc 80 Hz"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Filter 9: OFF LP Fc 20000 Hz"), std::string::npos) << text;

    CKTV_OutData copy(2);
    copy.BindTo(image, link);
    const FilterImportPlan plan = PlanFilterImport(ParseFilterText(text, "MR.txt").text, copy, "MR.txt", "MR");
    ApplyFilterImport(plan, copy);
    EXPECT_EQ(ReadBandSettings(copy), bands);
    // Only the crossover lines are mentioned: they are not imported.
    ASSERT_EQ(plan.notes.size(), 2u);
    EXPECT_EQ(plan.notes[0].kind, ImportNoteKind::Crossover);
    EXPECT_EQ(copy.HighPass().GetFrequency(), 20);
}

TEST_F(FilterTextTest, PlanListsEverythingThatDoesNotGoInAsWrittenAndChangesNothing) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    const std::vector<BandSetting> before = ReadBandSettings(mic);
    std::string text = "Preamp: -4.5 dB\n"                                // 1
                       "Filter 1: ON PK Fc 100 Hz Gain 20 dB Q 1.41\n"    // 2: gain clamped
                       "Filter 2: ON LSC Fc 80 Hz Gain 3 dB Q 0.7\n"      // 3: no shelves on the mic
                       "Filter 3: ON HP Fc 90 Hz\n"                       // 4: crossover
                       "Filter 4: ON BP Fc 500 Hz Q 2\n"                  // 5: no band-pass
                       "Filter 5: OFF PK Fc 25000 Hz Gain -3 dB Q 100\n"; // 6: off, frequency and bandwidth clamped
    for (int k = 6; k <= 14; ++k)
        text += "Filter " + std::to_string(k) + ": ON PK Fc " + std::to_string(100 * k) + " Hz Gain -1 dB BW Oct 0.5\n";
    const FilterImportPlan plan = PlanFilterImport(Parse(text), mic, "f.txt", "mic");
    EXPECT_EQ(ReadBandSettings(mic), before);

    EXPECT_EQ(plan.filtersUsed, 9);
    EXPECT_EQ(plan.bands[0], (BandSetting{FILTER_PEQ, 100, GAIN_STEP_MAX, 45, 0}));   // Q 1.41 draws as 0.50 Oct
    EXPECT_EQ(plan.bands[1], (BandSetting{FILTER_PEQ, 20000, GAIN_STEP_ZERO, 0, 0})); // off: 0 dB, values kept
    EXPECT_EQ(plan.bands[2], (BandSetting{FILTER_PEQ, 600, 290, 20, 0}));             // BW Oct 0.5 draws as 0.25 Oct
    EXPECT_EQ(plan.sourceLines[0], 2);
    EXPECT_EQ(plan.sourceLines[8], 13);
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 2, "gain +20.0 dB is outside -30..+15 dB: +15.0 dB"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Unsupported, 3, "mic has peaking bands only; LSC left out"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Crossover, 4, "HP is a crossover filter"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Unsupported, 5, "no filter of type BP"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 6, "frequency 25000 Hz is outside 20..20000 Hz: 20000 Hz"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 6, "Q 100 is narrower than the processor's narrowest band"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::BeyondCount, 14, "beyond the 9 bands of mic"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::BeyondCount, 15, "beyond the 9 bands of mic"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Preamp, 0, "Preamp -4.5 dB is not applied"));

    const std::string summary = ImportSummaryText(plan);
    EXPECT_EQ(
        summary.rfind("f.txt -> mic: 9 of 9 bands from the file\n  band 1: PK 100Hz 15.0dB 0.50Oct (line 2)\n", 0), 0u)
        << summary;
    g_bChinese = 1;
    EXPECT_NE(ImportSummaryText(plan).find("第 3 行：mic 只有参量均衡"), std::string::npos);
}

TEST_F(FilterTextTest, ShelvesKeepToTheirSideAndLeftoverBandsSwitchOff) {
    CKTV_OutData out(4);
    out.BindTo(image, link);
    const FilterImportPlan plan = PlanFilterImport(Parse("Filter 1: ON LS 12dB Fc 5000 Hz Gain 3 dB\n"
                                                         "Filter 2: ON HSC 9 dB Fc 500 Hz Gain -2 dB\n"
                                                         "Filter 3: ON HSC Fc 6000 Hz Gain -2 dB Q 0.5\n"),
                                                   out, "f.txt", "CE");
    EXPECT_EQ(plan.bands[0].type, FILTER_LOW_SHELF);
    EXPECT_EQ(plan.bands[0].hz, 2000);
    EXPECT_EQ(plan.bands[0].slope, 1);
    EXPECT_EQ(plan.bands[1].hz, 2000);
    EXPECT_EQ(plan.bands[1].slope, 0);
    EXPECT_EQ(plan.bands[2].slope, 0); // Q 0.5 is the 6 dB/Oct shelf
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Clamped, 1, "outside 20..2000 Hz: 2000 Hz"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::Approximated, 2, "shelf slope 9 dB/Oct is not available: 6 dB/Oct"));
    EXPECT_TRUE(HasNote(plan, ImportNoteKind::SwitchedOff, 0, "bands 4..7 get no filter"));
    for (int i = 3; i < 7; ++i) EXPECT_TRUE(plan.bands[i].IsOff());
}

TEST_F(FilterTextTest, ApplyMarksOnlyChangedBandsPendingWhileLinked) {
    CKTV_OutData out(0);
    out.BindTo(image, link);
    out.ClearPending();
    link.linked = 1;
    std::vector<BandSetting> bands = ReadBandSettings(out);
    bands[2] = {FILTER_PEQ, 266, 260, 50, 0};
    ApplyBandSettings(out, bands);
    for (int i = 0; i < out.PeqCount(); ++i) EXPECT_EQ(out.Band(i).IsPending(), i == 2) << i;
    EXPECT_EQ(ReadBandSettings(out), bands);
    EXPECT_DOUBLE_EQ(out.Band(2).GetGain(), -4.0);
    EXPECT_FALSE(out.AllBandsOff()); // the channel's curve was recomputed
}

} // namespace
