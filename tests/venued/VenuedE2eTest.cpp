// The service as installed: ktv-venued over simulated processors, one bus behind ser2net and one
// processor on a TCP port of its own, driven through its text protocol and a frame port, with
// what reached the processors read back past the service, through the simulator's own port.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "core/preset_json/ProgramValues.h"
#include "e2e/E2eSupport.h"
#include "serial/QtLinkDriver.h"
#include "support/WaitFor.h"
#include "venued/LineClient.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A simulator on a pseudo-terminal that also serves its processors on a TCP port: the service
// takes the terminal (through ser2net, or the port), and the test reads the processors through
// the other, past the service.
struct Sim {
    bool Start(const QStringList& args, const std::string& trace, const std::string& listen = "127.0.0.1:0") {
        if (!sim.Start(args + QStringList{"--listen", Q(listen), "--trace", Q(trace)})) return false;
        QProcess& p = sim.Process();
        while (!p.canReadLine())
            if (!p.waitForReadyRead(5000)) return false;
        side = p.readLine().trimmed().toStdString();
        return side.rfind("tcp://127.0.0.1:", 0) == 0;
    }
    CSimProcess sim;
    std::string side;
};

class VenuedE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (CSer2net::Program().isEmpty()) GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
        ASSERT_TRUE(bus.Start({"--ids", "1,2"}, File("bus.trace")));
        ASSERT_TRUE(ser2net.Start(bus.sim.Path(), dir.path()));
        ASSERT_TRUE(lone.Start({"--ids", "3"}, File("lone.trace")));
    }
    void TearDown() override {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(10000)) daemon.kill();
        }
    }
    std::string File(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }

    // The venue: Room 1 and 包房 2 on the bus behind ser2net, Room 3 alone on its own port.
    bool StartDaemon(const std::string& room3Port) {
        std::ofstream(File("venue.json")) << R"({"format": "ktv-venue", "version": 1, "name": "Test KTV", "rooms": [)"
                                          << R"({"name": "Room 1", "port": ")" << ser2net.Raw() << R"(", "id": 1},)"
                                          << R"({"name": "包房 2", "port": ")" << ser2net.Raw() << R"(", "id": 2},)"
                                          << R"({"name": "Room 3", "port": ")" << room3Port << R"(", "id": 3}]})";
        daemon.start(QStringLiteral(KTV_VENUED_PATH),
                     {Q(File("venue.json")), "--control", "127.0.0.1:0", "--poll-ms", "300"});
        std::string out;
        while (std::count(out.begin(), out.end(), '\n') < 4) {
            if (!daemon.waitForReadyRead(10000)) return false;
            out += daemon.readAllStandardOutput().toStdString();
        }
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const std::string url = line.substr(line.rfind(' ') + 1);
            const auto port = static_cast<quint16>(std::stoi(url.substr(url.rfind(':') + 1)));
            if (line.rfind("control ", 0) == 0) control = port;
            else framePorts[line.substr(5, line.rfind(' ') - 5)] = url;
        }
        return control != 0 && framePorts.size() == 3;
    }

    // Waits until every room has been read.
    bool AllOnline(CLineClient& c) {
        c.Ask("subscribe * online ON");
        return WaitFor(
            [&] {
                return c.Has(R"(! ON "Room 1" online true)") && c.Has(R"(! ON "包房 2" online true)") &&
                       c.Has(R"(! ON "Room 3" online true)");
            },
            20000);
    }

    // A value as the processor holds it, read through the simulator's own port (or, for the
    // processor alone on its port, through the room's frame port).
    std::string Held(const Sim& sim, int id, const std::string& path) { return Held(sim.side, id, path); }
    std::string Held(const std::string& port, int id, const std::string& path) {
        QProcess read;
        const std::string out = File("held.DataFile");
        QFile::remove(Q(out));
        read.start(QStringLiteral(KTVCTL_PATH),
                   {"read", "--port", Q(port), "--id", QString::number(id), "--out", Q(out)});
        const ProcessResult r = FinishProcess(read);
        if (r.exitCode != 0) return "(read failed: " + r.err + ")";
        const std::vector<std::uint8_t> bytes = ReadBytes(out);
        ProgramRecord record{};
        if (bytes.size() < sizeof record) return "(short)";
        std::memcpy(&record, bytes.data(), sizeof record);
        std::string json, error;
        ReadProgramValue(record, path, &json, &error);
        return json;
    }

    // Write frames the processor took, from the simulator's trace.
    static int WritesIn(const std::string& trace) {
        std::ifstream in(trace);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find(" in 5b5b5beea1") != std::string::npos;
        return n;
    }

    QTemporaryDir dir;
    Sim bus, lone;
    CSer2net ser2net;
    QProcess daemon;
    quint16 control = 0;
    std::map<std::string, std::string> framePorts;
};

