#include "core/report/ReportTable.h"

#include <utility>

#include "core/channels/KTV_Data.h"
#include "core/model/FieldTable.h"

namespace {

constexpr BiText COLUMN_TITLES[REPORT_COLUMN_COUNT] = {
    {"参数", "PARAM"}, {"话筒", "MIC"}, {"音乐", "MUSIC"}, {"效果", "EFFECT"}, {"左主", "ML"},
    {"右主", "MR"},    {"辅左", "SL"},  {"辅右", "SR"},    {"中置", "CE"},     {"低音", "SW"},
};
constexpr int COLUMN_WIDTHS[REPORT_COLUMN_COUNT] = {110, 90, 90, 80, 80, 80, 80, 80, 80, 80};

// Rows 54..91 that no field fills but that have a name: headings, and rows no channel shows. A
// field's row and label come from the field table; other rows are spacers.
struct OwnRow {
    int row;
    BiText name;
};
constexpr OwnRow OWN_ROWS[] = {
    {54, {"低音关联度", "SW Reduce"}},
    {69, {"增益", "Gain"}},
    {81, {"回声参数", "Echo:"}},
    {87, {"混响参数", "Reverb:"}},
};
// Each band has a block of six rows; the fifth shows its Q, derived from its bandwidth.
constexpr int BAND_ROWS = 6, Q_ROW = 4;
constexpr BiText Q_NAME{"Q值", " Q"};

// The label of a field's row of the report, in the current language; empty when none has it. A
// band's row reads the bands' label, the band's digit and the band field's label; a crossover's
// the pass's label and the crossover field's.
std::string FieldRowName(int row) {
    for (FieldBlock kind : {FieldBlock::Mic, FieldBlock::Effect, FieldBlock::Output}) {
        for (const Field& f : FieldsOf(kind)) {
            const int at = row - f.reportRow;
            if (f.reportRow < 0 || at < 0) continue;
            switch (f.value.form) {
            case FieldForm::Bands: {
                if (at >= BAND_ROWS * f.value.size) break;
                const std::string head = f.label.Pick() + std::to_string(at / BAND_ROWS + 1);
                if (at % BAND_ROWS == Q_ROW) return head + Q_NAME.Pick();
                for (const Field& b : FieldsOf(f.value.sub))
                    if (b.reportRow == at % BAND_ROWS) return head + b.label.Pick();
                return {};
            }
            case FieldForm::Crossover:
                for (const Field& x : FieldsOf(f.value.sub))
                    if (x.reportRow == at) return std::string(f.label.Pick()) + x.label.Pick();
                break;
            default:
                if (at == 0) return f.label.Pick();
                break;
            }
        }
    }
    return {};
}

} // namespace

const BiText& ReportColumnTitle(int column) {
    if (column < 0 || column >= REPORT_COLUMN_COUNT) column = 0;
    return COLUMN_TITLES[column];
}

int ReportColumnWidth(int column) { return column >= 0 && column < REPORT_COLUMN_COUNT ? COLUMN_WIDTHS[column] : 0; }

std::string ReportRowName(int row) {
    if (row < 0 || row >= REPORT_ROW_COUNT) return {};
    for (const OwnRow& own : OWN_ROWS)
        if (own.row == row) return own.name.Pick();
    return FieldRowName(row);
}

