/*
 * Accepts TCP connections and reads each one as a small state machine. The head is peeked and
 * parsed, the body is read whole once its declared length has arrived, and the request then goes
 * to the handler while reading pauses until the answer is written. One timer per connection serves
 * both as the arrival deadline and as the idle limit. An upgrade request leaves this machine: its
 * socket, with the handshake still unread, goes to QWebSocketServer, and the request is kept by
 * peer address and port until the finished QWebSocket can be matched back to it.
 */
#include "venued_http/HttpServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

// Head waits for a full head, Body for the declared bytes, Busy for the handler's answer with
// reading paused, and Closing for the last answer to drain before the socket closes.
struct CHttpServer::Connection {
    enum class State { Head, Body, Busy, Closing };
    State state = State::Head;
    HttpRequest request;
    // Each request read gets the next number, and an answer whose number is not current is
    // dropped.
    quint64 serial = 0; // of the request being answered
    QTimer timer;
};

CHttpServer::CHttpServer(const HttpLimits& limits, Handlers handlers, QObject* parent)
    : QObject(parent), m_limits(limits), m_handlers(std::move(handlers)),
      m_webSockets(new QWebSocketServer(QStringLiteral("ktv-venued"), QWebSocketServer::NonSecureMode, this)) {
    connect(&m_server, &QTcpServer::newConnection, this, &CHttpServer::Accept);
    // The WebSocket handshake gets the same deadline as an HTTP request.
    m_webSockets->setHandshakeTimeout(limits.requestMs);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &CHttpServer::Upgraded);
}

CHttpServer::~CHttpServer() {
    m_server.close();
    for (auto& [socket, connection] : m_connections) {
        // Signals are cut first, so aborting does not call Drop, which would erase from the map
        // being iterated.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool CHttpServer::Listen(const QHostAddress& address, quint16 port, QString* error) {
    if (m_server.listen(address, port)) return true;
    *error = m_server.errorString();
    return false;
}

void CHttpServer::Accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (static_cast<int>(m_connections.size()) >= m_limits.maxConnections) {
            // Refused whole, at once: the client learns why instead of waiting.
            socket->write(HttpReplyBytes(m_handlers.refusal(503, HttpRequest{}), false));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // What waits unread behind a request in progress stays in the kernel's window.
        socket->setReadBufferSize(m_limits.maxHead + m_limits.maxBody + 4096);
        auto connection = std::make_unique<Connection>();
        connection->timer.setSingleShot(true);
        // The socket is the slot's context, so the slot goes away with the socket.
        connect(&connection->timer, &QTimer::timeout, socket, [this, socket] {
            // An idle connection just closes; one that began a request and stalled learns why.
            Connection& c = *m_connections.at(socket);
            if (c.state == Connection::State::Head && socket->bytesAvailable() == 0) {
                c.state = Connection::State::Closing;
                socket->disconnectFromHost();
                return;
            }
            // The 408 is answered with close, and the Closing check inside Answer keeps the
            // connection from answering twice.
            Answer(socket, m_handlers.refusal(408, HttpRequest{}), false);
        });
        connection->timer.start(m_limits.requestMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
        m_connections.emplace(socket, std::move(connection));
        // Bytes that arrived before readyRead was connected are read now instead of waiting for
        // more data.
        if (socket->bytesAvailable() > 0) Read(socket);
    }
}

void CHttpServer::Read(QTcpSocket* socket) {
    auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    Connection& c = *found->second;
    if (c.state == Connection::State::Head) {
        // The head is peeked, not read, so an upgrade request leaves its handshake in the socket
        // for Qt WebSockets. The extra 4 bytes make room for the blank line after a head of
        // exactly maxHead bytes.
        const QByteArray seen = socket->peek(m_limits.maxHead + 4);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0) {
            // A head still unfinished after that many bytes gets a 431; a shorter one waits for
            // more data.
            if (seen.size() >= m_limits.maxHead + 4) Answer(socket, m_handlers.refusal(431, HttpRequest{}), false);
            return;
        }
        c.request = HttpRequest{};
        c.request.peer = socket->peerAddress();
        c.request.peerPort = socket->peerPort();
        const int status = ParseHttpHead(seen.left(end), &c.request);
        // The refusal handler sees whatever headers were parsed before the failure.
        if (status != 0) return Answer(socket, m_handlers.refusal(status, c.request), false);
        if (c.request.WantsWebSocket()) return Upgrade(socket, c.request);
        // Only now is the head taken out of the buffer, its terminator included.
        socket->read(end + 4);
        if (c.request.contentLength > m_limits.maxBody)
            return Answer(socket, m_handlers.refusal(413, c.request), false);
        c.state = Connection::State::Body;
    }
    if (c.state != Connection::State::Body) return;
    // A body of zero bytes passes at once.
    if (socket->bytesAvailable() < c.request.contentLength) return;
    c.request.body = socket->read(c.request.contentLength);
    c.state = Connection::State::Busy;
    // The deadline stops while the handler works, so a slow service answer is not cut off with a
    // 408.
    c.timer.stop();
    const quint64 serial = ++c.serial;
    QPointer<CHttpServer> self(this);
    QPointer<QTcpSocket> guard(socket);
    // keepAlive is taken now, from the request it belongs to.
    const bool keepAlive = c.request.KeepAlive();
    // The callback may run after the socket or the server is gone, or more than once. The
    // QPointers, the serial and the Busy check let only the first answer to the current request
    // through.
    m_handlers.request(c.request, [self, guard, serial, keepAlive](const HttpReply& reply) {
        if (!self || !guard) return;
        auto it = self->m_connections.find(guard.data());
        if (it == self->m_connections.end() || it->second->serial != serial ||
            it->second->state != Connection::State::Busy)
            return;
        self->Answer(guard.data(), reply, keepAlive);
    });
}

