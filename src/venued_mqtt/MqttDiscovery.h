// The topics of a venue on the broker, and the discovery messages that make its rooms appear in
// home automation without configuration:
//   ktv/<venue>/status                 "online" / "offline" (retained; the service's last will)
//   ktv/<venue>/<room>/availability    "online" / "offline" (retained; the room's last will)
//   ktv/<venue>/<room>/<path>          a value as JSON text (retained), e.g. mic/volume_db = -12.5
//   ktv/<venue>/<room>/<path>/set      a new value: JSON text, a bare word, or "toggle"
//   ktv/<venue>/<room>/recall          a stored program, 1..10
//   ktv/<venue>/<room>/recalled        the program last recalled through the service (retained)
//   ktv/<venue>/<room>/error           why a command was refused (JSON, not retained)
#pragma once

#include <string>
#include <vector>

#include "venued/VenueService.h"

struct MqttMessage {
    std::string topic, payload;
};

class CMqttTopics {
public:
    // `venueLevel`, `roomLevel`: the names as topic levels (TopicLevels).
    CMqttTopics(std::string venueName, std::string venueLevel);
    std::string Status() const { return m_base + "/status"; }
    std::string Room(const std::string& roomLevel) const { return m_base + "/" + roomLevel; }

    // The venue's device: the service's own status.
    MqttMessage VenueDiscovery() const;
    // A room's controls: volumes, output switches, the live program's name and recall.
    std::vector<MqttMessage> RoomDiscovery(const RoomView& room, const std::string& roomLevel) const;

    // The value paths the discovery names as numbers (their range is the field's).
    struct Number {
        const char* path;
        double min, max, step;
        const char* unit;
    };
    static std::vector<Number> Numbers();

private:
    std::string VenueId() const;
    std::string m_venue, m_base;
};

// The prefix home automation watches for discovery messages.
inline constexpr char DISCOVERY_PREFIX[] = "homeassistant";
