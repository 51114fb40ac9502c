// The engine over a fake bus: processors held in memory, a line per port that records how it
// is called, and faults a test switches on per processor.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/model/Language.h"
#include "core/presets/PresetFile.h"
#include "core/venue/VenueEngine.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

struct FakeProcessor {
    RoomImage memory;
    bool absent = false;
    int failWriteAfter = -1; // the write fails (the link breaks) after this many parts
    bool cancelDuringWrite = false;
};

// The processors of every line, and what the lines saw.
struct FakeBus {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::pair<std::string, int>, FakeProcessor> processors;
    std::map<std::string, int> busyCalls; // calls running per line
    int linesOpen = 0, maxLinesOpen = 0;
    bool overlapOnALine = false;
    int waitForLinesOpen = 0;       // Open waits (bounded) until this many lines are open at once
    std::vector<std::string> order; // "port id op" as served
    int writes = 0;
    std::atomic<bool>* cancelOnWrite = nullptr;
};

RoomImage FreshImage(std::uint8_t tag) {
    ParameterImage image{};
    image.Init();
    RoomImage r;
    auto bytes = [&](PresetKind kind) {
        const auto span = PresetImageBytes(image, kind);
        return std::vector<std::uint8_t>(span.begin(), span.end());
    };
    r.live = bytes(PresetKind::Program);
    r.programs = bytes(PresetKind::AllPrograms);
    r.effects = bytes(PresetKind::AllEffects);
    r.system = image.system;
    // A distinct mic volume per tag: a value the report shows.
    r.live[offsetof(ProgramRecord, mic) + 0] = tag;
    r.deviceInfo = "Fake " + std::to_string(tag);
    return r;
}

class CFakeLine : public CVenueLine {
public:
    CFakeLine(FakeBus& bus, std::string port) : m_bus(bus), m_port(std::move(port)) {}
    LineResult Open(const std::atomic<bool>&) override {
        std::unique_lock<std::mutex> hold(m_bus.mutex);
        m_bus.maxLinesOpen = std::max(m_bus.maxLinesOpen, ++m_bus.linesOpen);
        m_bus.changed.notify_all();
        m_bus.changed.wait_for(hold, std::chrono::seconds(10),
                               [&] { return m_bus.linesOpen >= m_bus.waitForLinesOpen; });
        return {};
    }
    LineResult Read(int id, unsigned parts, RoomImage* image, const std::atomic<bool>& cancel,
                    const std::function<void(int)>& progress) override {
        Busy busy(*this, id, "read");
        if (cancel) return {LineOutcome::Cancelled, "cancelled"};
        std::lock_guard<std::mutex> hold(m_bus.mutex);
        FakeProcessor& p = m_bus.processors[{m_port, id}];
        if (p.absent) return {LineOutcome::Absent, "no answer"};
        *image = {};
        image->live = p.memory.live;
        if (parts & ROOM_PROGRAMS) image->programs = p.memory.programs;
        if (parts & ROOM_EFFECTS) image->effects = p.memory.effects;
        image->system = p.memory.system;
        image->deviceInfo = p.memory.deviceInfo;
        if (progress) progress(1000);
        return {};
    }
    LineResult Write(int id, unsigned parts, const RoomImage& image, const std::atomic<bool>& cancel,
                     const std::function<void(int)>&) override {
        Busy busy(*this, id, "write");
        std::lock_guard<std::mutex> hold(m_bus.mutex);
        ++m_bus.writes;
        FakeProcessor& p = m_bus.processors[{m_port, id}];
        if (p.absent) return {LineOutcome::Absent, "no answer"};
        int sent = 0;
        for (unsigned part : {ROOM_PROGRAMS, ROOM_EFFECTS, ROOM_LIVE}) {
            if (!(parts & part)) continue;
            if (sent == p.failWriteAfter) return {LineOutcome::Failed, "stopped answering"};
            if (p.cancelDuringWrite && sent == 0 && m_bus.cancelOnWrite) *m_bus.cancelOnWrite = true;
            if (cancel && sent > 0) return {LineOutcome::Cancelled, "cancelled"};
            if (part == ROOM_PROGRAMS) p.memory.programs = image.programs;
            if (part == ROOM_EFFECTS)
                std::copy(image.effects.begin(), image.effects.begin() + ALL_EFFECTS_LOAD_SIZE,
                          p.memory.effects.begin());
            if (part == ROOM_LIVE) {
                // The processor keeps its name and holds the volumes to its ceilings.
                ProgramRecord rec;
                std::memcpy(&rec, image.live.data(), sizeof rec);
                std::memcpy(rec.name, p.memory.live.data(), sizeof rec.name);
                ClampProgramVolumes(rec, p.memory.system);
                std::memcpy(p.memory.live.data(), &rec, sizeof rec);
            }
            ++sent;
        }
        if (cancel) return {LineOutcome::Cancelled, "cancelled"};
        return {};
    }
    void Close() override {
        std::lock_guard<std::mutex> hold(m_bus.mutex);
        --m_bus.linesOpen;
        m_bus.changed.notify_all();
    }

private:
    struct Busy {
        Busy(CFakeLine& l, int id, const char* op) : line(l) {
            std::lock_guard<std::mutex> hold(line.m_bus.mutex);
            if (++line.m_bus.busyCalls[line.m_port] > 1) line.m_bus.overlapOnALine = true;
            line.m_bus.order.push_back(line.m_port + " " + std::to_string(id) + " " + op);
        }
        ~Busy() {
            // A little time on the line, so that overlapping calls would be seen.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard<std::mutex> hold(line.m_bus.mutex);
            --line.m_bus.busyCalls[line.m_port];
        }
        CFakeLine& line;
    };
    FakeBus& m_bus;
    std::string m_port;
};

