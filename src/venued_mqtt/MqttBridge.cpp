/*
 * Bridges the venue service to an MQTT broker through one link for the venue and one per room,
 * each with its own client id and its own status or availability topic given to the link. On each
 * connect a link publishes retained discovery and state, and the service's signals keep those
 * retained topics current. A room's ".../set" and ".../recall" messages become Commands in that
 * room's queue. Pump hands them to the service one at a time, and each reply frees the room for
 * the next. Refusals and failures are published on the room's error topic, and refusals are also
 * written to the event log.
 */
#include "venued_mqtt/MqttBridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>
#include <vector>

#include "venued/Access.h"
#include "venued/VenueService.h"
#include "venued_mqtt/MqttDiscovery.h"
#include "venued_mqtt/MqttLink.h"
#include "venued_mqtt/MqttNames.h"
#include "venued_mqtt/MqttTexts.h"

namespace {

// Commands of a room waiting for the one before them; more are refused.
constexpr std::size_t MAX_WAITING_COMMANDS = 32;

// One received command: either a recall or a path with its kind of change, plus the topic and raw
// payload kept for error reports and the log.
struct Command {
    bool recall = false;
    std::string path;
    ValueChange change = ValueChange::Set;
    std::string value;
    std::string topic, payload;
};

// One room's connection: its availability is that connection's last will, so it turns "offline"
// by itself when the service dies. Its commands go to the service one at a time; while one is
// under way a newer value for the same path replaces an older one still waiting.
struct RoomLink {
    std::string name, level;
    std::unique_ptr<CMqttLink> link;
    std::deque<Command> waiting;
    // busy means a command is with the service; pumping means Pump is running, so a reply that
    // arrives inside it leaves the existing loop to continue.
    bool busy = false, pumping = false;
    // Starts at -1, so the first program the service reports differs from it and is published.
    int recalled = -1; // as last published
};

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // An all-blank text gives an empty string, and " 5\n" gives "5".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Said Both(const BiText& text) { return {text.zh, text.en}; }

class CMqttBridge : public QObject {
public:
    CMqttBridge(CVenueService& service, MqttTarget target)
        : m_service(service), m_target(std::move(target)),
          m_topics(service.VenueName(), TopicLevel(service.VenueName())) {
        m_client.who = "mqtt " + m_target.Broker();
        // Messages for this client follow the global g_bChinese.
        m_client.chinese = g_bChinese != 0;
        // Each room link's id is the venue id plus a hash of the room name, so every link gets its
        // own id.
        const std::string venueId = "ktvd-" + NameHash(service.VenueName());
        // The venue link subscribes to nothing; it only publishes discovery and status.
        m_venue = std::make_unique<CMqttLink>(m_target, venueId, m_topics.Status(), std::string());
        connect(m_venue.get(), &CMqttLink::Connected, this, [this] {
            const MqttMessage discovery = m_topics.VenueDiscovery();
            m_venue->Publish(discovery.topic, discovery.payload, true);
            m_venue->Publish(m_topics.Status(), "online", true);
        });
        std::vector<std::string> names;
        for (const RoomView& room : service.Rooms()) names.push_back(room.name);
        // Levels are made from the full list of names at once and match the names by index.
        const std::vector<std::string> levels = TopicLevels(names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto room = std::make_unique<RoomLink>();
            room->name = names[i];
            room->level = levels[i];
            const std::string base = m_topics.Room(levels[i]);
            room->link = std::make_unique<CMqttLink>(m_target, venueId + "-" + NameHash(names[i]),
                                                     base + "/availability", base + "/#");
            room->link->SetReporting(false); // the venue's link tells of the broker
            RoomLink* r = room.get();
            // Runs on every connect, so a reconnect republishes the room in full.
            connect(r->link.get(), &CMqttLink::Connected, this, [this, r] { PublishRoom(*r); });
            connect(r->link.get(), &CMqttLink::Message, this,
                    [this, r](const std::string& topic, const std::string& payload, bool oversize) {
                        OnMessage(*r, topic, payload, oversize);
                    });
            connect(r->link.get(), &CMqttLink::Dropped, this, [this](int count) {
                m_service.LogRequest(m_client, "mqtt", std::string(MqttText::FLOOD.en) + ": " + std::to_string(count));
            });
            m_rooms.push_back(std::move(room));
        }
        connect(&service, &CVenueService::ValueChanged, this,
                [this](const std::string& room, const std::string& path, const std::string& json) {
                    RoomLink* r = Find(room);
                    if (!r) return;
                    // Retained, so a subscriber that arrives later gets the latest value at once.
                    r->link->Publish(m_topics.Room(r->level) + "/" + path, json, true);
                });
        // A recall by any client.
        connect(&service, &CVenueService::RoomChanged, this, [this](const std::string& room) {
            RoomLink* r = Find(room);
            RoomView view;
            // A room change publishes only when the recalled program differs from the last one
            // published, so other changes do nothing here.
            if (r && m_service.Room(room, &view) && view.recalled != r->recalled) PublishRecalled(*r, view.recalled);
        });
        connect(&service, &CVenueService::RoomOnline, this, [this](const std::string& room, bool online) {
            if (RoomLink* r = Find(room)) PublishAvailability(*r, online);
        });
    }

