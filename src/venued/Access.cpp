/*
 * Reads the token file into a list of tokens and answers which rights a presented token carries. A
 * listener on loopback gives control to a client without a token; IsLoopbackHost tells, from a
 * listener's host, which case applies.
 */
#include "venued/Access.h"

#include <QHostAddress>

#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t MIN_TOKEN = 16;

// Compares without stopping at the first differing byte, so the time taken tells nothing.
bool SameToken(const std::string& a, const std::string& b) {
    // Unequal lengths set diff before the loop, and only the shared prefix is walked, so "abc"
    // against "abcd" still differs.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

bool CAccess::Load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::vector<Token> tokens;
    std::string line;
    int number = 0;
    // Reading stops after 100000 lines. m_tokens is replaced only at the end, so a bad line keeps
    // the earlier tokens, while a good file replaces those given by Add.
    while (std::getline(in, line) && number < 100000) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string kind, token, extra;
        if (!(words >> kind)) continue;
        const bool known = kind == "control" || kind == "read";
        if (!known || !(words >> token) || (words >> extra)) {
            *error = path + ":" + std::to_string(number) + ": expected \"control TOKEN\" or \"read TOKEN\"";
            return false;
        }
        if (token.size() < MIN_TOKEN) {
            *error = path + ":" + std::to_string(number) + ": a token needs at least 16 characters";
            return false;
        }
        tokens.push_back({token, kind == "control" ? Rights::Control : Rights::Read});
    }
    m_tokens = std::move(tokens);
    return true;
}

Rights CAccess::Check(const std::string& token, bool loopbackListener) const {
    if (token.empty()) return loopbackListener ? Rights::Control : Rights::None;
    Rights found = Rights::None;
    // Every token is compared even after a match; with duplicates the first match's rights win.
    for (const Token& t : m_tokens)
        if (SameToken(t.text, token) && found == Rights::None) found = t.rights;
    return found;
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    const QHostAddress address(QString::fromStdString(host));
    return !address.isNull() && address.isLoopback();
}
