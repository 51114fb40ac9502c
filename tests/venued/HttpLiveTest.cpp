// The WebSocket of the venue service: the whole state on connecting, then every change whoever
// made it; changes asked through it; and clients that misbehave cut off while the others go on.
#include <QWebSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "venued/HttpTestSupport.h"

namespace {

// A WebSocket client that keeps every message it gets.
struct LiveClient {
    explicit LiveClient(const QString& url) {
        // The handler is connected before open so the first message, the state, cannot be missed.
        // Each text message is parsed as JSON and appended in arrival order.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { messages.push_back(Json::parse(m.toStdString())); });
        socket.open(QUrl(url));
    }
    bool Open() {
        // Open is true once any message has come, which is the state sent on connecting.
        return WaitFor([this] { return !messages.empty(); });
    }
    // The first message of that type (and room, path) from `from` on, waiting for it.
    const Json* Next(const std::string& type, std::size_t from = 0, const std::string& path = "") {
        // The scan restarts at `from` on every poll, because messages keep growing while WaitFor
        // runs. It returns null if the wait times out. Callers pass messages.size() taken before
        // they act, so older matches are skipped.
        const Json* found = nullptr;
        WaitFor([&] {
            for (std::size_t i = from; i < messages.size() && !found; ++i)
                if (messages[i]["type"] == type && (path.empty() || messages[i].value("path", "") == path))
                    found = &messages[i];
            return found != nullptr;
        });
        return found;
    }
    QWebSocket socket;
    std::vector<Json> messages;
};

class HttpLiveTest : public HttpFixture {
protected:
    QString Ws(const QString& query = "") { return "ws://127.0.0.1:" + QString::number(http->Port()) + "/ws" + query; }
};

TEST_F(HttpLiveTest, SendsTheWholeStateThenEveryChangeWhoeverMadeIt) {
    Start();
    // Room 3 is offline before the connection, so the first state already shows it without values.
    service.SetOnline("Room 3", false);
    LiveClient desk(Ws());
    ASSERT_TRUE(desk.Open());
    const Json& state = desk.messages[0];
    ASSERT_EQ(state["type"], "state");
    ASSERT_EQ(state["rooms"].size(), 3u);
    EXPECT_EQ(state["rooms"][1]["name"], "VIP 包厢");
    EXPECT_EQ(state["rooms"][1]["values"]["mic/volume_db"], -5);
    // Without a paths filter, every path of the program is sent.
    EXPECT_EQ(state["rooms"][1]["values"].size(), ProgramValuePaths().size());
    EXPECT_EQ(state["rooms"][2]["online"], false);
    EXPECT_TRUE(state["rooms"][2]["values"].is_null());
    EXPECT_EQ(state["ranges"]["mic/volume_db"]["max"], 10.0);
    // A loopback client without a token may make changes, so readonly is false.
    EXPECT_EQ(state["readonly"], false);

    // Another client over HTTP, the processor itself, a room going offline and back.
    std::size_t from = desk.messages.size();
    // A change made over HTTP by another client must reach this WebSocket as a value message. The
    // value -11 arrives as a number, not text.
    ASSERT_EQ(Call("PUT", "/api/rooms/Room%201/values/mic/volume_db", R"({"value": -11})").status, 200);
    const Json* change = desk.Next("value", from);
    ASSERT_TRUE(change);
    EXPECT_EQ(*change, (Json{{"type", "value"}, {"room", "Room 1"}, {"path", "mic/volume_db"}, {"value", -11}}));

    from = desk.messages.size();
    // The processor reports "60" as text, and it is pushed as the number 60.
    service.ChangeFromProcessor("VIP 包厢", "effect/echo_level_pct", "60");
    change = desk.Next("value", from);
    ASSERT_TRUE(change);
    EXPECT_EQ((*change)["room"], "VIP 包厢");
    EXPECT_EQ((*change)["value"], 60);

    // A recall made over HTTP (or any other way) shows as the room's new "recalled".
    from = desk.messages.size();
    // A recall shows up as a room message carrying the new recalled program.
    ASSERT_EQ(Call("POST", "/api/rooms/VIP%20%E5%8C%85%E5%8E%A2/recall", R"({"program": 4})").status, 200);
    const Json* recalled = desk.Next("room", from);
    ASSERT_TRUE(recalled);
    EXPECT_EQ((*recalled)["recalled"], 4);

    from = desk.messages.size();
    // Going offline is pushed as a room message with the reason in the connection's language,
    // English here.
    service.SetOnline("Room 1", false);
    const Json* room = desk.Next("room", from);
    ASSERT_TRUE(room);
    EXPECT_EQ((*room)["name"], "Room 1");
    EXPECT_EQ((*room)["online"], false);
    EXPECT_EQ((*room)["reason"], "did not answer");

    // Another language: the state again, its reasons in that language.
    from = desk.messages.size();
    // A lang message makes the server resend the whole state. Room 1, now offline, has its reason
    // in Chinese.
    desk.socket.sendTextMessage(R"({"type":"lang","lang":"zh"})");
    const Json* restated = desk.Next("state", from);
    ASSERT_TRUE(restated);
    EXPECT_EQ((*restated)["rooms"][0]["reason"], "没有应答");

    // A new connection gets the whole state again as it is now.
    LiveClient again(Ws("?lang=zh"));
    ASSERT_TRUE(again.Open());
    EXPECT_EQ(again.messages[0]["rooms"][0]["online"], false);
    EXPECT_EQ(again.messages[0]["rooms"][0]["reason"], "没有应答");
    EXPECT_EQ(again.messages[0]["rooms"][1]["values"]["effect/echo_level_pct"], 60);
}

TEST_F(HttpLiveTest, TakesChangesAndRecallsAndAnswersEachByItsId) {
    Start();
    // The paths filter limits which values this client gets, both in the state and in later
    // pushes.
    LiveClient desk(Ws("?paths=mic/volume_db,mic/on,name"));
    LiveClient other(Ws());
    ASSERT_TRUE(desk.Open());
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(desk.messages[0]["rooms"][0]["values"].size(), 3u) << "only the values asked for";

    struct Case {
        const char* message;
        int status;
        Json value; // the reply's value, or a part of its error
    };
    // Rows share state in order. VIP's mic at -5 with step -3 gives -8. 99 lies outside the mic's
    // range, whose maximum the state gives as 10. A set with no value, step or toggle is refused
    // with "one of", and program 0 is out of range. Replies are found by type "reply", because
    // pushes interleave with them.
    const Case cases[] = {
        {R"({"type":"set","id":1,"room":"VIP 包厢","path":"mic/volume_db","step":-3})", 200, -8},
        {R"({"type":"set","id":2,"room":"VIP 包厢","path":"mic/on","toggle":true})", 200, false},
        {R"({"type":"set","id":3,"room":"VIP 包厢","path":"mic/volume_db","value":99})", 400, "expected"},
        {R"({"type":"set","id":4,"room":"Nowhere","path":"mic/volume_db","value":1})", 404, "no such room"},
        {R"({"type":"set","id":5,"room":"VIP 包厢","path":"mic/volume_db"})", 400, "one of"},
        {R"({"type":"recall","id":6,"room":"VIP 包厢","program":4})", 200, 4},
        {R"({"type":"recall","id":7,"room":"VIP 包厢","program":0})", 400, ""},
        {R"({"type":"dance","id":8})", 400, "malformed"},
        {R"(not json)", 400, "JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Searching from the current size keeps the previous row's reply from being taken for this
        // one.
        const std::size_t from = desk.messages.size();
        desk.socket.sendTextMessage(c.message);
        const Json* reply = desk.Next("reply", from);
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["status"], c.status) << reply->dump();
        if (c.status == 200) {
            EXPECT_EQ((*reply)["value"], c.value);
        } else if (c.value.is_string()) {
            EXPECT_NE((*reply)["error"].get<std::string>().find(c.value.get<std::string>()), std::string::npos)
                << reply->dump();
        }
    }
    // The other desk saw the changes and the recall.
    EXPECT_TRUE(other.Next("value", 0, "mic/on"));
    const Json* recalled = other.Next("room");
    ASSERT_TRUE(recalled);
    EXPECT_EQ((*recalled)["recalled"], 4);
    // The desk that asked only for some values got no others.
    for (const Json& m : desk.messages) {
        if (m["type"] == "value") {
            EXPECT_TRUE(m["path"] == "mic/volume_db" || m["path"] == "mic/on" || m["path"] == "name");
        }
    }
}

TEST_F(HttpLiveTest, OffLoopbackTheWebSocketNeedsATokenAndAReadTokenOnlyWatches) {
    CHttpService::Options options;
    options.loopbackListener = false;
    Start(options);
    LiveClient none(Ws());
    // A client without a token gets nothing within 300 ms and is not left connected.
    EXPECT_FALSE(WaitFor([&] { return !none.messages.empty(); }, 300));
    EXPECT_NE(none.socket.state(), QAbstractSocket::ConnectedState);

    LiveClient watcher(Ws(QString("?token=") + READ_TOKEN));
    ASSERT_TRUE(watcher.Open());
    // A read token given as ?token= connects with readonly set.
    EXPECT_EQ(watcher.messages[0]["readonly"], true);
    watcher.socket.sendTextMessage(R"({"type":"set","id":1,"room":"Room 1","path":"mic/volume_db","value":-1})");
    const Json* reply = watcher.Next("reply");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["status"], 403);
    // The refused set does not cut the watcher off; it is still the one live client.
    EXPECT_EQ(http->LiveClients(), 1);
    // The event log names the client, never its token.
    ASSERT_FALSE(service.logged.empty());
    for (const std::string& line : service.logged) EXPECT_EQ(line.find(READ_TOKEN), std::string::npos) << line;
}

