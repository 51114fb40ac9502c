// ktvctl curves FILE: every channel's filter response in dB at the grid frequencies, as CSV.
// A channel's value is the sum of its EQ bands', high-pass's and low-pass's curves; the
// channel's own level is left out, so the columns compare the filtering alone.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "Options.h"
#include "PresetInput.h"
#include "core/model/Scales.h"
#include "core/report/ReportText.h"
#include "core/tuning/GridCurve.h"
#include "platform/ConsoleOutput.h"

namespace {
std::string Number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    std::string s = text;
    if (s == "-0.0000") s = "0.0000"; // a rounding dust below zero is still flat
    return s;
}
} // namespace

Exit RunCurves(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {{"--program", "N (1..10)"}}, &parsed)) return Exit::Usage;
    if (parsed.positional.size() != 1) {
        PrintError("curves needs exactly one FILE (see ktvctl --help)");
        return Exit::Usage;
    }
    std::unique_ptr<SelfContainedModel> model;
    if (Exit rc = LoadProgramArgument(parsed, &model); rc != Exit::Ok) return rc;
    std::vector<GridCurve> curves;
    for (int c = 0; c < CHANNEL_COUNT; ++c) curves.push_back(ChannelFilterCurve(model->data.Channel(c)));

    std::string out = CsvRecord({"hz", "mic", "music", "effect", "ML", "MR", "SL", "SR", "CE", "SW"});
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) {
        std::vector<std::string> fields = {Number("%g", FreqGrid[i])};
        for (const GridCurve& curve : curves) fields.push_back(Number("%.4f", curve[i]));
        out += CsvRecord(fields);
    }
    ConsoleWrite(stdout, out);
    return Exit::Ok;
}
