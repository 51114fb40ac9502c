// The rooms on a real broker, served from a service held in memory: the retained state under
// each value's path, commands through the same checks as every client, refusals on the error
// topic, availability, discovery, a flood, a broker that restarts, and a bridge that ends.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/model/Language.h"
#include "e2e/E2eSupport.h"
#include "support/FakeVenueService.h"
#include "support/FileBytes.h"
#include "support/WaitFor.h"
#include "venued/MqttTestBroker.h"
#include "venued_mqtt/MqttBridge.h"
#include "venued_mqtt/MqttNames.h"

namespace {

ProgramRecord DemoProgram() {
    ProgramRecord r;
    const auto bytes = Slurp(std::filesystem::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

// The venue "Test venue" with a plain room and one whose name holds a slash.
const std::string STATUS = "ktv/Test_venue/status";
const std::string ROOM1 = "ktv/Test_venue/Room_1";
const std::string ROOM2 = "ktv/Test_venue/一号房_VIP";

QJsonObject Json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

class MqttBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (CTestBroker::Program().empty()) GTEST_SKIP() << "the mosquitto broker is not installed (scripts/setup)";
        g_bChinese = 0;
        ASSERT_TRUE(broker.Start());
        service = std::make_unique<CFakeVenueService>(std::vector<std::string>{"Room 1", "一号房/VIP"}, DemoProgram());
        std::string error;
        bridge = StartMqttBridge(*service, broker.Url(), &error);
        ASSERT_TRUE(bridge) << error;
        watcher = std::make_unique<CTestSubscriber>(broker.Port(), "#");
        ASSERT_TRUE(watcher->Connected());
        ASSERT_TRUE(WaitFor([&] { return AllPublished(*watcher, ROOM1) && AllPublished(*watcher, ROOM2); }, 20000));
    }

    std::string Get(const std::string& room, const std::string& path) {
        std::string json;
        Said error;
        return service->Get(room, path, &json, &error) ? json : "(unknown)";
    }
    // Every value of the room as the service holds it, and the room online.
    bool AllPublished(const CTestSubscriber& s, const std::string& base) {
        const std::string room = base == ROOM1 ? "Room 1" : "一号房/VIP";
        for (const auto& [path, json] : service->Values(room))
            if (s.Last(base + "/" + path) != json) return false;
        return s.Last(base + "/availability") == "online" && s.Last(STATUS) == "online";
    }
    // What the room's error topic carried so far.
    std::vector<CTestSubscriber::Heard> Errors(const std::string& base) { return watcher->On(base + "/error"); }

    CTestBroker broker;
    std::unique_ptr<CFakeVenueService> service;
    std::unique_ptr<QObject> bridge;
    std::unique_ptr<CTestSubscriber> watcher;
};

TEST(MqttNamesTest, BrokerAddresses) {
    g_bChinese = 0;
    struct Case {
        const char* url;
        const char* broker; // nullptr: refused
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1", "127.0.0.1:1883", "", ""},
        {"mqtt://broker.local:1884/", "broker.local:1884", "", ""},
        {"mqtt://ha:s%40cret@10.0.0.2:1883", "10.0.0.2:1883", "ha", "s@cret"},
        {"mqtt://ha@[::1]:2000", "[::1]:2000", "ha", ""},
        {"mqtts://127.0.0.1", nullptr, "", ""},
        {"tcp://127.0.0.1:1883", nullptr, "", ""},
        {"127.0.0.1:1883", nullptr, "", ""},
        {"mqtt://", nullptr, "", ""},
        {"mqtt://host:0", nullptr, "", ""},
        {"mqtt://host:70000", nullptr, "", ""},
        {"mqtt://host/ktv", nullptr, "", ""},
        {"mqtt://host?x=1", nullptr, "", ""},
        {"mqtt://:secret@host", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        MqttTarget target;
        std::string error;
        const bool ok = ParseMqttUrl(c.url, &target, &error);
        ASSERT_EQ(ok, c.broker != nullptr) << error;
        if (!ok) {
            EXPECT_NE(error.find(c.url), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(target.Broker(), c.broker);
        EXPECT_EQ(target.user, c.user);
        EXPECT_EQ(target.password, c.password);
    }
}

TEST(MqttNamesTest, NamesBecomeSafeUniqueTopicLevels) {
    EXPECT_EQ(TopicLevels({"Room 1", "A/B", "A_B", "a+b#c", "$SYS", "一号房", "", "A/B", "x\ty\x7f"}),
              (std::vector<std::string>{"Room_1", "A_B", "A_B_2", "a_b_c", "_SYS", "一号房", "_", "A_B_3", "x_y_"}));
    EXPECT_EQ(NameHash("Room 1"), NameHash("Room 1"));
    EXPECT_NE(NameHash("Room 1"), NameHash("Room 2"));
    EXPECT_EQ(NameHash("一号房").size(), 8u);
}

// Every value of every room is retained: a client that comes later gets all of them at once.
TEST_F(MqttBridgeTest, EveryValueIsRetainedUnderItsPath) {
    CTestSubscriber late(broker.Port(), "ktv/#");
    ASSERT_TRUE(WaitFor([&] { return AllPublished(late, ROOM1) && AllPublished(late, ROOM2); }, 10000));
    const std::vector<std::pair<std::string, std::string>> values = service->Values("Room 1");
    ASSERT_EQ(values.size(), ProgramValuePaths().size());
    std::set<std::string> retained;
    for (const auto& h : late.All())
        if (h.retained) retained.insert(h.topic);
    for (const std::string& path : ProgramValuePaths()) {
        EXPECT_TRUE(retained.count(ROOM1 + "/" + path)) << path;
        EXPECT_TRUE(retained.count(ROOM2 + "/" + path)) << path;
    }
    EXPECT_EQ(late.Last(ROOM1 + "/mic/volume_db"), Get("Room 1", "mic/volume_db"));
    EXPECT_EQ(late.Last(ROOM1 + "/name"), Get("Room 1", "name"));
}

TEST_F(MqttBridgeTest, CommandsGoThroughTheServiceAndTheNewStateIsPublished) {
    struct Case {
        std::string base, room, command, payload, path, reads; // reads empty: the flipped switch
    };
    const Case cases[] = {
        {ROOM1, "Room 1", "mic/volume_db/set", "-12", "mic/volume_db", "-12"},
        {ROOM1, "Room 1", "mic/volume_db/set", "-13.0", "mic/volume_db", "-13"}, // as home automation writes it
        {ROOM1, "Room 1", "music/volume_db/set", " -20\n", "music/volume_db", "-20"},
        {ROOM1, "Room 1", "effect/effect_volume_pct/set", "35", "effect/effect_volume_pct", "35"},
        {ROOM1, "Room 1", "outputs/0/on/set", "toggle", "outputs/0/on", ""},
        {ROOM1, "Room 1", "outputs/0/on/set", "toggle", "outputs/0/on", ""},
        {ROOM2, "一号房/VIP", "outputs/5/on/set", "false", "outputs/5/on", "false"},
        {ROOM2, "一号房/VIP", "name/set", "\"Party\"", "name", "\"Party\""},
        {ROOM2, "一号房/VIP", "recall", "3", "name", "\"P3\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room + " " + c.command + " " + c.payload);
        const std::string before = Get(c.room, c.path);
        const std::string reads = !c.reads.empty() ? c.reads : before == "true" ? "false" : "true";
        const std::size_t setsBefore = service->sets.size();
        watcher->Publish(c.base + "/" + c.command, c.payload);
        EXPECT_TRUE(WaitFor([&] { return watcher->Last(c.base + "/" + c.path) == reads; }))
            << watcher->Last(c.base + "/" + c.path);
        EXPECT_EQ(Get(c.room, c.path), reads);
        if (c.command != "recall") {
            ASSERT_EQ(service->sets.size(), setsBefore + 1);
            EXPECT_EQ(service->sets.back().rfind("mqtt 127.0.0.1:" + std::to_string(broker.Port()) + " ", 0), 0u)
                << service->sets.back();
        }
    }
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM2 + "/recalled") == "3"; }));
    // A recall by another client shows too.
    service->Recall({"control 127.0.0.1:40000", true, false}, "Room 1", 7, [](bool, const Said&) {});
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/recalled") == "7"; }));
    EXPECT_TRUE(Errors(ROOM1).empty());
    EXPECT_TRUE(Errors(ROOM2).empty());
}

TEST_F(MqttBridgeTest, ARefusedCommandPublishesItsReasonAndChangesNothing) {
    struct Case {
        std::string command, payload;
        const char* reason; // nullptr: the service's own reason
    };
    const Case cases[] = {
        {"mic/volume_db/set", "99", "expected a number from -80 to 10"},
        {"mic/volume_db/set", "loud", nullptr},
        {"mic/volume_db/set", "toggle", nullptr},
        {"outputs/0/on/set", "maybe", nullptr},
        {"no/such/path/set", "1", nullptr},
        {"mic/volume_db/set", std::string(1000, '1'), "the command is too long"},
        {"recall", "11", nullptr},
        {"recall", "two", "the program must be 1..10"},
        {"recall", "", "the program must be 1..10"},
    };
    const auto values = service->Values("Room 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.payload.substr(0, 20));
        const std::size_t errorsBefore = Errors(ROOM1).size();
        watcher->Publish(ROOM1 + "/" + c.command, c.payload);
        ASSERT_TRUE(WaitFor([&] { return Errors(ROOM1).size() == errorsBefore + 1; }));
        const CTestSubscriber::Heard error = Errors(ROOM1).back();
        EXPECT_FALSE(error.retained);
        const QJsonObject why = Json(error.payload);
        EXPECT_EQ(why["topic"].toString().toStdString(), ROOM1 + "/" + c.command);
        EXPECT_FALSE(why["en"].toString().isEmpty());
        EXPECT_FALSE(why["zh"].toString().isEmpty());
        if (c.reason) {
            EXPECT_EQ(why["en"].toString().toStdString(), c.reason);
        }
    }
    EXPECT_EQ(service->Values("Room 1"), values);

    // Megabytes never reach the service: the broker keeps packets over the size it was given.
    const std::size_t sets = service->sets.size(), errors = Errors(ROOM1).size();
    watcher->Publish(ROOM1 + "/mic/volume_db/set", std::string(1 << 20, '1'));
    watcher->Publish(ROOM1 + "/mic/volume_db/set", "-9");
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/mic/volume_db") == "-9"; }));
    EXPECT_EQ(service->sets.size(), sets + 1);
    EXPECT_EQ(Errors(ROOM1).size(), errors);
    // Refusals before the service saw them are in its event log too.
    bool logged = false;
    for (const std::string& line : service->logged) logged |= line.find("the command is too long") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(Errors(ROOM2).empty());
}

TEST_F(MqttBridgeTest, AvailabilityFollowsTheRoom) {
    service->SetOnline("Room 1", false);
    ASSERT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/availability") == "offline"; }));
    EXPECT_EQ(watcher->Last(ROOM2 + "/availability"), "online");
    watcher->Publish(ROOM1 + "/mic/volume_db/set", "-30");
    ASSERT_TRUE(WaitFor([&] { return !Errors(ROOM1).empty(); }));
    EXPECT_EQ(Json(Errors(ROOM1).back().payload)["en"].toString(), QStringLiteral("the room is offline"));

    service->SetOnline("Room 1", true);
    ASSERT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/availability") == "online"; }));
    service->ChangeFromProcessor("Room 1", "music/volume_db", "-33");
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/music/volume_db") == "-33"; }));
}

// What home automation reads: valid JSON with the topics, ranges and device that make each room's
// controls appear; each number's range is exactly what the service accepts.
TEST_F(MqttBridgeTest, DiscoveryDescribesEveryRoomsControls) {
    std::map<std::string, QJsonObject> configs; // by topic
    for (const auto& [topic, payload] : watcher->LastOfAll())
        if (topic.rfind("homeassistant/", 0) == 0) {
            QJsonParseError parse;
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(payload), &parse);
            ASSERT_EQ(parse.error, QJsonParseError::NoError) << topic;
            ASSERT_TRUE(doc.isObject()) << topic;
            configs[topic] = doc.object();
        }
    std::string venueDevice;
    for (const auto& [topic, c] : configs)
        if (c["state_topic"].toString().toStdString() == STATUS) {
            EXPECT_EQ(c["payload_on"].toString(), QStringLiteral("online"));
            venueDevice = c["device"]["identifiers"][0].toString().toStdString();
        }
    ASSERT_FALSE(venueDevice.empty());

