// The few system calls the command line needs that differ between Linux and Windows, each with
// both branches in one place.
#pragma once

#include <string>
#include <vector>

// Readies the console for UTF-8 text: on Windows the output code page becomes UTF-8 and stdout
// and stderr pass bytes through unchanged (no "\r" added), so output matches Linux byte for byte;
// then sets up ConsoleOutput for both.
void PrepareConsole();

// The program's arguments (without the program name) as UTF-8. Windows hands main() its
// arguments in the ANSI code page, which cannot hold every name; they are read from the wide
// command line instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Whether the user's locale asks for Chinese: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty starts with "zh". On Windows, where these are rarely set, the user's interface
// language decides when none is.
bool LocaleIsChinese();

// This process's ID, and whether a process of that ID runs on this machine now.
long CurrentProcessId();
bool ProcessIsRunning(long pid);

// Gives a folder the permissions a new folder gets from the process's file creation mask (0777 less
// the mask on POSIX; nothing to do on Windows). False after filling `reason`.
bool GiveNewFolderPermissions(const std::string& folder, std::string* reason);
