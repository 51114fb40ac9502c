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

    // Group 9 of the block without the switch: what linked outputs share, copied whole.
    struct Settings {
        int polarity = 0;
        int gain = 66;
        bool muted = false;
        int delay = 0;
        int micReduce = 74;
        int reduceThreshold = 34;

        void Read(const std::uint8_t* block);
        void Write(std::uint8_t* block) const;
    };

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
    int GetSwitch() const { return m_nSwitch; }
    int GetPolarity() const { return m_settings.polarity; }
    int GetGain() const { return m_settings.gain; }
    bool IsMuted() const { return m_settings.muted; }
    int GetDelay() const { return m_settings.delay; }
    int GetMicReduce() const { return m_settings.micReduce; }
    int GetReduceThreshold() const { return m_settings.reduceThreshold; }
    int GetLimitThreshold() const { return m_nLimitThreshold; }
    int GetLimitAttack() const { return m_nLimitAttack; }
    int GetLimitRelease() const { return m_nLimitRelease; }
    int GetMicMix() const { return m_nMicMix; }
    int GetMusicMix() const { return m_nMusicMix; }
    int GetEffectMix() const { return m_nEffectMix; }
    bool IsMicMixOff() const { return m_bMicMixOff; }
    bool IsMusicMixOff() const { return m_bMusicMixOff; }
    bool IsEffectMixOff() const { return m_bEffectMixOff; }

    // --- Texts --------------------------------------------------------------------------------------
    std::string GainText() const;
    std::string PolarityText() const;
    std::string SwitchText() const;
    std::string DelayText() const;
    std::string LimitThresholdText() const;
    std::string AttackText() const;
    std::string ReleaseText() const;
    std::string MicReduceText() const;
    std::string ReduceThresholdText() const;
    std::string MicMixText() const;
    std::string MusicMixText() const;
    std::string EffectMixText() const;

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

    bool IsNamePending() const { return m_bNamePending; }
    bool IsGroup9Pending() const { return m_bGroup9Pending; }
    bool IsMixPending() const { return m_bMixPending; }
    bool IsLimiterPending() const { return m_bLimiterPending; }

protected:
    double LevelDb() const override { return m_settings.gain - 60; }

private:
    template <typename Copy>
    void ForEachLinked(Copy copy);
    void CopyGroup9ToLinked();
    void CopyLimiterToLinked();
    void CopyMixToLinked();
    void CopyMixOffToLinked();

    std::string m_strName;
    int m_nSwitch = 0;
    Settings m_settings;
    int m_nLimitThreshold = 500;
    int m_nLimitAttack = 106;
    int m_nLimitRelease = 5;
    int m_nMicMix = 80;
    int m_nMusicMix = 80;
    int m_nEffectMix = 80;
    bool m_bMicMixOff = false;
    bool m_bMusicMixOff = false;
    bool m_bEffectMixOff = false;

    bool m_bNamePending = false;
    bool m_bMixPending = false;
    bool m_bGroup9Pending = false;
    bool m_bLimiterPending = false;

    int m_nIndex;
    CKTV_OutData* const* m_pOutputs = nullptr;
    const int* m_pLinkGroups = nullptr;
};