    std::set<std::string> ids;
    std::map<std::string, std::multiset<std::string>> kinds; // room base -> components
    for (const auto& [topic, c] : configs) {
        SCOPED_TRACE(topic);
        const std::string component = topic.substr(14, topic.find('/', 14) - 14);
        const std::string id = c["unique_id"].toString().toStdString();
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_EQ(topic, "homeassistant/" + component + "/" + id + "/config");
        EXPECT_FALSE(c["name"].toString().isEmpty());
        const std::string state = c["state_topic"].toString().toStdString();
        if (state == STATUS) continue;
        const std::string base = state.rfind(ROOM1 + "/", 0) == 0 ? ROOM1 : ROOM2;
        const std::string room = base == ROOM1 ? "Room 1" : "一号房/VIP";
        ASSERT_EQ(state.rfind(base + "/", 0), 0u);
        kinds[base].insert(component);
        const std::string path = state.substr(base.size() + 1);
        EXPECT_TRUE(IsProgramValuePath(path) || path == "recalled") << path;
        const QJsonArray availability = c["availability"].toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(availability[0]["topic"].toString().toStdString(), STATUS);
        EXPECT_EQ(availability[1]["topic"].toString().toStdString(), base + "/availability");
        EXPECT_EQ(c["availability_mode"].toString(), QStringLiteral("all"));
        EXPECT_EQ(c["device"]["name"].toString().toStdString(), room);
        EXPECT_EQ(c["device"]["via_device"].toString().toStdString(), venueDevice);
        EXPECT_FALSE(c["device"]["identifiers"][0].toString().isEmpty());
        if (component == "number" || component == "switch") {
            EXPECT_EQ(c["command_topic"].toString().toStdString(), state + "/set");
        }
        if (component == "select") {
            EXPECT_EQ(c["command_topic"].toString().toStdString(), base + "/recall");
            EXPECT_EQ(c["options"].toArray().size(), 10);
        }
        if (component == "switch") {
            EXPECT_EQ(c["payload_on"].toString(), QStringLiteral("true"));
        }
        if (component == "number") {
            const double min = c["min"].toDouble(), max = c["max"].toDouble(), step = c["step"].toDouble();
            ASSERT_LT(min, max);
            auto accepted = [&](double v) {
                bool ok = false;
                service->Set({"test", true, false}, room, path, ValueChange::Set, QString::number(v).toStdString(),
                             [&](bool done, const Said&) { ok = done; });
                return ok;
            };
            EXPECT_TRUE(accepted(min));
            EXPECT_TRUE(accepted(max));
            EXPECT_FALSE(accepted(min - step));
            EXPECT_FALSE(accepted(max + step));
        }
    }
    const std::multiset<std::string> each{"number", "number", "number", "switch", "switch", "switch",
                                          "switch", "switch", "switch", "sensor", "select"};
    EXPECT_EQ(kinds[ROOM1], each);
    EXPECT_EQ(kinds[ROOM2], each);
}

