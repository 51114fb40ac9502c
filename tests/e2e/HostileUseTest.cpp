// The programs under attack: peers on the line that answer but never deliver, a client that floods
// the simulator without reading, and stop signals in the middle of a transfer.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "core/wire/FrameFormat.h"
#include "e2e/E2eSupport.h"
#include "serial/QtSerialPort.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define KTV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KTV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KTV_ADDRESS_SANITIZER
#define KTV_ADDRESS_SANITIZER 0
#endif

namespace {

constexpr int EXIT_LINK = 3;

// Starts a program of the build with its output kept apart.
void Start(QProcess& process, const char* program, const QStringList& args) {
    process.setProgram(QString::fromUtf8(program));
    process.setArguments(args);
    process.start();
}

class HostileUseTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string File(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    QString Q(const std::string& s) const { return QString::fromStdString(s); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path().toStdString())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir dir;
};

// A processor that acknowledges every frame, or answers output blocks with the wrong channel,
// never answers what it is asked: every device command stops at its limit, or gives the link up,
// with status 3, says that the answers did not fit the requests, and leaves the user's files as
// they were, also one named like the fixed temporary file of old.
TEST_F(HostileUseTest, PeersThatNeverDeliverEndInTimeWithStatus3) {
    const std::vector<std::uint8_t> mine(100, 0x42);
    ASSERT_TRUE(WriteBytes(File("live.DataFile"), mine));
    ASSERT_TRUE(WriteBytes(File("live.DataFile.part"), mine));
    struct Case {
        const char* fault;
        QStringList args;
    };
    const Case cases[] = {
        {"--ack-only", {"read", "--out", Q(File("live.DataFile"))}},
        {"--wrong-channel", {"read", "--out", Q(File("live.DataFile"))}},
        {"--ack-only", {"backup", "--programs", Q(File("all.ALLDataFile")), "--effects", Q(File("fx.ALLEffFile"))}},
        {"--wrong-channel", {"info"}},
        {"--ack-only", {"set-id", "--new", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault + (" " + c.args.join(' ').toStdString()));
        CSimProcess sim;
        ASSERT_TRUE(sim.Start({c.fault}));
        QProcess ctl;
        Start(ctl, KTVCTL_PATH,
              QStringList{c.args.front(), "--port", Q(sim.Path()), "--lang", "en", "--timeout-scale", "0.25"} +
                  c.args.mid(1));
        const ProcessResult r = FinishProcess(ctl);
        EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
        EXPECT_NE(r.err.find("\nktvctl: the processor on " + sim.Path() + " sent "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" answers that did not answer the request in flight"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"live.DataFile", "live.DataFile.part"}));
    EXPECT_EQ(ReadBytes(File("live.DataFile")), mine);

    // A healthy processor: the target is replaced, the look-alike of the temporary file is not.
    CSimProcess sim;
    ASSERT_TRUE(sim.Start());
    QProcess ctl;
    Start(ctl, KTVCTL_PATH, {"read", "--port", Q(sim.Path()), "--out", Q(File("live.DataFile"))});
    const ProcessResult r = FinishProcess(ctl);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(File("live.DataFile")).size(), std::size_t(PROGRAM_RECORD_SIZE));
    EXPECT_EQ(ReadBytes(File("live.DataFile.part")), mine);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"live.DataFile", "live.DataFile.part"}));
}

