/*
 * Parses a request head strictly into an HttpRequest and writes replies back as HTTP/1.1 bytes.
 * ParseHttpHead fills in the method, target, path, query and lower-cased headers, and returns
 * either 0 or the status to refuse with. The header helpers then read what it stored, and
 * HttpReplyBytes, with HttpReason, builds the status line and headers of each answer.
 */
#include "venued_http/HttpRequest.h"

#include <QUrlQuery>

namespace {

bool IsToken(char c) {
    // The characters of a method or a header name (RFC 9110 tchar).
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

// An empty text is not a token, so an empty method or header name is refused.
bool AllTokens(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (!IsToken(c)) return false;
    return true;
}

// Tab is allowed, as header values may hold it; bytes of 0x80 and above pass, so UTF-8 in values
// is kept.
bool HasControls(const QByteArray& text) {
    for (char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return true;
    return false;
}

// Matches a word in a comma list, ignoring case and the spaces around it: "keep-alive, Upgrade"
// holds "upgrade".
bool HasWord(const QByteArray& list, const QByteArray& word) {
    for (const QByteArray& part : list.split(','))
        if (part.trimmed().compare(word, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

// Names are stored in lower case and the match is exact, so the caller must pass a lower-case
// name.
QByteArray HttpRequest::Header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

bool HttpRequest::HasHeader(const QByteArray& name) const {
    for (const auto& header : headers)
        if (header.first == name) return true;
    return false;
}

QString HttpRequest::QueryItem(const QString& name) const {
    // '+' is a space in a form's query; percent-decoding alone would keep it.
    QByteArray text = query;
    // For example, "q=a+b%2B" gives "a b+": the literal plus becomes a space, and the encoded one
    // is decoded afterwards.
    text.replace('+', ' ');
    const QUrlQuery items(QString::fromUtf8(text));
    return items.queryItemValue(name, QUrl::FullyDecoded);
}

// "close" wins in either version. Otherwise an HTTP/1.1 connection stays open by default, and an
// HTTP/1.0 one only when it asks for keep-alive.
bool HttpRequest::KeepAlive() const {
    const QByteArray connection = Header("connection");
    if (HasWord(connection, "close")) return false;
    return !http10 || HasWord(connection, "keep-alive");
}

bool HttpRequest::WantsWebSocket() const {
    return HasWord(Header("connection"), "upgrade") && HasWord(Header("upgrade"), "websocket");
}

int ParseHttpHead(const QByteArray& head, HttpRequest* request) {
    // Lines may end in "\r\n" or in a bare "\n"; chomp drops the '\r'.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) return 400;
    auto chomp = [](QByteArray line) {
        if (line.endsWith('\r')) line.chop(1);
        return line;
    };
    // The request line is split on single spaces, so a doubled space yields an empty fourth part,
    // which is a 400.
    const QList<QByteArray> first = chomp(lines[0]).split(' ');
    if (first.size() != 3 || !AllTokens(first[0]) || first[1].isEmpty()) return 400;
    if (first[2] == "HTTP/1.0") request->http10 = true;
    else if (first[2] != "HTTP/1.1") return first[2].startsWith("HTTP/") ? 505 : 400;
    request->method = first[0];
    request->target = first[1];
    // Only origin-form targets: the service is nobody's proxy.
    if (!request->target.startsWith('/') || HasControls(request->target)) return 400;
    // The first '?' splits the path from the query; both stay percent-encoded.
    const qsizetype mark = request->target.indexOf('?');
    request->path = mark < 0 ? request->target : request->target.left(mark);
    request->query = mark < 0 ? QByteArray() : request->target.mid(mark + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = chomp(lines[i]);
        if (line.isEmpty()) continue;
        // A folded line (obsolete) or a name with spaces before the colon is refused, as RFC 9112 asks.
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with the colon first, is refused.
        if (colon <= 0) return 400;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (!AllTokens(name) || HasControls(value)) return 400;
        request->headers.push_back({name, value});
    }
    // HTTP/1.1 requires Host; HTTP/1.0 may omit it.
    if (!request->http10 && !request->HasHeader("host")) return 400;
    // Any Transfer-Encoding, not just chunked, gets a 501, since bodies are read by length only.
    if (request->HasHeader("transfer-encoding")) return 501;
    int lengths = 0;
    for (const auto& [name, value] : request->headers) {
        if (name != "content-length") continue;
        bool ok = false;
        const qlonglong length = value.toLongLong(&ok);
        // Two lengths, or one that is not plain digits, could be read two ways: refuse them.
        if (!ok || length < 0 || ++lengths > 1 || !AllTokens(value) || value.front() == '+') return 400;
        request->contentLength = length;
    }
    return 0;
}

const char* HttpReason(int status) {
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "";
    }
}

// HttpReason gives "" for a status it does not list, so a 299 would leave the status line as
// "HTTP/1.1 299 ".
QByteArray HttpReplyBytes(const HttpReply& reply, bool keepAlive) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + HttpReason(reply.status) + "\r\n";
    // Content-Type and Content-Length are sent unless the status is 204 with an empty body, so a
    // 200 with no body still says "Content-Length: 0" and the client knows where the answer ends.
    if (!reply.body.isEmpty() || reply.status != 204) {
        out += "Content-Type: " + reply.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    }
    out += "X-Content-Type-Options: nosniff\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    // The Connection header tells the client the same keepAlive choice the server then acts on.
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += reply.body;
    return out;
}
