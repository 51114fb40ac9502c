// A venue of rooms on several simulated buses, reached over the network as through serial device
// servers (one of them distant, behind the delaying proxy): one room absent, one answering with
// output blocks of the wrong channel, one that falls silent in the middle of a push, one holding
// values the editor cannot produce. ktvctl venue runs against them; the results, the log, the
// retry and the undo are checked, and no reachable room may end different from both its
// reference and what it held before the push.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/model/DataDefine.h"
#include "e2e/E2eSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_BAD_FILE = 1;
constexpr int EXIT_LINK = 3;
constexpr int EXIT_HELD = 5;
constexpr int EXIT_DRIFT = 7;
// Frames processor 4 answers before it falls silent: past the push's backup reads and into the
// send (the reads at connect and of programs and effects take about 150, the send about 30).
constexpr const char* STOP_IN_SEND = "4:200";

std::string Examples(const char* name) { return std::string(KTV_SOURCE_DIR) + "/examples/" + name; }
QString Q(const std::string& s) { return QString::fromStdString(s); }

void StartCtl(QProcess& process, const QStringList& args) {
    process.setProgram(QStringLiteral(KTVCTL_PATH));
    process.setArguments(QStringList{"venue"} + args + QStringList{"--lang", "en"});
    process.start();
}

ProcessResult RunVenue(const QStringList& args) {
    QProcess process;
    StartCtl(process, args);
    return FinishProcess(process, 180000);
}

// The JSON lines of a run, by room.
std::map<std::string, QJsonObject> ByRoom(const std::string& out) {
    std::map<std::string, QJsonObject> rooms;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t nl = out.find('\n', start);
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(start, nl - start))).object();
        rooms[o["room"].toString().toStdString()] = o;
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return rooms;
}

// A simulator serving `args` on a TCP port of its own, or (delayMs > 0) behind the delaying
// proxy, as a distant device server; `address` is the tcp:// name to use.
struct NetSim {
    ~NetSim() {
        proxy.kill();
        proxy.waitForFinished(3000);
    }
    bool Start(QStringList args, int delayMs = 0) {
        if (!sim.Start(args + QStringList{"--listen", "127.0.0.1:0"})) return false;
        QProcess& p = sim.Process();
        while (!p.canReadLine())
            if (!p.waitForReadyRead(5000)) return false;
        address = p.readLine().trimmed().toStdString();
        if (address.rfind("tcp://127.0.0.1:", 0) != 0) return false;
        if (delayMs == 0) return true;
        proxy.start(QStringLiteral(KTV_DELAY_PROXY_PATH),
                    {"--to", Q(address.substr(std::strlen("tcp://"))), "--delay", QString::number(delayMs)});
        while (!proxy.canReadLine())
            if (!proxy.waitForReadyRead(5000)) return false;
        address = "tcp://127.0.0.1:" + proxy.readLine().trimmed().toStdString();
        return true;
    }
    CSimProcess sim;
    QProcess proxy;
    std::string address;
};