// The commands of a flood wait one at a time per room, a newer value for a path replaces the one
// waiting, and past a bound they are refused: nothing grows with the flood.
TEST_F(MqttBridgeTest, AFloodWaitsBoundedAndTheNewestValueWins) {
    service->hold = true;
    for (int i = 0; i < 150; ++i) watcher->Publish(ROOM1 + "/mic/volume_db/set", std::to_string(-10 - i % 50));
    watcher->Publish(ROOM1 + "/mic/volume_db/set", "-7");
    for (int i = 0; i < 40; ++i) watcher->Publish(ROOM1 + "/outputs/1/on/set", "toggle");
    // One set under way and 32 waiting (the newest mic value and 31 toggles): 9 toggles refused.
    ASSERT_TRUE(WaitFor([&] { return Errors(ROOM1).size() >= 9; }, 10000));
    EXPECT_FALSE(WaitFor([&] { return Errors(ROOM1).size() > 9; }, 300));
    for (const auto& e : Errors(ROOM1))
        EXPECT_EQ(Json(e.payload)["en"].toString(), QStringLiteral("too many commands waiting; this one was dropped"));
    EXPECT_EQ(service->sets.size(), 1u);

    const std::string before = Get("Room 1", "outputs/1/on");
    ASSERT_TRUE(WaitFor([&] {
        service->Release();
        return service->held.empty() && service->sets.size() == 33;
    }));
    EXPECT_EQ(Get("Room 1", "mic/volume_db"), "-7");
    EXPECT_EQ(Get("Room 1", "outputs/1/on"), before == "true" ? "false" : "true"); // 31 toggles
    EXPECT_TRUE(WaitFor([&] { return watcher->Last(ROOM1 + "/mic/volume_db") == "-7"; }));
}

