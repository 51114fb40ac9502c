// ktvsim: simulated processors on a pseudo-terminal. The editor (or ktvctl) opens the printed
// device path as it would open a USB serial adapter; every frame it writes is answered by the
// same simulator the built-in "sim" port uses. With --listen the same processors are also served
// on a TCP port as a raw serial server would (one client at a time).
//
//   ktvsim [--ids 3,17] [--load FILE.ALLDataFile] [--load FILE.ALLEffFile] [--wire] [--latency MS]
//          [--trace FILE] [--silent] [--drop N] [--corrupt N] [--chunk N] [--burst [N]] [--noise]
//          [--stop ID:N] [--frozen ID] [--ack-only] [--wrong-channel] [--listen HOST:PORT]
//
// The first line on stdout is the device path; with --listen the second is the network port's
// name (tcp://HOST:PORT, the port number filled in when 0 was asked for). Runs until SIGTERM,
// SIGINT or SIGHUP and then exits with 128 + the signal's number.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/device/SimProcessor.h"
#include "core/link/WireTime.h"
#include "core/presets/PresetFile.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// Answers not yet read off the line are held up to this many bytes; beyond it the oldest are
// dropped, as a processor's output buffer would overflow (nobody reads, or a client sends faster
// than it reads).
constexpr std::size_t MAX_UNSENT = 16 * 1024;
// With --wire, requests arrive no faster than the line carries them; a client that writes faster
// (a pseudo-terminal lets it) overflows the receive buffer beyond this many bytes of backlog.
constexpr std::size_t MAX_UNREAD_INPUT = 1024;
// Without --wire, separate chunks of one answer still arrive as separate reads.
constexpr Micros CHUNK_GAP{1000};

volatile sig_atomic_t g_stop = 0; // the stop signal caught
void OnSignal(int signal) { g_stop = signal; }
constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

struct Options {
    std::vector<int> ids;
    std::vector<std::string> loads;
    bool wire = false;
    int latencyMs = 0;
    std::string trace;
    SimFaults faults;
    std::string listenHost; // empty: no network port
    std::string listenPort;
};

void Usage(std::FILE* to) {
    std::fputs("usage: ktvsim [--ids 3,17] [--load FILE.ALLDataFile|FILE.ALLEffFile]... [--wire] [--latency MS]\n"
               "              [--trace FILE] [--silent] [--drop N] [--corrupt N] [--chunk N] [--burst [N]] [--noise]\n"
               "              [--stop ID:N] [--frozen ID]\n"
               "              [--ack-only] [--wrong-channel] [--listen HOST:PORT]\n"
               "\n"
               "Serves simulated processors on a pseudo-terminal; the first line printed is its device\n"
               "path. Runs until terminated (SIGTERM, SIGINT or SIGHUP; exit status 128 + the signal).\n"
               "  --ids       the processors' device IDs (1..250), default 1\n"
               "  --load      initial stored programs (.ALLDataFile) or effects 11..30 (.ALLEffFile)\n"
               "  --wire      answers take the time 57600 baud needs for the request and the answer\n"
               "  --latency   extra delay before every answer, in milliseconds\n"
               "  --trace     append every read and write on the line to FILE, one a line:\n"
               "              microseconds of the monotonic clock, 'in' or 'out', the bytes in hex\n"
               "  --silent    answer nothing\n"
               "  --drop N    never send answer N (answers count from 1)\n"
               "  --corrupt N send answer N with a wrong checksum\n"
               "  --chunk N   cut every answer into pieces of at most N bytes\n"
               "  --burst [N] hold answer N (default 1) back and send it together with the next one\n"
               "  --noise     line noise before every answer\n"
               "  --stop ID:N the processor ID falls silent after answering N frames\n"
               "  --frozen ID the processor ID acknowledges block writes but keeps its old blocks\n"
               "  --ack-only  answer every frame, also a read, with an acknowledgement only\n"
               "  --wrong-channel  answer every output block read as output 1\n"
               "  --listen HOST:PORT  also serve the processors on this TCP port, raw, one client at a\n"
               "              time (port 0: any free one; the name is printed on the second line)\n",
               to);
}

bool ParseInt(const std::string& text, int low, int high, int* value) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < low || v > high) return false;
    *value = v;
    return true;
}

