// The broker's address, and how the venue's and rooms' names become topic levels and ids.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MqttTarget {
    std::string host;
    int port = 1883;
    std::string user, password; // empty: no login
    // "host:port" ("[::1]:1883" for IPv6), as the event log names the client.
    std::string Broker() const;
};

// mqtt://[user[:password]@]host[:port][/]. False with `error` for any other form (another
// scheme, a path, a query, a port outside 1..65535, no host).
bool ParseMqttUrl(const std::string& url, MqttTarget* target, std::string* error);

// A name as one topic level: '/', '+', '#', white space and control characters become '_', as
// does a leading '$' (the broker's own topics start with it); an empty name is "_". Other
// characters, Chinese among them, stay as they are (UTF-8).
std::string TopicLevel(std::string_view name);
// The levels of several names, made unique in order: a name whose level an earlier one took gets
// "_2", "_3", ...
std::vector<std::string> TopicLevels(const std::vector<std::string>& names);

// Eight hex digits of a name's hash: ids that stay the same from one run to the next and use only
// the characters ids allow.
std::string NameHash(std::string_view name);
