#include "serial/QtNetworkPort.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/model/Language.h"
#include "serial/QtSerialPort.h"

namespace {
constexpr char RAW_SCHEME[] = "tcp://";
constexpr char RFC2217_SCHEME[] = "rfc2217://";
// A server that turns a new client away while it releases the device for the last one.
constexpr qint64 BUSY_WATCH_MS = 30; // beyond two connect times
constexpr qint64 BUSY_RETRY_MS = 3000;
constexpr unsigned long BUSY_PAUSE_MS = 100;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString Text(const char* zh, const char* en) { return QString::fromUtf8(Tr(zh, en)); }

bool StartsWith(const std::string& name, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
    return true;
}
} // namespace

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

    // A bounded wait: the window stays still for at most these few seconds. A server still
    // releasing the device for the previous client (a command run right after another, such as
    // the read-back of a verified restore) takes the connection and closes it again at once:
    // watch for that for about two connect times, then connect again, for a little while.
    QElapsedTimer turnedAway;
    turnedAway.start();
    for (;;) {
        QElapsedTimer connectTime;
        connectTime.start();
        m_socket.connectToHost(m_address.host, m_address.port);
        if (!m_socket.waitForConnected(CONNECT_WAIT_MS)) break;
        const qint64 watchMs = 2 * connectTime.elapsed() + BUSY_WATCH_MS;
        QElapsedTimer watch;
        watch.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && watch.elapsed() < watchMs)
            m_socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, watchMs - watch.elapsed())));
        if (m_socket.state() == QAbstractSocket::ConnectedState || turnedAway.elapsed() > BUSY_RETRY_MS) break;
        qCDebug(lcSerial) << m_name << "turned the connection away; connecting again";
        m_socket.abort();
        QThread::msleep(BUSY_PAUSE_MS);
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        switch (m_socket.error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return OpenFailed(PORT_ERROR_ACCESS_DENIED,
                              Utf8(Text("%1 拒绝连接：该端口上没有串口服务器在监听",
                                        "%1 refused the connection: no serial server listens on that port")
                                       .arg(where)));
        case QAbstractSocket::RemoteHostClosedError:
            return OpenFailed(PORT_ERROR_ACCESS_DENIED,
                              Utf8(Text("%1 一直立即关闭连接（服务器可能正被另一个客户端使用）",
                                        "%1 kept closing the connection at once (the server may be busy with "
                                        "another client)")
                                       .arg(where)));
        case QAbstractSocket::HostNotFoundError:
            return OpenFailed(PORT_ERROR_FILE_NOT_FOUND,
                              Utf8(Text("找不到主机 %1", "No such host: %1").arg(m_address.host)));
        case QAbstractSocket::SocketTimeoutError:
            return OpenFailed(PORT_ERROR_TIMEOUT,
                              Utf8(Text("%1 在 %2 秒内没有接受连接", "%1 did not accept the connection within %2 s")
                                       .arg(where)
                                       .arg(CONNECT_WAIT_MS / 1000)));
        default:
            return OpenFailed(PORT_ERROR_FILE_NOT_FOUND,
                              Utf8(Text("%1 不能连接：%2", "%1: %2").arg(where, m_socket.errorString())));
        }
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
            if (m_socket.bytesAvailable() == 0 &&
                !m_socket.waitForReadyRead(static_cast<int>(NEGOTIATE_WAIT_MS - timer.elapsed())) &&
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

void CQtNetworkPort::Pump() {
    const QByteArray chunk = m_socket.readAll();
    if (chunk.isEmpty()) return;
    if (!m_telnet) {
        m_in.append(chunk);
        return;
    }
    std::vector<std::uint8_t> data, reply;
    m_telnet->Feed(reinterpret_cast<const std::uint8_t*>(chunk.constData()), static_cast<std::size_t>(chunk.size()),
                   data, reply);
    m_in.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    if (!reply.empty()) {
        m_socket.write(reinterpret_cast<const char*>(reply.data()), static_cast<qint64>(reply.size()));
        m_socket.flush();
    }
}

int CQtNetworkPort::Read(std::uint8_t* buf, int max, int /*timeoutMs*/) {
    if (!IsOpen() || max <= 0) return 0;
    Pump();
    if (m_telnet && m_telnet->State() == CTelnetComPort::EState::Failed) FailOnce();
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
        FailOnce();
        return;
    }
    if (!m_in.isEmpty()) NotifyReadyRead();
}

void CQtNetworkPort::OnGone() {
    if (!m_bActive || m_bFailed) return;
    qCWarning(lcSerial) << "connection lost:" << m_name << m_socket.errorString();
    FailOnce();
}

void CQtNetworkPort::FailOnce() {
    if (m_bFailed) return;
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