    bool Start(std::string* error) {
        // The venue link starts first, and the first room that fails to start stops the loop with
        // that link's error; the caller then drops the bridge.
        if (!m_venue->Start(error)) return false;
        for (auto& r : m_rooms)
            if (!r->link->Start(error)) return false;
        return true;
    }

private:
    // Linear search by room name; an unknown room gives nullptr and its signal is ignored.
    RoomLink* Find(const std::string& name) {
        for (auto& r : m_rooms)
            if (r->name == name) return r.get();
        return nullptr;
    }

    // Everything a newcomer needs, again after every reconnect: the discovery, the values, then
    // the availability, so that "online" finds the values there.
    void PublishRoom(RoomLink& r) {
        RoomView view;
        if (!m_service.Room(r.name, &view)) return;
        for (const MqttMessage& m : m_topics.RoomDiscovery(view, r.level)) r.link->Publish(m.topic, m.payload, true);
        const std::string base = m_topics.Room(r.level) + "/";
        for (const auto& [path, json] : m_service.Values(r.name)) r.link->Publish(base + path, json, true);
        PublishRecalled(r, view.recalled);
        PublishAvailability(r, view.online);
    }

    void PublishRecalled(RoomLink& r, int program) {
        r.recalled = program;
        // An empty retained message clears a recall an earlier run published.
        r.link->Publish(m_topics.Room(r.level) + "/recalled", program ? std::to_string(program) : std::string(), true);
    }

    void PublishAvailability(RoomLink& r, bool online) {
        r.link->Publish(m_topics.Room(r.level) + "/availability", online ? "online" : "offline", true);
    }

    void OnMessage(RoomLink& r, const std::string& topic, const std::string& payload, bool oversize) {
        const std::string prefix = m_topics.Room(r.level) + "/";
        // A topic outside this room's prefix is ignored.
        if (topic.compare(0, prefix.size(), prefix) != 0) return;
        const std::string rest = topic.substr(prefix.size());
        static const std::string SET = "/set";
        Command c;
        c.topic = topic;
        c.payload = payload;
        // "recall" gives a recall and "mic/volume_db/set" the path mic/volume_db; a bare "/set",
        // with nothing before it, is ignored.
        if (rest == "recall") c.recall = true;
        else if (rest.size() > SET.size() && rest.compare(rest.size() - SET.size(), SET.size(), SET) == 0)
            c.path = rest.substr(0, rest.size() - SET.size());
        else return; // a value, the availability, an error: what this service publishes itself
        // An oversize message is refused before the queue, and its payload is not logged.
        if (oversize) return Refuse(r, c, Both(MqttText::TOO_LONG));
        c.value = Trimmed(payload);
        // A payload of exactly "toggle" after trimming becomes a toggle; anything else is sent as
        // a value to set.
        if (!c.recall && c.value == "toggle") c.change = ValueChange::Toggle;
        if (!c.recall && c.change == ValueChange::Set) {
            // Only a plain Set replaces a waiting plain Set of the same path, in the older one's
            // place in the queue; toggles and recalls keep their own places, because dropping one
            // would change the result.
            for (Command& w : r.waiting)
                if (!w.recall && w.change == ValueChange::Set && w.path == c.path) {
                    w = std::move(c); // only the newest value counts
                    return;
                }
        }
        // Only new entries count against the limit, so the 33rd waiting command is refused while a
        // replacement still passes.
        if (r.waiting.size() >= MAX_WAITING_COMMANDS) return Refuse(r, c, Both(MqttText::TOO_MANY));
        r.waiting.push_back(std::move(c));
        Pump(r);
    }

