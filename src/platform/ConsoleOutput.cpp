#include "platform/ConsoleOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <mutex>
#endif

namespace {

std::string Formatted(const char* format, std::va_list args) {
    std::va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    std::string text;
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back(); // the terminating zero
    }
    va_end(again);
    return text;
}

#ifdef _WIN32
// A stream's full buffer when it is not a console (the runtime's own is 4 KiB and cut anywhere).
constexpr std::size_t STREAM_BUFFER = 64 * 1024;
// A console line that never ends is still shown once this much of it waits.
constexpr std::size_t LONGEST_PENDING = 64 * 1024;
// WriteConsoleW is handed at most this many UTF-16 units at once (older consoles take at most
// 64 KiB a call).
constexpr std::size_t CONSOLE_CHUNK = 8 * 1024;

struct Stream {
    std::FILE* file;
    bool looked = false;
    HANDLE console = nullptr; // set: the stream is a console
    HANDLE own = nullptr;     // what `console` was before a test sent the stream elsewhere
    bool sent = false;
    std::string pending; // on a console: what follows the last line written
};

std::mutex g_mutex;
Stream g_streams[2] = {{stdout}, {stderr}};

Stream* StreamOf(std::FILE* file) {
    for (Stream& s : g_streams)
        if (s.file == file) return &s;
    return nullptr;
}

// Decides once whether the stream is a console; a stream that is not gets a full buffer, which is
// only possible before anything has been written to it.
void LookAt(Stream& s) {
    if (s.looked) return;
    s.looked = true;
    const int fd = ::_fileno(s.file);
    const auto handle = fd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode)) s.console = handle;
    else std::setvbuf(s.file, nullptr, _IOFBF, STREAM_BUFFER);
}

// How many of the first `size` bytes of the text end on a whole UTF-8 character.
std::size_t WholeCharacters(const std::string& text, std::size_t size) {
    std::size_t start = size;
    // Back over at most three continuation bytes to the lead byte of the last character.
    while (start > 0 && size - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return size;
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return size - (start - 1) >= length ? size : start - 1;
}

void WriteToConsole(HANDLE console, const char* bytes, std::size_t size) {
    if (size == 0) return;
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (units <= 0) return;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(size), wide.data(), units);
    std::size_t done = 0;
    while (done < wide.size()) {
        std::size_t count = std::min(CONSOLE_CHUNK, wide.size() - done);
        // A surrogate pair stays whole.
        if (count < wide.size() - done && wide[done + count - 1] >= 0xD800 && wide[done + count - 1] < 0xDC00) --count;
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(count), &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

// Writes what waits on the console: its whole lines, or with `all` every whole character.
void Drain(Stream& s, bool all) {
    std::size_t size = s.pending.rfind('\n');
    size = size == std::string::npos ? 0 : size + 1;
    if (all || s.pending.size() - size >= LONGEST_PENDING) size = WholeCharacters(s.pending, s.pending.size());
    WriteToConsole(s.console, s.pending.data(), size);
    s.pending.erase(0, size);
}

void FlushAll() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Stream& s : g_streams) {
        if (s.console) Drain(s, true);
        else std::fflush(s.file);
    }
}
#endif

} // namespace

void SetUpConsoleOutput() {
#ifdef _WIN32
    static bool once = false;
    if (once) return;
    once = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (Stream& s : g_streams) LookAt(s);
    }
    std::atexit(FlushAll);
#endif
}

void ConsoleWrite(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Stream* s = StreamOf(stream)) {
        LookAt(*s);
        if (s->console) {
            s->pending.append(text);
            Drain(*s, false);
            return;
        }
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stream);
}

void ConsolePrintf(std::FILE* stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    ConsoleWrite(stream, text);
}

void ConsoleFlush() {
#ifdef _WIN32
    FlushAll();
#else
    std::fflush(stdout);
    std::fflush(stderr);
#endif
}

#ifdef _WIN32
void ConsoleOutputTo(std::FILE* stream, void* console) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Stream* s = StreamOf(stream);
    if (!s) return;
    LookAt(*s);
    if (s->console) Drain(*s, true);
    else std::fflush(s->file);
    if (!s->sent) s->own = s->console;
    s->sent = console != nullptr;
    s->console = console ? static_cast<HANDLE>(console) : s->own;
}
#endif
