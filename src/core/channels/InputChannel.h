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
    int GetVolume() const { return m_bMuted ? 0 : m_nVolume; }
    bool IsMuted() const { return m_bMuted; }
    int GetDelay() const { return m_nDelay; }
    int GetSwitch() const { return m_nSwitch; }
    int GetPolarity() const { return m_nPolarity; }
    int GetNoiseGate() const { return m_nNoiseGate; }
    int GetLimitThreshold() const { return m_nLimitThreshold; }

    // --- Texts --------------------------------------------------------------------------------
    std::string VolumeText() const;
    std::string PolarityText() const;
    std::string SwitchText() const;
    std::string DelayText() const;
    std::string LimitThresholdText() const;
    std::string NoiseGateText() const;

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

    bool IsNamePending() const { return m_bNamePending; }
    bool IsSettingsPending() const { return m_bSettingsPending; }
    bool IsLimiterPending() const { return m_bLimiterPending; }

protected:
    CInputChannel(int blockType, int channel, EqSetKind eqKind, ChannelColour colour);

    // The channel's own bytes of the settings group (the microphone's feedback and 0x4A).
    virtual void StoreSettingsExtra(std::uint8_t* block) const { (void)block; }
    virtual void LoadSettingsExtra(const std::uint8_t* block) { (void)block; }
    // The crossovers of a loaded block are applied as user changes (moving attached faders).
    virtual bool LoadsCrossoversAsUser() const { return false; }
    // Loads the name field; the music channel trims it, the microphone keeps it as stored.
    virtual void LoadName(const std::uint8_t* field);

    void MarkSettings() { m_bSettingsPending = Linked(); }

    std::string m_strName;

private:
    int m_nSwitch = 1;
    int m_nPolarity = 0;
    int m_nDelay = 0;
    int m_nVolume = 50;
    bool m_bMuted = false;
    int m_nNoiseGate = 0;
    int m_nLimitThreshold = 500;
    int m_nLimit2 = 0;
    int m_nLimit3 = 0;

    bool m_bSettingsPending = false;
    bool m_bNamePending = false;
    bool m_bGatePending = false;
    bool m_bLimiterPending = false;
};
