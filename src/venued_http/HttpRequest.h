// One HTTP/1.1 request as the service reads it: the head parsed strictly (anything unusual is a
// 400 rather than a guess), the body held whole; plus the answer the service gives.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <utility>
#include <vector>

struct HttpRequest {
    QByteArray method;   // "GET", "PUT", ...
    QByteArray target;   // as sent: "/api/rooms/Room%201?lang=zh"
    QByteArray path;     // the target before '?', still percent-encoded
    QByteArray query;    // after '?', still percent-encoded
    bool http10 = false; // HTTP/1.0: the connection closes after the answer unless kept alive
    std::vector<std::pair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    qint64 contentLength = 0;
    QByteArray body;
    QHostAddress peer;
    quint16 peerPort = 0;

    // The first header of that (lower-case) name; empty when absent.
    QByteArray Header(const QByteArray& name) const;
    bool HasHeader(const QByteArray& name) const;
    // The value of a query item, percent-decoded ("" when absent).
    QString QueryItem(const QString& name) const;
    // Whether the connection stays open after the answer.
    bool KeepAlive() const;
    // Whether the request asks to become a WebSocket.
    bool WantsWebSocket() const;
};

struct HttpReply {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // beyond the usual ones
};

// Parses a request head (the request line and the headers, up to but not including the empty line
// that ends it). 0 when it is sound, else the status to answer with: 400 for a malformed head, 501
// for a body in chunks (the service takes bodies with a length only), 505 for another HTTP version.
int ParseHttpHead(const QByteArray& head, HttpRequest* request);

// The whole answer as written on the wire.
QByteArray HttpReplyBytes(const HttpReply& reply, bool keepAlive);

// The reason phrase of a status.
const char* HttpReason(int status);
