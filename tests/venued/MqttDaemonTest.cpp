// The service as installed, on a real broker: ktv-venued over a simulated processor bus behind
// ser2net with --mqtt. A set through MQTT reaches the processor (read back past the service,
// through the simulator's own port) and its new state is published; the service killed, its
// rooms turn offline through the broker's last will.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "core/model/DataDefine.h"
#include "core/preset_json/ProgramValues.h"
#include "e2e/E2eSupport.h"
#include "support/WaitFor.h"
#include "venued/MqttTestBroker.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const std::string STATUS = "ktv/Test_KTV/status";
const std::string ROOM1 = "ktv/Test_KTV/Room_1";
const std::string ROOM2 = "ktv/Test_KTV/包房_2";

class MqttDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (CTestBroker::Program().empty()) GTEST_SKIP() << "the mosquitto broker is not installed (scripts/setup)";
        if (CSer2net::Program().isEmpty()) GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(broker.Start());
        // Processors 1 and 2 on one bus; --listen serves them to the test past the service.
        ASSERT_TRUE(sim.Start({"--ids", "1,2", "--listen", "127.0.0.1:0"}));
        QProcess& p = sim.Process();
        while (!p.canReadLine()) ASSERT_TRUE(p.waitForReadyRead(5000));
        side = p.readLine().trimmed().toStdString();
        ASSERT_EQ(side.rfind("tcp://127.0.0.1:", 0), 0u) << side;
        ASSERT_TRUE(ser2net.Start(sim.Path(), dir.path()));

        const std::string venue = (dir.path() + "/venue.json").toStdString();
        std::ofstream(venue) << R"({"format": "ktv-venue", "version": 1, "name": "Test KTV", "rooms": [)"
                             << R"({"name": "Room 1", "port": ")" << ser2net.Raw() << R"(", "id": 1},)"
                             << R"({"name": "包房 2", "port": ")" << ser2net.Raw() << R"(", "id": 2}]})";
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start(QStringLiteral(KTV_VENUED_PATH),
                     {Q(venue), "--control", "127.0.0.1:0", "--poll-ms", "300", "--mqtt", Q(broker.Url())});
        ASSERT_TRUE(daemon.waitForStarted(10000));
        watcher = std::make_unique<CTestSubscriber>(broker.Port(), "ktv/#");
        ASSERT_TRUE(watcher->Connected());
        ASSERT_TRUE(WaitFor(
            [&] {
                return watcher->Last(STATUS) == "online" && watcher->Last(ROOM1 + "/availability") == "online" &&
                       watcher->Last(ROOM2 + "/availability") == "online" && watcher->Has(ROOM1 + "/mic/volume_db");
            },
            30000))
            << watcher->Last(ROOM1 + "/availability");
    }
    void TearDown() override {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(10000)) daemon.kill();
        }
    }

    // A value as processor `id` holds it, read through the simulator's own port.
    std::string Held(int id, const std::string& path) {
        QProcess read;
        const QString out = dir.path() + "/held.DataFile";
        QFile::remove(out);
        read.start(QStringLiteral(KTVCTL_PATH), {"read", "--port", Q(side), "--id", QString::number(id), "--out", out});
        const ProcessResult r = FinishProcess(read);
        if (r.exitCode != 0) return "(read failed: " + r.err + ")";
        const std::vector<std::uint8_t> bytes = ReadBytes(out.toStdString());
        ProgramRecord record{};
        if (bytes.size() < sizeof record) return "(short)";
        std::memcpy(&record, bytes.data(), sizeof record);
        std::string json, error;
        ReadProgramValue(record, path, &json, &error);
        return json;
    }

    QTemporaryDir dir;
    CTestBroker broker;
    CSimProcess sim;
    std::string side;
    CSer2net ser2net;
    QProcess daemon;
    std::unique_ptr<CTestSubscriber> watcher;
};

TEST_F(MqttDaemonTest, ASetThroughMqttReachesTheProcessorAndIsPublished) {
    const std::string target = watcher->Last(ROOM2 + "/mic/volume_db") == "-17" ? "-18" : "-17";
    watcher->Publish(ROOM2 + "/mic/volume_db/set", target);
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM2 + "/mic/volume_db") == target; }, 10000));
    EXPECT_EQ(Held(2, "mic/volume_db"), target);

    const std::string on = watcher->Last(ROOM1 + "/outputs/3/on");
    const std::string flipped = on == "true" ? "false" : "true";
    watcher->Publish(ROOM1 + "/outputs/3/on/set", "toggle");
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/outputs/3/on") == flipped; }, 10000));
    EXPECT_EQ(Held(1, "outputs/3/on"), flipped);

    // Out of range: refused with the reason, nothing sent.
    watcher->Publish(ROOM2 + "/mic/volume_db/set", "99");
    EXPECT_TRUE(WaitFor([&] { return watcher->Has(ROOM2 + "/error"); }, 10000));
    EXPECT_NE(watcher->Last(ROOM2 + "/error").find("from -80 to 10"), std::string::npos);
    EXPECT_EQ(Held(2, "mic/volume_db"), target);
}

TEST_F(MqttDaemonTest, TheServiceKilledTurnsItsRoomsOfflineThroughTheLastWill) {
    daemon.kill(); // SIGKILL: no goodbye, only the broker's wills
    ASSERT_TRUE(daemon.waitForFinished(10000));
    // The broker notices a dead connection at once (its socket closes) or within 1.5 keepalives.
    EXPECT_TRUE(WaitFor(
        [&] {
            return watcher->Last(STATUS) == "offline" && watcher->Last(ROOM1 + "/availability") == "offline" &&
                   watcher->Last(ROOM2 + "/availability") == "offline";
        },
        40000));
    // The values stay retained, marked stale by the availability.
    EXPECT_TRUE(watcher->Has(ROOM1 + "/mic/volume_db"));
}

} // namespace
