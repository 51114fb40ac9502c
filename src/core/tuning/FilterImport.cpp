/*
 * Turns parsed filter lines into a plan for a channel's EQ bands, then shows or applies it.
 * PlanFilterImport starts from the channel's current settings and gives each usable file filter
 * the next band in file order. It snaps frequency, gain, bandwidth and shelf slope to the
 * processor's steps, adding a bilingual note for each line it drops, clamps or approximates. The
 * channel changes only when ApplyFilterImport writes the plan through ApplyBandSettings.
 */
#include "core/tuning/FilterImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/channels/ChannelModel.h"
#include "core/model/Scales.h"
#include "core/response/Filter.h"
#include "core/response/FrequencyLimits.h"

namespace {

std::string Num(const char* fmt, double v) { return FormatValue(fmt, v); }

// A note carries its file line, or 0 when it concerns the file as a whole; the message's file name
// is left empty.
void AddNote(FilterImportPlan* plan, ImportNoteKind kind, int line, const std::string& zh, const std::string& en) {
    plan->notes.push_back({kind, line, FileMessage("", line, zh, en)});
}

// Whole hertz in the range of the band's type; notes what the range changed.
int SnapFrequency(const FilterLine& f, int type, FilterImportPlan* plan) {
    const FrequencyLimits range = BandFrequencyLimits(type);
    const int lo = range.minHz, hi = range.maxHz;
    // Values above 1e9 are capped so that rounding fits a long. Only the clamp is noted: 1000.4 Hz
    // becomes 1000 silently, while 25000 Hz against a 20000 Hz limit becomes 20000 with a note.
    const long hz = std::lround(std::min(f.hz, 1e9));
    const int snapped = static_cast<int>(std::clamp<long>(hz, lo, hi));
    if (snapped != hz)
        AddNote(plan, ImportNoteKind::Clamped, f.line,
                "频率 " + Num("%g", f.hz) + "Hz 超出 " + std::to_string(lo) + ".." + std::to_string(hi) + "Hz，改为 " +
                    std::to_string(snapped) + "Hz",
                "frequency " + Num("%g", f.hz) + " Hz is outside " + std::to_string(lo) + ".." + std::to_string(hi) +
                    " Hz: " + std::to_string(snapped) + " Hz");
    return snapped;
}

int SnapGain(const FilterLine& f, FilterImportPlan* plan) {
    // A filter switched off in the file imports at 0 dB, whatever gain it lists.
    if (!f.on) return GAIN_STEP_ZERO;
    const double db = std::clamp(f.gainDb, -1000.0, 1000.0);
    const int step = ClampGainIndex(GainIndexFromDb(db));
    // The 0.05 dB margin lets a value that merely rounds to a limit pass: GAIN_DB_MAX + 0.04 is
    // not noted, GAIN_DB_MAX + 0.05 is.
    if (db < GAIN_DB_MIN - 0.05 || db >= GAIN_DB_MAX + 0.05)
        AddNote(plan, ImportNoteKind::Clamped, f.line,
                "增益 " + Num("%+.1f", f.gainDb) + "dB 超出 -30..+15dB，改为 " + Num("%+.1f", GainDbFromIndex(step)) +
                    "dB",
                "gain " + Num("%+.1f", f.gainDb) +
                    " dB is outside -30..+15 dB: " + Num("%+.1f", GainDbFromIndex(step)) + " dB");
    return step;
}

// The bandwidth step that draws the file's filter at hz. A file's Q is that of the common
// alpha = sin(w0) / (2Q) form and its "BW Oct" the textbook bandwidth; the processor's section is
// twice as wide for the same number, so both are converted rather than copied. The nearest step is
// taken; a filter narrower than the narrowest step (or wider than the widest) gets that step and a
// note.
int SnapBandwidth(const FilterLine& f, int hz, FilterImportPlan* plan) {
    // The cap at 100 octaves keeps a very low Q from giving an unbounded number before rounding.
    const double octaves = std::min(f.hasBw ? f.bwOctaves / 2.0 : PeakingOctavesFromQ(f.q, hz), 100.0);
    // Steps are 0.01 octave above BW_OCT_MIN: a file BW of 1.0 Oct becomes 0.5 octave and step
    // round((0.5 - BW_OCT_MIN) / 0.01).
    const int step = ClampBandwidthIndex(static_cast<int>(std::lround((octaves - BW_OCT_MIN) / 0.01)));
    const bool narrow = octaves < BW_OCT_MIN - 1e-9;
    if (narrow || octaves > BW_OCT_MAX + 1e-9) {
        // For Q lines the note also gives the Q of the limiting step, which depends on the band's
        // frequency.
        const double limitQ = PeakingQFromOctaves(narrow ? BW_OCT_MIN : BW_OCT_MAX, hz);
        const std::string set = BandwidthStepText(step);
        if (f.hasBw)
            AddNote(plan, ImportNoteKind::Clamped, f.line,
                    "带宽 " + Num("%.3f", f.bwOctaves) + "Oct " + (narrow ? "窄于" : "宽于") + "处理器" +
                        (narrow ? "最窄" : "最宽") + "的频段，改为 " + set,
                    "bandwidth " + Num("%.3f", f.bwOctaves) + " Oct is " + (narrow ? "narrower" : "wider") +
                        " than the processor's " + (narrow ? "narrowest" : "widest") + " band: " + set);
        else
            AddNote(plan, ImportNoteKind::Clamped, f.line,
                    "Q " + Num("%g", f.q) + (narrow ? " 窄于" : " 宽于") + "处理器" + (narrow ? "最窄" : "最宽") +
                        "的频段（此频率下 Q " + Num("%.3g", limitQ) + "），改为 " + set,
                    "Q " + Num("%g", f.q) + " is " + (narrow ? "narrower" : "wider") + " than the processor's " +
                        (narrow ? "narrowest" : "widest") + " band (Q " + Num("%.3g", limitQ) +
                        " at this frequency): " + set);
    }
    return step;
}

int ShelfSlope(const FilterLine& f, FilterImportPlan* plan) {
    // Other stated slopes go to the nearer of the two with a note, 9 to 6 and 10 to 12. With no
    // slope stated, a Q picks it, and with neither the shelf gets 12 dB/Oct.
    if (f.shelfSlopeDb == 6) return 0;
    if (f.shelfSlopeDb == 12) return 1;
    if (f.shelfSlopeDb != 0) {
        const int slope = f.shelfSlopeDb > 9 ? 1 : 0;
        AddNote(plan, ImportNoteKind::Approximated, f.line,
                "搁架斜率 " + std::to_string(f.shelfSlopeDb) + "dB/Oct 不可用，改为 " + (slope ? "12" : "6") + "dB/Oct",
                "shelf slope " + std::to_string(f.shelfSlopeDb) + " dB/Oct is not available: " + (slope ? "12" : "6") +
                    " dB/Oct");
        return slope;
    }
    return f.hasQ ? ShelfSlopeFromQ(f.q) : 1;
}

} // namespace

