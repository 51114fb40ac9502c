// ktvctl backup and restore as the user calls them: the single-processor commands of
// DeviceCommands.cpp, followed by the read-back check of a restore (--verify), and the whole venue
// (--all). Everything here calls the work of those commands (the result-returning functions of
// DeviceCommands.h) per processor rather than repeating their transfers.
#include "VenueCommands.h"

#if KTV_WITH_QT

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "DeviceCommands.h"
#include "DeviceSession.h"
#include "DiffOutput.h"
#include "Options.h"
#include "PresetInput.h"
#include "RestoreVerify.h"
#include "core/link/IdSearch.h"
#include "core/model/NameField.h"
#include "core/model/Notifier.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"
#include "core/venue/Sha256.h"
#include "core/venue/VenueManifest.h"
#include "platform/ConsoleOutput.h"
#include "platform/Platform.h"
#include "venue_qt/VenueLock.h"

namespace fs = std::filesystem;

namespace {

// Takes the named switches out of the arguments; true when `name` was there.
bool TakeSwitch(CommandArgs& args, const std::string& name) {
    bool found = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == name) {
            found = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

std::string T(const char* en, const char* zh) { return g_bChinese ? zh : en; }

// The core's messages get a line of their own below the run's bar.
class CBarBreakingNotifier : public CNotifier {
public:
    CBarBreakingNotifier() : m_pNext(GetNotifier()) { SetNotifier(this); }
    ~CBarBreakingNotifier() override {
        SetNotifier(m_pNext);
        CDeviceSession::EndProcessorBar();
    }
    void ShowMessage(const std::string& text) override {
        CDeviceSession::BreakProgressLine();
        m_pNext->ShowMessage(text);
    }
    bool Ask(const std::string& question) override {
        CDeviceSession::BreakProgressLine();
        return m_pNext->Ask(question);
    }

private:
    CNotifier* m_pNext;
};

std::string UtcNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(); }

std::string Why(Exit rc) {
    switch (rc) {
    case Exit::Link: return T("did not answer, or stopped answering", "没有应答，或中途停止应答");
    case Exit::BadFile: return T("a file could not be read or written", "文件无法读取或写入");
    case Exit::Mismatch: return T("holds other values than were sent", "设备中的数值与发送的不同");
    case Exit::Held: return T("the folder was held by another run", "文件夹被另一个运行占用");
    default: return T("failed (exit status ", "失败（退出状态 ") + std::to_string(ExitStatus(rc)) + T(")", "）");
    }
}

bool Stopped() { return CStopSignals::Caught() != 0; }

struct VenueArgs {
    std::string port, dir;
    std::vector<int> ids; // backup --ids: these processors, without a search
    bool verify = false, foreign = false;
    double timeScale = 1.0;
};

// A list of device IDs: numbers and ranges (3..7) separated by commas.
bool ParseIds(const std::string& text, std::vector<int>* ids) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        const std::size_t dots = part.find("..");
        int first = 0, last = 0;
        if (!ParseNumber(part.substr(0, dots), 1, DEVICE_ID_COUNT, &first)) return false;
        last = first;
        if (dots != std::string::npos &&
            (!ParseNumber(part.substr(dots + 2), 1, DEVICE_ID_COUNT, &last) || last < first))
            return false;
        for (int id = first; id <= last; ++id)
            if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
        start = comma + 1;
    }
    std::sort(ids->begin(), ids->end());
    return !ids->empty();
}

// --port P --dir D [--lang zh|en] [--timeout-scale F] [--ids LIST] (backup) [--verify]
// [--force-foreign] (restore).
bool ParseVenueArgs(const CommandArgs& args, bool backup, VenueArgs* out) {
    const char* command = backup ? "backup" : "restore";
    std::vector<OptionSpec> accepted = {{"--port", "P (a device path, a port name, or sim)"},
                                        {"--dir", "D"},
                                        {"--lang", "zh|en"},
                                        {"--timeout-scale", "F (a factor such as 0.5 or 3)"}};
    if (backup) accepted.push_back({"--ids", "LIST (device IDs such as 3,7,12 or 1..8)"});
    else accepted.insert(accepted.end(), {{"--verify", nullptr}, {"--force-foreign", nullptr}});
    ParsedArgs p;
    if (!ParseArgs(args, accepted, &p)) return false;
    if (!p.positional.empty() || !p.Has("--port") || !p.Has("--dir") || p.options.at("--dir").empty()) {
        PrintError(std::string(command) + " --all needs --port P and --dir D, and nothing else (see ktvctl --help)");
        return false;
    }
    if (!LanguageOption(p) || !TimeScaleOption(p, &out->timeScale)) return false;
    out->port = p.options.at("--port");
    if (!PortNameOk(out->port)) return false;
    out->dir = p.options.at("--dir");
    out->verify = p.Has("--verify");
    out->foreign = p.Has("--force-foreign");
    if (p.Has("--ids") && !ParseIds(p.options.at("--ids"), &out->ids)) {
        PrintError("--ids needs device IDs from 1 to 250 separated by commas (3,7,12) or as ranges (1..8), not '" +
                   Shown(p.options.at("--ids")) + "'");
        return false;
    }
    return true;
}

