// The client side of Telnet with the COM-PORT-OPTION, as serial device servers speak it: the
// bytes of the serial line travel inside a Telnet session, and the client sets the server's line
// to 57600 baud, 8 data bits, no parity, one stop bit, no flow control. This class only turns
// bytes into bytes (no sockets, no clock), so the port that owns the connection decides when to
// give up waiting.
//
// Use: send Start() once connected; hand every received chunk to Feed(), pass its data bytes on to
// the link and send its reply bytes to the server; wrap everything the link writes with Escape().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTelnetComPort {
public:
    // Telnet commands and options used here (the values of the protocol).
    static constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
    static constexpr std::uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_COM_PORT = 44;
    // COM-PORT-OPTION commands from the client; the server answers each with the code plus 100.
    static constexpr std::uint8_t CPO_SET_BAUDRATE = 1, CPO_SET_DATASIZE = 2, CPO_SET_PARITY = 3, CPO_SET_STOPSIZE = 4,
                                  CPO_SET_CONTROL = 5, CPO_SERVER_OFFSET = 100;
    static constexpr std::uint32_t LINK_BAUD = 57600;

    enum class EState {
        Negotiating, // waiting for the server to agree to the options and to confirm the line
        Ready,       // every setting confirmed: data flows both ways
        Failed,      // the server refused something the link needs; see Failure()
    };
    enum class EFailure {
        None,
        NoComPortOption, // the server does not take the COM-PORT-OPTION
        NoBinary,        // the server refuses binary transfer one way or the other
        LineSetting,     // the server answered a line setting with another value
    };

    // The negotiation the client opens with.
    std::vector<std::uint8_t> Start();

    // Takes a chunk the server sent. Data bytes of the serial line (unescaped) are appended to
    // `data`, bytes the protocol must send back to the server to `reply`. Commands and
    // subnegotiations may be split anywhere between chunks.
    void Feed(const std::uint8_t* bytes, std::size_t len, std::vector<std::uint8_t>& data,
              std::vector<std::uint8_t>& reply);

    // Appends the serial bytes as they go on the wire (0xFF doubled).
    static void Escape(const std::uint8_t* bytes, std::size_t len, std::vector<std::uint8_t>& out);

    EState State() const { return m_state; }
    EFailure Failure() const { return m_failure; }
    // What went wrong, in the current language ("" while nothing failed).
    std::string FailureText() const;
    // What the negotiation still waits for, in English, for a time-out message and the log.
    std::string Missing() const;

private:
    // The state of one option on one side, after RFC 1143 (without the queue bit).
    enum class EQ : std::uint8_t { No, Yes, WantNo, WantYes };
    // Settings confirmed by the server, one bit each.
    enum : unsigned {
        GOT_BAUD = 1,
        GOT_DATASIZE = 2,
        GOT_PARITY = 4,
        GOT_STOPSIZE = 8,
        GOT_FLOW = 16,
        GOT_ALL = 31,
    };
    enum class EParse : std::uint8_t { Data, Iac, Verb, Sub, SubIac };

    void OnVerb(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void OnSubnegotiation(std::vector<std::uint8_t>& reply);
    void SendComPortSettings(std::vector<std::uint8_t>& reply);
    void Fail(EFailure failure);
    void CheckReady();
    static bool WeWant(std::uint8_t option);    // options we enable on our side when asked
    static bool HimWanted(std::uint8_t option); // options we let the server enable

    EState m_state = EState::Negotiating;
    EFailure m_failure = EFailure::None;
    EParse m_parse = EParse::Data;
    std::uint8_t m_verb = 0;
    std::vector<std::uint8_t> m_sub; // the subnegotiation being read, bounded
    bool m_bSubOverflow = false;
    EQ m_us[256] = {};  // options on our side
    EQ m_him[256] = {}; // options on the server's side
    bool m_bSettingsSent = false;
    unsigned m_nConfirmed = 0;
    // The refused setting (its GOT_ bit) and what the server answered, for the message.
    unsigned m_nBadSetting = 0;
    std::uint32_t m_nBadValue = 0;
};
