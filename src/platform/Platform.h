// The few system calls the command line needs that differ between Linux and Windows, each with
// both branches in one place.
#pragma once

#include <string>
#include <vector>

// Readies the console for UTF-8 text: on Windows the output code page becomes UTF-8 and stdout
// and stderr pass bytes through unchanged (no "\r" added), so output matches Linux byte for byte.
void PrepareConsole();

// The program's arguments (without the program name) as UTF-8. Windows hands main() its
// arguments in the ANSI code page, which cannot hold every name; they are read from the wide
// command line instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
