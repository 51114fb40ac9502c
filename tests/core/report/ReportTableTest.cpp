#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "core/report/ReportTable.h"

namespace {

void PutBand(std::uint8_t* block, int i, int freq, int gainCode, int bw, int slope, int type) {
    std::uint8_t* b = block + 8 * i;
    Wr16(b + BandOff::FREQ, freq);
    Wr16(b + BandOff::GAIN, gainCode);
    Wr16(b + BandOff::BW, bw);
    b[BandOff::SLOPE] = static_cast<std::uint8_t>(slope);
    b[BandOff::TYPE] = static_cast<std::uint8_t>(type);
}

void PutCrossover(std::uint8_t* at, int freq, int family, int slope) {
    Wr16(at + XoverOff::FREQ, freq);
    at[XoverOff::FAMILY] = static_cast<std::uint8_t>(family);
    at[XoverOff::SLOPE] = static_cast<std::uint8_t>(slope);
}

// A program with something distinctive in every kind of cell.
ProgramRecord Fixture() {
    ProgramRecord r{};
    for (int i = 0; i < 9; ++i) {
        PutBand(r.mic, i, 1000, 600, 25, 0, 0);
        PutBand(r.music, i, 1000, 600, 25, 0, 0);
    }
    for (int i = 0; i < 8; ++i) PutBand(r.effect, i, 1000, 600, 25, 0, 0);

    std::uint8_t* mic = r.mic;
    PutBand(mic, 0, 100, 630, 25, 0, 0);  // PEQ, +3.0 dB, 0.30 octaves
    PutBand(mic, 1, 200, 570, 10, 1, 1);  // a shelf on an input keeps BW and Q
    PutBand(mic, 8, 10000, 750, 4, 0, 0); // band 9, +15.0 dB, Q 16.027
    mic[MicOff::FEEDBACK] = 2;
    mic[MicOff::POLARITY] = 1;
    Wr16(mic + MicOff::DELAY, 100);
    Wr16(mic + MicOff::VOLUME, 70);
    mic[MicOff::NOISE_GATE] = 60;
    PutCrossover(mic + MicOff::HIGH_PASS, 80, 2, 1);
    PutCrossover(mic + MicOff::LOW_PASS, 20000, 1, 0);

    std::uint8_t* music = r.music;
    Wr16(music + MicOff::VOLUME, 0);
    Wr16(music + MicOff::DELAY, 120);
    PutCrossover(music + MicOff::HIGH_PASS, 20, 0, 0);
    PutCrossover(music + MicOff::LOW_PASS, 20000, 0, 0);

    std::uint8_t* fx = r.effect;
    PutBand(fx, 2, 8000, 580, 50, 0, 0);
    PutCrossover(fx + EffectOff::HIGH_PASS, 20, 0, 0);
    PutCrossover(fx + EffectOff::LOW_PASS, 20000, 0, 0);
    fx[EffectOff::ECHO_SPACE] = 70;
    fx[EffectOff::ECHO_DELAY] = 100;
    fx[EffectOff::ECHO_LEVEL] = 60;
    fx[EffectOff::ECHO_REPEAT] = 40;
    fx[EffectOff::ECHO_LO_RATIO] = 5;
    fx[EffectOff::REVERB_TIME] = 25;
    fx[EffectOff::REVERB_LEVEL] = 45;
    fx[EffectOff::REVERB_LO_RATIO] = 3;
    fx[EffectOff::EFFECT_VOLUME] = 90;
    fx[EffectOff::REVERB_PRE_DELAY] = 20;

    for (int k = 0; k < OUTPUT_COUNT; ++k) {
        std::uint8_t* out = r.out[k];
        for (int i = 0; i < 9; ++i) PutBand(out, i, 1000, 600, 25, 0, 0);
        out[OutOff::SWITCH] = 1;
        Wr16(out + OutOff::GAIN, 60);
        Wr16(out + OutOff::DELAY, 5);
        out[OutOff::MIC_MIX] = 70;
        out[OutOff::MUSIC_MIX] = 75;
        out[OutOff::EFFECT_MIX_A] = out[OutOff::EFFECT_MIX_B] = 65;
        Wr16(out + OutOff::LIMIT_THRESHOLD, 480);
        out[OutOff::LIMIT_ATTACK] = 3;
        out[OutOff::LIMIT_RELEASE] = 2;
        PutCrossover(out + OutOff::HIGH_PASS, 20, 0, 0);
        PutCrossover(out + OutOff::LOW_PASS, 20000, 0, 0);
    }
    PutBand(r.out[0], 2, 8000, 640, 25, 0, 2); // high shelf 6 dB/Oct on ML
    PutBand(r.out[1], 0, 60, 610, 25, 1, 1);   // low shelf 12 dB/Oct on MR
    r.out[3][OutOff::SWITCH] = 0;
    std::uint8_t* sw = r.out[5];
    Wr16(sw + OutOff::GAIN, 0);
    sw[OutOff::MIC_REDUCE] = 74;
    sw[OutOff::REDUCE_THRESHOLD] = 34;
    sw[OutOff::LIMIT_ATTACK] = 20;
    PutCrossover(sw + OutOff::HIGH_PASS, 30, 0, 2);
    PutCrossover(sw + OutOff::LOW_PASS, 120, 2, 3);
    return r;
}

class ReportTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.Init();
        data.LoadFromRecord(Fixture(), 0);
    }
    void TearDown() override { g_bChinese = 1; }
    ReportTable Build(int chinese) {
        g_bChinese = chinese;
        return BuildReportTable(data);
    }
    ParameterImage image{};
    LinkState link;
    CKTV_Data data{image, link};
};

