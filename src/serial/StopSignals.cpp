#include "serial/StopSignals.h"

#include <csignal>

#ifdef Q_OS_WIN
#include <QMetaObject>
#include <QPointer>

#include <atomic>

#include <windows.h>
#else
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
volatile std::sig_atomic_t g_caught = 0;

#ifdef Q_OS_WIN
// Windows has no SIGHUP; closing the console window stands for it, with the same status (129).
constexpr int HANG_UP = 1;
std::atomic<CStopSignals*> g_listener{nullptr};

int SignalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return SIGINT;
    case CTRL_CLOSE_EVENT: return HANG_UP;
    default: return SIGTERM; // log-off, shut-down
    }
}

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = SignalOf(event);
    // Asked twice: the teardown hangs or is too slow for the user; the default ends the process.
    if (g_caught == signal) return FALSE;
    if (g_caught == 0) g_caught = signal;
    if (CStopSignals* listener = g_listener.load()) {
        QMetaObject::invokeMethod(
            listener, [listener] { emit listener->Stopped(static_cast<int>(g_caught)); }, Qt::QueuedConnection);
    }
    // For these the system ends the process once the handler returns: give the teardown its time.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(4000);
    return TRUE;
}
#else
int g_pipe[2] = {-1, -1}; // the handler's wake-up call to the event loop
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal) {
    if (g_caught == signal) {
        // Asked twice: the teardown hangs or is too slow for the user.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    if (g_caught == 0) g_caught = signal;
    if (g_pipe[1] >= 0) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
}
#endif

} // namespace

void CStopSignals::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : STOP_SIGNALS) sigaction(s, &sa, nullptr);
#endif
}

CStopSignals::CStopSignals(QObject* parent) : QObject(parent) {
    Install();
#ifdef Q_OS_WIN
    g_listener = this;
    // An event caught before this object listened is passed on at once.
    if (g_caught) {
        QMetaObject::invokeMethod(
            this, [this] { emit Stopped(static_cast<int>(g_caught)); }, Qt::QueuedConnection);
    }
#else
    if (g_pipe[0] < 0) return;
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        if (g_caught) emit Stopped(g_caught);
    });
    // A signal caught before this object listened still waits in the pipe.
#endif
}

CStopSignals::~CStopSignals() {
#ifdef Q_OS_WIN
    CStopSignals* self = this;
    g_listener.compare_exchange_strong(self, nullptr);
#endif
}

int CStopSignals::Caught() { return g_caught; }

int CStopSignals::ExitStatus(int otherwise) { return g_caught ? 128 + g_caught : otherwise; }