// A client that writes level polls far faster than it reads the answers: the simulator holds a
// bounded backlog (dropping the oldest answers), its memory stays flat, and once the client
// reads again the backlog drains and the next command is served normally.
TEST_F(HostileUseTest, SimulatorStaysBoundedUnderAFlood) {
    // The builders start from the frame template and address the processor chosen last.
    auto image = std::make_unique<ParameterImage>();
    image->Init();
    const LinkState link; // processor 1
    const CFrameBuilder frames(*image, link);
    const SendDataPtr poll = frames.SystemRead(ESystemItem::Meters, 0, 1);
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 4096; ++i) burst.insert(burst.end(), poll->data.begin(), poll->data.end());
    for (const char* mode : {"", "--wire"}) {
        SCOPED_TRACE(*mode ? mode : "default");
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(*mode ? QStringList{mode} : QStringList{}));
        const long before = sim.ResidentKiB();
        const int fd = ::open(sim.Path().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        // About 300 000 requests, written as fast as the simulator takes them.
        for (int round = 0; round < 75; ++round) {
            std::size_t done = 0;
            while (done < burst.size()) {
                const ssize_t n = ::write(fd, burst.data() + done, burst.size() - done);
                ASSERT_GT(n, 0);
                done += static_cast<std::size_t>(n);
            }
        }
        QTest::qWait(200);
#if !KTV_ADDRESS_SANITIZER
        // Under the address sanitizer freed blocks stay resident in its quarantine, so only the
        // plain build can measure the backlog's footprint.
        EXPECT_LT(sim.ResidentKiB() - before, 8 * 1024) << "resident before: " << before << " KiB";
#else
        (void)before;
#endif

        // The backlog drains within seconds, not minutes: the answer to a request written after the
        // flood (the information text, unlike any answer of the flood) arrives behind it. The request
        // is repeated as a client would, for one written while the receive buffer is full is lost.
        const SendDataPtr info = frames.SystemRead(ESystemItem::DeviceInfo, 0, 1);
        QElapsedTimer sinceAsked;
        const std::vector<std::uint8_t> answerHead = {FRAME_MARK,  FRAME_MARK,   FRAME_MARK,
                                                      FRAME_START, CMD_DATA,     1,
                                                      0,           BLOCK_SYSTEM, ItemNumber(ESystemItem::DeviceInfo)};
        std::vector<std::uint8_t> received, chunk(65536);
        QElapsedTimer clock;
        clock.start();
        bool answered = false;
        while (!answered && clock.elapsed() < 20000) {
            if (!sinceAsked.isValid() || sinceAsked.elapsed() > 500) {
                ASSERT_EQ(::write(fd, info->data.data(), info->data.size()), static_cast<ssize_t>(info->data.size()));
                sinceAsked.start();
            }
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n <= 0) continue;
            received.insert(received.end(), chunk.begin(), chunk.begin() + n);
            answered =
                std::search(received.begin(), received.end(), answerHead.begin(), answerHead.end()) != received.end();
            // Keep only a tail that may hold the beginning of the answer.
            if (!answered && received.size() > answerHead.size())
                received.erase(received.begin(), received.end() - static_cast<std::ptrdiff_t>(answerHead.size()));
        }
        EXPECT_TRUE(answered) << "the simulator still answers the flood";
        ::close(fd);

        QProcess ctl;
        Start(ctl, KTVCTL_PATH, {"info", "--port", Q(sim.Path())});
        const ProcessResult r = FinishProcess(ctl);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// A stop signal in the middle of a transfer: each program closes its port (so the lock file goes
// and the next program may open it), removes its temporary files and exits with 128 + the signal.
TEST_F(HostileUseTest, StopSignalsCloseThePortAndLeaveNoFiles) {
    CSimProcess sim;
    // Slow answers keep every program inside its transfer when the signal comes.
    ASSERT_TRUE(sim.Start({"--latency", "200"}));
    const std::string port = sim.Path();
    struct Case {
        const char* program;
        QStringList args;
        int signal;
    };
    const Case cases[] = {
        {KTVCTL_PATH, {"backup", "--port", Q(port), "--programs", Q(File("b.ALLDataFile"))}, SIGINT},
        {KTVCTL_PATH, {"read", "--port", Q(port), "--out", Q(File("r.DataFile"))}, SIGTERM},
        {KTVCTL_PATH, {"info", "--port", Q(port)}, SIGHUP},
        {KTV_EDITOR_PATH, {"--port", Q(port), "--connect"}, SIGTERM},
        {KTV_EDITOR_PATH, {"--port", Q(port), "--connect"}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + (" " + std::to_string(c.signal)));
        QProcess process;
        Start(process, c.program, c.args);
        QElapsedTimer clock;
        clock.start();
        while (!PortLockFileExists(port) && process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            QTest::qWait(10);
        ASSERT_TRUE(PortLockFileExists(port)) << "the port was never opened";
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        const ProcessResult r = FinishProcess(process, 10000);
        EXPECT_EQ(r.exitCode, 128 + c.signal) << r.err;
        EXPECT_FALSE(PortLockFileExists(port));
        CQtSerialPort next;
        EXPECT_EQ(next.Open(port), PORT_OK) << next.OpenFailureReason();
        next.Close();
        EXPECT_EQ(Entries(), std::vector<std::string>{});
    }

    // The simulator itself ends the same way on each of the three signals.
    for (int signal : {SIGINT, SIGHUP}) {
        CSimProcess other;
        ASSERT_TRUE(other.Start());
        ASSERT_EQ(::kill(static_cast<pid_t>(other.Process().processId()), signal), 0);
        ASSERT_TRUE(other.Process().waitForFinished(5000));
        EXPECT_EQ(other.Process().exitCode(), 128 + signal);
    }
    EXPECT_TRUE(sim.Stop()); // SIGTERM: 143
}

} // namespace
