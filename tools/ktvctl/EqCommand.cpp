// ktvctl eq export|import|auto: a channel's EQ as filter text, filter text into a channel, and
// the automatic EQ of a channel from a measurement. The two that change bands write a new
// preset file in which only that channel's band records differ; on any problem nothing is
// written.
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandTable.h"
#include "Options.h"
#include "PresetInput.h"
#include "core/channels/ChannelModel.h"
#include "core/presets/PresetFile.h"
#include "core/tuning/AutoEq.h"
#include "core/tuning/FilterImport.h"
#include "core/tuning/FilterText.h"
#include "core/tuning/MeasuredResponse.h"
#include "core/tuning/TuningChannel.h"
#include "platform/ConsoleOutput.h"

namespace {

constexpr const char* kChannelForm = "mic|music|effect|ML|MR|SL|SR|CE|SW";

// The program of FILE and one of its channels, with the file's bytes kept for writing back.
struct EqSource {
    PresetInput input;
    int program = 0;
    ProgramRecord record{};
    std::unique_ptr<SelfContainedModel> data;
    TuningChannel channel = TuningChannel::Mic;
    CChannelModel* model = nullptr;
};

bool Required(const ParsedArgs& args, const char* name, const char* form) {
    if (args.Has(name)) return true;
    PrintError(std::string("this command needs ") + name + " " + form + " (see ktvctl --help)");
    return false;
}

// FILE, --program, --channel and --lang. Returns the exit code.
Exit OpenSource(const ParsedArgs& args, const char* command, EqSource* src) {
    if (args.positional.size() != 1) {
        PrintError(std::string("eq ") + command + " needs exactly one FILE (see ktvctl --help)");
        return Exit::Usage;
    }
    if (!Required(args, "--channel", kChannelForm)) return Exit::Usage;
    if (!TuningChannelFromName(args.options.at("--channel"), &src->channel)) {
        PrintError("--channel takes " + std::string(kChannelForm) + ", not '" + Shown(args.options.at("--channel")) +
                   "'");
        return Exit::Usage;
    }
    if (!LanguageOption(args)) return Exit::Usage;
    if (!ProgramOption(args, &src->program)) return Exit::Usage;
    if (Exit rc = OpenPresetInput(args.positional[0], &src->input); rc != Exit::Ok) return rc;
    if (Exit rc = SelectProgram(src->input, src->program, &src->record); rc != Exit::Ok) return rc;
    src->data = LoadProgramModel(src->record);
    src->model = &ChannelOf(src->data->data, src->channel);
    return Exit::Ok;
}

// Writes FILE again with the channel's band records taken from its model; nothing else of the
// file changes.
Exit WriteWithBands(EqSource& src, const std::string& outPath) {
    static_assert(sizeof(ProgramRecord) == PROGRAM_RECORD_SIZE);
    ProgramRecord& live = src.data->image.Live(); // the model's bands are stored here
    std::memcpy(&live, &src.record, PROGRAM_RECORD_SIZE);
    for (int i = 0; i < src.model->PeqCount(); ++i) src.model->StoreBand(i, src.model->Band(i).GetBandNumber());
    const std::size_t at = src.program == 0 ? 0 : std::size_t(src.program - 1) * PROGRAM_RECORD_SIZE;
    std::memcpy(src.input.bytes.data() + at, &live, PROGRAM_RECORD_SIZE);
    const std::string path = FixPresetExtension(outPath, src.input.kind);
    const std::size_t size = PresetFileSize(src.input.kind);
    if (WritePresetFile(path, src.input.kind, std::span(src.input.bytes.data(), size)) != PresetResult::Ok) {
        PrintError(path + ": cannot be written");
        return Exit::BadFile;
    }
    return Exit::Ok;
}

void PrintText(const std::string& text) { ConsoleWrite(stderr, text); }

Exit RunEqExport(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {{"--program", "N (1..10)"}, {"--channel", kChannelForm}, {"--lang", "zh|en"}}, &parsed))
        return Exit::Usage;
    EqSource src;
    if (Exit rc = OpenSource(parsed, "export", &src); rc != Exit::Ok) return rc;
    const std::string text = FormatFilterText(*src.model, TuningChannelName(src.channel));
    ConsoleWrite(stdout, text);
    return Exit::Ok;
}