FilterImportPlan PlanFilterImport(const FilterText& text, const CChannelModel& channel, const std::string& fileName,
                                  const std::string& channelName) {
    FilterImportPlan plan;
    plan.fileName = fileName;
    plan.channelName = channelName;
    // Fields that a file line does not set, such as a shelf's bandwidth step, keep the channel's
    // current values.
    plan.bands = ReadBandSettings(channel);
    const int count = static_cast<int>(plan.bands.size());
    // sourceLines[i] stays 0 for a band that no file line fills.
    plan.sourceLines.assign(count, 0);

    for (const FilterLine& f : text.filters) {
        switch (f.kind) {
        case FilterKind::None: continue; // an unused slot of the program that wrote the file
        case FilterKind::HighPass:
        case FilterKind::LowPass:
            AddNote(&plan, ImportNoteKind::Crossover, f.line, f.typeText + " 是分频滤波器，导入不改变分频",
                    f.typeText + " is a crossover filter; an import leaves the crossovers as they are");
            continue;
        case FilterKind::Other:
            AddNote(&plan, ImportNoteKind::Unsupported, f.line, "处理器没有 " + f.typeText + " 类型，已略过",
                    "the processor has no filter of type " + f.typeText + "; left out");
            continue;
        case FilterKind::LowShelf:
        case FilterKind::HighShelf:
            if (!channel.OffersShelves()) {
                AddNote(&plan, ImportNoteKind::Unsupported, f.line,
                        channelName + " 只有参量均衡，" + f.typeText + " 已略过",
                        channelName + " has peaking bands only; " + f.typeText + " left out");
                continue;
            }
            break;
        case FilterKind::Peaking: break;
        }
        // Once every band is used, each further usable filter is noted and dropped; with a count
        // of 0 every usable filter ends here.
        if (plan.filtersUsed >= count) {
            AddNote(&plan, ImportNoteKind::BeyondCount, f.line,
                    "超出 " + channelName + " 的 " + std::to_string(count) + " 个频段，已略过",
                    "beyond the " + std::to_string(count) + " bands of " + channelName + "; left out");
            continue;
        }
        BandSetting& band = plan.bands[plan.filtersUsed];
        plan.sourceLines[plan.filtersUsed] = f.line;
        ++plan.filtersUsed;
        // The type is set before the frequency because SnapFrequency takes its limits from the
        // type.
        band.type = f.kind == FilterKind::LowShelf    ? FILTER_LOW_SHELF
                    : f.kind == FilterKind::HighShelf ? FILTER_HIGH_SHELF
                                                      : FILTER_PEQ;
        band.hz = SnapFrequency(f, band.type, &plan);
        band.gainStep = SnapGain(f, &plan);
        if (band.type == FILTER_PEQ) {
            band.bwStep = SnapBandwidth(f, band.hz, &plan);
            band.slope = 0;
        } else {
            band.slope = ShelfSlope(f, &plan);
        }
    }
    // Unfilled bands are switched off by gain alone, keeping their other fields. With 7 of 9 bands
    // filled the note names bands 8..9; with 8 filled, band 9.
    if (plan.filtersUsed < count) {
        for (int i = plan.filtersUsed; i < count; ++i) plan.bands[i].gainStep = GAIN_STEP_ZERO;
        const std::string which = plan.filtersUsed + 1 == count
                                      ? std::to_string(count)
                                      : std::to_string(plan.filtersUsed + 1) + ".." + std::to_string(count);
        AddNote(&plan, ImportNoteKind::SwitchedOff, 0, "频段 " + which + " 没有对应的滤波器，已关闭",
                "band" + std::string(plan.filtersUsed + 1 == count ? " " : "s ") + which +
                    " get no filter from the file and are switched off");
    }
    // The preamp is only reported; nothing in the plan changes for it.
    if (text.hasPreamp)
        AddNote(&plan, ImportNoteKind::Preamp, 0,
                "前级增益 " + Num("%+.1f", text.preampDb) + "dB 未应用（请调整通道电平）",
                "Preamp " + Num("%+.1f", text.preampDb) + " dB is not applied (set the channel's level)");
    if (!text.ignoredLines.empty()) {
        std::string lines;
        // At most eight ignored line numbers are listed, then an ellipsis.
        const std::size_t shown = std::min<std::size_t>(text.ignoredLines.size(), 8);
        for (std::size_t k = 0; k < shown; ++k) lines += (k ? ", " : "") + std::to_string(text.ignoredLines[k]);
        if (shown < text.ignoredLines.size()) lines += ", ...";
        AddNote(&plan, ImportNoteKind::Skipped, 0, "第 " + lines + " 行不是滤波器行，已略过",
                "line" + std::string(text.ignoredLines.size() > 1 ? "s " : " ") + lines +
                    ": not filter lines, skipped");
    }
    return plan;
}

