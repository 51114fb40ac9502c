// A real broker for the MQTT tests (Debian's mosquitto on a free loopback port) and a client of
// it that records what it hears, as a home automation system would.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;

class CTestBroker {
public:
    ~CTestBroker() { Stop(); }
    // Empty when the broker is not installed.
    static std::string Program();
    // On `port` (0: a free one), accepting anyone, keeping nothing across a restart.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

class CTestSubscriber {
public:
    struct Heard {
        std::string topic, payload;
        bool retained;
    };
    // Subscribes to `filter` at once (and waits for the broker's answer).
    CTestSubscriber(int port, const std::string& filter);
    ~CTestSubscriber();
    bool Connected() const { return m_subscribed; }
    // QoS 1, waiting for the broker to take it.
    void Publish(const std::string& topic, const std::string& payload, bool retain = false);
    // The last payload on a topic, "(none)" when nothing came.
    std::string Last(const std::string& topic) const;
    bool Has(const std::string& topic) const;
    std::map<std::string, std::string> LastOfAll() const;
    std::vector<Heard> All() const;
    std::vector<Heard> On(const std::string& topic) const;

private:
    static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* message);
    mosquitto* m_mosq = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Heard> m_heard;
    std::map<std::string, std::string> m_last;
    std::atomic<bool> m_subscribed{false};
};
