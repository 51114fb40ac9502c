// Feeds arbitrary server bytes, cut into arbitrary reads, to the Telnet COM-PORT-OPTION client.
// Whatever the server sends, the client never yields more data bytes than it was given, answers
// only with whole commands, and never fails without a reason to show.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/link/TelnetComPort.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

// Every reply is a sequence of IAC verb option or IAC SB ... IAC SE with doubled 0xFF inside.
void CheckReply(const std::vector<std::uint8_t>& reply) {
    std::size_t i = 0;
    while (i < reply.size()) {
        Check(reply[i] == CTelnetComPort::IAC && i + 1 < reply.size());
        const std::uint8_t verb = reply[i + 1];
        if (verb >= CTelnetComPort::WILL && verb <= CTelnetComPort::DONT) {
            Check(i + 2 < reply.size());
            i += 3;
            continue;
        }
        Check(verb == CTelnetComPort::SB);
        i += 2;
        for (;;) {
            Check(i + 1 < reply.size() || (i < reply.size() && reply[i] != CTelnetComPort::IAC));
            if (reply[i] == CTelnetComPort::IAC) {
                if (reply[i + 1] == CTelnetComPort::SE) {
                    i += 2;
                    break;
                }
                Check(reply[i + 1] == CTelnetComPort::IAC);
                i += 2;
            } else {
                ++i;
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CTelnetComPort telnet;
    CheckReply(telnet.Start());
    std::size_t pos = 0, fed = 0, got = 0;
    while (pos < size) {
        const std::size_t want = data[pos++] % 64 + 1;
        const std::size_t len = std::min(want, size - pos);
        std::vector<std::uint8_t> out, reply;
        telnet.Feed(data + pos, len, out, reply);
        fed += len;
        got += out.size();
        Check(got <= fed);
        CheckReply(reply);
        if (telnet.State() == CTelnetComPort::EState::Failed) Check(!telnet.FailureText().empty());
        else Check(telnet.Failure() == CTelnetComPort::EFailure::None);
        pos += len;
    }
    return 0;
}
