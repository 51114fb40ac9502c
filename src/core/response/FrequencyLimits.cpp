/*
 * Turns a channel kind or a filter type into the frequency range a crossover or EQ band may take,
 * and keeps shelves on their side of 2000 Hz.
 */
#include "core/response/FrequencyLimits.h"

#include <algorithm>

#include "core/response/Filter.h"

FrequencyLimits CrossoverFrequencyLimits(int channelKind, bool highPass) {
    switch (channelKind) {
    case CHANNEL_SUBWOOFER: return {FREQ_MIN, highPass ? SUBWOOFER_HIGH_PASS_MAX : SUBWOOFER_LOW_PASS_END};
    case CHANNEL_EFFECT:
        return highPass ? FrequencyLimits{FREQ_MIN, EFFECT_HIGH_PASS_MAX}
                        : FrequencyLimits{EFFECT_LOW_PASS_MIN, FREQ_MAX};
    // Ordinary channels get the default full range.
    default: return {};
    }
}

FrequencyLimits BandFrequencyLimits(int type) {
    switch (type) {
    case FILTER_LOW_SHELF: return {FREQ_MIN, SHELF_SPLIT_HZ};
    case FILTER_HIGH_SHELF: return {SHELF_SPLIT_HZ, FREQ_MAX};
    default: return {};
    }
}

// Example: a low shelf at 3150 Hz becomes 2000 Hz and a high shelf at 800 Hz becomes 2000 Hz; 2000
// itself passes both.
int KeepShelfSide(int type, int hz) {
    // Only the split is enforced: a frequency from elsewhere is not pulled into the axis here.
    if (type == FILTER_LOW_SHELF) return std::min(hz, BandFrequencyLimits(type).maxHz);
    if (type == FILTER_HIGH_SHELF) return std::max(hz, BandFrequencyLimits(type).minHz);
    return hz;
}
