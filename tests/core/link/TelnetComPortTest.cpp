// The Telnet COM-PORT-OPTION client against byte sequences a serial server sends: the greeting
// and answers of a common Linux server, refusals, options nobody asked for, and everything cut
// into pieces at every place.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/link/TelnetComPort.h"
#include "core/model/Language.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using T = CTelnetComPort;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Sb(std::uint8_t command, Bytes value) {
    return Cat({{T::IAC, T::SB, T::OPT_COM_PORT, command}, value, {T::IAC, T::SE}});
}
Bytes Answer(std::uint8_t command, Bytes value) { return Sb(command + T::CPO_SERVER_OFFSET, std::move(value)); }

const Bytes kBaud57600{0x00, 0x00, 0xE1, 0x00};
// What a Linux serial server in front of a pseudo-terminal sends: its own option offers first,
// then the answers to the line settings (the modem lines left unanswered).
const Bytes kGreeting{T::IAC,        T::WILL,     T::OPT_SGA, T::IAC,        T::DO,       T::OPT_SGA, T::IAC,
                      T::WILL,       T::OPT_ECHO, T::IAC,     T::DONT,       T::OPT_ECHO, T::IAC,     T::DO,
                      T::OPT_BINARY, T::IAC,      T::WILL,    T::OPT_BINARY, T::IAC,      T::DO,      T::OPT_COM_PORT};
const Bytes kConfirmations =
    Cat({Answer(T::CPO_SET_BAUDRATE, kBaud57600), Answer(T::CPO_SET_DATASIZE, {8}), Answer(T::CPO_SET_PARITY, {1}),
         Answer(T::CPO_SET_STOPSIZE, {1}), Answer(T::CPO_SET_CONTROL, {1})});
// What the client must send after the greeting: SGA accepted, ECHO refused, the settings.
const Bytes kSettings = Cat({Sb(T::CPO_SET_BAUDRATE, kBaud57600), Sb(T::CPO_SET_DATASIZE, {8}),
                             Sb(T::CPO_SET_PARITY, {1}), Sb(T::CPO_SET_STOPSIZE, {1}), Sb(T::CPO_SET_CONTROL, {1}),
                             Sb(T::CPO_SET_CONTROL, {9}), Sb(T::CPO_SET_CONTROL, {12})});

struct Result {
    Bytes data, reply;
};
Result Feed(T& t, const Bytes& in) {
    Result r;
    t.Feed(in.data(), in.size(), r.data, r.reply);
    return r;
}

TEST(TelnetComPortTest, NegotiatesWithALinuxServerAndPassesFFBothWays) {
    T t;
    EXPECT_EQ(t.Start(),
              (Bytes{T::IAC, T::WILL, T::OPT_BINARY, T::IAC, T::DO, T::OPT_BINARY, T::IAC, T::WILL, T::OPT_COM_PORT}));
    const Result greeting = Feed(t, kGreeting);
    EXPECT_TRUE(greeting.data.empty());
    EXPECT_EQ(greeting.reply,
              Cat({{T::IAC, T::DO, T::OPT_SGA, T::IAC, T::WILL, T::OPT_SGA, T::IAC, T::DONT, T::OPT_ECHO}, kSettings}));
    EXPECT_EQ(t.State(), T::EState::Negotiating);
    EXPECT_EQ(t.Missing(), "baud rate, data bits, parity, stop bits, flow control");

    // A modem state notice and data may come before the confirmations.
    const Result rest = Feed(t, Cat({Answer(7, {0}), {0x5A, 0xFF, 0xFF, 0x00}, kConfirmations}));
    EXPECT_EQ(rest.data, (Bytes{0x5A, 0xFF, 0x00}));
    EXPECT_TRUE(rest.reply.empty());
    EXPECT_EQ(t.State(), T::EState::Ready);
    EXPECT_EQ(t.Missing(), "");
    EXPECT_EQ(t.FailureText(), "");

    Bytes out;
    const Bytes frame{0xFF, 0x01, 0xFF, 0xFF, 0x0D, 0x00};
    T::Escape(frame.data(), frame.size(), out);
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00}));
}