void PrintSummaryLine(int id, const std::string& status, const std::string& detail) {
    CDeviceSession::BreakProgressLine();
    ConsolePrintf(stdout, "%5d  %-6s  %s\n", id, status.c_str(), detail.c_str());
    ConsoleFlush();
}

// The manifest's texts are input: shown escaped.
std::string KeptText(const ManifestEntry& e) {
    return T("kept the backup of ", "保留 ") + Shown(e.time) + T("", " 的备份");
}

// Messages of a run over several processors name the one they concern.
class CSubject {
public:
    explicit CSubject(int id) { SetMessageSubject(T("processor ", "设备 ") + std::to_string(id)); }
    ~CSubject() { SetMessageSubject(""); }
};

// Writes the manifest through a new file beside it that is synced and then renamed over it;
// a link at the manifest's name is refused, never followed or replaced.
bool WriteManifest(const fs::path& dir, const Manifest& manifest) {
    const std::string path = Utf8FromPath(dir / MANIFEST_NAME), text = ManifestText(manifest);
    std::string temp, reason;
    if (!MakeUniqueFolder(Utf8FromPath(dir), ".manifest-", &temp, &reason)) {
        PrintError(reason);
        return false;
    }
    const std::string file = Utf8FromPath(PathFromUtf8(temp) / MANIFEST_NAME);
    const bool ok =
        WriteNewFileSynced(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &reason) &&
        RenameOverNoLink(file, path, &reason) && SyncFolder(Utf8FromPath(dir), &reason);
    std::error_code ec;
    fs::remove_all(PathFromUtf8(temp), ec);
    if (!ok) PrintError(reason + T(" (the manifest was not written)", "（清单未写入）"));
    return ok;
}

// What D's manifest holds now (nothing when there is none). False after telling why it cannot be
// read; `then` says what that stopped.
bool LoadManifest(const fs::path& dir, Manifest* manifest, const std::string& then) {
    const std::string path = Utf8FromPath(dir / MANIFEST_NAME);
    *manifest = Manifest{};
    if (PathKindOf(path) == PathKind::Missing) return true;
    std::string error;
    if (ReadManifest(path, manifest, &error)) return true;
    PrintError(error + then);
    return false;
}

