#include "platform/Platform.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cstdlib>
#include <time.h>
#endif

#include "presets/Utf8Path.h"

void PrepareConsole() {
#ifdef _WIN32
    ::SetConsoleOutputCP(CP_UTF8);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) {
            const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string arg(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
            if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
            arg.pop_back(); // the terminating zero
            args.push_back(std::move(arg));
        }
        ::LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::tm UtcTime(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    ::gmtime_s(&tm, &when);
#else
    ::gmtime_r(&when, &tm);
#endif
    return tm;
}

bool MakeUniqueFolder(std::string& pattern) {
    constexpr std::size_t RANDOM_PART = 6;
    if (pattern.size() < RANDOM_PART || pattern.compare(pattern.size() - RANDOM_PART, RANDOM_PART, "XXXXXX") != 0)
        return false;
#ifdef _WIN32
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof LETTERS - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = pattern.substr(0, pattern.size() - RANDOM_PART);
        for (std::size_t i = 0; i < RANDOM_PART; ++i) candidate += LETTERS[pick(random)];
        std::error_code ec;
        // create_directory is false for a name that exists already: try another.
        if (std::filesystem::create_directory(PathFromUtf8(candidate), ec)) {
            pattern = candidate;
            return true;
        }
        if (ec && ec != std::errc::file_exists) return false;
    }
    return false;
#else
    return ::mkdtemp(pattern.data()) != nullptr;
#endif
}