bool Fail(const std::string& text) {
    std::fprintf(stderr, "ktvsim: %s\n", text.c_str());
    return false;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (const std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.erase(eq);
            hasValue = true;
        }
        auto next = [&](const char* form) {
            if (hasValue) return true;
            if (i + 1 >= argc) return Fail(arg + " needs a value: " + arg + " " + form);
            value = argv[++i];
            return true;
        };
        auto number = [&](int low, int high, int* out) {
            if (!next("N")) return false;
            if (ParseInt(value, low, high, out)) return true;
            return Fail(arg + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                        ", not '" + value + "'");
        };
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        } else if (arg == "--ids") {
            if (!next("ID,ID,...")) return false;
            o->ids.clear();
            std::size_t start = 0;
            while (start <= value.size()) {
                const std::size_t comma = value.find(',', start);
                const std::string part =
                    value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                int id = 0;
                if (!ParseInt(part, 1, DEVICE_ID_COUNT, &id))
                    return Fail("--ids takes device IDs from 1 to 250 separated by commas, not '" + value + "'");
                if (std::find(o->ids.begin(), o->ids.end(), id) == o->ids.end()) o->ids.push_back(id);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "--load") {
            if (!next("FILE")) return false;
            o->loads.push_back(value);
        } else if (arg == "--wire") {
            o->wire = true;
        } else if (arg == "--latency") {
            if (!number(0, 60000, &o->latencyMs)) return false;
        } else if (arg == "--trace") {
            if (!next("FILE")) return false;
            o->trace = value;
        } else if (arg == "--silent") {
            o->faults.silent = true;
        } else if (arg == "--drop") {
            if (!number(1, 1000000000, &o->faults.dropAnswer)) return false;
        } else if (arg == "--corrupt") {
            if (!number(1, 1000000000, &o->faults.corruptAnswer)) return false;
        } else if (arg == "--chunk") {
            if (!number(1, 4096, &o->faults.chunkSize)) return false;
        } else if (arg == "--burst") {
            o->faults.burstAnswer = 1;
            if (!hasValue && i + 1 < argc && ParseInt(argv[i + 1], 1, 1000000000, &o->faults.burstAnswer)) ++i;
            else if (hasValue && !ParseInt(value, 1, 1000000000, &o->faults.burstAnswer))
                return Fail("--burst takes an answer number, not '" + value + "'");
        } else if (arg == "--noise") {
            o->faults.noise = true;
        } else if (arg == "--stop") {
            if (!next("ID:N")) return false;
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos ||
                !ParseInt(value.substr(0, colon), 1, DEVICE_ID_COUNT, &o->faults.stopId) ||
                !ParseInt(value.substr(colon + 1), 0, 1000000000, &o->faults.stopAfter))
                return Fail("--stop takes ID:N, a device ID from 1 to 250 and a number of frames, not '" + value + "'");
        } else if (arg == "--frozen") {
            if (!number(1, DEVICE_ID_COUNT, &o->faults.frozenId)) return false;
        } else if (arg == "--ack-only") {
            o->faults.ackOnly = true;
        } else if (arg == "--wrong-channel") {
            o->faults.wrongChannel = true;
        } else if (arg == "--listen") {
            if (!next("HOST:PORT")) return false;
            const std::size_t colon = value.rfind(':');
            int port = 0;
            if (colon == std::string::npos || colon == 0 || !ParseInt(value.substr(colon + 1), 0, 65535, &port))
                return Fail("--listen takes HOST:PORT, such as 127.0.0.1:7000, not '" + value + "'");
            o->listenHost = value.substr(0, colon);
            if (o->listenHost.size() > 2 && o->listenHost.front() == '[' && o->listenHost.back() == ']')
                o->listenHost = o->listenHost.substr(1, o->listenHost.size() - 2);
            o->listenPort = value.substr(colon + 1);
        } else {
            Usage(stderr);
            return Fail("unknown option '" + arg + "'");
        }
    }
    return true;
}