// Takes the venue folder's lock, waiting a bounded time for another run's hold. A run that only
// reads D (restore) goes on without the lock where no file can be made in D, as on read-only
// media. Anything but Exit::Ok has been told.
Exit LockVenue(CVenueLock& lock, const VenueArgs& v, const char* command, bool readOnly = false) {
    long holder = 0;
    std::string holderCommand, reason;
    const int waitMs = static_cast<int>(VENUE_LOCK_WAIT_MS * v.timeScale);
    switch (lock.Take(waitMs, command, &holder, &holderCommand, &reason, TellWaiting)) {
    case LockTake::Taken: return Exit::Ok;
    case LockTake::Stopped: return Exit::Link; // main turns it into 128 + the signal
    case LockTake::Unwritable:
        if (readOnly) return Exit::Ok;
        [[fallthrough]];
    case LockTake::Refused: PrintError(reason); return Exit::BadFile;
    case LockTake::Held: break;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", waitMs / 1000.0);
    const std::string who = holder != 0
                                ? T("process ", "进程 ") + std::to_string(holder) +
                                      (holderCommand.empty() ? "" : " (" + Shown(holderCommand) + ")")
                                : T("a process that wrote no ID into ", "某个未写入进程号的进程，见 ") + lock.Path();
    PrintError(v.dir + T(" is held by ", " 被 ") + who + T(" after a wait of ", " 占用，已等待 ") + seconds +
               T(" s; try again once it has finished (a lock whose process has ended is taken over by itself)",
                 " 秒；请在它结束后重试（进程已结束的锁会被自动接管）"));
    return Exit::Held;
}

// A processor's fresh backup in a folder of its own beside D/<id>/, every file on the disk and
// read back, with the entry that names it.
struct Fresh {
    ManifestEntry entry;
    std::string work;
};

// Reads a file of the fresh backup back from the disk: exactly its kind's size, and the
// checksum of the bytes there.
bool ReadBack(const std::string& path, const std::string& kind, std::uintmax_t exact, ManifestFile* file) {
    std::vector<std::uint8_t> bytes;
    std::uintmax_t size = 0;
    std::string reason;
    if (ReadFileHead(path, exact + 1, Follow::NoLinks, &bytes, &size, &reason) != FileRead::Ok) {
        PrintError(reason);
        return false;
    }
    if (size != exact || bytes.size() != exact) {
        PrintError(path + ": " + std::to_string(size) + " bytes on the disk, " + std::to_string(exact) +
                   " were written");
        return false;
    }
    *file = {Utf8FromPath(PathFromUtf8(path).filename()), kind, size, Sha256Hex(bytes)};
    return true;
}

// Backs up one processor into a new folder beside D/<id>/ through the work of the single-processor
// commands. *rc tells how it went, *reached whether the port opened and *answered whether the
// processor answered; on failure nothing of it is left.
std::optional<Fresh> BackupOne(RunHistory& history, const VenueArgs& v, int id, Exit* rc, bool* reached,
                               bool* answered) {
    std::string work, reason;
    if (!MakeUniqueFolder(v.dir, "." + std::to_string(id) + ".partial-", &work, &reason)) {
        PrintError(reason);
        *rc = Exit::BadFile;
        return std::nullopt;
    }
    auto file = [&](const char* name) { return Utf8FromPath(PathFromUtf8(work) / name); };
    const DeviceTarget device{v.port, id, v.timeScale};

    // Each run reads its processor into an image of its own: nothing of the previous processor
    // can end up in this one's files. One bar for the processor over both sessions: the reads at
    // each connect (the second gives the live program), the stored programs and the effects.
    CDeviceSession::BeginProcessorBar(id, 4);
    *rc = SaveStoredSets(history, device, file(VENUE_FILES[0].name), file(VENUE_FILES[1].name)).exit;
    // Only a session reports a link fault, and its connect says whether the port opened.
    *reached = *rc != Exit::Link || history.portOpened;
    *answered = *rc == Exit::Ok || (*rc == Exit::Link && history.answered);
    if (*rc == Exit::Ok) *rc = SaveLiveProgram(history, device, file(VENUE_FILES[2].name)).exit;
    CDeviceSession::EndProcessorBar();
    Fresh fresh;
    fresh.work = work;
    ManifestEntry& e = fresh.entry;
    e.id = id;
    e.backedUp = true;
    e.time = UtcNow();
    e.lastRun = "backed up";
    e.port = v.port;
    // The device information text as the last connection read it: two lines of 20 characters.
    const std::uint8_t* lastInfo = history.deviceInfo.data();
    e.deviceInfo = {GetTextField(lastInfo, 20), GetTextField(lastInfo + 20, 20)};
    const std::string info = e.deviceInfo[0] + "\n" + e.deviceInfo[1] + "\n";
    if (*rc == Exit::Ok &&
        !WriteNewFileSynced(file(INFO_NAME), {reinterpret_cast<const std::uint8_t*>(info.data()), info.size()},
                            &reason)) {
        PrintError(reason);
        *rc = Exit::BadFile;
    }
    for (const VenueFile& f : VENUE_FILES) {
        if (*rc != Exit::Ok) break;
        e.files.emplace_back();
        if (!ReadBack(file(f.name), PresetKindName(f.kind), PresetFileSize(f.kind), &e.files.back()))
            *rc = Exit::BadFile;
    }
    if (*rc == Exit::Ok) {
        e.files.emplace_back();
        if (!ReadBack(file(INFO_NAME), INFO_KIND, info.size(), &e.files.back())) *rc = Exit::BadFile;
    }
    // The folder the user keeps gets the permissions of any new folder, not those of the work folder.
    if (*rc == Exit::Ok && (!GiveNewFolderPermissions(work, &reason) || !SyncFolder(work, &reason))) {
        PrintError(reason);
        *rc = Exit::BadFile;
    }
    if (*rc == Exit::Ok) return fresh;
    std::error_code ec;
    fs::remove_all(PathFromUtf8(work), ec);
    return std::nullopt;
}

// Under the folder's lock: swaps the fresh backup in for D/<id>/ and merges its entry into the
// manifest as it is on the disk now (another run may have changed it). *manifest is what the
// manifest holds afterwards. On failure D/<id>/ and the manifest are as they were.
Exit CommitFresh(CVenueLock& lock, const VenueArgs& v, const std::string& created, Fresh& fresh, Manifest* manifest) {
    const fs::path dir = PathFromUtf8(v.dir);
    const std::string target = Utf8FromPath(dir / std::to_string(fresh.entry.id));
    std::error_code ec;
    Exit rc = LockVenue(lock, v, "backup --all");
    Manifest m;
    std::string old, reason;
    if (rc == Exit::Ok && !LoadManifest(dir, &m, T("; this processor's backup was not kept", "；此设备的备份未保留")))
        rc = Exit::BadFile;
    if (rc == Exit::Ok && (!SwapInFolder(fresh.work, target, &old, &reason) || !SyncFolder(v.dir, &reason))) {
        PrintError(reason);
        rc = Exit::BadFile;
    }
    if (rc == Exit::Ok) {
        // The folder is in place; the manifest names it before anything else happens, and the
        // previous folder goes only then.
        m.created = created;
        m.port = v.port;
        m.Put(fresh.entry);
        if (!WriteManifest(dir, m)) {
            std::string ignored, back;
            if (!old.empty()) SwapInFolder(old, target, &back, &ignored);
            else fs::remove_all(PathFromUtf8(target), ec);
            if (!back.empty()) fs::remove_all(PathFromUtf8(back), ec);
            old.clear();
            rc = Exit::BadFile;
        }
    }
    lock.Release();
    if (!old.empty()) fs::remove_all(PathFromUtf8(old), ec);
    fs::remove_all(PathFromUtf8(fresh.work), ec); // still there when it was not swapped in
    if (rc == Exit::Ok) *manifest = std::move(m);
    return rc;
}

Exit VenueBackup(const CommandArgs& args) {
    VenueArgs v;
    if (!ParseVenueArgs(args, true, &v)) return Exit::Usage;
    std::error_code ec;
    const fs::path dir = PathFromUtf8(v.dir);
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        PrintError(v.dir + ": not a folder, and none can be made there");
        return Exit::BadFile;
    }
    CStopSignals::Install();
    ReportFileSizeLimitAsError();
    const std::string manifestPath = Utf8FromPath(dir / MANIFEST_NAME);
    const std::string created = UtcNow();
    CVenueLock lock(v.dir);
    // What D holds already is kept for every processor this run does not back up; a manifest that
    // cannot be read is never overwritten, and stops the run before the bus is asked.
    Manifest manifest;
    if (Exit rc = LockVenue(lock, v, "backup --all"); rc != Exit::Ok) return rc;
    const bool readable = LoadManifest(
        dir, &manifest,
        T("; nothing was backed up (move it away to start afresh)", "；没有备份任何设备（移走该文件后可重新开始）"));
    lock.Release();
    if (!readable) return Exit::BadFile;
    const Manifest previous = manifest; // what this run judges absence against
    RunHistory history;

    const bool searched = v.ids.empty();
    std::vector<int> ids = v.ids;
    if (searched) {
        FoundIds found = SearchBus(history, v.port);
        if (found.exit != Exit::Ok) return found.exit;
        ids = std::move(found.ids);
    }
    if (Stopped()) return Exit::Link;
    auto printFound = [&](std::size_t n) {
        if (g_bChinese) ConsolePrintf(stdout, "在 %s 上找到 %zu 台设备\n", Shown(v.port).c_str(), n);
        else ConsolePrintf(stdout, "found %zu processor%s on %s\n", n, n == 1 ? "" : "s", Shown(v.port).c_str());
        ConsoleFlush();
    };
    // Named by --ids, a processor counts as found once it has answered.
    if (searched) printFound(ids.size());

    CBarBreakingNotifier notifier;
    std::vector<std::pair<int, std::string>> failures; // ID and why, of this run
    std::vector<int> unreached;                        // IDs not tried: the port could not be opened
    Exit firstFailure = Exit::Ok;
    int backedUp = 0;
    std::size_t answered = 0;
    for (std::size_t i = 0; i < ids.size() && !Stopped(); ++i) {
        const int id = ids[i];
        Exit rc = Exit::Ok;
        bool reached = true, spoke = false;
        std::optional<Fresh> fresh;
        {
            const CSubject subject(id);
            fresh = BackupOne(history, v, id, &rc, &reached, &spoke);
            if (fresh) rc = CommitFresh(lock, v, created, *fresh, &manifest);
        }
        answered += spoke ? 1 : 0;
        if (!reached && !Stopped()) {
            // The port itself cannot be opened (a server that is not reached, an adapter gone):
            // every other processor would fail the same way, each after its own wait.
            unreached.assign(ids.begin() + static_cast<std::ptrdiff_t>(i), ids.end());
            PrintError(T("could not reach ", "无法连接 ") + Shown(v.port) +
                       (i == 0 ? T("; no processor was tried", "；没有尝试任何设备")
                               : T("; processors from ", "；从设备 ") + std::to_string(id) +
                                     T(" on were not tried", " 起均未尝试")));
            firstFailure = Exit::Link;
            break;
        }
        if (rc == Exit::Ok) {
            ++backedUp;
            PrintSummaryLine(
                id, "ok",
                "\"" + PrintableName(reinterpret_cast<const std::uint8_t*>(fresh->entry.deviceInfo[0].c_str()), 64) +
                    "\"");
            continue;
        }
        if (Stopped()) break;
        if (firstFailure == Exit::Ok) firstFailure = rc;
        failures.emplace_back(id, Why(rc));
        const ManifestEntry* kept = manifest.Find(id);
        PrintSummaryLine(id, T("failed", "失败"),
                         Why(rc) + (kept && kept->backedUp ? T("; ", "；") + KeptText(*kept) : std::string()));
    }
    if (Stopped()) {
        CDeviceSession::BreakProgressLine();
        PrintError(T("stopped: ", "已停止：") + manifestPath +
                   T(" names the processors backed up before the stop, and the previous backup of every other one",
                     " 列出停止前已备份的设备，其余设备保留先前的备份"));
        return Exit::Link; // main turns it into 128 + the signal
    }
    if (!searched && unreached.empty()) printFound(answered);

    // The last word on this run's processors, merged under the lock into the manifest as it is now.
    if (Exit rc = LockVenue(lock, v, "backup --all"); rc != Exit::Ok) return rc;
    if (!LoadManifest(dir, &manifest, T("; the manifest was not updated", "；清单未更新"))) return Exit::BadFile;
    // Every processor of the manifest this run began with that it did not ask keeps its entry and
    // files; one that another run (another bus) has backed up meanwhile is that run's to report.
    int absent = 0;
    for (ManifestEntry& e : manifest.processors) {
        const ManifestEntry* before = previous.Find(e.id);
        if (std::find(ids.begin(), ids.end(), e.id) != ids.end() || !before || before->time != e.time ||
            before->backedUp != e.backedUp || before->lastRun != e.lastRun)
            continue;
        e.lastRun = "absent";
        ++absent;
        if (e.backedUp) PrintSummaryLine(e.id, T("absent", "不在线"), KeptText(e));
        else PrintSummaryLine(e.id, T("absent", "不在线"), T("never backed up", "从未备份"));
    }
    for (const auto& [id, why] : failures) {
        ManifestEntry* e = manifest.Find(id);
        if (!e) {
            ManifestEntry failed;
            failed.id = id;
            failed.lastRun = "failed";
            failed.reason = why;
            failed.port = v.port;
            manifest.Put(failed);
            continue;
        }
        e->lastRun = "failed";
        e->reason = why;
    }
    for (int id : unreached)
        if (ManifestEntry* e = manifest.Find(id)) e->lastRun = "not reached";
    manifest.created = created;
    manifest.port = v.port;
    const bool written = WriteManifest(dir, manifest);
    lock.Release();
    if (!written) return Exit::BadFile;
    ConsolePrintf(stdout, "%d%s%zu%s%s", backedUp, T(" of ", " / ").c_str(), ids.size(),
                  T(" backed up into ", " 台已备份到 ").c_str(), Shown(v.dir).c_str());
    if (absent > 0)
        ConsolePrintf(stdout, T("; %d absent, their previous backup kept", "；%d 台不在线，保留其先前的备份").c_str(),
                      absent);
    ConsolePrintf(stdout, "\n");
    if (firstFailure != Exit::Ok) return firstFailure;
    return absent > 0 ? Exit::Link : Exit::Ok;
}

