#include "serial/QtNetworkPort.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#ifndef Q_OS_WIN
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "core/model/Language.h"
#include "serial/QtSerialPort.h"
#include "serial/StopSignals.h"

namespace {
constexpr char RAW_SCHEME[] = "tcp://";
constexpr char RFC2217_SCHEME[] = "rfc2217://";
// A server that turns a new client away while it releases the device for the last one.
constexpr qint64 BUSY_WATCH_MS = 30; // beyond two connect times
constexpr qint64 BUSY_RETRY_MS = 3000;
constexpr unsigned long BUSY_PAUSE_MS = 100;
// The socket's own read buffer; the rest of the held bytes wait in m_in.
constexpr qsizetype SOCKET_BUFFER_BYTES = 16 * 1024;
constexpr qsizetype MAX_QUEUED_BYTES = CQtNetworkPort::MAX_HELD_BYTES - SOCKET_BUFFER_BYTES;

bool Stopped() { return CStopSignals::Caught() != 0; }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString Text(const char* zh, const char* en) { return QString::fromUtf8(Tr(zh, en)); }

bool StartsWith(const std::string& name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
    return true;
}
// What ended an attempt to connect.
enum class EConnect { Connected, Refused, NoHost, TimedOut, Stopped, TurnedAway, Failed };

#ifndef Q_OS_WIN
// A non-blocking connect to one address, waited for in short slices: Qt's own wait cannot be cut
// short by a stop signal and forgets the attempt when it is given a shorter time. Returns the
// connected descriptor, or -1 with `error` set (ETIMEDOUT past the limit, EINTR on a stop).
int ConnectDescriptor(const QHostAddress& address, quint16 port, const QElapsedTimer& clock, int* error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, ip.c, sizeof ip.c);
        if (const QString scope = address.scopeId(); !scope.isEmpty()) {
            bool number = false;
            const unsigned id = scope.toUInt(&number);
            a->sin6_scope_id = number ? id : ::if_nametoindex(scope.toLatin1().constData());
        }
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *a;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0) return fd;
    *error = errno;
    while (*error == EINPROGRESS) {
        if (Stopped()) *error = EINTR;
        else if (clock.elapsed() >= CQtNetworkPort::CONNECT_WAIT_MS) *error = ETIMEDOUT;
        if (*error != EINPROGRESS) break;
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, CQtNetworkPort::WaitSliceMs(CQtNetworkPort::CONNECT_WAIT_MS, clock.elapsed()));
        if (n < 0 && errno != EINTR) *error = errno;
        if (n <= 0) continue;
        int result = 0;
        socklen_t size = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
        if (result == 0) return fd;
        *error = result;
    }
    ::close(fd);
    return -1;
}
#endif

// Connects the socket to the address within CONNECT_WAIT_MS of `clock`; `why` gets the system's
// words for a failure of no other kind.
EConnect ConnectSocket(QTcpSocket& socket, const CQtNetworkPort::Address& address, const QElapsedTimer& clock,
                       QString* why) {
#ifdef Q_OS_WIN
    // Here Ctrl-C only ends the program after this wait: Qt's wait cannot be cut short.
    socket.connectToHost(address.host, address.port);
    if (socket.waitForConnected(
            static_cast<int>(std::max<qint64>(1, CQtNetworkPort::CONNECT_WAIT_MS - clock.elapsed()))))
        return EConnect::Connected;
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError: return EConnect::Refused;
    case QAbstractSocket::HostNotFoundError: return EConnect::NoHost;
    case QAbstractSocket::SocketTimeoutError: return EConnect::TimedOut;
    default: *why = socket.errorString(); return EConnect::Failed;
    }
#else
    QHostAddress literal;
    const QList<QHostAddress> addresses =
        literal.setAddress(address.host) ? QList<QHostAddress>{literal} : QHostInfo::fromName(address.host).addresses();
    if (addresses.isEmpty()) return EConnect::NoHost;
    EConnect result = EConnect::Failed;
    for (const QHostAddress& to : addresses) {
        int error = 0;
        const int fd = ConnectDescriptor(to, address.port, clock, &error);
        if (fd >= 0) {
            if (socket.setSocketDescriptor(fd)) return EConnect::Connected;
            ::close(fd);
            *why = socket.errorString();
            return EConnect::Failed;
        }
        if (error == EINTR) return EConnect::Stopped;
        if (error == ETIMEDOUT && clock.elapsed() >= CQtNetworkPort::CONNECT_WAIT_MS) return EConnect::TimedOut;
        // The next address of the host may answer (IPv6 first, then IPv4, say).
        if (error == ECONNREFUSED) result = EConnect::Refused;
        else if (result != EConnect::Refused) *why = QString::fromLocal8Bit(std::strerror(error));
    }
    return result;
