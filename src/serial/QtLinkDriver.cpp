/*
 * Runs a CLinkController synchronously on Qt's event loop. A precise timer feeds the controller's
 * send ticks, and the controller reports back through the view methods, which count results, flag
 * a lost link and call Check. RunUntil spins a local event loop until its condition holds, the
 * link is lost or a deadline passes. Check quits that loop, and the loop state is saved and
 * restored so RunUntil can nest. ConnectAndLoad and RunIdSearch are built on RunUntil.
 */
#include "serial/QtLinkDriver.h"
#include "serial/StopSignals.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include "core/model/DataDefine.h"
#include "serial/QtLinkPort.h"

namespace {
// How often a waiting RunUntil looks at its condition besides the controller's own events.
constexpr int CHECK_MS = 20;
} // namespace

CQtLinkDriver::CQtLinkDriver(CLinkController& controller, QObject* parent) : QObject(parent), m_controller(controller) {
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    m_sendTimer.setInterval(SEND_TICK_MS);
    connect(&m_sendTimer, &QTimer::timeout, this, &CQtLinkDriver::OnSendTick);
    // From here on the controller calls this object's view methods. The destructor clears the view
    // and the ready-read handler so the controller never calls into a destroyed driver.
    m_controller.SetView(this);
    m_controller.SetRealPortFactory(MakeLinkPort);
    // Posted, never called from inside the port: the built-in simulator answers within the
    // link's own write.
    m_controller.SetReadyReadHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { m_controller.OnReceive(); }, Qt::QueuedConnection);
    });
}

CQtLinkDriver::~CQtLinkDriver() {
    m_controller.SetReadyReadHandler({});
    m_controller.SetView(nullptr);
}

bool CQtLinkDriver::Linked() const { return m_controller.State().linked != 0 && m_controller.IsConnected(); }

void CQtLinkDriver::StartSendTimer() { m_sendTimer.start(); }
void CQtLinkDriver::StopSendTimer() {
    m_sendTimer.stop();
    Check();
}

void CQtLinkDriver::OnSendTick() {
    ++m_nTicks;
    m_controller.SendTimerTick();
    Check();
}

void CQtLinkDriver::ShowTransferResult(int down) {
    // Index 1 counts results with down set; index 0 counts the others.
    ++m_nResults[down ? 1 : 0];
    Check();
}

void CQtLinkDriver::FileWritten(PresetKind /*kind*/, bool ok) {
    ++m_nFilesWritten[ok ? 1 : 0];
    Check();
}

void CQtLinkDriver::LinkLost() {
    m_bLinkLost = true;
    Check();
}

void CQtLinkDriver::LinkStateChanged(bool /*connected*/) { Check(); }

// Does nothing outside a RunUntil. Once the condition is seen true it stays seen, so a later false
// cannot keep the loop running.
void CQtLinkDriver::Check() {
    if (!m_bRunning || !m_pLoop) return;
    if (m_done && m_done()) m_bDoneSeen = true;
    if (m_bDoneSeen || m_bLinkLost) m_pLoop->quit();
}

bool CQtLinkDriver::RunUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done && done()) return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(CHECK_MS);
    connect(&check, &QTimer::timeout, this, &CQtLinkDriver::Check);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A negative timeout sets no deadline, so only the condition or a lost link ends the loop.
    if (timeoutMs >= 0) deadline.start(timeoutMs);
    check.start();

    QEventLoop* outer = m_pLoop;
    const std::function<bool()> outerDone = m_done;
    const bool outerRunning = m_bRunning;
    m_pLoop = &loop;
    m_done = done;
    m_bRunning = true;
    m_bDoneSeen = false;
    // A link lost before the loop starts ends it here, without calling exec.
    Check();
    if (!m_bDoneSeen && !m_bLinkLost) loop.exec();
    // The condition is asked again, so one that became true just as the deadline fired still
    // counts.
    const bool result = m_bDoneSeen || (done && done());
    m_pLoop = outer;
    m_done = outerDone;
    m_bRunning = outerRunning;
    m_bDoneSeen = false;
    return result;
}

void CQtLinkDriver::RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool CQtLinkDriver::BeginConnect() {
    m_bLinkLost = false;
    return m_controller.ConnectSequence().Ok();
}

bool CQtLinkDriver::ConnectAndLoad(int timeoutMs) {
    if (!BeginConnect()) return false;
    // A lost link fails the call even when Linked holds.
    return RunUntil([this] { return Linked(); }, timeoutMs) && !m_bLinkLost;
}

bool CQtLinkDriver::RunIdSearch(const std::string& portName) {
    CIdSearch& search = m_controller.IdSearch();
    m_bLinkLost = false;
    if (!search.Start(portName, &m_controller)) {
        search.Cancel();
        return false;
    }
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(SEARCH_TICK_MS);
    bool finished = false;
    connect(&tick, &QTimer::timeout, this, [&] {
        // A stop signal ends the search at once; the caller sees it and takes no ID as found.
        if (CStopSignals::Caught() != 0 || search.Tick() == ESearchTick::Finished || !search.IsSearching())
            finished = true;
    });
    tick.start();
    RunUntil([&] { return finished; });
    tick.stop();
    // A stop signal or a lost link can leave the search running, so it is cancelled here.
    if (search.IsSearching()) search.Cancel();
    return true;
}
