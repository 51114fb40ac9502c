/*
 * Builds the home-automation discovery messages for a venue and its rooms from the topic layout
 * that CMqttTopics holds. The venue gets one binary sensor on its status topic. Each room gets one
 * device with a slider for each NUMBERS entry, a switch for each output, a sensor for the live
 * program's name and a select for recall, each pointing at the room's state and set topics. Every
 * room entity hangs off the venue device through via_device, and it reads online only while both
 * the service's and the room's availability are online.
 */
#include "venued_mqtt/MqttDiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

#include "core/model/FieldTable.h"
#include "venued_mqtt/MqttNames.h"
#include "venued_mqtt/MqttTexts.h"

namespace {

// One slider a room gets: its value path under the room's topic, the block and key of the field
// that gives its range, and its unit and display name.
struct NumberEntity {
    const char* path;
    FieldBlock block;
    const char* key;
    const char* unit;
    BiText name;
};
// Numbers() returns its results in this order, and RoomDiscovery pairs its i-th result with
// NUMBERS[i].name, so the two must stay in step.
const NumberEntity NUMBERS[] = {
    {"mic/volume_db", FieldBlock::Mic, "volume_db", "dB", MqttText::MIC_VOLUME},
    {"music/volume_db", FieldBlock::Music, "volume_db", "dB", MqttText::MUSIC_VOLUME},
    {"effect/effect_volume_pct", FieldBlock::Effect, "effect_volume_pct", "%", MqttText::EFFECT_VOLUME},
};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
// Turns a value path into an id part because ids take no '/', e.g. mic/volume_db becomes
// mic_volume_db.
std::string IdOf(const std::string& path) {
    std::string id = path;
    for (char& c : id)
        if (c == '/') c = '_';
    return id;
}

} // namespace

CMqttTopics::CMqttTopics(std::string venueName, std::string venueLevel)
    : m_venue(std::move(venueName)), m_base("ktv/" + venueLevel) {}

// "ktv_" plus eight hex digits of the venue name's hash, so the id is the same on every run for
// the same name; room ids are built on it.
std::string CMqttTopics::VenueId() const { return "ktv_" + NameHash(m_venue); }

std::vector<CMqttTopics::Number> CMqttTopics::Numbers() {
    std::vector<Number> all;
    for (const NumberEntity& n : NUMBERS) {
        const Field* f = FindField(n.block, n.key);
        // The bounds are the field's lo and hi less the scale's codeBase, passed through
        // ScaleValue; the step is the scale's own.
        const ValueScale& s = *f->value.scale;
        all.push_back(
            {n.path, ScaleValue(s, f->value.lo - s.codeBase), ScaleValue(s, f->value.hi - s.codeBase), s.step, n.unit});
    }
    return all;
}

MqttMessage CMqttTopics::VenueDiscovery() const {
    const std::string id = VenueId() + "_status";
    QJsonObject config{
        {"name", MqttText::SERVICE_STATUS.Pick()},
        {"unique_id", Q(id)},
        {"state_topic", Q(Status())},
        {"payload_on", "online"},
        {"payload_off", "offline"},
        {"device_class", "connectivity"},
        {"device", QJsonObject{{"identifiers", QJsonArray{Q(VenueId())}},
                               {"name", Q(m_venue)},
                               {"model", MqttText::SERVICE.Pick()}}},
        {"origin", QJsonObject{{"name", "ktv-venued"}}},
    };
    // The topic is <prefix>/binary_sensor/<id>/config, e.g.
    // homeassistant/binary_sensor/ktv_<hash>_status/config.
    return {std::string(DISCOVERY_PREFIX) + "/binary_sensor/" + id + "/config", Compact(config)};
}

std::vector<MqttMessage> CMqttTopics::RoomDiscovery(const RoomView& room, const std::string& roomLevel) const {
    const std::string base = Room(roomLevel);
    // Joins the venue id and the room name's hash, so two venues that each have a room with the
    // same name still get distinct ids.
    const std::string roomId = VenueId() + "_" + NameHash(room.name);
    QJsonObject device{{"identifiers", QJsonArray{Q(roomId)}},
                       {"name", Q(room.name)},
                       {"model", MqttText::PROCESSOR.Pick()},
                       {"via_device", Q(VenueId())}};
    if (!room.area.empty()) device["suggested_area"] = Q(room.area);
    // Both must be online: the service's own will covers every room at once, the room's covers a
    // processor that stopped answering.
    const QJsonArray availability{QJsonObject{{"topic", Q(Status())}},
                                  QJsonObject{{"topic", Q(base + "/availability")}}};

    std::vector<MqttMessage> all;
    // config is passed by value, so each entity gets its own copy; the shared keys set here
    // overwrite any the caller passed.
    auto add = [&](const char* component, const std::string& key, const BiText& name, QJsonObject config) {
        const std::string id = roomId + "_" + key;
        config["name"] = name.Pick();
        config["unique_id"] = Q(id);
        config["availability"] = availability;
        config["availability_mode"] = "all";
        config["device"] = device;
        config["origin"] = QJsonObject{{"name", "ktv-venued"}};
        all.push_back({std::string(DISCOVERY_PREFIX) + "/" + component + "/" + id + "/config", Compact(config)});
    };
    const auto numbers = Numbers();
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const Number& n = numbers[i];
        add("number", IdOf(n.path), NUMBERS[i].name,
            {{"state_topic", Q(base + "/" + n.path)},
             {"command_topic", Q(base + "/" + n.path + "/set")},
             {"min", n.min},
             {"max", n.max},
             {"step", n.step},
             {"unit_of_measurement", n.unit},
             {"mode", "slider"}});
    }
    // MqttText::OUTPUTS is indexed by i, so it needs an entry for each of the OUTPUT_COUNT
    // outputs; output 0 gets the path outputs/0/on and the id part outputs_0_on.
    for (int i = 0; i < OUTPUT_COUNT; ++i) {
        const std::string path = "outputs/" + std::to_string(i) + "/on";
        add("switch", IdOf(path), MqttText::OUTPUTS[i],
            {{"state_topic", Q(base + "/" + path)},
             {"command_topic", Q(base + "/" + path + "/set")},
             {"payload_on", "true"},
             {"payload_off", "false"}});
    }
    // The name topic carries JSON text, so the template shows the decoded value instead of the
    // quoted string.
    add("sensor", "name", MqttText::PROGRAM,
        {{"state_topic", Q(base + "/name")}, {"value_template", "{{ value_json }}"}});
    QJsonArray programs;
    // The options are the program numbers as strings, "1" up to STORED_PROGRAM_COUNT; the select
    // sends the chosen one to the recall topic.
    for (int p = 1; p <= STORED_PROGRAM_COUNT; ++p) programs.append(QString::number(p));
    add("select", "recall", MqttText::RECALL,
        {{"state_topic", Q(base + "/recalled")}, {"command_topic", Q(base + "/recall")}, {"options", programs}});
    return all;
}