class VenueRoomsE2eTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string File(const std::string& name) const { return (dir.path() + "/").toStdString() + name; }

    void WriteVenue(const std::string& rooms) {
        std::ofstream(File("venue.json"))
            << R"({"format": "ktv-venue", "version": 1, "name": "Test venue", "rooms": [)" << rooms << "]}";
    }
    static std::string Room(const std::string& name, const std::string& port, int id, const std::string& ref) {
        return R"({"name": ")" + name + R"(", "area": "1F", "port": ")" + port + R"(", "id": )" + std::to_string(id) +
               R"(, "reference": )" + ref + "}";
    }
    std::vector<QJsonObject> Log() const {
        std::vector<QJsonObject> lines;
        std::ifstream in(File("venue.log.jsonl"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        return lines;
    }
    // The pre-push backup of a room: "backups/pre-push/<line>/<id>/<file>".
    std::string PrePush(const std::string& address, int id, const char* file) const {
        std::string line = "net:" + address.substr(std::strlen("tcp://"));
        for (char& c : line)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
        return File("backups/pre-push/" + line + "/" + std::to_string(id) + "/" + file);
    }

    QTemporaryDir dir;
};

TEST_F(VenueRoomsE2eTest, PushOverManyLinesGivesEachRoomItsResultThenRetryAndUndo) {
    // Stored programs with a value the editor cannot produce, for processor 8.
    std::vector<std::uint8_t> foreign = ReadBytes(Examples("demo.ALLDataFile"));
    foreign[offsetof(ProgramRecord, effect) + 16] = 0xEE; // program 1's first effect band frequency
    foreign[offsetof(ProgramRecord, effect) + 17] = 0xEE;
    ASSERT_TRUE(WriteBytes(File("foreign.ALLDataFile"), foreign));
    ASSERT_TRUE(WriteBytes(File("hall.DataFile"), ReadBytes(Examples("demo.DataFile"))));

    NetSim busA, busB, busC;
    ASSERT_TRUE(busA.Start({"--ids", "3,4", "--stop", STOP_IN_SEND}));
    ASSERT_TRUE(busB.Start({"--ids", "7", "--wrong-channel"}));
    ASSERT_TRUE(busC.Start({"--ids", "8,9", "--load", Q(File("foreign.ALLDataFile"))}, 10));
    const std::string hall = R"({"file": "hall.DataFile"})";
    WriteVenue(Room("Hall 3", busA.address, 3, hall) + "," + Room("Hall 4", busA.address, 4, hall) + "," +
               Room("Hall 5", busA.address, 5, hall) + "," + Room("Hall 7", busB.address, 7, hall) + "," +
               Room("包厢 8", busC.address, 8, hall) + "," + Room("Hall 9", busC.address, 9, R"({"room": "Hall 3"})"));

    ProcessResult r = RunVenue({"push", Q(File("venue.json")), "--format", "json"});
    EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
    auto rooms = ByRoom(r.out);
    ASSERT_EQ(rooms.size(), 6u) << r.out;
    auto result = [&](const char* room) { return rooms[room]["result"].toString().toStdString(); };
    auto reason = [&](const char* room) { return rooms[room]["reason"].toString().toStdString(); };
    EXPECT_EQ(result("Hall 3"), "done") << reason("Hall 3");
    EXPECT_EQ(result("Hall 4"), "failed");
    EXPECT_EQ(reason("Hall 4").rfind("the send failed", 0), 0u) << reason("Hall 4");
    EXPECT_EQ(result("Hall 5"), "absent");
    EXPECT_NE(reason("Hall 5").find("nothing was sent"), std::string::npos) << reason("Hall 5");
    // Answers of the wrong channel answer nothing asked: the backup cannot be read, nothing is sent.
    EXPECT_EQ(result("Hall 7"), "failed");
    EXPECT_NE(reason("Hall 7").find("nothing was sent"), std::string::npos) << reason("Hall 7");
    EXPECT_NE(reason("Hall 7").find("the line dropped"), std::string::npos) << reason("Hall 7");
    EXPECT_EQ(result("包厢 8"), "done") << reason("包厢 8");
    EXPECT_EQ(result("Hall 9"), "done") << reason("Hall 9");
    // A failed push keeps the room's mark; every room that was sent to has its pre-push backup.
    EXPECT_TRUE(rooms["Hall 4"]["differs_from_reference"].toBool());
    EXPECT_FALSE(rooms["Hall 3"]["differs_from_reference"].toBool());
    for (const auto& [sim, id] : std::vector<std::pair<std::string, int>>{
             {busA.address, 3}, {busA.address, 4}, {busC.address, 8}, {busC.address, 9}})
        EXPECT_TRUE(fs::exists(PrePush(sim, id, "programs.ALLDataFile"))) << sim << " " << id;
    EXPECT_FALSE(fs::exists(PrePush(busA.address, 5, "live.DataFile")));
    EXPECT_FALSE(fs::exists(PrePush(busB.address, 7, "live.DataFile")));

    // The log: one line per room, as the results say.
    const std::vector<QJsonObject> log = Log();
    ASSERT_EQ(log.size(), 6u);
    for (const QJsonObject& line : log) {
        const std::string room = line["room"].toString().toStdString();
        EXPECT_EQ(line["operation"].toString(), "push");
        EXPECT_EQ(line["result"].toString().toStdString(), result(room.c_str())) << room;
        EXPECT_FALSE(line["time"].toString().isEmpty());
    }

    // The rooms that took the push hold the reference now; Hall 9 holds what Hall 3 held when the
    // run read it, before Hall 3's own push.
    r = RunVenue({"drift", Q(File("venue.json")), "--rooms", "Hall 3,包厢 8", "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    r = RunVenue({"drift", Q(File("venue.json")), "--rooms", "Hall 9", "--format", "json"});
    EXPECT_EQ(r.exitCode, EXIT_DRIFT) << r.out << r.err;

    // The retry takes exactly the rooms that failed or were absent.
    r = RunVenue({"push", Q(File("venue.json")), "--retry-failed", "--format", "json"});
    rooms = ByRoom(r.out);
    std::set<std::string> retried;
    for (const auto& [name, o] : rooms) retried.insert(name);
    EXPECT_EQ(retried, (std::set<std::string>{"Hall 4", "Hall 5", "Hall 7"}));

    // Undo gives room 8 back what it held, the foreign value included.
    r = RunVenue({"undo", Q(File("venue.json")), "--rooms", "包厢 8", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    QProcess read;
    read.setProgram(QStringLiteral(KTVCTL_PATH));
    read.setArguments({"backup", "--port", Q(busC.address), "--id", "8", "--programs", Q(File("back.ALLDataFile"))});
    read.start();
    ASSERT_EQ(FinishProcess(read).exitCode, 0);
    EXPECT_EQ(DiffProgramBlocks(ReadBytes(File("back.ALLDataFile")), foreign), std::vector<std::string>{});
    r = RunVenue({"drift", Q(File("venue.json")), "--rooms", "包厢 8"});
    EXPECT_EQ(r.exitCode, EXIT_DRIFT) << r.out << r.err; // the live program is the pre-push one again
}

TEST_F(VenueRoomsE2eTest, CtrlCDuringAPushLeavesNoRoomWithoutItsBackup) {
    ASSERT_TRUE(WriteBytes(File("hall.DataFile"), ReadBytes(Examples("demo.DataFile"))));
    NetSim bus;
    ASSERT_TRUE(bus.Start({"--ids", "1,2,3,4", "--latency", "5"}));
    const std::string hall = R"({"file": "hall.DataFile"})";
    WriteVenue(Room("R1", bus.address, 1, hall) + "," + Room("R2", bus.address, 2, hall) + "," +
               Room("R3", bus.address, 3, hall) + "," + Room("R4", bus.address, 4, hall));
    QProcess push;
    StartCtl(push, {"push", Q(File("venue.json")), "--format", "json"});
    // Stopped once the first room is done and the second under way.
    for (int i = 0; i < 6000 && Log().empty() && push.state() != QProcess::NotRunning; ++i) QTest::qWait(10);
    ASSERT_EQ(Log().size(), 1u);
    QTest::qWait(300);
    ::kill(static_cast<pid_t>(push.processId()), SIGINT);
    const ProcessResult r = FinishProcess(push, 60000);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const auto rooms = ByRoom(r.out);
    ASSERT_EQ(rooms.size(), 4u) << r.out;
    EXPECT_EQ(rooms.at("R1")["result"].toString(), "done");
    EXPECT_EQ(rooms.at("R4")["result"].toString(), "cancelled");
    for (const auto& [name, o] : rooms) {
        const std::string outcome = o["result"].toString().toStdString();
        EXPECT_TRUE(outcome == "done" || outcome == "cancelled") << name << " " << outcome;
        // A room sent anything to has its backup: either it holds the reference, or undo restores it.
        if (o["reason"].toString().contains("undo")) {
            EXPECT_TRUE(fs::exists(PrePush(bus.address, name[1] - '0', "live.DataFile"))) << name;
        }
    }
    EXPECT_EQ(Log().size(), 4u);
    // Undo whatever was cancelled during its send: every room then matches its pre-push state or
    // the reference.
    ProcessResult undo = RunVenue({"undo", Q(File("venue.json")), "--format", "json"});
    for (const auto& [name, o] : ByRoom(undo.out)) {
        const bool pushed = fs::exists(PrePush(bus.address, name[1] - '0', "live.DataFile"));
        EXPECT_EQ(o["result"].toString().toStdString(), pushed ? "done" : "failed") << name << undo.out;
    }
}

TEST_F(VenueRoomsE2eTest, InitWritesOneRoomPerProcessorFoundAndKeepsAFileThere) {
    NetSim bus;
    ASSERT_TRUE(bus.Start({"--ids", "2,5"}));
    ProcessResult r = RunVenue({"init", "--port", Q(bus.address), "--out", Q(File("venue.json"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("found 2 processors on " + bus.address), std::string::npos) << r.err;
    r = RunVenue({"status", Q(File("venue.json")), "--format", "json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto rooms = ByRoom(r.out);
    ASSERT_EQ(rooms.size(), 2u) << r.out;
    EXPECT_EQ(rooms.at("Room 5")["id"].toInt(), 5);
    EXPECT_EQ(rooms.at("Room 2")["port"].toString().toStdString(), bus.address);
    // An existing file is not replaced without --force, before any search.
    const std::vector<std::uint8_t> before = ReadBytes(File("venue.json"));
    r = RunVenue({"init", "--port", "/dev/ttyKTV-none", "--out", Q(File("venue.json"))});
    EXPECT_EQ(r.exitCode, EXIT_BAD_FILE);
    EXPECT_NE(r.err.find("exists; --force replaces it"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(File("venue.json")), before);
}

TEST_F(VenueRoomsE2eTest, BadVenuesAndASecondRunAreRefusedBeforeAnythingIsSent) {
    const struct {
        std::string rooms;
        std::string message;
    } bad[] = {
        {R"({"name": "A", "port": "/dev/ttyKTV-none", "id": 1}, {"name": "A", "port": "/dev/ttyKTV-none", "id": 2})",
         "/rooms/1/name: a second room of this name: A"},
        {R"({"name": "A", "port": "tcp://127.0.0.1:1", "id": 1}, {"name": "B", "port": "TCP://127.0.0.1:1", "id": 1})",
         "/rooms/1/id: another room has the same port and ID"},
        {R"({"name": "A", "port": "/dev/ttyKTV-none", "id": 1, "reference": {"file": "../x.DataFile"}})",
         "must not leave the venue file's folder"},
        {R"({"name": "A\u001b[31m", "port": "/dev/ttyKTV-none", "id": 1})", "holds control characters: A\\x1b[31m"},
        {R"({"name": "A", "port": "tcp://nowhere", "id": 1})", "/rooms/0/port: not a network address"},
    };
    for (const auto& b : bad) {
        WriteVenue(b.rooms);
        const ProcessResult r = RunVenue({"status", Q(File("venue.json"))});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << b.rooms;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("\x1b"), std::string::npos);
        EXPECT_FALSE(fs::exists(File("venue.log.jsonl")));
    }
    // Another run holds the venue: this one waits, then names it and leaves.
    WriteVenue(R"({"name": "A", "port": "/dev/ttyKTV-none", "id": 1})");
    std::ofstream(File(".venue.lock")) << ::getpid() << "\nvenue push\n";
    const ProcessResult held = RunVenue({"status", Q(File("venue.json")), "--timeout-scale", "0.02"});
    EXPECT_EQ(held.exitCode, EXIT_HELD) << held.err;
    EXPECT_NE(held.err.find("is held by process " + std::to_string(::getpid()) + " (venue push)"), std::string::npos)
        << held.err;
    EXPECT_FALSE(fs::exists(File("venue.log.jsonl")));
}

} // namespace

namespace {

// Two rooms on one bus behind a real serial device server (ser2net speaking Telnet with RFC 2217),
// far away behind the delaying proxy: both are pushed with their backups and verified over the
// line, and a drift check in a later run finds them equal to their reference.
TEST_F(VenueRoomsE2eTest, RoomsBehindASerialDeviceServerArePushedAndMatchTheirReference) {
    if (CSer2net::Program().isEmpty()) GTEST_SKIP() << "ser2net is not installed (scripts/setup installs it)";
    ASSERT_TRUE(WriteBytes(File("hall.DataFile"), ReadBytes(Examples("demo.DataFile"))));
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--ids", "5,6"}));
    CSer2net server;
    ASSERT_TRUE(server.Start(sim.Path(), dir.path()));
    QProcess proxy;
    proxy.start(QStringLiteral(KTV_DELAY_PROXY_PATH),
                {"--to", Q(server.Rfc2217().substr(std::strlen("rfc2217://"))), "--delay", "10"});
    while (!proxy.canReadLine()) ASSERT_TRUE(proxy.waitForReadyRead(5000));
    const std::string far = "rfc2217://127.0.0.1:" + proxy.readLine().trimmed().toStdString();
    const std::string hall = R"({"file": "hall.DataFile"})";
    WriteVenue(Room("Far 5", far, 5, hall) + "," + Room("Far 6", far, 6, hall));

    const ProcessResult push = RunVenue({"push", Q(File("venue.json")), "--format", "json"});
    EXPECT_EQ(push.exitCode, 0) << push.out << push.err;
    auto rooms = ByRoom(push.out);
    for (const char* room : {"Far 5", "Far 6"}) EXPECT_EQ(rooms[room]["result"].toString(), "done") << push.out;
    int backedUp = 0;
    for (const auto& entry : fs::recursive_directory_iterator(File("backups/pre-push")))
        backedUp += entry.path().filename() == "live.DataFile";
    EXPECT_EQ(backedUp, 2);

    const ProcessResult drift = RunVenue({"drift", Q(File("venue.json")), "--format", "json"});
    EXPECT_EQ(drift.exitCode, 0) << drift.out << drift.err;
    proxy.kill();
    proxy.waitForFinished(3000);
}

} // namespace
