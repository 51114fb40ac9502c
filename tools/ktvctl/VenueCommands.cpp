// ktvctl backup and restore as the user calls them: the single-processor commands of
// DeviceCommands.cpp, plus the read-back check of a restore (--verify) and the whole venue (--all).
// Everything here calls the work of those commands (the result-returning functions of
// DeviceCommands.h) per processor rather than repeating their transfers.
#include "DeviceCommands.h"

#if KTV_WITH_QT

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QDateTime>

#include "DeviceSession.h"
#include "DiffOutput.h"
#include "Options.h"
#include "PresetInput.h"
#include "VenueManifest.h"
#include "core/link/IdSearch.h"
#include "core/model/NameField.h"
#include "core/model/Notifier.h"
#include "core/model/Scales.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/SafeFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int NAME_CHARS = 15; // a name travels without its closing byte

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

bool ReadPreset(const std::string& path, PresetKind kind, std::vector<std::uint8_t>* bytes) {
    PresetInput input;
    if (OpenPresetInput(path, &input) != Exit::Ok || input.kind != kind) return false;
    *bytes = std::move(input.bytes);
    return true;
}

// The parts of stored programs a restore does not send (the effect of programs 1..9 and the
// effect names) are taken from what was sent, so that only what travelled is compared.
void KeepUnsentProgramParts(PresetKind kind, const std::vector<std::uint8_t>& sent, std::vector<std::uint8_t>& back) {
    if (kind == PresetKind::AllPrograms) {
        for (std::size_t p = 0; p < STORED_PROGRAM_COUNT; ++p) {
            const auto* s = reinterpret_cast<const ProgramRecord*>(sent.data() + p * PROGRAM_RECORD_SIZE);
            auto* b = reinterpret_cast<ProgramRecord*>(back.data() + p * PROGRAM_RECORD_SIZE);
            b->name[NAME_CHARS] = s->name[NAME_CHARS];
            std::memcpy(b->effectName, s->effectName, sizeof b->effectName);
            if (p + 1 < STORED_PROGRAM_COUNT) std::memcpy(b->effect, s->effect, sizeof b->effect);
        }
    } else if (kind == PresetKind::AllEffects) {
        for (std::size_t e = 0; e < LOADED_EFFECT_COUNT; ++e)
            back[e * EFFECT_RECORD_SIZE + NAME_CHARS] = sent[e * EFFECT_RECORD_SIZE + NAME_CHARS];
    } else {
        // The live program goes with its effect (see SendRestoreSet), its volumes held to the
        // processor's ceilings (as the last run read them); its name is not sent.
        auto* s = reinterpret_cast<ProgramRecord*>(const_cast<std::uint8_t*>(sent.data()));
        auto* b = reinterpret_cast<ProgramRecord*>(back.data());
        std::memcpy(b->name, s->name, sizeof b->name);
        ClampProgramVolumes(*s, DeviceRun::Last().system);
    }
}

} // namespace

// Reads back what a restore wrote and compares it value by value with the files.
Exit VerifyRestore(const DeviceTarget& target, const RestoreSet& files) {
    CScratchFolder scratch;
    if (!scratch.Ok()) {
        PrintError("verify: no temporary folder for the read-back");
        return Exit::BadFile;
    }
    const std::string programsBack = scratch.File("back.ALLDataFile"), effectsBack = scratch.File("back.ALLEffFile"),
                      liveBack = scratch.File("back.DataFile");
    if (files.programs || files.effects) {
        const SavedFiles back =
            SaveStoredSets(target, files.programs ? std::optional<std::string>(programsBack) : std::nullopt,
                           files.effects ? std::optional<std::string>(effectsBack) : std::nullopt);
        if (back.exit != Exit::Ok) return back.exit;
    }
    if (files.live)
        if (Exit rc = SaveLiveProgram(target, liveBack).exit; rc != Exit::Ok) return rc;
    const struct {
        const std::optional<std::string>& sent;
        const std::string& back;
        PresetKind kind;
    } checks[] = {{files.programs, programsBack, PresetKind::AllPrograms},
                  {files.effects, effectsBack, PresetKind::AllEffects},
                  {files.live, liveBack, PresetKind::Program}};
    std::vector<RecordDiff> all;
    for (const auto& c : checks) {
        if (!c.sent) continue;
        std::vector<std::uint8_t> sent, back;
        if (!ReadPreset(*c.sent, c.kind, &sent) || !ReadPreset(c.back, c.kind, &back)) return Exit::BadFile;
        if (c.kind == PresetKind::AllEffects) {
            // Effects 11..20 are what an editor sends.
            sent.resize(ALL_EFFECTS_LOAD_SIZE);
            back.resize(ALL_EFFECTS_LOAD_SIZE);
        }
        KeepUnsentProgramParts(c.kind, sent, back);
        for (RecordDiff& d : DiffPresetBytes(c.kind, sent, back)) {
            if (d.record.empty()) d.record = "live";
            if (!d.diff.Empty()) all.push_back(std::move(d));
        }
    }
    if (all.empty()) return Exit::Ok;
    PrintError("verify: the processor holds other values than were sent:");
    const int count = PrintDifferences(stderr, all, false, "sent", "read back");
    PrintError("verify: " + std::to_string(count) + (count == 1 ? " value differs" : " values differ"));
    return Exit::Mismatch;
}

