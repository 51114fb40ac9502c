// Who may do what. Tokens come from a file of lines "control TOKEN" or "read TOKEN" ('#' starts a
// comment). On a listener bound to loopback a client without a token may do everything; on any
// other address every client must present a token, and a read token only reads.
#pragma once

#include <string>
#include <vector>

enum class Rights { None, Read, Control };

class CAccess {
public:
    // False with `error` for a file that cannot be read, a line of another form, or a token
    // shorter than 16 characters.
    bool Load(const std::string& path, std::string* error);
    void Add(const std::string& token, Rights rights) { m_tokens.push_back({token, rights}); }
    bool HasTokens() const { return !m_tokens.empty(); }
    // The rights of a client that presented `token` (empty: none) to a listener.
    Rights Check(const std::string& token, bool loopbackListener) const;

private:
    struct Token {
        std::string text;
        Rights rights;
    };
    std::vector<Token> m_tokens;
};

// Whether a host name or address to listen on is the loopback interface only.
bool IsLoopbackHost(const std::string& host);
