// One of the six outputs (block type 4, channel = output number 0..5): switch, polarity, level,
// delay, the music reduction while the microphone is used, the three mix levels, the limiter, a
// name, seven EQ bands and a crossover pair.
//
// Groups of the block: 0..6 bands, 9 switch/polarity/level/delay/reduction, 10 crossovers,
// 11 mix, 13 limiter, 14 name. Groups 7, 8 and 12 are never written.
//
// Linked outputs (equal entries in the container's OutputLinkGroup) follow each other: the level, delay,
// polarity, reduction, limiter and mix setters copy their group's values to every linked output
// of the same container.
#pragma once

#include <cstdint>
#include <string>

#include "core/channels/ChannelModel.h"
#include "core/channels/FieldValues.h"
#include "core/model/DataDefine.h"
#include "core/model/EditorViewState.h"
#include "core/response/BandEdit.h"

class CKTV_OutData : public CChannelModel {
public:
    static constexpr int SETTINGS_GROUP = 9;
    static constexpr int CROSSOVER_GROUP = 10;
    static constexpr int MIX_GROUP = 11;
    static constexpr int LIMITER_GROUP = 13;
    static constexpr int NAME_GROUP = 14;
    static constexpr int SUBWOOFER = 5;

    // Output `index` (0..5; anything else is taken as the nearest) with its name, colour and
    // band set; the subwoofer (5) gets low bands and a 100 Hz low-pass.
    explicit CKTV_OutData(int index);

    bool OffersShelves() const override { return true; }

    // The outputs of the same container, indexed by output number, and that container's link
    // group of each output, for copying to linked outputs. Without a table nothing is copied.
    void SetOutputTable(CKTV_OutData* const* outputs, const int* linkGroups) {
        m_pOutputs = outputs;
        m_pLinkGroups = linkGroups;
    }

    // --- Setters --------------------------------------------------------------------------------
    void SetName(const std::string& text);
    void SetSwitch(int v); // not copied to linked outputs
    void SetPolarity(int v);
    void SetGain(int code); // muted exactly when code is 0
    void SetDelay(int code);
    void SetMicReduce(int code);
    void SetReduceThreshold(int code);
    void SetLimitThreshold(int code);
    void SetLimitAttack(int code);
    void SetLimitRelease(int code);
    void SetMicMix(int percent);
    void SetMusicMix(int percent);
    void SetEffectMix(int percent);
    void SetMicMixOff(bool off);
    void SetMusicMixOff(bool off);
    void SetEffectMixOff(bool off);

    // --- Getters ----------------------------------------------------------------------------------
    int GetIndex() const { return m_nIndex; }
    const std::string& GetName() const { return m_strName; }
    int GetSwitch() const { return m_values.Get(OutOff::SWITCH); }
    int GetPolarity() const { return m_values.Get(OutOff::POLARITY); }
    int GetGain() const { return m_values.Get(OutOff::GAIN); }
    bool IsMuted() const { return GetGain() == 0; }
    int GetDelay() const { return m_values.Get(OutOff::DELAY); }
    int GetMicReduce() const { return m_values.Get(OutOff::MIC_REDUCE); }
    int GetReduceThreshold() const { return m_values.Get(OutOff::REDUCE_THRESHOLD); }
    int GetLimitThreshold() const { return m_values.Get(OutOff::LIMIT_THRESHOLD); }
    int GetLimitAttack() const { return m_values.Get(OutOff::LIMIT_ATTACK); }
    int GetLimitRelease() const { return m_values.Get(OutOff::LIMIT_RELEASE); }
    int GetMicMix() const { return m_held.Get(HeldOff::MIC_MIX); }
    int GetMusicMix() const { return m_held.Get(HeldOff::MUSIC_MIX); }
    int GetEffectMix() const { return m_held.Get(HeldOff::EFFECT_MIX); }
    bool IsMicMixOff() const { return m_held.Get(HeldOff::MIC_MIX_OFF) != 0; }
    bool IsMusicMixOff() const { return m_held.Get(HeldOff::MUSIC_MIX_OFF) != 0; }
    bool IsEffectMixOff() const { return m_held.Get(HeldOff::EFFECT_MIX_OFF) != 0; }

    // --- Group writers (into the live output block; a frame when send is set) ------------------
    SendDataPtr StoreGroup9(bool send);
    SendDataPtr StoreMix(bool send);
    SendDataPtr StoreLimiter(bool send);
    SendDataPtr StoreName(bool send = true);
    void StoreAll() override;
    void MarkGroupPending(int group) override;

    // Loads the block; a subwoofer crossover above the enforced ceiling takes the ceiling.
    void LoadFromBlock(const std::uint8_t* block) override;
    SendDataPtr NextPendingFrame() override;
    void ClearPending() override;
    // Group 9, mix, limiter and every filter's flag := pending (the name flag is left alone).
    void SetAllPending(bool pending);

    // Takes every parameter of another output except the switch and the name (used when an
    // output joins a link group that already has a member).
    void CopyFrom(const CKTV_OutData& other);
    // Row 0..6 an EQ band, 7 the high-pass, 8 the low-pass: the edited value (or every value of
    // the row) onto each linked output, through its setters so that it is sent. The subwoofer's
    // crossovers are its own: they are neither given nor taken.
    void CopyRowToLinked(int row, BandEdit what);
    void CopyRowToLinked(int row);
    // Every EQ band row: after a change made to many bands at once (an import, an automatic EQ).
    void CopyBandsToLinked();

    bool IsNamePending() const { return m_values.IsDirty(NAME_GROUP); }
    bool IsGroup9Pending() const { return m_values.IsDirty(SETTINGS_GROUP); }
    bool IsMixPending() const { return m_values.IsDirty(MIX_GROUP); }
    bool IsLimiterPending() const { return m_values.IsDirty(LIMITER_GROUP); }

protected:
    double LevelDb() const override { return GetGain() - 60; }

private:
    template <typename Copy>
    void ForEachLinked(Copy copy);
    // A value's write through its field row; its group is dirty exactly when linked.
    void SetValue(int offset, int code);
    // The values of `group` that linked outputs follow (the table's link rule), onto each of
    // them (marking the group there) or from another output.
    void CopyGroupToLinked(int group);
    void CopyGroupFrom(const CKTV_OutData& other, int group);
    // A held value's write; the mix group is dirty exactly when linked, here and on every linked
    // output, which follows it.
    void SetHeld(int offset, int code);
    SendDataPtr StoreGroup(int group, bool send);

    // The name as typed (refused when stored if it does not fit): the editor's own.
    std::string m_strName;

    CFieldValues m_values{FieldBlock::Output};
    CFieldValues m_held{FieldBlock::OutputHeld};
    int m_nIndex;
    CKTV_OutData* const* m_pOutputs = nullptr;
    const int* m_pLinkGroups = nullptr;
};
