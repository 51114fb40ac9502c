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

// "ktvctl: <text>" on stderr. Control characters in the text are shown escaped (line breaks
// aside), so that nothing quoted in a message can move the cursor or recolour the terminal.
void PrintError(const std::string& text);
void PrintWarning(const std::string& text);
// A warning that the run waits for something (another run's lock), shown at once.
void TellWaiting(const std::string& text);

// While set, every message names what it is about first ("ktvctl: processor 3: ..."): a run over
// several processors says which one each message concerns. Empty: none.
void SetMessageSubject(const std::string& subject);

// Called before every message: a progress bar on the terminal ends its line first.
void SetBeforeMessage(void (*hook)());

// Input as a message quotes it (an argument, a file's text, a manifest's field): every control
// character, line breaks included, as \xNN ("\x1b"); everything else, UTF-8 included, as it is.
std::string Shown(const std::string& text);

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