    // One command of a room at a time; a reply that comes before Set returns does not recurse.
    void Pump(RoomLink& r) {
        if (r.pumping) return;
        r.pumping = true;
        // The loop stops once Issue marks the room busy; a reply that comes inside Set or Recall
        // clears busy, and the loop goes on without recursing.
        while (!r.busy && !r.waiting.empty()) {
            Command c = std::move(r.waiting.front());
            r.waiting.pop_front();
            // A recall refused in Issue leaves busy unset, so the loop moves straight to the next
            // command.
            Issue(r, c);
        }
        r.pumping = false;
    }

    void Issue(RoomLink& r, const Command& c) {
        QPointer<CMqttBridge> self(this);
        RoomLink* room = &r;
        // room points into an entry owned by m_rooms, which lives as long as the bridge; self
        // going null covers the bridge being deleted first.
        auto reply = [self, room, c](bool ok, const Said& text) {
            if (!self) return;
            room->busy = false;
            if (!ok) self->PublishError(*room, c, text);
            else if (c.recall) self->PublishRecalled(*room, std::atoi(text.en.c_str()));
            self->Pump(*room);
        };
        if (c.recall) {
            int program = 0;
            const char* end = c.value.data() + c.value.size();
            const auto [stop, ec] = std::from_chars(c.value.data(), end, program);
            // The whole trimmed payload must be a decimal int: "3" passes, while "3a", "+3" and an
            // empty payload are refused.
            if (ec != std::errc() || stop != end || c.value.empty()) return Refuse(r, c, Both(MqttText::BAD_PROGRAM));
            r.busy = true;
            m_service.Recall(m_client, r.name, program, reply);
        } else {
            r.busy = true;
            m_service.Set(m_client, r.name, c.path, c.change, c.value, reply);
        }
    }

    // Refused before the service saw it: the event log hears of it here.
    void Refuse(RoomLink& r, const Command& c, const Said& why) {
        // The payload is logged only up to the link's MAX_PAYLOAD; past that only the topic is
        // logged.
        m_service.LogRequest(m_client, c.topic + " " + (c.payload.size() <= CMqttLink::MAX_PAYLOAD ? c.payload : ""),
                             why.en);
        PublishError(r, c, why);
    }

    void PublishError(RoomLink& r, const Command& c, const Said& why) {
        const QJsonObject error{{"topic", QString::fromStdString(c.topic)},
                                {"payload", QString::fromUtf8(c.payload.data(), static_cast<int>(c.payload.size()))},
                                {"zh", QString::fromStdString(why.zh)},
                                {"en", QString::fromStdString(why.en)}};
        // Errors are not retained, so a later subscriber does not see an old failure.
        r.link->Publish(m_topics.Room(r.level) + "/error",
                        QJsonDocument(error).toJson(QJsonDocument::Compact).toStdString(), false);
    }

    CVenueService& m_service;
    MqttTarget m_target;
    CMqttTopics m_topics;
    ServiceClient m_client;
    std::unique_ptr<CMqttLink> m_venue;
    std::vector<std::unique_ptr<RoomLink>> m_rooms;
};

} // namespace

std::unique_ptr<QObject> StartMqttBridge(CVenueService& service, const std::string& url, std::string* error) {
    MqttTarget target;
    if (!ParseMqttUrl(url, &target, error)) return nullptr;
    // A remote broker without a user only draws a warning on stderr; the bridge still starts.
    if (!IsLoopbackHost(target.host) && target.user.empty())
        std::fprintf(stderr, "%s (%s)\n", MqttText::OPEN_LOGIN.Pick(), target.Broker().c_str());
    auto bridge = std::make_unique<CMqttBridge>(service, target);
    // If a link fails to start, the bridge is destroyed here and error holds that link's message.
    if (!bridge->Start(error)) return nullptr;
    return bridge;
}
