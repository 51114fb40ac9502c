/*
 * Serves the venue's line protocol over TCP. OnConnection admits clients up to a limit with their
 * starting rights, Process cuts each client's bytes into lines under a size and rate limit, and
 * Command answers each line, handing set and recall to the service, whose later reply answers and
 * resumes the client. Changes the service signals are pushed to every matching subscription.
 * Clients are kept by socket in m_clients; Close and quit only queue the disconnect, whose handler
 * removes the client, so a Client reference stays valid through the call that holds it.
 */
#include "venued/ControlServer.h"

#include <QHostAddress>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "venued/ControlWords.h"

namespace {

const char* HELP = "rooms | get ROOM PATH | set ROOM PATH VALUE|+STEP|-STEP|=VALUE|toggle | recall ROOM 1..10 | "
                   "subscribe ROOM|* PATH|*|PREFIX/* [LABEL] | unsubscribe [LABEL] | lang zh|en | auth TOKEN | quit";

bool Matches(const std::string& pattern, const std::string& value) {
    if (pattern == "*") return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, "/*") == 0)
        return value.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == value;
}

// A relative step starts with a sign and a digit or point; "=" makes any value absolute.
bool IsStep(const std::string& v) {
    // "+3", "-0.5" and "-.5" are steps; "-x" is an absolute value, and "=-3" (after its "=" is
    // removed in Command) sets -3.
    return v.size() >= 2 && (v[0] == '+' || v[0] == '-') &&
           (std::isdigit(static_cast<unsigned char>(v[1])) || v[1] == '.');
}

} // namespace

CControlServer::CControlServer(CVenueService& service, const CAccess& access, ControlLimits limits, QObject* parent)
    : QObject(parent), m_service(service), m_access(access), m_limits(limits) {
    // The service's three signals feed pushes to subscribers, whichever client or other caller
    // made the change.
    connect(&m_server, &QTcpServer::newConnection, this, &CControlServer::OnConnection);
    connect(&m_service, &CVenueService::ValueChanged, this, &CControlServer::Push);
    connect(&m_service, &CVenueService::RoomOnline, this, &CControlServer::PushOnline);
    connect(&m_service, &CVenueService::RoomChanged, this, &CControlServer::PushRecalled);
}

CControlServer::~CControlServer() {
    // Cuts the sockets' signals to this object, so their lambdas, which capture this, cannot run
    // after it is gone.
    for (auto& [socket, client] : m_clients)
        if (client->socket) client->socket->disconnect(this);
}

bool CControlServer::Listen(const std::string& host, quint16 port, std::string* error) {
    m_network = !IsLoopbackHost(host);
    if (m_network && !m_access.HasTokens()) {
        *error = "control " + host + ": listening beyond this computer needs tokens (--tokens FILE)";
        return false;
    }
    const QHostAddress address =
        host == "localhost" ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QString::fromStdString(host));
    if (address.isNull()) {
        *error = "control " + host + ": not an address";
        return false;
    }
    if (!m_server.listen(address, port)) {
        *error = "control " + host + ":" + std::to_string(port) + ": " + m_server.errorString().toStdString();
        return false;
    }
    m_host = address.protocol() == QAbstractSocket::IPv6Protocol ? "[" + address.toString().toStdString() + "]"
                                                                 : address.toString().toStdString();
    return true;
}

std::string CControlServer::Url() const { return "tcp://" + m_host + ":" + std::to_string(m_server.serverPort()); }

CControlServer::Client* CControlServer::Find(QTcpSocket* socket) {
    const auto it = m_clients.find(socket);
    return it == m_clients.end() ? nullptr : it->second.get();
}

void CControlServer::OnConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string who =
            "control " + socket->peerAddress().toString().toStdString() + ":" + std::to_string(socket->peerPort());
        // A refused socket never enters m_clients; it deletes itself once its disconnect
        // completes.
        if (static_cast<int>(m_clients.size()) >= m_limits.maxClients) {
            socket->write("-ERR too many clients\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            m_service.LogRequest({who, false, false}, "connect", "refused: too many clients");
            continue;
        }
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->who.who = who;
        // No token yet: Control on a loopback listener, None on a network one until auth succeeds.
        client->rights = m_access.Check({}, !m_network);
        client->who.canWrite = client->rights == Rights::Control;
        client->tokens = m_limits.burst;
        client->refill.start();
        // What the client sends waits in the kernel, not here, while its answers are awaited.
        socket->setReadBufferSize(m_limits.maxLine * 4);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        // The only place a client leaves m_clients; Close and quit end here through the queued
        // disconnect.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            const auto it = m_clients.find(socket);
            if (it == m_clients.end()) return;
            m_service.LogRequest(it->second->who, "disconnect", "closed");
            m_clients.erase(it);
            socket->deleteLater();
        });
        m_service.LogRequest(client->who, "connect", "connected");
        m_clients.emplace(socket, std::move(client));
    }
}

