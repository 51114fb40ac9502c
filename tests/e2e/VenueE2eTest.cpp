// A venue's backup folder under attack: processors absent or failing, a full disk, stop signals
// at every stage, planted links and FIFOs, tampered manifests and files. ktvctl runs against
// ktvsim; whatever the folder held before must still be there, and nothing may reach a processor
// from a folder that is not sound.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "core/model/DataDefine.h"
#include "e2e/E2eSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_BAD_FILE = 1;
constexpr int EXIT_LINK = 3;
constexpr int EXIT_HELD = 5;
// A port that does not exist: a command that opened it would say so and exit with 3.
constexpr const char* NO_PORT = "/dev/ttyKTV-none";

std::string Examples(const char* name) { return std::string(KTV_SOURCE_DIR) + "/examples/" + name; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

void StartCtl(QProcess& process, const QStringList& args, std::function<void()> child = {}) {
    process.setProgram(QStringLiteral(KTVCTL_PATH));
    // export takes no --lang: its output is JSON.
    process.setArguments(args.front() == "export" ? args : QStringList{args.front(), "--lang", "en"} + args.mid(1));
    if (child) process.setChildProcessModifier(child);
    process.start();
}

ProcessResult RunCtl(const QStringList& args, std::function<void()> child = {}) {
    QProcess process;
    StartCtl(process, args, std::move(child));
    return FinishProcess(process, 120000);
}

std::string Sha(const std::vector<std::uint8_t>& bytes) {
    return QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Every file under a folder with its bytes, links as "-> destination": what a run must not change.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink()) all[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) {
            const std::vector<std::uint8_t> b = ReadBytes(it->path().string());
            all[rel] = std::string(b.begin(), b.end());
        } else if (it->is_directory()) all[rel] = "<folder>";
        else all[rel] = "<other>";
    }
    return all;
}