// A raw client with a tiny receive window that completes the handshake and then never reads.
int SilentClient(quint16 port) {
    // SO_RCVBUF is set before connect so the small receive window applies to the connection. Any
    // failure returns -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    // A fixed, well-formed upgrade request; the reply to it is never read.
    const std::string handshake = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (::write(fd, handshake.data(), handshake.size()) != static_cast<ssize_t>(handshake.size())) return -1;
    return fd;
}

TEST_F(HttpLiveTest, AClientThatNeverReadsIsCutOffWhileAnotherKeepsGettingChanges) {
    CHttpService::Options options;
    // The send limit is 256 KiB, so about sixteen 16 KiB changes left unread beyond what the
    // kernel buffers hold are enough to cut a client off.
    options.live.sendLimit = 256 * 1024;
    Start(options);
    const int silent = SilentClient(http->Port());
    ASSERT_GE(silent, 0);
    LiveClient reader(Ws());
    ASSERT_TRUE(reader.Open());
    // Both clients must be counted before the flood, or the check at 533 would end at once.
    ASSERT_TRUE(WaitFor([&] { return http->LiveClients() == 2; }));
    // Bulky changes, each one read by the reader before the next.
    const std::string bulky = "\"" + std::string(16 * 1024, 'x') + "\"";
    int sent = 0;
    // The loop ends as soon as one client is dropped, or after 4000 changes, about 64 MB. Each
    // change must reach the reader before the next is sent, so only the silent client can fall
    // behind.
    while (http->LiveClients() == 2 && sent < 4000) {
        const std::size_t from = reader.messages.size();
        emit service.ValueChanged("Room 1", "name", bulky);
        ++sent;
        ASSERT_TRUE(reader.Next("value", from)) << "the reader stopped getting changes after " << sent;
    }
    EXPECT_EQ(http->LiveClients(), 1) << "the silent client is still served after " << sent << " changes";
    const std::size_t from = reader.messages.size();
    // After the silent client is cut off, changes must still reach the reader.
    service.ChangeFromProcessor("Room 1", "mic/volume_db", "-30");
    EXPECT_TRUE(reader.Next("value", from, "mic/volume_db"));
    ::close(silent);
}