namespace {

constexpr int STEPS_PER_PROCESSOR = 2; // backup of the stored programs and effects, then the live program

std::string T(const char* en, const char* zh) { return g_bChinese ? zh : en; }

// The core's messages get a line of their own below the run's bar.
class CBarBreakingNotifier : public CNotifier {
public:
    CBarBreakingNotifier() : m_pNext(GetNotifier()) { SetNotifier(this); }
    ~CBarBreakingNotifier() override {
        SetNotifier(m_pNext);
        CDeviceSession::SetProgressSpan(0, 0, 0);
    }
    void ShowMessage(const std::string& text) override {
        CDeviceSession::BreakProgressLine();
        m_pNext->ShowMessage(text);
    }

private:
    CNotifier* m_pNext;
};

std::string Sha256(const std::vector<std::uint8_t>& bytes) {
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string UtcNow() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(); }

std::string Why(Exit rc) {
    switch (rc) {
    case Exit::Link: return T("did not answer, or stopped answering", "没有应答，或中途停止应答");
    case Exit::BadFile: return T("a file could not be read or written", "文件无法读取或写入");
    case Exit::Mismatch: return T("holds other values than were sent", "设备中的数值与发送的不同");
    default: return T("failed (exit status ", "失败（退出状态 ") + std::to_string(ExitStatus(rc)) + T(")", "）");
    }
}

bool Stopped() { return CStopSignals::Caught() != 0; }

struct VenueArgs {
    std::string port, dir, lang;
    std::vector<int> ids; // backup --ids: these processors, without a search
    bool verify = false, foreign = false;
};

// A comma-separated list of device IDs.
bool ParseIds(const std::string& text, std::vector<int>* ids) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        int id = 0;
        if (!ParseNumber(text.substr(start, comma - start), 1, DEVICE_ID_COUNT, &id)) return false;
        if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
        start = comma + 1;
    }
    std::sort(ids->begin(), ids->end());
    return !ids->empty();
}

// --port P --dir D [--lang zh|en] [--ids LIST] (backup) [--verify] [--force-foreign] (restore).
bool ParseVenueArgs(const CommandArgs& args, bool backup, VenueArgs* out) {
    const char* command = backup ? "backup" : "restore";
    std::vector<OptionSpec> accepted = {
        {"--port", "P (a device path, a port name, or sim)"}, {"--dir", "D"}, {"--lang", "zh|en"}};
    if (backup) accepted.push_back({"--ids", "LIST (device IDs such as 3,7,12)"});
    else accepted.insert(accepted.end(), {{"--verify", nullptr}, {"--force-foreign", nullptr}});
    ParsedArgs p;
    if (!ParseArgs(args, accepted, &p)) return false;
    if (!p.positional.empty() || !p.Has("--port") || !p.Has("--dir") || p.options.at("--dir").empty()) {
        PrintError(std::string(command) + " --all needs --port P and --dir D, and nothing else (see ktvctl --help)");
        return false;
    }
    if (!ChoiceOption(p, "--lang", {"zh", "en"}, &out->lang)) return false;
    g_bChinese = out->lang == "zh";
    out->port = p.options.at("--port");
    out->dir = p.options.at("--dir");
    out->verify = p.Has("--verify");
    out->foreign = p.Has("--force-foreign");
    if (p.Has("--ids") && !ParseIds(p.options.at("--ids"), &out->ids)) {
        PrintError("--ids needs device IDs from 1 to 250 separated by commas, not '" + p.options.at("--ids") + "'");
        return false;
    }
    return true;
}

