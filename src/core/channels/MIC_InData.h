// The microphone input channel (block type 1, channel 0).
#pragma once

#include <string>

#include "core/channels/InputChannel.h"

class CMIC_InData : public CInputChannel {
public:
    static constexpr int CHANNEL = 0;
    static constexpr int NAME_LENGTH = 8; // the model keeps at most this many characters

    CMIC_InData();

    // Keeps the first 8 characters; a name of 8 is refused when written (the field holds 7).
    void SetName(const std::string& text) override;
    void SetFeedback(int level); // 0 off, 1..4

    int GetFeedback() const { return GetValue(MicOff::FEEDBACK); }
    int GetFlag4A() const { return GetValue(MicOff::FLAG4A); }

protected:
    bool LoadsCrossoversAsUser() const override { return true; }
    void LoadName(const std::uint8_t* field) override;
};