void CHttpServer::Answer(QTcpSocket* socket, const HttpReply& reply, bool keepAlive) {
    auto found = m_connections.find(socket);
    // A connection that is already closing gets nothing more, so a late timeout or answer cannot
    // write after the final reply.
    if (found == m_connections.end() || found->second->state == Connection::State::Closing) return;
    Connection& c = *found->second;
    socket->write(HttpReplyBytes(reply, keepAlive));
    if (!keepAlive) {
        c.state = Connection::State::Closing;
        c.timer.stop();
        // What the client still sends is not read; the answer goes out, then the connection closes.
        socket->disconnectFromHost();
        return;
    }
    c.state = Connection::State::Head;
    // The same timer now limits how long the connection may sit idle before its next request.
    c.timer.start(m_limits.requestMs);
    // A request sent behind this one is already waiting in the buffer.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(
            this,
            [this, guard = QPointer<QTcpSocket>(socket)] {
                // The call is queued so Read does not run inside the handler's respond call, and
                // the guard skips it if the socket is gone by then.
                if (guard) Read(guard.data());
            },
            Qt::QueuedConnection);
}

void CHttpServer::Drop(QTcpSocket* socket) {
    auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    // Erasing the Connection also destroys its timer; the socket is deleted later because this
    // runs from the socket's own signal.
    m_connections.erase(found);
    socket->deleteLater();
}

void CHttpServer::Upgrade(QTcpSocket* socket, const HttpRequest& asked) {
    const HttpRequest request = asked; // the connection that holds `asked` goes below
    const HttpReply verdict = m_handlers.upgrade(request);
    // A refused upgrade is answered and the connection closed.
    if (verdict.status != 101) return Answer(socket, verdict, false);
    auto found = m_connections.find(socket);
    // The socket leaves this server's bookkeeping: its slots and its timer's connections are cut
    // and its Connection is erased, so Read, Drop and the timeout no longer act on it.
    socket->disconnect(this);
    found->second->timer.disconnect();
    m_connections.erase(found);
    // QWebSocketServer hands back a new QWebSocket rather than this socket, so the request is
    // filed under the peer's address and port, to be found again in Upgraded.
    const auto key = std::make_pair(socket->peerAddress().toString(), socket->peerPort());
    m_upgrading[key] = {request, socket};
    // Zero lifts the read limit set in Accept.
    socket->setReadBufferSize(0);
    // A handshake that fails leaves no request behind.
    connect(socket, &QObject::destroyed, this, [this, key, socket] {
        auto it = m_upgrading.find(key);
        // The entry is removed only if it still belongs to this socket.
        if (it != m_upgrading.end() && it->second.second == socket) m_upgrading.erase(it);
    });
    // The handshake is still unread in the socket: Qt WebSockets reads and answers it.
    m_webSockets->handleConnection(socket);
    // The handshake bytes are already buffered, so no new readyRead would arrive; raising it makes
    // the WebSocket server read them.
    emit socket->readyRead();
}

void CHttpServer::Upgraded() {
    while (QWebSocket* ws = m_webSockets->nextPendingConnection()) {
        const auto key = std::make_pair(ws->peerAddress().toString(), ws->peerPort());
        auto found = m_upgrading.find(key);
        // A WebSocket with no request filed under its peer is closed instead of being handed on.
        if (found == m_upgrading.end()) {
            ws->abort();
            ws->deleteLater();
            continue;
        }
        const HttpRequest request = found->second.first;
        m_upgrading.erase(found);
        // The receiver now takes the socket.
        m_handlers.webSocket(ws, request);
    }
}
