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

std::string PastEndText(const std::string& path) {
    const std::string text = PresetMsg::PastEnd;
    const std::size_t at = text.find("%1");
    return text.substr(0, at) + path + text.substr(at + 2);
}

std::string PresetErrorText(PresetResult result, PresetKind kind, const std::string& path, const std::string& reason) {
    std::string text;
    switch (result) {
    case PresetResult::Ok: return {};
    case PresetResult::TooShort: text = PastEndText(path); break;
    case PresetResult::WrongName:
    case PresetResult::CannotOpen: text = PresetReadError(kind).Pick(); break;
    case PresetResult::CannotCreate:
    case PresetResult::WriteFailed:
    case PresetResult::WrongSize: text = PresetSaveError(kind).Pick(); break;
    }
    return reason.empty() ? text : text + "\n" + reason;
}