class CRecorder : public CVenueObserver {
public:
    void RoomFinished(const RoomResult& r) override {
        std::lock_guard<std::mutex> hold(mutex);
        finished.push_back(r.room);
    }
    void LogLine(const std::string& line) override {
        std::lock_guard<std::mutex> hold(mutex);
        log.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> finished, log;
};

class VenueEngineTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0; // the messages checked are the English ones
        dir = fs::temp_directory_path() /
              ("venue-engine-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A program as the editor writes it (a fresh image holds codes the editor never produces).
        reference.live = Slurp(fs::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
        ASSERT_EQ(reference.live.size(), std::size_t(PROGRAM_RECORD_SIZE));
        std::ofstream(dir / "hall.DataFile", std::ios::binary)
            .write(reinterpret_cast<const char*>(reference.live.data()),
                   static_cast<std::streamsize>(reference.live.size()));
    }
    void TearDown() override { fs::remove_all(dir); }

    // `lines` lines of `perLine` rooms each, "R<line>-<n>" on port "L<line>" with IDs 1..perLine, all
    // referring to hall.DataFile.
    void MakeVenue(int lines, int perLine) {
        std::string rooms;
        for (int l = 0; l < lines; ++l)
            for (int n = 1; n <= perLine; ++n) {
                const std::string name = "R" + std::to_string(l) + "-" + std::to_string(n);
                rooms += std::string(rooms.empty() ? "" : ",") + R"({"name": ")" + name + R"(", "area": ")" +
                         (l % 2 ? "odd" : "even") + R"(", "port": "L)" + std::to_string(l) + R"(", "id": )" +
                         std::to_string(n) + R"(, "reference": {"file": "hall.DataFile"}})";
                bus.processors[{"L" + std::to_string(l), n}].memory = FreshImage(static_cast<std::uint8_t>(l * 10 + n));
            }
        std::ofstream(dir / "hall.json") << R"({"format": "ktv-venue", "version": 1, "name": "Hall", "rooms": [)" +
                                                rooms + "]}";
        std::string error;
        ASSERT_TRUE(LoadVenue((dir / "hall.json").string(), &venue, &error)) << error;
        engine = std::make_unique<CVenueEngine>(
            venue, [this](const std::string& port) { return std::make_unique<CFakeLine>(bus, port); });
    }

    std::vector<RoomResult> Run(VenueOperation op, VenueRunOptions options = {}) {
        options.operation = op;
        std::vector<RoomResult> results;
        std::string error;
        EXPECT_TRUE(engine->Run(options, &recorder, cancel, &results, &error)) << error;
        return results;
    }
    static std::map<std::string, std::string> Outcomes(const std::vector<RoomResult>& results) {
        std::map<std::string, std::string> out;
        for (const RoomResult& r : results) out[r.room] = RoomOutcomeName(r.outcome);
        return out;
    }
    FakeProcessor& P(int line, int id) { return bus.processors[{"L" + std::to_string(line), id}]; }

    fs::path dir;
    FakeBus bus;
    Venue venue;
    RoomImage reference;
    std::unique_ptr<CVenueEngine> engine;
    CRecorder recorder;
    std::atomic<bool> cancel{false};
};

