#include "core/link/TelnetComPort.h"

#include "core/model/Language.h"

namespace {
// A subnegotiation longer than this (a server's signature text, say) is read to its end and
// ignored: nothing the link needs is that long.
constexpr std::size_t MAX_SUBNEGOTIATION = 64;
// COM-PORT-OPTION values.
constexpr std::uint8_t DATASIZE_8 = 8, PARITY_NONE = 1, STOPSIZE_1 = 1;
// SET-CONTROL values: the answers to the outbound flow setting are 1..3; DTR and RTS off.
constexpr std::uint8_t CONTROL_NO_FLOW = 1, CONTROL_HARDWARE_FLOW = 3, CONTROL_DTR_OFF = 9, CONTROL_RTS_OFF = 12;

void Verb(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    out.insert(out.end(), {CTelnetComPort::IAC, verb, option});
}

void ComPortCommand(std::vector<std::uint8_t>& out, std::uint8_t command, const std::vector<std::uint8_t>& value) {
    out.insert(out.end(), {CTelnetComPort::IAC, CTelnetComPort::SB, CTelnetComPort::OPT_COM_PORT, command});
    CTelnetComPort::Escape(value.data(), value.size(), out);
    out.insert(out.end(), {CTelnetComPort::IAC, CTelnetComPort::SE});
}
} // namespace

std::vector<std::uint8_t> CTelnetComPort::Start() {
    std::vector<std::uint8_t> out;
    m_us[OPT_BINARY] = m_him[OPT_BINARY] = m_us[OPT_COM_PORT] = EQ::WantYes;
    Verb(out, WILL, OPT_BINARY);
    Verb(out, DO, OPT_BINARY);
    Verb(out, WILL, OPT_COM_PORT);
    return out;
}

void CTelnetComPort::Escape(const std::uint8_t* bytes, std::size_t len, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + len);
    for (std::size_t i = 0; i < len; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == IAC) out.push_back(IAC);
    }
}

void CTelnetComPort::Feed(const std::uint8_t* bytes, std::size_t len, std::vector<std::uint8_t>& data,
                          std::vector<std::uint8_t>& reply) {
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint8_t b = bytes[i];
        switch (m_parse) {
        case EParse::Data:
            if (b == IAC) m_parse = EParse::Iac;
            else data.push_back(b);
            break;
        case EParse::Iac:
            if (b == IAC) {
                data.push_back(IAC);
                m_parse = EParse::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                m_verb = b;
                m_parse = EParse::Verb;
            } else if (b == SB) {
                m_sub.clear();
                m_bSubOverflow = false;
                m_parse = EParse::Sub;
            } else {
                m_parse = EParse::Data; // NOP, GA, a lone SE and the like carry nothing for us
            }
            break;
        case EParse::Verb:
            m_parse = EParse::Data;
            OnVerb(m_verb, b, reply);
            break;
        case EParse::Sub:
            if (b == IAC) m_parse = EParse::SubIac;
            else if (m_sub.size() < MAX_SUBNEGOTIATION) m_sub.push_back(b);
            else m_bSubOverflow = true;
            break;
        case EParse::SubIac:
            if (b == SE) {
                m_parse = EParse::Data;
                if (!m_bSubOverflow) OnSubnegotiation(reply);
            } else if (b == IAC) {
                if (m_sub.size() < MAX_SUBNEGOTIATION) m_sub.push_back(IAC);
                else m_bSubOverflow = true;
                m_parse = EParse::Sub;
            } else {
                // A command inside an unfinished subnegotiation: the server gave up on it, so
                // drop it and take the command as it stands.
                m_parse = EParse::Iac;
                --i;
            }
            break;
        }
    }
}

bool CTelnetComPort::WeWant(std::uint8_t option) {
    return option == OPT_BINARY || option == OPT_COM_PORT || option == OPT_SGA;
}

// Never ECHO: the server would send our frames back as if the processor had answered them.
bool CTelnetComPort::HimWanted(std::uint8_t option) { return option == OPT_BINARY || option == OPT_SGA; }

void CTelnetComPort::OnVerb(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply) {
    const bool server = verb == WILL || verb == WONT;
    const bool enable = verb == WILL || verb == DO;
    EQ& q = server ? m_him[option] : m_us[option];
    const bool wanted = server ? HimWanted(option) : WeWant(option);
    const std::uint8_t yes = server ? DO : WILL, no = server ? DONT : WONT;
    const EQ before = q;
    if (enable) {
        switch (q) {
        case EQ::No:
            if (wanted) {
                q = EQ::Yes;
                Verb(reply, yes, option);
            } else {
                Verb(reply, no, option);
            }
            break;
        case EQ::Yes: break;
        case EQ::WantNo: q = EQ::No; break;
        case EQ::WantYes: q = EQ::Yes; break;
        }
    } else {
        // Acknowledging only a change keeps two sides from refusing each other in a loop.
        if (q == EQ::Yes) Verb(reply, no, option);
        q = EQ::No;
    }

    if (q == EQ::No && before != EQ::No) {
        if (option == OPT_BINARY) Fail(EFailure::NoBinary);
        else if (option == OPT_COM_PORT && !server) Fail(EFailure::NoComPortOption);
    }
    if (!server && option == OPT_COM_PORT && q == EQ::Yes && !m_bSettingsSent) SendComPortSettings(reply);
    CheckReady();
}

