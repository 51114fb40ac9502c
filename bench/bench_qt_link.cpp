// The link's speed on a real serial path: ktvsim --wire on a pseudo-terminal (answers take the
// time 57600 baud needs), the editor's controller through QSerialPort with its 10 ms timer.
//
//   bench_qt_link [--seconds N] [--ktvsim PATH]
//
// Prints, for the connect read (names, system items, live program) and a full upload of all
// programs: elapsed time, pure wire time (every byte both ways x 10 bits / 57600) and their
// ratio; then the CPU time of the editor side over N seconds (default 60) of idle linked level
// polling, as a share of one core.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "core/model/Notifier.h"
#include "serial/QtLinkDriver.h"
#include "serial/QtSerialPort.h"
#include "ui/session/EditorSession.h"

namespace {

constexpr double BITS_PER_BYTE = 10.0;
constexpr double BAUD = 57600.0;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The real port, counting every byte that goes out and comes in.
class CCountingPort : public CPortBase {
public:
    CCountingPort() {
        m_inner.SetReadyReadHandler([this] { NotifyReadyRead(); });
        m_inner.SetFatalErrorHandler([this](int code) { ReportFatalError(code); });
    }
    int Open(const std::string& name) override {
        RearmFatalError();
        return m_inner.Open(name);
    }
    void Close() override { m_inner.Close(); }
    bool IsOpen() const override { return m_inner.IsOpen(); }
    int Write(const std::uint8_t* data, int len, int timeoutMs) override {
        const int rc = m_inner.Write(data, len, timeoutMs);
        if (rc == PORT_OK) bytes += len;
        return rc;
    }
    int Read(std::uint8_t* buf, int max, int timeoutMs) override {
        const int n = m_inner.Read(buf, max, timeoutMs);
        bytes += n;
        return n;
    }
    void Purge() override { m_inner.Purge(); }
    std::string OpenFailureReason() const override { return m_inner.OpenFailureReason(); }

    long long bytes = 0;

private:
    CQtSerialPort m_inner;
};

void Report(const char* what, qint64 elapsedMs, long long bytes) {
    const double wire = static_cast<double>(bytes) * BITS_PER_BYTE / BAUD * 1000.0;
    std::printf("%-28s %8.0f ms elapsed  %8.0f ms wire (%lld bytes)  ratio %.2f\n", what,
                static_cast<double>(elapsedMs), wire, bytes, wire > 0 ? static_cast<double>(elapsedMs) / wire : 0.0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 60;
    QString simPath = QCoreApplication::applicationDirPath() + "/../tools/ktvsim/ktvsim";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--ktvsim") && i + 1 < argc) simPath = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_qt_link [--seconds N] [--ktvsim PATH]\n");
            return 2;
        }
    }
    if (!QFileInfo(simPath).isExecutable()) {
        std::fprintf(stderr, "bench_qt_link: no ktvsim at %s (use --ktvsim PATH)\n", qPrintable(simPath));
        return 1;
    }

    QProcess sim;
    sim.start(simPath, {"--wire"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "bench_qt_link: ktvsim did not start\n");
        return 1;
    }
    const std::string pts = sim.readLine().trimmed().toStdString();

    auto session = std::make_unique<EditorSession>();
    session->Link().portName = pts;
    CLinkController controller(session->Data(), session->View());
    CQtLinkDriver driver(controller);
    CCountingPort* port = nullptr;
    controller.SetRealPortFactory([&port] {
        auto p = std::make_unique<CCountingPort>();
        port = p.get();
        return p;
    });

    QElapsedTimer clock;
    clock.start();
    if (!driver.ConnectAndLoad(60000)) {
        std::fprintf(stderr, "bench_qt_link: cannot link to %s\n", pts.c_str());
        return 1;
    }
    Report("connect read", clock.elapsed(), port->bytes);

    const int done = driver.TransferResults(1);
    port->bytes = 0;
    clock.restart();
    controller.UploadAllPrograms();
    if (!driver.RunUntil([&] { return driver.TransferResults(1) > done; }, 120000)) {
        std::fprintf(stderr, "bench_qt_link: the upload did not finish\n");
        return 1;
    }
    Report("upload of all programs", clock.elapsed(), port->bytes);

    port->bytes = 0;
    const int ticks = driver.SendTicks();
    const double cpu = CpuSeconds();
    clock.restart();
    driver.RunFor(seconds * 1000);
    const double used = CpuSeconds() - cpu;
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    std::printf("idle linked polling %5.1f s: CPU %.3f s = %.2f %% of one core, %d ticks, %lld bytes on the line\n",
                wall, used, used / wall * 100.0, driver.SendTicks() - ticks, port->bytes);

    controller.DisconnectDevice();
    sim.terminate();
    sim.waitForFinished(3000);
    return driver.LinkWasLost() ? 1 : 0;
}
