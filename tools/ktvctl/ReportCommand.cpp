// ktvctl report FILE: the parameter report table of one program, as aligned text or CSV.
#include <cstdio>
#include <string>

#include "CommandTable.h"
#include "Options.h"
#include "PresetInput.h"
#include "model/Language.h"
#include "report/ReportTable.h"
#include "report/ReportText.h"

int RunReport(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {{"--program", "N (1..10)"}, {"--lang", "zh|en"}, {"--format", "text|csv"}}, &parsed))
        return EXIT_USAGE;
    if (parsed.positional.size() != 1) {
        PrintError("report needs exactly one FILE (see ktvctl --help)");
        return EXIT_USAGE;
    }
    std::string format;
    if (!LanguageOption(parsed) || !ChoiceOption(parsed, "--format", {"text", "csv"}, &format)) return EXIT_USAGE;
    std::unique_ptr<SelfContainedModel> model;
    if (int rc = LoadProgramArgument(parsed, &model); rc != EXIT_OK) return rc;
    const ReportTable table = BuildReportTable(model->data);
    const std::string out = format == "csv" ? ReportTableToCsv(table) : ReportTableToText(table);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return EXIT_OK;
}
