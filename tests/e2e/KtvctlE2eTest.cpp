// ktvctl's device commands against ktvsim, through the binary, and the ID search of the
// controller on a line with two processors.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "core/channels/KTV_Data.h"
#include "core/device/LinkController.h"
#include "core/link/IdSearch.h"
#include "core/model/DataDefine.h"
#include "e2e/E2eSupport.h"
#include "serial/QtLinkDriver.h"
#include "ui/session/EditorSession.h"

namespace {

constexpr int EXIT_LINK = 3;

void StartCtl(QProcess& process, const QStringList& args) {
    process.setProgram(QStringLiteral(KTVCTL_PATH));
    process.setArguments(QStringList{args.front(), "--lang", "en"} + args.mid(1));
    process.start();
}

ProcessResult RunCtl(const QStringList& args, int timeoutMs = 60000) {
    QProcess process;
    StartCtl(process, args);
    return FinishProcess(process, timeoutMs);
}

class KtvctlE2eTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string File(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    QString Q(const std::string& s) const { return QString::fromStdString(s); }

    QTemporaryDir dir;
};

TEST_F(KtvctlE2eTest, BackupAndRestoreRoundTrip) {
    const std::vector<std::uint8_t> programs = MakeAllPrograms(31), effects = MakeAllEffects(32);
    ASSERT_TRUE(WriteBytes(File("device.ALLDataFile"), programs));
    ASSERT_TRUE(WriteBytes(File("device.ALLEffFile"), effects));
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--load", Q(File("device.ALLDataFile")), "--load", Q(File("device.ALLEffFile"))}));
    const QString port = Q(sim.Path());

    // The extension is added as the editor adds it; the written paths are printed.
    ProcessResult r = RunCtl({"backup", "--port", port, "--programs", Q(File("saved")), "--effects", Q(File("saved"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, File("saved.ALLDataFile") + "\n" + File("saved.ALLEffFile") + "\n");
    EXPECT_EQ(DiffProgramBlocks(programs, ReadBytes(File("saved.ALLDataFile"))), std::vector<std::string>{});
    EXPECT_EQ(DiffEffectBlocks(effects, ReadBytes(File("saved.ALLEffFile")), 11, 20), std::vector<std::string>{});

    const std::vector<std::uint8_t> newPrograms = MakeAllPrograms(41), newEffects = MakeAllEffects(42);
    ASSERT_TRUE(WriteBytes(File("new.ALLDataFile"), newPrograms));
    ASSERT_TRUE(WriteBytes(File("new.ALLEffFile"), newEffects));
    // Random blocks hold values the editor cannot produce: sent only when asked to.
    r = RunCtl({"restore", "--port", port, "--programs", Q(File("new.ALLDataFile")), "--effects",
                Q(File("new.ALLEffFile")), "--force-foreign"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = RunCtl({"backup", "--port", port, "--programs", Q(File("check.ALLDataFile")), "--effects",
                Q(File("check.ALLEffFile"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(DiffProgramBlocks(newPrograms, ReadBytes(File("check.ALLDataFile"))), std::vector<std::string>{});
    EXPECT_EQ(DiffEffectBlocks(newEffects, ReadBytes(File("check.ALLEffFile")), 11, 20), std::vector<std::string>{});

    r = RunCtl({"read", "--port", port, "--out", Q(File("live"))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(File("live.DataFile")).size(), std::size_t(PROGRAM_RECORD_SIZE));
}

// A restore checked by reading back; a processor that acknowledges but keeps its old blocks is
// caught value by value. The live program goes with its effect, so a diff afterwards agrees
// with the read-back: nothing differs.
TEST_F(KtvctlE2eTest, RestoreVerifyAndDiffWithTheLiveProgram) {
    const std::string examples = std::string(KTV_SOURCE_DIR) + "/examples/";
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--ids", "3,7", "--frozen", "7"}));
    const QString port = Q(sim.Path());
    const QStringList files = {
        "--programs", Q(examples + "demo.ALLDataFile"), "--effects", Q(examples + "demo.ALLEffFile"),
        "--live",     Q(examples + "demo.DataFile"),    "--verify"};
    ProcessResult r = RunCtl(QStringList{"restore", "--port", port, "--id", "3"} + files);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "verified: the processor holds what was sent\n");

    for (const char* file : {"demo.DataFile", "demo.EffFile"}) {
        r = RunCtl({"diff", Q(examples + file), "--port", port, "--id", "3", "--format", "csv"});
        EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.out << r.err;
    }

    r = RunCtl(QStringList{"restore", "--port", port, "--id", "7"} + files);
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("values differ"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("program 1   MIC"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("live        SW"), std::string::npos) << r.err;
}

// A venue of three processors, one of which stops answering in the middle of its backup: the
// others are saved whole, the failing one leaves nothing behind, and the restore goes on past a
// processor that does not answer. The bus search alone takes about half a minute.
TEST_F(KtvctlE2eTest, VenueBackupAndRestoreGoOnPastAFailingProcessor) {
    const std::vector<std::uint8_t> programs = MakeAllPrograms(61), effects = MakeAllEffects(62);
    ASSERT_TRUE(WriteBytes(File("venue.ALLDataFile"), programs));
    ASSERT_TRUE(WriteBytes(File("venue.ALLEffFile"), effects));
    const std::string venue = File("venue");
    {
        CSimProcess sim;
        ASSERT_TRUE(sim.Start({"--ids", "3,7,12", "--stop", "7:100", "--load", Q(File("venue.ALLDataFile")), "--load",
                               Q(File("venue.ALLEffFile"))}));
        const ProcessResult r = RunCtl({"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue)}, 180000);
        EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
        EXPECT_EQ(r.out, "found 3 processors on " + sim.Path() +
                             "\n"
                             "    3  ok      \"Simulated processor\"\n"
                             "    7  failed  did not answer, or stopped answering\n"
                             "   12  ok      \"Simulated processor\"\n"
                             "2 of 3 backed up into " +
                             venue + "\n");
    }
    for (const char* id : {"3", "12"}) {
        EXPECT_EQ(DiffProgramBlocks(programs, ReadBytes(venue + "/" + id + "/programs.ALLDataFile")),
                  std::vector<std::string>{});
        EXPECT_EQ(DiffEffectBlocks(effects, ReadBytes(venue + "/" + id + "/effects.ALLEffFile"), 11, 20),
                  std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(venue + "/" + id + "/live.DataFile").size(), std::size_t(PROGRAM_RECORD_SIZE));
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(venue)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"12", "3", "manifest.json"})); // nothing of 7, no partial folder

    QFile manifestFile(Q(venue + "/manifest.json"));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray processors = QJsonDocument::fromJson(manifestFile.readAll()).object()["processors"].toArray();
    ASSERT_EQ(processors.size(), 3);
    EXPECT_EQ(processors[1].toObject()["id"].toInt(), 7);
    EXPECT_EQ(processors[1].toObject()["result"].toString(), "failed");
    const QJsonObject first = processors[0].toObject();
    EXPECT_EQ(first["device_info"].toArray()[0].toString(), "Simulated processor");
    for (const QJsonValue& f : first["files"].toArray()) {
        QFile file(Q(venue + "/3/") + f.toObject()["name"].toString());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex(),
                  f.toObject()["sha256"].toString().toLatin1());
    }

    // Processor 12 has left the bus: 3 is restored and checked, 7 (never backed up) and 12
    // reported. The random blocks are sent as they are only when asked to.
    CSimProcess fresh;
    ASSERT_TRUE(fresh.Start({"--ids", "3"}));
    const ProcessResult r =
        RunCtl({"restore", "--port", Q(fresh.Path()), "--all", "--dir", Q(venue), "--verify", "--force-foreign"});
    EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
    EXPECT_EQ(r.out, "    3  ok      restored and verified\n"
                     "    7  none    never backed up into this folder; not restored\n"
                     "   12  failed  did not answer, or stopped answering\n"
                     "1 of 3 restored from " +
                         venue + "\n");
    // Each message names the processor it concerns.
    EXPECT_NE(r.err.find("ktvctl: processor 12: the processor on " + fresh.Path() + " stopped answering"),
              std::string::npos)
        << r.err;
}

TEST_F(KtvctlE2eTest, FailuresWriteNoOutputFile) {
    CSimProcess silent;
    ASSERT_TRUE(silent.Start({"--silent"}));
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
        const char* file;
    };
    const Case cases[] = {
        {{"backup", "--port", Q(silent.Path()), "--programs", Q(File("a.ALLDataFile"))},
         EXIT_LINK,
         "No online machine can be linked!",
         "a.ALLDataFile"},
        {{"read", "--port", "/dev/ttyKTV-none", "--out", Q(File("b.DataFile"))},
         EXIT_LINK,
         "Unable to open COM-port\n/dev/ttyKTV-none: no such port",
         "b.DataFile"},
        {{"restore", "--port", Q(silent.Path()), "--programs", Q(File("missing.ALLDataFile"))},
         1,
         "no such file",
         "missing.ALLDataFile"},
        {{"set-id", "--port", Q(silent.Path())}, 2, "needs --new", nullptr},
    };
    for (const Case& c : cases) {
        const ProcessResult r = RunCtl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.file) {
            EXPECT_FALSE(std::filesystem::exists(File(c.file))) << c.file;
            EXPECT_FALSE(std::filesystem::exists(File(c.file) + ".part")) << c.file;
        }
    }
}

TEST_F(KtvctlE2eTest, SetIdThenInfoUnderTheNewId) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--ids", "2"}));
    const QString port = Q(sim.Path());
    ProcessResult r = RunCtl({"set-id", "--port", port, "--id", "2", "--new", "9"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "device ID 2 -> 9\n");

    r = RunCtl({"info", "--port", port, "--id", "9"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("device 9 on " + sim.Path() + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nprogram 10 \"Program 10\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nmax mic volume 90\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ninformation \"Simulated processor\" \"\"\n"), std::string::npos) << r.out;
}

// A damaged answer, or a lost one whose second answer comes with the first, is written again and
// the command succeeds; info shows what the line cost.
TEST_F(KtvctlE2eTest, InfoReportsTheFramesTheLineDamaged) {
    const struct {
        QStringList fault;
        const char* line;
        const char* health; // after the round trip
    } cases[] = {
        {{"--corrupt", "5"},
         "line 1 frames dropped (end mark 0, checksum 1, over-long 0, address 0, unmatched 0, other 0)",
         " · damaged 1 · discarded 0\n"},
        {{"--burst", "5"},
         "line 1 frames dropped (end mark 0, checksum 0, over-long 0, address 0, unmatched 1, other 0)",
         " · damaged 0 · discarded 1 (unmatched 1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault.join(' ').toStdString());
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(c.fault));
        const ProcessResult r = RunCtl({"info", "--port", Q(sim.Path())});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\n" + std::string(c.line) + "\n"), std::string::npos) << r.out;
        // The round trip the link measured, as the editor shows it.
        const std::size_t rtt = r.out.find("\nround trip ");
        ASSERT_NE(rtt, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" ms \xC2\xB1", rtt), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.health, rtt), std::string::npos) << r.out;
    }
}

// The frames of a line trace (ktvsim --trace): each with the time its last byte was read or
// written, in microseconds of the monotonic clock.
struct TracedFrame {
    long long us = 0;
    std::vector<std::uint8_t> bytes;
};
struct LineTrace {
    std::vector<TracedFrame> requests, answers;
};

LineTrace ReadLineTrace(const std::string& path) {
    LineTrace trace;
    std::vector<std::uint8_t> stream[2];
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long us = 0;
        std::string direction, hex;
        fields >> us >> direction >> hex;
        const int d = direction == "in" ? 0 : 1;
        std::vector<std::uint8_t>& bytes = stream[d];
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        // Cut every frame complete by now; both sides send nothing but whole frames.
        std::vector<TracedFrame>& frames = d == 0 ? trace.requests : trace.answers;
        for (;;) {
            static const std::uint8_t mark[] = {0x5B, 0x5B, 0x5B, 0xEE};
            const auto start = std::search(bytes.begin(), bytes.end(), std::begin(mark), std::end(mark));
            if (bytes.end() - start <= 11) break;
            const std::size_t length = std::size_t(start[11]) + 14;
            if (std::size_t(bytes.end() - start) < length) break;
            frames.push_back({us, std::vector<std::uint8_t>(start, start + std::ptrdiff_t(length))});
            bytes.erase(bytes.begin(), start + std::ptrdiff_t(length));
        }
    }
    return trace;
}

long long MonotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A session that gave up on a slow line leaves answers on their way; the next session must
// neither take them for answers to its own requests nor, having taken one, run with two frames
// unanswered on the line. The first session gives up once its second request is on the line (the
// next session starts with the same request as its
// first); the next is ktvctl. The simulator answers every request, in order, so the n-th answer
// on the line is the n-th request's: every request of the next session (but a frame written
// again) must find the answers to all its earlier requests written already.
TEST_F(KtvctlE2eTest, LateAnswersOfASessionThatGaveUpAreNotTakenByTheNext) {
    // ktvctl must start within this latency for the late answer to meet it: on a machine too busy
    // for that, the case is tried again.
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::string tracePath = File(("line" + std::to_string(attempt) + ".trace").c_str());
        CSimProcess sim;
        ASSERT_TRUE(sim.Start({"--latency", "700", "--trace", Q(tracePath)}));
        {
            CRecordingNotifier notifier;
            auto session = std::make_unique<EditorSession>();
            session->Link().portName = sim.Path();
            session->Link().deviceId = 1;
            CLinkController controller(session->Data(), session->View());
            CQtLinkDriver driver(controller);
            ASSERT_TRUE(driver.BeginConnect());
            CKTVCommand& link = controller.Link();
            const int queued = link.QueueCount();
            ASSERT_TRUE(driver.RunUntil([&] { return link.QueueCount() < queued && !link.Head().pending; }, 20000));
            controller.DisconnectDevice();
        }
        const long long secondStart = MonotonicMicros();
        // At this latency a connect takes about a minute, and ktvctl waits for it while answers
        // come: the first seconds show what is at stake, then it is stopped.
        QProcess second;
        StartCtl(second, {"info", "--port", Q(sim.Path())});
        EXPECT_FALSE(second.waitForFinished(3000)) << second.readAllStandardError().toStdString();
        second.terminate();
        EXPECT_EQ(FinishProcess(second).exitCode, 128 + SIGTERM);
        sim.Stop();

        const LineTrace trace = ReadLineTrace(tracePath);
        const std::vector<TracedFrame>& req = trace.requests;
        const std::vector<TracedFrame>& ans = trace.answers;
        ASSERT_LE(ans.size(), req.size());
        const std::size_t s2 = static_cast<std::size_t>(
            std::find_if(req.begin(), req.end(), [&](const TracedFrame& f) { return f.us >= secondStart; }) -
            req.begin());
        ASSERT_GE(s2, 2u);
        ASSERT_LT(s2 + 1, req.size());
        ASSERT_NE(req[s2 - 1].bytes, req[s2].bytes);
        // The case at stake: an answer to the first session's request came while the second ran.
        if (ans.size() < s2 || ans[s2 - 1].us < req[s2].us) {
            ASSERT_LT(attempt, 3) << "ktvctl never started before the first session's last answer came";
            continue;
        }
        for (std::size_t j = s2 + 1; j < req.size(); ++j) {
            if (req[j].bytes == req[j - 1].bytes) continue; // the same frame written again
            for (std::size_t i = s2; i < j; ++i) {
                ASSERT_LT(i, ans.size()) << "request " << i - s2 << " was never answered";
                EXPECT_LT(ans[i].us, req[j].us)
                    << "request " << j - s2 << " of the second session went out while its request " << i - s2
                    << " was unanswered";
            }
        }
        break;
    }
}

// A user outside the device's group is told which group to join. Needs root to make the device
// node and to run the tool as another user.
TEST_F(KtvctlE2eTest, PermissionDeniedNamesTheGroupToJoin) {
    const group* dialout = getgrnam("dialout");
    const char* runuser = access("/usr/sbin/runuser", X_OK) == 0 ? "/usr/sbin/runuser"
                          : access("/sbin/runuser", X_OK) == 0   ? "/sbin/runuser"
                                                                 : nullptr;
    if (geteuid() != 0 || !dialout || !runuser) GTEST_SKIP() << "needs root, a dialout group and runuser";
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    // Only a group that may read and write the device is worth joining.
    const struct {
        mode_t mode;
        const char* advice;
    } cases[] = {{0660, "add your user to the dialout group"}, {0600, "ask for read and write access to it"}};
    for (const auto& c : cases) {
        const std::string node = File("ttyKTV0");
        std::filesystem::remove(node);
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | c.mode, makedev(4, 64)), 0);
        ASSERT_EQ(chown(node.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(chmod(node.c_str(), c.mode), 0);

        QProcess process;
        process.setProgram(runuser);
        // info writes no file: nobody may not write this folder, and read would refuse its --out first.
        process.setArguments({"-u", "nobody", "--", KTVCTL_PATH, "info", "--lang", "en", "--port", Q(node)});
        process.start();
        const ProcessResult r = FinishProcess(process);
        EXPECT_EQ(r.exitCode, EXIT_LINK);
        EXPECT_EQ(r.err, "ktvctl: Unable to open COM-port\nPermission denied on " + node + ": " + c.advice + "\n");
    }
}

// The search takes about 250 x 150 ms on a line: the controller's search and ktvctl's run side
// by side, each on its own line.
TEST_F(KtvctlE2eTest, IdSearchFindsTheProcessorsOnTheLine) {
    CSimProcess lineA, lineB;
    ASSERT_TRUE(lineA.Start({"--ids", "17,3"}));
    ASSERT_TRUE(lineB.Start({"--ids", "250,5"}));
    QProcess ctl;
    StartCtl(ctl, {"search", "--port", Q(lineB.Path())});

    auto session = std::make_unique<EditorSession>();
    LinkState& linkState = session->Link();
    for (int i = 0; i < DEVICE_ID_COUNT; ++i) linkState.deviceIdTable[i] = i + 1;
    linkState.deviceId = 1;
    CRecordingNotifier notifier;
    CLinkController controller(session->Data(), session->View());
    CQtLinkDriver driver(controller);
    ASSERT_TRUE(driver.RunIdSearch(lineA.Path()));
    EXPECT_EQ(linkState.FoundIds(), (std::vector<int>{3, 17}));
    EXPECT_EQ(linkState.deviceId, 3);
    EXPECT_FALSE(controller.Link().IsOpen());
    EXPECT_EQ(controller.Link().QueueCount(), 0);
    EXPECT_TRUE(notifier.messages.empty());

    const ProcessResult r = FinishProcess(ctl, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "5\n250\n");
}

// A network server that goes away in the middle of a search ends the search with the cause and
// status 3: the IDs found before would pass for the whole bus.
TEST_F(KtvctlE2eTest, SearchOverTheNetworkEndsWithTheCauseWhenTheServerGoes) {
    CSimProcess sim;
    const std::string trace = File("trace.txt");
    ASSERT_TRUE(sim.Start({"--ids", "2", "--listen", "127.0.0.1:0", "--trace", Q(trace)}));
    QProcess& server = sim.Process();
    while (!server.canReadLine()) ASSERT_TRUE(server.waitForReadyRead(5000));
    const std::string address = server.readLine().trimmed().toStdString();
    ASSERT_EQ(address.rfind("tcp://127.0.0.1:", 0), 0u) << address;
    QProcess ctl;
    StartCtl(ctl, {"search", "--port", Q(address)});
    // The server goes once processor 2 has answered its probe.
    const auto answered = [&] {
        std::ifstream in(trace);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find(" out ") != std::string::npos;
    };
    for (int i = 0; i < 2000 && !answered() && ctl.state() != QProcess::NotRunning; ++i) QTest::qWait(10);
    ASSERT_TRUE(answered());
    sim.Kill();
    const ProcessResult r = FinishProcess(ctl, 60000);
    EXPECT_EQ(r.exitCode, EXIT_LINK) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ktvctl: the search on " + address + " ended early: the connection was lost while ID "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("; the IDs that answered before (2) may be far from all\n"), std::string::npos) << r.err;
}

// read --out: a folder or a FIFO at the name is refused by name and left as it is (a FIFO is
// never opened); a link is followed, the file it names replaced and the link kept.
TEST_F(KtvctlE2eTest, OutRefusesAFolderAndAFifoAndWritesThroughALink) {
    const std::string folder = File("folder.DataFile"), fifo = File("fifo.DataFile"), link = File("link.DataFile"),
                      target = File("target.DataFile");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(target, link);
    const struct {
        std::string out;
        int exitCode;
        std::string err;
    } cases[] = {
        {folder, 1, "ktvctl: " + folder + ": a folder, not a file\n"},
        {fifo, 1, "ktvctl: " + fifo + ": not a regular file (a FIFO, device or socket), not written\n"},
        {link, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const ProcessResult r = RunCtl({"read", "--port", "sim", "--out", Q(c.out)});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target).size(), std::size_t(PROGRAM_RECORD_SIZE));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"fifo.DataFile", "folder.DataFile", "link.DataFile", "target.DataFile"}));
}

// info --port prints every line in one language, the line's health included: English lines hold
// no Chinese character, and every Chinese line starts with one. The locale picks it.
TEST_F(KtvctlE2eTest, InfoFromAProcessorIsInOneLanguage) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start());
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "zh" : "en");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.insert("LANG", chinese ? "zh_CN.UTF-8" : "en_US.UTF-8");
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(KTVCTL_PATH));
        process.setArguments({"info", "--port", Q(sim.Path())});
        process.start();
        const ProcessResult r = FinishProcess(process);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::istringstream lines(r.out);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            // A Chinese character takes three bytes in UTF-8, the first from 0xE3 to 0xE9.
            const auto cjk = [](unsigned char c) { return c >= 0xE3 && c <= 0xE9; };
            if (chinese) EXPECT_TRUE(cjk(static_cast<unsigned char>(line[0]))) << line;
            else
                EXPECT_TRUE(std::none_of(line.begin(), line.end(), [&](char c) {
                    return cjk(static_cast<unsigned char>(c));
                })) << line;
        }
        EXPECT_EQ(count, 40) << r.out;
    }
}

