// The commands of ktvctl. Each command is one function taking the arguments after its name and
// returning the process exit code; main() looks the name up in the table.
#pragma once

#include <string>
#include <vector>

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_FILE = 1; // missing, unreadable, wrong kind or size
constexpr int EXIT_USAGE = 2;    // unknown command or option, bad option value

using CommandArgs = std::vector<std::string>;

struct CommandEntry {
    const char* name;
    const char* synopsis; // arguments, as shown in the usage text
    const char* summary;  // one or two lines; continuation lines are indented by the usage printer
    int (*run)(const CommandArgs& args);
};

// Every command, in the order the usage text lists them.
const std::vector<CommandEntry>& CommandTable();

// "ktvctl: <text>" on stderr.
void PrintError(const std::string& text);
void PrintWarning(const std::string& text);

// File commands (ReportCommand.cpp, CurvesCommand.cpp, InfoCommand.cpp).
int RunReport(const CommandArgs& args);
int RunCurves(const CommandArgs& args);
int RunInfo(const CommandArgs& args);
// DiffCommand.cpp
int RunDiff(const CommandArgs& args);
// JsonCommands.cpp
int RunExport(const CommandArgs& args);
int RunImport(const CommandArgs& args);
// Room tuning (EqCommand.cpp): eq export | import | auto.
int RunEq(const CommandArgs& args);
