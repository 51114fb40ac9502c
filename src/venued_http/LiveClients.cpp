/*
 * Keeps the live WebSocket clients of the venue service. Each accepted socket becomes a Client
 * entry keyed by that socket; it gets the whole state once and is then fed value and room changes
 * from the service's signals. Its set and recall requests go to AskChange and AskRecall with a
 * reply callback. Send is the one way out and cuts off a client whose unsent bytes pass its
 * allowance. Remove is the one way an entry is dropped. A send can therefore shrink the map, so
 * every loop that sends first copies its targets.
 */
#include "venued_http/LiveClients.h"

#include <QPointer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "core/model/FieldTable.h"
#include "core/preset_json/ProgramValues.h"
#include "venued_http/ChangeRequest.h"
#include "venued_http/HttpApi.h"

using Json = nlohmann::ordered_json;

// One connection: its socket, who it is and what it may do, the paths it follows, how many unsent
// bytes it may hold, and how many of its requests still await an answer.
struct CLiveClients::Client {
    QWebSocket* socket = nullptr;
    HttpCaller caller;
    std::set<std::string> paths; // empty: every value
    // Fixed in Add as the send limit plus the size of the first state, and compared with the
    // socket's unsent bytes after every send.
    qint64 allowance = 0;
    int pending = 0;
    bool Wants(const std::string& path) const { return paths.empty() || paths.count(path) > 0; }
};

namespace {

// The ranges of the values a desk changes most, for its sliders.
Json Ranges() {
    Json ranges = Json::object();
    const struct {
        const char* path;
        FieldBlock block;
        const char* key;
    } known[] = {{"mic/volume_db", FieldBlock::Mic, "volume_db"},
                 {"music/volume_db", FieldBlock::Music, "volume_db"},
                 {"effect/effect_volume_pct", FieldBlock::Effect, "effect_volume_pct"},
                 {"effect/echo_level_pct", FieldBlock::Effect, "echo_level_pct"},
                 {"effect/reverb_level_pct", FieldBlock::Effect, "reverb_level_pct"}};
    for (const auto& k : known) {
        const Field* field = FindField(k.block, k.key);
        // A field missing from the table, or one without a scale, is left out rather than treated
        // as an error.
        if (!field || !field->value.scale) continue;
        const ValueScale& s = *field->value.scale;
        // Shown value = raw * step - offset, so a raw range of 0..80 with step 0.5 and offset 40
        // is sent as min -40 and max 0.
        ranges[k.path] = {{"min", s.min * s.step - s.offset}, {"max", s.max * s.step - s.offset}, {"step", s.step}};
    }
    return ranges;
}

Json Parsed(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    // Text that is not JSON is sent as a JSON string instead of failing, so abc becomes "abc".
    return value.is_discarded() ? Json(text) : value;
}

Json Values(const std::vector<std::pair<std::string, std::string>>& all, const std::set<std::string>& paths) {
    // A room with no values gives null, which the state's "values" may carry; a filter that
    // matches nothing gives {}.
    if (all.empty()) return nullptr;
    Json values = Json::object();
    for (const auto& [path, json] : all)
        if (paths.empty() || paths.count(path)) values[path] = Parsed(json);
    return values;
}

} // namespace

CLiveClients::CLiveClients(CVenueService& service, const LiveLimits& limits, QObject* parent)
    : QObject(parent), m_service(service), m_limits(limits) {
    connect(&service, &CVenueService::ValueChanged, this, &CLiveClients::Value);
    connect(&service, &CVenueService::RoomOnline, this, [this](const std::string& room, bool) { RoomChanged(room); });
    connect(&service, &CVenueService::RoomChanged, this, [this](const std::string& room) { RoomChanged(room); });
}

CLiveClients::~CLiveClients() {
    for (auto& [socket, client] : m_clients) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void CLiveClients::Add(QWebSocket* socket, const HttpCaller& caller, const HttpRequest& request) {
    socket->setParent(this);
    // A frame or message over maxMessage makes the socket close the connection, which reaches
    // Remove through disconnected.
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(m_limits.maxMessage));
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(m_limits.maxMessage));
    socket->setReadBufferSize(2 * m_limits.maxMessage);
    auto client = std::make_unique<Client>();
    client->socket = socket;
    client->caller = caller;
    client->caller.client.who = "websocket" + caller.client.who.substr(caller.client.who.find(' '));
    // "?paths=mic/volume_db, music/volume_db" follows those two paths after trimming; no paths, or
    // only commas, leaves the set empty, which means every value.
    for (const QString& path : request.QueryItem(QStringLiteral("paths")).split(',', Qt::SkipEmptyParts))
        client->paths.insert(path.trimmed().toStdString());
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& message) { Receive(socket, message); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [socket](const QByteArray&) { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { Remove(socket); });

    const std::string state = State(*client);
    // The first state goes whole however large the venue; the limit counts what comes after it.
    client->allowance = m_limits.sendLimit + static_cast<qint64>(state.size());
    // The reference stays valid after the move because the map holds the Client through a pointer.
    Client& added = *client;
    m_clients.emplace(socket, std::move(client));
    // The first send comes after the entry is in the map, because Send may call Remove, and Remove
    // looks the socket up there.
    Send(added, state);
}

std::string CLiveClients::State(const Client& client) const {
    Json rooms = Json::array();
    for (const RoomView& view : m_service.Rooms()) {
        Json room = RoomJson(view, client.caller.client.chinese);
        room["values"] = Values(m_service.Values(view.name), client.paths);
        rooms.push_back(std::move(room));
    }
    return Json{{"type", "state"},
                {"venue", m_service.VenueName()},
                {"readonly", !client.caller.client.canWrite},
                {"ranges", Ranges()},
                {"rooms", rooms}}
        .dump();
}