void CControlServer::OnReadable(QTcpSocket* socket) {
    Client* c = Find(socket);
    if (!c || c->closing) return;
    Process(*c);
}

void CControlServer::Process(Client& c) {
    // A busy client's further lines stay buffered until its awaited answer, so answers keep the
    // commands' order.
    while (!c.closing && !c.busy && c.socket) {
        if (!c.in.contains('\n')) {
            // Reads at most one byte past maxLine: with maxLine 4096 and an empty buffer up to
            // 4097 bytes, so a line without newline that reaches 4097 is cut off below.
            const qint64 room = m_limits.maxLine + 1 - c.in.size();
            if (room > 0) c.in += c.socket->read(room);
        }
        const int nl = c.in.indexOf('\n');
        if (nl < 0) {
            if (c.in.size() > m_limits.maxLine)
                Close(c, "a line longer than " + std::to_string(m_limits.maxLine) + " bytes");
            return;
        }
        std::string line = c.in.left(nl).toStdString();
        c.in.remove(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The rate: tokens come back at commandsPerSecond, up to the burst.
        c.tokens = std::min(m_limits.burst, c.tokens + c.refill.restart() / 1000.0 * m_limits.commandsPerSecond);
        // Each line, blank ones too, costs one token: after 250 ms idle at 100 a second, 25 come
        // back, capped at the burst of 400.
        if (c.tokens < 1)
            return Close(c, "more commands than " + std::to_string(static_cast<int>(m_limits.commandsPerSecond)) +
                                " a second");
        c.tokens -= 1;
        // SplitWords thus always sees a non-blank line, which gives Command at least one word in
        // w[0].
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Command(c, line);
    }
}

void CControlServer::Send(Client& c, const std::string& line) {
    if (c.closing || !c.socket) return;
    // A client whose unsent output has grown past maxUnsent is dropped instead of growing it
    // further.
    if (c.socket->bytesToWrite() > m_limits.maxUnsent) return Close(c, "it does not read what is sent to it");
    c.socket->write(line.data(), static_cast<qint64>(line.size()));
    c.socket->write("\r\n", 2);
}

void CControlServer::Answer(Client& c, bool ok, const std::string& text) {
    Send(c, (ok ? "+OK" : "-ERR") + (text.empty() ? std::string() : " " + text));
}

void CControlServer::Close(Client& c, const std::string& why) {
    if (c.closing) return;
    c.closing = true;
    m_service.LogRequest(c.who, "disconnect", "cut off: " + why);
    QPointer<QTcpSocket> socket = c.socket;
    if (!socket) return;
    // The farewell line is written only if little is still queued; a stuck client is aborted
    // without it.
    const bool drained = socket->bytesToWrite() < 4096;
    if (drained) {
        const std::string line =
            "-ERR " + std::string(c.who.chinese ? "连接已断开：" : "disconnected: ") + why + "\r\n";
        socket->write(line.data(), static_cast<qint64>(line.size()));
    }
    // Not now: the socket's disconnected signal removes the client, which the caller may still hold.
    QMetaObject::invokeMethod(
        this,
        [socket, drained] {
            // The socket may have been deleted before this queued call runs; QPointer then reads
            // null.
            if (!socket) return;
            if (drained) socket->disconnectFromHost();
            else socket->abort();
        },
        Qt::QueuedConnection);
}

void CControlServer::Command(Client& c, const std::string& line) {
    std::vector<std::string> w;
    std::string error;
    const bool zh = c.who.chinese;
    if (!SplitWords(line, &w, &error)) return Answer(c, false, (zh ? "无法读懂：" : "cannot read it: ") + error);
    const std::string cmd = w[0];
    auto usage = [&](const char* form) { Answer(c, false, std::string(zh ? "用法：" : "usage: ") + form); };
    if (cmd == "quit") {
        Answer(c, true, zh ? "再见" : "bye");
        // Set before the queued disconnect so Process reads no further lines, while the "bye"
        // still goes out before the close.
        c.closing = true;
        QPointer<QTcpSocket> socket = c.socket;
        QMetaObject::invokeMethod(
            this,
            [socket] {
                if (socket) socket->disconnectFromHost();
            },
            Qt::QueuedConnection);
        return;
    }
    if (cmd == "lang") {
        if (w.size() != 2 || (w[1] != "zh" && w[1] != "en")) return usage("lang zh|en");
        c.who.chinese = w[1] == "zh";
        return Answer(c, true, c.who.chinese ? "中文" : "English");
    }
    if (cmd == "help") return Answer(c, true, HELP);
    // quit, lang, help and auth work without rights; every command below needs at least Read.
    if (cmd == "auth") {
        if (w.size() != 2) return usage("auth TOKEN");
        const Rights r = m_access.Check(w[1], false);
        if (r == Rights::None) {
            m_service.LogRequest(c.who, "auth", "refused");
            Answer(c, false, zh ? "令牌无效" : "unknown token");
            // Each unknown token counts; with maxBadTokens 3 the third one ends the connection.
            if (++c.badTokens >= m_limits.maxBadTokens) Close(c, "too many unknown tokens");
            return;
        }
        c.rights = r;
        c.who.canWrite = r == Rights::Control;
        m_service.LogRequest(c.who, "auth", r == Rights::Control ? "control" : "read");
        return Answer(c, true, r == Rights::Control ? "control" : "read");
    }
    if (c.rights == Rights::None)
        return Answer(c, false, zh ? "需要令牌：auth TOKEN" : "a token is needed: auth TOKEN");

    if (cmd == "rooms") {
        if (w.size() != 1) return usage("rooms");
        nlohmann::json list = nlohmann::json::array();
        for (const RoomView& r : m_service.Rooms()) {
            nlohmann::json j = {{"name", r.name},       {"area", r.area},         {"online", r.online},
                                {"program", r.program}, {"recalled", r.recalled}, {"frame_port", r.framePort}};
            if (!r.online) j["reason"] = r.reason.In(zh);
            list.push_back(std::move(j));
        }
        m_service.LogRequest(c.who, "rooms", "ok");
        return Answer(c, true, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (cmd == "get") {
        if (w.size() != 3) return usage("get ROOM PATH");
        RoomView view;
        if (!m_service.Room(w[1], &view)) {
            m_service.LogRequest(c.who, line, "refused: no such room");
            return Answer(c, false, (zh ? "没有这个房间：" : "no such room: ") + QuoteWord(w[1]));
        }
        m_service.LogRequest(c.who, line, "ok");
        // online and recalled come from the room's view; any other path is answered by the
        // service's Get.
        if (w[2] == "online") return Answer(c, true, view.online ? "true" : "false");
        if (w[2] == "recalled") return Answer(c, true, std::to_string(view.recalled));
        std::string json;
        Said why;
        if (!m_service.Get(w[1], w[2], &json, &why)) return Answer(c, false, why.In(zh));
        return Answer(c, true, json);
    }
    if (cmd == "set") {
        if (w.size() != 4) return usage("set ROOM PATH VALUE|+STEP|-STEP|=VALUE|toggle");
        ValueChange change = ValueChange::Set;
        std::string value = w[3];
        // "toggle" and steps keep the value whole; a leading "=" is stripped so values like "-3"
        // or "+x" are set as given.
        if (value == "toggle") change = ValueChange::Toggle;
        else if (IsStep(value)) change = ValueChange::Step;
        else if (!value.empty() && value[0] == '=') value.erase(0, 1);
        const std::string head = QuoteWord(w[1]) + " " + w[2] + " ";
        // The answer comes from the service's reply, prefixed with the quoted room and path; the
        // client stays busy until then.
        m_service.Set(c.who, w[1], w[2], change, value,
                      AnswerLater(c, [head](const Said& text, bool chinese) { return head + text.In(chinese); }));
        return;
    }
    if (cmd == "recall") {
        if (w.size() != 3) return usage("recall ROOM 1..10");
        char* end = nullptr;
        const long n = std::strtol(w[2].c_str(), &end, 10);
        // The whole word must be a number; strtol's overflow gives LONG_MAX, which the clamp turns
        // into 99 so the cast to int cannot wrap.
        if (!end || *end || w[2].empty()) return usage("recall ROOM 1..10");
        const std::string head = QuoteWord(w[1]) + " recalled ";
        m_service.Recall(c.who, w[1], static_cast<int>(std::clamp(n, -1L, 99L)),
                         AnswerLater(c, [head](const Said& text, bool) { return head + text.en; }));
        return;
    }
    if (cmd == "subscribe") {
        if (w.size() != 3 && w.size() != 4) return usage("subscribe ROOM|* PATH|*|PREFIX/* [LABEL]");
        // Without a label the subscription is labelled "-", and unsubscribe with "-" removes it.
        Subscription s{w[1], w[2], w.size() == 4 ? w[3] : "-"};
        RoomView view;
        if (s.room != "*" && !m_service.Room(s.room, &view))
            return Answer(c, false, (zh ? "没有这个房间：" : "no such room: ") + QuoteWord(s.room));
        const bool prefix = s.path.size() >= 2 && s.path.compare(s.path.size() - 2, 2, "/*") == 0;
        // Besides "*", a prefix, online and recalled, a path must be one IsProgramValuePath
        // accepts; rooms other than "*" must exist now.
        if (s.path != "*" && !prefix && s.path != "online" && s.path != "recalled" && !IsProgramValuePath(s.path))
            return Answer(c, false, (zh ? "没有这个值：" : "no such value: ") + s.path);
        if (c.subs.size() >= 1000) return Answer(c, false, zh ? "订阅太多" : "too many subscriptions");
        c.subs.push_back(s);
        m_service.LogRequest(c.who, line, "ok");
        Answer(c, true, "subscribed " + QuoteWord(s.label));
        // The current state follows the "+OK", so the client learns the present values before any
        // change.
        SendState(c, s);
        return;
    }
    if (cmd == "unsubscribe") {
        if (w.size() > 2) return usage("unsubscribe [LABEL]");
        const std::size_t before = c.subs.size();
        // Without a label every subscription goes; the answer counts how many were removed.
        std::erase_if(c.subs, [&](const Subscription& s) { return w.size() == 1 || s.label == w[1]; });
        m_service.LogRequest(c.who, line, "ok");
        return Answer(c, true, "unsubscribed " + std::to_string(before - c.subs.size()));
    }
    Answer(c, false,
           (zh ? "未知命令：" : "unknown command: ") + QuoteWord(cmd) +
               (zh ? "（help 列出命令）" : " (help lists them)"));
}

CVenueService::Reply CControlServer::AnswerLater(Client& c, std::function<std::string(const Said&, bool)> okText) {
    // Set before the service is called, in case its reply comes at once; the reply clears it.
    c.busy = true;
    QPointer<QTcpSocket> socket = c.socket;
    return [this, socket, okText = std::move(okText)](bool ok, const Said& text) {
        // A client gone before the reply gets nothing; the socket pointer also guards against a
        // reused address.
        Client* client = socket ? Find(socket) : nullptr;
        if (!client) return;
        client->busy = false;
        Answer(*client, ok, ok ? okText(text, client->who.chinese) : text.In(client->who.chinese));
        // Commands that came meanwhile; after the current call has returned.
        QMetaObject::invokeMethod(
            this,
            [this, socket] {
                if (Client* again = socket ? Find(socket) : nullptr) Process(*again);
            },
            Qt::QueuedConnection);
    };
}

std::string CControlServer::PushLine(const std::string& label, const std::string& room, const std::string& what) {
    return "! " + QuoteWord(label) + " " + QuoteWord(room) + " " + what;
}

void CControlServer::SendState(Client& c, const Subscription& s) {
    // "online" goes to every matching subscription, whatever its path; values are sent only for an
    // online room.
    for (const RoomView& r : m_service.Rooms()) {
        if (!Matches(s.room, r.name)) continue;
        // Whether the room's values are known concerns every subscription to it.
        Send(c, PushLine(s.label, r.name, std::string("online ") + (r.online ? "true" : "false")));
        if (Matches(s.path, "recalled")) Send(c, PushLine(s.label, r.name, "recalled " + std::to_string(r.recalled)));
        if (!r.online) continue;
        for (const auto& [path, json] : m_service.Values(r.name))
            if (Matches(s.path, path)) Send(c, PushLine(s.label, r.name, path + " " + json));
    }
}

// A client with several matching subscriptions gets one line for each, each with its own label.
void CControlServer::PushToSubscribers(const std::string& room, const std::string& path, const std::string& what) {
    // Sending may cut a client off, which ends its connection only later: the list stays valid.
    for (auto& [socket, client] : m_clients)
        for (const Subscription& s : client->subs)
            if (Matches(s.room, room) && (path.empty() || Matches(s.path, path)))
                Send(*client, PushLine(s.label, room, what));
}

void CControlServer::Push(const std::string& room, const std::string& path, const std::string& json) {
    PushToSubscribers(room, path, path + " " + json);
}

// Offline or online concerns every value of the room: every subscription to it hears it.
void CControlServer::PushOnline(const std::string& room, bool online) {
    PushToSubscribers(room, {}, std::string("online ") + (online ? "true" : "false"));
}

void CControlServer::PushRecalled(const std::string& room) {
    RoomView view;
    // The recall count is read anew from the service; a room it no longer knows pushes nothing.
    if (m_service.Room(room, &view)) PushToSubscribers(room, "recalled", "recalled " + std::to_string(view.recalled));
}