TEST_F(VenueEngineTest, RoomsOnALineRunInTurnAndLinesAtOnceUpToTheLimit) {
    MakeVenue(5, 3);
    for (int parallel : {1, 3}) {
        bus.maxLinesOpen = 0;
        bus.order.clear();
        bus.waitForLinesOpen = parallel; // each line waits until `parallel` are open together
        VenueRunOptions options;
        options.parallel = parallel;
        const auto results = Run(VenueOperation::Status, options);
        ASSERT_EQ(results.size(), 15u);
        for (const RoomResult& r : results) EXPECT_EQ(r.outcome, RoomOutcome::Done) << r.room << ": " << r.reason;
        EXPECT_EQ(bus.maxLinesOpen, parallel);
        EXPECT_FALSE(bus.overlapOnALine);
        // Each line's rooms in venue order.
        for (int l = 0; l < 5; ++l) {
            std::vector<std::string> seen;
            for (const std::string& o : bus.order)
                if (o.rfind("L" + std::to_string(l) + " ", 0) == 0) seen.push_back(o);
            EXPECT_EQ(seen, (std::vector<std::string>{"L" + std::to_string(l) + " 1 read",
                                                      "L" + std::to_string(l) + " 2 read",
                                                      "L" + std::to_string(l) + " 3 read"}));
        }
        EXPECT_EQ(results[4].room, "R1-2"); // results in venue order, whatever order they came in
        EXPECT_EQ(results[4].deviceInfo, "Fake 12");
    }
}

TEST_F(VenueEngineTest, PushBacksUpSendsAndVerifiesThenUndoRestores) {
    MakeVenue(2, 2);
    const RoomImage before = P(0, 1).memory;
    auto drift = Run(VenueOperation::Drift);
    EXPECT_EQ(Outcomes(drift)["R0-1"], "differs");
    ASSERT_FALSE(drift[0].differences.empty());
    EXPECT_EQ(drift[0].differences[0].record, "live");

    const auto pushed = Run(VenueOperation::Push);
    for (const RoomResult& r : pushed) EXPECT_EQ(r.outcome, RoomOutcome::Done) << r.room << ": " << r.reason;
    EXPECT_TRUE(fs::exists(dir / "backups/pre-push/L0/1/live.DataFile"));
    EXPECT_TRUE(fs::exists(dir / "backups/pre-push/L0/manifest.json"));
    for (const RoomResult& r : Run(VenueOperation::Drift)) EXPECT_EQ(r.outcome, RoomOutcome::Done) << r.room;
    // The state file names the backup from the venue's folder, so it reads the same from any
    // working folder; an engine that reads it again finds the folder.
    const auto state = nlohmann::json::parse(std::ifstream(VenueStatePath(venue.path))); // closed again at once
    EXPECT_EQ(state.at("rooms").at("R0-1").at("pre_push_backup"), "backups/pre-push/L0/1");
    const CVenueEngine again(venue, [this](const std::string& port) { return std::make_unique<CFakeLine>(bus, port); });
    EXPECT_TRUE(fs::is_directory(again.Memory().at("R0-1").prePushBackup));

    // A plain backup afterwards does not replace what undo restores.
    for (const RoomResult& r : Run(VenueOperation::Backup)) EXPECT_EQ(r.outcome, RoomOutcome::Done) << r.reason;
    EXPECT_TRUE(fs::exists(dir / "backups/L1/2/programs.ALLDataFile"));
    const auto undone = Run(VenueOperation::Undo);
    for (const RoomResult& r : undone) EXPECT_EQ(r.outcome, RoomOutcome::Done) << r.room << ": " << r.reason;
    EXPECT_EQ(P(0, 1).memory.live, before.live);

    // The log: one JSON line per room and operation.
    std::ifstream log(dir / "hall.log.jsonl");
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        const auto j = nlohmann::json::parse(line);
        for (const char* key : {"time", "room", "operation", "result", "reason"}) EXPECT_TRUE(j.contains(key)) << line;
    }
    EXPECT_EQ(lines, 5 * 4);
}

TEST_F(VenueEngineTest, FailedPushKeepsDiffersAndRetryTakesExactlyTheFailedAndAbsent) {
    MakeVenue(2, 3);
    P(0, 2).failWriteAfter = 0;
    P(1, 3).absent = true;
    auto results = Outcomes(Run(VenueOperation::Push));
    EXPECT_EQ(results["R0-1"], "done");
    EXPECT_EQ(results["R0-2"], "failed");
    EXPECT_EQ(results["R0-3"], "done"); // the line goes on after a failure
    EXPECT_EQ(results["R1-3"], "absent");
    EXPECT_TRUE(engine->Memory()["R0-2"].differs);
    EXPECT_FALSE(engine->Memory()["R0-1"].differs);

    // A status run in between does not change what a push retry takes.
    Run(VenueOperation::Status);
    P(0, 2).failWriteAfter = -1;
    VenueRunOptions retry;
    retry.retryFailed = true;
    bus.order.clear();
    const auto again = Run(VenueOperation::Push, retry);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].room, "R0-2");
    EXPECT_EQ(again[0].outcome, RoomOutcome::Done);
    EXPECT_FALSE(again[0].differsFromReference);
    EXPECT_EQ(again[1].room, "R1-3");
    EXPECT_TRUE(engine->Memory()["R1-3"].lastResult["push"] == "absent");
    // The mark is kept on the disk: a new engine on the same venue sees it.
    P(1, 2).failWriteAfter = 0;
    VenueRunOptions one;
    one.rooms = {"R1-2"};
    Run(VenueOperation::Push, one);
    CVenueEngine later(venue, [this](const std::string& port) { return std::make_unique<CFakeLine>(bus, port); });
    EXPECT_TRUE(later.Memory()["R1-2"].differs);
    EXPECT_FALSE(later.Memory()["R0-2"].differs);
}

