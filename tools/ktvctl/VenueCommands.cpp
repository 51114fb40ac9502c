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

#include "DiffOutput.h"
#include "Options.h"
#include "PresetInput.h"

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
        if (::mkdtemp(pattern.data())) m_path = pattern;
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
        for (std::size_t e = 0; e < LOADED_EFFECT_COUNT; ++e) back[e * EFFECT_RECORD_SIZE + NAME_CHARS] = sent[e * EFFECT_RECORD_SIZE + NAME_CHARS];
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

int RunRestoreCommand(const CommandArgs& args) {
    CommandArgs rest = args;
    const bool verify = TakeSwitch(rest, "--verify");
    const int rc = RunRestore(rest);
    if (rc != EXIT_OK || !verify) return rc;
    // RunRestore has accepted the arguments, so they parse.
    ParsedArgs p;
    ParseArgs(rest, {{"--port", ""}, {"--id", ""}, {"--lang", ""}, {"--programs", ""}, {"--effects", ""}, {"--live", ""}}, &p);
    auto value = [&](const char* name, const char* fallback) { return p.Has(name) ? p.options.at(name) : std::string(fallback); };
    return VerifyRestore(value("--port", ""), value("--id", "1"), value("--lang", g_bChinese ? "zh" : "en"),
                         {value("--programs", ""), value("--effects", ""), value("--live", "")});
}

int RunBackupCommand(const CommandArgs& args) { return RunBackup(args); }

#endif // KTV_WITH_QT