// Stored programs or the effect library of every processor on the line, from a preset file.
bool LoadInto(CSimProcessor& sim, const std::string& path) {
    PresetKind kind{};
    if (!PresetKindFromName(path, &kind) || (kind != PresetKind::AllPrograms && kind != PresetKind::AllEffects))
        return Fail(path + ": --load takes an .ALLDataFile or an .ALLEffFile");
    const std::size_t size = kind == PresetKind::AllPrograms ? ALL_PROGRAMS_FILE_SIZE : ALL_EFFECTS_FILE_SIZE;
    std::vector<std::uint8_t> bytes;
    std::uintmax_t fileSize = 0;
    if (ReadFileBytes(path, size, bytes, &fileSize) != PresetResult::Ok)
        return Fail(path + ": cannot be read, or shorter than " + std::to_string(size) + " bytes");
    if (kind == PresetKind::AllPrograms) return sim.LoadAllPrograms(bytes.data(), bytes.size());
    for (int u = 0; u < sim.ProcessorCount(); ++u) std::memcpy(sim.Image(u).library, bytes.data(), size);
    return true;
}

struct Pty {
    int master = -1;
    int slave = -1; // held open by us: the master would read EIO (and poll would spin) while no one has it
    std::string path;
};

bool OpenPty(Pty* pty) {
    pty->master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (pty->master < 0) return Fail(std::string("posix_openpt: ") + std::strerror(errno));
    if (::grantpt(pty->master) != 0 || ::unlockpt(pty->master) != 0)
        return Fail(std::string("grantpt/unlockpt: ") + std::strerror(errno));
    const char* name = ::ptsname(pty->master);
    if (!name) return Fail(std::string("ptsname: ") + std::strerror(errno));
    pty->path = name;
    pty->slave = ::open(name, O_RDWR | O_NOCTTY);
    if (pty->slave < 0) return Fail(pty->path + ": " + std::strerror(errno));
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios tio{};
    if (::tcgetattr(pty->slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B57600);
        ::cfsetospeed(&tio, B57600);
        ::tcsetattr(pty->slave, TCSANOW, &tio);
    }
    const int flags = ::fcntl(pty->master, F_GETFL);
    ::fcntl(pty->master, F_SETFL, flags | O_NONBLOCK);
    return true;
}

