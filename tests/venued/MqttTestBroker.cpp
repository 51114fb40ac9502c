#include "venued/MqttTestBroker.h"

#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>

#include <chrono>
#include <thread>

#include "e2e/E2eSupport.h"

std::string CTestBroker::Program() {
    return QFile::exists(QStringLiteral("/usr/sbin/mosquitto")) ? "/usr/sbin/mosquitto" : "";
}

bool CTestBroker::Start(int port) {
    if (Program().empty() || !m_dir.isValid()) return false;
    m_port = port ? port : FreeLoopbackPort();
    const QString config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n")
                   .arg(m_port)
                   .toUtf8());
    file.close();
    // Readable by the broker's own user, which it becomes when started as root.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QString::fromStdString(Program()), {QStringLiteral("-c"), config});
    if (!m_process.waitForStarted(10000)) return false;
    for (int i = 0; i < 200; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
        if (probe.waitForConnected(100)) return true;
        if (m_process.state() != QProcess::Running) return false;
        QThread::msleep(50);
    }
    return false;
}

void CTestBroker::Stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

CTestSubscriber::CTestSubscriber(int port, const std::string& filter) {
    mosquitto_lib_init();
    m_mosq = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(m_mosq, &CTestSubscriber::OnMessage);
    mosquitto_subscribe_callback_set(m_mosq, [](mosquitto*, void* self, int, int, const int*) {
        static_cast<CTestSubscriber*>(self)->m_subscribed = true;
    });
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return;
    mosquitto_loop_start(m_mosq);
    mosquitto_subscribe(m_mosq, nullptr, filter.c_str(), 1);
    for (int i = 0; i < 1000 && !m_subscribed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

CTestSubscriber::~CTestSubscriber() {
    if (!m_mosq) return;
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

void CTestSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* s = static_cast<CTestSubscriber*>(self);
    Heard heard{message->topic,
                std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
                message->retain};
    std::lock_guard lock(s->m_mutex);
    s->m_last[heard.topic] = heard.payload;
    s->m_heard.push_back(std::move(heard));
}

void CTestSubscriber::Publish(const std::string& topic, const std::string& payload, bool retain) {
    mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain);
}

std::string CTestSubscriber::Last(const std::string& topic) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_last.find(topic);
    return it == m_last.end() ? "(none)" : it->second;
}

bool CTestSubscriber::Has(const std::string& topic) const {
    std::lock_guard lock(m_mutex);
    return m_last.count(topic) != 0;
}

std::map<std::string, std::string> CTestSubscriber::LastOfAll() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

std::vector<CTestSubscriber::Heard> CTestSubscriber::All() const {
    std::lock_guard lock(m_mutex);
    return m_heard;
}

std::vector<CTestSubscriber::Heard> CTestSubscriber::On(const std::string& topic) const {
    std::vector<Heard> on;
    for (const Heard& h : All())
        if (h.topic == topic) on.push_back(h);
    return on;
}
