// The numbered slots of the processor as the program dialog works on them: storing the editor's
// program or effect into a slot under a name, recalling a slot into the live program, and blanking
// a slot's name. Names change in the image only when the operation can reach the processor, so the
// editor never holds a name the processor's slot does not have (program 10 excepted, see below).
#pragma once

#include <cstdint>
#include <string>

#include "core/model/DataDefine.h"

class CLinkController;

class CProgramSlots {
public:
    static constexpr int kDefaultProgram = 10;               // stores the effect too; an empty name stores "Def"
    static constexpr int kLastUserEffect = LAST_USER_EFFECT; // effects 21..30 are the factory's: recall only

    // What a store or recall did. Only Done ends the dialog's work; the other two leave it open.
    enum class Result {
        Done,      // ran (unlinked, the controller has already asked for a link)
        EmptyName, // refused and reported: a slot needs a name
        Refused,   // nothing happened (no link, a factory effect, a name that does not fit)
    };

    explicit CProgramSlots(CLinkController& controller) : m_controller(controller) {}

    // The stored names (blanks stripped): programs 1..10, effects 11..30; "" for any other number.
    // Read from the image given, the editor's by default; the dialog reads its controller's.
    static std::string ProgramName(int n, const ParameterImage& image);
    static std::string EffectName(int n, const ParameterImage& image);
    static std::string LiveEffectName(const ParameterImage& image);
    static bool IsUserEffect(int n);

    // Programs 1..10. Storing names the slot and the live program, then sends the editor's program.
    Result StoreProgram(int n, const std::string& name);
    void RecallProgram(int n);
    // `linked` is the link as the caller offered the choice. Program 10 is blanked in memory even
    // unlinked; the others only while linked. The name goes out when connected. True when blanked.
    bool ClearProgram(int n, bool linked);

    // Effects 11..30; every effect operation needs `linked`.
    Result StoreEffect(int n, const std::string& name, bool linked);
    Result RecallEffect(int n, bool linked);
    bool ClearEffect(int n, bool linked);

private:
    std::uint8_t* ProgramField(int n) const;
    std::uint8_t* EffectField(int n) const;
    ProgramRecord& Live() const;

    CLinkController& m_controller;
};