// The protocol's numbers and a whole negotiation written out as the bytes the standards give
// (Telnet: IAC 255, SB 250, SE 240, WILL 251, WONT 252, DO 253, DONT 254; the COM-PORT-OPTION 44
// with SET-BAUDRATE 1 .. SET-CONTROL 5, answered as 101 .. 105), not through the constants.
TEST(TelnetComPortTest, TheNegotiationIsTheStandardsBytes) {
    EXPECT_EQ((Bytes{T::IAC, T::SB, T::SE, T::WILL, T::WONT, T::DO, T::DONT}),
              (Bytes{255, 250, 240, 251, 252, 253, 254}));
    EXPECT_EQ((Bytes{T::OPT_BINARY, T::OPT_ECHO, T::OPT_SGA, T::OPT_COM_PORT}), (Bytes{0, 1, 3, 44}));
    EXPECT_EQ((Bytes{T::CPO_SET_BAUDRATE, T::CPO_SET_DATASIZE, T::CPO_SET_PARITY, T::CPO_SET_STOPSIZE,
                     T::CPO_SET_CONTROL, T::CPO_SERVER_OFFSET}),
              (Bytes{1, 2, 3, 4, 5, 100}));

    T t;
    // WILL BINARY, DO BINARY, WILL COM-PORT-OPTION.
    EXPECT_EQ(t.Start(), (Bytes{255, 251, 0, 255, 253, 0, 255, 251, 44}));
    // The server agrees to binary both ways and asks for the option; ECHO is refused.
    const Result agreed = Feed(t, {255, 253, 0, 255, 251, 0, 255, 251, 1, 255, 253, 44});
    EXPECT_EQ(agreed.reply, (Bytes{
                                255, 254, 1,                                    // DONT ECHO
                                255, 250, 44, 1, 0,  0,   0xE1, 0x00, 255, 240, // 57600 baud, big-endian
                                255, 250, 44, 2, 8,  255, 240,                  // 8 data bits
                                255, 250, 44, 3, 1,  255, 240,                  // no parity
                                255, 250, 44, 4, 1,  255, 240,                  // one stop bit
                                255, 250, 44, 5, 1,  255, 240,                  // no flow control
                                255, 250, 44, 5, 9,  255, 240,                  // DTR off
                                255, 250, 44, 5, 12, 255, 240,                  // RTS off
                            }));
    EXPECT_EQ(t.State(), T::EState::Negotiating);
    const Result confirmed =
        Feed(t, {255, 250, 44,  101, 0,   0,  0xE1, 0x00, 255, 240, 255, 250, 44, 102, 8, 255, 240, 255,  250, 44, 103,
                 1,   255, 240, 255, 250, 44, 104,  1,    255, 240, 255, 250, 44, 105, 1, 255, 240, 0x5A, 255, 255});
    EXPECT_TRUE(confirmed.reply.empty());
    EXPECT_EQ(confirmed.data, (Bytes{0x5A, 0xFF}));
    EXPECT_EQ(t.State(), T::EState::Ready);

    // Refusals in the standard's bytes: WONT BINARY, DONT COM-PORT-OPTION, a baud rate answered
    // with another (9600 = 0x2580).
    const std::pair<Bytes, T::EFailure> refusals[] = {
        {{255, 252, 0}, T::EFailure::NoBinary},
        {{255, 254, 44}, T::EFailure::NoComPortOption},
        {{255, 250, 44, 101, 0, 0, 0x25, 0x80, 255, 240}, T::EFailure::LineSetting},
    };
    for (const auto& [bytes, failure] : refusals) {
        T r;
        r.Start();
        Feed(r, {255, 253, 0, 255, 251, 0, 255, 253, 44});
        Feed(r, bytes);
        EXPECT_EQ(r.State(), T::EState::Failed);
        EXPECT_EQ(r.Failure(), failure);
    }
}

