// The editor's start and its memory: the time from process start to the first painted main
// window (target below 0.5 s), and the peak resident memory while linked to the built-in
// simulated processor (target below 80 MB). Then the cost of building and painting the window
// and of a full refresh, as benchmarks.
//
// Run it like the editor (a display, or QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/channels/KTV_Data.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/model/Notifier.h"
#include "ui/dialogs/DataTranDlg.h"
#include "ui/session/EditorSession.h"
#include "ui/view/MainFrame.h"
#include "ui/view/VexaView.h"

namespace {

constexpr int kLinkedRunMs = 3000;
constexpr int kLinkTimeoutMs = 20000;

// Seconds since this process was started, from the kernel's records (10 ms resolution).
double SecondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: fields are counted after its closing parenthesis.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int n = 3; fields >> field; ++n) {
        if (n == 22) {
            startTicks = std::stoull(field);
            break;
        }
    }
    double uptime = 0.0;
    std::ifstream("/proc/uptime") >> uptime;
    return uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double StatusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    }
    return -1.0;
}

class CQuietNotifier : public CNotifier {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

// Runs the loop until done() holds or the time is up.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// Reports when a widget has been painted for the first time.
class CFirstPaint : public QObject {
public:
    explicit CFirstPaint(QWidget* widget) : m_pWidget(widget) { widget->installEventFilter(this); }
    bool Painted() const { return m_bPainted; }
    double Seconds() const { return m_dSeconds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_pWidget && event->type() == QEvent::Paint && !m_bSeen) {
            m_bSeen = true;
            // After this paint and the flush that follows it.
            QTimer::singleShot(0, this, [this] {
                m_dSeconds = SecondsSinceProcessStart();
                m_bPainted = true;
            });
        }
        return false;
    }

private:
    QWidget* m_pWidget;
    bool m_bSeen = false;
    bool m_bPainted = false;
    double m_dSeconds = 0.0;
};

void BM_BuildAndPaintMainWindow(benchmark::State& state) {
    for (auto _ : state) {
        CMainFrame frame;
        benchmark::DoNotOptimize(frame.grab());
    }
}
BENCHMARK(BM_BuildAndPaintMainWindow)->Unit(benchmark::kMillisecond);

void BM_RefreshAllAndPaint(benchmark::State& state) {
    CMainFrame frame;
    for (auto _ : state) {
        frame.View().Controller().RefreshAll();
        benchmark::DoNotOptimize(frame.grab());
    }
}
BENCHMARK(BM_RefreshAllAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CQuietNotifier notifier;
    SetNotifier(&notifier);
    g_bChinese = 1;

    int status = 0;
    {
        CMainFrame frame;
        CFirstPaint firstPaint(&frame.View());
        frame.show();
        if (!RunUntil([&] { return firstPaint.Painted(); }, kLinkTimeoutMs)) {
            std::fprintf(stderr, "the main window was never painted\n");
            return 1;
        }
        std::printf("start to first painted window: %.3f s (target < 0.5 s)\n", firstPaint.Seconds());

        CVexaView& view = frame.View();
        view.Session().Link().portName = "sim";
        view.Controller().ConnectSequence();
        if (!RunUntil([&] { return view.IsConnected() && view.Session().Link().linked != 0; }, kLinkTimeoutMs)) {
            std::fprintf(stderr, "the simulated processor was not linked\n");
            status = 1;
        }
        // Linked: the levels are polled and the meters move; a few edits go out meanwhile.
        QElapsedTimer linked;
        linked.start();
        int step = 0;
        RunUntil(
            [&] {
                if (linked.elapsed() > step * 100) view.SetMasterVolume(CVexaView::MASTER_MUSIC, 40 + (step++ % 40));
                return linked.elapsed() > kLinkedRunMs;
            },
            kLinkedRunMs + 1000);
        std::printf("peak resident memory while linked: %.1f MB (target < 80 MB), now %.1f MB\n",
                    StatusMegabytes("VmHWM"), StatusMegabytes("VmRSS"));
        std::fflush(stdout);
        view.Controller().DisconnectDevice();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetNotifier(nullptr);
    return status;
}