#endif
}
} // namespace

int CQtNetworkPort::WaitSliceMs(qint64 limitMs, qint64 elapsedMs) {
    return static_cast<int>(std::clamp<qint64>(limitMs - elapsedMs, 1, STOP_CHECK_MS));
}

bool CQtNetworkPort::IsNetworkName(const std::string& name) {
    return StartsWith(name, RAW_SCHEME) || StartsWith(name, RFC2217_SCHEME);
}

bool CQtNetworkPort::ParseName(const std::string& name, Address* address) {
    Address a;
    std::string rest;
    if (StartsWith(name, RAW_SCHEME)) {
        a.kind = EKind::Raw;
        rest = name.substr(std::strlen(RAW_SCHEME));
    } else if (StartsWith(name, RFC2217_SCHEME)) {
        a.kind = EKind::Rfc2217;
        rest = name.substr(std::strlen(RFC2217_SCHEME));
    } else {
        return false;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host, port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos) return false;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string::npos) return false; // IPv6 needs its brackets
    }
    if (host.empty() || port.empty() || port.size() > 5) return false;
    if (host.find_first_of(" /\t@") != std::string::npos) return false;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    a.host = QString::fromStdString(host);
    a.port = static_cast<quint16>(value);
    *address = a;
    return true;
}

CQtNetworkPort::CQtNetworkPort(QObject* parent) : QObject(parent) {
    // Unbounded by default: a flooding server would fill the memory.
    m_socket.setReadBufferSize(SOCKET_BUFFER_BYTES);
    connect(&m_socket, &QTcpSocket::readyRead, this, &CQtNetworkPort::OnReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &CQtNetworkPort::OnGone);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::SocketTimeoutError) OnGone();
    });
}

CQtNetworkPort::~CQtNetworkPort() {
    // No callback may reach an owner that is being torn down with us.
    disconnect(&m_socket, nullptr, this, nullptr);
    m_socket.abort();
}

int CQtNetworkPort::OpenFailed(int code, std::string reason) {
    m_openFailure = std::move(reason);
    qCWarning(lcSerial) << "cannot open" << m_name << ":" << QString::fromStdString(m_openFailure);
    m_socket.abort();
    m_telnet.reset();
    m_in.clear();
    return code;
}