QJsonObject ManifestOf(const std::string& dir) {
    QFile f(Q(dir + "/manifest.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject EntryOf(const QJsonObject& manifest, int id) {
    for (const QJsonValue& p : manifest["processors"].toArray())
        if (p.toObject()["id"].toInt() == id) return p.toObject();
    return {};
}

class VenueE2eTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        venue = File("venue");
    }
    std::string File(const char* name) const { return (dir.path() + "/" + name).toStdString(); }

    // A sim whose stored programs and effects are the examples, as an editor writes them.
    bool StartSim(CSimProcess& sim, QStringList args) {
        return sim.Start(
            args + QStringList{"--load", Q(Examples("demo.ALLDataFile")), "--load", Q(Examples("demo.ALLEffFile"))});
    }

    // A venue folder backed up from processors 3 and 7.
    void BackUpThreeAndSeven() {
        CSimProcess sim;
        ASSERT_TRUE(StartSim(sim, {"--ids", "3,7"}));
        const ProcessResult r = RunCtl({"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue), "--ids", "3,7"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // The same folder as BackUpThreeAndSeven leaves, made without ktvctl: the examples as the
    // files of processors 3 and 7, and a manifest listing them.
    void MakeVenue() {
        QJsonArray processors;
        for (int id : {3, 7}) {
            const std::string folder = venue + "/" + std::to_string(id);
            fs::create_directories(folder);
            const std::string info = "Simulated processor\n\n";
            const struct {
                const char *name, *kind;
                std::vector<std::uint8_t> bytes;
            } files[] = {{"programs.ALLDataFile", "all-programs file", ReadBytes(Examples("demo.ALLDataFile"))},
                         {"effects.ALLEffFile", "all-effects file", ReadBytes(Examples("demo.ALLEffFile"))},
                         {"live.DataFile", "program file", ReadBytes(Examples("demo.DataFile"))},
                         {"info.txt", "device information", std::vector<std::uint8_t>(info.begin(), info.end())}};
            QJsonArray list;
            for (const auto& f : files) {
                ASSERT_TRUE(WriteBytes(folder + "/" + f.name, f.bytes));
                list.append(QJsonObject{{"name", f.name},
                                        {"kind", f.kind},
                                        {"bytes", qint64(f.bytes.size())},
                                        {"sha256", Q(Sha(f.bytes))}});
            }
            processors.append(QJsonObject{{"id", id},
                                          {"result", "ok"},
                                          {"backed_up", "2026-01-02T03:04:05Z"},
                                          {"device_info", QJsonArray{"Simulated processor", ""}},
                                          {"files", list}});
        }
        const QJsonObject manifest{{"format", "ktv-venue-backup"},
                                   {"version", 1},
                                   {"created", "2026-01-02T03:04:05Z"},
                                   {"port", "/dev/ttyUSB0"},
                                   {"processors", processors}};
        QFile out(Q(venue + "/manifest.json"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(manifest).toJson());
    }

    QTemporaryDir dir;
    std::string venue;
};

// A processor of the previous manifest that is absent, fails or cannot be written for want of
// room keeps its entry and files; the summary names the backup kept and the run does not end
// with 0. A processor backed up is replaced whole.
TEST_F(VenueE2eTest, WhatARunDoesNotBackUpKeepsItsPreviousBackup) {
    BackUpThreeAndSeven();
    const QJsonObject first = ManifestOf(venue);
    const std::string seven = EntryOf(first, 7)["backed_up"].toString().toStdString();
    ASSERT_FALSE(seven.empty());
    const std::string kept = "kept the backup of " + seven;

    struct Case {
        const char* what;
        QStringList sim, ids;
        std::function<void()> child;
        int exitCode;
        std::vector<std::string> lines;
    };
    const auto fullDisk = [] {
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const Case cases[] = {
        {"absent",
         {"--ids", "3"},
         {"--ids", "3"},
         {},
         EXIT_LINK,
         {"    3  ok      \"Simulated processor\"", "    7  absent  " + kept}},
        {"failing",
         {"--ids", "3,7", "--stop", "7:60"},
         {"--ids", "3,7"},
         {},
         EXIT_LINK,
         {"    3  ok      \"Simulated processor\"", "    7  failed  did not answer, or stopped answering; " + kept}},
        // The all-programs file (10720 bytes) cannot be written; the manifest still can.
        {"disk full",
         {"--ids", "3,7"},
         {"--ids", "3,7"},
         fullDisk,
         EXIT_BAD_FILE,
         {// 3 was backed up again by the cases above
          "    3  failed  a file could not be read or written; kept the backup of ",
          "    7  failed  a file could not be read or written; " + kept}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<std::string, std::string> sevenBefore = Snapshot(venue + "/7");
        CSimProcess sim;
        ASSERT_TRUE(sim.Start(c.sim));
        const ProcessResult r =
            RunCtl(QStringList{"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue)} + c.ids, c.child);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;

        // 7's files and entry are as the first run left them, also its checksums.
        EXPECT_EQ(Snapshot(venue + "/7"), sevenBefore);
        const QJsonObject manifest = ManifestOf(venue);
        const QJsonObject entry = EntryOf(manifest, 7);
        EXPECT_EQ(entry["result"].toString(), "ok");
        EXPECT_EQ(entry["backed_up"].toString().toStdString(), seven);
        EXPECT_EQ(entry["files"], EntryOf(first, 7)["files"]);
        // Nothing half-written stays behind.
        for (const auto& e : fs::directory_iterator(venue)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }

    // Every size and checksum in the manifest is that of the bytes on the disk.
    const QJsonObject manifest = ManifestOf(venue);
    for (const QJsonValue& p : manifest["processors"].toArray()) {
        const std::string id = std::to_string(p.toObject()["id"].toInt());
        for (const QJsonValue& f : p.toObject()["files"].toArray()) {
            const std::vector<std::uint8_t> bytes =
                ReadBytes(venue + "/" + id + "/" + f["name"].toString().toStdString());
            EXPECT_EQ(f["bytes"].toInteger(), qint64(bytes.size())) << id << f["name"].toString().toStdString();
            EXPECT_EQ(f["sha256"].toString().toStdString(), Sha(bytes));
        }
    }
}

// A stop signal during the search, inside a processor's backup and between two processors: the
// run ends at once with 130, and the folder is as before except for processors backed up whole.
TEST_F(VenueE2eTest, StopSignalsLeaveTheFolderAsBeforeButForWholeProcessors) {
    BackUpThreeAndSeven();
    const std::map<std::string, std::string> before = Snapshot(venue);
    const std::string manifestBefore = before.at("manifest.json");
    struct Case {
        const char* when;
        QStringList ids;
        std::function<bool()> now; // when to send the signal
        bool threeReplaced;
    };
    const auto partialOfThree = [&] {
        for (const auto& e : fs::directory_iterator(venue))
            if (e.path().filename().string().rfind(".3.partial-", 0) == 0) return true;
        return false;
    };
    const auto manifestChanged = [&] {
        const std::vector<std::uint8_t> now = ReadBytes(venue + "/manifest.json");
        return !now.empty() && std::string(now.begin(), now.end()) != manifestBefore;
    };
    QElapsedTimer searching;
    const Case cases[] = {
        {"search", {}, [&] { return searching.elapsed() > 1500; }, false},
        {"inside processor 3", {"--ids", "3,7"}, partialOfThree, false},
        {"between 3 and 7", {"--ids", "3,7"}, manifestChanged, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        CSimProcess sim;
        // Slow answers: every stage lasts long enough to be caught in.
        ASSERT_TRUE(StartSim(sim, {"--ids", "3,7", "--latency", "20"}));
        QProcess ctl;
        searching.start();
        StartCtl(ctl, QStringList{"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue)} + c.ids);
        QElapsedTimer clock;
        clock.start();
        while (!c.now() && ctl.state() != QProcess::NotRunning && clock.elapsed() < 60000) QTest::qWait(2);
        ASSERT_NE(ctl.state(), QProcess::NotRunning) << "the run ended before the signal";
        ASSERT_EQ(::kill(static_cast<pid_t>(ctl.processId()), SIGINT), 0);
        const ProcessResult r = FinishProcess(ctl, 10000);
        EXPECT_EQ(r.exitCode, 130) << r.err;
        // A stopped run claims to have found nothing: neither the search's count nor, with --ids,
        // that of the processors that answered.
        EXPECT_EQ(r.out.find("found"), std::string::npos) << r.out;

        std::map<std::string, std::string> after = Snapshot(venue);
        if (c.threeReplaced) {
            // 3 is a new backup named by the manifest; everything of 7 is as before.
            const QJsonObject manifest = ManifestOf(venue);
            EXPECT_GT(EntryOf(manifest, 3)["backed_up"].toString(),
                      EntryOf(ManifestOf(venue), 7)["backed_up"].toString());
            EXPECT_EQ(EntryOf(manifest, 7),
                      EntryOf(QJsonDocument::fromJson(QByteArray::fromStdString(manifestBefore)).object(), 7));
            for (const QJsonValue& f : EntryOf(manifest, 3)["files"].toArray()) {
                const std::vector<std::uint8_t> bytes = ReadBytes(venue + "/3/" + f["name"].toString().toStdString());
                EXPECT_EQ(f["sha256"].toString().toStdString(), Sha(bytes));
            }
            for (auto it = after.begin(); it != after.end();)
                it = it->first == "manifest.json" || it->first.rfind("3", 0) == 0 ? after.erase(it) : std::next(it);
            std::map<std::string, std::string> rest = before;
            for (auto it = rest.begin(); it != rest.end();)
                it = it->first == "manifest.json" || it->first.rfind("3", 0) == 0 ? rest.erase(it) : std::next(it);
            EXPECT_EQ(after, rest);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Links and FIFOs where D's files belong: refused by name, nothing written through them, no
// open that blocks.
TEST_F(VenueE2eTest, LinksAndFifosInTheFolderAreRefusedByName) {
    MakeVenue();
    const std::string outside = File("outside");
    fs::create_directory(outside);
    {
        // A planted manifest link: a backup would have written through it.
        const std::string manifest = venue + "/manifest.json";
        fs::rename(manifest, File("real-manifest.json"));
        fs::create_symlink(File("real-manifest.json"), manifest);
        const ProcessResult r = RunCtl({"backup", "--port", NO_PORT, "--all", "--dir", Q(venue), "--ids", "3"});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
        EXPECT_NE(r.err.find(manifest + ": a symbolic link"), std::string::npos) << r.err;
        const ProcessResult restore = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
        EXPECT_EQ(restore.exitCode, EXIT_BAD_FILE) << restore.err;
        EXPECT_NE(restore.err.find(manifest + ": a symbolic link"), std::string::npos) << restore.err;
        fs::remove(manifest);
        fs::rename(File("real-manifest.json"), manifest);
    }
    {
        // A processor's folder replaced by a link: the backup of 3 fails naming it and writes
        // nothing outside; the restore refuses it.
        fs::rename(venue + "/3", outside + "/3");
        fs::create_directory_symlink(outside + "/3", venue + "/3");
        const std::map<std::string, std::string> there = Snapshot(outside);
        CSimProcess sim;
        ASSERT_TRUE(StartSim(sim, {"--ids", "3"}));
        const ProcessResult r = RunCtl({"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue), "--ids", "3"});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
        EXPECT_NE(r.err.find(venue + "/3: a symbolic link"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(outside), there);
        EXPECT_TRUE(fs::is_symlink(venue + "/3"));
        const ProcessResult restore = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
        EXPECT_EQ(restore.exitCode, EXIT_BAD_FILE) << restore.err;
        EXPECT_NE(restore.err.find(venue + "/3 is a symbolic link"), std::string::npos) << restore.err;
        fs::remove(venue + "/3");
        fs::rename(outside + "/3", venue + "/3");
    }
    // A listed file that is a link, a FIFO or a link to a device: refused by name, at once.
    const std::string programs = venue + "/7/programs.ALLDataFile";
    const std::vector<std::uint8_t> saved = ReadBytes(programs);
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* says;
    };
    const Case cases[] = {
        {"link", [&] { fs::create_symlink(Examples("demo.ALLDataFile"), programs); }, ": a symbolic link"},
        {"device link", [&] { fs::create_symlink("/dev/zero", programs); }, ": a symbolic link"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(programs.c_str(), 0600), 0); }, ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(programs);
        c.plant();
        const ProcessResult r = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
        EXPECT_NE(r.err.find(programs + c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was sent"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(NO_PORT), std::string::npos) << r.err;
    }
    fs::remove(programs);
    ASSERT_TRUE(WriteBytes(programs, saved));
    // The manifest itself as a FIFO: refused without waiting for a writer.
    const std::string manifest = venue + "/manifest.json";
    fs::rename(manifest, File("real-manifest.json"));
    ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
    const ProcessResult r = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
    EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
    EXPECT_NE(r.err.find(manifest + ": not a regular file"), std::string::npos) << r.err;
}

// Two buses backed up into one folder at once, into an empty folder and then over the first
// backup: the manifest lists every processor of both, and every size and checksum in it is that
// of the bytes on the disk. Into the empty folder both runs end with 0; over the first backup a
// run may see the other bus's processors still as they were, and report them absent (status 3).
TEST_F(VenueE2eTest, TwoRunsIntoOneFolderAtOnceKeepBothRunsProcessors) {
    CSimProcess busA, busB;
    ASSERT_TRUE(StartSim(busA, {"--ids", "3,7"}));
    ASSERT_TRUE(StartSim(busB, {"--ids", "12,15"}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "empty folder" : "over an earlier backup");
        QProcess a, b;
        StartCtl(a, {"backup", "--port", Q(busA.Path()), "--all", "--dir", Q(venue), "--ids", "3,7"});
        StartCtl(b, {"backup", "--port", Q(busB.Path()), "--all", "--dir", Q(venue), "--ids", "12,15"});
        const ProcessResult ra = FinishProcess(a, 120000), rb = FinishProcess(b, 120000);
        for (const ProcessResult* r : {&ra, &rb}) {
            EXPECT_EQ(r->exitCode, round == 0                                   ? 0
                                   : r->out.find("absent") == std::string::npos ? 0
                                                                                : EXIT_LINK)
                << r->out << r->err;
            EXPECT_EQ(r->out.find("failed"), std::string::npos) << r->out;
        }
        const QJsonObject manifest = ManifestOf(venue);
        std::vector<int> ids;
        for (const QJsonValue& p : manifest["processors"].toArray()) {
            const QJsonObject e = p.toObject();
            ids.push_back(e["id"].toInt());
            EXPECT_EQ(e["result"].toString(), "ok");
            EXPECT_EQ(e["port"].toString().toStdString(), e["id"].toInt() < 10 ? busA.Path() : busB.Path());
            const std::string id = std::to_string(e["id"].toInt());
            for (const QJsonValue& f : e["files"].toArray()) {
                const std::vector<std::uint8_t> bytes =
                    ReadBytes(venue + "/" + id + "/" + f["name"].toString().toStdString());
                EXPECT_EQ(f["sha256"].toString().toStdString(), Sha(bytes)) << id;
            }
        }
        EXPECT_EQ(ids, (std::vector<int>{3, 7, 12, 15}));
        for (const auto& e : fs::directory_iterator(venue)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}

// A folder whose lock a running process holds is waited for, a bounded time (here 3 s: the wait
// follows --timeout-scale), and then named with that process; nothing is touched meanwhile, the
// port not even opened. A lock whose process has ended, or that never got a process ID, is
// taken over.
TEST_F(VenueE2eTest, AHeldFolderIsWaitedForThenNamedAndAStaleLockIsTakenOver) {
    MakeVenue();
    const std::string lock = venue + "/.venue.lock";
    auto plant = [&](const std::string& text) {
        fs::remove(lock);
        ASSERT_TRUE(WriteBytes(lock, std::vector<std::uint8_t>(text.begin(), text.end())));
    };
    QProcess holder;
    holder.start("sleep", {"60"});
    ASSERT_TRUE(holder.waitForStarted());
    const std::string pid = std::to_string(holder.processId());
    const std::map<std::string, std::string> before = Snapshot(venue);
    for (const QStringList& args :
         {QStringList{"restore", "--port", NO_PORT, "--all", "--dir", Q(venue), "--timeout-scale", "0.1"},
          QStringList{"backup", "--port", NO_PORT, "--all", "--dir", Q(venue), "--ids", "3", "--timeout-scale",
                      "0.1"}}) {
        SCOPED_TRACE(args.front().toStdString());
        plant(pid + "\nbackup --all\n");
        const std::map<std::string, std::string> held = Snapshot(venue);
        const ProcessResult r = RunCtl(args);
        EXPECT_EQ(r.exitCode, EXIT_HELD) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "ktvctl: warning: waiting for process " + pid +
                             " (backup --all), which is writing to the folder (" + lock + ")\nktvctl: " + venue +
                             " is held by process " + pid +
                             " (backup --all) after a wait of 3 s; try again once it has finished (a lock whose "
                             "process has ended is taken over by itself)\n");
        EXPECT_EQ(Snapshot(venue), held); // the holder's lock included
    }
    holder.kill();
    holder.waitForFinished();

    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished());
    // A holder that is no child of this test, so that nothing here keeps it as a zombie once it ends.
    QProcess starter;
    starter.start("sh", {"-c", "sleep 1 >/dev/null 2>&1 & echo $!"});
    ASSERT_TRUE(starter.waitForFinished());
    const std::string shortHolder = starter.readAllStandardOutput().trimmed().toStdString();
    const struct {
        const char* what;
        std::string text;
    } stale[] = {
        {"its process ended", std::to_string(ended.processId()) + "\nbackup --all\n"},
        {"no process ID", ""},
        {"a holder that ends during the wait", shortHolder + "\nrestore --all\n"},
    };
    for (const auto& c : stale) {
        SCOPED_TRACE(c.what);
        plant(c.text);
        // Past the lock, the checks pass and the port (which does not exist) is the first fault.
        const ProcessResult r = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
        EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
        EXPECT_NE(r.err.find("could not reach " + std::string(NO_PORT)), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(venue), before); // the lock taken over, and removed at the end
    }
}

// Whatever stands where a venue run writes (the folder, its lock, its manifest, a processor's
// folder) and is not what belongs there is refused by name and left as it is.
TEST_F(VenueE2eTest, EveryPlaceAVenueRunWritesRefusesAFolderALinkAndAFifo) {
    MakeVenue();
    CSimProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--ids", "3"}));
    const std::string outside = File("outside.json");
    ASSERT_TRUE(WriteBytes(outside, {'{', '}'}));
    enum class Kind { Folder, Link, Fifo, File };
    const auto plant = [&](const std::string& path, Kind kind) {
        std::error_code ec;
        fs::remove_all(path, ec);
        switch (kind) {
        case Kind::Folder: fs::create_directory(path); break;
        case Kind::Link: fs::create_symlink(outside, path); break;
        case Kind::Fifo: ::mkfifo(path.c_str(), 0600); break;
        case Kind::File: WriteBytes(path, {'x'}); break;
        }
    };
    const std::string lock = venue + "/.venue.lock", manifest = venue + "/manifest.json", three = venue + "/3";
    const std::string d = File("d");
    const struct {
        const char* what;
        std::string path;
        Kind kind;
        bool needsProcessor;
        std::string says;
    } cases[] = {
        {"the folder a file", d, Kind::File, false, d + ": not a folder, and none can be made there"},
        {"the folder a FIFO", d, Kind::Fifo, false, d + ": not a folder, and none can be made there"},
        {"the lock a folder", lock, Kind::Folder, false, lock + ": a folder stands where the lock file goes"},
        {"the lock a link", lock, Kind::Link, false, lock + ": a symbolic link stands where the lock file goes"},
        {"the lock a FIFO", lock, Kind::Fifo, false,
         lock + ": neither a file nor a folder stands where the lock file goes"},
        {"the manifest a folder", manifest, Kind::Folder, false, manifest + ": a folder, not a file"},
        {"the manifest a link", manifest, Kind::Link, false, manifest + ": a symbolic link"},
        {"the manifest a FIFO", manifest, Kind::Fifo, false, manifest + ": not a regular file"},
        {"a processor's folder a file", three, Kind::File, true, three + ": not a folder"},
        {"a processor's folder a FIFO", three, Kind::Fifo, true, three + ": not a folder"},
        {"a processor's folder a link", three, Kind::Link, true, three + ": a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(venue);
        MakeVenue();
        plant(c.path, c.kind);
        const std::string target = c.path == d ? d : venue;
        const std::map<std::string, std::string> before = Snapshot(File(""));
        const ProcessResult r = RunCtl({"backup", "--port", Q(c.needsProcessor ? sim.Path() : NO_PORT), "--all",
                                        "--dir", Q(target), "--ids", "3"});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(NO_PORT), std::string::npos) << r.err; // refused before the port
        // Nothing changed, but for the manifest's note of a processor's failure.
        std::map<std::string, std::string> after = Snapshot(File("")), expected = before;
        if (c.needsProcessor) {
            after.erase("venue/manifest.json");
            expected.erase("venue/manifest.json");
        }
        EXPECT_TRUE(after == expected);
    }
}

// The folders and files of a venue backup have the permissions any new folder or file gets from
// the process's file creation mask, the processor's folder included.
TEST_F(VenueE2eTest, BackupAllGivesEveryFolderAndFileTheMasksPermissions) {
    CSimProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--ids", "3"}));
    const struct {
        mode_t mask;
        unsigned folder, file;
    } cases[] = {{022, 0755, 0644}, {077, 0700, 0600}, {002, 0775, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        fs::remove_all(venue);
        const mode_t mask = c.mask;
        const ProcessResult r = RunCtl({"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue), "--ids", "3"},
                                       [mask] { ::umask(mask); });
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto mode = [](const std::string& path) {
            struct stat st {};
            ::lstat(path.c_str(), &st);
            return static_cast<unsigned>(st.st_mode & 07777);
        };
        EXPECT_EQ(mode(venue), c.folder);
        EXPECT_EQ(mode(venue + "/3"), c.folder);
        EXPECT_EQ(mode(venue + "/manifest.json"), c.file);
        for (const char* name : {"programs.ALLDataFile", "effects.ALLEffFile", "live.DataFile", "info.txt"})
            EXPECT_EQ(mode(venue + "/3/" + name), c.file) << name;
    }
}

// A processor that falls silent in the middle of a restore --all is named, and so is the file of
// D being sent, not the run's own copy of it.
TEST_F(VenueE2eTest, AProcessorSilentInMidRestoreIsToldWithTheVenuesFile) {
    MakeVenue();
    CSimProcess sim;
    // About the live program's turn: the stop falls in one of the files, whichever it is.
    ASSERT_TRUE(StartSim(sim, {"--ids", "3,7", "--stop", "3:165"}));
    const ProcessResult r = RunCtl({"restore", "--port", Q(sim.Path()), "--all", "--dir", Q(venue)});
    EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
    EXPECT_NE(r.err.find("ktvctl: processor 3: the processor on " + sim.Path() +
                         " stopped answering before the acknowledgement of " + venue + "/3/"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(fs::temp_directory_path().string() + "/ktvctl-"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("    7  ok      restored\n"), std::string::npos) << r.out;
}

// Text from the manifest is shown with its control characters escaped: a planted escape sequence
// in a backup's time never reaches the terminal.
TEST_F(VenueE2eTest, ManifestTextIsShownEscaped) {
    MakeVenue();
    QFile file(Q(venue + "/manifest.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    text.replace("\"2026-01-02T03:04:05Z\"", "\"\\u001b[2J2026\"");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    CSimProcess sim;
    ASSERT_TRUE(StartSim(sim, {"--ids", "3"}));
    const ProcessResult r = RunCtl({"backup", "--port", Q(sim.Path()), "--all", "--dir", Q(venue), "--ids", "3"});
    EXPECT_EQ(r.exitCode, EXIT_LINK) << r.err;
    EXPECT_NE(r.out.find("    7  absent  kept the backup of \\x1b[2J2026\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

// restore --all checks the whole manifest and every file before the port opens: one fault
// anywhere (here always in processor 7, listed after a sound 3) sends nothing, and the one
// message names the JSON path and what was expected.
TEST_F(VenueE2eTest, RestoreAllValidatesEverythingBeforeItSends) {
    MakeVenue();
    const std::vector<std::uint8_t> original = ReadBytes(venue + "/manifest.json");
    const QJsonObject good = ManifestOf(venue);
    struct Case {
        const char* what;
        std::function<void(QJsonObject& seven)> edit; // on processor 7's entry
        std::string says;
    };
    const std::string at = venue + "/manifest.json: /processors/1";
    const auto file = [](QJsonObject& seven, int i, const char* key, const QJsonValue& v) {
        QJsonArray files = seven["files"].toArray();
        QJsonObject f = files[i].toObject();
        f[key] = v;
        files[i] = f;
        seven["files"] = files;
    };
    const Case cases[] = {
        {"id as text", [](QJsonObject& s) { s["id"] = "7"; }, at + "/id: expected a whole number from 1 to 250"},
        {"id 0", [](QJsonObject& s) { s["id"] = 0; }, at + "/id: expected a whole number from 1 to 250"},
        {"id 251", [](QJsonObject& s) { s["id"] = 251; }, at + "/id: expected a whole number from 1 to 250"},
        {"id twice", [](QJsonObject& s) { s["id"] = 3; }, at + "/id: expected an ID not listed before"},
        {"files a number", [](QJsonObject& s) { s["files"] = 5; }, at + "/files: expected an array"},
        {"name a number", [&](QJsonObject& s) { file(s, 0, "name", 5); }, at + "/files/0/name: expected a string"},
        {"name with a path", [&](QJsonObject& s) { file(s, 0, "name", "../3/programs.ALLDataFile"); },
         at + "/files/0/name: expected a file name without path parts"},
        {"bytes wrong", [&](QJsonObject& s) { file(s, 0, "bytes", 1072); },
         at + "/files/0/bytes: expected a whole number from 10720 to 10720"},
        {"checksum not hex", [&](QJsonObject& s) { file(s, 0, "sha256", "xyz"); },
         at + "/files/0/sha256: expected 64 lowercase hexadecimal digits"},
        {"checksum of other bytes", [&](QJsonObject& s) { file(s, 0, "sha256", QString(64, '0')); },
         at + "/files/0: " + venue + "/7/programs.ALLDataFile: changed since the backup"},
        {"unknown field", [](QJsonObject& s) { s["extra"] = true; }, at + "/extra: expected no field of this name"},
        {"a file missing", [](QJsonObject& s) { s["files"] = QJsonArray{s["files"].toArray()[0]}; },
         at + "/files: expected an entry for effects.ALLEffFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject manifest = good;
        QJsonArray processors = manifest["processors"].toArray();
        QJsonObject seven = processors[1].toObject();
        c.edit(seven);
        processors[1] = seven;
        manifest["processors"] = processors;
        QFile out(Q(venue + "/manifest.json"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(manifest).toJson());
        out.close();
        const ProcessResult r = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
        EXPECT_EQ(r.err.rfind("ktvctl: " + c.says, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Whole-document faults, and files on the disk that no longer match.
    const std::string text(original.begin(), original.end());
    const std::string manifestPath = venue + "/manifest.json";
    const std::string live = venue + "/7/live.DataFile";
    const std::vector<std::uint8_t> liveBytes = ReadBytes(live);
    struct Raw {
        const char* what;
        std::string manifest;
        std::vector<std::uint8_t> live;
        std::string says;
    };
    std::vector<std::uint8_t> truncated = liveBytes, json = ReadBytes(Examples("demo.DataFile"));
    truncated.resize(1000);
    const Raw raws[] = {
        {"duplicate key", "{\"format\":\"ktv-venue-backup\",\"format\":\"x\"}", liveBytes,
         manifestPath + ": expected each key once in its object"},
        {"after the document", text + "{}", liveBytes, manifestPath + ": not JSON"},
        {"over 1 MiB", text + std::string(1u << 20, ' '), liveBytes,
         manifestPath + ": " + std::to_string(text.size() + (1u << 20)) + " bytes, more than a manifest may have"},
        {"truncated file", text, truncated,
         manifestPath + ": /processors/1/files/2: " + live + ": 1000 bytes, the manifest lists 1072"},
    };
    for (const Raw& c : raws) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBytes(manifestPath, std::vector<std::uint8_t>(c.manifest.begin(), c.manifest.end())));
        ASSERT_TRUE(WriteBytes(live, c.live));
        const ProcessResult r = RunCtl({"restore", "--port", NO_PORT, "--all", "--dir", Q(venue)});
        EXPECT_EQ(r.exitCode, EXIT_BAD_FILE) << r.err;
        EXPECT_EQ(r.err.rfind("ktvctl: " + c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    ASSERT_TRUE(WriteBytes(manifestPath, original));
    ASSERT_TRUE(WriteBytes(live, liveBytes));

    // The sound folder restores, and a processor that was never backed up is not passed over.
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--ids", "3,7"}));
    ProcessResult r = RunCtl({"restore", "--port", Q(sim.Path()), "--all", "--dir", Q(venue), "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "    3  ok      restored and verified\n    7  ok      restored and verified\n2 of 2 restored from " +
                  venue + "\n");
}

// Device writes take exact files of editor values only, checked before the port opens; export
// cannot write JSON under a preset's name or over its input.
TEST_F(VenueE2eTest, DeviceWritesTakeOnlyExactRecords) {
    const std::string json = File("x.DataFile");
    ASSERT_EQ(RunCtl({"export", Q(Examples("demo.DataFile")), "--out", Q(File("x.json"))}).exitCode, 0);
    fs::copy_file(File("x.json"), json);
    std::vector<std::uint8_t> longer = ReadBytes(Examples("demo.DataFile")), foreign = longer;
    longer.push_back(0);
    foreign[16 + 16] = 0xEE; // the first effect band's frequency, far out of range
    foreign[16 + 17] = 0xEE;
    ASSERT_TRUE(WriteBytes(File("long.DataFile"), longer));
    ASSERT_TRUE(WriteBytes(File("foreign.DataFile"), foreign));
    ASSERT_EQ(::mkfifo(File("fifo.ALLDataFile").c_str(), 0600), 0);
    // The input under another name.
    fs::copy_file(Examples("demo.DataFile"), File("mine.DataFile"));
    fs::create_symlink(File("mine.DataFile"), File("mine.json"));
    struct Case {
        QStringList args;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {{"restore", "--port", NO_PORT, "--live", Q(json)},
         EXIT_BAD_FILE,
         json + ": " + std::to_string(fs::file_size(json)) + " bytes, a program file has 1072 bytes; nothing was sent"},
        {{"restore", "--port", NO_PORT, "--live", Q(File("long.DataFile"))}, EXIT_BAD_FILE, "1073 bytes"},
        {{"restore", "--port", NO_PORT, "--programs", Q(File("fifo.ALLDataFile"))},
         EXIT_BAD_FILE,
         "not a regular file"},
        {{"restore", "--port", NO_PORT, "--live", Q(File("foreign.DataFile"))},
         EXIT_BAD_FILE,
         "the editor cannot produce"},
        // Allowed, it goes as far as the port.
        {{"restore", "--port", NO_PORT, "--live", Q(File("foreign.DataFile")), "--force-foreign"}, EXIT_LINK, NO_PORT},
        {{"export", Q(Examples("demo.DataFile")), "--out", Q(File("y.DataFile"))},
         2,
         "a preset file's name (.DataFile); export writes JSON text"},
        {{"export", Q(File("mine.DataFile")), "--out", Q(File("mine.json"))}, 2, "the file being exported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProcessResult r = RunCtl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        if (c.exitCode != EXIT_LINK) {
            EXPECT_EQ(r.err.find(NO_PORT), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(File("y.DataFile")));
    EXPECT_EQ(ReadBytes(json), ReadBytes(File("x.json")));
    EXPECT_EQ(ReadBytes(File("mine.DataFile")), ReadBytes(Examples("demo.DataFile")));
}

} // namespace
