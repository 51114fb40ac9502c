// What the link relies on from a port, checked against every port it can be given: the in-memory
// port, the built-in simulator's port, the QSerialPort adapter on a pseudo-terminal and the
// network port (raw and Telnet COM-PORT-OPTION) against a server on the loopback address. Each
// kind comes with its other end, which the tests use to send bytes and to see what was written.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/device/SimPort.h"
#include "core/link/FrameBuilder.h"
#include "core/link/MemoryPort.h"
#include "core/link/TelnetComPort.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"
#include "serial/QtLinkPort.h"
#include "serial/QtSerialPort.h"
#include "support/WaitFor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// How long to wait for something that must not come.
constexpr int kQuietMs = 200;

class MemoryEnd {
public:
    MemoryEnd() {
        m_port.SetPeer([this](const std::uint8_t* data, int len) { m_got.insert(m_got.end(), data, data + len); });
    }
    CPortBase& Port() { return m_port; }
    std::string Name() const { return "mem"; }
    int OpenMissing() {
        m_port.SetOpenError(PORT_ERROR_FILE_NOT_FOUND);
        const int code = m_port.Open("missing");
        m_port.SetOpenError(PORT_OK);
        return code;
    }
    Bytes Probe() const { return {0x5A, 0x00, 0xFF, 0x10, 0x0D, 0x0A}; }
    bool Got(const Bytes& probe) { return m_got == probe; }
    void Send(const Bytes& bytes) { m_port.Inject(bytes); }
    void Cut() { m_port.Fail(PORT_ERROR_INVALID_HANDLE); }
    void Renew() {}

private:
    CMemoryPort m_port;
    Bytes m_got;
};

// The simulated processor is the other end: it takes frames and answers them.
class SimEnd {
public:
    SimEnd() { m_image.Init(); }
    CPortBase& Port() { return m_port; }
    std::string Name() const { return SIM_PORT_NAME; }
    int OpenMissing() {
        m_port.SetOpenError(PORT_ERROR_FILE_NOT_FOUND);
        const int code = m_port.Open("missing");
        m_port.SetOpenError(PORT_OK);
        return code;
    }
    Bytes Probe() const { return CFrameBuilder(m_image, m_link).SystemRead(ESystemItem::Meters, 0, 1)->data; }
    bool Got(const Bytes&) { return m_port.Sim().FramesAccepted() == 1; }
    void Send(const Bytes& bytes) { m_port.Inject(bytes); }
    void Cut() { m_port.Fail(PORT_ERROR_INVALID_HANDLE); }
    void Renew() {}

private:
    ParameterImage m_image{}; // what the probe is built from, addressed to processor 1
    LinkState m_link;
    CSimPort m_port;
};

