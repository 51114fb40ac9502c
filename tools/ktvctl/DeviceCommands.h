// ktvctl's device commands: the editor's link, controller and transfers on the command line.
// They need the Qt serial port and exist only in a build with Qt.
#pragma once

#include "CommandTable.h"

constexpr int EXIT_LINK = 3; // the port cannot be opened, or the processor does not answer

#if KTV_WITH_QT
int RunPorts(const CommandArgs& args);
int RunSearch(const CommandArgs& args);
int RunRead(const CommandArgs& args);
int RunBackup(const CommandArgs& args);
int RunRestore(const CommandArgs& args);
int RunSetId(const CommandArgs& args);
int RunDeviceInfo(const CommandArgs& args);
// VenueCommands.cpp: backup and restore with --all, restore with --verify.
int RunBackupCommand(const CommandArgs& args);
int RunRestoreCommand(const CommandArgs& args);
#endif

// `info FILE` reads a preset file, `info --port P` asks a processor.
int RunInfoCommand(const CommandArgs& args);
