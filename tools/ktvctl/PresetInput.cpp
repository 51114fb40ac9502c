#include "PresetInput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "CommandTable.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/Utf8Path.h"

namespace {
std::string ExpectedSizeText(PresetKind kind) {
    if (kind == PresetKind::AllEffects)
        return std::to_string(ALL_EFFECTS_FILE_SIZE) + " bytes (or " + std::to_string(ALL_EFFECTS_LOAD_SIZE) +
               ", the ten records an editor loads)";
    return std::to_string(PresetFileSize(kind)) + " bytes";
}

// "a program file", "an effect file", "an all-...".
std::string Article(PresetKind kind) { return kind == PresetKind::Program ? "a " : "an "; }
} // namespace

Exit OpenPresetInput(const std::string& path, PresetInput* input, bool exact) {
    input->path = path;
    if (!PresetKindFromName(path, &input->kind)) {
        PrintError(path +
                   ": not a preset file: the name must contain .DataFile, .ALLDataFile, .EffFile or .ALLEffFile");
        return Exit::BadFile;
    }
    const PresetKind kind = input->kind;
    std::vector<std::uint8_t> loaded(PresetLoadSize(kind));
    const PresetResult result = ReadPresetFile(path, kind, loaded, &input->fileSize);
    if (result == PresetResult::CannotOpen) {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(path), ec);
        if (!std::filesystem::exists(status)) PrintError(path + ": no such file");
        else if (std::filesystem::is_directory(status)) PrintError(path + ": is a folder, not a preset file");
        else if (!std::filesystem::is_regular_file(status))
            PrintError(path + ": not a regular file (a FIFO, device or socket); not opened");
        else PrintError(path + ": cannot be read");
        return Exit::BadFile;
    }
    if (result == PresetResult::TooShort) {
        PrintError(path + ": " + std::to_string(input->fileSize) + " bytes, too short for " + Article(kind) +
                   PresetKindName(kind) + " (" + PresetExtension(kind) + ", " + ExpectedSizeText(kind) + ")");
        return Exit::BadFile;
    }
    if (result != PresetResult::Ok) {
        PrintError(path + ": cannot be read");
        return Exit::BadFile;
    }
    input->bytes = std::move(loaded);

    const std::uintmax_t size = input->fileSize;
    if (exact && !PresetSizeIsWhole(kind, size)) {
        // What goes to a processor is a whole file of its kind, never a cut or padded one.
        PrintError(path + ": " + std::to_string(size) + " bytes, " + Article(kind) + PresetKindName(kind) + " has " +
                   ExpectedSizeText(kind) + "; nothing was sent");
        return Exit::BadFile;
    }
    if (kind == PresetKind::AllEffects) {
        // Effects 21..30 are shown too when the file has them, though an editor loads only 11..20.
        const std::size_t whole = static_cast<std::size_t>(std::min<std::uintmax_t>(size, ALL_EFFECTS_FILE_SIZE)) /
                                  EFFECT_RECORD_SIZE * EFFECT_RECORD_SIZE;
        if (whole > input->bytes.size()) {
            std::vector<std::uint8_t> more;
            if (ReadFileBytes(path, whole, more) == PresetResult::Ok) input->bytes = std::move(more);
        }
        if (size != ALL_EFFECTS_FILE_SIZE && size != ALL_EFFECTS_LOAD_SIZE)
            PrintWarning(path + ": " + std::to_string(size) + " bytes, an all-effects file has " +
                         ExpectedSizeText(kind) + "; only whole records up to effect 30 are used");
    } else if (size != PresetFileSize(kind)) {
        PrintWarning(path + ": " + std::to_string(size) + " bytes, " + Article(kind) + PresetKindName(kind) + " has " +
                     ExpectedSizeText(kind) + "; the bytes after " + std::to_string(PresetFileSize(kind)) +
                     " are ignored");
    }
    return Exit::Ok;
}

bool ProgramOption(const ParsedArgs& args, int* program) {
    *program = 0;
    if (!args.Has("--program")) return true;
    const std::string& value = args.options.at("--program");
    if (ParseNumber(value, 1, STORED_PROGRAM_COUNT, program)) return true;
    PrintError("--program needs a number from 1 to 10, not '" + Shown(value) + "'");
    return false;
}

Exit SelectProgram(const PresetInput& input, int program, ProgramRecord* record) {
    if (input.kind == PresetKind::Effect || input.kind == PresetKind::AllEffects) {
        PrintError(input.path + ": " + Article(input.kind) + PresetKindName(input.kind) +
                   " holds no program; this command needs a .DataFile or an .ALLDataFile");
        return Exit::BadFile;
    }
    if (input.kind == PresetKind::Program && program != 0) {
        PrintError("--program applies to .ALLDataFile files; " + input.path + " holds one program");
        return Exit::Usage;
    }
    if (input.kind == PresetKind::AllPrograms && program == 0) {
        PrintError(input.path + " holds programs 1..10: choose one with --program N");
        return Exit::Usage;
    }
    const std::size_t index = program == 0 ? 0 : std::size_t(program - 1);
    std::memcpy(record, input.bytes.data() + index * PROGRAM_RECORD_SIZE, PROGRAM_RECORD_SIZE);
    return Exit::Ok;
}

std::unique_ptr<SelfContainedModel> LoadProgramModel(const ProgramRecord& record) {
    auto model = std::make_unique<SelfContainedModel>();
    model->image.Live() = record;
    model->data.LoadFromRecord(record, 0); // number 0 loads the effect object too
    return model;
}

Exit LoadProgramArgument(const ParsedArgs& args, std::unique_ptr<SelfContainedModel>* model) {
    int program = 0;
    if (!ProgramOption(args, &program)) return Exit::Usage;
    PresetInput input;
    if (Exit rc = OpenPresetInput(args.positional[0], &input); rc != Exit::Ok) return rc;
    ProgramRecord record;
    if (Exit rc = SelectProgram(input, program, &record); rc != Exit::Ok) return rc;
    *model = LoadProgramModel(record);
    return Exit::Ok;
}

Exit CheckProducible(const PresetInput& input) {
    const std::vector<std::string> foreign = PresetForeignValues(input.kind, input.bytes);
    if (foreign.empty()) return Exit::Ok;
    std::string text = input.path + ": holds " + std::to_string(foreign.size()) +
                       (foreign.size() == 1 ? " value" : " values") + " the editor cannot produce, first " +
                       foreign.front() + "; nothing was sent (--force-foreign sends it as it is)";
    PrintError(text);
    return Exit::BadFile;
}
