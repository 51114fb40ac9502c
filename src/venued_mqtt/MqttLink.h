// One connection to the broker, kept up by a thread of its own: it connects, reconnects after
// the broker went away (waiting 1 s, doubling up to 30 s), keeps the connection alive and hands
// every message it receives to the owner's thread. Its last will ("offline", retained) goes to
// one topic; a deliberate end publishes the will too, so the topic never claims "online" for
// a client that is gone.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "venued_mqtt/MqttNames.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

class CMqttLink : public QObject {
    Q_OBJECT
public:
    // Payloads longer than this are not handed over (only their topic and length).
    static constexpr int MAX_PAYLOAD = 256;
    // Messages handed over and not yet taken by the owner's thread; more are dropped.
    static constexpr int MAX_WAITING = 256;
    // The broker sends this client no packet larger than this.
    static constexpr int MAX_PACKET = 16 * 1024;

    // `subscription`: a topic filter whose messages, except this client's own and retained
    // ones, are handed over; empty for none.
    CMqttLink(MqttTarget target, std::string clientId, std::string willTopic, std::string subscription,
              QObject* parent = nullptr);
    ~CMqttLink() override;

    // Starts the thread. False with `error` when the client cannot be made.
    bool Start(std::string* error);
    // Retained or not, at most once; dropped while not connected (Connected comes after every
    // connect, and the owner publishes its state again then).
    void Publish(const std::string& topic, const std::string& payload, bool retain);
    bool IsConnected() const { return m_connected; }
    // Whether a lost or refused connection is told on stderr (one of a service's links tells).
    void SetReporting(bool on) { m_reporting = on; }

signals:
    // Connected, or connected again after the broker went away.
    void Connected();
    void Disconnected();
    // A message on the subscription; `oversize` with an empty payload when it was longer than
    // MAX_PAYLOAD.
    void Message(const std::string& topic, const std::string& payload, bool oversize);
    // Messages dropped since the last report because too many were waiting.
    void Dropped(int count);

private:
    void Run();
    bool Reachable(std::string* address, std::string* why);
    static void OnConnect(mosquitto*, void* self, int rc, int flags, const mqtt5__property*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property*);

    MqttTarget m_target;
    std::string m_clientId, m_willTopic, m_subscription;
    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_dropped{0};
    bool m_reporting = true;
    bool m_inLoop = false;  // under m_mutex: connected, serving the connection
    bool m_greeted = false; // the thread's: the broker accepted the last connect
};