TEST_F(ReportTableTest, RowNamesAndTitlesInBothLanguages) {
    const ReportTable en = Build(0);
    const ReportTable zh = Build(1);
    const std::string enTitles[] = {"PARAM", "MIC", "MUSIC", "EFFECT", "ML", "MR", "SL", "SR", "CE", "SW"};
    const std::string zhTitles[] = {"参数", "话筒", "音乐", "效果", "左主", "右主", "辅左", "辅右", "中置", "低音"};
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) {
        EXPECT_EQ(en.titles[c], enTitles[c]);
        EXPECT_EQ(zh.titles[c], zhTitles[c]);
    }
    struct Row {
        int row;
        const char* en;
        const char* zh;
    };
    const Row rows[] = {
        {0, "EQ1 Type", "均衡1类型"},
        {1, "EQ1 Gain", "均衡1增益"},
        {2, "EQ1 Freq", "均衡1频率"},
        {3, "EQ1 BW", "均衡1宽度"},
        {4, "EQ1 Q", "均衡1Q值"},
        {5, "", ""},
        {49, "EQ9 Gain", "均衡9增益"},
        {52, "EQ9 Q", "均衡9Q值"},
        {53, "", ""},
        {54, "SW Reduce", "低音关联度"},
        {56, "Threshold", "阀值"},
        {58, "HPF_Type", "低切类型"},
        {64, "LPF_Oct", "高切斜率"},
        {66, "POL", "相  位"},
        {67, "Delay", "延  时"},
        {68, "Vol/Gain", "音量/增益"},
        {73, "Mute", "静  音"},
        {74, "Feedback", "防啸叫"},
        {76, "Threshold", "限幅电平"},
        {77, "Attack", "响应时间"},
        {79, "Noisegate", "噪声门"},
        {81, "Echo:", "回声参数"},
        {83, "Delay/ms", "回声延时"},
        {87, "Reverb:", "混响参数"},
        {88, "Reverb level", "混响电平"},
        {90, "Pre Delay/ms", "混响预延时"},
        {91, "Reverb LoRatio", "混响湿度"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(en.cells[r.row][0], r.en) << r.row;
        EXPECT_EQ(zh.cells[r.row][0], r.zh) << r.row;
    }
}

