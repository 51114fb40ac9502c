// The text protocol against a service held in memory: the answers, in order and in the client's
// language; steps, absolute values and toggles; pushes to every subscriber whoever made the
// change; tokens; and the bounds that cut a client off.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/FakeVenueService.h"
#include "support/FileBytes.h"
#include "support/WaitFor.h"
#include "venued/Access.h"
#include "venued/ControlServer.h"
#include "venued/ControlWords.h"
#include "venued/LineClient.h"

namespace {

ProgramRecord DemoProgram() {
    ProgramRecord r;
    const auto bytes = Slurp(std::filesystem::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

class ControlServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        access.Add("control-token-0123456789", Rights::Control);
        access.Add("read-token-0123456789ab", Rights::Read);
        std::string error;
        ASSERT_TRUE(server.Listen("127.0.0.1", 0, &error)) << error;
        port = static_cast<quint16>(std::stoi(server.Url().substr(server.Url().rfind(':') + 1)));
    }
    CFakeVenueService service{{"Room 1", "包房 2"}, DemoProgram()};
    CAccess access;
    ControlLimits limits;
    CControlServer server{service, access, limits};
    quint16 port = 0;
};

TEST(ControlWordsTest, QuotedWordsSplitAndQuoteBack) {
    std::vector<std::string> w;
    std::string error;
    ASSERT_TRUE(SplitWords(R"(set "Room 1" mic/volume_db -3)", &w, &error));
    EXPECT_EQ(w, (std::vector<std::string>{"set", "Room 1", "mic/volume_db", "-3"}));
    ASSERT_TRUE(SplitWords(R"(get "a \"b\" \\c" 包房)", &w, &error));
    EXPECT_EQ(w, (std::vector<std::string>{"get", "a \"b\" \\c", "包房"}));
    EXPECT_EQ(QuoteWord("a \"b\" \\c"), R"("a \"b\" \\c")");
    EXPECT_EQ(QuoteWord("包房"), "包房");
    EXPECT_FALSE(SplitWords(R"(get "Room 1)", &w, &error));
    EXPECT_FALSE(SplitWords("get \x01", &w, &error));
}

// Each command's answer, in the order sent, with the values as the JSON form writes them.
TEST_F(ControlServerTest, CommandsAnswerInOrder) {
    CLineClient c(port);
    struct Case {
        const char* send;
        const char* expect;
    } cases[] = {
        {R"(get "Room 1" mic/volume_db)", "+OK -5"},
        {R"(set "Room 1" mic/volume_db -3)", R"(+OK "Room 1" mic/volume_db -8)"}, // a step down
        {R"(set "Room 1" mic/volume_db +2)", R"(+OK "Room 1" mic/volume_db -6)"},
        {R"(set "Room 1" mic/volume_db =-20)", R"(+OK "Room 1" mic/volume_db -20)"}, // absolute
        {R"(set "Room 1" mic/volume_db 5)", R"(+OK "Room 1" mic/volume_db 5)"},
        {R"(set "Room 1" mic/volume_db 99)", "-ERR expected a number from -80 to 10"},
        {R"(set "Room 1" outputs/0/on toggle)", R"(+OK "Room 1" outputs/0/on false)"},
        {R"(set "Room 1" mic/volume_db toggle)", "-ERR only a switch can be toggled"},
        {R"(get 包房 mic/volume_db)", "-ERR no such room: 包房"},
        {R"(get "Room 1" mic/nothing)", R"(-ERR no value is called "mic/nothing")"},
        {R"(get "Room 1" online)", "+OK true"},
        {R"(recall "包房 2" 3)", R"(+OK "包房 2" recalled 3)"},
        {R"(recall "包房 2" 11)", "-ERR program 1..10"},
        {"get", "-ERR usage: get ROOM PATH"},
        {R"(get "Room 1)", "-ERR cannot read it: unclosed quote"},
        {"frobnicate", "-ERR unknown command: frobnicate (help lists them)"},
        {"lang zh", "+OK 中文"},
        {R"(get 包房 mic/volume_db)", "-ERR 没有这个房间：包房"},
    };
    for (const Case& k : cases) c.Send(k.send);
    for (const Case& k : cases) EXPECT_EQ(c.Answer(), k.expect) << k.send;
}

// A change waits for the processor: later commands are answered after it, in order.
TEST_F(ControlServerTest, AnswersKeepTheirOrderWhileAChangeIsInFlight) {
    service.hold = true;
    CLineClient c(port);
    c.Send(R"(set "Room 1" mic/volume_db =-10)");
    c.Send(R"(get "Room 1" mic/volume_db)");
    EXPECT_FALSE(WaitFor([&] { return !c.lines.empty(); }, 200));
    service.Release();
    EXPECT_EQ(c.Answer(), R"(+OK "Room 1" mic/volume_db -10)");
    EXPECT_EQ(c.Answer(), "+OK -10");
}

// Every subscriber sees every change, whoever made it: another client, the processor itself; a
// room that stops answering is pushed as offline, and its values come back with it.
TEST_F(ControlServerTest, SubscribersSeeTheWholeStateThenEveryChange) {
    CLineClient a(port), b(port);
    EXPECT_EQ(a.Ask(R"(subscribe "Room 1" mic/volume_db A)"), "+OK subscribed A");
    EXPECT_EQ(b.Ask("subscribe * mic/* B"), "+OK subscribed B");
    ASSERT_TRUE(WaitFor([&] { return a.Has(R"(! A "Room 1" mic/volume_db -5)"); }));
    ASSERT_TRUE(
        WaitFor([&] { return b.Has(R"(! B "包房 2" mic/volume_db -5)") && b.Has(R"(! B "Room 1" online true)"); }));
    a.lines.clear();
    b.lines.clear();

    EXPECT_EQ(a.Ask(R"(set "Room 1" mic/volume_db =-12)"), R"(+OK "Room 1" mic/volume_db -12)");
    EXPECT_TRUE(WaitFor([&] { return a.Has(R"(! A "Room 1" mic/volume_db -12)"); }));
    EXPECT_TRUE(WaitFor([&] { return b.Has(R"(! B "Room 1" mic/volume_db -12)"); }));

    service.ChangeFromProcessor("包房 2", "mic/volume_db", "-7");
    EXPECT_TRUE(WaitFor([&] { return b.Has(R"(! B "包房 2" mic/volume_db -7)"); }));
    EXPECT_TRUE(a.Pushes().size() == 1) << "A hears only its room and path";

    service.SetOnline("Room 1", false);
    EXPECT_TRUE(WaitFor([&] { return a.Has(R"(! A "Room 1" online false)"); }));
    EXPECT_EQ(a.Ask(R"(get "Room 1" mic/volume_db)"), "-ERR the room is offline; its values are unknown");
    service.SetOnline("Room 1", true);
    EXPECT_TRUE(
        WaitFor([&] { return b.Has(R"(! B "Room 1" online true)") && b.Has(R"(! B "Room 1" mic/volume_db -12)"); }));

    // A recall by another client: the number is pushed to those who follow it.
    EXPECT_EQ(b.Ask(R"(subscribe "包房 2" recalled R)"), "+OK subscribed R");
    EXPECT_TRUE(WaitFor([&] { return b.Has(R"(! R "包房 2" recalled 0)"); }));
    EXPECT_EQ(a.Ask(R"(recall "包房 2" 3)"), R"(+OK "包房 2" recalled 3)");
    EXPECT_TRUE(WaitFor([&] { return b.Has(R"(! R "包房 2" recalled 3)"); }));

    EXPECT_EQ(b.Ask("unsubscribe B"), "+OK unsubscribed 1");
    b.lines.clear();
    a.Ask(R"(set "Room 1" mic/volume_db =-11)");
    EXPECT_FALSE(WaitFor([&] { return !b.Pushes().empty(); }, 200));
}

// Beyond loopback every client needs a token; a read token only reads; unknown tokens end the
// connection after a few tries.
TEST_F(ControlServerTest, TokensDecideWhatAClientMayDo) {
    server.SetNetworkListener(true);
    CLineClient c(port);
    EXPECT_EQ(c.Ask(R"(get "Room 1" mic/volume_db)"), "-ERR a token is needed: auth TOKEN");
    EXPECT_EQ(c.Ask("auth read-token-0123456789ab"), "+OK read");
    EXPECT_EQ(c.Ask(R"(get "Room 1" mic/volume_db)"), "+OK -5");
    EXPECT_EQ(c.Ask(R"(set "Room 1" mic/volume_db =-1)"), "-ERR read-only");
    EXPECT_EQ(c.Ask("auth control-token-0123456789"), "+OK control");
    EXPECT_EQ(c.Ask(R"(set "Room 1" mic/volume_db =-1)"), R"(+OK "Room 1" mic/volume_db -1)");

    CLineClient guesser(port);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(guesser.Ask("auth wrong-guess-000000000"), "-ERR unknown token");
    EXPECT_TRUE(WaitFor([&] { return guesser.Closed(); }));
    EXPECT_TRUE(std::any_of(service.logged.begin(), service.logged.end(),
                            [](const std::string& l) { return l.find("auth refused") != std::string::npos; }));

    std::string error;
    const CAccess none;
    CControlServer open(service, none);
    EXPECT_FALSE(open.Listen("0.0.0.0", 0, &error));
    EXPECT_NE(error.find("needs tokens"), std::string::npos) << error;
}

// A line without end, a flood of commands and a client that never reads are each cut off; a
// well-behaved client beside them is answered all along.
TEST_F(ControlServerTest, AbusiveClientsAreCutOffAndOthersGoOn) {
    CLineClient good(port);
    CLineClient endless(port);
    endless.Send(std::string(1 << 20, 'x'));
    CLineClient flood(port);
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "rooms\n";
    flood.Socket().write(many.c_str());
    QTcpSocket silent;
    silent.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(silent.waitForConnected(5000));
    silent.setReadBufferSize(1); // takes nothing from the kernel: everything piles up at the server
    for (int i = 0; i < 300; ++i) silent.write("subscribe * *\n");

    EXPECT_TRUE(WaitFor([&] { return endless.Closed(); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return flood.Closed(); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return server.ClientCount() == 1; }, 20000)) << "the silent client is still served";
    EXPECT_EQ(good.Ask(R"(get "Room 1" mic/volume_db)"), "+OK -5");
    EXPECT_TRUE(std::any_of(endless.lines.begin(), endless.lines.end(),
                            [](const std::string& l) { return l.find("longer than") != std::string::npos; }));
}

} // namespace
