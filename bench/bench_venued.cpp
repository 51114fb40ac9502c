// The venue service under a venue's load: ktv-venued polling 50 rooms (ktvsim --wire processes,
// each bus a simulator with its own TCP port, so each frame takes its time at 57600 baud).
//
//   bench_venued [--ktvsim PATH] [--venued PATH] [--lines N] [--per-line N] [--sets N] [--clients N]
//
// Prints (defaults: 10 lines of 5 rooms, 200 sets, 100 subscribers):
//   the time from a `set` sent on the text protocol to its first frame on the processor's line
//   (from the simulator's trace), median and 99th percentile, against one frame time plus the
//   line's round trip (the trace's request-to-answer time);
//   the time from a `set` to its pushed change reaching the last of N subscribed clients;
//   the service's CPU (share of one core) and resident memory at rest and under that load.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/link/KTVCommand.h"

namespace {

// Microseconds on the monotonic clock; the simulator's trace times are compared directly against
// these, so both must come from the same clock.
double NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Takes the vector by value so sorting leaves the caller's copy alone; picks the sample at round(p
// × (n − 1)). For 200 samples at p = 0.99 that is index 197 (199 × 0.99 + 0.5 = 197.51). An empty
// set gives −1, which is printed as is.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// A line-protocol client on a plain socket.
struct Client {
    // Stays −1 until Connect; the destructor closes only a real descriptor.
    int fd = -1;
    // Bytes read but not yet split into lines, possibly ending in a partial line.
    std::string in;
    bool Connect(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // TCP_NODELAY sends each short command line at once instead of holding it back, which
        // would add delay to every measured time.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void Send(const std::string& line) {
        // Every command is newline-terminated and goes out in a single write call.
        const std::string l = line + "\n";
        (void)!::write(fd, l.data(), l.size());
    }
    // Reads what is there (waiting up to ms for something).
    void Pump(int ms) {
        // Does one read of at most 64 KiB per call, so callers loop until they have what they
        // need.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return;
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // End of stream or a read error leaves the buffer as it was.
        if (n > 0) in.append(buf, static_cast<std::size_t>(n));
    }
    // The next line, waiting up to ms.
    bool Line(std::string* line, int ms = 10000) {
        const double until = NowUs() + ms * 1000.0;
        for (;;) {
            const auto nl = in.find('\n');
            if (nl != std::string::npos) {
                *line = in.substr(0, nl);
                // Drops a trailing carriage return so CRLF answers compare equal to plain ones.
                if (!line->empty() && line->back() == '\r') line->pop_back();
                in.erase(0, nl + 1);
                return true;
            }
            // The deadline is checked only when no whole line is buffered, so buffered lines are
            // still returned after it. Each wait lasts at most 20 ms, so the overshoot stays
            // small.
            if (NowUs() > until) return false;
            Pump(20);
        }
    }
    // The next answer (not a push).
    bool Answer(std::string* line, int ms = 10000) {
        // Skips pushes, which are lines starting with "! ". The timeout applies to each line
        // separately, so a steady stream of pushes can stretch the total wait.
        while (Line(line, ms))
            if (line->rfind("! ", 0) != 0) return true;
        return false;
    }
    ~Client() {
        if (fd >= 0) ::close(fd);
    }
};

// Cumulative user plus system CPU seconds, and resident memory, of one process at one moment.
struct Proc {
    double cpuSeconds = 0;
    long rssKiB = 0;
};
Proc Sample(qint64 pid) {
    Proc p;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name in parentheses may contain spaces, so parsing starts after the last ')'.
    // The +2 skips the ") " and lands on field 3.
    const auto close = text.rfind(')');
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting from field 3, fields 14 and 15 are utime and stime in clock ticks, converted to
    // seconds by dividing by _SC_CLK_TCK.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    p.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) p.rssKiB = std::stol(line.substr(6));
    return p;
}

// The times (µs, monotonic) at which write frames for `id` reached the simulator, from its trace.
std::vector<double> WritesTo(const std::string& trace, int id, double after) {
    std::vector<double> times;
    std::ifstream in(trace);
    std::string line;
    char idHex[3];
    // The id is written as two lowercase hex digits to match the trace's byte dump.
    std::snprintf(idHex, sizeof idHex, "%02x", id);
    // Matches incoming frames whose bytes start with this fixed prefix followed by the room's id.
    const std::string mark = std::string(" in 5b5b5beea1") + idHex;
    while (std::getline(in, line)) {
        if (line.find(mark) == std::string::npos) continue;
        // Each trace line begins with its time stamp, the first space-separated token.
        const double t = std::stod(line.substr(0, line.find(' ')));
        // Dropping earlier frames leaves the first frame at or after the set as the front of the
        // result.
        if (t >= after) times.push_back(t);
    }
    return times;
}

// The simulator's request-to-answer times (µs): the line's round trip as the processor sees it.
std::vector<double> AnswerTimes(const std::string& trace) {
    std::vector<double> gaps;
    std::ifstream in(trace);
    std::string line;
    double lastIn = -1;
    while (std::getline(in, line)) {
        const double t = std::stod(line.substr(0, line.find(' ')));
        // Pairs each incoming line with the next outgoing one. A second request before any answer
        // replaces the first: in at 100, in at 150, out at 400 gives 250. Output with no pending
        // request is ignored.
        if (line.find(" in ") != std::string::npos) lastIn = t;
        else if (lastIn >= 0) {
            gaps.push_back(t - lastIn);
            lastIn = -1;
        }
    }
    return gaps;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString ktvsim = QCoreApplication::applicationDirPath() + "/../tools/ktvsim/ktvsim";
    QString venued = QCoreApplication::applicationDirPath() + "/../tools/ktv-venued/ktv-venued";
    int lines = 10, perLine = 5, sets = 200, clients = 100;
    // Arguments are read in flag–value pairs. Unknown flags and a trailing flag without a value
    // are skipped, and a non-numeric count becomes 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--ktvsim") ktvsim = argv[i + 1];
        else if (a == "--venued") venued = argv[i + 1];
        else if (a == "--lines") lines = std::atoi(argv[i + 1]);
        else if (a == "--per-line") perLine = std::atoi(argv[i + 1]);
        else if (a == "--sets") sets = std::atoi(argv[i + 1]);
        else if (a == "--clients") clients = std::atoi(argv[i + 1]);
    }
    // Holds the traces and venue.json; it is removed on every return from main.
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    std::vector<std::unique_ptr<QProcess>> sims;
    std::string venue = R"({"format": "ktv-venue", "version": 1, "name": "bench", "rooms": [)";
    for (int l = 0; l < lines; ++l) {
        auto sim = std::make_unique<QProcess>();
        QStringList ids;
        for (int id = 1; id <= perLine; ++id) ids << QString::number(id);
        sim->start(ktvsim, {"--wire", "--ids", ids.join(','), "--listen", "127.0.0.1:0", "--trace",
                            QString::fromStdString(base + "line" + std::to_string(l) + ".trace")});
        QStringList out;
        // Reads until the simulator has printed two lines. The second is its address, used as each
        // room's port.
        while (out.size() < 2 && sim->waitForReadyRead(5000))
            while (sim->canReadLine()) out.append(QString::fromLocal8Bit(sim->readLine()).trimmed());
        if (out.size() < 2) {
            std::fprintf(stderr, "bench_venued: ktvsim did not start (%s)\n", qPrintable(ktvsim));
            return 1;
        }
        // Puts a comma before every room except the very first. Names take the form L<line>-<id>,
        // e.g. L3-2.
        for (int id = 1; id <= perLine; ++id)
            venue += std::string(l || id > 1 ? "," : "") + R"({"name": "L)" + std::to_string(l) + "-" +
                     std::to_string(id) + R"(", "port": ")" + out[1].toStdString() + R"(", "id": )" +
                     std::to_string(id) + "}";
        sims.push_back(std::move(sim));
    }
    venue += "]}";
    std::ofstream(base + "venue.json") << venue;

    QProcess daemon;
    // Port 0 lets the system choose. The service reports its control address in the first line it
    // prints.
    daemon.start(venued, {QString::fromStdString(base + "venue.json"), "--control", "127.0.0.1:0"});
    std::string first;
    while (first.find('\n') == std::string::npos && daemon.waitForReadyRead(10000))
        first += daemon.readAllStandardOutput().toStdString();
    const auto colon = first.find(':', first.find("tcp://") + 6);
    if (colon == std::string::npos) {
        std::fprintf(stderr, "bench_venued: ktv-venued did not start (%s)\n", qPrintable(venued));
        return 1;
    }
    const int port = std::atoi(first.c_str() + colon + 1);
    const qint64 pid = daemon.processId();

    Client setter;
    setter.Connect(port);
    // Waits until as many "online true" pushes as rooms have arrived, or 120 s have passed. The
    // count reached is printed either way.
    setter.Send("subscribe * online ON");
    std::string line;
    int online = 0;
    const double startWait = NowUs();
    while (online < lines * perLine && NowUs() - startWait < 120e6)
        if (setter.Line(&line, 1000) && line.find(" online true") != std::string::npos) ++online;
    setter.Send("unsubscribe");
    // Reads the unsubscribe's own answer, passing over pushes still queued ahead of it.
    setter.Answer(&line);
    std::printf("%d rooms on %d lines online after %.1f s\n", online, lines, (NowUs() - startWait) / 1e6);

    // At rest: polling only.
    const Proc rest0 = Sample(pid);
    const double rest0t = NowUs();
    ::sleep(10);
    const Proc rest1 = Sample(pid);
    // CPU seconds over wall seconds, as a percentage of one core: 0.05 s over 10 s gives 0.5 %.
    const double restCpu = (rest1.cpuSeconds - rest0.cpuSeconds) / ((NowUs() - rest0t) / 1e6) * 100;

    // Subscribers of one room's microphone volume.
    std::vector<std::unique_ptr<Client>> subs;
    for (int i = 0; i < clients; ++i) {
        subs.push_back(std::make_unique<Client>());
        subs.back()->Connect(port);
        // Each subscriber has its own connection. Its pushes carry the tag S, which the expected
        // line below matches.
        subs.back()->Send(R"(subscribe L0-1 mic/volume_db S)");
    }
    for (auto& s : subs) s->Answer(&line);
    // Drains and discards whatever arrived in the first 50 ms, so only pushes caused by the timed
    // sets are matched later.
    for (auto& s : subs) {
        s->Pump(50);
        s->in.clear();
    }

    // Sets: to rooms in turn, each after the last was answered; every fifth to the watched room,
    // whose push to every subscriber is timed.
    std::mt19937 random(7);
    std::vector<double> toLine, fanOut;
    const Proc load0 = Sample(pid);
    const double load0t = NowUs();
    for (int i = 0; i < sets; ++i) {
        // Sets 0, 5, 10 and so on go to L0-1, the watched room; the rest go to random rooms.
        const bool watched = i % 5 == 0;
        const int l = watched ? 0 : static_cast<int>(random() % static_cast<unsigned>(lines));
        const int id = watched ? 1 : 1 + static_cast<int>(random() % static_cast<unsigned>(perLine));
        // Values cycle from −10 to −49, and watched sets step by 5 (−10, −15, …, −45, then −10
        // again). Eight watched sets in a row therefore expect different values.
        const int value = -10 - (i % 40);
        const std::string room = "L" + std::to_string(l) + "-" + std::to_string(id);
        const double sent = NowUs();
        setter.Send("set " + room + " mic/volume_db =" + std::to_string(value));
        // A refused or unanswered set is reported and adds no sample.
        if (!setter.Answer(&line) || line.rfind("+OK", 0) != 0) {
            std::fprintf(stderr, "bench_venued: %s\n", line.c_str());
            continue;
        }
        // Only frames already in the trace when the answer arrives count; a set with none adds no
        // sample.
        const std::vector<double> writes = WritesTo(base + "line" + std::to_string(l) + ".trace", id, sent);
        if (!writes.empty()) toLine.push_back((writes.front() - sent) / 1000.0);
        if (watched) {
            const std::string expect = "! S L0-1 mic/volume_db " + std::to_string(value);
            double last = 0;
            // Walks the subscribers in order until each shows the expected push. A subscriber that
            // gives up after 5 s still moves the clock on, so its wait is part of the time.
            for (auto& s : subs) {
                std::string got;
                while (s->Line(&got, 5000))
                    if (got == expect) break;
                last = NowUs();
            }
            fanOut.push_back((last - sent) / 1000.0);
        }
        ::usleep(20000);
    }
    const Proc load1 = Sample(pid);
    const double loadCpu = (load1.cpuSeconds - load0.cpuSeconds) / ((NowUs() - load0t) / 1e6) * 100;

    std::vector<double> answer;
    for (int l = 0; l < lines; ++l)
        for (double g : AnswerTimes(base + "line" + std::to_string(l) + ".trace")) answer.push_back(g / 1000.0);
    // The yardstick: one frame time from the shared definitions plus the median request-to-answer
    // time over all lines, in ms.
    const double reference = FRAME_TIME_MS + Percentile(answer, 0.5);
    std::printf("set -> first frame on the line: median %.1f ms, p99 %.1f ms (%zu sets); one frame time %d ms + "
                "round trip %.1f ms = %.1f ms\n",
                Percentile(toLine, 0.5), Percentile(toLine, 0.99), toLine.size(), FRAME_TIME_MS,
                Percentile(answer, 0.5), reference);
    std::printf("set -> push at the last of %d subscribers: median %.1f ms, p99 %.1f ms (%zu sets)\n", clients,
                Percentile(fanOut, 0.5), Percentile(fanOut, 0.99), fanOut.size());
    std::printf("service at rest: %.2f %% of a core, %ld KiB resident\n", restCpu, rest1.rssKiB);
    std::printf("service under load: %.2f %% of a core, %ld KiB resident\n", loadCpu, load1.rssKiB);
    // The service is stopped before the simulators it talks to.
    daemon.terminate();
    daemon.waitForFinished(10000);
    for (auto& s : sims) {
        s->kill();
        s->waitForFinished(3000);
    }
    return 0;
}
