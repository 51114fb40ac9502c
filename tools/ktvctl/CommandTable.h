// The commands of ktvctl. Each command is one function taking the arguments after its name and
// returning what it came to; main() looks the name up in the table.
#pragma once

#include <string>
#include <vector>

#include "ExitCode.h"

using CommandArgs = std::vector<std::string>;

struct CommandEntry {
    const char* name;
    const char* synopsis; // arguments, as shown in the usage text
    const char* summary;  // one or two lines; continuation lines are indented by the usage printer
    Exit (*run)(const CommandArgs& args);
};

// Every command, in the order the usage text lists them.
const std::vector<CommandEntry>& CommandTable();

// "ktvctl: <text>" on stderr.
void PrintError(const std::string& text);
void PrintWarning(const std::string& text);

// File commands (ReportCommand.cpp, CurvesCommand.cpp, InfoCommand.cpp).
Exit RunReport(const CommandArgs& args);
Exit RunCurves(const CommandArgs& args);
Exit RunInfo(const CommandArgs& args);
// DiffCommand.cpp
Exit RunDiff(const CommandArgs& args);
// JsonCommands.cpp
Exit RunExport(const CommandArgs& args);
Exit RunImport(const CommandArgs& args);
// Room tuning (EqCommand.cpp): eq export | import | auto.
Exit RunEq(const CommandArgs& args);