// One processor's validated files, ready to be sent.
struct Checked {
    int id = 0;
    bool hasBackup = false;
    RestoreSet files; // copies of the checked bytes in this run's own folder
};

// Checks one listed file in D/<id>/: a regular file (no link), the size the manifest and its
// kind say, the manifest's checksum and, unless allowed, only values the editor produces.
bool CheckVenueFile(const fs::path& folder, const ManifestFile& f, bool foreign, std::vector<std::uint8_t>* bytes,
                    std::string* why) {
    const fs::path path = folder / PathFromUtf8(f.name);
    const std::string shown = Utf8FromPath(path);
    std::uintmax_t size = 0;
    if (ReadFileHead(shown, static_cast<std::size_t>(f.bytes) + 1, Follow::NoLinks, bytes, &size, why) != FileRead::Ok)
        return false;
    if (size != f.bytes) {
        *why = shown + ": " + std::to_string(size) + " bytes, the manifest lists " + std::to_string(f.bytes);
        return false;
    }
    if (Sha256Hex(*bytes) != f.sha256) {
        *why = shown + ": changed since the backup (its checksum is not the manifest's)";
        return false;
    }
    for (const VenueFile& known : VENUE_FILES) {
        if (f.name != known.name || foreign) continue;
        const std::vector<std::string> odd = PresetForeignValues(known.kind, *bytes);
        if (!odd.empty()) {
            *why = shown + ": holds a value the editor cannot produce, " + odd.front() +
                   " (--force-foreign sends it as it is)";
            return false;
        }
    }
    return true;
}

