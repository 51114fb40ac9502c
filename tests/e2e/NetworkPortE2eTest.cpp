// The network ports against a real serial device server: ktvsim on a pseudo-terminal, ser2net in
// front of it with a raw and a Telnet (RFC 2217) accepter on loopback ports, and ktvctl and the
// editor through both. Nothing leaves the loopback address.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/LineHealth.h"
#include "e2e/E2eSupport.h"
#include "serial/QtLinkDriver.h"
#include "serial/QtNetworkPort.h"
#include "serial/StopSignals.h"
#include "support/WaitFor.h"
#include "ui/controls/BitmapSlider.h"
#include "ui/controls/ControlTestUtil.h"
#include "ui/controls/XPButton.h"
#include "ui/panels/MICDlg.h"
#include "ui/session/EditorSession.h"
#include "ui/view/VexaView.h"
#include "ui/view/ViewTestSupport.h"

namespace {

constexpr int EXIT_LINK = 3;
constexpr int kLinkTimeoutMs = 15000;

// A delaying TCP proxy in front of a server: the same server far away.
class CDelayProxy {
public:
    ~CDelayProxy() {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Forwards its own loopback port to the server of `name` (tcp://, rfc2217://), holding each
    // chunk for delayMs in both directions; returns the name of the same kind through the proxy.
    std::string Start(const std::string& name, int delayMs) {
        const std::size_t scheme = name.find("://");
        m_process.setProgram(QStringLiteral(KTV_DELAY_PROXY_PATH));
        m_process.setArguments(
            {"--to", QString::fromStdString(name.substr(scheme + 3)), "--delay", QString::number(delayMs)});
        m_process.start();
        if (!m_process.waitForStarted(5000)) return {};
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(5000)) return {};
        const int port = m_process.readLine().trimmed().toInt();
        return name.substr(0, scheme + 3) + "127.0.0.1:" + std::to_string(port);
    }

private:
    QProcess m_process;
};

ProcessResult RunCtl(const QStringList& args, QProcess* started = nullptr) {
    QProcess own;
    QProcess& process = started ? *started : own;
    process.setProgram(QStringLiteral(KTVCTL_PATH));
    process.setArguments(QStringList{args.front(), "--lang", "en"} + args.mid(1));
    process.start();
    if (started) return {};
    return FinishProcess(process, 60000);
}

class NetworkPortE2eTest : public testing::Test {
protected:
    void SetUp() override {
        if (CSer2net::Program().isEmpty()) GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
        ASSERT_TRUE(dir.isValid());
    }
    std::string File(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }

    // ser2net releases the device a moment after a client has gone and turns the next one away
    // until then.
    static void ServerSettles() { QTest::qWait(500); }

