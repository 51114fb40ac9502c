// ktvctl diff A B: the values in which two presets, or a preset and a processor's live program,
// differ, named as the parameter report names them. Exit status as diff(1): 0 equal, 1 different,
// 2 trouble.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "DeviceCommands.h"
#include "DiffOutput.h"
#include "Options.h"
#include "PresetInput.h"
#include "core/model/Language.h"
#include "core/report/ReportText.h"
#include "platform/ConsoleOutput.h"

#if KTV_WITH_QT
#include "DeviceSession.h"
#endif

namespace {
ProgramRecord ProgramAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    ProgramRecord r;
    std::memcpy(&r, bytes.data() + index * PROGRAM_RECORD_SIZE, sizeof r);
    return r;
}

EffectRecord EffectAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    EffectRecord r;
    std::memcpy(&r, bytes.data() + index * EFFECT_RECORD_SIZE, sizeof r);
    return r;
}

constexpr BiText RECORD{"记录", "Record"};
constexpr BiText PRESENT{"存在", "present"};
constexpr BiText MISSING{"缺少", "missing"};
constexpr BiText FILE_SIZE{"文件大小", "File size"};
constexpr BiText BYTES{" 字节", " bytes"};

// A record that one file holds and the other does not.
RecordDiff MissingRecord(const std::string& record, bool inA) {
    RecordDiff r{record, {}};
    r.diff.values.push_back(
        {DIFF_ROW_NAME, 0, "", RECORD.Pick(), (inA ? PRESENT : MISSING).Pick(), (inA ? MISSING : PRESENT).Pick()});
    return r;
}

std::string Pad(const std::string& text, int width) {
    return text + std::string(static_cast<std::size_t>(std::max(0, width - DisplayWidth(text))), ' ');
}
} // namespace

std::vector<RecordDiff> DiffPresetBytes(PresetKind kind, const std::vector<std::uint8_t>& a,
                                        const std::vector<std::uint8_t>& b) {
    std::vector<RecordDiff> out;
    switch (kind) {
    case PresetKind::Program: out.push_back({"", DiffPrograms(ProgramAt(a, 0), ProgramAt(b, 0))}); break;
    case PresetKind::AllPrograms:
        for (std::size_t p = 0; p < STORED_PROGRAM_COUNT; ++p)
            out.push_back({"program " + std::to_string(p + 1), DiffPrograms(ProgramAt(a, p), ProgramAt(b, p))});
        break;
    case PresetKind::Effect: out.push_back({"", DiffEffects(EffectAt(a, 0), EffectAt(b, 0))}); break;
    case PresetKind::AllEffects: {
        const std::size_t inA = a.size() / EFFECT_RECORD_SIZE, inB = b.size() / EFFECT_RECORD_SIZE;
        for (std::size_t e = 0; e < std::max(inA, inB); ++e) {
            const std::string record = "effect " + std::to_string(e + FIRST_EFFECT_NUMBER);
            if (e < inA && e < inB) out.push_back({record, DiffEffects(EffectAt(a, e), EffectAt(b, e))});
            else out.push_back(MissingRecord(record, e < inA));
        }
        break;
    }
    }
    return out;
}

int PrintDifferences(std::FILE* to, const std::vector<RecordDiff>& diffs, bool csv, const std::string& titleA,
                     const std::string& titleB) {
    std::vector<std::vector<std::string>> rows;
    for (const RecordDiff& r : diffs)
        for (const ReportDifference& v : r.diff.values)
            rows.push_back({r.record, v.channel, v.parameter, v.valueA, v.valueB});
    std::string text;
    if (csv) {
        text = CsvRecord({"record", "channel", "parameter", titleA, titleB});
        for (const auto& row : rows) text += CsvRecord(row);
    } else {
        int width[5] = {};
        for (const auto& row : rows)
            for (int c = 0; c < 5; ++c) width[c] = std::max(width[c], DisplayWidth(row[std::size_t(c)]));
        for (const auto& row : rows) {
            std::string line;
            for (int c = 0; c < 5; ++c) {
                if (width[c] == 0) continue;
                line += (line.empty() ? "" : "  ") + (c == 4 ? row[4] : Pad(row[std::size_t(c)], width[c]));
            }
            text += line + "\n";
        }
    }
    ConsoleWrite(to, text);
    return static_cast<int>(rows.size());
}

