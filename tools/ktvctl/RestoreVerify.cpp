// The read-back check of a restore (restore --verify, alone or over a venue): what the processor
// holds after a restore, read through the same work as backup and read, compared value by value
// with the files that were sent.
#include "RestoreVerify.h"

#if KTV_WITH_QT

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DeviceSession.h"
#include "DiffOutput.h"
#include "PresetInput.h"
#include "core/model/Scales.h"
#include "core/presets/SafeFile.h"

namespace {

constexpr int NAME_CHARS = 15; // a name travels without its closing byte

bool ReadPreset(const std::string& path, PresetKind kind, std::vector<std::uint8_t>* bytes) {
    PresetInput input;
    if (OpenPresetInput(path, &input) != Exit::Ok || input.kind != kind) return false;
    *bytes = std::move(input.bytes);
    return true;
}

// The parts of stored programs a restore does not send (the effect of programs 1..9 and the
// effect names) are taken from what was sent, so that only what travelled is compared.
void KeepUnsentProgramParts(PresetKind kind, const std::vector<std::uint8_t>& sent, std::vector<std::uint8_t>& back,
                            const SystemItems& ceilings) {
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
        ClampProgramVolumes(*s, ceilings);
    }
}

} // namespace

Exit VerifyRestore(RunHistory& history, const DeviceTarget& target, const RestoreSet& files) {
    CScratchFolder scratch;
    if (!scratch.Ok()) {
        PrintError("verify: no temporary folder for the read-back");
        return Exit::BadFile;
    }
    const std::string programsBack = scratch.File("back.ALLDataFile"), effectsBack = scratch.File("back.ALLEffFile"),
                      liveBack = scratch.File("back.DataFile");
    if (files.programs || files.effects) {
        const SavedFiles back =
            SaveStoredSets(history, target, files.programs ? std::optional<std::string>(programsBack) : std::nullopt,
                           files.effects ? std::optional<std::string>(effectsBack) : std::nullopt);
        if (back.exit != Exit::Ok) return back.exit;
    }
    if (files.live)
        if (Exit rc = SaveLiveProgram(history, target, liveBack).exit; rc != Exit::Ok) return rc;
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
        KeepUnsentProgramParts(c.kind, sent, back, history.system);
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

#endif // KTV_WITH_QT
