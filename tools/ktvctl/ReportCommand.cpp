// ktvctl report FILE: the parameter report table of one program, as aligned text or CSV.
#include <cstdio>
#include <string>

#include "CommandTable.h"
#include "Options.h"
#include "PresetInput.h"
#include "core/model/Language.h"
#include "core/report/ReportTable.h"
#include "core/report/ReportText.h"
#include "platform/ConsoleOutput.h"

Exit RunReport(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {{"--program", "N (1..10)"}, {"--lang", "zh|en"}, {"--format", "text|csv"}}, &parsed))
        return Exit::Usage;
    if (parsed.positional.size() != 1) {
        PrintError("report needs exactly one FILE (see ktvctl --help)");
        return Exit::Usage;
    }
    std::string format;
    if (!LanguageOption(parsed) || !ChoiceOption(parsed, "--format", {"text", "csv"}, &format)) return Exit::Usage;
    std::unique_ptr<SelfContainedModel> model;
    if (Exit rc = LoadProgramArgument(parsed, &model); rc != Exit::Ok) return rc;
    const ReportTable table = BuildReportTable(model->data);
    const std::string out = format == "csv" ? ReportTableToCsv(table) : ReportTableToText(table);
    ConsoleWrite(stdout, out);
    return Exit::Ok;
}
