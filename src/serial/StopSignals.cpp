#include "serial/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_caught = 0;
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

} // namespace

void CStopSignals::Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : STOP_SIGNALS) sigaction(s, &sa, nullptr);
}

CStopSignals::CStopSignals(QObject* parent) : QObject(parent) {
    Install();
    if (g_pipe[0] < 0) return;
    m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        if (g_caught) emit Stopped(g_caught);
    });
    // A signal caught before this object listened still waits in the pipe.
}

CStopSignals::~CStopSignals() = default;

int CStopSignals::Caught() { return g_caught; }

int CStopSignals::ExitStatus(int otherwise) { return g_caught ? 128 + g_caught : otherwise; }