TEST_F(VenueEngineTest, CancelDuringAPushLeavesThePrePushBackupAndCancelsTheRest) {
    MakeVenue(1, 3);
    P(0, 2).cancelDuringWrite = true;
    bus.cancelOnWrite = &cancel;
    const RoomImage before = P(0, 2).memory;
    const auto results = Run(VenueOperation::Push);
    EXPECT_EQ(Outcomes(results),
              (std::map<std::string, std::string>{{"R0-1", "done"}, {"R0-2", "cancelled"}, {"R0-3", "cancelled"}}));
    EXPECT_NE(results[1].reason.find("undo"), std::string::npos) << results[1].reason;
    EXPECT_EQ(bus.order.back(), "L0 2 write"); // nothing after the cancel
    EXPECT_TRUE(engine->Memory()["R0-2"].differs);
    EXPECT_FALSE(engine->Memory()["R0-2"].prePushBackup.empty());
    cancel = false;
    P(0, 2).cancelDuringWrite = false;
    VenueRunOptions one;
    one.rooms = {"R0-2"};
    EXPECT_EQ(Run(VenueOperation::Undo, one)[0].outcome, RoomOutcome::Done);
    EXPECT_EQ(P(0, 2).memory.live, before.live);
}

TEST_F(VenueEngineTest, NothingIsSentWithoutAPrePushBackupOrAReference) {
    MakeVenue(1, 2);
    // The backup folder cannot be made: a file stands in its place.
    std::ofstream(dir / "backups") << "x";
    const auto results = Run(VenueOperation::Push);
    for (const RoomResult& r : results) {
        EXPECT_EQ(r.outcome, RoomOutcome::Failed);
        EXPECT_NE(r.reason.find("nothing was sent"), std::string::npos) << r.reason;
    }
    EXPECT_EQ(bus.writes, 0);
    fs::remove(dir / "backups");
    const auto undo = Run(VenueOperation::Undo);
    EXPECT_NE(undo[0].reason.find("no push to undo"), std::string::npos) << undo[0].reason;
    EXPECT_EQ(bus.writes, 0);
    // A reference holding a value the editor cannot produce is not pushed.
    std::vector<std::uint8_t> foreign = reference.live;
    foreign[offsetof(ProgramRecord, effect) + 16] = 0xEE; // the first effect band's frequency
    foreign[offsetof(ProgramRecord, effect) + 17] = 0xEE;
    std::ofstream(dir / "hall.DataFile", std::ios::binary)
        .write(reinterpret_cast<const char*>(foreign.data()), static_cast<std::streamsize>(foreign.size()));
    const auto refused = Run(VenueOperation::Push);
    EXPECT_NE(refused[0].reason.find("holds values the editor cannot produce"), std::string::npos) << refused[0].reason;
    EXPECT_EQ(bus.writes, 0);
    // A reference file that went missing since the venue was loaded.
    fs::remove(dir / "hall.DataFile");
    EXPECT_EQ(Run(VenueOperation::Push)[0].outcome, RoomOutcome::Failed);
    EXPECT_EQ(bus.writes, 0);
}

TEST_F(VenueEngineTest, SelectionByNameAndArea) {
    MakeVenue(3, 2);
    std::vector<const VenueRoom*> rooms;
    std::string error;
    VenueRunOptions o;
    o.area = "odd";
    ASSERT_TRUE(engine->Select(o, &rooms, &error));
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0]->name, "R1-1");
    o.rooms = {"R0-1"};
    EXPECT_FALSE(engine->Select(o, &rooms, &error));
    o = {};
    o.rooms = {"nope"};
    EXPECT_FALSE(engine->Select(o, &rooms, &error));
    EXPECT_NE(error.find("nope"), std::string::npos);
    o = {};
    o.area = "roof";
    EXPECT_FALSE(engine->Select(o, &rooms, &error));
}

TEST_F(VenueEngineTest, AStateFileItCannotReadIsLeftAloneAndNothingRuns) {
    MakeVenue(1, 1);
    std::ofstream(dir / "hall.state.json") << "{ broken";
    std::vector<RoomResult> results;
    std::string error;
    VenueRunOptions o;
    EXPECT_FALSE(engine->Run(o, nullptr, cancel, &results, &error));
    EXPECT_NE(error.find("not a venue state file"), std::string::npos) << error;
    std::ifstream in(dir / "hall.state.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ broken");
    EXPECT_TRUE(bus.order.empty());
}

} // namespace
