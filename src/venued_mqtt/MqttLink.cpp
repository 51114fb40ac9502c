/*
 * Runs one broker connection on a thread of its own. Start creates the libmosquitto client and
 * launches Run, which probes the broker with its own non-blocking connect, connects to the address
 * that answered, and serves the connection with mosquitto_loop until it fails or a stop comes. It
 * then waits with a growing delay and tries again. The library's callbacks run on that thread and
 * hand connection changes and messages over through queued calls, so the signals are emitted on
 * the owner's thread. The destructor sets m_stop under m_mutex, ends a served connection with the
 * will, wakes the wait and joins the thread before destroying the client.
 */
#include "venued_mqtt/MqttLink.h"

#include <QMetaObject>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "venued_mqtt/MqttTexts.h"

namespace {
constexpr int KEEPALIVE_S = 20;
// The wait after each failed round doubles from the first delay and is capped at the last: 1, 2,
// 4, 8, 16, 30, 30 seconds.
constexpr int FIRST_DELAY_S = 1, LAST_DELAY_S = 30;
// A probe polls in 200 ms slices, at most 50 for each address, so a stop is noticed within one
// slice.
constexpr int PROBE_MS = 10000, PROBE_SLICE_MS = 200;
// The will payload; its length is sizeof less one, which leaves out the terminating NUL.
const char OFFLINE[] = "offline";
} // namespace

CMqttLink::CMqttLink(MqttTarget target, std::string clientId, std::string willTopic, std::string subscription,
                     QObject* parent)
    : QObject(parent), m_target(std::move(target)), m_clientId(std::move(clientId)), m_willTopic(std::move(willTopic)),
      m_subscription(std::move(subscription)) {}

CMqttLink::~CMqttLink() {
    {
        // m_stop is set under the same mutex that Run uses to set m_inLoop, so either Run sees the
        // stop and never enters the loop, or the disconnect here ends the loop it is in.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // The broker publishes the will for this end too: whoever reads the topic learns at once.
        if (m_inLoop) mosquitto_disconnect_v5(m_mosq, MQTT_RC_DISCONNECT_WITH_WILL_MSG, nullptr);
    }
    m_wake.notify_all();
    // Joined before mosquitto_destroy, because the thread uses m_mosq until Run returns.
    if (m_thread.joinable()) m_thread.join();
    if (m_mosq) mosquitto_destroy(m_mosq);
}