Exit VenueRestore(const CommandArgs& args) {
    VenueArgs v;
    if (!ParseVenueArgs(args, false, &v)) return Exit::Usage;
    CStopSignals::Install();
    const fs::path dir = PathFromUtf8(v.dir);
    const std::string manifestPath = Utf8FromPath(dir / MANIFEST_NAME);
    Manifest manifest;
    std::string error;
    // The check and the copies are made under the folder's lock: a backup running into the same
    // folder cannot swap a processor's files between the manifest's reading and theirs.
    CVenueLock lock(v.dir);
    if (PathKindOf(v.dir) == PathKind::Folder || PathKindOf(v.dir) == PathKind::Link)
        if (Exit rc = LockVenue(lock, v, "restore --all", true); rc != Exit::Ok) return rc;
    if (PathKindOf(manifestPath) == PathKind::Missing) {
        PrintError(manifestPath + ": no such file (backup --all writes it)");
        return Exit::BadFile;
    }
    if (!ReadManifest(manifestPath, &manifest, &error)) {
        PrintError(error + T("; nothing was sent", "；没有发送任何数据"));
        return Exit::BadFile;
    }
    // Everything is checked, and copied to a folder of this run's own, before the port opens: a
    // fault anywhere sends nothing to any processor, and what is sent is what was checked.
    CScratchFolder scratch;
    if (!scratch.Ok()) {
        PrintError("restore: no temporary folder for the checked files");
        return Exit::BadFile;
    }
    std::vector<Checked> checked;
    for (std::size_t i = 0; i < manifest.processors.size(); ++i) {
        const ManifestEntry& e = manifest.processors[i];
        Checked c{e.id, e.backedUp, {}};
        if (!e.backedUp) {
            checked.push_back(c);
            continue;
        }
        const fs::path folder = dir / std::to_string(e.id);
        const std::string folderText = Utf8FromPath(folder);
        const std::string at = manifestPath + ": /processors/" + std::to_string(i);
        if (PathKindOf(folderText) != PathKind::Folder) {
            PrintError(
                at + ": " + folderText + " is " +
                (PathKindOf(folderText) == PathKind::Link ? "a symbolic link, which is not followed" : "not a folder") +
                T("; nothing was sent", "；没有发送任何数据"));
            return Exit::BadFile;
        }
        for (std::size_t k = 0; k < e.files.size(); ++k) {
            const ManifestFile& f = e.files[k];
            std::vector<std::uint8_t> bytes;
            std::string why;
            if (!CheckVenueFile(folder, f, v.foreign, &bytes, &why)) {
                PrintError(at + "/files/" + std::to_string(k) + ": " + why +
                           T("; nothing was sent", "；没有发送任何数据"));
                return Exit::BadFile;
            }
            for (const VenueFile& known : VENUE_FILES) {
                if (f.name != known.name) continue;
                const std::string copy = scratch.File((std::to_string(e.id) + "-" + f.name).c_str());
                if (!WriteNewFileSynced(copy, bytes, &why)) {
                    PrintError(why);
                    return Exit::BadFile;
                }
                (known.kind == PresetKind::AllPrograms  ? c.files.programs
                 : known.kind == PresetKind::AllEffects ? c.files.effects
                                                        : c.files.live) = copy;
                // Messages name the file the user knows, not the copy.
                c.files.shownAs.emplace_back(copy, Utf8FromPath(folder / PathFromUtf8(f.name)));
            }
        }
        checked.push_back(c);
    }

    lock.Release();

    CBarBreakingNotifier notifier;
    RunHistory history;
    Exit firstFailure = Exit::Ok;
    bool missing = false;
    int restored = 0, listed = 0, tried = 0;
    for (std::size_t i = 0; i < checked.size() && !Stopped(); ++i) {
        const Checked& c = checked[i];
        ++listed;
        if (!c.hasBackup) {
            // Reported, and no reason to leave the others as they are.
            PrintSummaryLine(c.id, T("none", "无备份"),
                             T("never backed up into this folder; not restored", "从未备份到此文件夹，未恢复"));
            missing = true;
            continue;
        }
        const DeviceTarget device{v.port, c.id, v.timeScale};
        Exit rc = Exit::Ok;
        {
            const CSubject subject(c.id);
            // A send is four transfers (the reads at connect, the stored programs, the effects, the
            // live program with its effect); a check reads all of it back in as many.
            CDeviceSession::BeginProcessorBar(c.id, v.verify ? 8 : 4);
            // Checked above, foreign values included.
            rc = SendRestoreSet(history, device, c.files, true);
            if (rc == Exit::Link && !history.portOpened && !Stopped()) {
                CDeviceSession::EndProcessorBar();
                PrintError(T("could not reach ", "无法连接 ") + Shown(v.port) +
                           (tried == 0 ? T("; no processor was tried", "；没有尝试任何设备")
                                       : T("; processors from ", "；从设备 ") + std::to_string(c.id) +
                                             T(" on were not tried", " 起均未尝试")));
                firstFailure = Exit::Link;
                break;
            }
            ++tried;
            if (rc == Exit::Ok && v.verify) rc = VerifyRestore(history, device, c.files);
            CDeviceSession::EndProcessorBar();
        }
        if (Stopped()) break;
        PrintSummaryLine(c.id, rc == Exit::Ok ? "ok" : T("failed", "失败"),
                         rc == Exit::Ok
                             ? (v.verify ? T("restored and verified", "已恢复并核对") : T("restored", "已恢复"))
                             : Why(rc));
        if (rc != Exit::Ok && firstFailure == Exit::Ok) firstFailure = rc;
        restored += rc == Exit::Ok ? 1 : 0;
    }
    if (Stopped()) {
        CDeviceSession::BreakProgressLine();
        return Exit::Link;
    }
    ConsolePrintf(stdout, "%d%s%d%s%s\n", restored, T(" of ", " / ").c_str(), listed,
                  T(" restored from ", " 台已从 ").c_str(), (Shown(v.dir) + T("", " 恢复")).c_str());
    if (firstFailure != Exit::Ok) return firstFailure;
    return missing ? Exit::NoBackup : Exit::Ok;
}

} // namespace

Exit RunBackupCommand(const CommandArgs& args) {
    CommandArgs rest = args;
    if (TakeSwitch(rest, "--all")) return VenueBackup(rest);
    return RunBackup(args);
}

Exit RunRestoreCommand(const CommandArgs& args) {
    CommandArgs rest = args;
    const bool verify = TakeSwitch(rest, "--verify");
    if (TakeSwitch(rest, "--all")) return VenueRestore(verify ? (rest.push_back("--verify"), rest) : rest);
    RunHistory history;
    SentRestore sent;
    if (Exit rc = RunRestore(rest, history, &sent); rc != Exit::Ok || !verify) return rc;
    const Exit rc = VerifyRestore(history, sent.target, sent.files);
    if (rc == Exit::Ok) ConsolePrintf(stdout, "verified: the processor holds what was sent\n");
    return rc;
}

#endif // KTV_WITH_QT
