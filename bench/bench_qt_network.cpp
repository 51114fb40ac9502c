// The live-program read through a network port against the same read on the pseudo-terminal:
// one ktvsim --wire serves both its pseudo-terminal and a raw TCP port on the loopback address
// (--listen), so the processor and its line time are the same and only the path differs.
//
//   bench_qt_network [--reads N] [--ktvsim PATH]
//
// Prints, for each path, the median and the fastest of N (default 20) live-program reads by the
// editor's controller, and the ratio of the network path's median to the direct one's.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channels/KTV_Data.h"
#include "device/LinkController.h"
#include "model/DataDefine.h"
#include "model/LinkState.h"
#include "serial/QtLinkDriver.h"

namespace {

struct Timing {
    double median = 0, fastest = 0;
};

// Links through the port, then reads the live program `reads` times; false if anything failed.
bool Measure(const std::string& port, int reads, Timing* out) {
    g_portName = port;
    CKTV_Data data;
    CLinkController controller(data, g_View);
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
        if (!driver.RunUntil([&] { return driver.Linked(); }, 30000)) {
            std::fprintf(stderr, "bench_qt_network: read %d through %s did not finish\n", i + 1, port.c_str());
            return false;
        }
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    controller.DisconnectDevice();
    driver.RunFor(100); // the port closes before the next path opens
    std::sort(ms.begin(), ms.end());
    out->median = ms[ms.size() / 2];
    out->fastest = ms.front();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int reads = 20;
    QString simPath = QCoreApplication::applicationDirPath() + "/../tools/ktvsim/ktvsim";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--reads") && i + 1 < argc) reads = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--ktvsim") && i + 1 < argc) simPath = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_qt_network [--reads N] [--ktvsim PATH]\n");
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

    InitImage();
    for (int i = 0; i < DEVICE_ID_COUNT; ++i) g_deviceIdTable[i] = i + 1;
    g_DeviceId = 1;
    Timing direct, network;
    if (!Measure(lines[0].toStdString(), reads, &direct) || !Measure(lines[1].toStdString(), reads, &network)) return 1;
    std::printf("live-program read, %d reads each (ktvsim --wire)\n", reads);
    std::printf("  pseudo-terminal  median %7.1f ms  fastest %7.1f ms\n", direct.median, direct.fastest);
    std::printf("  tcp:// loopback  median %7.1f ms  fastest %7.1f ms  (%.2fx the direct median)\n", network.median,
                network.fastest, network.median / direct.median);
    sim.terminate();
    sim.waitForFinished(3000);
    return 0;
}