// Two clients, one changes a value: both see it, and it is what the processor holds. A change
// made on the processor past the service reaches every subscriber through the polling.
TEST_F(VenuedE2eTest, OneClientChangesAValueAndEveryoneSeesIt) {
    ASSERT_TRUE(StartDaemon(lone.side));
    CLineClient a(control), b(control);
    ASSERT_TRUE(AllOnline(a));
    a.Ask(R"(subscribe "包房 2" mic/volume_db A)");
    b.Ask("subscribe * mic/volume_db B");
    EXPECT_EQ(a.Ask(R"(set "包房 2" mic/volume_db =-12)"), R"(+OK "包房 2" mic/volume_db -12)");
    EXPECT_TRUE(WaitFor([&] { return a.Has(R"(! A "包房 2" mic/volume_db -12)"); }));
    EXPECT_TRUE(WaitFor([&] { return b.Has(R"(! B "包房 2" mic/volume_db -12)"); }));
    EXPECT_EQ(Held(bus, 2, "mic/volume_db"), "-12");
    EXPECT_EQ(b.Ask(R"(set "包房 2" mic/volume_db -3)"), R"(+OK "包房 2" mic/volume_db -15)");
    EXPECT_EQ(b.Ask(R"(set "Room 3" outputs/2/on toggle)"), R"(+OK "Room 3" outputs/2/on false)");
    EXPECT_EQ(Held(framePorts["Room 3"], 3, "outputs/2/on"), "false");

    // The processor changes past the service (its front panel, another program).
    QProcess restore;
    restore.start(QStringLiteral(KTVCTL_PATH), {"restore", "--port", Q(bus.side), "--id", "1", "--live",
                                                Q(std::string(KTV_SOURCE_DIR) + "/examples/demo.DataFile")});
    ASSERT_EQ(FinishProcess(restore).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return b.Has(R"(! B "Room 1" mic/volume_db -5)"); }, 10000));
    EXPECT_EQ(a.Ask(R"(get "Room 1" name)"), R"(+OK "KTV Hall")");
}

// The editor linked through a room's frame port while the service polls the bus: its band edit
// reaches the processor and every subscriber, and another room's processor is out of its reach.
TEST_F(VenuedE2eTest, TheEditorEditsABandThroughTheFramePort) {
    ASSERT_TRUE(StartDaemon(lone.side));
    CLineClient watcher(control);
    ASSERT_TRUE(AllOnline(watcher));
    watcher.Ask(R"(subscribe "Room 1" mic/bands/0/gain_db W)");

    ParameterImage image{};
    image.Init();
    LinkState link;
    EditorViewState view;
    CKTV_Data data(image, link);
    CLinkController controller(data, view);
    CQtLinkDriver driver(controller);
    controller.State().portName = framePorts["Room 1"];
    controller.State().deviceId = 1;
    ASSERT_TRUE(driver.ConnectAndLoad(30000));
    // The editor's band edit, and the value it gives as the JSON form writes it.
    auto edit = [&](int gainIndex) {
        data.Mic(0).Band(0).SetGainIndex(gainIndex);
        const ProgramRecord before = image.Live();
        data.Mic(0).StoreAll();
        std::string json, error;
        ReadProgramValue(image.Live(), "mic/bands/0/gain_db", &json, &error);
        image.Live() = before;
        EXPECT_TRUE(driver.RunUntil([&] { return !data.Mic(0).IsSettingsPending(); }, 10000));
        EXPECT_TRUE(WaitFor([&] { return watcher.Has(R"(! W "Room 1" mic/bands/0/gain_db )" + json); }, 10000)) << json;
        return json;
    };
    edit(420);
    driver.RunFor(500); // the editor keeps polling its meters while the service polls the rooms
    EXPECT_TRUE(controller.IsConnected());

    // A volume ceiling the editor sets holds for every client: an absolute value above it is
    // refused, a step stops at it. The service reads it again with the room's next values.
    EXPECT_EQ(watcher.Ask(R"(set "Room 1" mic/volume_db =-20)"), R"(+OK "Room 1" mic/volume_db -20)");
    image.system.maxMicVolume = 70; // -10 dB
    controller.SendSystemItem(ESystemItem::MaxMicVolume, 0);
    const std::string gain = edit(380);
    EXPECT_EQ(watcher.Ask(R"(set "Room 1" mic/volume_db =0)"), "-ERR above this room's ceiling of -10");
    EXPECT_EQ(watcher.Ask(R"(set "Room 1" mic/volume_db +30)"), R"(+OK "Room 1" mic/volume_db -10)");
    controller.DisconnectDevice();
    EXPECT_EQ(Held(bus, 1, "mic/bands/0/gain_db"), gain);
    EXPECT_EQ(Held(bus, 1, "mic/volume_db"), "-10");

    // Frames for the bus's other processor are not passed on.
    controller.State().deviceId = 2;
    EXPECT_FALSE(driver.ConnectAndLoad(5000));
}

