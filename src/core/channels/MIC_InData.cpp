#include "core/channels/MIC_InData.h"

#include "core/model/DataDefine.h"
#include "core/model/Scales.h"

CMIC_InData::CMIC_InData() : CInputChannel(BLOCK_MIC, CHANNEL, EqSetKind::Mic, {255, 128, 51, 255}) {
    SetName("Mic 1");
    SetValue(MicOff::FLAG4A, 1);
}

void CMIC_InData::SetName(const std::string& text) { CInputChannel::SetName(text.substr(0, NAME_LENGTH)); }

void CMIC_InData::SetFeedback(int level) { SetValue(MicOff::FEEDBACK, level); }

void CMIC_InData::LoadName(const std::uint8_t* field) {
    // The name is kept as stored (padding included), up to its terminator. At most 7 bytes are
    // taken: a foreign field without a terminator must not become a name the field cannot hold.
    m_strName.clear();
    for (int i = 0; i < NAME_LENGTH - 1 && field[i] != 0; ++i) m_strName += static_cast<char>(field[i]);
}
