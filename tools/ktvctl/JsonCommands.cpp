// ktvctl export / import: preset files as JSON text for version control and hand edits.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CommandTable.h"
#include "Options.h"
#include "PresetInput.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/PresetFile.h"
#include "core/presets/Utf8Path.h"
#include "platform/ConsoleOutput.h"

namespace {
// A preset's JSON is some hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t MAX_JSON_SIZE = 16u << 20;

bool WriteText(const std::string& path, const std::string& text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const PresetResult result = WriteFileAtomically(path, {p, text.size()});
    if (result == PresetResult::Ok) return true;
    PrintError(path + ": cannot be written" +
               (result == PresetResult::CannotCreate ? " (no such folder, or no permission)" : ""));
    return false;
}
} // namespace

Exit RunExport(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {{"--out", "FILE.json"}}, &parsed)) return Exit::Usage;
    if (parsed.positional.size() != 1) {
        PrintError("export needs exactly one FILE (see ktvctl --help)");
        return Exit::Usage;
    }
    if (parsed.Has("--out")) {
        const std::string& out = parsed.options.at("--out");
        PresetKind kind;
        // JSON text under a preset's name would later be sent to a processor as if it were one
        // ("x.DataFile.json" is plainly JSON and stays allowed).
        const std::string name = PresetFileName(out);
        if (PresetKindFromName(out, &kind) && name.size() >= std::strlen(PresetExtension(kind)) &&
            name.compare(name.size() - std::strlen(PresetExtension(kind)), std::string::npos, PresetExtension(kind)) ==
                0) {
            PrintError(out + ": a preset file's name (" + PresetExtension(kind) +
                       "); export writes JSON text, name it FILE.json");
            return Exit::Usage;
        }
        std::error_code ec;
        if (out == parsed.positional[0] ||
            std::filesystem::equivalent(PathFromUtf8(out), PathFromUtf8(parsed.positional[0]), ec)) {
            PrintError(out + ": the file being exported; choose another --out");
            return Exit::Usage;
        }
    }
    PresetInput input;
    if (Exit rc = OpenPresetInput(parsed.positional[0], &input); rc != Exit::Ok) return rc;
    const std::string json = PresetToJson(input.kind, input.bytes);
    if (!parsed.Has("--out")) {
        ConsoleWrite(stdout, json);
        return Exit::Ok;
    }
    return WriteText(parsed.options.at("--out"), json) ? Exit::Ok : Exit::BadFile;
}

Exit RunImport(const CommandArgs& args) {
    ParsedArgs parsed;
    if (!ParseArgs(args, {{"--out", "FILE"}}, &parsed)) return Exit::Usage;
    if (parsed.positional.size() != 1 || !parsed.Has("--out")) {
        PrintError("import needs one FILE.json and --out FILE (see ktvctl --help)");
        return Exit::Usage;
    }
    const std::string& path = parsed.positional[0];
    std::error_code ec;
    const std::filesystem::path file = PathFromUtf8(path);
    if (!std::filesystem::is_regular_file(file, ec)) {
        PrintError(path + (std::filesystem::exists(file, ec) ? ": not a regular file" : ": no such file"));
        return Exit::BadFile;
    }
    if (std::filesystem::file_size(file, ec) > MAX_JSON_SIZE) {
        PrintError(path + ": too large for a preset in JSON");
        return Exit::BadFile;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        PrintError(path + ": cannot be read");
        return Exit::BadFile;
    }
    const PresetJsonResult result = PresetFromJson(text);
    if (!result.ok) {
        PrintError(path + ": " + result.Text());
        return Exit::BadFile;
    }
    const std::string out = FixPresetExtension(parsed.options.at("--out"), result.kind);
    if (WriteFileAtomically(out, result.bytes) != PresetResult::Ok) {
        PrintError(out + ": cannot be written");
        return Exit::BadFile;
    }
    ConsolePrintf(stdout, "%s\n", out.c_str());
    return Exit::Ok;
}