// A room that stops answering is pushed offline and its values read as unknown; nothing is sent
// for it. When it answers again it comes back with its values.
TEST_F(VenuedE2eTest, ARoomGoesOfflineAndComesBack) {
    ASSERT_TRUE(StartDaemon(lone.side));
    CLineClient c(control);
    ASSERT_TRUE(AllOnline(c));
    c.Ask(R"(subscribe "Room 3" mic/volume_db R)");
    const std::string address = lone.side.substr(std::strlen("tcp://"));
    lone.sim.Kill();
    EXPECT_TRUE(WaitFor([&] { return c.Has(R"(! ON "Room 3" online false)") && c.Has(R"(! R "Room 3" online false)"); },
                        15000));
    EXPECT_EQ(c.Ask(R"(get "Room 3" mic/volume_db)").rfind("-ERR the room is offline", 0), 0u);
    EXPECT_EQ(c.Ask(R"(set "Room 3" mic/volume_db =-1)"), "-ERR the room is offline; its values are unknown");
    EXPECT_EQ(c.Ask(R"(get "Room 1" online)"), "+OK true") << "the other line goes on";
    c.lines.clear();

    Sim again;
    ASSERT_TRUE(again.Start({"--ids", "3"}, File("again.trace"), address));
    EXPECT_TRUE(WaitFor(
        [&] { return c.Has(R"(! R "Room 3" online true)") && c.Has(R"(! R "Room 3" mic/volume_db -30)"); }, 20000));
    EXPECT_EQ(c.Ask(R"(set "Room 3" mic/volume_db =-2)"), R"(+OK "Room 3" mic/volume_db -2)");
    EXPECT_EQ(Held(framePorts["Room 3"], 3, "mic/volume_db"), "-2");
}

// Bad commands, values out of range, unknown rooms and paths: a clear answer each, and not one
// frame written to a processor.
TEST_F(VenuedE2eTest, RefusedRequestsSendNothing) {
    ASSERT_TRUE(StartDaemon(lone.side));
    CLineClient c(control);
    ASSERT_TRUE(AllOnline(c));
    const int before = WritesIn(File("bus.trace")) + WritesIn(File("lone.trace"));
    struct Case {
        const char* send;
        const char* answer;
    } cases[] = {
        {R"(set "Room 1" mic/volume_db 11)", "-ERR expected a number from -80 to 10"},
        {R"(set "Room 1" mic/volume_db loud)", "-ERR expected a number from -80 to 10"},
        {R"(set "Room 1" outputs/6/on true)", "-ERR no such value: outputs/6/on"},
        {R"(set "Room 9" mic/volume_db =-1)", "-ERR no such room: Room 9"},
        {R"(set "Room 1" mic/bands/0/type toggle)", "-ERR only a switch can be toggled"},
        {R"(recall "Room 1" 0)", "-ERR a program number is 1..10"},
        {R"(set "Room 1" mic/volume_db)", "-ERR usage: set ROOM PATH VALUE|+STEP|-STEP|=VALUE|toggle"},
        {"lang zh", "+OK 中文"},
        {R"(set "Room 1" mic/volume_db 11)", "-ERR 值不合适：expected a number from -80 to 10"},
    };
    for (const Case& k : cases) EXPECT_EQ(c.Ask(k.send), k.answer) << k.send;
    QTest::qWait(1000);
    EXPECT_EQ(WritesIn(File("bus.trace")) + WritesIn(File("lone.trace")), before);
}

// A client sending without end, one flooding and one never reading are cut off; a change from a
// well-behaved client still reaches its processor.
TEST_F(VenuedE2eTest, FloodingAndSilentClientsDoNotStopTheOthers) {
    ASSERT_TRUE(StartDaemon(lone.side));
    CLineClient good(control);
    ASSERT_TRUE(AllOnline(good));
    CLineClient endless(control), flood(control);
    endless.Send(std::string(4 << 20, 'x'));
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += R"(get "Room 1" mic/volume_db)"
                "\n";
    flood.Socket().write(many.c_str());
    QTcpSocket silent;
    silent.connectToHost(QStringLiteral("127.0.0.1"), control);
    ASSERT_TRUE(silent.waitForConnected(5000));
    silent.setReadBufferSize(1);
    for (int i = 0; i < 300; ++i) silent.write("subscribe * *\n");

    EXPECT_EQ(good.Ask(R"(set "Room 1" mic/volume_db =-9)"), R"(+OK "Room 1" mic/volume_db -9)");
    EXPECT_TRUE(WaitFor([&] { return endless.Closed() && flood.Closed(); }, 15000));
    EXPECT_EQ(Held(bus, 1, "mic/volume_db"), "-9");
    std::string text;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::ifstream log(File("venue.log.jsonl"));
            text.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
            return text.find("cut off: it does not read") != std::string::npos;
        },
        20000))
        << "the silent client is still served";
    EXPECT_NE(text.find("cut off: a line longer than"), std::string::npos);
    EXPECT_NE(text.find("cut off: more commands than"), std::string::npos);
    EXPECT_NE(text.find(R"("request":"set mic/volume_db -9","result":"ok")"), std::string::npos);
}

} // namespace
