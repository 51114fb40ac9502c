/*
 * Routes HTTP requests to the venue service and turns its answers into JSON replies, and serves
 * the front desk's single page. Handle checks the caller's rights and host, splits the path into
 * decoded segments and picks a route by their count. Reads are answered and logged in Handle
 * itself. Changes and recalls go to Change and Recall, which check the origin and the body and
 * pass the work to AskChange or AskRecall with a callback that may answer later. UpgradeVerdict
 * applies the same gatekeeping to WebSocket upgrades, and Refusal words the server's own low-level
 * refusals.
 */
#include "venued_http/HttpApi.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

#include "core/preset_json/ProgramValues.h"
#include "venued_http/ChangeRequest.h"

using Json = nlohmann::ordered_json;

namespace {

// Service values arrive as JSON text. Text that does not parse is kept as a JSON string instead of
// failing, so "12" becomes the number 12 and "abc" becomes the string "abc".
Json Parsed(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json(text) : value;
}

// Empty text stands for an unknown value and shows as null.
Json OrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The content type stays at HttpReply's default; no-store keeps a browser from reusing a stale
// answer.
HttpReply JsonReply(const Json& body, int status = 200) {
    HttpReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    reply.headers.push_back({"Cache-Control", "no-store"});
    return reply;
}

// The path's segments, percent-decoded; false when one is not UTF-8 or holds a control character.
bool Segments(const QByteArray& path, std::vector<std::string>* out) {
    // The path starts with '/', so the first part is always empty and is skipped, and "/" gives
    // one empty segment. Decoding comes after the split, so "%2F" stays inside its segment. For
    // example, "/api/rooms/Room%201" gives "api", "rooms" and "Room 1".
    const QList<QByteArray> parts = path.split('/');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray raw = QByteArray::fromPercentEncoding(parts[i]);
        const QString text = QString::fromUtf8(raw);
        // Invalid UTF-8 decodes to replacement characters, so re-encoding differs from the raw
        // bytes and the path is refused.
        if (text.toUtf8() != raw) return false;
        for (QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
        out->push_back(raw.toStdString());
    }
    return true;
}

// Files come from the Qt resource tree; a missing one yields an empty array, so that part of the
// page is left blank.
QByteArray Resource(const QString& name) {
    QFile file(":/frontdesk/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the parts from index `from` with '/': for "api", "rooms", "R", "values", "mix", "gain" and
// a start of 4, the result is "mix/gain".
std::string Joined(const std::vector<std::string>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) out += (i > from ? "/" : "") + parts[i];
    return out;
}

} // namespace

// Fields that depend on the link are nulled by state: the program shows only while online, the
// offline reason only while offline, and a false `recalled` shows as null.
Json RoomJson(const RoomView& view, bool chinese) {
    return Json{{"name", view.name},
                {"area", view.area},
                {"port", view.port},
                {"id", view.id},
                {"online", view.online},
                {"program", view.online ? OrNull(view.program) : Json(nullptr)},
                {"recalled", view.recalled ? Json(view.recalled) : Json(nullptr)},
                {"frame_port", OrNull(view.framePort)},
                {"reason", view.online ? Json(nullptr) : OrNull(view.reason.In(chinese))}};
}

// An empty list means the values are not known yet, so the result is null rather than an empty
// object; each value goes through Parsed.
Json ValuesJson(const std::vector<std::pair<std::string, std::string>>& values) {
    if (values.empty()) return nullptr;
    Json all = Json::object();
    for (const auto& [path, json] : values) all[path] = Parsed(json);
    return all;
}

// Any status without its own wording, 400 included, reads as a malformed request.
HttpReply CHttpApi::Refusal(int status, const HttpRequest& request) const {
    const bool chinese = WantsChinese(request);
    switch (status) {
    case 413: return ErrorReply(status, HttpSay::BodyTooLarge, chinese);
    case 431: return ErrorReply(status, HttpSay::HeadTooLarge, chinese);
    case 408: return ErrorReply(status, HttpSay::TooSlow, chinese);
    case 501: return ErrorReply(status, HttpSay::NoChunks, chinese);
    case 503: return ErrorReply(status, HttpSay::TooManyClients, chinese);
    case 505: return ErrorReply(status, HttpSay::HttpVersion, chinese);
    default: return ErrorReply(status, HttpSay::Malformed, chinese);
    }
}

// Checks run in a fixed order and the first one that fails decides the status, so "too many
// clients" is told only to a caller who would otherwise have been let in. The verdict starts as
// 101 and stays so if no check fails.
HttpReply CHttpApi::UpgradeVerdict(const HttpRequest& request, bool full) const {
    const HttpCaller caller = Caller(request);
    const bool chinese = caller.client.chinese;
    HttpReply verdict;
    verdict.status = 101;
    if (request.path != "/ws") verdict = ErrorReply(404, HttpSay::NoSuchAddress, chinese);
    else if (caller.rights == Rights::None) verdict = ErrorReply(403, HttpSay::TokenNeeded, chinese);
    else if (m_loopback && !NamesLoopbackHost(request)) verdict = ErrorReply(403, HttpSay::OtherHost, chinese);
    else if (FromOtherOrigin(request)) verdict = ErrorReply(403, HttpSay::OtherOrigin, chinese);
    else if (full) verdict = ErrorReply(503, HttpSay::TooManyClients, chinese);
    // The path alone: the query may hold the token.
    m_service.LogRequest(caller.client, "websocket " + request.path.toStdString(),
                         verdict.status == 101 ? "opened" : std::to_string(verdict.status));
    return verdict;
}

void CHttpApi::Handle(const HttpRequest& request, const CHttpServer::Respond& respond) {
    const HttpCaller caller = Caller(request);
    const bool chinese = caller.client.chinese;
    std::vector<std::string> parts;
    const bool readable = Segments(request.path, &parts);
    // The log line names the decoded path, or "?" when the path could not be decoded, so
    // undecodable bytes never reach the log.
    const std::string what = request.method.toStdString() + " " + (readable ? "/" + Joined(parts, 0) : "?");
    // Reads are logged here; changes by the service, which knows how they ended.
    auto read = [&](const HttpReply& reply) {
        // A refusal is logged with its status and its JSON error body.
        m_service.LogRequest(caller.client, what,
                             reply.status == 200 ? "ok"
                                                 : std::to_string(reply.status) + " " + reply.body.toStdString());
        respond(reply);
    };
    // Access checks come before any routing, so a caller without rights learns nothing about which
    // addresses exist.
    if (caller.rights == Rights::None) return read(ErrorReply(403, HttpSay::TokenNeeded, chinese));
    if (m_loopback && !NamesLoopbackHost(request)) return read(ErrorReply(403, HttpSay::OtherHost, chinese));
    if (!readable) return read(ErrorReply(400, HttpSay::Malformed, chinese));

    const bool get = request.method == "GET";
    auto only = [&](const char* allowed) {
        HttpReply reply = ErrorReply(405, HttpSay::MethodNotAllowed, chinese);
        reply.headers.push_back({"Allow", allowed});
        read(reply);
    };
    const std::size_t n = parts.size();
    // "/" splits into one empty segment: the page, GET only.
    if (n == 1 && parts[0].empty()) return get ? read(Page(request)) : only("GET");
    // Only a /ws request that did not ask to upgrade gets here, because the server takes upgrade
    // requests before calling Handle.
    if (n == 1 && parts[0] == "ws") return read(ErrorReply(426, HttpSay::NoWebSocket, chinese));
    if (n < 2 || parts[0] != "api" || parts[1] != "rooms")
        return read(ErrorReply(404, HttpSay::NoSuchAddress, chinese));

    if (n == 2) {
        if (!get) return only("GET");
        Json rooms = Json::array();
        for (const RoomView& view : m_service.Rooms()) rooms.push_back(RoomJson(view, chinese));
        return read(JsonReply(Json{{"venue", m_service.VenueName()}, {"rooms", rooms}}));
    }
    const std::string& room = parts[2];
    RoomView view;
    // The room is looked up once for every deeper route. The change and recall routes do not use
    // the result and leave an unknown room to the service.
    const bool known = m_service.Room(room, &view);
    if (n == 3) {
        if (!get) return only("GET");
        if (!known) return read(ErrorReply(404, HttpSay::NoSuchRoom, chinese));
        Json body = RoomJson(view, chinese);
        body["values"] = ValuesJson(m_service.Values(room));
        return read(JsonReply(body));
    }
    if (n == 4 && parts[3] == "recall") {
        if (request.method != "POST") return only("POST");
        return Recall(caller, room, request, respond);
    }
    // Everything after "values" is the value's path, so "/api/rooms/R/values" with no path falls
    // through to the 404 at the end.
    if (n >= 5 && parts[3] == "values") {
        const std::string path = Joined(parts, 4);
        // PUT and POST are routed before the room is checked, so a change to an unknown room is
        // refused by the service rather than here.
        if (request.method == "PUT" || request.method == "POST") return Change(caller, room, path, request, respond);
        if (!get) return only("GET, PUT, POST");
        if (!known) return read(ErrorReply(404, HttpSay::NoSuchRoom, chinese));
        if (!IsProgramValuePath(path)) return read(ErrorReply(404, HttpSay::NoSuchValue, chinese));
        std::string json;
        Said error;
        if (!m_service.Get(room, path, &json, &error))
            return read(ErrorReply(view.online ? 404 : 409, error.In(chinese)));
        return read(JsonReply(Json{{"room", room}, {"path", path}, {"value", Parsed(json)}}));
    }
    // Any other shape lands here, such as a fourth segment that is neither "recall" nor "values".
    read(ErrorReply(404, HttpSay::NoSuchAddress, chinese));
}

void CHttpApi::Change(const HttpCaller& caller, const std::string& room, const std::string& path,
                      const HttpRequest& request, const CHttpServer::Respond& respond) {
    const bool chinese = caller.client.chinese;
    // Refusals are logged with the English text whatever the caller's language, so the log reads
    // one way.
    auto refuse = [&](int status, HttpSay why) {
        m_service.LogRequest(caller.client, "set " + room + " " + path, "refused: " + HttpText(why).en);
        respond(ErrorReply(status, why, chinese));
    };
    if (FromOtherOrigin(request)) return refuse(403, HttpSay::OtherOrigin);
    ValueRequest change;
    HttpSay why{};
    // A body that is not JSON parses as discarded instead of throwing, and ReadValueRequest then
    // sets the reason for the 400.
    if (!ReadValueRequest(Json::parse(request.body.toStdString(), nullptr, false), &change, &why))
        return refuse(400, why);
    // respond is captured by value because the service may call back after this method returns; a
    // failure's text already comes in the caller's language.
    AskChange(m_service, caller, room, path, change, [respond, room, path](int status, const std::string& text) {
        respond(status == 200 ? JsonReply(Json{{"room", room}, {"path", path}, {"value", Parsed(text)}})
                              : ErrorReply(status, text));
    });
}

void CHttpApi::Recall(const HttpCaller& caller, const std::string& room, const HttpRequest& request,
                      const CHttpServer::Respond& respond) {
    const bool chinese = caller.client.chinese;
    auto refuse = [&](int status, HttpSay why) {
        m_service.LogRequest(caller.client, "recall " + room, "refused: " + HttpText(why).en);
        respond(ErrorReply(status, why, chinese));
    };
    if (FromOtherOrigin(request)) return refuse(403, HttpSay::OtherOrigin);
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object()) return refuse(400, HttpSay::NotJsonObject);
    // The body must be exactly {"program": N} with N an integer, so an extra key or a float such
    // as 3.0 is a 400.
    if (body.size() != 1 || !body.contains("program") || !body["program"].is_number_integer())
        return refuse(400, HttpSay::ProgramRange);
    // The value is clamped before narrowing so any 64-bit number fits an int: 5000000000 becomes
    // 1000 and -7 becomes -1, and AskRecall receives that end value.
    const int program =
        static_cast<int>(std::clamp<Json::number_integer_t>(body["program"].get<Json::number_integer_t>(), -1, 1000));
    AskRecall(m_service, caller, room, program, [respond, room](int status, const std::string& text) {
        respond(status == 200 ? JsonReply(Json{{"room", room}, {"program", Parsed(text)}}) : ErrorReply(status, text));
    });
}

HttpReply CHttpApi::Page(const HttpRequest& request) const {
    // One document: the style and the script go inline with a nonce of this answer, so the
    // browser runs nothing else and fetches nothing but the WebSocket.
    QByteArray nonce = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    QByteArray page = Resource("index.html");
    // The nonce is put into the template before the style and script are inlined, so their text is
    // never searched for the placeholder.
    page.replace("@NONCE@", nonce);
    page.replace("/*@STYLE@*/", Resource("desk.css"));
    page.replace("/*@SCRIPT@*/", Resource("desk.js"));
    HttpReply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = page;
    QByteArray host = request.Header("host");
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '[' || c == ']' || c == '-'))
            host.clear();
    reply.headers.push_back(
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" + nonce + "'; connect-src 'self'" +
             (host.isEmpty() ? "" : " ws://" + host) +
             "; img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"});
    reply.headers.push_back({"Cache-Control", "no-store"});
    reply.headers.push_back({"Referrer-Policy", "no-referrer"});
    return reply;
}
