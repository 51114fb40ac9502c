// The effect panel: the small EQ of the echo/reverb effect, three peaking bands and the
// high-pass/low-pass pair. The echo and reverb values themselves are edited in the main view.
//
// The crossovers of the effect live in fixed bands of the spectrum (high-pass up to 1 kHz,
// low-pass from 5 kHz), so each row gets its own frequency range and the pair never needs
// holding apart; their family is fixed by the band set and is not offered.
#pragma once

#include "ui/panels/ChannelPanel.h"

class CEffect_Data;

class CEffectDlg : public CChannelPanel {
    Q_OBJECT
public:
    static constexpr int kBandCount = 3;
    static constexpr int kHighPassRow = kBandCount;
    static constexpr int kLowPassRow = kBandCount + 1;
    // Size of the panel host in dialog units.
    static constexpr int kWidthDlu = 458;
    static constexpr int kHeightDlu = 142;

    explicit CEffectDlg(QWidget* parent = nullptr);

    // The effect shown; nullptr before the first LoadFromModel.
    CEffect_Data* Effect() const { return m_pEffect; }

protected:
    CChannelModel* TakeChannel() override;

private:
    CEffect_Data* m_pEffect = nullptr;
};
