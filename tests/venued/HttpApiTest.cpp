// The JSON API over the venue service, through a real HTTP client on loopback: what each address
// answers, the status of every refusal, tokens, languages, limits and the event log.
#include <QSignalSpy>

#include "venued/HttpTestSupport.h"

namespace {

const QString VIP = "/api/rooms/VIP%20%E5%8C%85%E5%8E%A2";

class HttpApiTest : public HttpFixture {};

TEST_F(HttpApiTest, ReadsRoomsAndValuesByPercentEncodedNames) {
    Start();
    // Room 3 goes offline before any request, so the room list shows it with online false, a null
    // program and a reason, and its values answer null or 409.
    service.SetOnline("Room 3", false);
    struct Case {
        QString target;
        int status;
        const char* pointer; // a JSON pointer into the answer
        Json expected;
    };
    // JSON pointers escape "/" inside a key as "~1", so "/values/mic~1volume_db" reaches the flat
    // key "mic/volume_db" in the "values" object. "%FF" decodes to a byte that is not valid UTF-8,
    // so it is answered 400 as malformed rather than 404 as an unknown room.
    const Case cases[] = {
        {"/api/rooms", 200, "/rooms/1/name", "VIP 包厢"},
        {"/api/rooms", 200, "/rooms/0/program", "KTV Hall"},
        {"/api/rooms", 200, "/rooms/2/online", false},
        {"/api/rooms", 200, "/rooms/2/program", nullptr},
        {"/api/rooms", 200, "/rooms/2/reason", "did not answer"},
        {VIP, 200, "/values/mic~1volume_db", -5},
        {VIP, 200, "/values/outputs~13~1on", true},
        {VIP + "/values/effect/echo_level_pct", 200, "/value", 55},
        {VIP + "/values/outputs/0/name", 200, "/value", "FL"},
        {"/api/rooms/Room%203", 200, "/values", nullptr},
        {"/api/rooms/Room%203/values/mic/volume_db", 409, "/error", "the room is offline; its values are unknown"},
        {"/api/rooms/Room%209", 404, "/error", "no such room"},
        {"/api/rooms/Room%209/values/mic/volume_db", 404, "/error", "no such room"},
        {VIP + "/values/mic/loudness", 404, "/error", "no such value"},
        {"/api/rooms/%FF", 400, "/error", "malformed request"},
        {"/api/nothing", 404, "/error", "no such address"},
    };
    for (const Case& c : cases) {
        // Several rows share a target, so the trace names the pointer too.
        SCOPED_TRACE(c.target.toStdString() + " " + c.pointer);
        const HttpAnswer answer = Call("GET", c.target);
        EXPECT_EQ(answer.status, c.status);
        // An ASSERT is used because at() would throw on a missing pointer; it stops the whole test
        // and prints the raw body instead.
        ASSERT_TRUE(answer.body.contains(Json::json_pointer(c.pointer))) << answer.raw.toStdString();
        EXPECT_EQ(answer.body.at(Json::json_pointer(c.pointer)), c.expected);
    }
}

TEST_F(HttpApiTest, ChangesAndRecallsAnswerWithTheOutcomeAndItsStatus) {
    Start();
    service.SetOnline("Room 3", false);
    struct Case {
        QByteArray method;
        QString target;
        QByteArray body;
        int status;
        Json value;             // the new value (200) or a part of the error
        const char* reads = ""; // the value read back afterwards, when given
    };
    // Most rows change this one value, so their order matters.
    const QString mic = VIP + "/values/mic/volume_db";
    // Rows run in order against shared state. The mic goes -10 by value, then step -3 gives -13,
    // then step 1.0 gives -12, and every refused row must leave it at -12. A step is accepted on
    // PUT as well as POST. The refused recalls (11 and "3") must not replace the accepted program
    // 3, which is checked after the loop.
    const Case cases[] = {
        {"PUT", mic, R"({"value": -10})", 200, -10, "-10"},
        {"POST", mic, R"({"step": -3})", 200, -13, "-13"},
        {"PUT", mic, R"({"step": 1.0})", 200, -12, "-12"},
        {"PUT", VIP + "/values/outputs/2/on", R"({"toggle": true})", 200, false, "false"},
        {"PUT", VIP + "/values/name", R"({"value": "Party"})", 200, "Party", "\"Party\""},
        {"PUT", mic, R"({"value": 30})", 400, "expected a number", "-12"},
        {"PUT", mic, R"({"toggle": true})", 400, "switch", "-12"},
        {"PUT", mic, R"({"value": -1, "step": 1})", 400, "one of", "-12"},
        {"PUT", mic, R"({"toggle": false})", 400, "one of"},
        {"PUT", mic, R"([-10])", 400, "JSON object"},
        {"PUT", mic, "-10", 400, "JSON object"},
        {"PUT", VIP + "/values/mic/loudness", R"({"value": 1})", 404, ""},
        {"PUT", "/api/rooms/Room%209/values/mic/volume_db", R"({"value": 1})", 404, "no such room"},
        {"PUT", "/api/rooms/Room%203/values/mic/volume_db", R"({"value": 1})", 409, "offline"},
        {"POST", VIP + "/recall", R"({"program": 3})", 200, 3, ""},
        {"POST", VIP + "/recall", R"({"program": 11})", 400, ""},
        {"POST", VIP + "/recall", R"({"program": "3"})", 400, "program from 1 to 10"},
        {"GET", VIP + "/recall", "", 405, "method"},
        {"DELETE", mic, "", 405, "method"},
        {"POST", "/api/rooms", R"({})", 405, "method"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + " " + c.target + " " + c.body).toStdString());
        const HttpAnswer answer = Call(c.method, c.target, c.body);
        // The raw body is printed because a wrong status usually comes with an error text that
        // explains it.
        EXPECT_EQ(answer.status, c.status) << answer.raw.toStdString();
        if (c.status == 200) {
            // A 200 answer carries the new value under "value", or under "program" for a recall.
            EXPECT_EQ(answer.body[c.target.endsWith("/recall") ? "program" : "value"], c.value);
        } else if (c.value.is_string()) {
            // The expected text only has to occur somewhere in the error. A row whose text is ""
            // checks nothing beyond the status, because find of an empty string succeeds at
            // position 0.
            EXPECT_NE(answer.body.value("error", "").find(c.value.get<std::string>()), std::string::npos)
                << answer.raw.toStdString();
        }
        // reads defaults to "", and those rows skip the read-back.
        if (*c.reads) {
            std::string now;
            Said error;
            // section takes what follows "/values/" in the target, so VIP + "/values/outputs/2/on"
            // gives "outputs/2/on". Get hands back text, which is why a string reads back quoted
            // and a boolean reads back as "false". Only rows aimed at VIP give reads, because the
            // room is named here.
            service.Get("VIP 包厢", c.target.section("/values/", 1).toStdString(), &now, &error);
            EXPECT_EQ(now, c.reads);
        }
    }
    RoomView view;
    service.Room("VIP 包厢", &view);
    // Only one of the three recalls was accepted, so 3 must still be the recalled program.
    EXPECT_EQ(view.recalled, 3);
}

