#include "core/report/ReportTable.h"

#include <algorithm>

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

bool Shown(const Field& f, int column) {
    switch (f.on) {
    case ReportOn::Every: break;
    case ReportOn::Subwoofer: return column == COL_SW;
    case ReportOn::NotSubwoofer: return column != COL_SW;
    }
    return true;
}

// One column: the cell of each field of the block that has one, at its row. Each of the channel's
// bands fills its block of six rows (the fifth its Q), a crossover the rows after its pass's first.
void FillColumn(ReportTable& t, int column, FieldBlock kind, const std::uint8_t* block, int bands, int rowBase = 0) {
    for (const Field& f : FieldsOf(kind)) {
        if (f.reportRow < 0 || !Shown(f, column)) continue;
        const int row = rowBase + f.reportRow;
        switch (f.value.form) {
        case FieldForm::Bands:
            for (int b = 0; b < std::min(bands, f.value.size); ++b) {
                const std::uint8_t* band = block + f.offset + b * GROUP_SIZE;
                FillColumn(t, column, f.value.sub, band, 0, row + BAND_ROWS * b);
                t.cells[row + BAND_ROWS * b + Q_ROW][column] = BandQText(f.value.sub, band);
            }
            break;
        case FieldForm::Crossover: FillColumn(t, column, f.value.sub, block + f.offset, 0, row); break;
        default:
            if (f.text) t.cells[row][column] = f.text(f, block);
            break;
        }
    }
}

} // namespace

ReportTable BuildReportTable(CKTV_Data& data) {
    ReportTable t;
    for (int c = 0; c < REPORT_COLUMN_COUNT; ++c) t.titles[c] = ReportColumnTitle(c).Pick();
    for (int r = 0; r < REPORT_ROW_COUNT; ++r) t.cells[r][0] = ReportRowName(r);

    // Every column walks the field table over the program's values as the processor holds them.
    const ProgramRecord values = data.ValuesRecord();
    FillColumn(t, COL_MIC, FieldBlock::Mic, values.mic, data.Mic().PeqCount());
    FillColumn(t, COL_MUSIC, FieldBlock::Music, values.music, data.Music().PeqCount());
    FillColumn(t, COL_EFFECT, FieldBlock::Effect, values.effect, data.Effect().PeqCount());
    for (int k = 0; k < OUTPUT_COUNT; ++k)
        FillColumn(t, COL_FIRST_OUTPUT + k, FieldBlock::Output, values.out[k], data.Output(k).PeqCount());
    return t;
}