int CQtNetworkPort::Open(const std::string& name) {
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        if (!m_bFailed) return PORT_ERROR_ALREADY_INITIALIZED;
        m_socket.abort(); // failed, its close still queued: take the socket back now
    }
    m_openFailure.clear();
    m_failure.clear();
    m_nOverflow = 0;
    m_bActive = false;
    m_bFailed = false;
    ++m_nSession;
    m_in.clear();
    m_telnet.reset();
    m_name = QString::fromStdString(name);

    if (!ParseName(name, &m_address))
        return OpenFailed(PORT_ERROR_FILE_NOT_FOUND,
                          Utf8(Text("%1：网络地址应写作 tcp://主机:端口 或 rfc2217://主机:端口",
                                    "%1: write a network address as tcp://HOST:PORT or rfc2217://HOST:PORT")
                                   .arg(m_name)));
    const QString where = QStringLiteral("%1:%2").arg(m_address.host).arg(m_address.port);
    m_where = where;
    const std::string stoppedText = Utf8(Text("%1：已停止", "%1: stopped").arg(where));

    // A bounded wait: the window stays still for at most these few seconds, and a stop signal
    // ends it at once. A server still releasing the device for the previous client (a command
    // run right after another, such as the read-back of a verified restore) takes the
    // connection and closes it again at once: watch for that for about two connect times, then
    // connect again, for a little while.
    QElapsedTimer turnedAway;
    turnedAway.start();
    EConnect connected = EConnect::Failed;
    QString why;
    for (;;) {
        QElapsedTimer connectTime;
        connectTime.start();
        connected = ConnectSocket(m_socket, m_address, connectTime, &why);
        if (connected != EConnect::Connected) break;
        const qint64 watchMs = 2 * connectTime.elapsed() + BUSY_WATCH_MS;
        QElapsedTimer watch;
        watch.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && watch.elapsed() < watchMs && !Stopped())
            m_socket.waitForReadyRead(WaitSliceMs(watchMs, watch.elapsed()));
        if (Stopped()) connected = EConnect::Stopped;
        else if (m_socket.state() != QAbstractSocket::ConnectedState) connected = EConnect::TurnedAway;
        if (connected != EConnect::TurnedAway || turnedAway.elapsed() > BUSY_RETRY_MS) break;
        qCDebug(lcSerial) << m_name << "turned the connection away; connecting again";
        m_socket.abort();
        QThread::msleep(BUSY_PAUSE_MS);
    }
    switch (connected) {
    case EConnect::Connected: break;
    case EConnect::Refused:
        return OpenFailed(PORT_ERROR_ACCESS_DENIED,
                          Utf8(Text("%1 拒绝连接：该端口上没有串口服务器在监听",
                                    "%1 refused the connection: no serial server listens on that port")
                                   .arg(where)));
    case EConnect::TurnedAway:
        return OpenFailed(PORT_ERROR_ACCESS_DENIED,
                          Utf8(Text("%1 一直立即关闭连接（服务器可能正被另一个客户端使用）",
                                    "%1 kept closing the connection at once (the server may be busy with "
                                    "another client)")
                                   .arg(where)));
    case EConnect::NoHost:
        return OpenFailed(PORT_ERROR_FILE_NOT_FOUND,
                          Utf8(Text("找不到主机 %1", "No such host: %1").arg(m_address.host)));
    case EConnect::TimedOut:
        return OpenFailed(PORT_ERROR_TIMEOUT,
                          Utf8(Text("%1 在 %2 秒内没有接受连接", "%1 did not accept the connection within %2 s")
                                   .arg(where)
                                   .arg(CONNECT_WAIT_MS / 1000)));
    case EConnect::Stopped: return OpenFailed(PORT_ERROR_TIMEOUT, stoppedText);
    case EConnect::Failed:
        return OpenFailed(PORT_ERROR_FILE_NOT_FOUND, Utf8(Text("%1 不能连接：%2", "%1: %2").arg(where, why)));
    }
    // Frames are small and each waits for its answer: no coalescing delay.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);

    if (m_address.kind == EKind::Rfc2217) {
        m_telnet = std::make_unique<CTelnetComPort>();
        const std::vector<std::uint8_t> start = m_telnet->Start();
        m_socket.write(reinterpret_cast<const char*>(start.data()), static_cast<qint64>(start.size()));
        QElapsedTimer timer;
        timer.start();
        while (m_telnet->State() == CTelnetComPort::EState::Negotiating && timer.elapsed() < NEGOTIATE_WAIT_MS) {
            if (Stopped()) return OpenFailed(PORT_ERROR_TIMEOUT, stoppedText);
            if (m_socket.bytesAvailable() == 0 &&
                !m_socket.waitForReadyRead(WaitSliceMs(NEGOTIATE_WAIT_MS, timer.elapsed())) &&
                m_socket.state() != QAbstractSocket::ConnectedState)
                return OpenFailed(PORT_ERROR_INVALID_HANDLE,
                                  Utf8(Text("%1 在 RFC 2217 协商中关闭了连接（服务器可能正被另一个客户端使用）",
                                            "%1 closed the connection during the RFC 2217 negotiation (the server "
                                            "may be busy with another client)")
                                           .arg(where)));
            Pump();
        }
        if (m_telnet->State() == CTelnetComPort::EState::Failed)
            return OpenFailed(PORT_ERROR_ACCESS_DENIED,
                              Utf8(QStringLiteral("%1: ").arg(where)) + m_telnet->FailureText());
        if (m_telnet->State() != CTelnetComPort::EState::Ready)
            return OpenFailed(PORT_ERROR_TIMEOUT,
                              Utf8(Text("%1 没有完成 RFC 2217 协商（缺少：%2）；如果它是原始 TCP 端口，请用 tcp://",
                                        "%1 did not complete the RFC 2217 negotiation (missing: %2); if it is a raw "
                                        "TCP port, use tcp://")
                                       .arg(where, QString::fromStdString(m_telnet->Missing()))));
    }

    m_bActive = true;
    RearmFatalError();
    qCDebug(lcSerial) << "connected to" << m_name;
    // Bytes that came with the negotiation are announced like any later ones.
    if (!m_in.isEmpty()) {
        const unsigned session = m_nSession;
        QMetaObject::invokeMethod(
            this,
            [this, session] {
                if (session == m_nSession && IsOpen() && !m_in.isEmpty()) NotifyReadyRead();
            },
            Qt::QueuedConnection);
    }
    return PORT_OK;
}

void CQtNetworkPort::Close() {
    m_bActive = false;
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        // Whatever the link wrote last still goes out before the connection ends.
        m_socket.flush();
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState) m_socket.abort();
        qCDebug(lcSerial) << "disconnected from" << m_name;
    }
    m_in.clear();
    m_telnet.reset();
}

bool CQtNetworkPort::IsOpen() const { return m_bActive && m_socket.state() == QAbstractSocket::ConnectedState; }