TEST_F(HttpLiveTest, OversizedMessagesTooManyRequestsAndTooManyClientsAreRefused) {
    CHttpService::Options options;
    options.live.maxClients = 2;
    // maxMessage is 4096, so the 8192-character message below is over it.
    options.live.maxMessage = 4096;
    Start(options);
    LiveClient a(Ws()), b(Ws());
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    LiveClient c(Ws());
    // With two clients already connected, a third gets no state within 300 ms.
    EXPECT_FALSE(WaitFor([&] { return !c.messages.empty(); }, 300)) << "a third client is refused";

    a.socket.sendTextMessage(QString(8192, 'x'));
    ASSERT_TRUE(WaitFor([&] { return a.socket.state() == QAbstractSocket::UnconnectedState; }));
    // An oversized message closes that client with the too-much-data close code.
    EXPECT_EQ(a.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);

    // b floods with requests the processor does not answer yet.
    service.hold = true;
    for (int i = 0; i < 40; ++i)
        b.socket.sendTextMessage(R"({"type":"set","room":"Room 1","path":"mic/volume_db","step":1})");
    ASSERT_TRUE(WaitFor([&] { return b.socket.state() == QAbstractSocket::UnconnectedState; }));
    // Releasing the held changes lets the server finish them after b has gone.
    service.Release();
    // a and b are gone and c was never admitted, so no live clients remain, and a new one must
    // then be accepted.
    ASSERT_TRUE(WaitFor([&] { return http->LiveClients() == 0; }));
    LiveClient d(Ws());
    EXPECT_TRUE(d.Open()) << "room was made";
}

} // namespace
