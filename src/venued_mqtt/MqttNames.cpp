/*
 * Parses the broker URL into an MqttTarget and turns venue and room names into topic levels and
 * ids. TopicLevel cleans up one name, TopicLevels makes a list of them unique in order, and
 * NameHash gives a fixed-width hex id that depends only on the name's bytes.
 */
#include "venued_mqtt/MqttNames.h"

#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <set>

#include "venued_mqtt/MqttTexts.h"

std::string MqttTarget::Broker() const {
    // A host with ':' is an IPv6 address and gets brackets, e.g. ::1 gives [::1]:1883.
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shown + ":" + std::to_string(port);
}

bool ParseMqttUrl(const std::string& url, MqttTarget* target, std::string* error) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    auto fail = [&](const BiText& why) {
        *error = std::string(MqttText::BAD_URL.Pick()) + " \"" + url + "\": " + why.Pick();
        return false;
    };
    if (!parsed.isValid()) return fail(MqttText::URL_FORM);
    // mqtts is checked on its own so the error names the missing TLS support and not just a wrong
    // form.
    if (parsed.scheme() == QLatin1String("mqtts")) return fail(MqttText::URL_NO_TLS);
    if (parsed.scheme() != QLatin1String("mqtt")) return fail(MqttText::URL_FORM);
    if (parsed.host().isEmpty()) return fail(MqttText::URL_NO_HOST);
    if (!parsed.path().isEmpty() && parsed.path() != QLatin1String("/")) return fail(MqttText::URL_PATH);
    if (parsed.hasQuery() || parsed.hasFragment()) return fail(MqttText::URL_PATH);
    const int port = parsed.port(1883);
    if (port < 1 || port > 65535) return fail(MqttText::URL_PORT);
    // A password without a user name is refused as a wrong form.
    if (parsed.userName(QUrl::FullyDecoded).isEmpty() && !parsed.password(QUrl::FullyDecoded).isEmpty())
        return fail(MqttText::URL_FORM);
    target->host = parsed.host().toStdString();
    target->port = port;
    target->user = parsed.userName(QUrl::FullyDecoded).toStdString();
    target->password = parsed.password(QUrl::FullyDecoded).toStdString();
    return true;
}

std::string TopicLevel(std::string_view name) {
    std::string level;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // level.empty() looks at the output so far, so only a leading '$' is replaced; bytes of
        // 0x80 and above pass, which keeps UTF-8 intact, e.g. "$SYS/a b" becomes "_SYS_a_b".
        const bool bad = c == '/' || c == '+' || c == '#' || u <= 0x20 || u == 0x7F || (c == '$' && level.empty());
        level += bad ? '_' : c;
    }
    return level.empty() ? "_" : level;
}

std::vector<std::string> TopicLevels(const std::vector<std::string>& names) {
    std::vector<std::string> levels;
    std::set<std::string> taken;
    for (const std::string& name : names) {
        const std::string base = TopicLevel(name);
        std::string level = base;
        // Each taken level is checked, suffixes included, e.g. "x", "x", "x_2" give "x", "x_2",
        // "x_2_2".
        for (int n = 2; taken.count(level); ++n) level = base + "_" + std::to_string(n);
        taken.insert(level);
        levels.push_back(level);
    }
    return levels;
}

std::string NameHash(std::string_view name) {
    // 32-bit FNV-1a over the raw bytes: the standard offset basis and prime.
    std::uint32_t h = 2166136261u; // FNV-1a
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    // Eight hex digits and the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(h));
    return text;
}
