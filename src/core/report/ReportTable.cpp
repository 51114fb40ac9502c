#include "core/report/ReportTable.h"

#include "core/channels/KTV_Data.h"

namespace {

constexpr BiText COLUMN_TITLES[REPORT_COLUMN_COUNT] = {
    {"参数", "PARAM"}, {"话筒", "MIC"}, {"音乐", "MUSIC"}, {"效果", "EFFECT"}, {"左主", "ML"},
    {"右主", "MR"},    {"辅左", "SL"},  {"辅右", "SR"},    {"中置", "CE"},     {"低音", "SW"},
};
constexpr int COLUMN_WIDTHS[REPORT_COLUMN_COUNT] = {110, 90, 90, 80, 80, 80, 80, 80, 80, 80};

// The six rows of an EQ band block; the band's digit goes between the two halves.
struct BandRowName {
    const char* zhBefore;
    const char* zhAfter;
    const char* enBefore;
    const char* enAfter;
};
constexpr BandRowName BAND_ROWS[6] = {
    {"均衡", "类型", "EQ", " Type"}, {"均衡", "增益", "EQ", " Gain"}, {"均衡", "频率", "EQ", " Freq"},
    {"均衡", "宽度", "EQ", " BW"},   {"均衡", "Q值", "EQ", " Q"},     {nullptr, nullptr, nullptr, nullptr},
};

// Rows 54..91.
constexpr BiText TAIL_ROWS[REPORT_ROW_COUNT - REPORT_EQ_ROWS] = {
    {"低音关联度", "SW Reduce"},    // 54
    {"话筒关联度", "Mic Reduce"},   // 55
    {"阀值", "Threshold"},          // 56
    {"", ""},                       // 57
    {"低切类型", "HPF_Type"},       // 58
    {"低切频率", "HPF_Freq"},       // 59
    {"低切斜率", "HPF_Oct"},        // 60
    {"", ""},                       // 61
    {"高切类型", "LPF_Type"},       // 62
    {"高切频率", "LPF_Freq"},       // 63
    {"高切斜率", "LPF_Oct"},        // 64
    {"", ""},                       // 65
    {"相  位", "POL"},              // 66
    {"延  时", "Delay"},            // 67
    {"音量/增益", "Vol/Gain"},      // 68
    {"增益", "Gain"},               // 69
    {"话筒增益", "Mic Gain"},       // 70
    {"音乐增益", "Music Gain"},     // 71
    {"效果增益", "Effect Gain"},    // 72
    {"静  音", "Mute"},             // 73
    {"防啸叫", "Feedback"},         // 74
    {"", ""},                       // 75
    {"限幅电平", "Threshold"},      // 76
    {"响应时间", "Attack"},         // 77
    {"释放时间", "Release"},        // 78
    {"噪声门", "Noisegate"},        // 79
    {"", ""},                       // 80
    {"回声参数", "Echo:"},          // 81
    {"回声电平", "Echo Level"},     // 82
    {"回声延时", "Delay/ms"},       // 83
    {"回声空间", "Echo space"},     // 84
    {"重复次数", "Repeat"},         // 85
    {"回声湿度", "Echo LoRatio"},   // 86
    {"混响参数", "Reverb:"},        // 87
    {"混响电平", "Reverb level"},   // 88
    {"混响时间", "Time/s"},         // 89
    {"混响预延时", "Pre Delay/ms"}, // 90
    {"混响湿度", "Reverb LoRatio"}, // 91
};

} // namespace

const BiText& ReportColumnTitle(int column) {
    if (column < 0 || column >= REPORT_COLUMN_COUNT) column = 0;
    return COLUMN_TITLES[column];
}

int ReportColumnWidth(int column) { return column >= 0 && column < REPORT_COLUMN_COUNT ? COLUMN_WIDTHS[column] : 0; }

std::string ReportRowName(int row) {
    if (row < 0 || row >= REPORT_ROW_COUNT) return {};
    if (row >= REPORT_EQ_ROWS) return TAIL_ROWS[row - REPORT_EQ_ROWS].Pick();
    const BandRowName& name = BAND_ROWS[row % 6];
    if (!name.zhBefore) return {};
    const std::string digit = std::to_string(row / 6 + 1);
    return std::string(Tr(name.zhBefore, name.enBefore)) + digit + Tr(name.zhAfter, name.enAfter);
}

