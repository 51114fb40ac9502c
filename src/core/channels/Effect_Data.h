// The echo/reverb effect (block type 2, channel 0): echo and reverb settings, the effect return
// volume, a name and a small EQ of three bands with a crossover pair.
//
// Groups of the block: 0..2 bands (3..7 are never written), 8 crossovers, 9 echo, 10 reverb and
// volume, 11 name.
#pragma once

#include <cstdint>
#include <string>

#include "core/channels/ChannelModel.h"
#include "core/channels/FieldValues.h"
#include "core/model/DataDefine.h"

class CEffect_Data : public CChannelModel {
public:
    static constexpr int CROSSOVER_GROUP = 8;
    static constexpr int ECHO_GROUP = 9;
    static constexpr int REVERB_GROUP = 10;
    static constexpr int NAME_GROUP = 11;

    CEffect_Data();

    // --- Setters: echo values mark group 9, reverb values and the volume group 10 -----------
    void SetEchoSpace(int v);
    void SetEchoDelay(int v);
    void SetEchoLevel(int v);
    void SetEchoRepeat(int v);
    void SetEchoLoRatio(int v);
    void SetReverbTime(int v);
    void SetReverbLevel(int v);
    void SetReverbLoRatio(int v);
    void SetReverbPreDelay(int v);
    void SetEffectVolume(int v);
    // Any value of the block by its field offset, the road every named setter takes: its group
    // is dirty exactly when linked, as for every edit.
    void SetField(int offset, int code);

    // --- Getters ----------------------------------------------------------------------------
    std::string GetName() const { return m_values.Name(EffectOff::NAME); }
    int GetEchoSpace() const { return m_values.Get(EffectOff::ECHO_SPACE); }
    int GetEchoDelay() const { return m_values.Get(EffectOff::ECHO_DELAY); }
    int GetEchoLevel() const { return m_values.Get(EffectOff::ECHO_LEVEL); }
    int GetEchoRepeat() const { return m_values.Get(EffectOff::ECHO_REPEAT); }
    int GetEchoLoRatio() const { return m_values.Get(EffectOff::ECHO_LO_RATIO); }
    int GetValue54() const { return m_values.Get(EffectOff::EFFECT54); }
    int GetReverbTime() const { return m_values.Get(EffectOff::REVERB_TIME); }
    int GetReverbLevel() const { return m_values.Get(EffectOff::REVERB_LEVEL); }
    int GetReverbLoRatio() const { return m_values.Get(EffectOff::REVERB_LO_RATIO); }
    int GetEffectVolume() const { return m_values.Get(EffectOff::EFFECT_VOLUME); }
    int GetReverbPreDelay() const { return m_values.Get(EffectOff::REVERB_PRE_DELAY); }

    // The echo and reverb values as a block holds them, into any block (the report reads them
    // from there through the field table).
    void WriteValues(std::uint8_t* block) const;

    // --- Group writers (into the live effect block; a frame when send is set) ----------------
    SendDataPtr StoreName(bool send = true);
    SendDataPtr StoreEchoGroup(bool send = true);
    SendDataPtr StoreReverbGroup(bool send = true);
    void StoreAll() override;
    void MarkGroupPending(int group) override;

    void LoadFromBlock(const std::uint8_t* block) override;
    SendDataPtr NextPendingFrame() override;
    void ClearPending() override { SetAllPending(false); }
    // The name, echo and reverb flags and every filter's flag := pending.
    void SetAllPending(bool pending);

    bool IsNamePending() const { return m_values.IsDirty(NAME_GROUP); }

private:
    // The group's values into the live block; its frame when send is set.
    SendDataPtr StoreGroup(int group, bool send);

    CFieldValues m_values{FieldBlock::Effect};
};