// Named by --ids, a processor counts as found only once it has answered, and every message of the
// run names the processor it concerns. One never backed up is reported by restore --all, which
// restores the others and ends with its own status.
TEST_F(KtvctlE2eTest, VenueRunsCountAndNameOnlyTheProcessorsThatAnswered) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--ids", "1,2"}));
    const std::string venue = File("venue");
    const ProcessResult backup =
        RunCtl({"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue), "--ids", "1,2,3"});
    EXPECT_EQ(backup.exitCode, EXIT_LINK);
    EXPECT_EQ(backup.out, "    1  ok      \"Simulated processor\"\n"
                          "    2  ok      \"Simulated processor\"\n"
                          "    3  failed  did not answer, or stopped answering\n"
                          "found 2 processors on " +
                              sim.Path() + "\n2 of 3 backed up into " + venue + "\n");
    std::istringstream messages(backup.err);
    int count = 0;
    for (std::string line; std::getline(messages, line); ++count)
        EXPECT_EQ(line.rfind("ktvctl: processor 3: ", 0), 0u) << line;
    EXPECT_GT(count, 0);

    const ProcessResult restore = RunCtl({"restore", "--port", Q(sim.Path()), "--all", "--dir", Q(venue)});
    EXPECT_EQ(restore.exitCode, 6) << restore.err;
    EXPECT_EQ(restore.out, "    1  ok      restored\n"
                           "    2  ok      restored\n"
                           "    3  none    never backed up into this folder; not restored\n"
                           "2 of 3 restored from " +
                               venue + "\n");
    EXPECT_EQ(restore.err, "");
}

// On a terminal, a venue run draws one bar per processor, labelled with its ID, that never goes
// back, and a processor backed up whole ends at 100 %.
TEST_F(KtvctlE2eTest, VenueProgressIsOneGrowingBarPerProcessor) {
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--ids", "3,7"}));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess ctl;
    ctl.setStandardErrorFile(Q(terminal));
    StartCtl(ctl, {"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(File("venue")), "--ids", "3,7"});
    std::string screen;
    const auto drain = [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) screen.append(buf, std::size_t(n));
    };
    for (int i = 0; i < 6000 && ctl.state() != QProcess::NotRunning; ++i) {
        drain();
        ctl.waitForFinished(10);
    }
    const ProcessResult r = FinishProcess(ctl, 10000);
    drain();
    ::close(master);
    ASSERT_EQ(r.exitCode, 0);
    // Each drawing is "\r<id> [<bar>] <percent>%".
    std::vector<int> ids;
    std::map<int, int> last;
    std::istringstream in(screen);
    for (std::string piece; std::getline(in, piece, '\r');) {
        int id = 0, percent = 0;
        char bar[64];
        if (std::sscanf(piece.c_str(), "%d [%60[#.]] %d%%", &id, bar, &percent) != 3) continue;
        if (ids.empty() || ids.back() != id) ids.push_back(id);
        EXPECT_GE(percent, last[id]) << "processor " << id << " went back";
        last[id] = percent;
    }
    EXPECT_EQ(ids, (std::vector<int>{3, 7}));
    EXPECT_EQ(last[3], 100);
    EXPECT_EQ(last[7], 100);
}

} // namespace