TEST_F(ReportTableTest, CellsOfEachColumnKind) {
    const ReportTable t = Build(0);
    struct Cell {
        int row, column;
        const char* text;
    };
    const Cell cells[] = {
        // microphone: bands, crossovers (short slope set), section values
        {0, 1, "PEQ"},
        {1, 1, "3.0dB"},
        {2, 1, "100Hz"},
        {3, 1, "0.30Oct"},
        {4, 1, "4.800"},
        {6, 1, "Lo_Shf"},
        {9, 1, "0.15Oct"},
        {49, 1, "15.0dB"},
        {52, 1, "16.027"},
        {58, 1, "Butter_W"},
        {59, 1, "80Hz"},
        {60, 1, "24dB/Oct"},
        {62, 1, "Bessel"},
        {63, 1, "20000Hz"},
        {66, 1, "Pol-"},
        {67, 1, "10.0ms"},
        {68, 1, "-10dB"},
        {74, 1, "FX 2"},
        {79, 1, "-60.0dBu"},
        // music: muted volume, gate off
        {68, 2, "-80dB"},
        {67, 2, "30.0ms"},
        {79, 2, "OFF"},
        {66, 2, "Pol+"},
        {58, 2, "Link_Ril"},
        // effect: three bands, "--" families, echo and reverb
        {13, 3, "-2.0dB"},
        {14, 3, "8000Hz"},
        {58, 3, "--"},
        {62, 3, "--"},
        {68, 3, "90%"},
        {82, 3, "60%"},
        {83, 3, "200ms"},
        {84, 3, "R_30%"},
        {85, 3, "40%"},
        {86, 3, "5"},
        {88, 3, "45%"},
        {89, 3, "2.5s"},
        {90, 3, "20ms"},
        {91, 3, "3"},
        // outputs
        {68, 4, "0.0dB"},
        {67, 4, "0.5ms"},
        {70, 4, "70%"},
        {71, 5, "75%"},
        {72, 8, "65%"},
        {73, 4, "On"},
        {73, 7, "OFF"},
        {76, 4, "18.0dBu"},
        {77, 4, "0.6ms"},
        {78, 4, "Atk x 6"},
        // subwoofer: muted level, reduction rows, its own crossovers
        {68, 9, "-60.0dB"},
        {55, 9, "-6.0dB"},
        {56, 9, "-46.0dB"},
        {77, 9, "14ms"},
        {70, 9, "70%"},
        {59, 9, "30Hz"},
        {60, 9, "24dB/Oct"},
        {63, 9, "120Hz"},
        {64, 9, "48dB/Oct"},
        {62, 9, "Butter_W"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(t.cells[c.row][c.column], c.text) << "row " << c.row << " column " << c.column;

    const ReportTable zh = Build(1);
    EXPECT_EQ(zh.cells[79][2], "关闭");
    EXPECT_EQ(zh.cells[73][4], "开音");
    EXPECT_EQ(zh.cells[73][7], "静音");
    EXPECT_EQ(zh.cells[0][1], "参量均衡");
    EXPECT_EQ(zh.cells[58][1], "巴特沃斯");
}

TEST_F(ReportTableTest, OutputShelfShowsSlopeInBandwidthRowAndNoQ) {
    const ReportTable t = Build(0);
    // ML band 3 is a high shelf, MR band 1 a low shelf; SL band 1 an ordinary peaking band.
    EXPECT_EQ(t.cells[12][4], "Hi_Shf");
    EXPECT_EQ(t.cells[15][4], "6dB/Oct");
    EXPECT_EQ(t.cells[16][4], "");
    EXPECT_EQ(t.cells[3][5], "12dB/Oct");
    EXPECT_EQ(t.cells[4][5], "");
    EXPECT_EQ(t.cells[3][6], "0.30Oct");
    EXPECT_EQ(t.cells[4][6], "4.800");
}

TEST_F(ReportTableTest, CellsOutsideAColumnsParametersStayEmpty) {
    const ReportTable t = Build(0);
    // Bands a channel lacks: effect bands 4..9, output bands 8 and 9; the microphone fills all nine.
    for (int row = 18; row < REPORT_EQ_ROWS; ++row) EXPECT_EQ(t.cells[row][3], "") << row;
    for (int column = 4; column <= 9; ++column) {
        for (int row = 42; row < REPORT_EQ_ROWS; ++row) EXPECT_EQ(t.cells[row][column], "") << row;
        EXPECT_NE(t.cells[36][column], "");
    }
    EXPECT_NE(t.cells[48][1], "");
    EXPECT_NE(t.cells[48][2], "");
    // Spacer rows and the title rows are empty in every column.
    for (int row : {5, 11, 53, 54, 57, 61, 65, 69, 75, 80, 81, 87})
        for (int column = 1; column < REPORT_COLUMN_COUNT; ++column)
            EXPECT_EQ(t.cells[row][column], "") << row << "," << column;
    // Rows that belong to some sections only.
    const std::pair<int, std::vector<int>> filled[] = {
        {55, {9}},
        {56, {9}},
        {66, {1, 2, 4, 5, 6, 7, 8, 9}},
        {70, {4, 5, 6, 7, 8, 9}},
        {72, {4, 5, 6, 7, 8}},
        {74, {1}},
        {79, {1, 2}},
        {84, {3}},
        {91, {3}},
    };
    for (const auto& [row, columns] : filled) {
        for (int column = 1; column < REPORT_COLUMN_COUNT; ++column) {
            const bool expected = std::find(columns.begin(), columns.end(), column) != columns.end();
            EXPECT_EQ(!t.cells[row][column].empty(), expected) << "row " << row << " column " << column;
        }
    }
}

} // namespace