Exit RunDiff(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args,
                   {{"--port", "P (a device path, a port name, or sim)"},
                    {"--id", "N (1..250)"},
                    {"--lang", "zh|en"},
                    {"--format", "text|csv"}},
                   &parsed))
        return Exit::Trouble;
    std::string format;
    if (!LanguageOption(parsed) || !ChoiceOption(parsed, "--format", {"text", "csv"}, &format)) return Exit::Trouble;
    const bool live = parsed.Has("--port");
    if (parsed.positional.size() != (live ? 1u : 2u)) {
        PrintError("diff needs two preset files A B, or one file and --port P (see ktvctl --help)");
        return Exit::Trouble;
    }
    if (!live && parsed.Has("--id")) {
        PrintError("--id names a processor: it goes with --port P");
        return Exit::Trouble;
    }
    PresetInput a, b;
    if (OpenPresetInput(parsed.positional[0], &a) != Exit::Ok) return Exit::Trouble;
    if (live) {
#if KTV_WITH_QT
        if (a.kind != PresetKind::Program && a.kind != PresetKind::Effect) {
            PrintError(a.path + ": the live program compares with a .DataFile or an .EffFile");
            return Exit::Trouble;
        }
        int id = 1;
        if (parsed.Has("--id") && !ParseNumber(parsed.options.at("--id"), 1, DEVICE_ID_COUNT, &id)) {
            PrintError("--id needs a device ID from 1 to 250, not '" + Shown(parsed.options.at("--id")) + "'");
            return Exit::Trouble;
        }
        RunHistory history;
        DeviceRun run(history, parsed.options.at("--port"), id);
        // Link trouble is trouble like any other here (a stop signal still gives 128 + N).
        if (run.session.Connect() != Exit::Ok) return Exit::Trouble;
        run.session.Disconnect();
        const auto* live0 = reinterpret_cast<const std::uint8_t*>(&run.data.Image().Live());
        const std::size_t offset = a.kind == PresetKind::Program ? 0 : offsetof(ProgramRecord, effectName);
        b.path = "processor " + std::to_string(id);
        b.kind = a.kind;
        b.bytes.assign(live0 + offset, live0 + offset + PresetFileSize(a.kind));
#else
        PrintError("diff --port needs a ktvctl built with Qt (the serial port)");
        return Exit::Trouble;
#endif
    } else {
        if (OpenPresetInput(parsed.positional[1], &b) != Exit::Ok) return Exit::Trouble;
        if (a.kind != b.kind) {
            PrintError(a.path + " is " + (a.kind == PresetKind::Program ? "a " : "an ") + PresetKindName(a.kind) +
                       ", " + b.path + " " + (b.kind == PresetKind::Program ? "a " : "an ") + PresetKindName(b.kind) +
                       ": diff compares files of one kind");
            return Exit::Trouble;
        }
    }
    std::vector<RecordDiff> diffs;
    // Bytes beyond the format's records are not compared, but two files of different lengths
    // are not equal (a truncated effect library also misses records, listed below).
    if (!live && a.fileSize != b.fileSize) {
        RecordDiff size{"", {}};
        size.diff.values.push_back({DIFF_ROW_NAME, 0, "", FILE_SIZE.Pick(), std::to_string(a.fileSize) + BYTES.Pick(),
                                    std::to_string(b.fileSize) + BYTES.Pick()});
        diffs.push_back(std::move(size));
    }
    for (RecordDiff& d : DiffPresetBytes(a.kind, a.bytes, b.bytes)) diffs.push_back(std::move(d));
    const int count = PrintDifferences(stdout, diffs, format == "csv", a.path, b.path);
    return count == 0 ? Exit::Ok : Exit::Different;
}
