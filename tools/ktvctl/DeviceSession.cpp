#include "DeviceSession.h"

#if KTV_WITH_QT

#include <unistd.h>

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "CommandTable.h"
#include "DeviceCommands.h"
#include "core/link/KTVCommand.h"
#include "core/link/WireTime.h"
#include "core/model/DataDefine.h"
#include "platform/ConsoleOutput.h"
#include "serial/QtNetworkPort.h"

namespace {
constexpr int BAR_WIDTH = 40;
// A command waits while answers keep coming; it ends when none has been taken for this many
// resend times of the link (each following the measured round trip, with the processor's floor).
constexpr int STALL_RESEND_TIMES = 4;
// A serial device server takes a while to release the device after a client has gone, and turns
// the next one away meanwhile: a session that follows another of this run on a network port
// waits this long after the last one's close has had time to reach the server.
constexpr int SERVER_RELEASE_MS = 500;

// The bar of the processor a venue run works on (id 0: none).
struct ProcessorBar {
    int id = 0;
    int batches = 1;
    int batch = -1;    // the transfer under way, counted from its start
    int permille = -1; // what the bar shows; it never goes back
    bool drawn = false;
} g_bar;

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

RunHistory::RunHistory() {
    ParameterImage start{};
    start.Init();
    std::copy(std::begin(start.deviceInfo), std::end(start.deviceInfo), deviceInfo.begin());
    system = start.system;
}

DeviceRun::DeviceRun(RunHistory& runHistory, const std::string& port, int deviceId, double timeScale)
    : history(runHistory), app(MakeApp()), image([] {
          ParameterImage fresh{};
          fresh.Init();
          return fresh;
      }()),
      data(image, link), controller(data, view), session(controller, runHistory, port, deviceId, timeScale) {}

DeviceRun::~DeviceRun() {
    session.Disconnect();
    std::copy(std::begin(image.deviceInfo), std::end(image.deviceInfo), history.deviceInfo.begin());
    history.system = image.system;
}

CDeviceSession::CDeviceSession(CLinkController& controller, RunHistory& history, const std::string& port, int deviceId,
                               double timeScale)
    : CQtLinkDriver(controller), m_history(history), m_port(port), m_bTty(::isatty(STDERR_FILENO) != 0) {
    controller.State().portName = port;
    controller.State().deviceId = deviceId;
    LinkTimeLimits limits = controller.Link().TimeLimits();
    limits.roundTrip.scale = timeScale;
    controller.Link().SetTimeLimits(limits);
}

Exit CDeviceSession::Connect() {
    // What was printed so far reaches a pipe's reader before the wait for the processor.
    ConsoleFlush();
    if (m_history.closedPort == m_port && m_history.sinceClose.isValid() && CQtNetworkPort::IsNetworkName(m_port)) {
        const qint64 wait =
            static_cast<qint64>(m_history.closeRoundTripMs) + SERVER_RELEASE_MS - m_history.sinceClose.elapsed();
        if (wait > 0) RunFor(static_cast<int>(wait));
    }
    m_history.portOpened = m_history.answered = false;
    if (!BeginConnect()) {
        EndProgress();
        return Exit::Link;
    }
    m_history.portOpened = true;
    m_history.answered = Wait([this] { return Linked(); }, "the live program");
    return m_history.answered ? Exit::Ok : Exit::Link;
}

int CDeviceSession::StallLimitMs() { return STALL_RESEND_TIMES * Controller().Link().ResendTicks() * SEND_TICK_MS; }

void CDeviceSession::Disconnect() {
    EndProgress();
    m_bQuiet = true; // the disconnect resets the bar; the finished one stays on screen
    const bool wasOpen = Controller().Link().IsOpen();
    Controller().DisconnectDevice();
    m_bQuiet = false;
    if (wasOpen) {
        m_history.closedPort = m_port;
        m_history.sinceClose.start();
        m_history.closeRoundTripMs = Controller().Link().RoundTrip().SmoothedMs();
    }
}

bool CDeviceSession::Wait(const std::function<bool()>& done, const std::string& what) {
    CKTVCommand& link = Controller().Link();
    auto batch = [&link] {
        int n = 0;
        for (int i = 0; i < link.QueueCount(); ++i) n += link.Queue().At(i).countsProgress ? 1 : 0;
        return n;
    };
    const int queued = batch();
    // No overall limit: the run goes on while the processor answers, however slow the line.
    const int answersAtStart = link.AnswersTaken();
    int answers = answersAtStart;
    QElapsedTimer sinceAnswer;
    sinceAnswer.start();
    bool stalled = false;
    auto checkStall = [&] {
        if (link.AnswersTaken() != answers) {
            answers = link.AnswersTaken();
            sinceAnswer.restart();
        }
        stalled = sinceAnswer.elapsed() > StallLimitMs();
        return stalled;
    };
    // The 20 ms check of RunUntil sees a stop signal and a stall as it sees the condition.
    ConsoleFlush();
    const bool ok = RunUntil([&] { return CStopSignals::Caught() != 0 || done() || checkStall(); }) && !stalled &&
                    CStopSignals::Caught() == 0 && !LinkWasLost();
    if (ok) return true;
    EndProgress();
    if (CStopSignals::Caught() == 0) {
        // Say what did not arrive, and how far the work got.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", StallLimitMs() / 1000.0);
        std::string text = LinkWasLost()
                               ? "the processor on " + m_port + " stopped answering before " + what + " arrived"
                               : "the processor on " + m_port + " did not deliver " + what +
                                     ": nothing was answered for " + seconds + " s";
        // A lost link has emptied the queue: count the answers taken instead.
        const int answered = LinkWasLost() ? std::min(queued, link.AnswersTaken() - answersAtStart) : queued - batch();
        if (queued > 0)
            text += " (" + std::to_string(answered) + " of " + std::to_string(queued) + " requests answered)";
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
    // A transfer starts its count afresh: in a processor's bar it is the next share.
    if (g_bar.id != 0 && range > 0 && pos == 0 && !m_bQuiet) ++g_bar.batch;
    if (range > 0) ShowProgress(pos, range);
}

void CDeviceSession::AdvanceProgress() {
    if (m_nPos < m_nRange) ShowProgress(++m_nPos, m_nRange);
}

void CDeviceSession::BeginProcessorBar(int id, int batches) {
    BreakProgressLine();
    g_bar = ProcessorBar{id, std::max(1, batches), -1, -1, false};
    SetBeforeMessage(&CDeviceSession::BreakProgressLine);
}

void CDeviceSession::EndProcessorBar() {
    BreakProgressLine();
    g_bar = ProcessorBar{};
}

void CDeviceSession::BreakProgressLine() {
    if (!g_bar.drawn) return;
    ConsoleWrite(stderr, "\n");
    g_bar.drawn = false;
}

void CDeviceSession::ShowProgress(int pos, int range) {
    if (!m_bTty || m_bQuiet || range <= 0) return;
    if (g_bar.id != 0) {
        const int batch = std::clamp(g_bar.batch, 0, g_bar.batches - 1);
        const int permille =
            static_cast<int>((batch * 1000LL + 1000LL * std::clamp(pos, 0, range) / range) / g_bar.batches);
        if (permille <= g_bar.permille && g_bar.drawn) return;
        g_bar.permille = std::max(g_bar.permille, permille);
        std::string bar(static_cast<std::size_t>(g_bar.permille * BAR_WIDTH / 1000), '#');
        bar.resize(BAR_WIDTH, '.');
        ConsolePrintf(stderr, "\r%5d [%s] %3d%% ", g_bar.id, bar.c_str(), g_bar.permille / 10);
        ConsoleFlush();
        g_bar.drawn = true;
        return;
    }
    const int filled = pos * BAR_WIDTH / range;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    ConsolePrintf(stderr, "\r[%s] %3d/%d ", bar.c_str(), pos, range);
    ConsoleFlush();
    m_bDrawn = true;
}

void CDeviceSession::EndProgress() {
    if (!m_bDrawn) return;
    ConsoleWrite(stderr, "\n");
    m_bDrawn = false;
}

#endif
