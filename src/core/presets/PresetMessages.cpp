#include "core/presets/PresetMessages.h"

const BiText& PresetSaveError(PresetKind kind) {
    switch (kind) {
    case PresetKind::Program: return PresetMsg::SaveProgramError;
    case PresetKind::AllPrograms: return PresetMsg::SaveAllProgramsError;
    case PresetKind::Effect: return PresetMsg::SaveEffectError;
    case PresetKind::AllEffects: break;
    }
    return PresetMsg::SaveAllEffectsError;
}

const BiText& PresetReadError(PresetKind kind) {
    switch (kind) {
    case PresetKind::Program: return PresetMsg::ReadProgramError;
    case PresetKind::AllPrograms: return PresetMsg::ReadAllProgramsError;
    case PresetKind::Effect: return PresetMsg::ReadEffectError;
    case PresetKind::AllEffects: break;
    }
    return PresetMsg::ReadAllEffectsError;
}

namespace {
// The text with every %1, %2, %3 and %4 replaced by its argument.
std::string Fill(std::string text, const std::vector<std::string>& args) {
    for (std::size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at)) {
        const std::size_t n = static_cast<std::size_t>(text[at + 1] - '1');
        if (text[at + 1] < '1' || n >= args.size()) {
            ++at;
            continue;
        }
        text.replace(at, 2, args[n]);
        at += args[n].size();
    }
    return text;
}
} // namespace

std::string PastEndText(const std::string& path) { return Fill(PresetMsg::PastEnd, {path}); }

std::string PresetSizeText(PresetKind kind, const std::string& path, std::uintmax_t size) {
    std::string whole = std::to_string(PresetFileSize(kind));
    if (kind == PresetKind::AllEffects)
        whole += Fill(PresetMsg::OrLoaded.Pick(), {std::to_string(ALL_EFFECTS_LOAD_SIZE)});
    const BiText& text = size < PresetLoadSize(kind) ? PresetMsg::ShortFile : PresetMsg::LongFile;
    return Fill(text.Pick(), {path, std::to_string(size), PresetMsg::KindNames[static_cast<int>(kind)].Pick(), whole});
}

std::string ForeignValuesText(const std::string& path, const std::vector<std::string>& foreign, std::size_t shown) {
    const BiText& head = foreign.size() == 1 ? PresetMsg::ForeignValue : PresetMsg::ForeignValues;
    std::string text = Fill(head.Pick(), {path, std::to_string(foreign.size())});
    for (std::size_t i = 0; i < foreign.size() && i < shown; ++i) text += "\n  " + foreign[i];
    if (foreign.size() > shown)
        text += "\n  " + Fill(PresetMsg::MoreValues.Pick(), {std::to_string(foreign.size() - shown)});
    return text;
}

std::string PresetErrorText(PresetResult result, PresetKind kind, const std::string& path, const std::string& reason) {
    std::string text;
    switch (result) {
    case PresetResult::Ok: return {};
    case PresetResult::TooShort: text = PastEndText(path); break;
    case PresetResult::WrongName:
    case PresetResult::WrongLength:
    case PresetResult::CannotOpen: text = PresetReadError(kind).Pick(); break;
    case PresetResult::CannotCreate:
    case PresetResult::WriteFailed:
    case PresetResult::WrongSize: text = PresetSaveError(kind).Pick(); break;
    }
    return reason.empty() ? text : text + "\n" + reason;
}
