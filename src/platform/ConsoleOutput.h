// Everything the command line prints goes through here, for Windows' console: the C runtime
// hands unbuffered output to a console a byte at a time and cuts buffered output at its buffer's
// end, and the console shows a UTF-8 character cut in two as garbage. On Windows a stream that is
// a console gets whole lines, converted to UTF-16 and written with WriteConsoleW; a pipe or a file
// gets the UTF-8 bytes unchanged through a fully buffered stream. Elsewhere this is plain stdio.
#pragma once

#include <cstdio>
#include <string_view>

#if defined(__MINGW32__)
#define KTV_PRINTF_FORMAT(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define KTV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define KTV_PRINTF_FORMAT(f, a)
#endif

// Looks at stdout and stderr once, before anything is printed, and flushes both at exit.
void SetUpConsoleOutput();

// `stream` is stdout or stderr (anything else gets plain stdio).
void ConsoleWrite(std::FILE* stream, std::string_view text);
void ConsolePrintf(std::FILE* stream, const char* format, ...) KTV_PRINTF_FORMAT(2, 3);

// Hands on what waits in stdout and stderr: before the program waits for long, so that a reader at
// the other end of a pipe sees the progress so far. On a console a line not yet ended is shown as
// far as its last whole character.
void ConsoleFlush();

#ifdef _WIN32
// Sends what `stream` gets to this console screen buffer from now on, nullptr: back to the stream's
// own handle. For tests, which cannot give their own stdout a console.
void ConsoleOutputTo(std::FILE* stream, void* console);
#endif
