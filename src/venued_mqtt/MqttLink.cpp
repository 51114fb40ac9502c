#include "venued_mqtt/MqttLink.h"

#include <QMetaObject>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "venued_mqtt/MqttTexts.h"

namespace {
constexpr int KEEPALIVE_S = 20;
constexpr int FIRST_DELAY_S = 1, LAST_DELAY_S = 30;
const char OFFLINE[] = "offline";
} // namespace

CMqttLink::CMqttLink(MqttTarget target, std::string clientId, std::string willTopic, std::string subscription,
                     QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_clientId(std::move(clientId)), m_willTopic(std::move(willTopic)),
      m_subscription(std::move(subscription)) {}

CMqttLink::~CMqttLink() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // The broker publishes the will for this end too: whoever reads the topic learns at once.
        if (m_inLoop) mosquitto_disconnect_v5(m_mosq, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_mosq) mosquitto_destroy(m_mosq);
}

bool CMqttLink::Start(std::string* error) {
    static const int init = mosquitto_lib_init();
    m_mosq = init == MOSQ_ERR_SUCCESS ? mosquitto_new(m_clientId.c_str(), true, this) : nullptr;
    if (!m_mosq) {
        *error = MqttText::NO_CLIENT.Pick();
        return false;
    }
    // Version 5 for the will on a deliberate end, the largest packet the broker may send and
    // subscriptions that leave out this client's own messages.
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_threaded_set(m_mosq, true);
    if (!m_target.user.empty())
        mosquitto_username_pw_set(m_mosq, m_target.user.c_str(),
                                  m_target.password.empty() ? nullptr : m_target.password.c_str());
    mosquitto_will_set_v5(m_mosq, m_willTopic.c_str(), static_cast<int>(sizeof OFFLINE - 1), OFFLINE, 1, true, nullptr);
    mosquitto_connect_v5_callback_set(m_mosq, &CMqttLink::OnConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &CMqttLink::OnDisconnect);
    mosquitto_message_v5_callback_set(m_mosq, &CMqttLink::OnMessage);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CMqttLink::Publish(const std::string& topic, const std::string& payload, bool retain) {
    if (!m_connected) return;
    mosquitto_publish_v5(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0, retain,
                         nullptr);
}

void CMqttLink::Run() {
    int delay = FIRST_DELAY_S;
    bool lostReported = false;
    while (!m_stop) {
        mosquitto_property* props = nullptr;
        mosquitto_property_add_int32(&props, MQTT_PROP_MAXIMUM_PACKET_SIZE, MAX_PACKET);
        // Blocking on this thread: a slow name lookup or connect holds up nothing else.
        int rc = mosquitto_connect_bind_v5(m_mosq, m_target.host.c_str(), m_target.port, KEEPALIVE_S, nullptr, props);
        mosquitto_property_free_all(&props);
        if (rc == MOSQ_ERR_SUCCESS) {
            {
                std::lock_guard lock(m_mutex);
                m_inLoop = !m_stop;
            }
            while (m_inLoop && !m_stop && rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(m_mosq, 500, 1);
            std::lock_guard lock(m_mutex);
            m_inLoop = false;
        }
        if (m_connected.exchange(false)) {
            QMetaObject::invokeMethod(
                this, [this] { emit Disconnected(); }, Qt::QueuedConnection);
        }
        if (m_stop) break;
        if (m_greeted) {
            m_greeted = false;
            delay = FIRST_DELAY_S;
            lostReported = false;
        }
        if (!lostReported && m_reporting) {
            std::fprintf(stderr, "mqtt %s: %s (%s)\n", m_target.Broker().c_str(), MqttText::LOST.Pick(),
                         mosquitto_strerror(rc));
            lostReported = true;
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::seconds(delay), [this] { return m_stop.load(); });
        delay = std::min(delay * 2, LAST_DELAY_S);
    }
}

void CMqttLink::OnConnect(mosquitto* mosq, void* self, int rc, int, const mqtt5__property*) {
    auto* link = static_cast<CMqttLink*>(self);
    if (rc != 0) {
        if (link->m_reporting)
            std::fprintf(stderr, "mqtt %s: %s: %s\n", link->m_target.Broker().c_str(), MqttText::REFUSED.Pick(),
                         mosquitto_reason_string(rc));
        return;
    }
    link->m_greeted = true;
    if (!link->m_subscription.empty())
        mosquitto_subscribe_v5(mosq, nullptr, link->m_subscription.c_str(), 1,
                               MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr);
    link->m_connected = true;
    QMetaObject::invokeMethod(
        link, [link] { emit link->Connected(); }, Qt::QueuedConnection);
}

void CMqttLink::OnDisconnect(mosquitto*, void*, int, const mqtt5__property*) {}

void CMqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property*) {
    auto* link = static_cast<CMqttLink*>(self);
    if (link->m_waiting.load() >= MAX_WAITING) {
        ++link->m_dropped;
        return;
    }
    ++link->m_waiting;
    const bool oversize = message->payloadlen > MAX_PAYLOAD;
    std::string topic = message->topic;
    std::string payload = oversize ? std::string()
                                   : std::string(static_cast<const char*>(message->payload),
                                                 static_cast<std::size_t>(message->payloadlen));
    QMetaObject::invokeMethod(
        link,
        [link, topic = std::move(topic), payload = std::move(payload), oversize] {
            --link->m_waiting;
            if (const int dropped = link->m_dropped.exchange(0)) emit link->Dropped(dropped);
            emit link->Message(topic, payload, oversize);
        },
        Qt::QueuedConnection);
}
