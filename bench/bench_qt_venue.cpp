// A venue's rooms served by the venue engine over many lines at once, against one line, each
// line a ktvsim --wire serving several processors on its own TCP port behind the delaying proxy
// (a distant serial device server).
//
//   bench_qt_venue [--ktvsim PATH] [--delay MS] [--lines N] [--per-line N] [--push-lines N]
//
// Prints (defaults: 30 ms one way, 12 lines of 4 processors, push to 24 lines):
//   status of lines x per-line rooms on their lines, against the slowest line's rooms alone;
//   the same number of rooms on one line, against one room alone times their number;
//   push and verify of a live program to one room on each of push-lines lines, against one alone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/presets/PresetFile.h"
#include "core/venue/VenueEngine.h"
#include "venue_qt/QtVenueLine.h"

namespace {

struct Line {
    std::unique_ptr<QProcess> sim, proxy;
    std::string address;
};

// A ktvsim with `ids` behind a proxy delaying each chunk by delayMs; empty address on failure.
Line StartLine(const QString& simPath, int ids, int delayMs) {
    Line line;
    line.sim = std::make_unique<QProcess>();
    QStringList idList;
    for (int id = 1; id <= ids; ++id) idList << QString::number(id);
    line.sim->start(simPath, {"--wire", "--ids", idList.join(','), "--listen", "127.0.0.1:0"});
    QStringList out;
    while (out.size() < 2 && line.sim->waitForReadyRead(5000))
        while (line.sim->canReadLine()) out.append(QString::fromLocal8Bit(line.sim->readLine()).trimmed());
    if (out.size() < 2) return line;
    const QString server = out[1].mid(static_cast<int>(std::strlen("tcp://")));
    line.proxy = std::make_unique<QProcess>();
#ifdef KTV_DELAY_PROXY_PATH
    line.proxy->start(QStringLiteral(KTV_DELAY_PROXY_PATH), {"--to", server, "--delay", QString::number(delayMs)});
    if (!line.proxy->waitForStarted(5000)) return line;
    while (!line.proxy->canReadLine())
        if (!line.proxy->waitForReadyRead(5000)) return line;
    line.address = "tcp://127.0.0.1:" + line.proxy->readLine().trimmed().toStdString();
#else
    (void)delayMs;
    line.address = out[1].toStdString();
#endif
    return line;
}

void Stop(std::vector<Line>& lines) {
    for (Line& l : lines)
        for (QProcess* p : {l.proxy.get(), l.sim.get()})
            if (p) {
                p->kill();
                p->waitForFinished(3000);
            }
    lines.clear();
}

// Seconds of one engine run over rooms (port, id); -1 when a room did not come out done.
double Time(const QTemporaryDir& dir, const std::vector<std::pair<std::string, int>>& rooms, VenueOperation op,
            int parallel) {
    std::string text = R"({"format": "ktv-venue", "version": 1, "name": "bench", "rooms": [)";
    for (std::size_t i = 0; i < rooms.size(); ++i)
        text += std::string(i ? "," : "") + R"({"name": "R)" + std::to_string(i) + R"(", "port": ")" + rooms[i].first +
                R"(", "id": )" + std::to_string(rooms[i].second) + R"(, "reference": {"file": "ref.DataFile"}})";
    text += "]}";
    const std::string path = dir.path().toStdString() + "/bench.json";
    std::ofstream(path) << text;
    std::remove((dir.path().toStdString() + "/bench.state.json").c_str());
    Venue venue;
    std::string error;
    if (!LoadVenue(path, &venue, &error)) {
        std::fprintf(stderr, "bench_qt_venue: %s\n", error.c_str());
        return -1;
    }
    CVenueEngine engine(venue, [](const std::string& port) { return MakeQtVenueLine(port); });
    VenueRunOptions options;
    options.operation = op;
    options.parallel = parallel;
    std::atomic<bool> cancel{false};
    std::vector<RoomResult> results;
    QElapsedTimer clock;
    clock.start();
    if (!engine.Run(options, nullptr, cancel, &results, &error)) return -1;
    const double seconds = clock.elapsed() / 1000.0;
    for (const RoomResult& r : results)
        if (r.outcome != RoomOutcome::Done) {
            std::fprintf(stderr, "bench_qt_venue: %s %s: %s\n", r.room.c_str(), RoomOutcomeName(r.outcome),
                         r.reason.c_str());
            return -1;
        }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString simPath = QCoreApplication::applicationDirPath() + "/../tools/ktvsim/ktvsim";
    int delay = 30, lineCount = 12, perLine = 4, pushLines = 24;
    for (int i = 1; i < argc; ++i) {
        auto number = [&](int* v) { return i + 1 < argc && (*v = std::max(0, std::atoi(argv[++i]))) >= 0; };
        if (!std::strcmp(argv[i], "--ktvsim") && i + 1 < argc) simPath = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--delay") && number(&delay)) continue;
        else if (!std::strcmp(argv[i], "--lines") && number(&lineCount)) continue;
        else if (!std::strcmp(argv[i], "--per-line") && number(&perLine)) continue;
        else if (!std::strcmp(argv[i], "--push-lines") && number(&pushLines)) continue;
        else {
            std::fprintf(stderr, "usage: bench_qt_venue [--ktvsim PATH] [--delay MS] [--lines N] [--per-line N] "
                                 "[--push-lines N]\n");
            return 2;
        }
    }
    if (!QFileInfo(simPath).isExecutable()) {
        std::fprintf(stderr, "bench_qt_venue: no ktvsim at %s (use --ktvsim PATH)\n", qPrintable(simPath));
        return 1;
    }
    QTemporaryDir dir;
    // The reference: a fresh live program with other volumes.
    ParameterImage image{};
    image.Init();
    image.Live().mic[0] ^= 0x10;
    const auto live = PresetImageBytes(image, PresetKind::Program);
    std::ofstream(dir.path().toStdString() + "/ref.DataFile", std::ios::binary)
        .write(reinterpret_cast<const char*>(live.data()), static_cast<std::streamsize>(live.size()));
    std::printf("venue engine, %d ms one way through the delaying proxy (ktvsim --wire)\n", delay);

    // Status: lineCount lines of perLine rooms, against each line alone (the slowest counts).
    std::vector<Line> lines;
    for (int l = 0; l < lineCount; ++l) lines.push_back(StartLine(simPath, perLine, delay));
    std::vector<std::pair<std::string, int>> all;
    double slowest = 0;
    for (const Line& l : lines) {
        std::vector<std::pair<std::string, int>> own;
        for (int id = 1; id <= perLine; ++id) own.push_back({l.address, id});
        all.insert(all.end(), own.begin(), own.end());
        slowest = std::max(slowest, Time(dir, own, VenueOperation::Status, 1));
    }
    const double parallel = Time(dir, all, VenueOperation::Status, lineCount);
    std::printf("  status, %d rooms on %d lines: %.2f s; slowest line's %d rooms alone %.2f s; ratio %.3f (goal 1.2)\n",
                lineCount * perLine, lineCount, parallel, perLine, slowest, parallel / slowest);
    Stop(lines);

    // The same number of rooms on one line, against one room alone.
    const int many = lineCount * perLine;
    lines.push_back(StartLine(simPath, many, delay));
    const double one = Time(dir, {{lines[0].address, 1}}, VenueOperation::Status, 1);
    std::vector<std::pair<std::string, int>> bus;
    for (int id = 1; id <= many; ++id) bus.push_back({lines[0].address, id});
    const double serial = Time(dir, bus, VenueOperation::Status, 8);
    std::printf("  status, %d rooms on one line: %.2f s; one room %.2f s (x%d = %.2f s); ratio %.3f (goal 1.1)\n", many,
                serial, one, many, one * many, serial / (one * many));
    Stop(lines);

    // Push and verify to one room on each of pushLines lines, against one alone.
    for (int l = 0; l < pushLines; ++l) lines.push_back(StartLine(simPath, 1, delay));
    const double alone = Time(dir, {{lines[0].address, 1}}, VenueOperation::Push, 1);
    std::vector<std::pair<std::string, int>> spread;
    for (int l = 1; l < pushLines; ++l) spread.push_back({lines[static_cast<std::size_t>(l)].address, 1});
    spread.push_back({lines[0].address, 1});
    const double pushAll = Time(dir, spread, VenueOperation::Push, pushLines);
    std::printf("  push+verify, %d rooms on %d lines: %.2f s; one room alone %.2f s; ratio %.3f (goal 1.3)\n",
                pushLines, pushLines, pushAll, alone, pushAll / alone);
    Stop(lines);
    return 0;
}
