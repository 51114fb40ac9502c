#include "core/device/ProgramSlots.h"

#include <cstring>

#include "core/device/LinkController.h"
#include "core/model/DataDefine.h"
#include "core/model/NameField.h"
#include "core/model/Notifier.h"

namespace {
// What an empty name stores for program 10.
const char* const kDefaultEmpty = "Def";

const BiText kProgramNameEmpty{"程序名不空!", "Program Name is empty!"};
const BiText kEffectNameEmpty{"效果名为空!", "Effect Name is empty!"};

bool IsProgram(int n) { return n >= 1 && n <= STORED_PROGRAM_COUNT; }
bool IsEffect(int n) { return n >= FIRST_EFFECT_NUMBER && n <= LAST_EFFECT_NUMBER; }

std::string NameOf(const std::uint8_t* field) { return GetNameField(field, NAME_FIELD_SIZE); }
} // namespace

std::uint8_t* CProgramSlots::ProgramField(int n) const { return m_controller.Image().programs[n - 1].name; }
std::uint8_t* CProgramSlots::EffectField(int n) const {
    return m_controller.Image().library[n - FIRST_EFFECT_NUMBER].name;
}
ProgramRecord& CProgramSlots::Live() const { return m_controller.Image().Live(); }

std::string CProgramSlots::ProgramName(int n, const ParameterImage& image) {
    return IsProgram(n) ? NameOf(image.programs[n - 1].name) : std::string();
}

std::string CProgramSlots::EffectName(int n, const ParameterImage& image) {
    return IsEffect(n) ? NameOf(image.library[n - FIRST_EFFECT_NUMBER].name) : std::string();
}

std::string CProgramSlots::LiveEffectName(const ParameterImage& image) { return NameOf(image.Live().effectName); }

bool CProgramSlots::IsUserEffect(int n) { return n >= FIRST_EFFECT_NUMBER && n <= kLastUserEffect; }

CProgramSlots::Result CProgramSlots::StoreProgram(int n, const std::string& name) {
    if (!IsProgram(n)) return Result::Refused;
    std::string stored = name;
    if (stored.empty()) {
        if (n != kDefaultProgram) {
            ShowMessage(kProgramNameEmpty);
            return Result::EmptyName;
        }
        stored = kDefaultEmpty;
    }
    if (m_controller.IsConnected()) {
        if (!PutNameField(ProgramField(n), NAME_FIELD_SIZE, stored)) return Result::Refused;
        std::memcpy(Live().name, ProgramField(n), NAME_FIELD_SIZE);
    }
    m_controller.StoreProgramToDevice(n, true);
    return Result::Done;
}

void CProgramSlots::RecallProgram(int n) {
    if (IsProgram(n) && m_controller.IsConnected()) std::memcpy(Live().name, ProgramField(n), NAME_FIELD_SIZE);
    m_controller.LoadProgramFromDevice(n);
}

bool CProgramSlots::ClearProgram(int n, bool linked) {
    if (!IsProgram(n) || (n != kDefaultProgram && !linked)) return false;
    PutNameField(ProgramField(n), NAME_FIELD_SIZE, std::string());
    m_controller.SendSystemItem(ESystemItem::ProgramName, n);
    return true;
}

CProgramSlots::Result CProgramSlots::StoreEffect(int n, const std::string& name, bool linked) {
    // The factory effects are never overwritten.
    if (!linked || !IsUserEffect(n)) return Result::Refused;
    if (name.empty()) {
        ShowMessage(kEffectNameEmpty);
        return Result::EmptyName;
    }
    if (!PutNameField(EffectField(n), NAME_FIELD_SIZE, name)) return Result::Refused;
    std::memcpy(Live().effectName, EffectField(n), NAME_FIELD_SIZE);
    m_controller.StoreEffectToDevice(n, true);
    return Result::Done;
}

CProgramSlots::Result CProgramSlots::RecallEffect(int n, bool linked) {
    if (!linked || !IsEffect(n)) return Result::Refused;
    std::memcpy(Live().effectName, EffectField(n), NAME_FIELD_SIZE);
    m_controller.LoadEffectFromDevice(n);
    return Result::Done;
}

bool CProgramSlots::ClearEffect(int n, bool linked) {
    if (!linked || !IsUserEffect(n)) return false;
    PutNameField(EffectField(n), NAME_FIELD_SIZE, std::string());
    m_controller.SendSystemItem(ESystemItem::EffectName, n);
    return true;
}