Exit RunEqImport(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args,
                   {{"--program", "N (1..10)"},
                    {"--channel", kChannelForm},
                    {"--filters", "F.txt"},
                    {"--out", "NEW"},
                    {"--lang", "zh|en"}},
                   &parsed))
        return Exit::Usage;
    if (!Required(parsed, "--filters", "F.txt") || !Required(parsed, "--out", "NEW")) return Exit::Usage;
    EqSource src;
    if (Exit rc = OpenSource(parsed, "import", &src); rc != Exit::Ok) return rc;
    const std::string& filtersPath = parsed.options.at("--filters");
    std::string text;
    if (TuningMessage error; !ReadTextFile(filtersPath, &text, &error, FILTER_TEXT_MAX_BYTES)) {
        PrintError(error.Pick());
        return Exit::BadFile;
    }
    const FilterTextParse filters = ParseFilterText(text, filtersPath);
    if (!filters.ok) {
        PrintError(filters.error.Pick());
        return Exit::BadFile;
    }
    const FilterImportPlan plan =
        PlanFilterImport(filters.text, *src.model, filtersPath, TuningChannelName(src.channel));
    PrintText(ImportSummaryText(plan));
    ApplyFilterImport(plan, *src.model);
    return WriteWithBands(src, parsed.options.at("--out"));
}

// "40-16000": two frequencies in 20..20000, the first below the second.
bool RangeOption(const std::string& text, double* lo, double* hi) {
    const std::size_t dash = text.find('-');
    int a = 0, b = 0;
    if (dash == std::string::npos || !ParseNumber(text.substr(0, dash), FREQ_MIN, FREQ_MAX, &a) ||
        !ParseNumber(text.substr(dash + 1), FREQ_MIN, FREQ_MAX, &b) || a >= b)
        return false;
    *lo = a;
    *hi = b;
    return true;
}

Exit RunEqAuto(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args,
                   {{"--program", "N (1..10)"},
                    {"--channel", kChannelForm},
                    {"--measurement", "M.txt"},
                    {"--target", "T.csv"},
                    {"--range", "LO-HI"},
                    {"--out", "NEW"},
                    {"--lang", "zh|en"}},
                   &parsed))
        return Exit::Usage;
    if (!Required(parsed, "--measurement", "M.txt") || !Required(parsed, "--out", "NEW")) return Exit::Usage;
    AutoEqOptions options;
    if (parsed.Has("--range") && !RangeOption(parsed.options.at("--range"), &options.loHz, &options.hiHz)) {
        PrintError("--range takes LO-HI in hertz, 20..20000 with LO below HI (40-16000), not '" +
                   Shown(parsed.options.at("--range")) + "'");
        return Exit::Usage;
    }
    EqSource src;
    if (Exit rc = OpenSource(parsed, "auto", &src); rc != Exit::Ok) return rc;
    const ResponseLoad measurement = LoadMeasurementFile(parsed.options.at("--measurement"));
    if (!measurement.ok) {
        PrintError(measurement.error.Pick());
        return Exit::BadFile;
    }
    GridResponse target = FlatTarget();
    if (parsed.Has("--target")) {
        const ResponseLoad load = LoadTargetFile(parsed.options.at("--target"));
        if (!load.ok) {
            PrintError(load.error.Pick());
            return Exit::BadFile;
        }
        target = load.response;
    }
    const AutoEqResult eq = ComputeAutoEq(measurement.response, target, *src.model, options);
    const std::string name = TuningChannelName(src.channel);
    if (!eq.ok) {
        PrintError(name + ": " + eq.error.Pick());
        return Exit::BadFile;
    }
    char line[160];
    std::snprintf(line, sizeof line,
                  g_bChinese ? "%s：%g..%gHz 范围内与目标的均方根偏差 %.2fdB → %.2fdB\n"
                             : "%s: RMS deviation from the target over %g..%g Hz %.2f dB -> %.2f dB\n",
                  name.c_str(), eq.loHz, eq.hiHz, eq.rmsBefore, eq.rmsAfter);
    std::string summary = line;
    for (int i : eq.changedBands)
        summary += (g_bChinese ? "  频段 " : "  band ") + std::to_string(i + 1) + ": " +
                   (eq.bands[i].IsOff() ? std::string(g_bChinese ? "关闭" : "off") : BandSettingText(eq.bands[i])) +
                   "\n";
    if (eq.changedBands.empty())
        summary += g_bChinese ? "  没有更好的设置，频段不变\n" : "  nothing better found; the bands stay\n";
    PrintText(summary);
    ApplyBandSettings(*src.model, eq.bands);
    return WriteWithBands(src, parsed.options.at("--out"));
}

} // namespace

Exit RunEq(const CommandArgs& args) {
    const std::string what = args.empty() ? std::string() : args[0];
    const CommandArgs rest = args.empty() ? args : CommandArgs(args.begin() + 1, args.end());
    if (what == "export") return RunEqExport(rest);
    if (what == "import") return RunEqImport(rest);
    if (what == "auto") return RunEqAuto(rest);
    PrintError("eq needs export, import or auto" + (what.empty() ? std::string() : ", not '" + Shown(what) + "'") +
               " (see ktvctl --help)");
    return Exit::Usage;
}