// A change is answered when the processor acknowledged it, however long that takes, and a
// request sent behind it on the same connection is answered after it.
TEST_F(HttpApiTest, AnswersAChangeWhenTheProcessorAcknowledgedItAndKeepsTheOrder) {
    Start();
    // With hold set, the fake service keeps each change in held without acknowledging it until
    // Release is called.
    service.hold = true;
    const QByteArray body = R"({"value": -20})";
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, http->Port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Both requests go out in one write, pipelined on one connection. Content-Length marks where
    // the PUT's body ends and the GET begins.
    socket.write("PUT /api/rooms/Room%201/values/mic/volume_db HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body +
                 "GET /api/rooms/Room%201/values/mic/volume_db HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray got;
    // This waits until the change is pending in the service, so the silence checked next is
    // measured while it is unacknowledged.
    WaitFor([&] { return !service.held.empty(); });
    // For 200 ms neither answer may arrive. The GET must not overtake the change it was sent
    // behind.
    EXPECT_FALSE(WaitFor(
        [&] {
            got += socket.readAll();
            return !got.isEmpty();
        },
        200));
    service.Release();
    ASSERT_TRUE(WaitFor([&] {
        got += socket.readAll();
        return got.count("HTTP/1.1 200") == 2;
    }));
    // Compact JSON has no space after the colon. Finding a second "value":-20 after the first
    // shows that the GET's answer also read -20, which it can do only if it was served after the
    // change.
    const qsizetype first = got.indexOf(R"("value":-20)");
    ASSERT_GE(first, 0) << got.toStdString();
    EXPECT_GT(got.indexOf(R"("value":-20)", first + 1), first) << "the read comes after the change";
}

// A change whose frames went out but that the processor never acknowledged.
class UnacknowledgedService : public CFakeVenueService {
public:
    using CFakeVenueService::CFakeVenueService;
    // Set stores the reply callback and never calls it, so the HTTP request stays open until the
    // test invokes pending.
    void Set(const ServiceClient&, const std::string&, const std::string&, ValueChange, const std::string&,
             Reply reply) override {
        pending = std::move(reply);
    }
    Reply pending;
};

TEST(HttpApiFailureTest, AChangeTheProcessorDidNotAcknowledgeIs502AndAClientGoneMeanwhileIsNoHarm) {
    // This test builds its own service and HTTP server because the fake's Set has to be replaced;
    // the fixture's service would answer at once.
    UnacknowledgedService service({"Room 1"}, DemoProgram());
    CAccess access;
    CHttpService http(service, access, {});
    QString error;
    ASSERT_TRUE(http.Listen(QHostAddress::LocalHost, 0, &error));
    QNetworkAccessManager network;
    // NoProxy keeps the loopback requests from being routed through a system proxy.
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(
        QUrl("http://127.0.0.1:" + QString::number(http.Port()) + "/api/rooms/Room%201/values/mic/volume_db?lang=zh"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.put(request, R"({"value": -1})");
    ASSERT_TRUE(WaitFor([&] { return bool(service.pending); }));
    // Invoking the stored reply with false and a Chinese/English pair reports the change as
    // unacknowledged. The test expects 502, with the Chinese text because of lang=zh.
    service.pending(false, {"没有应答", "did not answer"});
    ASSERT_TRUE(WaitFor([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 502);
    EXPECT_EQ(Json::parse(reply->readAll().toStdString())["error"], "没有应答");
    reply->deleteLater();

    // pending is cleared so the wait below sees the second request's callback, not the first
    // one's.
    service.pending = nullptr;
    reply = network.put(request, R"({"value": -2})");
    ASSERT_TRUE(WaitFor([&] { return bool(service.pending); }));
    // The client goes away while its change is still pending.
    reply->abort();
    reply->deleteLater();
    // The wait lets the server notice the closed connection before the late acknowledgement
    // arrives.
    QTest::qWait(50);
    // Acknowledging after the client has gone must do no harm; the test passes if this returns
    // quietly.
    service.pending(true, {"-2", "-2"});
}

TEST_F(HttpApiTest, ErrorsComeInTheLanguageTheClientAsksFor) {
    Start();
    struct Case {
        QString query;
        QByteArray acceptLanguage;
        const char* error;
    };
    const Case cases[] = {
        {"", "", "no such room"},
        {"?lang=zh", "", "没有这个房间"},
        {"?lang=en", "zh-CN", "no such room"},
        {"", "zh-CN,zh;q=0.9,en;q=0.8", "没有这个房间"},
        {"", "en-US,en;q=0.9,zh-CN;q=0.8", "no such room"},
        {"", "fr, zh;q=0.5", "没有这个房间"},
        {"", "zh;q=0, en", "no such room"},
        {"", "zh, en", "没有这个房间"},
        {"", "en, zh", "no such room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.query + " " + c.acceptLanguage).toStdString());
        // An unknown room always answers 404, so every row has an error text to compare.
        const HttpAnswer answer =
            Call("GET", "/api/rooms/Nowhere" + c.query, {}, {{"Accept-Language", c.acceptLanguage}});
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.body["error"], c.error);
    }
}

TEST_F(HttpApiTest, OffLoopbackEveryRequestNeedsATokenAndAReadTokenOnlyReads) {
    CHttpService::Options options;
    // With loopbackListener off, requests must carry tokens even though the test still connects
    // over loopback.
    options.loopbackListener = false;
    Start(options);
    const QByteArray control = QByteArray("Bearer ") + CONTROL_TOKEN;
    const QByteArray read = QByteArray("Bearer ") + READ_TOKEN;
    const QString mic = "/api/rooms/Room%201/values/mic/volume_db";
    struct Case {
        QByteArray method;
        QString target;
        QByteArray authorization;
        int status;
    };
    // A token may come as a Bearer header or as ?token=, and the page "/" needs one too. A read
    // token is refused with 403 for any change or recall.
    const Case cases[] = {
        {"GET", "/api/rooms", "", 403},
        {"GET", "/", "", 403},
        {"GET", "/api/rooms", "Bearer not-a-token-at-all-x", 403},
        {"GET", "/api/rooms", read, 200},
        {"GET", QString("/api/rooms?token=") + READ_TOKEN, "", 200},
        {"GET", QString("/?token=") + READ_TOKEN, "", 200},
        {"PUT", mic, "", 403},
        {"PUT", mic, read, 403},
        {"POST", "/api/rooms/Room%201/recall", read, 403},
        {"PUT", mic, control, 200},
        {"PUT", mic + "?token=" + CONTROL_TOKEN, "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.method + " " + c.target + " " + c.authorization).toStdString());
        // The recall row gets a program, and every other change steps the mic by -1. GETs send no
        // body.
        const QByteArray body = c.target.endsWith("recall") ? R"({"program": 1})" : R"({"step": -1})";
        const HttpAnswer answer =
            Call(c.method, c.target, c.method == "GET" ? QByteArray() : body, {{"Authorization", c.authorization}});
        EXPECT_EQ(answer.status, c.status) << answer.raw.toStdString();
    }
    std::string now;
    Said error;
    service.Get("Room 1", "mic/volume_db", &now, &error);
    // Room 1 starts at -5 with the demo program. The two accepted steps of -1 give -6, then -7.
    // Any refused change leaking through would move it further.
    EXPECT_EQ(now, "-7") << "only the two changes with the control token were made";
}

TEST_F(HttpApiTest, EveryRequestIsLoggedWithTheClientItCameFrom) {
    Start();
    Call("GET", "/api/rooms");
    Call("GET", "/api/rooms/Nowhere");
    Call("PUT", "/api/rooms/Room%201/values/mic/volume_db", R"({"value": -9})");
    Call("PUT", "/api/rooms/Room%201/values/mic/volume_db", R"({"value": "loud", "step": 1})");
    // There are three lines for four calls, because the accepted PUT is not logged here. It
    // reaches the service's sets instead, while the refused PUT is logged as "refused".
    ASSERT_EQ(service.logged.size(), 3u);
    // rfind(x, 0) == 0 is a prefix test: each line starts with the client's loopback address.
    EXPECT_EQ(service.logged[0].rfind("http 127.0.0.1:", 0), 0u) << service.logged[0];
    EXPECT_NE(service.logged[0].find("GET /api/rooms ok"), std::string::npos) << service.logged[0];
    EXPECT_NE(service.logged[1].find("GET /api/rooms/Nowhere 404"), std::string::npos) << service.logged[1];
    EXPECT_NE(service.logged[2].find("set Room 1 mic/volume_db refused"), std::string::npos) << service.logged[2];
    // The change itself went to the service, which logs it.
    ASSERT_EQ(service.sets.size(), 1u);
    EXPECT_EQ(service.sets[0].rfind("http 127.0.0.1:", 0), 0u);
    EXPECT_NE(service.sets[0].find("Room 1 mic/volume_db -9"), std::string::npos) << service.sets[0];
}

TEST_F(HttpApiTest, RequestsBeyondTheLimitsAreRefusedWithTheirStatusAndNothingChanges) {
    CHttpService::Options options;
    // The limits are small, so a few kilobytes are enough to cross them.
    options.http.maxBody = 1024;
    options.http.maxHead = 2048;
    Start(options);
    const QByteArray put = "PUT /api/rooms/Room%201/values/mic/volume_db HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* status;
    };
    // The Content-Length of 100000000 exceeds maxBody 1024, so the answer comes from the head
    // alone. The 4096-byte header with no blank line exceeds maxHead 2048. Rows with Connection:
    // close make the server end the connection after answering, which is what Raw waits for, so
    // they don't run into its time-out.
    const Case cases[] = {
        {"a body over the limit, refused before it is sent", put + "Content-Length: 100000000\r\n\r\n", "413"},
        {"a body in chunks", put + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"va\r\n0\r\n\r\n", "501"},
        {"two lengths", put + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", "400"},
        {"a head without end", "GET / HTTP/1.1\r\nX: " + QByteArray(4096, 'a'), "431"},
        {"no request line", "\r\n\r\n", "400"},
        {"a proxy's target", "GET http://other/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "400"},
        {"no host", "GET / HTTP/1.1\r\n\r\n", "400"},
        {"another version", "GET / HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", "505"},
        {"a site's name pointed at this machine",
         "GET /api/rooms HTTP/1.1\r\nHost: elsewhere.example:8080\r\nConnection: close\r\n\r\n", "403"},
        {"a change from another site's page",
         put + "Connection: close\r\nOrigin: http://elsewhere.example\r\nContent-Length: 14\r\n\r\n{\"value\": -30}",
         "403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray got = Raw(c.bytes);
        EXPECT_TRUE(got.startsWith(QByteArray("HTTP/1.1 ") + c.status)) << got.left(200).toStdString();
        // Every refusal carries a JSON "error" body, even the ones answered before a full head was
        // read.
        EXPECT_TRUE(got.contains("\"error\"")) << got.toStdString();
    }
    // Even the Origin row, whose body was valid, must not have reached the service.
    EXPECT_TRUE(service.sets.empty());
}

TEST_F(HttpApiTest, ConnectionsBeyondTheCapAreRefusedAndSilentOnesTimeOut) {
    CHttpService::Options options;
    options.http.maxConnections = 2;
    // requestMs of 300 makes the time-outs quick enough for a test.
    options.http.requestMs = 300;
    Start(options);
    QTcpSocket a, b;
    for (QTcpSocket* s : {&a, &b}) {
        s->connectToHost(QHostAddress::LocalHost, http->Port());
        ASSERT_TRUE(s->waitForConnected(5000));
    }
    // The server must count both sockets before the third connection is tried, or the cap would
    // not yet be reached.
    ASSERT_TRUE(WaitFor([&] { return http->Connections() == 2; }));
    // Over the cap the server answers 503 at once rather than leaving the connection waiting.
    EXPECT_TRUE(Raw("GET /api/rooms HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").startsWith("HTTP/1.1 503"));
    // One that never sent a request is closed after its time; one that stopped within its request
    // is told why; and room is made.
    b.write("GET /api/rooms HTTP/1.1\r\nHost:");
    ASSERT_TRUE(WaitFor([&] { return a.state() == QAbstractSocket::UnconnectedState; }));
    // A connection that never began a request is closed without any answer.
    EXPECT_TRUE(a.readAll().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return b.state() == QAbstractSocket::UnconnectedState; }));
    // A connection that stopped inside a request is told why with 408 before it is closed.
    EXPECT_TRUE(b.readAll().startsWith("HTTP/1.1 408"));
    ASSERT_TRUE(WaitFor([&] { return http->Connections() == 0; }));
    // Once both time out, the count drops to 0 and a new client is served.
    EXPECT_EQ(Call("GET", "/api/rooms").status, 200);
}

TEST_F(HttpApiTest, ThePageComesWholeWithNothingToFetchElsewhere) {
    Start();
    const HttpAnswer answer = Call("GET", "/");
    EXPECT_EQ(answer.status, 200);
    // The page is served whole, as HTML.
    EXPECT_TRUE(answer.raw.startsWith("<!doctype html>"));
    EXPECT_FALSE(answer.raw.contains("/*@SCRIPT@*/"));
    EXPECT_FALSE(answer.raw.contains("http://")) << "no external loads";
    EXPECT_FALSE(answer.raw.contains("https://")) << "no external loads";
}

} // namespace