namespace {

constexpr int COL_MIC = 1, COL_MUSIC = 2, COL_EFFECT = 3, COL_FIRST_OUTPUT = 4, COL_SW = 9;

// The report row of a field, from the field table.
int Row(FieldBlock kind, const char* key) { return FindField(kind, key)->reportRow; }
// The row of a field of a crossover of the block.
int Row(FieldBlock kind, const char* pass, const char* key) {
    const Field& crossover = *FindField(kind, pass);
    return crossover.reportRow + Row(crossover.value.sub, key);
}

// The EQ rows of one column: type, gain, frequency, bandwidth and Q of each band the channel has.
// On an output a shelf shows its slope in the BW row and nothing in the Q row.
void FillBands(ReportTable& t, int column, const CChannelModel& channel, bool isOutput) {
    constexpr FieldBlock BAND = FieldBlock::PeakingBand;
    for (int b = 0; b < channel.PeqCount() && b < 9; ++b) {
        const CFilter& f = channel.Band(b);
        const int row = BAND_ROWS * b;
        t.cells[row + Row(BAND, "type")][column] = f.TypeText();
        t.cells[row + Row(BAND, "gain_db")][column] = f.GainText();
        t.cells[row + Row(BAND, "freq_hz")][column] = f.FrequencyText();
        const bool shelf = f.GetType() == FILTER_LOW_SHELF || f.GetType() == FILTER_HIGH_SHELF;
        if (isOutput && shelf) {
            t.cells[row + Row(BAND, "bandwidth_oct")][column] = f.ShelfSlopeText();
        } else {
            t.cells[row + Row(BAND, "bandwidth_oct")][column] = f.BandwidthText();
            t.cells[row + Q_ROW][column] = f.QText();
        }
    }
}

void FillCrossovers(ReportTable& t, int column, FieldBlock kind, const CChannelModel& channel) {
    const std::pair<const char*, const CFilter*> passes[] = {{"high_pass", &channel.HighPass()},
                                                             {"low_pass", &channel.LowPass()}};
    for (const auto& [pass, filter] : passes) {
        const CFilter& f = *filter;
        t.cells[Row(kind, pass, "family")][column] = f.FamilyText();
        t.cells[Row(kind, pass, "freq_hz")][column] = f.FrequencyText();
        t.cells[Row(kind, pass, "slope")][column] = f.SlopeText();
    }
}

void FillInput(ReportTable& t, int column, FieldBlock kind, const CInputChannel& in) {
    FillBands(t, column, in, false);
    FillCrossovers(t, column, kind, in);
    t.cells[Row(kind, "inverted")][column] = in.PolarityText();
    t.cells[Row(kind, "delay_ms")][column] = in.DelayText();
    t.cells[Row(kind, "volume_db")][column] = in.VolumeText();
    t.cells[Row(kind, "noise_gate_dbu")][column] = in.NoiseGateText();
}

} // namespace

ReportTable BuildReportTable(CKTV_Data& data) {
    ReportTable t;
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) t.titles[c] = ReportColumnTitle(c).Pick();
    for (int r = 0; r < REPORT_ROW_COUNT; ++r) t.cells[r][0] = ReportRowName(r);

    constexpr FieldBlock MIC = FieldBlock::Mic, EFFECT = FieldBlock::Effect, OUTPUT = FieldBlock::Output;
    CMIC_InData& mic = data.Mic(0);
    FillInput(t, COL_MIC, MIC, mic);
    t.cells[Row(MIC, "feedback_level")][COL_MIC] = mic.FeedbackText();

    FillInput(t, COL_MUSIC, FieldBlock::Music, data.Music(0));

    CEffect_Data& fx = data.Effect();
    FillBands(t, COL_EFFECT, fx, false);
    FillCrossovers(t, COL_EFFECT, EFFECT, fx);
    // The effect's values walk the field table: each row's text of the code the block holds.
    std::uint8_t effect[EFFECT_BLOCK_SIZE] = {};
    fx.WriteValues(effect);
    for (const Field& f : FieldsOf(EFFECT))
        if (f.text && f.reportRow >= 0) t.cells[f.reportRow][COL_EFFECT] = f.text(ReadField(effect, f));

    for (int k = 0; k < OUTPUT_COUNT; ++k) {
        const int column = COL_FIRST_OUTPUT + k;
        CKTV_OutData& out = data.Output(k);
        FillBands(t, column, out, true);
        FillCrossovers(t, column, OUTPUT, out);
        t.cells[Row(OUTPUT, "inverted")][column] = out.PolarityText();
        t.cells[Row(OUTPUT, "delay_ms")][column] = out.DelayText();
        t.cells[Row(OUTPUT, "gain_db")][column] = out.GainText();
        t.cells[Row(OUTPUT, "mic_mix_pct")][column] = out.MicMixText();
        t.cells[Row(OUTPUT, "music_mix_pct")][column] = out.MusicMixText();
        if (column != COL_SW) t.cells[Row(OUTPUT, "effect_mix_a_pct")][column] = out.EffectMixText();
        t.cells[Row(OUTPUT, "on")][column] = out.SwitchText();
        t.cells[Row(OUTPUT, "limit_threshold_dbu")][column] = out.LimitThresholdText();
        t.cells[Row(OUTPUT, "limit_attack_ms")][column] = out.AttackText();
        t.cells[Row(OUTPUT, "limit_release")][column] = out.ReleaseText();
    }
    CKTV_OutData& sw = data.Output(OUTPUT_COUNT - 1);
    t.cells[Row(OUTPUT, "mic_reduce_db")][COL_SW] = sw.MicReduceText();
    t.cells[Row(OUTPUT, "reduce_threshold_db")][COL_SW] = sw.ReduceThresholdText();
    return t;
}