    QTemporaryDir dir;
    CSimProcess sim;
    CSer2net server;
};

// Stored programs whose names and values hold 0xFF, the Telnet escape byte, and a live program
// with the same sent through Telnet: backups and reads through both kinds of server give the
// direct files byte for byte. (Names come back as the processor keeps them, on every path alike.)
TEST_F(NetworkPortE2eTest, ReadAndBackupThroughBothKindsGiveTheDirectFiles) {
    std::vector<std::uint8_t> programs = MakeAllPrograms(61);
    ProgramRecord first;
    std::memcpy(&first, programs.data(), sizeof first);
    const std::uint8_t ffName[] = {0xFF, 'F', 'F', 0xFF, 0xFF, 0};
    std::memcpy(first.name, ffName, sizeof ffName);
    std::memset(first.mic, 0xFF, 16);
    std::memset(first.out[0], 0xFF, 8);
    std::memcpy(programs.data(), &first, sizeof first);
    ASSERT_TRUE(WriteBytes(File("device.ALLDataFile"), programs));
    ASSERT_TRUE(WriteBytes(File("device.ALLEffFile"), MakeAllEffects(62)));
    ASSERT_TRUE(WriteBytes(File("ff.DataFile"),
                           std::vector<std::uint8_t>(programs.begin(), programs.begin() + PROGRAM_RECORD_SIZE)));
    ASSERT_TRUE(sim.Start({"--load", Q(File("device.ALLDataFile")), "--load", Q(File("device.ALLEffFile"))}));
    ASSERT_TRUE(server.Start(sim.Path(), dir.path()));

    // The live program with 0xFF bytes goes out through Telnet and is read back through it; the
    // processor holds it as it holds the same program sent and read on the pseudo-terminal.
    for (const auto& [kind, port] : {std::pair<std::string, std::string>{"rfc2217", server.Rfc2217()},
                                     std::pair<std::string, std::string>{"direct", sim.Path()}}) {
        ProcessResult sent =
            RunCtl({"restore", "--port", Q(port), "--live", Q(File("ff.DataFile")), "--verify", "--force-foreign"});
        ASSERT_EQ(sent.exitCode, 0) << kind << ": " << sent.err;
        ServerSettles();
        sent = RunCtl({"read", "--port", Q(port), "--out", Q(File("ff-" + kind + ".DataFile"))});
        ASSERT_EQ(sent.exitCode, 0) << kind << ": " << sent.err;
        ServerSettles();
    }
    const std::vector<std::uint8_t> liveBack = ReadBytes(File("ff-rfc2217.DataFile"));
    EXPECT_EQ(liveBack, ReadBytes(File("ff-direct.DataFile")));
    ASSERT_EQ(liveBack.size(), std::size_t(PROGRAM_RECORD_SIZE));
    EXPECT_GE(std::count(liveBack.begin() + offsetof(ProgramRecord, mic),
                         liveBack.begin() + offsetof(ProgramRecord, mic) + 16, 0xFF),
              8);

    ProcessResult r;
    const std::pair<std::string, std::string> ports[] = {
        {"direct", sim.Path()}, {"tcp", server.Raw()}, {"rfc2217", server.Rfc2217()}};
    for (const auto& [kind, port] : ports) {
        ServerSettles();
        r = RunCtl({"backup", "--port", Q(port), "--programs", Q(File(kind + ".ALLDataFile")), "--effects",
                    Q(File(kind + ".ALLEffFile"))});
        ASSERT_EQ(r.exitCode, 0) << kind << ": " << r.err;
        ServerSettles();
        r = RunCtl({"read", "--port", Q(port), "--out", Q(File(kind + ".DataFile"))});
        ASSERT_EQ(r.exitCode, 0) << kind << ": " << r.err;
    }
    EXPECT_EQ(DiffProgramBlocks(programs, ReadBytes(File("direct.ALLDataFile"))),
              std::vector<std::string>{"program 1 name"});
    for (const char* kind : {"tcp", "rfc2217"}) {
        for (const char* ext : {".ALLDataFile", ".ALLEffFile", ".DataFile"}) {
            const std::vector<std::uint8_t> direct = ReadBytes(File(std::string("direct") + ext));
            ASSERT_FALSE(direct.empty()) << ext;
            EXPECT_EQ(ReadBytes(File(kind + std::string(ext))), direct) << kind << ext;
        }
    }
    // The values' 0xFF bytes arrived as they were.
    for (const char* file : {"rfc2217.ALLDataFile"}) {
        const std::vector<std::uint8_t> bytes = ReadBytes(File(file));
        ASSERT_GE(bytes.size(), std::size_t(PROGRAM_RECORD_SIZE));
        EXPECT_EQ(std::memcmp(bytes.data() + offsetof(ProgramRecord, mic), first.mic, 16), 0) << file;
        EXPECT_EQ(std::memcmp(bytes.data() + offsetof(ProgramRecord, out), first.out[0], 8), 0) << file;
    }
}

// The server far away: at 0, 10, 30 and 80 ms each way, reads through both kinds of server give
// the direct file, and one backup and one verified restore per distance (the kinds taking turns)
// succeed with the direct files, all without --timeout-scale: the time limits follow the line.
// (Every pair through both kinds would take minutes at 80 ms: a backup there is about 25 s.)
TEST_F(NetworkPortE2eTest, FarServersServeReadsBackupsAndRestoresWithoutScaling) {
    ASSERT_TRUE(WriteBytes(File("device.ALLDataFile"), MakeAllPrograms(63)));
    ASSERT_TRUE(WriteBytes(File("device.ALLEffFile"), MakeAllEffects(64)));
    ASSERT_TRUE(sim.Start({"--load", Q(File("device.ALLDataFile")), "--load", Q(File("device.ALLEffFile"))}));
    ProcessResult r = RunCtl({"read", "--port", Q(sim.Path()), "--out", Q(File("direct.DataFile"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunCtl({"backup", "--port", Q(sim.Path()), "--programs", Q(File("direct.ALLDataFile")), "--effects",
                Q(File("direct.ALLEffFile"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(server.Start(sim.Path(), dir.path()));

    const int delays[] = {0, 10, 30, 80};
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        const int delay = delays[i];
        CDelayProxy rawProxy, rfcProxy;
        const std::string raw = rawProxy.Start(server.Raw(), delay), rfc = rfcProxy.Start(server.Rfc2217(), delay);
        ASSERT_FALSE(raw.empty() || rfc.empty());
        for (const std::string& port : {raw, rfc}) {
            SCOPED_TRACE(port + " " + std::to_string(delay) + " ms");
            ServerSettles();
            r = RunCtl({"read", "--port", Q(port), "--out", Q(File("far.DataFile"))});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(ReadBytes(File("far.DataFile")), ReadBytes(File("direct.DataFile")));
        }
        const std::string& port = i % 2 ? rfc : raw;
        SCOPED_TRACE(port + " " + std::to_string(delay) + " ms");
        ServerSettles();
        r = RunCtl({"backup", "--port", Q(port), "--programs", Q(File("far.ALLDataFile")), "--effects",
                    Q(File("far.ALLEffFile"))});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBytes(File("far.ALLDataFile")), ReadBytes(File("direct.ALLDataFile")));
        EXPECT_EQ(ReadBytes(File("far.ALLEffFile")), ReadBytes(File("direct.ALLEffFile")));
        ServerSettles();
        r = RunCtl({"restore", "--port", Q(port), "--live", Q(File("direct.DataFile")), "--verify"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// The server goes away in the middle of a backup: the run ends with the link's status, says so,
// and the files of the last backup are untouched.
TEST_F(NetworkPortE2eTest, ServerStoppedInMidBackupEndsTheRunAndKeepsTheOldFiles) {
    ASSERT_TRUE(sim.Start({"--latency", "20"}));
    ASSERT_TRUE(server.Start(sim.Path(), dir.path()));
    const std::vector<std::uint8_t> oldPrograms(std::size_t(STORED_PROGRAM_COUNT) * PROGRAM_RECORD_SIZE, 0x11);
    const std::vector<std::uint8_t> oldEffects(std::size_t(EFFECT_LIBRARY_COUNT) * EFFECT_RECORD_SIZE, 0x22);
    ASSERT_TRUE(WriteBytes(File("old.ALLDataFile"), oldPrograms));
    ASSERT_TRUE(WriteBytes(File("old.ALLEffFile"), oldEffects));

    for (const bool telnet : {true, false}) {
        const std::string port = telnet ? server.Rfc2217() : server.Raw();
        QProcess ctl;
        RunCtl({"backup", "--port", Q(port), "--programs", Q(File("old.ALLDataFile")), "--effects",
                Q(File("old.ALLEffFile"))},
               &ctl);
        ASSERT_TRUE(ctl.waitForStarted(5000));
        // Under way: at 20 ms an answer the whole backup takes seconds.
        if (ctl.waitForFinished(1200)) FAIL() << port << " ended early: " << ctl.readAllStandardError().toStdString();
        server.Stop();
        const ProcessResult r = FinishProcess(ctl, 30000);
        EXPECT_EQ(r.exitCode, EXIT_LINK) << port << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << port;
        EXPECT_EQ(ReadBytes(File("old.ALLDataFile")), oldPrograms) << port;
        EXPECT_EQ(ReadBytes(File("old.ALLEffFile")), oldEffects) << port;
        const QStringList left = QDir(dir.path()).entryList({"old*"}, QDir::Files);
        EXPECT_EQ(left, (QStringList{"old.ALLDataFile", "old.ALLEffFile"})) << port;
        ASSERT_TRUE(server.Start(sim.Path(), dir.path()));
    }
}

// The editor linked through Telnet: a fader moved with the keyboard reaches the processor, and
// reading the live program back from it gives the edited value.
TEST_F(NetworkPortE2eTest, EditorLinkedThroughRfc2217EditsAndReadsBack) {
    g_bChinese = 1;
    auto owned = std::make_unique<EditorSession>();
    EditorSession& session = *owned;
    ParameterImage& image = session.Image();
    LinkState& linkState = session.Link();
    CRecordingNotifier notifier;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(server.Start(sim.Path(), dir.path()));
    linkState.portName = server.Rfc2217();
    CKTV_Data& data = session.Data();
    CVexaView view(session);
    view.SetConnectDialogRunner([] { return true; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto linked = [&] { return view.IsConnected() && linkState.linked != 0 && view.isEnabled(); };

    QTest::mouseClick(view.LinkButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitFor(linked, kLinkTimeoutMs)) << (notifier.messages.empty() ? "" : notifier.messages.front());
    QTest::mouseClick(view.ChannelButton(0), Qt::LeftButton);
    auto* mic = view.PanelHost()->findChild<CMICDlg*>();
    ASSERT_NE(mic, nullptr);
    QTest::keyClick(mic->DelayFader(), Qt::Key_End);
    ASSERT_TRUE(
        WaitFor([&] { return Rd16(image.Live().mic + MicOff::DELAY) == 120 && !data.Mic(0).IsSettingsPending(); },
                kLinkTimeoutMs));

    std::memset(image.Live().mic, 0x5A, MIC_BLOCK_SIZE);
    view.Controller().LoadProgramFromDevice(0);
    ASSERT_TRUE(WaitFor(linked, kLinkTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return Rd16(image.Live().mic + MicOff::DELAY) == 120; }, kLinkTimeoutMs));
    EXPECT_EQ(data.Mic(0).GetDelay(), 120);
    EXPECT_TRUE(notifier.messages.empty()) << notifier.messages.front();
}

// Open names what failed and never waits long: nothing listening, a raw port taken for Telnet
// (the negotiation never completes), a malformed address.
TEST_F(NetworkPortE2eTest, FailedOpensSayWhy) {
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(server.Start(sim.Path(), dir.path()));
    const std::string rawAsTelnet = "rfc2217://" + server.Raw().substr(std::strlen("tcp://"));
    struct Case {
        std::string port;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort()), EXIT_LINK, "refused the connection"},
        {rawAsTelnet, EXIT_LINK, "did not complete the RFC 2217 negotiation"},
        // A malformed address is a fault of the command line (status 2), told before any open.
        {"tcp://127.0.0.1", 2, "is not a network address: write tcp://HOST:PORT"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = RunCtl({"read", "--port", Q(c.port), "--out", Q(File("x.DataFile"))});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.port << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.port << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(File("x.DataFile")));
    }
}

TEST(NetworkAddressTest, NamesAreReadOrRefused) {
    using K = CQtNetworkPort::EKind;
    struct Case {
        const char* name;
        bool ok;
        K kind;
        const char* host;
        quint16 port;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:4001", true, K::Raw, "127.0.0.1", 4001},
        {"RFC2217://box-7.venue:65535/", true, K::Rfc2217, "box-7.venue", 65535},
        {"tcp://[::1]:7", true, K::Raw, "::1", 7},
        {"tcp://::1:7", false, K::Raw, "", 0},
        {"tcp://host:0", false, K::Raw, "", 0},
        {"tcp://host:65536", false, K::Raw, "", 0},
        {"tcp://host:40x", false, K::Raw, "", 0},
        {"tcp://:4001", false, K::Raw, "", 0},
        {"tcp://host", false, K::Raw, "", 0},
        {"tcp://user@host:1", false, K::Raw, "", 0},
        {"telnet://host:23", false, K::Raw, "", 0},
        {"/dev/ttyUSB0", false, K::Raw, "", 0},
    };
    for (const Case& c : cases) {
        CQtNetworkPort::Address a;
        EXPECT_EQ(CQtNetworkPort::ParseName(c.name, &a), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(a.kind, c.kind) << c.name;
        EXPECT_EQ(a.host.toStdString(), c.host) << c.name;
        EXPECT_EQ(a.port, c.port) << c.name;
    }
    EXPECT_TRUE(CQtNetworkPort::IsNetworkName("Tcp://x"));
    EXPECT_FALSE(CQtNetworkPort::IsNetworkName("ttyS0"));
}

// Open waits in slices: at most the stop check's 50 ms, never past the limit, and never 0 or less
// (a wait of -1 would never end) however late the slice is asked for.
TEST(NetworkAddressTest, WaitSlicesStayWithinTheLimit) {
    const struct {
        qint64 limitMs, elapsedMs;
        int sliceMs;
    } cases[] = {{3000, 0, 50},   {3000, 2950, 50}, {3000, 2990, 10},  {3000, 2999, 1},
                 {3000, 3000, 1}, {3000, 3001, 1},  {3000, 100000, 1}, {4000, -5, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(CQtNetworkPort::WaitSliceMs(c.limitMs, c.elapsedMs), c.sliceMs) << c.limitMs << " " << c.elapsedMs;
}

// A server of the test's own on a loopback port: `serve` runs on its thread with the first
// connection accepted (and may watch `stop`); the connection closes when it returns.
class CLoopbackServer {
public:
    using Serve = std::function<void(int fd, const std::atomic<bool>& stop)>;
    explicit CLoopbackServer(Serve serve, int backlog = 1) : m_serve(std::move(serve)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listen, backlog), 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_nPort = ntohs(addr.sin_port);
        if (m_serve) m_thread = std::thread([this] { Run(); });
    }
    ~CLoopbackServer() {
        m_bStop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }
    std::string Name(const char* scheme) const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_nPort);
    }
    std::string Where() const { return "127.0.0.1:" + std::to_string(m_nPort); }

    // Sends everything unless stopped first; false when the client went away.
    static bool SendAll(int fd, const std::vector<std::uint8_t>& bytes, const std::atomic<bool>& stop) {
        std::size_t at = 0;
        while (at < bytes.size() && !stop) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10) != 1) continue;
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN) return false;
            if (n > 0) at += static_cast<std::size_t>(n);
        }
        return at == bytes.size();
    }
    static void WaitForStop(const std::atomic<bool>& stop) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    void Run() {
        while (!m_bStop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 10) != 1) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            m_serve(fd, m_bStop);
            ::close(fd);
            return;
        }
    }

    Serve m_serve;
    int m_listen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A Telnet server's side of the negotiation: binary both ways, the option, then every line
// setting confirmed.
const std::vector<std::uint8_t> kTelnetAgrees{255, 253, 0, 255, 251, 0, 255, 253, 44};
const std::vector<std::uint8_t> kTelnetConfirms{255, 250, 44,  101, 0,   0,   0xE1, 0,   255, 240, 255, 250, 44,
                                                102, 8,   255, 240, 255, 250, 44,   103, 1,   255, 240, 255, 250,
                                                44,  104, 1,   255, 240, 255, 250,  44,  105, 1,   255, 240};

// A raw server that sends far faster than any serial line while the link reads: the port holds
// at most 64 KiB, drops the oldest bytes and counts them, and the line's health shows the count.
TEST(NetworkFloodTest, ARawServerFloodingTheLinkCostsLineBytesNotMemory) {
    constexpr std::size_t kFlood = std::size_t(16) << 20; // bounded
    std::atomic<std::size_t> sent{0};
    CLoopbackServer server([&](int fd, const std::atomic<bool>& stop) {
        const std::vector<std::uint8_t> chunk(64 * 1024, 0x11);
        while (!stop && sent < kFlood && CLoopbackServer::SendAll(fd, chunk, stop)) sent += chunk.size();
        CLoopbackServer::WaitForStop(stop);
    });
    ParameterImage image{};
    image.Init();
    LinkState state;
    CKTVCommand link{image, state};
    CQtNetworkPort port;
    link.SetPort(&port);
    port.SetReadyReadHandler([&] { link.OnReceive(); });
    ASSERT_EQ(link.OpenPort(server.Name("tcp"), nullptr), 1);

    qsizetype most = 0;
    const bool flooded = WaitFor(
        [&] {
            most = std::max(most, port.HeldBytes());
            return port.OverflowBytes() >= 4 << 20;
        },
        60000);
    EXPECT_TRUE(flooded) << "sent " << sent << ", dropped " << port.OverflowBytes();
    EXPECT_LE(most, 64 * 1024);
    link.OnReceive();
    EXPECT_EQ(link.Discards().overflowBytes, port.OverflowBytes());
    const LineHealth health = MeasureLineHealth(link.RoundTrip(), link.Discards());
    EXPECT_GE(health.overflow, 4 << 20);
    g_bChinese = 0;
    EXPECT_NE(LineHealthText(health, true).find(" · overflow "), std::string::npos);
    link.ClosePort();
}

// A Telnet server that floods data in the middle of the negotiation: the port holds the newest
// 64 KiB when the negotiation completes, and counts the rest as dropped.
TEST(NetworkFloodTest, FloodDuringTheTelnetNegotiationIsBoundedToo) {
    constexpr std::size_t kFlood = std::size_t(4) << 20;
    CLoopbackServer server([&](int fd, const std::atomic<bool>& stop) {
        std::vector<std::uint8_t> flood(kFlood, 0x22);
        flood.back() = 0x33;
        if (CLoopbackServer::SendAll(fd, Cat({kTelnetAgrees, flood, kTelnetConfirms}), stop))
            CLoopbackServer::WaitForStop(stop);
    });
    CQtNetworkPort port;
    ASSERT_EQ(port.Open(server.Name("rfc2217")), PORT_OK) << port.OpenFailureReason();
    EXPECT_LE(port.HeldBytes(), 64 * 1024);
    EXPECT_GE(port.OverflowBytes(), static_cast<long long>(kFlood) - 64 * 1024);
    std::vector<std::uint8_t> held(128 * 1024);
    const int n = port.Read(held.data(), static_cast<int>(held.size()), 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(held[static_cast<std::size_t>(n) - 1], 0x33); // the newest bytes are kept
    EXPECT_EQ(port.OverflowBytes() + n, static_cast<long long>(kFlood));
    port.Close();
}

// A Telnet server that floods option requests and never reads the answers: the answers stop
// once 64 KiB of them wait, instead of filling the memory.
TEST(NetworkFloodTest, OptionRequestsFromAServerThatDoesNotReadAreAnsweredBoundedly) {
    std::vector<std::uint8_t> requests;
    for (int i = 0; i < 4 << 20; ++i) requests.insert(requests.end(), {255, 251, 99}); // WILL 99: refused
    CLoopbackServer server([&](int fd, const std::atomic<bool>& stop) {
        if (CLoopbackServer::SendAll(fd, Cat({kTelnetAgrees, requests, kTelnetConfirms}), stop))
            CLoopbackServer::WaitForStop(stop);
    });
    CQtNetworkPort port;
    ASSERT_EQ(port.Open(server.Name("rfc2217")), PORT_OK) << port.OpenFailureReason();
    EXPECT_LE(port.UnsentBytes(), 64 * 1024 + 16 * 1024);
    port.Close();
}

// Ctrl-C while the port opens ends the wait at once, in the connect (the server's queue is full,
// so the connection is never accepted) and in a negotiation the server never answers. Each runs
// in a process of its own: a caught stop signal stays caught.
void OpenAndStop(const std::string& name) {
    CStopSignals::Install();
    std::thread interrupt([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(::getpid(), SIGINT);
    });
    CQtNetworkPort port;
    const int code = port.Open(name);
    interrupt.join();
    std::fprintf(stderr, "open: %d %s\n", code, port.OpenFailureReason().c_str());
    std::_Exit(code == PORT_OK ? 1 : 0);
}

TEST(NetworkStopTest, CtrlCEndsTheConnectAndTheNegotiationAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_bChinese = 0;
    {
        CLoopbackServer full(nullptr, 0);
        // Fill the queue of connections waiting to be accepted: the next one is never answered.
        std::vector<int> fillers;
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<quint16>(std::stoi(full.Where().substr(10))));
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EXIT(OpenAndStop(full.Name("tcp")), testing::ExitedWithCode(0),
                    "open: [0-9]+ 127.0.0.1:[0-9]+: stopped");
        for (int fd : fillers) ::close(fd);
    }
    {
        CLoopbackServer silent([](int, const std::atomic<bool>& stop) { CLoopbackServer::WaitForStop(stop); });
        EXPECT_EXIT(OpenAndStop(silent.Name("rfc2217")), testing::ExitedWithCode(0),
                    "open: [0-9]+ 127.0.0.1:[0-9]+: stopped");
    }
}

// The server goes away while the editor is linked: the message names that cause, in the user's
// language, instead of saying that no processor answers.
TEST(NetworkLinkLostTest, AServerThatClosesTheConnectionIsNamedInTheMessage) {
    for (const int chinese : {0, 1}) {
        g_bChinese = chinese;
        CLoopbackServer server([](int fd, const std::atomic<bool>& stop) {
            // The first request arrives: the link is up. Then the server goes.
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10) == 1) break;
            }
        });
        CRecordingNotifier notifier;
        EditorSession session;
        session.Link().portName = server.Name("tcp");
        CLinkController controller{session.Data(), session.View()};
        CQtLinkDriver driver{controller};
        ASSERT_TRUE(driver.BeginConnect()) << chinese;
        EXPECT_TRUE(driver.RunUntil([&] { return driver.LinkWasLost(); }, 20000)) << chinese;
        const std::string expected = chinese
                                         ? "连接已中断：服务器 " + server.Where() + " 关闭了连接"
                                         : "The link was lost: the server " + server.Where() + " closed the connection";
        EXPECT_EQ(notifier.messages, std::vector<std::string>{expected});
        EXPECT_FALSE(controller.IsConnected());
    }
    g_bChinese = 1;
}

} // namespace
