// The command line's console corner: the console's code page, and Ctrl-C as an ordinary stop
// with the status a Linux run gives (130).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

#include "platform/Platform.h"
#include "serial/StopSignals.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// A program started without a console gets one here, as in a command prompt; where the system
// gives none (Wine with its output redirected), there is nothing to test.
bool HaveConsole() {
    if (!::GetConsoleWindow()) ::AllocConsole();
    return ::GetConsoleOutputCP() != 0;
}

TEST(ConsoleTest, ConsoleTakesUtf8) {
    if (!HaveConsole()) GTEST_SKIP() << "no console";
    PrepareConsole();
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
}

TEST(ConsoleTest, CtrlCStopsThroughTheEventLoopWithStatus130) {
    if (!HaveConsole()) GTEST_SKIP() << "no console";
    CStopSignals stop;
    int stopped = 0;
    QObject::connect(&stop, &CStopSignals::Stopped, [&](int signal) { stopped = signal; });
    ASSERT_EQ(CStopSignals::Caught(), 0);
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << ::GetLastError();
    QElapsedTimer clock;
    clock.start();
    while (stopped == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(stopped, SIGINT);
    EXPECT_EQ(CStopSignals::Caught(), SIGINT);
    EXPECT_EQ(CStopSignals::ExitStatus(0), 130);
}
#endif

} // namespace