int CQtNetworkPort::Write(const std::uint8_t* data, int len, int /*timeoutMs*/) {
    if (!IsOpen()) return PORT_ERROR_INVALID_HANDLE;
    if (len <= 0) return PORT_OK;
    qint64 written = 0;
    qint64 want = len;
    if (m_telnet) {
        std::vector<std::uint8_t> wire;
        CTelnetComPort::Escape(data, static_cast<std::size_t>(len), wire);
        want = static_cast<qint64>(wire.size());
        written = m_socket.write(reinterpret_cast<const char*>(wire.data()), want);
    } else {
        written = m_socket.write(reinterpret_cast<const char*>(data), len);
    }
    if (written != want) {
        qCWarning(lcSerial) << "write took" << written << "of" << want << "bytes";
        return PORT_ERROR_INVALID_HANDLE;
    }
    // Out now instead of at the next turn of the event loop: the answer's time-out counts from here.
    m_socket.flush();
    return PORT_OK;
}

void CQtNetworkPort::Hold(const char* bytes, qsizetype count) {
    if (count <= 0) return;
    if (count >= MAX_QUEUED_BYTES) {
        m_nOverflow += m_in.size() + (count - MAX_QUEUED_BYTES);
        m_in = QByteArray(bytes + (count - MAX_QUEUED_BYTES), MAX_QUEUED_BYTES);
        return;
    }
    if (const qsizetype excess = m_in.size() + count - MAX_QUEUED_BYTES; excess > 0) {
        m_in.remove(0, excess);
        m_nOverflow += excess;
    }
    m_in.append(bytes, count);
}

void CQtNetworkPort::Pump() {
    const QByteArray chunk = m_socket.readAll();
    if (chunk.isEmpty()) return;
    if (!m_telnet) {
        Hold(chunk.constData(), chunk.size());
        return;
    }
    std::vector<std::uint8_t> data, reply;
    m_telnet->Feed(reinterpret_cast<const std::uint8_t*>(chunk.constData()), static_cast<std::size_t>(chunk.size()),
                   data, reply);
    Hold(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    // A server that floods requests without reading the answers gets no more of them.
    if (!reply.empty() && m_socket.bytesToWrite() < MAX_HELD_BYTES) {
        m_socket.write(reinterpret_cast<const char*>(reply.data()), static_cast<qint64>(reply.size()));
        m_socket.flush();
    }
}

int CQtNetworkPort::Read(std::uint8_t* buf, int max, int /*timeoutMs*/) {
    if (!IsOpen() || max <= 0) return 0;
    Pump();
    if (m_telnet && m_telnet->State() == CTelnetComPort::EState::Failed) FailOnce(TelnetFailure());
    const int n = static_cast<int>(std::min<qsizetype>(max, m_in.size()));
    if (n <= 0) return 0;
    std::memcpy(buf, m_in.constData(), static_cast<std::size_t>(n));
    m_in.remove(0, n);
    return n;
}

void CQtNetworkPort::Purge() {
    if (!IsOpen()) return;
    Pump(); // Telnet commands among the dropped bytes still count
    m_in.clear();
}

void CQtNetworkPort::OnReadyRead() {
    if (!IsOpen()) return; // during Open's negotiation the loop there reads
    Pump();
    if (m_telnet && m_telnet->State() == CTelnetComPort::EState::Failed) {
        // The server changed the line under us: nothing that comes now can be trusted.
        qCWarning(lcSerial) << m_name << ":" << QString::fromStdString(m_telnet->FailureText());
        FailOnce(TelnetFailure());
        return;
    }
    if (!m_in.isEmpty()) NotifyReadyRead();
}

void CQtNetworkPort::OnGone() {
    if (!m_bActive || m_bFailed) return;
    qCWarning(lcSerial) << "connection lost:" << m_name << m_socket.errorString();
    if (m_socket.error() == QAbstractSocket::RemoteHostClosedError)
        FailOnce(Utf8(Text("服务器 %1 关闭了连接", "the server %1 closed the connection").arg(m_where)));
    else
        FailOnce(Utf8(Text("与服务器 %1 的连接中断：%2", "the connection to the server %1 broke: %2")
                          .arg(m_where, m_socket.errorString())));
}

std::string CQtNetworkPort::TelnetFailure() const {
    return Utf8(QStringLiteral("%1: ").arg(m_where)) + m_telnet->FailureText();
}

void CQtNetworkPort::FailOnce(std::string reason) {
    if (m_bFailed) return;
    m_failure = std::move(reason);
    m_bFailed = true;
    m_bActive = false;
    // Aborting inside the socket's own signal would pull it out from under the code that emitted
    // it; close at the next turn of the event loop and tell the owner after that.
    const unsigned session = m_nSession;
    QMetaObject::invokeMethod(
        this,
        [this, session] {
            if (session != m_nSession || !m_bFailed) return;
            m_socket.abort();
            m_in.clear();
            ReportFatalError(PORT_ERROR_INVALID_HANDLE);
        },
        Qt::QueuedConnection);
}
