// A TCP proxy on the loopback address that holds every chunk it forwards for a fixed time, in
// both directions and in order: a distant serial device server for the tests and benchmarks
// that run one on this machine.
//
//   ktv_delay_proxy --to HOST:PORT --delay MS
//
// Prints the port it listens on (127.0.0.1, chosen by the system) on its first line, then serves
// one connection after another until it is stopped. A side that closes is closed on the other
// side once what it sent before has been delivered, and the connection ends.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes; // empty: the sender closed
};

// One direction of one connection: a reader stamps each chunk, a writer delivers it when due.
class CPipe {
public:
    CPipe(int from, int to, std::chrono::milliseconds delay) : m_from(from), m_to(to), m_delay(delay) {}
    void Run() {
        std::thread writer([this] { Write(); });
        Read();
        writer.join();
    }

private:
    void Read() {
        std::vector<char> buf(4096);
        for (;;) {
            const ssize_t n = ::recv(m_from, buf.data(), buf.size(), 0);
            Chunk c{Clock::now() + m_delay, {}};
            if (n > 0) c.bytes.assign(buf.begin(), buf.begin() + n);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_chunks.push_back(std::move(c));
            }
            m_ready.notify_one();
            if (n <= 0) return;
        }
    }
    void Write() {
        for (;;) {
            Chunk c;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_chunks.empty(); });
                c = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            std::this_thread::sleep_until(c.due);
            if (c.bytes.empty()) {
                // A client that closes is gone for good (a device server frees its port only
                // then): close both sides, dropping what is still on its way back.
                ::shutdown(m_to, SHUT_RDWR);
                ::shutdown(m_from, SHUT_RDWR);
                return;
            }
            std::size_t done = 0;
            while (done < c.bytes.size()) {
                const ssize_t w = ::send(m_to, c.bytes.data() + done, c.bytes.size() - done, MSG_NOSIGNAL);
                if (w <= 0) {
                    // The receiving side is gone: stop reading as well.
                    ::shutdown(m_from, SHUT_RDWR);
                    ::shutdown(m_to, SHUT_RDWR);
                    return;
                }
                done += static_cast<std::size_t>(w);
            }
        }
    }

    int m_from, m_to;
    std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Chunk> m_chunks;
};

void NoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int ConnectTo(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

void Serve(int client, std::string host, std::string port, std::chrono::milliseconds delay) {
    const int server = ConnectTo(host, port);
    if (server < 0) {
        ::close(client);
        return;
    }
    NoDelay(client);
    NoDelay(server);
    CPipe up(client, server, delay), down(server, client, delay);
    std::thread t([&] { up.Run(); });
    down.Run();
    t.join();
    ::close(client);
    ::close(server);
}

} // namespace

int main(int argc, char** argv) {
    std::string to;
    int delayMs = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--to")) to = argv[i + 1];
        else if (!std::strcmp(argv[i], "--delay")) delayMs = std::atoi(argv[i + 1]);
    }
    const std::size_t colon = to.rfind(':');
    if (colon == std::string::npos || delayMs < 0) {
        std::fprintf(stderr, "usage: ktv_delay_proxy --to HOST:PORT --delay MS\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("ktv_delay_proxy");
        return 1;
    }
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    const std::string host = to.substr(0, colon), port = to.substr(colon + 1);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        std::thread(Serve, client, host, port, std::chrono::milliseconds(delayMs)).detach();
    }
}