void PrintSummaryLine(int id, const std::string& status, const std::string& detail) {
    CDeviceSession::BreakProgressLine();
    std::printf("%5d  %-6s  %s\n", id, status.c_str(), detail.c_str());
    std::fflush(stdout);
}

std::string KeptText(const ManifestEntry& e) { return T("kept the backup of ", "保留 ") + e.time + T("", " 的备份"); }

// Writes the manifest through a new file beside it that is synced and then renamed over it;
// a link at the manifest's name is refused, never followed or replaced.
bool WriteManifest(const fs::path& dir, const Manifest& manifest) {
    const std::string path = (dir / MANIFEST_NAME).string(), text = ManifestText(manifest);
    std::string temp, reason;
    if (!MakeUniqueFolder(dir.string(), ".manifest-", &temp, &reason)) {
        PrintError(reason);
        return false;
    }
    const std::string file = (fs::path(temp) / MANIFEST_NAME).string();
    const bool ok =
        WriteNewFileSynced(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &reason) &&
        RenameOverNoLink(file, path, &reason) && SyncFolder(dir.string(), &reason);
    std::error_code ec;
    fs::remove_all(temp, ec);
    if (!ok) PrintError(reason + T(" (the manifest was not written)", "（清单未写入）"));
    return ok;
}

// What a finished backup of one processor leaves: its entry, and the previous folder (moved
// aside) to remove once the manifest names the new one.
struct Fresh {
    ManifestEntry entry;
    std::string oldFolder;
};

// Reads a file of the fresh backup back from the disk: exactly its kind's size, and the
// checksum of the bytes there.
bool ReadBack(const fs::path& path, const std::string& kind, std::uintmax_t exact, ManifestFile* file) {
    std::vector<std::uint8_t> bytes;
    std::uintmax_t size = 0;
    std::string reason;
    if (ReadFileHead(path.string(), exact + 1, Follow::NoLinks, &bytes, &size, &reason) != FileRead::Ok) {
        PrintError(reason);
        return false;
    }
    if (size != exact || bytes.size() != exact) {
        PrintError(path.string() + ": " + std::to_string(size) + " bytes on the disk, " + std::to_string(exact) +
                   " were written");
        return false;
    }
    *file = {path.filename().string(), kind, size, Sha256(bytes)};
    return true;
}

// Backs up one processor into a new folder beside D/<id>/ through the work of the single-processor
// commands and swaps it in once every file is on the disk and read back. *rc tells how it went; on
// any failure D/<id>/ is as it was.
std::optional<Fresh> BackupOne(const VenueArgs& v, int id, int step, int totalSteps, Exit* rc) {
    const fs::path dir(v.dir), target = dir / std::to_string(id);
    std::string work, reason;
    if (!MakeUniqueFolder(v.dir, "." + std::to_string(id) + ".partial-", &work, &reason)) {
        PrintError(reason);
        *rc = Exit::BadFile;
        return std::nullopt;
    }
    auto file = [&](const char* name) { return (fs::path(work) / name).string(); };
    const DeviceTarget device{v.port, id};

    // Each run reads its processor into an image of its own: nothing of the previous processor
    // can end up in this one's files.
    CDeviceSession::SetProgressSpan(step, 1, totalSteps);
    *rc = SaveStoredSets(device, file(VENUE_FILES[0].name), file(VENUE_FILES[1].name)).exit;
    if (*rc == Exit::Ok) {
        CDeviceSession::SetProgressSpan(step + 1, 1, totalSteps);
        *rc = SaveLiveProgram(device, file(VENUE_FILES[2].name)).exit;
    }
    Fresh fresh;
    ManifestEntry& e = fresh.entry;
    e.id = id;
    e.backedUp = true;
    e.time = UtcNow();
    e.lastRun = "backed up";
    // The device information text as the last connection read it: two lines of 20 characters.
    const std::uint8_t* lastInfo = DeviceRun::Last().deviceInfo.data();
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
    if (*rc == Exit::Ok &&
        (!SyncFolder(work, &reason) || !SwapInFolder(work, target.string(), &fresh.oldFolder, &reason) ||
         !SyncFolder(v.dir, &reason))) {
        PrintError(reason);
        *rc = Exit::BadFile;
    }
    if (*rc == Exit::Ok) return fresh;
    std::error_code ec;
    fs::remove_all(work, ec);
    return std::nullopt;
}

