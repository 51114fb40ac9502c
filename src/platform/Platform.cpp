/*
 * Wraps the system calls that differ between Windows and POSIX, with each function choosing its
 * branch at compile time. PrepareConsole should run before anything is printed, because it ends by
 * having ConsoleOutput settle each stream's buffering.
 */
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <time.h>
#endif

#include "core/presets/Utf8Path.h"
#include "platform/ConsoleOutput.h"

void PrepareConsole() {
#ifdef _WIN32
    ::SetConsoleOutputCP(CP_UTF8);
    // Anything already buffered is written out before the streams' translation mode changes.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
    SetUpConsoleOutput();
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    // The wide argument vector holds the program name at index 0, which is why the loop starts at
    // 1.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) {
            const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            // With a length of -1 the size includes the terminating zero. A failed conversion
            // still gets one byte, so pop_back leaves an empty argument.
            std::string arg(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
            if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
            arg.pop_back(); // the terminating zero
            args.push_back(std::move(arg));
        }
        ::LocalFree(wide);
        return args;
    }
#endif
    // This path is taken off Windows or when no wide command line is available. An argc of 0 gives
    // an empty list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool LocaleIsChinese() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first set variable decides on its own: LC_ALL=C gives false even when LANG is
        // zh_CN.UTF-8.
        if (value && *value) return std::string(value).rfind("zh", 0) == 0;
    }
#ifdef _WIN32
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_CHINESE;
#else
    return false;
#endif
}

long CurrentProcessId() {
#ifdef _WIN32
    return static_cast<long>(::GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

bool ProcessIsRunning(long pid) {
    if (pid <= 0) return false;
#ifdef _WIN32
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED; // it exists, but is not ours to look at
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return running;
#else
    // Signal 0 only asks whether the process exists; EPERM: it does, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

bool GiveNewFolderPermissions(const std::string& folder, std::string* reason) {
#ifdef _WIN32
    (void)folder;
    (void)reason;
    return true;
#else
    // The mask can only be read by setting it; this program runs no other thread that creates files.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    // For example, a mask of 022 gives the folder 0755.
    if (::chmod(folder.c_str(), 0777 & ~mask) == 0) return true;
    if (reason) *reason = folder + ": " + std::strerror(errno);
    return false;
#endif
}