TEST_F(MqttBridgeTest, AfterTheBrokerRestartsTheStateIsRetainedAgain) {
    const int port = broker.Port();
    watcher.reset();
    broker.Stop();
    service->ChangeFromProcessor("Room 1", "mic/volume_db", "-44"); // while nobody hears it
    ASSERT_TRUE(broker.Start(port));
    CTestSubscriber fresh(port, "ktv/#");
    EXPECT_TRUE(WaitFor([&] { return AllPublished(fresh, ROOM1) && AllPublished(fresh, ROOM2); }, 30000));
    EXPECT_EQ(fresh.Last(ROOM1 + "/mic/volume_db"), "-44");
    // Commands work again too.
    fresh.Publish(ROOM1 + "/mic/volume_db/set", "-45");
    EXPECT_TRUE(WaitFor([&] { return fresh.Last(ROOM1 + "/mic/volume_db") == "-45"; }));
}

// A service started while its broker is down keeps trying, and is there once the broker is.
TEST(MqttBridgeStartTest, ABrokerThatComesLaterIsServed) {
    if (CTestBroker::Program().empty()) GTEST_SKIP() << "the mosquitto broker is not installed (scripts/setup)";
    g_bChinese = 0;
    CFakeVenueService service({"Room 1"}, DemoProgram());
    CTestBroker broker;
    const int port = FreeLoopbackPort();
    std::string error;
    std::unique_ptr<QObject> bridge = StartMqttBridge(service, "mqtt://127.0.0.1:" + std::to_string(port), &error);
    ASSERT_TRUE(bridge) << error;
    QTest::qWait(300);
    ASSERT_TRUE(broker.Start(port));
    CTestSubscriber watcher(port, "ktv/#");
    EXPECT_TRUE(WaitFor(
        [&] { return watcher.Last(ROOM1 + "/availability") == "online" && watcher.Last(STATUS) == "online"; }, 20000));
    EXPECT_EQ(watcher.Last(ROOM1 + "/mic/volume_db"), "-5");
}

TEST_F(MqttBridgeTest, ABridgeThatEndsLeavesEveryTopicOffline) {
    bridge.reset();
    EXPECT_TRUE(WaitFor([&] {
        return watcher->Last(STATUS) == "offline" && watcher->Last(ROOM1 + "/availability") == "offline" &&
               watcher->Last(ROOM2 + "/availability") == "offline";
    }));
}

} // namespace