// The master side of a pseudo-terminal is the other end; the adapter opens the slave by its path.
class SerialEnd {
public:
    SerialEnd() { Renew(); }
    ~SerialEnd() {
        m_port.Close();
        CloseMaster();
    }
    CPortBase& Port() { return m_port; }
    std::string Name() const { return m_path; }
    int OpenMissing() { return m_port.Open("/dev/ttyKTV-none"); }
    Bytes Probe() const { return {0x5A, 0x00, 0xFF, 0x10, 0x0D, 0x0A}; }
    bool Got(const Bytes& probe) {
        return WaitFor([&] {
                   std::uint8_t buf[256];
                   pollfd p{m_master, POLLIN, 0};
                   while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
                       const ssize_t n = ::read(m_master, buf, sizeof buf);
                       if (n <= 0) break;
                       m_got.insert(m_got.end(), buf, buf + n);
                   }
                   return m_got.size() >= probe.size();
               }) &&
               m_got == probe;
    }
    void Send(const Bytes& bytes) { ASSERT_EQ(::write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void Cut() { CloseMaster(); }
    void Renew() {
        CloseMaster();
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        m_path = ::ptsname(m_master);
        m_got.clear();
    }

private:
    void CloseMaster() {
        if (m_master >= 0) ::close(m_master);
        m_master = -1;
    }
    CQtSerialPort m_port;
    int m_master = -1;
    std::string m_path;
    Bytes m_got;
};

// A serial device server on the loopback address is the other end, reached through the port the
// editor uses; with Telnet it agrees to everything at once, as a server in front of a
// pseudo-terminal does. It runs on a thread of its own: the port's Open waits for the greeting
// without turning the event loop.
template <bool Telnet>
class NetworkEnd {
public:
    NetworkEnd() { Renew(); }
    ~NetworkEnd() {
        m_port.Close();
        Stop();
    }
    CPortBase& Port() { return m_port; }
    std::string Name() const {
        return std::string(Telnet ? "rfc2217" : "tcp") + "://127.0.0.1:" + std::to_string(m_nPort);
    }
    // A port nobody listens on: one that was just free.
    int OpenMissing() {
        const int fd = Listen();
        const int free = PortOf(fd);
        ::close(fd);
        return m_port.Open("tcp://127.0.0.1:" + std::to_string(free));
    }
    Bytes Probe() const { return {0x5A, 0x00, 0xFF, 0x10, 0x0D, 0x0A, 0xFF, 0xFF}; }
    bool Got(const Bytes& probe) {
        return WaitFor([&] { return Received().size() >= probe.size(); }) && Received() == probe;
    }
    void Send(const Bytes& bytes) {
        ASSERT_TRUE(WaitFor([&] { return m_client.load() >= 0; }));
        Bytes wire;
        if (Telnet) CTelnetComPort::Escape(bytes.data(), bytes.size(), wire);
        else wire = bytes;
        ASSERT_EQ(::send(m_client, wire.data(), wire.size(), MSG_NOSIGNAL), ssize_t(wire.size()));
    }
    void Cut() {
        ASSERT_TRUE(WaitFor([&] { return m_client.load() >= 0; }));
        ::shutdown(m_client, SHUT_RDWR);
    }
    void Renew() {
        Stop();
        m_listen = Listen();
        m_nPort = PortOf(m_listen);
        m_bStop = false;
        m_thread = std::thread([this] { Serve(); });
    }

private:
    static int Listen() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        return fd;
    }
    static int PortOf(int fd) {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }
    Bytes Received() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got;
    }
    // Accepts one connection at a time, greets it and collects the line's bytes it sends.
    void Serve() {
        while (!m_bStop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 10) != 1) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            CTelnetComPort decoder;
            decoder.Start();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_got.clear();
            }
            if (Telnet) {
                using T = CTelnetComPort;
                Bytes greeting{T::IAC,        T::DO,  T::OPT_BINARY, T::IAC,         T::WILL,
                               T::OPT_BINARY, T::IAC, T::DO,         T::OPT_COM_PORT};
                const Bytes answers[] = {{101, 0x00, 0x00, 0xE1, 0x00}, {102, 8}, {103, 1}, {104, 1}, {105, 1}};
                for (const Bytes& a : answers) {
                    greeting.insert(greeting.end(), {T::IAC, T::SB, T::OPT_COM_PORT});
                    greeting.insert(greeting.end(), a.begin(), a.end());
                    greeting.insert(greeting.end(), {T::IAC, T::SE});
                }
                ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            }
            m_client = fd;
            std::uint8_t buf[512];
            while (!m_bStop) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 10) != 1) continue;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(m_mutex);
                // The client's own negotiation read by a Telnet decoder leaves the line's bytes.
                Bytes replies;
                if (Telnet) decoder.Feed(buf, static_cast<std::size_t>(n), m_got, replies);
                else m_got.insert(m_got.end(), buf, buf + n);
            }
            m_client = -1;
            ::close(fd);
        }
    }
    void Stop() {
        m_bStop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
    }

    CQtLinkPort m_port;
    int m_listen = -1;
    int m_nPort = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    Bytes m_got; // under m_mutex
};
using RawNetworkEnd = NetworkEnd<false>;
using Rfc2217End = NetworkEnd<true>;

template <typename End>
class PortContractTest : public testing::Test {
protected:
    void SetUp() override {
        Port().SetReadyReadHandler([this] { ++readyReads; });
        Port().SetFatalErrorHandler([this](int code) { fatalCodes.push_back(code); });
    }
    CPortBase& Port() { return end.Port(); }
    void Open() { ASSERT_EQ(Port().Open(end.Name()), PORT_OK); }
    int Write(const Bytes& bytes) { return Port().Write(bytes.data(), static_cast<int>(bytes.size()), 100); }
    // Reads until `count` bytes came, `chunk` at a time at the most.
    Bytes ReadCount(std::size_t count, int chunk = 64, int ms = 5000) {
        Bytes in;
        WaitFor(
            [&] {
                std::uint8_t buf[64];
                for (int n; (n = Port().Read(buf, chunk, 0)) > 0;) {
                    EXPECT_LE(n, chunk);
                    in.insert(in.end(), buf, buf + n);
                }
                return in.size() >= count;
            },
            ms);
        return in;
    }

