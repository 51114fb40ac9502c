/*
 * Holds the message table in both languages and the request checks the HTTP side shares: who the
 * caller is and what its token allows, which language it prefers, the JSON error body, and two
 * host checks that protect a listener from other sites' pages. Each function reads only the
 * request and its arguments. The text table is a function-local static built on first use.
 */
#include "venued_http/HttpTexts.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <array>

const Said& HttpText(HttpSay what) {
    static const std::array<Said, 18> texts = {{
        {"没有这个房间", "no such room"},
        {"没有这个值", "no such value"},
        {"需要令牌", "a token is needed"},
        {"请求内容须为 JSON 对象", "the body must be a JSON object"},
        {"须给出 value、step 或 toggle 之一", "expected one of \"value\", \"step\" or \"toggle\""},
        {"程序须为 1..10", "expected a program from 1 to 10"},
        {"请求内容过大", "the body is too large"},
        {"请求头过大", "the request head is too large"},
        {"请求格式错误", "malformed request"},
        {"没有这个地址", "no such address"},
        {"不支持此方法", "method not allowed"},
        {"客户端过多，请稍后再试", "too many clients; try again later"},
        {"请求未按时到达", "the request did not arrive in time"},
        {"请求内容须带长度", "the body must come with a length"},
        {"只支持 HTTP/1.1", "only HTTP/1.1 is spoken"},
        {"不接受其他网站的请求", "requests from another site's page are refused"},
        {"此地址只接受 WebSocket", "this address takes WebSocket connections only"},
        {"请用本机的地址访问", "a request must name this machine as its host"},
    }};
    // The assert ties the table's length to the enum's last member, so adding a member without a
    // text fails to compile; the order of entries must still match by hand.
    static_assert(texts.size() == static_cast<std::size_t>(HttpSay::OtherHost) + 1, "one text per HttpSay");
    return texts[static_cast<std::size_t>(what)];
}

namespace {

QByteArray BearerToken(const HttpRequest& request) {
    const QByteArray authorization = request.Header("authorization");
    // The scheme is matched without regard to case and must be followed by something; a bare
    // 7-byte "Bearer " gives no token.
    if (authorization.size() > 7 && authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        return authorization.mid(7).trimmed();
    return {};
}

} // namespace

HttpCaller IdentifyCaller(const HttpRequest& request, const CAccess& access, bool loopbackListener) {
    HttpCaller caller;
    bool v4 = false;
    const quint32 ip4 = request.peer.toIPv4Address(&v4);
    const QString host = v4 ? QHostAddress(ip4).toString() : "[" + request.peer.toString() + "]";
    caller.client.who = "http " + host.toStdString() + ":" + std::to_string(request.peerPort);
    caller.client.chinese = WantsChinese(request);
    QByteArray token = BearerToken(request);
    // A header token wins; the query string is consulted only when the header gives none.
    if (token.isEmpty()) token = request.QueryItem(QStringLiteral("token")).toUtf8();
    caller.rights = access.Check(token.toStdString(), loopbackListener);
    // Only full Control rights allow writing; any lesser rights leave the client read-only.
    caller.client.canWrite = caller.rights == Rights::Control;
    return caller;
}

bool WantsChinese(const HttpRequest& request) {
    const QString lang = request.QueryItem(QStringLiteral("lang"));
    if (lang == QLatin1String("zh")) return true;
    if (lang == QLatin1String("en")) return false;
    // "en-US,en;q=0.9,zh-CN;q=0.8": the heavier of the two; on equal weight the one named first.
    double zh = 0, en = 0;
    int zhAt = -1, enAt = -1, at = 0;
    for (const QByteArray& part : request.Header("accept-language").split(',')) {
        const QList<QByteArray> pieces = part.split(';');
        const QByteArray tag = pieces[0].trimmed().toLower();
        double weight = 1;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QByteArray p = pieces[i].trimmed();
            // A q value that does not parse gives 0, and that drops the tag, because only a weight
            // above the current best is kept.
            if (p.startsWith("q=")) weight = p.mid(2).toDouble();
        }
        ++at;
        // Within one language only the heaviest tag counts, and a later tag of equal weight does
        // not move that language's position.
        if ((tag == "zh" || tag.startsWith("zh-")) && weight > zh) zh = weight, zhAt = at;
        if ((tag == "en" || tag.startsWith("en-")) && weight > en) en = weight, enAt = at;
    }
    // en-US,en;q=0.9,zh-CN;q=0.8 gives en 1 at position 1 and zh 0.8 at position 3, so English;
    // "zh,en" weighs both at 1 with zh first, so Chinese; no header leaves both at 0, so English.
    return zh > en || (zh > 0 && zh == en && zhAt < enAt);
}

HttpReply ErrorReply(int status, const std::string& text) {
    HttpReply reply;
    reply.status = status;
    // The text goes in through the JSON library, so quotes and non-ASCII characters are escaped as
    // JSON requires.
    reply.body = QByteArray::fromStdString(nlohmann::json{{"error", text}}.dump());
    return reply;
}

HttpReply ErrorReply(int status, HttpSay what, bool chinese) { return ErrorReply(status, HttpText(what).In(chinese)); }

bool NamesLoopbackHost(const HttpRequest& request) {
    const QByteArray host = request.Header("host");
    // A request without a Host header counts as loopback; a Host that yields no URL host does not.
    if (host.isEmpty()) return true;
    const QUrl url(QStringLiteral("http://") + QString::fromUtf8(host));
    if (!url.isValid() || url.host().isEmpty()) return false;
    // Parsing as a URL drops a port and IPv6 brackets, so localhost:8080 is checked as localhost.
    return IsLoopbackHost(url.host().toLower().toStdString());
}

bool FromOtherOrigin(const HttpRequest& request) {
    const QByteArray origin = request.Header("origin");
    if (origin.isEmpty()) return false;
    const QUrl url(QString::fromUtf8(origin));
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(':')) host = "[" + host + "]";
    if (url.port() >= 0) host += ":" + QString::number(url.port());
    return url.host().isEmpty() || host.compare(QString::fromUtf8(request.Header("host")), Qt::CaseInsensitive) != 0;
}