namespace {

constexpr int COL_MIC = 1, COL_MUSIC = 2, COL_EFFECT = 3, COL_FIRST_OUTPUT = 4, COL_SW = 9;

// The EQ rows of one column: type, gain, frequency, bandwidth and Q of each band the channel has.
// On an output a shelf shows its slope in the BW row and nothing in the Q row.
void FillBands(ReportTable& t, int column, const CChannelModel& channel, bool isOutput) {
    for (int b = 0; b < channel.PeqCount() && b < 9; ++b) {
        const CFilter& f = channel.Band(b);
        const int row = 6 * b;
        t.cells[row][column] = f.TypeText();
        t.cells[row + 1][column] = f.GainText();
        t.cells[row + 2][column] = f.FrequencyText();
        const bool shelf = f.GetType() == FILTER_LOW_SHELF || f.GetType() == FILTER_HIGH_SHELF;
        if (isOutput && shelf) {
            t.cells[row + 3][column] = f.ShelfSlopeText();
        } else {
            t.cells[row + 3][column] = f.BandwidthText();
            t.cells[row + 4][column] = f.QText();
        }
    }
}

void FillCrossovers(ReportTable& t, int column, const CChannelModel& channel) {
    t.cells[58][column] = channel.HighPass().FamilyText();
    t.cells[59][column] = channel.HighPass().FrequencyText();
    t.cells[60][column] = channel.HighPass().SlopeText();
    t.cells[62][column] = channel.LowPass().FamilyText();
    t.cells[63][column] = channel.LowPass().FrequencyText();
    t.cells[64][column] = channel.LowPass().SlopeText();
}

void FillInput(ReportTable& t, int column, const CInputChannel& in) {
    FillBands(t, column, in, false);
    FillCrossovers(t, column, in);
    t.cells[66][column] = in.PolarityText();
    t.cells[67][column] = in.DelayText();
    t.cells[68][column] = in.VolumeText();
    t.cells[79][column] = in.NoiseGateText();
}

} // namespace

ReportTable BuildReportTable(CKTV_Data& data) {
    ReportTable t;
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) t.titles[c] = ReportColumnTitle(c).Pick();
    for (int r = 0; r < REPORT_ROW_COUNT; ++r) t.cells[r][0] = ReportRowName(r);

    CMIC_InData& mic = data.Mic(0);
    FillInput(t, COL_MIC, mic);
    t.cells[74][COL_MIC] = mic.FeedbackText();

    FillInput(t, COL_MUSIC, data.Music(0));

    CEffect_Data& fx = data.Effect();
    FillBands(t, COL_EFFECT, fx, false);
    FillCrossovers(t, COL_EFFECT, fx);
    t.cells[68][COL_EFFECT] = fx.EffectVolumeText();
    t.cells[82][COL_EFFECT] = fx.EchoLevelText();
    t.cells[83][COL_EFFECT] = fx.EchoDelayText();
    t.cells[84][COL_EFFECT] = fx.EchoSpaceText();
    t.cells[85][COL_EFFECT] = fx.EchoRepeatText();
    t.cells[86][COL_EFFECT] = fx.EchoLoRatioText();
    t.cells[88][COL_EFFECT] = fx.ReverbLevelText();
    t.cells[89][COL_EFFECT] = fx.ReverbTimeText();
    t.cells[90][COL_EFFECT] = fx.ReverbPreDelayText();
    t.cells[91][COL_EFFECT] = fx.ReverbLoRatioText();

    for (int k = 0; k < OUTPUT_COUNT; ++k) {
        const int column = COL_FIRST_OUTPUT + k;
        CKTV_OutData& out = data.Output(k);
        FillBands(t, column, out, true);
        FillCrossovers(t, column, out);
        t.cells[66][column] = out.PolarityText();
        t.cells[67][column] = out.DelayText();
        t.cells[68][column] = out.GainText();
        t.cells[70][column] = out.MicMixText();
        t.cells[71][column] = out.MusicMixText();
        if (column != COL_SW) t.cells[72][column] = out.EffectMixText();
        t.cells[73][column] = out.SwitchText();
        t.cells[76][column] = out.LimitThresholdText();
        t.cells[77][column] = out.AttackText();
        t.cells[78][column] = out.ReleaseText();
    }
    CKTV_OutData& sw = data.Output(OUTPUT_COUNT - 1);
    t.cells[55][COL_SW] = sw.MicReduceText();
    t.cells[56][COL_SW] = sw.ReduceThresholdText();
    return t;
}