bool CMqttLink::Start(std::string* error) {
    // Static, so the library is initialised once per process; a failed init leaves every later
    // Start failing.
    static const int init = mosquitto_lib_init();
    // Clean session, with this as the user data that OnConnect and OnMessage cast back.
    m_mosq = init == MOSQ_ERR_SUCCESS ? mosquitto_new(m_clientId.c_str(), true, this) : nullptr;
    if (!m_mosq) {
        *error = MqttText::NO_CLIENT.Pick();
        return false;
    }
    // Version 5 for the will on a deliberate end, the largest packet the broker may send and
    // subscriptions that leave out this client's own messages.
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Needed because Publish runs on the owner's thread while mosquitto_loop runs on the link
    // thread.
    mosquitto_threaded_set(m_mosq, true);
    if (!m_target.user.empty())
        mosquitto_username_pw_set(m_mosq, m_target.user.c_str(),
                                  m_target.password.empty() ? nullptr : m_target.password.c_str());
    // QoS 1 and retained, so the topic keeps saying offline after the client is gone.
    mosquitto_will_set_v5(m_mosq, m_willTopic.c_str(), static_cast<int>(sizeof OFFLINE - 1), OFFLINE, 1, true, nullptr);
    mosquitto_connect_v5_callback_set(m_mosq, &CMqttLink::OnConnect);
    mosquitto_message_v5_callback_set(m_mosq, &CMqttLink::OnMessage);
    // The callbacks are set before the thread starts, so the first connect already reaches them.
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CMqttLink::Publish(const std::string& topic, const std::string& payload, bool retain) {
    // m_connected is set only by OnConnect after the broker accepted, so anything published
    // earlier is lost; the owner republishes on Connected.
    if (!m_connected) return;
    mosquitto_publish_v5(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0, retain,
                         nullptr);
}

// libmosquitto's connect blocks until the TCP connect ends, which for a broker whose packets
// vanish takes minutes; a stop must not wait that long. So a connect of our own, given up within
// PROBE_MS or at once on a stop, finds an address that answers, and libmosquitto connects there.
bool CMqttLink::Reachable(std::string* address, std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(m_target.host.c_str(), std::to_string(m_target.port).c_str(), &hints, &found);
    if (looked != 0) {
        *why = gai_strerror(looked);
        return false;
    }
    bool ok = false;
    *why = "no answer";
    // Tries each resolved address in turn and stops at the first that accepts or at a stop; why
    // keeps the last error seen.
    for (addrinfo* a = found; a && !ok && !m_stop; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // The socket is non-blocking, so a remote connect normally returns EINPROGRESS and is
        // finished by the poll below.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) ok = true;
        else if (errno == EINPROGRESS)
            for (int waited = 0; waited < PROBE_MS && !m_stop; waited += PROBE_SLICE_MS) {
                pollfd p{fd, POLLOUT, 0};
                // A timeout or a failed poll only costs one slice; after PROBE_MS with no answer
                // why stays "no answer".
                if (poll(&p, 1, PROBE_SLICE_MS) <= 0) continue;
                int error = 0;
                socklen_t size = sizeof error;
                // Once the socket is writable, SO_ERROR tells whether the connect succeeded.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                ok = error == 0;
                if (!ok) *why = std::strerror(error);
                break;
            }
        else *why = std::strerror(errno);
        char numeric[NI_MAXHOST];
        // The numeric form lets libmosquitto connect to this exact address without resolving the
        // name again; if it fails, the loop still ends and Reachable returns false.
        if (ok && getnameinfo(a->ai_addr, a->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) == 0)
            *address = numeric;
        close(fd);
    }
    freeaddrinfo(found);
    return ok && !address->empty();
}

void CMqttLink::Run() {
    int delay = FIRST_DELAY_S;
    bool lostReported = false;
    while (!m_stop) {
        std::string address, why;
        // Starts as a failure, so a failed probe goes straight to the backoff wait.
        int rc = MOSQ_ERR_NO_CONN;
        if (Reachable(&address, &why)) {
            mosquitto_property* props = nullptr;
            mosquitto_property_add_int32(&props, MQTT_PROP_MAXIMUM_PACKET_SIZE, MAX_PACKET);
            rc = mosquitto_connect_bind_v5(m_mosq, address.c_str(), m_target.port, KEEPALIVE_S, nullptr, props);
            mosquitto_property_free_all(&props);
            why = mosquitto_strerror(rc);
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            {
                std::lock_guard lock(m_mutex);
                // Set only when no stop has come yet, and under the mutex that the destructor
                // holds; see the destructor.
                m_inLoop = !m_stop;
            }
            // A publish from the owner's thread or a stop wakes the loop at once; the time-out
            // only paces the keepalive.
            while (m_inLoop && !m_stop && rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop(m_mosq, 1000, 1);
            why = mosquitto_strerror(rc);
            std::lock_guard lock(m_mutex);
            m_inLoop = false;
        }
        // exchange makes Disconnected fire once for each connection that OnConnect reported,
        // however the loop ended.
        if (m_connected.exchange(false)) {
            QMetaObject::invokeMethod(
                this, [this] { emit Disconnected(); }, Qt::QueuedConnection);
        }
        if (m_stop) break;
        // A connection the broker accepted resets the backoff to 1 s and allows a new lost report,
        // so each outage is told once.
        if (m_greeted) {
            m_greeted = false;
            delay = FIRST_DELAY_S;
            lostReported = false;
        }
        if (!lostReported && m_reporting) {
            std::fprintf(stderr, "mqtt %s: %s (%s)\n", m_target.Broker().c_str(), MqttText::LOST.Pick(), why.c_str());
            lostReported = true;
        }
        std::unique_lock lock(m_mutex);
        // Returns early when a stop comes; the delay doubles after each wait.
        m_wake.wait_for(lock, std::chrono::seconds(delay), [this] { return m_stop.load(); });
        delay = std::min(delay * 2, LAST_DELAY_S);
    }
}

void CMqttLink::OnConnect(mosquitto* mosq, void* self, int rc, int, const mqtt5__property*) {
    auto* link = static_cast<CMqttLink*>(self);
    // A refusal leaves m_connected false, so Publish stays off and Run retries after the loop
    // ends.
    if (rc != 0) {
        if (link->m_reporting)
            std::fprintf(stderr, "mqtt %s: %s: %s\n", link->m_target.Broker().c_str(), MqttText::REFUSED.Pick(),
                         mosquitto_reason_string(rc));
        return;
    }
    link->m_greeted = true;
    // QoS 1; no-local and send-retain-never keep this client's own publishes and retained messages
    // out of the handover.
    if (!link->m_subscription.empty())
        mosquitto_subscribe_v5(mosq, nullptr, link->m_subscription.c_str(), 1,
                               MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr);
    // Set before Connected is queued, so the owner's republish on Connected already goes out.
    link->m_connected = true;
    QMetaObject::invokeMethod(
        link, [link] { emit link->Connected(); }, Qt::QueuedConnection);
}

void CMqttLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property*) {
    auto* link = static_cast<CMqttLink*>(self);
    // Callbacks run only on the link thread, so this check and the increment below don't race each
    // other; a message over the limit only counts as dropped.
    if (link->m_waiting.load() >= MAX_WAITING) {
        ++link->m_dropped;
        return;
    }
    ++link->m_waiting;
    const bool oversize = message->payloadlen > MAX_PAYLOAD;
    std::string topic = message->topic;
    // The topic and payload are copied into the lambda, which runs later on the owner's thread; an
    // oversize payload is sent on as empty.
    std::string payload = oversize ? std::string()
                                   : std::string(static_cast<const char*>(message->payload),
                                                 static_cast<std::size_t>(message->payloadlen));
    QMetaObject::invokeMethod(
        link,
        [link, topic = std::move(topic), payload = std::move(payload), oversize] {
            --link->m_waiting;
            // Reports the drops that piled up before this message, then resets the count.
            if (const int dropped = link->m_dropped.exchange(0)) emit link->Dropped(dropped);
            emit link->Message(topic, payload, oversize);
        },
        Qt::QueuedConnection);
}