    End end;
    int readyReads = 0;
    std::vector<int> fatalCodes;
};

using PortKinds = testing::Types<MemoryEnd, SimEnd, SerialEnd, RawNetworkEnd, Rfc2217End>;
class PortKindNames {
public:
    template <typename T>
    static std::string GetName(int) {
        if constexpr (std::is_same_v<T, MemoryEnd>) return "Memory";
        else if constexpr (std::is_same_v<T, SimEnd>) return "Simulator";
        else if constexpr (std::is_same_v<T, SerialEnd>) return "SerialPty";
        else if constexpr (std::is_same_v<T, RawNetworkEnd>) return "Tcp";
        else return "Rfc2217";
    }
};
TYPED_TEST_SUITE(PortContractTest, PortKinds, PortKindNames);

TYPED_TEST(PortContractTest, OpensClosesAndRefusesASecondOpen) {
    CPortBase& port = this->Port();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(this->end.OpenMissing(), PORT_OK);
    EXPECT_FALSE(port.IsOpen());

    this->Open();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Open(this->end.Name()), PORT_ERROR_ALREADY_INITIALIZED);
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close(); // a second close is harmless
    EXPECT_FALSE(port.IsOpen());
    this->Open(); // and the port opens again
    EXPECT_TRUE(port.IsOpen());
}

TYPED_TEST(PortContractTest, AClosedPortNeitherWritesNorReads) {
    const Bytes probe = this->end.Probe();
    std::uint8_t buf[16];
    EXPECT_NE(this->Write(probe), PORT_OK);
    EXPECT_EQ(this->Port().Read(buf, sizeof buf, 0), 0);
    this->Open();
    this->Port().Close();
    EXPECT_NE(this->Write(probe), PORT_OK);
    EXPECT_EQ(this->Port().Read(buf, sizeof buf, 0), 0);
}

TYPED_TEST(PortContractTest, WrittenBytesReachTheOtherEnd) {
    this->Open();
    const Bytes probe = this->end.Probe();
    EXPECT_EQ(this->Write(probe), PORT_OK);
    EXPECT_EQ(this->Write({}), PORT_OK); // nothing to write is no error
    EXPECT_TRUE(this->end.Got(probe));
}

TYPED_TEST(PortContractTest, ArrivingBytesAreAnnouncedAndReadInOrderWithoutWaiting) {
    this->Open();
    std::uint8_t buf[16];
    EXPECT_EQ(this->Port().Read(buf, sizeof buf, 1000), 0); // nothing there: no wait, no bytes

    Bytes sent;
    for (int i = 0; i < 40; ++i) sent.push_back(static_cast<std::uint8_t>(i * 7));
    this->end.Send(sent);
    EXPECT_EQ(this->ReadCount(sent.size(), 16), sent); // at most `max` at a time
    EXPECT_GE(this->readyReads, 1);
    EXPECT_EQ(this->Port().Read(buf, sizeof buf, 0), 0);
    EXPECT_EQ(this->Port().Read(buf, 0, 0), 0);
}

TYPED_TEST(PortContractTest, PurgeDropsWhatWasWaiting) {
    this->Open();
    this->end.Send({1, 2, 3, 4});
    ASSERT_TRUE(WaitFor([&] { return this->readyReads > 0; }));
    this->Port().Purge();
    EXPECT_TRUE(this->ReadCount(1, 64, kQuietMs).empty());
    this->end.Send({5, 6});
    EXPECT_EQ(this->ReadCount(2), (Bytes{5, 6}));
}

TYPED_TEST(PortContractTest, LosingTheOtherEndIsReportedOnceAndClosesThePort) {
    this->Open();
    this->end.Cut();
    ASSERT_TRUE(WaitFor([&] { return !this->fatalCodes.empty(); }));
    WaitFor([] { return false; }, kQuietMs); // a storm of errors would arrive meanwhile
    EXPECT_EQ(this->fatalCodes.size(), 1u);
    EXPECT_FALSE(this->Port().IsOpen());
    EXPECT_NE(this->Write(this->end.Probe()), PORT_OK);

    // The next successful open re-arms the report.
    this->end.Renew();
    this->Open();
    this->end.Cut();
    EXPECT_TRUE(WaitFor([&] { return this->fatalCodes.size() == 2; }));
}

} // namespace
