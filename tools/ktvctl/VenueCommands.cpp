// ktvctl backup and restore as the user calls them: the single-processor commands of
// DeviceCommands.cpp, plus the read-back check of a restore (--verify) and the whole venue (--all).
// Everything here runs those commands per processor rather than repeating their transfers.
#include "DeviceCommands.h"

#if KTV_WITH_QT

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QFile>

#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <iterator>

#include "DeviceSession.h"
#include "DiffOutput.h"
#include "Options.h"
#include "PresetInput.h"
#include "link/IdSearch.h"
#include "model/Notifier.h"
#include "model/Scales.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_MISMATCH = 4;
constexpr int NAME_CHARS = 15; // a name travels without its closing byte

// Keeps stdout quiet while a command runs whose file list is not the user's business.
class CQuietStdout {
public:
    CQuietStdout() {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~CQuietStdout() {
        std::fflush(stdout);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
        }
    }
    CQuietStdout(const CQuietStdout&) = delete;
    CQuietStdout& operator=(const CQuietStdout&) = delete;

private:
    int m_saved = -1;
};

// A folder of its own under the system's temporary folder, removed with everything in it.
class CScratchDir {
public:
    CScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "ktvctl-XXXXXX").string();
        if (MakeUniqueFolder(pattern)) m_path = pattern;
    }
    ~CScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    bool Ok() const { return !m_path.empty(); }
    std::string File(const char* name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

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
    if (OpenPresetInput(path, &input) != EXIT_OK || input.kind != kind) return false;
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
        // The live program goes without its effect, and with its volumes held to the processor's ceilings.
        auto* s = reinterpret_cast<ProgramRecord*>(const_cast<std::uint8_t*>(sent.data()));
        auto* b = reinterpret_cast<ProgramRecord*>(back.data());
        std::memcpy(b->name, s->name, sizeof b->name);
        std::memcpy(b->effectName, s->effectName, sizeof b->effectName);
        std::memcpy(b->effect, s->effect, sizeof b->effect);
        ClampProgramVolumes(*s);
    }
}

struct RestoreFiles {
    std::string programs, effects, live;
};

// Reads back what a restore wrote and compares it value by value with the files.
int VerifyRestore(const std::string& port, const std::string& id, const std::string& lang, const RestoreFiles& files) {
    CScratchDir scratch;
    if (!scratch.Ok()) {
        PrintError("verify: no temporary folder for the read-back");
        return EXIT_BAD_FILE;
    }
    const CommandArgs device = {"--port", port, "--id", id, "--lang", lang};
    const std::string programsBack = scratch.File("back.ALLDataFile"), effectsBack = scratch.File("back.ALLEffFile"),
                      liveBack = scratch.File("back.DataFile");
    {
        CQuietStdout quiet;
        if (!files.programs.empty() || !files.effects.empty()) {
            CommandArgs backup = device;
            if (!files.programs.empty()) backup.insert(backup.end(), {"--programs", programsBack});
            if (!files.effects.empty()) backup.insert(backup.end(), {"--effects", effectsBack});
            if (int rc = RunBackup(backup); rc != EXIT_OK) return rc;
        }
        if (!files.live.empty()) {
            CommandArgs read = device;
            read.insert(read.end(), {"--out", liveBack});
            if (int rc = RunRead(read); rc != EXIT_OK) return rc;
        }
    }
    const struct {
        const std::string& sent;
        const std::string& back;
        PresetKind kind;
    } checks[] = {{files.programs, programsBack, PresetKind::AllPrograms},
                  {files.effects, effectsBack, PresetKind::AllEffects},
                  {files.live, liveBack, PresetKind::Program}};
    std::vector<RecordDiff> all;
    g_bChinese = lang == "zh";
    for (const auto& c : checks) {
        if (c.sent.empty()) continue;
        std::vector<std::uint8_t> sent, back;
        if (!ReadPreset(c.sent, c.kind, &sent) || !ReadPreset(c.back, c.kind, &back)) return EXIT_BAD_FILE;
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
    if (all.empty()) {
        std::printf("verified: the processor holds what was sent\n");
        return EXIT_OK;
    }
    PrintError("verify: the processor holds other values than were sent:");
    const int count = PrintDifferences(stderr, all, false, "sent", "read back");
    PrintError("verify: " + std::to_string(count) + (count == 1 ? " value differs" : " values differ"));
    return EXIT_MISMATCH;
}

} // namespace

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* MANIFEST_NAME = "manifest.json";
constexpr const char* MANIFEST_FORMAT = "ktv-venue-backup";
constexpr int MANIFEST_VERSION = 1;
constexpr int STEPS_PER_PROCESSOR = 2; // backup of the stored programs and effects, then the live program

