// A small HTTP/1.1 server over QTcpServer with hard limits, and WebSocket upgrades on the same
// port handed to Qt WebSockets. Qt HttpServer 6.4 buffers a request's body without any limit and
// answers only from inside its handler, so the service reads requests itself: a head of at most
// `maxHead` bytes, a body with a length of at most `maxBody` bytes (413 before reading it), one
// request at a time per connection (the next one waits in a bounded buffer until the answer is
// out), a deadline for every request to arrive, and a cap on connections.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "venued_http/HttpRequest.h"

class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

struct HttpLimits {
    int maxHead = 16 * 1024;
    qint64 maxBody = 64 * 1024;
    int maxConnections = 128;
    int requestMs = 30000; // for a whole request to arrive, and for an idle kept-alive connection
};

class CHttpServer : public QObject {
    Q_OBJECT
public:
    // Answers a request once, at once or later; an answer to a client that has gone is dropped.
    using Respond = std::function<void(const HttpReply&)>;
    struct Handlers {
        std::function<void(const HttpRequest&, Respond)> request;
        // The answer to a request that could not be read (400, 413, 431, 501, 503, 505).
        std::function<HttpReply(int status, const HttpRequest&)> refusal;
        // Before a WebSocket upgrade: status 101 to let it through, else the refusal.
        std::function<HttpReply(const HttpRequest&)> upgrade;
        // A WebSocket that completed its handshake, with the request that opened it. The receiver
        // takes the socket.
        std::function<void(QWebSocket*, const HttpRequest&)> webSocket;
    };

    CHttpServer(const HttpLimits& limits, Handlers handlers, QObject* parent = nullptr);
    ~CHttpServer() override;
    bool Listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 Port() const { return m_server.serverPort(); }
    // Connections open now (WebSockets not counted).
    int Connections() const { return static_cast<int>(m_connections.size()); }
    // WebSocket handshakes under way.
    int Upgrading() const { return static_cast<int>(m_upgrading.size()); }

private:
    struct Connection;
    void Accept();
    void Read(QTcpSocket* socket);
    void Answer(QTcpSocket* socket, const HttpReply& reply, bool keepAlive);
    void Drop(QTcpSocket* socket);
    void Upgrade(QTcpSocket* socket, const HttpRequest& request);
    void Upgraded();

    HttpLimits m_limits;
    Handlers m_handlers;
    QTcpServer m_server;
    QWebSocketServer* m_webSockets;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    // Requests of upgrades under way, by the peer's address and port.
    std::map<std::pair<QString, quint16>, std::pair<HttpRequest, QTcpSocket*>> m_upgrading;
};
