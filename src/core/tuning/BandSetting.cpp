/*
 * Moves EQ band values between a channel's filters and BandSetting records, and formats a record
 * as the text that lists show.
 */
#include "core/tuning/BandSetting.h"

#include <algorithm>

#include "core/channels/ChannelModel.h"

namespace {
// Fields are filled in declaration order: type, hz, gainStep, bwStep, slope.
BandSetting ReadBand(const CFilter& band) {
    return {band.GetType(), band.GetFrequency(), band.GetGainIndex(), band.GetBandwidthIndex(), band.GetSlope()};
}
} // namespace

std::string BandSettingText(const BandSetting& b) {
    // Any type other than the two shelves is labelled PK.
    const char* type = b.type == FILTER_LOW_SHELF ? "LSC" : b.type == FILTER_HIGH_SHELF ? "HSC" : "PK";
    std::string text =
        std::string(type) + " " + FrequencyHzText(b.hz) + " " + GainCodeText(GainCodeFromIndex(b.gainStep));
    if (b.type == FILTER_PEQ) text += " " + BandwidthStepText(b.bwStep);
    else text += b.slope == 1 ? " 12dB/Oct" : " 6dB/Oct";
    return text;
}

std::vector<BandSetting> ReadBandSettings(const CChannelModel& channel) {
    std::vector<BandSetting> settings;
    for (int i = 0; i < channel.PeqCount(); ++i) settings.push_back(ReadBand(channel.Band(i)));
    return settings;
}

void ApplyBandSettings(CChannelModel& channel, const std::vector<BandSetting>& settings) {
    // Counts can differ: with 9 bands and 7 settings, bands 7 and 8 are left alone.
    const int count = std::min(channel.PeqCount(), static_cast<int>(settings.size()));
    for (int i = 0; i < count; ++i) {
        CFilter& band = channel.Band(i);
        const BandSetting& s = settings[i];
        if (ReadBand(band) == s) continue;
        band.BeginBatch();
        band.SetType(s.type); // before the frequency: the type moves a shelf to its side of 2 kHz
        band.SetSlope(s.slope, true);
        band.SetFrequency(s.hz, true);
        band.SetBandwidthIndex(s.bwStep);
        band.SetGainIndex(s.gainStep);
        band.EndBatch();
    }
    // Runs once after all bands, even when no band changed.
    channel.RecomputeCurve();
}
