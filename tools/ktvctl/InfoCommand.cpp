// ktvctl info FILE: the kind of a preset file and the names it holds.
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandTable.h"
#include "Options.h"
#include "PresetInput.h"
#include "platform/ConsoleOutput.h"

namespace {

constexpr int PROGRAM_NAME_WIDTH = 16;
constexpr int CHANNEL_NAME_WIDTH = 8;
constexpr const char* OUTPUT_LABELS[OUTPUT_COUNT] = {"ML", "MR", "SL", "SR", "CE", "SW"};

std::string Quoted(const std::uint8_t* field, int width) { return "\"" + PrintableName(field, width) + "\""; }

void PrintProgram(const ProgramRecord& r, const std::string& heading) {
    ConsolePrintf(stdout, "%s %s, effect %s\n", heading.c_str(), Quoted(r.name, PROGRAM_NAME_WIDTH).c_str(),
                  Quoted(r.effectName, PROGRAM_NAME_WIDTH).c_str());
    std::string channels = "  channels: mic " + Quoted(r.mic + MicOff::NAME, CHANNEL_NAME_WIDTH) + ", music " +
                           Quoted(r.music + MicOff::NAME, CHANNEL_NAME_WIDTH) + ", effect " +
                           Quoted(r.effect + EffectOff::NAME, CHANNEL_NAME_WIDTH);
    for (int k = 0; k < OUTPUT_COUNT; ++k)
        channels += std::string(", ") + OUTPUT_LABELS[k] + " " + Quoted(r.out[k] + OutOff::NAME, CHANNEL_NAME_WIDTH);
    ConsolePrintf(stdout, "%s\n", channels.c_str());
}

void PrintEffect(const EffectRecord& r, const std::string& heading) {
    ConsolePrintf(stdout, "%s %s, channel %s\n", heading.c_str(), Quoted(r.name, PROGRAM_NAME_WIDTH).c_str(),
                  Quoted(r.effect + EffectOff::NAME, CHANNEL_NAME_WIDTH).c_str());
}

} // namespace

Exit RunInfo(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {}, &parsed)) return Exit::Usage;
    if (parsed.positional.size() != 1) {
        PrintError("info needs exactly one FILE (see ktvctl --help)");
        return Exit::Usage;
    }
    PresetInput input;
    if (Exit rc = OpenPresetInput(parsed.positional[0], &input); rc != Exit::Ok) return rc;

    ConsolePrintf(stdout, "%s: %s (%s), %ju bytes\n", input.path.c_str(), PresetKindName(input.kind),
                  PresetExtension(input.kind), input.fileSize);
    switch (input.kind) {
    case PresetKind::Program: {
        ProgramRecord r;
        std::memcpy(&r, input.bytes.data(), sizeof r);
        PrintProgram(r, "program");
        break;
    }
    case PresetKind::AllPrograms:
        for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
            ProgramRecord r;
            std::memcpy(&r, input.bytes.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, sizeof r);
            PrintProgram(r, "program " + std::to_string(p + 1));
        }
        break;
    case PresetKind::Effect: {
        EffectRecord r;
        std::memcpy(&r, input.bytes.data(), sizeof r);
        PrintEffect(r, "effect");
        break;
    }
    case PresetKind::AllEffects: {
        const int count = static_cast<int>(input.bytes.size() / EFFECT_RECORD_SIZE);
        for (int e = 0; e < count; ++e) {
            EffectRecord r;
            std::memcpy(&r, input.bytes.data() + std::size_t(e) * EFFECT_RECORD_SIZE, sizeof r);
            std::string heading = "effect " + std::to_string(FIRST_EFFECT_NUMBER + e);
            PrintEffect(r, heading);
        }
        if (count > LOADED_EFFECT_COUNT) ConsolePrintf(stdout, "(an editor loads effects 11..20 only)\n");
        break;
    }
    }
    return Exit::Ok;
}