// Opens the listening socket of --listen; prints nothing, returns -1 after saying why.
int Listen(const Options& o, std::string* name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(o.listenHost.c_str(), o.listenPort.c_str(), &hints, &found); rc != 0) {
        Fail("--listen " + o.listenHost + ": " + ::gai_strerror(rc));
        return -1;
    }
    int fd = -1;
    std::string why;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            why = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        Fail("--listen " + o.listenHost + ":" + o.listenPort + ": " + why);
        return -1;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    char host[NI_MAXHOST], port[NI_MAXSERV];
    ::getnameinfo(reinterpret_cast<sockaddr*>(&bound), len, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    const bool v6 = bound.ss_family == AF_INET6;
    *name = std::string("tcp://") + (v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" + port;
    return fd;
}

struct Outgoing {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
    int fd; // where the request came from; -1 once that client has gone
};

// The bytes of the line as they were read and written, with the time of each read and write, for
// whoever needs to see what went over the line when (the time is that of the monotonic clock,
// which every process of the machine shares).
class CLineTrace {
public:
    ~CLineTrace() {
        if (m_file) std::fclose(m_file);
    }
    bool Open(const std::string& path) {
        m_file = std::fopen(path.c_str(), "a");
        return m_file || Fail(path + ": " + std::strerror(errno));
    }
    void Log(const char* direction, const std::uint8_t* data, std::size_t len) {
        if (!m_file || len == 0) return;
        const auto us = std::chrono::duration_cast<Micros>(Clock::now().time_since_epoch()).count();
        std::fprintf(m_file, "%lld %s ", static_cast<long long>(us), direction);
        for (std::size_t i = 0; i < len; ++i) std::fprintf(m_file, "%02x", data[i]);
        std::fputc('\n', m_file);
        std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
};

class CLineServer {
public:
    CLineServer(CSimProcessor& sim, const Options& options, CLineTrace& trace)
        : m_sim(sim), m_opt(options), m_trace(trace) {}

    // Bytes from one end of the line (the pseudo-terminal or the network client); the answers go
    // back to that end.
    void OnInput(int fd, const std::uint8_t* data, std::size_t len) {
        m_trace.Log("in", data, len);
        const Clock::time_point now = Clock::now();
        if (m_opt.wire) {
            // The receive buffer takes what fits behind the backlog; the rest of the read is lost.
            const Clock::time_point start = std::max(now, m_inDone), limit = now + WireTime(MAX_UNREAD_INPUT);
            const long long room = start >= limit ? 0
                                                  : std::chrono::duration_cast<Micros>(limit - start).count() *
                                                        LINE_BAUD / (LINE_BITS_PER_BYTE * 1000000LL);
            if (static_cast<long long>(len) > room) {
                ++m_nInputDropped;
                len = static_cast<std::size_t>(room);
            }
            if (len == 0) return;
        }
        // The request's last byte would have arrived only after the line carried all of it.
        m_inDone = std::max(now, m_inDone) + (m_opt.wire ? WireTime(len) : Micros(0));
        m_sim.Feed(data, len);
        const Clock::time_point earliest = m_inDone + std::chrono::milliseconds(m_opt.latencyMs);
        bool first = true;
        for (auto& chunk : m_sim.TakeOutput()) {
            // From the line's state at each chunk: a dropped answer hands its time on.
            Clock::time_point at = std::max(earliest, LineFree());
            if (m_opt.wire) at += WireTime(chunk.size());
            else if (!first) at = std::max(earliest, LineFree() + CHUNK_GAP);
            first = false;
            Push(at, std::move(chunk), fd);
        }
    }

    // Writes what is due; returns the poll time-out in milliseconds (-1: nothing scheduled).
    int Flush() {
        while (!m_queue.empty()) {
            Outgoing& head = m_queue.front();
            const Clock::time_point now = Clock::now();
            if (Due(head) > now) {
                const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(Due(head) - now).count();
                return static_cast<int>((wait + 999) / 1000);
            }
            if (head.fd < 0) { // its client has gone
                m_unsent -= head.bytes.size();
                m_queue.pop_front();
                continue;
            }
            const ssize_t n = head.fd == m_pty ? ::write(head.fd, head.bytes.data(), head.bytes.size())
                                               : ::send(head.fd, head.bytes.data(), head.bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The line is full; the bound on the queue drops answers when it overflows.
                m_wantWrite = true;
                return -1;
            }
            m_wantWrite = false;
            if (n > 0) m_trace.Log("out", head.bytes.data(), static_cast<std::size_t>(n));
            if (n < 0) {
                m_unsent -= head.bytes.size();
                m_queue.pop_front();
                continue;
            }
            m_unsent -= static_cast<std::size_t>(n);
            head.bytes.erase(head.bytes.begin(), head.bytes.begin() + n);
            if (head.bytes.empty()) m_queue.pop_front();
        }
        m_wantWrite = false;
        return -1;
    }

    // The end the next answer waits to be written to, when it waits for room.
    int WantWrite() const { return m_wantWrite && !m_queue.empty() ? m_queue.front().fd : -1; }
    void SetPty(int fd) { m_pty = fd; }
    // The network client has gone: its answers are dropped in their turn.
    void Forget(int fd) {
        for (Outgoing& o : m_queue)
            if (o.fd == fd) o.fd = -1;
        if (WantWrite() < 0) m_wantWrite = false;
    }
    std::size_t Dropped() const { return m_nDropped; }
    std::size_t InputDropped() const { return m_nInputDropped; }

private:
    // When the line is free for the next answer: after the last one queued, or the last one sent.
    Clock::time_point LineFree() const { return m_queue.empty() ? m_outDone : Due(m_queue.back()); }
    Clock::time_point Due(const Outgoing& o) const { return o.due - m_shift; }

    void Push(Clock::time_point at, std::vector<std::uint8_t> bytes, int fd) {
        m_outDone = at;
        m_unsent += bytes.size();
        m_queue.push_back({at + m_shift, std::move(bytes), fd});
        while (m_unsent > MAX_UNSENT && m_queue.size() > 1) DropOldest();
    }

    // A dropped answer never takes its time on the line: everything behind it moves up into its
    // slot (one shift for the whole queue, so a flood costs no more per answer than a trickle).
    void DropOldest() {
        const Outgoing& oldest = m_queue.front();
        const Clock::duration freed = m_queue[1].due - oldest.due;
        m_unsent -= oldest.bytes.size();
        m_queue.pop_front();
        m_shift += freed;
        m_outDone -= freed;
        ++m_nDropped;
    }

    CSimProcessor& m_sim;
    const Options& m_opt;
    CLineTrace& m_trace;
    int m_pty = -1;
    std::deque<Outgoing> m_queue;
    std::size_t m_unsent = 0; // bytes in m_queue, kept as it changes
    std::size_t m_nDropped = 0;
    std::size_t m_nInputDropped = 0; // reads lost to a full receive buffer
    Clock::duration m_shift{};       // line time freed by dropped answers; subtracted from every due
    Clock::time_point m_inDone{};
    Clock::time_point m_outDone{};
    bool m_wantWrite = false;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) return 2;

    CSimProcessor sim(options.ids.empty() ? std::vector<int>{1} : options.ids);
    sim.Faults() = options.faults;
    for (const std::string& path : options.loads)
        if (!LoadInto(sim, path)) return 1;

    // Block the stop signals except while waiting, so that a stop can never slip in between the
    // flag test and the wait.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    for (int s : STOP_SIGNALS) sigaddset(&stopSignals, s);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    for (int s : STOP_SIGNALS) sigdelset(&waitMask, s);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : STOP_SIGNALS) sigaction(s, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    Pty pty;
    if (!OpenPty(&pty)) return 1;
    std::string netName;
    const int listenFd = options.listenHost.empty() ? -1 : Listen(options, &netName);
    if (!options.listenHost.empty() && listenFd < 0) return 1;
    std::printf("%s\n", pty.path.c_str());
    if (listenFd >= 0) std::printf("%s\n", netName.c_str());
    std::fflush(stdout);

    CLineTrace trace;
    if (!options.trace.empty() && !trace.Open(options.trace)) return 1;
    CLineServer server(sim, options, trace);
    server.SetPty(pty.master);
    std::vector<std::uint8_t> buffer(4096);
    int client = -1; // the one network client served
    auto dropClient = [&] {
        server.Forget(client);
        ::close(client);
        client = -1;
    };
    int timeoutMs = -1;
    while (!g_stop) {
        const int wantWrite = server.WantWrite();
        pollfd pfd[3] = {
            {pty.master, static_cast<short>(POLLIN | (wantWrite == pty.master ? POLLOUT : 0)), 0},
            {listenFd, POLLIN, 0},
            {client, static_cast<short>(POLLIN | (wantWrite >= 0 && wantWrite == client ? POLLOUT : 0)), 0}};
        timespec ts{};
        timespec* pts = nullptr;
        if (timeoutMs >= 0) {
            ts.tv_sec = timeoutMs / 1000;
            ts.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
            pts = &ts;
        }
        const int ready = ::ppoll(pfd, 3, pts, &waitMask); // negative descriptors are skipped
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("ktvsim: poll");
            break;
        }
        if (ready > 0 && (pfd[0].revents & POLLIN)) {
            const ssize_t n = ::read(pty.master, buffer.data(), buffer.size());
            if (n > 0) server.OnInput(pty.master, buffer.data(), static_cast<std::size_t>(n));
        }
        if (ready > 0 && (pfd[0].revents & (POLLHUP | POLLERR)) && !(pfd[0].revents & POLLIN)) {
            // Cannot happen while we hold the slave; never spin on it if it does.
            ::usleep(10000);
        }
        if (ready > 0 && (pfd[1].revents & POLLIN)) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0 && client >= 0) {
                // One line, one client: a second one is turned away at once rather than left
                // waiting on a connection that never answers.
                std::fprintf(stderr, "ktvsim: a second network client refused\n");
                ::close(fd);
            } else if (fd >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                client = fd;
            }
        }
        if (ready > 0 && client >= 0 && (pfd[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n > 0) server.OnInput(client, buffer.data(), static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) dropClient();
        }
        timeoutMs = server.Flush();
    }

    std::fprintf(stderr, "ktvsim: %d frames accepted, %d answers, %zu dropped unread, %zu reads overflowed\n",
                 sim.FramesAccepted(), sim.AnswersProduced(), server.Dropped(), server.InputDropped());
    if (client >= 0) ::close(client);
    if (listenFd >= 0) ::close(listenFd);
    ::close(pty.slave);
    ::close(pty.master);
    return g_stop ? 128 + g_stop : 0;
}
