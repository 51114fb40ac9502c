// An input channel (microphone or music): name, switch, polarity, volume, delay, noise gate and
// limiter threshold over a 112-byte block, nine EQ bands and a crossover pair.
//
// Groups of the block: 0..8 bands, 9 settings, 10 crossovers, 11 noise gate, 12 limiter,
// 13 name. The microphone adds feedback suppression and the carried byte 0x4A to the settings
// group; the music channel leaves both bytes as the image holds them.
#pragma once

#include <cstdint>
#include <string>

#include "core/channels/ChannelModel.h"
#include "core/channels/FieldValues.h"
#include "core/model/DataDefine.h"

class CInputChannel : public CChannelModel {
public:
    static constexpr int SETTINGS_GROUP = 9;
    static constexpr int CROSSOVER_GROUP = 10;
    static constexpr int GATE_GROUP = 11;
    static constexpr int LIMITER_GROUP = 12;
    static constexpr int NAME_GROUP = 13;

    // --- Setters: store, then mark the value's group pending while linked -------------------
    virtual void SetName(const std::string& text);
    void SetVolume(int v); // muted exactly when v is 0
    void SetDelay(int v);
    void SetSwitch(int on);
    void SetPolarity(int p);
    void SetNoiseGate(int v);
    void SetLimitThreshold(int v);
    void SetLimit2(int v);
    void SetLimit3(int v);

    // --- Getters ----------------------------------------------------------------------------
    const std::string& GetName() const { return m_strName; }
    int GetVolume() const { return m_values.Get(MicOff::VOLUME); }
    bool IsMuted() const { return GetVolume() == 0; }
    int GetDelay() const { return m_values.Get(MicOff::DELAY); }
    int GetSwitch() const { return m_values.Get(MicOff::SWITCH); }
    int GetPolarity() const { return m_values.Get(MicOff::POLARITY); }
    int GetNoiseGate() const { return m_values.Get(MicOff::NOISE_GATE); }
    int GetLimitThreshold() const { return m_values.Get(MicOff::LIMIT_THRESHOLD); }

    // --- Group writers (into the live block; a frame when send is set) ------------------------
    SendDataPtr StoreName(bool send);
    SendDataPtr StoreSettings(bool send);
    SendDataPtr StoreGate(bool send);
    SendDataPtr StoreLimiter(bool send);
    void StoreAll() override;
    void MarkGroupPending(int group) override;

    void LoadFromBlock(const std::uint8_t* block) override;
    SendDataPtr NextPendingFrame() override;
    void ClearPending() override;

    bool IsNamePending() const { return m_values.IsDirty(NAME_GROUP); }
    bool IsSettingsPending() const { return m_values.IsDirty(SETTINGS_GROUP); }
    bool IsLimiterPending() const { return m_values.IsDirty(LIMITER_GROUP); }

protected:
    CInputChannel(int blockType, int channel, EqSetKind eqKind, ChannelColour colour);

    // The crossovers of a loaded block are applied as user changes (moving attached faders).
    virtual bool LoadsCrossoversAsUser() const { return false; }
    // Loads the name field; the music channel trims it, the microphone keeps it as stored.
    virtual void LoadName(const std::uint8_t* field);

    // A value's write through its field row; its group is dirty exactly when linked.
    void SetValue(int offset, int code);
    int GetValue(int offset) const { return m_values.Get(offset); }

    // The name as typed: the microphone keeps one character more than its field holds, and a
    // name that does not fit is refused when it is stored, so the text is the editor's own.
    std::string m_strName;

private:
    // The group's values into the live block; its frame when send is set.
    SendDataPtr StoreGroup(int group, bool send);

    CFieldValues m_values;
};
