#include "DeviceSession.h"

#if KTV_WITH_QT

#include <unistd.h>

#include <QLoggingCategory>

#include <chrono>
#include <cstdio>

#include "DeviceCommands.h"
#include "link/KTVCommand.h"
#include "link/WireTime.h"
#include "model/DataDefine.h"

namespace {
constexpr int BAR_WIDTH = 40;
// Time limits: the line time of the queued work times this, ...
constexpr double WIRE_MARGIN = 3.0;
// ... a turn of the 10 ms send timer or two for each frame, ...
constexpr double FRAME_TURN_MS = 20.0;
// ... and room for a resent frame (half a second each) and a slow start.
constexpr double FIXED_ALLOWANCE_MS = 3000.0;

struct ProgressSpan {
    int first = 0, count = 0, total = 0;
    bool drawn = false;
} g_span;

int g_argc = 1;
char g_argv0[] = "ktvctl";
char* g_argv[] = {g_argv0, nullptr};

std::unique_ptr<QCoreApplication> MakeApp() {
    // From here on a stop signal ends the command through its normal teardown.
    CStopSignals::Install();
    if (QCoreApplication::instance()) return nullptr;
    // The user hears of port trouble through the core's messages; the adapter's diagnostics stay
    // quiet unless QT_LOGGING_RULES asks for them.
    QLoggingCategory::setFilterRules(QStringLiteral("ktv.serial.warning=false"));
    return std::make_unique<QCoreApplication>(g_argc, g_argv);
}
} // namespace

namespace {
DeviceRun::Outcome& LastOutcome() {
    static DeviceRun::Outcome last = [] {
        DeviceRun::Outcome blank;
        ParameterImage start{};
        start.Init();
        std::copy(std::begin(start.deviceInfo), std::end(start.deviceInfo), blank.deviceInfo.begin());
        blank.system = start.system;
        return blank;
    }();
    return last;
}
} // namespace

DeviceRun::DeviceRun(const std::string& port, int deviceId, double timeScale)
    : app(MakeApp()), image([] {
          ParameterImage fresh{};
          fresh.Init();
          return fresh;
      }()),
      data(image, link), controller(data, view), session(controller, port, deviceId, timeScale) {}

DeviceRun::~DeviceRun() {
    session.Disconnect();
    std::copy(std::begin(image.deviceInfo), std::end(image.deviceInfo), LastOutcome().deviceInfo.begin());
    LastOutcome().system = image.system;
    LastOutcome().foundIds = link.FoundIds();
}

const DeviceRun::Outcome& DeviceRun::Last() { return LastOutcome(); }

CDeviceSession::CDeviceSession(CLinkController& controller, const std::string& port, int deviceId, double timeScale)
    : CQtLinkDriver(controller), m_port(port), m_timeScale(timeScale), m_bTty(::isatty(STDERR_FILENO) != 0) {
    controller.State().portName = port;
    controller.State().deviceId = deviceId;
}

int CDeviceSession::Connect() {
    if (!BeginConnect()) {
        EndProgress();
        return EXIT_LINK;
    }
    return Wait([this] { return Linked(); }, "the live program") ? EXIT_OK : EXIT_LINK;
}

int CDeviceSession::TimeLimitMs() {
    const CSendDataQueue& queue = Controller().Link().Queue();
    const auto wire = std::chrono::duration_cast<std::chrono::milliseconds>(QueueWireTime(queue)).count();
    const double ms = static_cast<double>(wire) * WIRE_MARGIN + static_cast<double>(queue.Count()) * FRAME_TURN_MS +
                      FIXED_ALLOWANCE_MS;
    return static_cast<int>(ms * m_timeScale);
}

void CDeviceSession::Disconnect() {
    EndProgress();
    m_bQuiet = true; // the disconnect resets the bar; the finished one stays on screen
    Controller().DisconnectDevice();
    m_bQuiet = false;
}

bool CDeviceSession::Wait(const std::function<bool()>& done, const std::string& what) {
    CKTVCommand& link = Controller().Link();
    const int limitMs = TimeLimitMs();
    auto batch = [&link] {
        int n = 0;
        for (int i = 0; i < link.QueueCount(); ++i) n += link.Queue().At(i).countsProgress ? 1 : 0;
        return n;
    };
    const int queued = batch();
    // The 20 ms check of RunUntil sees a stop signal as it sees the condition.
    const bool ok = RunUntil([&] { return CStopSignals::Caught() != 0 || done(); }, limitMs) &&
                    CStopSignals::Caught() == 0 && !LinkWasLost();
    if (ok) return true;
    EndProgress();
    if (!LinkWasLost() && CStopSignals::Caught() == 0) {
        // Answers came (or the line would have been given up) but never what the command waits for.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", limitMs / 1000.0);
        std::string text = "the processor on " + m_port + " did not deliver " + what + " within " + seconds + " s";
        if (queued > 0)
            text += " (" + std::to_string(queued - batch()) + " of " + std::to_string(queued) + " requests answered)";
        PrintError(text);
    }
    // Frames came, but none that answered: say so, it is not a silent line.
    if (const int stray = link.Discards().unmatched; stray > 0 && CStopSignals::Caught() == 0) {
        const std::string n = std::to_string(stray);
        const std::string zh =
            "处理器（" + m_port + "）发来 " + n + " 个不对应所发请求的应答（迟到的应答，或对别的请求的应答）";
        const std::string en = "the processor on " + m_port + " sent " + n +
                               " answers that did not answer the request in flight (late answers, or answers to "
                               "other requests)";
        PrintError(Tr(zh.c_str(), en.c_str()));
    }
    return false;
}

void CDeviceSession::MetersChanged() { ++m_nMeters; }

void CDeviceSession::LinkLost() {
    EndProgress(); // the message that follows gets a line of its own
    CQtLinkDriver::LinkLost();
}

void CDeviceSession::SetProgress(int range, int pos) {
    m_nRange = range;
    m_nPos = pos;
    if (range > 0) ShowProgress(pos, range);
}

void CDeviceSession::AdvanceProgress() {
    if (m_nPos < m_nRange) ShowProgress(++m_nPos, m_nRange);
}

void CDeviceSession::SetProgressSpan(int first, int count, int total) {
    if (total <= 0) BreakProgressLine();
    g_span.first = first;
    g_span.count = count;
    g_span.total = total;
}

void CDeviceSession::BreakProgressLine() {
    if (!g_span.drawn) return;
    std::fputc('\n', stderr);
    g_span.drawn = false;
}

void CDeviceSession::ShowProgress(int pos, int range) {
    if (!m_bTty || m_bQuiet || range <= 0) return;
    if (g_span.total > 0) {
        const long long done =
            static_cast<long long>(g_span.first) * range + static_cast<long long>(g_span.count) * pos;
        const long long whole = static_cast<long long>(g_span.total) * range;
        std::string bar(static_cast<std::size_t>(done * BAR_WIDTH / whole), '#');
        bar.resize(BAR_WIDTH, '.');
        std::fprintf(stderr, "\r[%s] %3d%% ", bar.c_str(), static_cast<int>(done * 100 / whole));
        std::fflush(stderr);
        g_span.drawn = true;
        return;
    }
    const int filled = pos * BAR_WIDTH / range;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    std::fprintf(stderr, "\r[%s] %3d/%d ", bar.c_str(), pos, range);
    std::fflush(stderr);
    m_bDrawn = true;
}

void CDeviceSession::EndProgress() {
    if (!m_bDrawn) return;
    std::fputc('\n', stderr);
    m_bDrawn = false;
}

#endif