// The whole session cut into two reads at every place, and into single bytes, gives the same
// data and the same replies as in one piece.
TEST(TelnetComPortTest, CommandsAndSubnegotiationsSplitAnywhere) {
    const Bytes session = Cat({kGreeting, {0x01, 0xFF, 0xFF}, kConfirmations, {0xFF, 0xFF, 0x02}});
    T whole;
    whole.Start();
    const Result expected = Feed(whole, session);
    ASSERT_EQ(whole.State(), T::EState::Ready);
    ASSERT_EQ(expected.data, (Bytes{0x01, 0xFF, 0xFF, 0x02}));

    for (std::size_t cut = 0; cut <= session.size(); ++cut) {
        T t;
        t.Start();
        Result r;
        t.Feed(session.data(), cut, r.data, r.reply);
        t.Feed(session.data() + cut, session.size() - cut, r.data, r.reply);
        EXPECT_EQ(r.data, expected.data) << "cut at " << cut;
        EXPECT_EQ(r.reply, expected.reply) << "cut at " << cut;
        EXPECT_EQ(t.State(), T::EState::Ready) << "cut at " << cut;
    }
    T bytewise;
    bytewise.Start();
    Result r;
    for (std::uint8_t b : session) bytewise.Feed(&b, 1, r.data, r.reply);
    EXPECT_EQ(r.data, expected.data);
    EXPECT_EQ(r.reply, expected.reply);
}

// What the server may send in place of the confirmations, and what becomes of the session.
TEST(TelnetComPortTest, RefusalsFailWithTheirReasonAndModemLinesMayStaySilent) {
    struct Case {
        const char* what;
        Bytes server; // after the greeting, replacing the confirmations where given
        T::EState state;
        T::EFailure failure;
        const char* textHas;
    };
    const Case cases[] = {
        {"modem lines answered otherwise", Cat({kConfirmations, Answer(5, {8}), Answer(5, {11})}), T::EState::Ready,
         T::EFailure::None, ""},
        {"inbound flow answer ignored", Cat({Answer(5, {14}), kConfirmations}), T::EState::Ready, T::EFailure::None,
         ""},
        {"baud refused", Cat({Answer(1, {0x00, 0x00, 0x25, 0x80}), kConfirmations}), T::EState::Failed,
         T::EFailure::LineSetting, "baud rate = 9600"},
        {"baud answer malformed", Answer(1, {0xE1, 0x00}), T::EState::Failed, T::EFailure::LineSetting, "baud rate"},
        {"7 data bits", Answer(2, {7}), T::EState::Failed, T::EFailure::LineSetting, "data bits = 7"},
        {"even parity", Answer(3, {3}), T::EState::Failed, T::EFailure::LineSetting, "parity = 3"},
        {"two stop bits", Answer(4, {2}), T::EState::Failed, T::EFailure::LineSetting, "stop bits = 2"},
        {"hardware flow", Answer(5, {3}), T::EState::Failed, T::EFailure::LineSetting, "flow control = 3"},
        {"binary refused afterwards", Cat({kConfirmations, {T::IAC, T::WONT, T::OPT_BINARY}}), T::EState::Failed,
         T::EFailure::NoBinary, "binary"},
        {"com port option withdrawn",
         {T::IAC, T::DONT, T::OPT_COM_PORT},
         T::EState::Failed,
         T::EFailure::NoComPortOption,
         "tcp://"},
        {"nothing confirmed", {}, T::EState::Negotiating, T::EFailure::None, ""},
    };
    g_bChinese = 0;
    for (const Case& c : cases) {
        T t;
        t.Start();
        Feed(t, kGreeting);
        Feed(t, c.server);
        EXPECT_EQ(t.State(), c.state) << c.what;
        EXPECT_EQ(t.Failure(), c.failure) << c.what;
        EXPECT_NE(t.FailureText().find(c.textHas), std::string::npos) << c.what << ": " << t.FailureText();
    }
    g_bChinese = 1;
}

