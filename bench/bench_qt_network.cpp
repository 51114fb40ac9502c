// The live-program read through a network port against the same read on the pseudo-terminal:
// one ktvsim --wire serves both its pseudo-terminal and a raw TCP port on the loopback address
// (--listen), so the processor and its line time are the same and only the path differs.
//
//   bench_qt_network [--reads N] [--ktvsim PATH] [--delays 0,10,30,80]
//
// Prints, for each path, the median and the fastest of N (default 20) live-program reads by the
// editor's controller, and the ratio of the network path's median to the direct one's. When
// ser2net is installed it then serves the pseudo-terminal (raw TCP, its batching switched off as
// the README advises) behind a proxy that delays each chunk by each of the given one-way delays,
// and prints the read there against the stop-and-wait floor: every frame's round trip (twice the
// delay) plus the line time of the request and its answer.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/WireTime.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "serial/QtLinkDriver.h"
#include "ui/session/EditorSession.h"

namespace {

struct Timing {
    double median = 0, fastest = 0;
    int frames = 0;         // frames of one read
    double wireMs = 0;      // their line time, requests and answers
    double roundTripMs = 0; // as the link measured it
};

// Links through the port, then reads the live program `reads` times; false if anything failed.
bool Measure(const std::string& port, int reads, Timing* out) {
    auto session = std::make_unique<EditorSession>();
    session->Link().portName = port;
    CLinkController controller(session->Data(), session->View());
    CQtLinkDriver driver(controller);
    if (!driver.ConnectAndLoad(30000)) {
        std::fprintf(stderr, "bench_qt_network: cannot link through %s\n", port.c_str());
        return false;
    }
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < reads; ++i) {
        clock.start();
        controller.LoadProgramFromDevice(0);
        if (i == 0) {
            const CKTVCommand& link = controller.Link();
            out->frames = link.QueueCount();
            out->wireMs = static_cast<double>(QueueWireTime(link.Queue()).count()) / 1000.0;
        }
        if (!driver.RunUntil([&] { return driver.Linked(); }, 30000)) {
            std::fprintf(stderr, "bench_qt_network: read %d through %s did not finish\n", i + 1, port.c_str());
            return false;
        }
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    out->roundTripMs = controller.Link().RoundTrip().SmoothedMs();
    controller.DisconnectDevice();
    driver.RunFor(600); // the port closes (and a device server lets go of it) before the next path opens
    std::sort(ms.begin(), ms.end());
    out->median = ms[ms.size() / 2];
    out->fastest = ms.front();
    return true;
}

quint16 FreePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// ser2net on the pseudo-terminal, raw TCP on a loopback port; false when it cannot start.
bool StartSer2net(QProcess& process, const QTemporaryDir& dir, const QString& device, quint16 port) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (program.isEmpty()) return false;
    QFile config(dir.path() + "/ser2net.yaml");
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write(QStringLiteral("%YAML 1.1\n---\nconnection: &raw\n"
                                "  accepter: tcp(nodelay),127.0.0.1,%1\n"
                                "  connector: serialdev,%2,57600n81,local\n"
                                "  options:\n    chardelay: false\n")
                     .arg(port)
                     .arg(device)
                     .toUtf8());
    config.close();
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {"-n", "-c", config.fileName(), "-P", dir.path() + "/ser2net.pid"});
    if (!process.waitForStarted(5000)) return false;
    for (int i = 0; i < 50; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            QThread::msleep(600);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// The delaying proxy in front of `port`; returns its own port (0 when it did not start).
quint16 StartProxy(QProcess& process, quint16 port, int delayMs) {
#ifdef KTV_DELAY_PROXY_PATH
    process.start(QStringLiteral(KTV_DELAY_PROXY_PATH),
                  {"--to", QStringLiteral("127.0.0.1:%1").arg(port), "--delay", QString::number(delayMs)});
    if (!process.waitForStarted(5000)) return 0;
    while (!process.canReadLine())
        if (!process.waitForReadyRead(5000)) return 0;
    return static_cast<quint16>(process.readLine().trimmed().toUInt());
#else
    (void)process, (void)port, (void)delayMs;
    return 0;
#endif
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int reads = 20;
    std::vector<int> delays = {0, 10, 30, 80};
    QString simPath = QCoreApplication::applicationDirPath() + "/../tools/ktvsim/ktvsim";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reads") && i + 1 < argc) reads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--ktvsim") && i + 1 < argc) simPath = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--delays") && i + 1 < argc) {
            delays.clear();
            for (const QString& d : QString::fromLocal8Bit(argv[++i]).split(',')) delays.push_back(d.toInt());
        } else {
            std::fprintf(stderr, "usage: bench_qt_network [--reads N] [--ktvsim PATH] [--delays 0,10,30,80]\n");
            return 2;
        }
    }
    if (!QFileInfo(simPath).isExecutable()) {
        std::fprintf(stderr, "bench_qt_network: no ktvsim at %s (use --ktvsim PATH)\n", qPrintable(simPath));
        return 1;
    }

    QProcess sim;
    sim.start(simPath, {"--wire", "--listen", "127.0.0.1:0"});
    QStringList lines;
    while (lines.size() < 2 && sim.waitForReadyRead(5000))
        while (sim.canReadLine()) lines.append(QString::fromLocal8Bit(sim.readLine()).trimmed());
    if (lines.size() < 2) {
        std::fprintf(stderr, "bench_qt_network: ktvsim did not start\n");
        return 1;
    }

    Timing direct, network;
    if (!Measure(lines[0].toStdString(), reads, &direct) || !Measure(lines[1].toStdString(), reads, &network)) return 1;
    std::printf("live-program read, %d reads each (ktvsim --wire)\n", reads);
    std::printf("  pseudo-terminal  median %7.1f ms  fastest %7.1f ms\n", direct.median, direct.fastest);
    std::printf("  tcp:// loopback  median %7.1f ms  fastest %7.1f ms  (%.2fx the direct median)\n", network.median,
                network.fastest, network.median / direct.median);
    std::printf("  pseudo-terminal  %d frames, line time %.1f ms, round trip %.2f ms\n", direct.frames, direct.wireMs,
                direct.roundTripMs);

    QTemporaryDir dir;
    QProcess server;
    const quint16 serverPort = FreePort();
    if (!StartSer2net(server, dir, lines[0], serverPort)) {
        std::printf("ser2net not started: no figures behind a device server\n");
    } else {
        std::printf("\nthrough ser2net (raw TCP, nodelay, chardelay off) behind a delaying proxy, %d reads each\n",
                    reads);
        std::printf("  one-way   median   fastest  frames  round trip   floor   median/floor\n");
        for (int delay : delays) {
            QProcess proxy;
            const quint16 port = StartProxy(proxy, serverPort, delay);
            Timing t;
            if (port == 0 || !Measure("tcp://127.0.0.1:" + std::to_string(port), reads, &t)) {
                std::printf("  %3d ms  (failed)\n", delay);
                continue;
            }
            const double floor = t.frames * 2.0 * delay + t.wireMs;
            std::printf("  %3d ms  %7.1f  %7.1f  %6d  %8.1f ms  %7.1f  %6.3f\n", delay, t.median, t.fastest, t.frames,
                        t.roundTripMs, floor, t.median / floor);
            proxy.kill();
            proxy.waitForFinished(3000);
        }
        server.terminate();
        server.waitForFinished(3000);
    }
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
