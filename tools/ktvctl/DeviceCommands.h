// ktvctl's device commands: the editor's link, controller and transfers on the command line.
// They need the Qt serial port and exist only in a build with Qt.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CommandTable.h"
#include "Options.h"

#if KTV_WITH_QT
Exit RunPorts(const CommandArgs& args);
Exit RunSearch(const CommandArgs& args);
Exit RunRead(const CommandArgs& args);
Exit RunBackup(const CommandArgs& args);
Exit RunSetId(const CommandArgs& args);
Exit RunDeviceInfo(const CommandArgs& args);

// --timeout-scale F: a factor of digits with at most one point, from MIN_TIME_SCALE to
// MAX_TIME_SCALE. The options' parsers print one message naming the value and return false for
// anything else; TimeScaleOption leaves *scale as it is without the option.
constexpr double MIN_TIME_SCALE = 0.01, MAX_TIME_SCALE = 1000.0;
bool ParseFactor(const std::string& text, double* value);
bool TimeScaleOption(const ParsedArgs& args, double* scale);
// A --port that is meant as a network address (tcp://, rfc2217://) must be one: a malformed one is
// a usage fault, told before any port is opened.
bool PortNameOk(const std::string& port);

// The work of the single-processor commands, for those commands and for backup and restore
// --all alike: each tells the user of trouble on stderr as the command does and prints nothing
// on stdout. The commands print what the result holds; the venue commands their own summary.

// What one command's sessions leave for the next (DeviceSession.h): each function below runs its
// sessions with the history it is given.
struct RunHistory;

// The processor a device command works with.
struct DeviceTarget {
    std::string port;
    int id = 1;
    double timeScale = 1.0; // multiplies every time limit
};

// The device IDs that answered on the bus, ascending; Exit::Link when none did, or when a stop
// signal ended the search (the IDs found so far may be far from all).
struct FoundIds {
    Exit exit = Exit::Ok;
    std::vector<int> ids;
};
FoundIds SearchBus(RunHistory& history, const std::string& port);

// The files a transfer saved, as the user named them (the kind's extension added when missing).
// They are written under temporary names and moved into place only when all are complete; on
// failure those not yet moved are removed and nothing else is touched.
struct SavedFiles {
    Exit exit = Exit::Ok;
    std::vector<std::string> written; // in place, in the order they were asked for
};
// The processor's stored programs 1..10 and its effects; each file when asked for.
SavedFiles SaveStoredSets(RunHistory& history, const DeviceTarget& target, const std::optional<std::string>& programs,
                          const std::optional<std::string>& effects);
// The processor's live program as a program file.
SavedFiles SaveLiveProgram(RunHistory& history, const DeviceTarget& target, const std::string& out);

// The files a restore sends; each when given.
struct RestoreSet {
    std::optional<std::string> programs, effects, live;
    // A file sent from a copy: the copy's path and the name messages give it instead.
    std::vector<std::pair<std::string, std::string>> shownAs;
};
// Checks every file before the port opens (kind, exact size and, unless `foreign`, only values
// the editor can produce), then sends the stored programs, the effects 11..20 and the live
// program with its effect, in this order, each acknowledged.
Exit SendRestoreSet(RunHistory& history, const DeviceTarget& target, const RestoreSet& files, bool foreign);
// restore without --all: its arguments, then SendRestoreSet. *sent is what went where, for a
// read-back (restore --verify).
struct SentRestore {
    DeviceTarget target;
    RestoreSet files;
};
Exit RunRestore(const CommandArgs& args, RunHistory& history, SentRestore* sent);
#endif

// `info FILE` reads a preset file, `info --port P` asks a processor.
Exit RunInfoCommand(const CommandArgs& args);