// The files of one processor's backup, in D/<id>/.
struct VenueFile {
    const char* name;
    PresetKind kind;
    const char* option; // the restore option that sends it
};
constexpr VenueFile VENUE_FILES[] = {{"programs.ALLDataFile", PresetKind::AllPrograms, "--programs"},
                                     {"effects.ALLEffFile", PresetKind::AllEffects, "--effects"},
                                     {"live.DataFile", PresetKind::Program, "--live"}};
constexpr const char* INFO_NAME = "info.txt";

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

std::string Sha256(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString();
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    tm = UtcTime(now);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string Why(int rc) {
    switch (rc) {
    case EXIT_LINK: return "did not answer, or stopped answering";
    case EXIT_BAD_FILE: return "a file could not be read or written";
    case EXIT_MISMATCH: return "holds other values than were sent";
    default: return "failed (exit status " + std::to_string(rc) + ")";
    }
}

struct VenueArgs {
    std::string port, dir, lang;
};

// --port P --all --dir D [--lang zh|en], the switches --all (and --verify) already taken out.
bool ParseVenueArgs(const CommandArgs& args, const char* command, VenueArgs* out) {
    ParsedArgs p;
    if (!ParseArgs(args, {{"--port", "P (a device path, a port name, or sim)"}, {"--dir", "D"}, {"--lang", "zh|en"}},
                   &p))
        return false;
    if (!p.positional.empty() || !p.Has("--port") || !p.Has("--dir") || p.options.at("--dir").empty()) {
        PrintError(std::string(command) + " --all needs --port P and --dir D, and nothing else (see ktvctl --help)");
        return false;
    }
    if (!ChoiceOption(p, "--lang", {"zh", "en"}, &out->lang)) return false;
    g_bChinese = out->lang == "zh";
    out->port = p.options.at("--port");
    out->dir = p.options.at("--dir");
    return true;
}

// Puts a finished backup folder in the place of the old one, so that a failed run never leaves
// a processor's folder half old and half new.
bool ReplaceFolder(const fs::path& fresh, const fs::path& target) {
    std::error_code ec;
    const fs::path old = target.parent_path() / ("." + target.filename().string() + ".old");
    fs::remove_all(old, ec);
    if (fs::exists(target, ec)) fs::rename(target, old, ec);
    if (ec) return false;
    fs::rename(fresh, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::rename(old, target, ignored);
        return false;
    }
    fs::remove_all(old, ec);
    return true;
}

// Backs up one processor into D/<id>/ through the single-processor commands. The manifest entry
// is returned; files are in place only when everything worked.
Json BackupOne(const VenueArgs& v, int id, int step, int totalSteps, int* rc) {
    Json entry = Json::object();
    entry["id"] = id;
    const fs::path target = fs::path(v.dir) / std::to_string(id);
    std::string pattern = (fs::path(v.dir) / ("." + std::to_string(id) + ".partial-XXXXXX")).string();
    if (!MakeUniqueFolder(pattern)) {
        PrintError(pattern + ": cannot create a folder there");
        *rc = EXIT_BAD_FILE;
        entry["result"] = "failed";
        entry["reason"] = Why(*rc);
        return entry;
    }
    const fs::path work(pattern);
    auto file = [&](const char* name) { return (work / name).string(); };
    const CommandArgs device = {"--port", v.port, "--id", std::to_string(id), "--lang", v.lang};

    InitImage(); // nothing of the previous processor may end up in this one's files
    {
        CQuietStdout quiet;
        CDeviceSession::SetProgressSpan(step, 1, totalSteps);
        CommandArgs backup = device;
        backup.insert(backup.end(), {"--programs", file(VENUE_FILES[0].name), "--effects", file(VENUE_FILES[1].name)});
        *rc = RunBackup(backup);
        if (*rc == EXIT_OK) {
            CDeviceSession::SetProgressSpan(step + 1, 1, totalSteps);
            CommandArgs read = device;
            read.insert(read.end(), {"--out", file(VENUE_FILES[2].name)});
            *rc = RunRead(read);
        }
    }
    // The device information text as the last connection read it: two lines of 20 characters.
    const std::string info = GetTextField(g_DeviceInfo, 20) + "\n" + GetTextField(g_DeviceInfo + 20, 20) + "\n";
    if (*rc == EXIT_OK) {
        std::ofstream(file(INFO_NAME), std::ios::binary) << info;
        Json files = Json::array();
        for (const VenueFile& f : VENUE_FILES) {
            std::error_code ec;
            files.push_back({{"name", f.name},
                             {"kind", PresetKindName(f.kind)},
                             {"bytes", fs::file_size(file(f.name), ec)},
                             {"sha256", Sha256(file(f.name))}});
        }
        files.push_back({{"name", INFO_NAME},
                         {"kind", "device information"},
                         {"bytes", info.size()},
                         {"sha256", Sha256(file(INFO_NAME))}});
        if (!ReplaceFolder(work, target)) {
            PrintError(target.string() + ": cannot be replaced");
            *rc = EXIT_BAD_FILE;
        } else {
            entry["result"] = "ok";
            entry["device_info"] = {GetTextField(g_DeviceInfo, 20), GetTextField(g_DeviceInfo + 20, 20)};
            entry["files"] = std::move(files);
            return entry;
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    entry["result"] = "failed";
    entry["reason"] = Why(*rc);
    return entry;
}

void PrintSummaryLine(int id, bool ok, const std::string& detail) {
    CDeviceSession::BreakProgressLine();
    std::printf("%5d  %-6s  %s\n", id, ok ? "ok" : "failed", detail.c_str());
    std::fflush(stdout);
}

int VenueBackup(const CommandArgs& args) {
    VenueArgs v;
    if (!ParseVenueArgs(args, "backup", &v)) return EXIT_USAGE;
    std::error_code ec;
    fs::create_directories(v.dir, ec);
    if (!fs::is_directory(v.dir, ec)) {
        PrintError(v.dir + ": not a folder, and none can be made there");
        return EXIT_BAD_FILE;
    }
    std::vector<int> ids;
    {
        CQuietStdout quiet;
        if (int rc = RunSearch({"--port", v.port, "--lang", v.lang}); rc != EXIT_OK) return rc;
        ids = FoundDeviceIds();
    }
    std::printf("found %zu processor%s on %s\n", ids.size(), ids.size() == 1 ? "" : "s", v.port.c_str());
    std::fflush(stdout);

    CBarBreakingNotifier notifier;
    Json manifest = Json::object();
    manifest["format"] = MANIFEST_FORMAT;
    manifest["version"] = MANIFEST_VERSION;
    manifest["created"] = UtcNow();
    manifest["port"] = v.port;
    manifest["processors"] = Json::array();
    int firstFailure = EXIT_OK, failed = 0;
    const int total = static_cast<int>(ids.size()) * STEPS_PER_PROCESSOR;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        int rc = EXIT_OK;
        Json entry = BackupOne(v, ids[i], static_cast<int>(i) * STEPS_PER_PROCESSOR, total, &rc);
        const bool ok = rc == EXIT_OK;
        PrintSummaryLine(ids[i], ok,
                         ok ? "\"" + entry["device_info"][0].get<std::string>() + "\""
                            : entry["reason"].get<std::string>());
        if (!ok && firstFailure == EXIT_OK) firstFailure = rc;
        failed += ok ? 0 : 1;
        manifest["processors"].push_back(std::move(entry));
    }
    const std::string manifestPath = (fs::path(v.dir) / MANIFEST_NAME).string();
    const std::string text = manifest.dump(2) + "\n";
    if (WriteFileAtomically(manifestPath, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) !=
        PresetResult::Ok) {
        PrintError(manifestPath + ": cannot be written");
        return EXIT_BAD_FILE;
    }
    std::printf("%zu of %zu backed up into %s\n", ids.size() - std::size_t(failed), ids.size(), v.dir.c_str());
    return firstFailure;
}

// A manifest's file name: a plain name in the processor's folder, never a path elsewhere.
bool PlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

int VenueRestore(const CommandArgs& args, bool verify) {
    VenueArgs v;
    if (!ParseVenueArgs(args, "restore", &v)) return EXIT_USAGE;
    const std::string manifestPath = (fs::path(v.dir) / MANIFEST_NAME).string();
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        PrintError(manifestPath + ": no such file (backup --all writes it)");
        return EXIT_BAD_FILE;
    }
    Json manifest;
    try {
        manifest = Json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        if (manifest.at("format") != MANIFEST_FORMAT || manifest.at("version") != MANIFEST_VERSION)
            throw std::runtime_error("not a venue backup manifest of version 1");
        (void)manifest.at("processors").at(0);
    } catch (const std::exception& e) {
        PrintError(manifestPath + ": " +
                   (dynamic_cast<const Json::exception*>(&e) ? "not a venue backup manifest" : e.what()));
        return EXIT_BAD_FILE;
    }

    CBarBreakingNotifier notifier;
    std::vector<const Json*> entries;
    for (const Json& p : manifest["processors"])
        if (p.value("result", "") == "ok") entries.push_back(&p);
    int firstFailure = EXIT_OK, restored = 0;
    const int total = static_cast<int>(entries.size()) * (verify ? 2 : 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Json& p = *entries[i];
        const int id = p.value("id", 0);
        int rc = EXIT_OK;
        std::string detail;
        RestoreFiles files;
        const fs::path folder = fs::path(v.dir) / std::to_string(id);
        // A file that changed since the backup is not sent.
        for (const Json& f : p.value("files", Json::array())) {
            const std::string name = f.value("name", "");
            const fs::path path = folder / name;
            if (!PlainName(name) || Sha256(path.string()) != f.value("sha256", "")) {
                rc = EXIT_BAD_FILE;
                detail = name + " is missing or changed since the backup";
                break;
            }
            for (const VenueFile& known : VENUE_FILES)
                if (name == known.name)
                    (known.kind == PresetKind::AllPrograms  ? files.programs
                     : known.kind == PresetKind::AllEffects ? files.effects
                                                            : files.live) = path.string();
        }
        if (id < 1 || id > DEVICE_ID_COUNT || files.programs.empty() || files.effects.empty() || files.live.empty()) {
            if (rc == EXIT_OK) detail = "the manifest's entry is incomplete";
            rc = EXIT_BAD_FILE;
        }
        const std::string idText = std::to_string(id);
        if (rc == EXIT_OK) {
            CQuietStdout quiet;
            CDeviceSession::SetProgressSpan(static_cast<int>(i) * (verify ? 2 : 1), 1, total);
            rc = RunRestore({"--port", v.port, "--id", idText, "--lang", v.lang, "--programs", files.programs,
                             "--effects", files.effects, "--live", files.live});
            if (rc == EXIT_OK && verify) {
                CDeviceSession::SetProgressSpan(static_cast<int>(i) * 2 + 1, 1, total);
                rc = VerifyRestore(v.port, idText, v.lang, files);
            }
            detail = rc == EXIT_OK ? (verify ? "restored and verified" : "restored") : Why(rc);
        }
        PrintSummaryLine(id, rc == EXIT_OK, detail);
        if (rc != EXIT_OK && firstFailure == EXIT_OK) firstFailure = rc;
        restored += rc == EXIT_OK ? 1 : 0;
    }
    std::printf("%d of %zu restored from %s\n", restored, entries.size(), v.dir.c_str());
    return firstFailure;
}

} // namespace

int RunBackupCommand(const CommandArgs& args) {
    CommandArgs rest = args;
    if (TakeSwitch(rest, "--all")) return VenueBackup(rest);
    return RunBackup(args);
}

int RunRestoreCommand(const CommandArgs& args) {
    CommandArgs rest = args;
    const bool verify = TakeSwitch(rest, "--verify");
    if (TakeSwitch(rest, "--all")) return VenueRestore(rest, verify);
    const int rc = RunRestore(rest);
    if (rc != EXIT_OK || !verify) return rc;
    // RunRestore has accepted the arguments, so they parse.
    ParsedArgs p;
    ParseArgs(rest,
              {{"--port", ""}, {"--id", ""}, {"--lang", ""}, {"--programs", ""}, {"--effects", ""}, {"--live", ""}},
              &p);
    auto value = [&](const char* name, const char* fallback) {
        return p.Has(name) ? p.options.at(name) : std::string(fallback);
    };
    return VerifyRestore(value("--port", ""), value("--id", "1"), value("--lang", g_bChinese ? "zh" : "en"),
                         {value("--programs", ""), value("--effects", ""), value("--live", "")});
}

#endif // KTV_WITH_QT