void CLiveClients::Send(Client& client, const std::string& text) {
    QWebSocket* socket = client.socket;
    socket->sendTextMessage(QString::fromStdString(text));
    // bytesToWrite counts everything queued and not yet written, this message included.
    if (socket->bytesToWrite() > client.allowance) {
        // It does not read: it is cut off rather than held in memory, and the others go on.
        m_service.LogRequest(client.caller.client, "websocket", "closed: does not read its changes");
        // Remove drops the entry and this object's connections to the socket first, so the
        // disconnected signal from abort does not come back into Remove.
        Remove(socket);
        socket->abort();
    }
}

void CLiveClients::Remove(QWebSocket* socket) {
    auto found = m_clients.find(socket);
    if (found == m_clients.end()) return;
    // Erasing frees the Client, but the socket lives until the event loop deletes it, so callers
    // may still abort it afterwards.
    m_clients.erase(found);
    socket->disconnect(this);
    socket->deleteLater();
}

void CLiveClients::Value(const std::string& room, const std::string& path, const std::string& json) {
    const std::string text = Json{{"type", "value"}, {"room", room}, {"path", path}, {"value", Parsed(json)}}.dump();
    std::vector<QWebSocket*> targets;
    for (auto& [socket, client] : m_clients)
        if (client->Wants(path)) targets.push_back(socket);
    // Sending may cut a client off and so change the map.
    for (QWebSocket* socket : targets)
        if (auto it = m_clients.find(socket); it != m_clients.end()) Send(*it->second, text);
}

void CLiveClients::RoomChanged(const std::string& room) {
    RoomView view;
    // A room the service no longer knows is skipped for everyone.
    if (!m_service.Room(room, &view)) return;
    std::vector<QWebSocket*> targets;
    for (auto& [socket, client] : m_clients) targets.push_back(socket);
    for (QWebSocket* socket : targets) {
        auto it = m_clients.find(socket);
        if (it == m_clients.end()) continue;
        // The room text depends on each client's language, so the message is built once per
        // client.
        Json message = RoomJson(view, it->second->caller.client.chinese);
        message["type"] = "room";
        Send(*it->second, message.dump());
    }
}

void CLiveClients::Receive(QWebSocket* socket, const QString& message) {
    auto found = m_clients.find(socket);
    if (found == m_clients.end()) return;
    Client& client = *found->second;
    // Parsing does not throw; bad JSON gives a discarded value, which is not an object and is
    // refused below.
    const Json request = Json::parse(message.toStdString(), nullptr, false);
    // The id is echoed as given in replies, or as null when absent.
    const Json id = request.is_object() && request.contains("id") ? request["id"] : Json(nullptr);
    const bool chinese = client.caller.client.chinese;
    auto refuse = [&](int status, HttpSay why) {
        Send(client,
             Json{{"type", "reply"}, {"id", id}, {"status", status}, {"error", HttpText(why).In(chinese)}}.dump());
    };
    auto text = [&](const char* key) {
        return request.contains(key) && request[key].is_string() ? request[key].get<std::string>() : std::string();
    };
    if (!request.is_object()) return refuse(400, HttpSay::NotJsonObject);
    const std::string type = text("type");
    if (type == "lang") {
        // The rooms' reasons come again in the new language.
        client.caller.client.chinese = text("lang") == "zh";
        return Send(client, State(client));
    }
    if (type != "set" && type != "recall") return refuse(400, HttpSay::Malformed);
    // The counter rises before the limit check, so with maxPending 32 the 33rd unanswered request
    // closes the client.
    if (++client.pending > m_limits.maxPending) {
        m_service.LogRequest(client.caller.client, "websocket", "closed: too many requests unanswered");
        Remove(socket);
        socket->abort();
        return;
    }
    // The answer may come after the client went away.
    QPointer<CLiveClients> self(this);
    QPointer<QWebSocket> guard(socket);
    // The answer arrives later, so the reply checks that both this object and the socket still
    // exist and that the socket is still listed before it lowers the count and sends.
    auto done = [self, guard, id](int status, const std::string& answer) {
        if (!self || !guard) return;
        auto it = self->m_clients.find(guard.data());
        if (it == self->m_clients.end()) return;
        --it->second->pending;
        Json reply{{"type", "reply"}, {"id", id}, {"status", status}};
        // A 200 answer is the value's JSON text; any other status carries a message.
        if (status == 200) reply["value"] = Parsed(answer);
        else reply["error"] = answer;
        self->Send(*it->second, reply.dump());
    };
    const std::string room = text("room");
    if (type == "set") {
        ValueRequest change;
        HttpSay why{};
        Json body = request;
        // What remains after dropping type, id, room and path is the change itself, in the shape
        // ReadValueRequest reads.
        body.erase("type"), body.erase("id"), body.erase("room"), body.erase("path");
        if (!ReadValueRequest(body, &change, &why)) {
            // No answer will come for a refused request, so its count is taken back here.
            --client.pending;
            return refuse(400, why);
        }
        return AskChange(m_service, client.caller, room, text("path"), change, done);
    }
    const Json& program = request.contains("program") ? request["program"] : Json(nullptr);
    if (!program.is_number_integer()) {
        --client.pending;
        return refuse(400, HttpSay::ProgramRange);
    }
    AskRecall(m_service, client.caller, room,
              static_cast<int>(std::clamp<Json::number_integer_t>(program.get<Json::number_integer_t>(), -1, 1000)),
              [done](int status, const std::string& answer) { done(status, answer); });
}