TEST(TelnetComPortTest, AServerWithoutTheOptionIsRefusedAtOnce) {
    for (const Bytes& refusal : {Bytes{T::IAC, T::DONT, T::OPT_COM_PORT}, Bytes{T::IAC, T::WONT, T::OPT_BINARY},
                                 Bytes{T::IAC, T::DONT, T::OPT_BINARY}}) {
        T t;
        t.Start();
        const Result r = Feed(t, refusal);
        EXPECT_EQ(t.State(), T::EState::Failed);
        EXPECT_TRUE(r.reply.empty()); // a refused request is not answered again
        EXPECT_FALSE(t.FailureText().empty());
    }
}

// Options nobody asked for are refused once; refusals of what is off and repeated offers of what
// is on get no answer, so two sides never argue in a loop.
TEST(TelnetComPortTest, OtherOptionsAreRefusedWithoutLoops) {
    struct Case {
        Bytes server, reply;
    };
    const std::uint8_t TTYPE = 24, NAWS = 31;
    const Case cases[] = {
        {{T::IAC, T::WILL, TTYPE}, {T::IAC, T::DONT, TTYPE}},
        {{T::IAC, T::DO, NAWS}, {T::IAC, T::WONT, NAWS}},
        {{T::IAC, T::WILL, T::OPT_COM_PORT}, {T::IAC, T::DONT, T::OPT_COM_PORT}}, // the server is no client
        {{T::IAC, T::DONT, TTYPE, T::IAC, T::WONT, NAWS}, {}},
        {{T::IAC, T::WILL, T::OPT_BINARY, T::IAC, T::WILL, T::OPT_BINARY}, {}}, // asked already, then on
        {{T::IAC, 241 /*NOP*/, T::IAC, 249 /*GA*/, T::IAC, T::SE}, {}},
    };
    for (const Case& c : cases) {
        T t;
        t.Start();
        const Result r = Feed(t, c.server);
        EXPECT_EQ(r.reply, c.reply);
        EXPECT_TRUE(r.data.empty());
        EXPECT_NE(t.State(), T::EState::Failed);
    }
    // Once on, a repeated DO of the option gets no second WILL.
    T t;
    t.Start();
    Feed(t, {T::IAC, T::DO, T::OPT_SGA});
    EXPECT_TRUE(Feed(t, {T::IAC, T::DO, T::OPT_SGA}).reply.empty());
    EXPECT_EQ(Feed(t, {T::IAC, T::DONT, T::OPT_SGA}).reply, (Bytes{T::IAC, T::WONT, T::OPT_SGA}));
}

TEST(TelnetComPortTest, BrokenAndOversizedSubnegotiationsLoseNoData) {
    T t;
    t.Start();
    Feed(t, kGreeting);
    // A subnegotiation cut short by a command, one far too long, one with an escaped 0xFF
    // inside, one for another option: none of them disturbs the data around it.
    Bytes longSub{T::IAC, T::SB, T::OPT_COM_PORT, 100};
    longSub.insert(longSub.end(), 500, 'x');
    longSub.insert(longSub.end(), {T::IAC, T::SE});
    const Result r = Feed(t, Cat({{0x11, T::IAC, T::SB, T::OPT_COM_PORT, 101, 0x00, T::IAC, T::WILL, 24, 0x22},
                                  longSub,
                                  {0x33},
                                  Answer(1, {0x00, 0x00, 0xE1, 0x00}),
                                  {T::IAC, T::SB, 24, 1, T::IAC, T::IAC, T::IAC, T::SE, 0x44},
                                  kConfirmations}));
    EXPECT_EQ(r.data, (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(r.reply, (Bytes{T::IAC, T::DONT, 24}));
    EXPECT_EQ(t.State(), T::EState::Ready);
}

} // namespace
