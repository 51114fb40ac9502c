// The differences between two programs, as the report names them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/report/ReportDiff.h"

namespace {

ProgramRecord Demo() {
    std::ifstream in(std::filesystem::path(KTV_SOURCE_DIR) / "examples/demo.DataFile", std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ProgramRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

struct Expected {
    int row, column;
    const char* channel;
    const char* parameter;
    const char* a;
    const char* b;
};

void ExpectValues(const ProgramDiff& d, const std::vector<Expected>& expected) {
    ASSERT_EQ(d.values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ReportDifference& v = d.values[i];
        EXPECT_EQ(v.row, expected[i].row);
        EXPECT_EQ(v.column, expected[i].column);
        EXPECT_EQ(v.channel, expected[i].channel);
        EXPECT_EQ(v.parameter, expected[i].parameter);
        EXPECT_EQ(v.valueA, expected[i].a);
        EXPECT_EQ(v.valueB, expected[i].b);
    }
}

} // namespace

TEST(ReportDiffTest, NamesEachDifferingValueAndTheBandsThatDiffer) {
    g_bChinese = 0;
    const ProgramRecord a = Demo();
    EXPECT_TRUE(DiffPrograms(a, a).Empty());

    ProgramRecord b = a;
    Wr16(b.mic + MicOff::BAND + 3 * GROUP_SIZE + BandOff::GAIN, 540); // EQ4 gain -6.0 dB
    Wr16(b.out[5] + OutOff::LOW_PASS + XoverOff::FREQ, 120);          // SW low-pass
    b.effect[EffectOff::ECHO_LEVEL] = 77;
    std::memcpy(b.out[0] + OutOff::NAME, "Front\0\0", 8);
    std::memcpy(b.name, "Party          ", 16);
    b.mic[MicOff::FLAG4A] ^= 1; // kept, not shown: no difference
    const ProgramDiff d = DiffPrograms(a, b);

    ExpectValues(d, {
                        {DIFF_ROW_NAME, 0, "", "Program name", "KTV Hall", "Party"},
                        {DIFF_ROW_NAME, 4, "ML", "Name", "FL", "Front"},
                        {19, 1, "MIC", "EQ4 Gain", "0.0dB", "-6.0dB"},
                        {63, 9, "SW", "LPF_Freq", "90Hz", "120Hz"},
                        {82, 3, "EFFECT", "Echo Level", "55%", "77%"},
                    });
    for (int c = 0; c < DIFF_CHANNELS; ++c)
        for (int band = 0; band < DIFF_BANDS; ++band)
            EXPECT_EQ(d.bandDiffers[c][band], c == 0 && band == 3) << c << " " << band;

    // The language flag names the values; an effect comparison touches the EFFECT column only.
    g_bChinese = 1;
    EffectRecord ea{}, eb{};
    std::memcpy(ea.name, a.effectName, 16);
    std::memcpy(ea.effect, a.effect, EFFECT_BLOCK_SIZE);
    eb = ea;
    eb.effect[EffectOff::REVERB_TIME] = 35;
    ExpectValues(DiffEffects(ea, eb), {{89, 3, "效果", "混响时间", "2.2s", "3.5s"}});
    g_bChinese = 0;
}

// Names may hold any byte; the list shows them as `ktvctl info` does, so that control characters
// never reach a terminal and names that differ in any byte never read alike.
TEST(ReportDiffTest, NamesAreEscapedAndComparedByEveryByte) {
    g_bChinese = 0;
    const ProgramRecord a = Demo();
    const struct {
        const char* what;
        std::string name; // the program name's first bytes
        const char* shown;
    } cases[] = {
        {"escape sequence", std::string("A\x1b[31mB"), "A\\x1B[31mB"},
        {"bytes outside ASCII", std::string("\xC8\xCB"), "\\xC8\\xCB"},
        {"a backslash, not an escape", std::string("A\\x41"), "A\\x5Cx41"},
        {"a tab after the name", std::string("KTV Hall\t"), "KTV Hall\\x09"},
        {"a line break", std::string("KTV\nHall"), "KTV\\x0AHall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRecord b = a;
        std::memset(b.name, ' ', 15);
        std::memcpy(b.name, c.name.data(), c.name.size());
        ExpectValues(DiffPrograms(a, b), {{DIFF_ROW_NAME, 0, "", "Program name", "KTV Hall", c.shown}});
    }
    // The effect name and a channel name too.
    EffectRecord ea{}, eb{};
    std::memcpy(ea.name, a.effectName, 16);
    std::memcpy(ea.effect, a.effect, EFFECT_BLOCK_SIZE);
    eb = ea;
    eb.name[0] = 0x07;
    eb.effect[EffectOff::NAME] = 0x1b;
    const ProgramDiff d = DiffEffects(ea, eb);
    ASSERT_EQ(d.values.size(), 2u);
    EXPECT_EQ(d.values[0].valueB.substr(0, 4), "\\x07");
    EXPECT_EQ(d.values[1].valueB.substr(0, 4), "\\x1B");
}