Exit VenueBackup(const CommandArgs& args) {
    VenueArgs v;
    if (!ParseVenueArgs(args, true, &v)) return Exit::Usage;
    std::error_code ec;
    fs::create_directories(v.dir, ec);
    if (!fs::is_directory(v.dir, ec)) {
        PrintError(v.dir + ": not a folder, and none can be made there");
        return Exit::BadFile;
    }
    CStopSignals::Install();
    ReportFileSizeLimitAsError();
    const fs::path dir(v.dir);
    const std::string manifestPath = (dir / MANIFEST_NAME).string();
    // What D holds already is kept for every processor this run does not back up; a manifest that
    // cannot be read is never overwritten.
    Manifest manifest;
    if (PathKindOf(manifestPath) != PathKind::Missing) {
        std::string error;
        if (!ReadManifest(manifestPath, &manifest, &error)) {
            PrintError(error + T("; nothing was backed up (move it away to start afresh)",
                                 "；没有备份任何设备（移走该文件后可重新开始）"));
            return Exit::BadFile;
        }
    }
    std::vector<int> ids = v.ids;
    if (ids.empty()) {
        FoundIds found = SearchBus(v.port);
        if (found.exit != Exit::Ok) return found.exit;
        ids = std::move(found.ids);
    }
    if (Stopped()) return Exit::Link;
    if (g_bChinese) std::printf("在 %s 上找到 %zu 台设备\n", v.port.c_str(), ids.size());
    else std::printf("found %zu processor%s on %s\n", ids.size(), ids.size() == 1 ? "" : "s", v.port.c_str());
    std::fflush(stdout);

    CBarBreakingNotifier notifier;
    manifest.created = UtcNow();
    manifest.port = v.port;
    std::vector<std::pair<int, std::string>> failures; // ID and why, of this run
    Exit firstFailure = Exit::Ok;
    int backedUp = 0;
    const int total = static_cast<int>(ids.size()) * STEPS_PER_PROCESSOR;
    for (std::size_t i = 0; i < ids.size() && !Stopped(); ++i) {
        Exit rc = Exit::Ok;
        std::optional<Fresh> fresh = BackupOne(v, ids[i], static_cast<int>(i) * STEPS_PER_PROCESSOR, total, &rc);
        if (fresh) {
            // The folder is in place; the manifest names it before anything else happens, and the
            // previous folder goes only then.
            const ManifestEntry* old = manifest.Find(ids[i]);
            const std::optional<ManifestEntry> previous = old ? std::optional<ManifestEntry>(*old) : std::nullopt;
            manifest.Put(fresh->entry);
            if (!WriteManifest(dir, manifest)) {
                std::string ignored, back;
                const std::string target = (dir / std::to_string(ids[i])).string();
                if (!fresh->oldFolder.empty()) SwapInFolder(fresh->oldFolder, target, &back, &ignored);
                else fs::remove_all(target, ec);
                if (!back.empty()) fs::remove_all(back, ec);
                return Exit::BadFile;
            }
            if (!fresh->oldFolder.empty()) fs::remove_all(fresh->oldFolder, ec);
            ++backedUp;
            PrintSummaryLine(
                ids[i], "ok",
                "\"" + PrintableName(reinterpret_cast<const std::uint8_t*>(fresh->entry.deviceInfo[0].c_str()), 64) +
                    "\"");
            continue;
        }
        if (Stopped()) break;
        if (firstFailure == Exit::Ok) firstFailure = rc;
        failures.emplace_back(ids[i], Why(rc));
        const ManifestEntry* kept = manifest.Find(ids[i]);
        PrintSummaryLine(ids[i], T("failed", "失败"),
                         Why(rc) + (kept && kept->backedUp ? T("; ", "；") + KeptText(*kept) : std::string()));
    }
    if (Stopped()) {
        CDeviceSession::BreakProgressLine();
        PrintError(T("stopped: ", "已停止：") + manifestPath +
                   T(" names the processors backed up before the stop, and the previous backup of every other one",
                     " 列出停止前已备份的设备，其余设备保留先前的备份"));
        return Exit::Link; // main turns it into 128 + the signal
    }
    // Every processor of the previous manifest that was not found keeps its entry and files.
    int absent = 0;
    for (ManifestEntry& e : manifest.processors) {
        if (std::find(ids.begin(), ids.end(), e.id) != ids.end()) continue;
        e.lastRun = "absent";
        ++absent;
        if (e.backedUp) PrintSummaryLine(e.id, T("absent", "不在线"), KeptText(e));
        else PrintSummaryLine(e.id, T("absent", "不在线"), T("never backed up", "从未备份"));
    }
    for (const auto& [id, why] : failures) {
        ManifestEntry* e = manifest.Find(id);
        if (!e) {
            manifest.Put(ManifestEntry{id, false, "", "failed", why, {}, {}});
            continue;
        }
        e->lastRun = "failed";
        e->reason = why;
    }
    if (!WriteManifest(dir, manifest)) return Exit::BadFile;
    std::printf("%d%s%zu%s%s", backedUp, T(" of ", " / ").c_str(), ids.size(),
                T(" backed up into ", " 台已备份到 ").c_str(), v.dir.c_str());
    if (absent > 0)
        std::printf(T("; %d absent, their previous backup kept", "；%d 台不在线，保留其先前的备份").c_str(), absent);
    std::printf("\n");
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
    const fs::path path = folder / f.name;
    std::uintmax_t size = 0;
    if (ReadFileHead(path.string(), static_cast<std::size_t>(f.bytes) + 1, Follow::NoLinks, bytes, &size, why) !=
        FileRead::Ok)
        return false;
    if (size != f.bytes) {
        *why = path.string() + ": " + std::to_string(size) + " bytes, the manifest lists " + std::to_string(f.bytes);
        return false;
    }
    if (Sha256(*bytes) != f.sha256) {
        *why = path.string() + ": changed since the backup (its checksum is not the manifest's)";
        return false;
    }
    for (const VenueFile& known : VENUE_FILES) {
        if (f.name != known.name || foreign) continue;
        const std::vector<std::string> odd = PresetForeignValues(known.kind, *bytes);
        if (!odd.empty()) {
            *why = path.string() + ": holds a value the editor cannot produce, " + odd.front() +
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
    const fs::path dir(v.dir);
    const std::string manifestPath = (dir / MANIFEST_NAME).string();
    Manifest manifest;
    std::string error;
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
        const std::string at = manifestPath + ": /processors/" + std::to_string(i);
        if (PathKindOf(folder.string()) != PathKind::Folder) {
            PrintError(at + ": " + folder.string() + " is " +
                       (PathKindOf(folder.string()) == PathKind::Link ? "a symbolic link, which is not followed"
                                                                      : "not a folder") +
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
            }
        }
        checked.push_back(c);
    }

    CBarBreakingNotifier notifier;
    Exit firstFailure = Exit::Ok;
    int restored = 0, listed = 0;
    const int total = static_cast<int>(checked.size()) * (v.verify ? 2 : 1);
    for (std::size_t i = 0; i < checked.size() && !Stopped(); ++i) {
        const Checked& c = checked[i];
        ++listed;
        if (!c.hasBackup) {
            PrintSummaryLine(c.id, T("failed", "失败"), T("no backup of it in this folder", "此文件夹中没有它的备份"));
            if (firstFailure == Exit::Ok) firstFailure = Exit::BadFile;
            continue;
        }
        const DeviceTarget device{v.port, c.id};
        CDeviceSession::SetProgressSpan(static_cast<int>(i) * (v.verify ? 2 : 1), 1, total);
        // Checked above, foreign values included.
        Exit rc = SendRestoreSet(device, c.files, true);
        if (rc == Exit::Ok && v.verify) {
            CDeviceSession::SetProgressSpan(static_cast<int>(i) * 2 + 1, 1, total);
            rc = VerifyRestore(device, c.files);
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
    std::printf("%d%s%d%s%s\n", restored, T(" of ", " / ").c_str(), listed, T(" restored from ", " 台已从 ").c_str(),
                (v.dir + T("", " 恢复")).c_str());
    return firstFailure;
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
    return RunRestore(rest, verify);
}

#endif // KTV_WITH_QT
