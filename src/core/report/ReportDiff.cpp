/*
 * Compares two programs by building each one's parameter report and comparing the texts cell by
 * cell, so every difference is named by the report's own row and column. Names have no report row,
 * so they are compared straight from the records' bytes: first the program block's fields, then
 * each channel column's name field. Each differing cell in the EQ rows also marks its band in
 * bandDiffers. Effect records are compared by placing each in an otherwise zeroed program and
 * diffing those.
 */
#include "core/report/ReportDiff.h"

#include <cstring>
#include <memory>

#include "core/channels/KTV_Data.h"
#include "core/model/FieldTable.h"
#include "core/model/Language.h"
#include "core/model/NameField.h"

namespace {

ReportTable Table(const ProgramRecord& r) {
    // The model is large; keep it off the stack.
    auto model = std::make_unique<SelfContainedModel>();
    model->data.LoadFromRecord(r, 0); // number 0 loads the effect object too
    // The returned table holds only strings, so the model it was built from can be freed when this
    // returns.
    return BuildReportTable(model->data);
}

// The block of a report column and its kind.
const std::uint8_t* ColumnBlock(const ProgramRecord& r, int column, FieldBlock* kind) {
    // Columns 4..9 map to outputs 0..5; DiffPrograms starts its loops at column 1, so column 0
    // never reaches here.
    switch (column) {
    case 1: *kind = FieldBlock::Mic; return r.mic;
    case 2: *kind = FieldBlock::Music; return r.music;
    case 3: *kind = FieldBlock::Effect; return r.effect;
    default: *kind = FieldBlock::Output; return r.out[column - 4];
    }
}

void CompareName(ProgramDiff& d, int column, const std::string& channel, const std::string& what, const std::uint8_t* a,
                 const std::uint8_t* b, int width) {
    // Escaped as `ktvctl info` shows names: a name may hold any byte, and the list goes to terminals.
    const std::string ta = PrintableName(a, width), tb = PrintableName(b, width);
    // Equal names add nothing; a differing one is recorded with row DIFF_ROW_NAME, ahead of all
    // cell entries.
    if (ta != tb) d.values.push_back({DIFF_ROW_NAME, column, channel, what, ta, tb});
}

} // namespace

ProgramDiff DiffPrograms(const ProgramRecord& a, const ProgramRecord& b) {
    ProgramDiff d;
    const ReportTable ta = Table(a), tb = Table(b);
    // The program block's field offsets count from the start of the whole record, so the record's
    // bytes are addressed directly.
    const auto* bytesA = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* bytesB = reinterpret_cast<const std::uint8_t*>(&b);
    for (const Field& f : FieldsOf(FieldBlock::Program))
        CompareName(d, 0, "", f.label.Pick(), bytesA + f.offset, bytesB + f.offset, f.value.size);
    for (int c = 1; c < REPORT_COLUMN_COUNT; ++c) {
        // Both calls set kind to the same block kind for column c, so one variable serves both
        // records.
        FieldBlock kind = FieldBlock::Mic;
        const std::uint8_t* blockA = ColumnBlock(a, c, &kind);
        const std::uint8_t* blockB = ColumnBlock(b, c, &kind);
        const Field& name = *FindField(kind, "name");
        CompareName(d, c, ta.titles[c], name.label.Pick(), blockA + name.offset, blockB + name.offset, name.value.size);
    }
    // Column 0 holds the row names, which are the same in both tables, so only columns 1..9 are
    // compared.
    for (int r = 0; r < REPORT_ROW_COUNT; ++r) {
        for (int c = 1; c < REPORT_COLUMN_COUNT; ++c) {
            const std::string& va = ta.cells[r][c];
            const std::string& vb = tb.cells[r][c];
            if (va == vb) continue;
            d.values.push_back({r, c, ta.titles[c], ta.cells[r][0], va, vb});
            // Rows 0..53 are nine blocks of six, so r / 6 is the band: row 13 gives band index 2,
            // the third band. c - 1 turns the report column into the channel index.
            if (r < REPORT_EQ_ROWS) d.bandDiffers[c - 1][r / 6] = true;
        }
    }
    return d;
}

ProgramDiff DiffEffects(const EffectRecord& a, const EffectRecord& b) {
    // Two programs that differ in nothing but their effect.
    ProgramRecord pa{}, pb{};
    // Everything else is zero in both records, so only the EFFECT column and the effect name can
    // differ; the other columns still fill in both tables but compare equal.
    std::memcpy(pa.effectName, a.name, sizeof a.name);
    std::memcpy(pa.effect, a.effect, sizeof a.effect);
    std::memcpy(pb.effectName, b.name, sizeof b.name);
    std::memcpy(pb.effect, b.effect, sizeof b.effect);
    return DiffPrograms(pa, pb);
}