std::string ImportSummaryText(const FilterImportPlan& plan) {
    const int count = static_cast<int>(plan.bands.size());
    std::string out = g_bChinese ? plan.fileName + " → " + plan.channelName + "：" + std::to_string(count) +
                                       " 个频段中 " + std::to_string(plan.filtersUsed) + " 个来自文件\n"
                                 : plan.fileName + " -> " + plan.channelName + ": " + std::to_string(plan.filtersUsed) +
                                       " of " + std::to_string(count) + " bands from the file\n";
    for (int i = 0; i < count; ++i) {
        const BandSetting& b = plan.bands[i];
        out += (g_bChinese ? "  频段 " : "  band ") + std::to_string(i + 1) + ": ";
        // A band reads as off only when no file line filled it, so a file filter at 0 dB still
        // shows its full setting.
        out += b.IsOff() && plan.sourceLines[i] == 0 ? std::string(g_bChinese ? "关闭" : "off") : BandSettingText(b);
        if (plan.sourceLines[i])
            out += g_bChinese ? "（第 " + std::to_string(plan.sourceLines[i]) + " 行）"
                              : " (line " + std::to_string(plan.sourceLines[i]) + ")";
        out += "\n";
    }
    for (const ImportNote& note : plan.notes) out += "  " + note.text.Pick() + "\n";
    return out;
}

// Only the bands are applied; the notes and the preamp have no effect on the channel.
void ApplyFilterImport(const FilterImportPlan& plan, CChannelModel& channel) { ApplyBandSettings(channel, plan.bands); }