void CTelnetComPort::SendComPortSettings(std::vector<std::uint8_t>& reply) {
    m_bSettingsSent = true;
    const std::uint32_t baud = LINK_BAUD;
    ComPortCommand(reply, CPO_SET_BAUDRATE,
                   {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                    static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)});
    ComPortCommand(reply, CPO_SET_DATASIZE, {DATASIZE_8});
    ComPortCommand(reply, CPO_SET_PARITY, {PARITY_NONE});
    ComPortCommand(reply, CPO_SET_STOPSIZE, {STOPSIZE_1});
    ComPortCommand(reply, CPO_SET_CONTROL, {CONTROL_NO_FLOW});
    // As the local port does; a server in front of a pseudo-terminal has no such lines and may
    // stay silent, so these are never waited for.
    ComPortCommand(reply, CPO_SET_CONTROL, {CONTROL_DTR_OFF});
    ComPortCommand(reply, CPO_SET_CONTROL, {CONTROL_RTS_OFF});
}

void CTelnetComPort::OnSubnegotiation(std::vector<std::uint8_t>& /*reply*/) {
    if (m_sub.size() < 2 || m_sub[0] != OPT_COM_PORT || !m_bSettingsSent) return;
    const std::uint8_t command = m_sub[1];
    const std::uint8_t* value = m_sub.data() + 2;
    const std::size_t size = m_sub.size() - 2;
    // A setting counts when answered with exactly the value asked for; any other answer (or a
    // malformed one) is a refusal.
    auto check = [&](unsigned bit, std::uint32_t want) {
        std::uint32_t got = 0;
        const std::size_t width = bit == GOT_BAUD ? 4 : 1;
        for (std::size_t k = 0; k < size && k < 4; ++k) got = got << 8 | value[k];
        if (size == width && got == want) {
            m_nConfirmed |= bit;
        } else if (m_state != EState::Failed) {
            m_nBadSetting = bit;
            m_nBadValue = got;
            Fail(EFailure::LineSetting);
        }
    };
    switch (command) {
    case CPO_SERVER_OFFSET + CPO_SET_BAUDRATE: check(GOT_BAUD, LINK_BAUD); break;
    case CPO_SERVER_OFFSET + CPO_SET_DATASIZE: check(GOT_DATASIZE, DATASIZE_8); break;
    case CPO_SERVER_OFFSET + CPO_SET_PARITY: check(GOT_PARITY, PARITY_NONE); break;
    case CPO_SERVER_OFFSET + CPO_SET_STOPSIZE: check(GOT_STOPSIZE, STOPSIZE_1); break;
    case CPO_SERVER_OFFSET + CPO_SET_CONTROL:
        // One command carries flow control, break, DTR and RTS; only the outbound flow answer
        // (1..3) matters, the modem lines may be answered in any way or not at all.
        if (size == 1 && value[0] >= CONTROL_NO_FLOW && value[0] <= CONTROL_HARDWARE_FLOW)
            check(GOT_FLOW, CONTROL_NO_FLOW);
        break;
    default: break; // signature, line and modem state notices, flow suspend: nothing to do
    }
    CheckReady();
}

void CTelnetComPort::Fail(EFailure failure) {
    if (m_state == EState::Failed) return;
    m_state = EState::Failed;
    m_failure = failure;
}

void CTelnetComPort::CheckReady() {
    if (m_state != EState::Negotiating) return;
    if (m_us[OPT_BINARY] == EQ::Yes && m_him[OPT_BINARY] == EQ::Yes && m_us[OPT_COM_PORT] == EQ::Yes &&
        m_nConfirmed == GOT_ALL)
        m_state = EState::Ready;
}

std::string CTelnetComPort::Missing() const {
    std::string missing;
    auto add = [&](bool absent, const char* what) {
        if (!absent) return;
        if (!missing.empty()) missing += ", ";
        missing += what;
    };
    add(m_us[OPT_COM_PORT] != EQ::Yes, "COM-PORT-OPTION");
    add(m_us[OPT_BINARY] != EQ::Yes || m_him[OPT_BINARY] != EQ::Yes, "binary mode");
    add(!(m_nConfirmed & GOT_BAUD), "baud rate");
    add(!(m_nConfirmed & GOT_DATASIZE), "data bits");
    add(!(m_nConfirmed & GOT_PARITY), "parity");
    add(!(m_nConfirmed & GOT_STOPSIZE), "stop bits");
    add(!(m_nConfirmed & GOT_FLOW), "flow control");
    return missing;
}

std::string CTelnetComPort::FailureText() const {
    switch (m_failure) {
    case EFailure::None: return {};
    case EFailure::NoComPortOption:
        return Tr("服务器不支持 RFC 2217 (COM-PORT-OPTION)：请改用 tcp:// 地址，或在服务器上启用 RFC 2217",
                  "The server does not support RFC 2217 (COM-PORT-OPTION): use a tcp:// address, or enable "
                  "RFC 2217 on the server");
    case EFailure::NoBinary:
        return Tr("服务器拒绝二进制传输，数据帧无法完整通过",
                  "The server refuses binary transfer: frames cannot pass intact");
    case EFailure::LineSetting: {
        const BiText name = m_nBadSetting == GOT_BAUD       ? BiText{"波特率", "baud rate"}
                            : m_nBadSetting == GOT_DATASIZE ? BiText{"数据位", "data bits"}
                            : m_nBadSetting == GOT_PARITY   ? BiText{"校验", "parity"}
                            : m_nBadSetting == GOT_STOPSIZE ? BiText{"停止位", "stop bits"}
                                                            : BiText{"流控", "flow control"};
        const std::string value = std::to_string(m_nBadValue);
        if (g_bChinese)
            return std::string("服务器拒绝串口设置 57600 波特、8N1、无流控：") + name.zh + "回答为 " + value;
        return std::string("The server refuses the line settings 57600 baud, 8N1, no flow control: it answered ") +
               name.en + " = " + value;
    }
    }
    return {};
}
