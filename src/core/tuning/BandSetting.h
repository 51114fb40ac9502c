// The values of one EQ band in the processor's own steps, and the one road by which the tuning
// code changes a channel's bands: through the band setters, so that the curve, the handles and
// (while linked) the pending flags follow as for any other edit.
#pragma once

#include <string>
#include <vector>

#include "core/model/Scales.h"
#include "core/response/Filter.h"

class CChannelModel;

struct BandSetting {
    int type = FILTER_PEQ;         // peaking, low shelf or high shelf
    int hz = 1000;                 // 20..20000
    int gainStep = GAIN_STEP_ZERO; // 0..450; 300 = 0 dB = off
    int bwStep = 25;               // 0..295 (peaking)
    int slope = 0;                 // shelf slope 0 = 6 dB/Oct, 1 = 12 dB/Oct; 0 for peaking
    bool operator==(const BandSetting&) const = default;
    bool IsOff() const { return gainStep == GAIN_STEP_ZERO; }
};

// "PK 100Hz -3.0dB 1.00Oct", "LSC 80Hz 4.0dB 12dB/Oct": a band as lists and summaries show it.
std::string BandSettingText(const BandSetting& band);

// The settings of the channel's EQ bands, band 0 first.
std::vector<BandSetting> ReadBandSettings(const CChannelModel& channel);
// Writes settings[i] into band i (bands beyond either count are left alone) and recomputes the
// channel's curve. A band whose setting is unchanged is not touched, so nothing is marked pending
// for it.
void ApplyBandSettings(CChannelModel& channel, const std::vector<BandSetting>& settings);
