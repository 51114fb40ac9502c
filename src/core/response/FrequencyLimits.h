// The frequencies a band or a crossover may take. The panels' frequency fields and faders and the
// graph's crossover drag keep to these ranges.
#pragma once

#include "core/model/Scales.h"

constexpr int SUBWOOFER_HIGH_PASS_MAX = 100;
constexpr int SUBWOOFER_LOW_PASS_END = 500; // the subwoofer low-pass ends here; parked here it is off
constexpr int EFFECT_HIGH_PASS_MAX = 1000;
constexpr int EFFECT_LOW_PASS_MIN = 5000;
constexpr int SHELF_SPLIT_HZ = 2000; // low shelves stay at or below, high shelves above

struct FrequencyLimits {
    int minHz = FREQ_MIN;
    int maxHz = FREQ_MAX;
    bool operator==(const FrequencyLimits&) const = default;
};

// A crossover on a channel kind (CHANNEL_...): the subwoofer's and the effect's are held to
// their part of the axis, every other one takes all of it.
FrequencyLimits CrossoverFrequencyLimits(int channelKind, bool highPass);
// An EQ band of a filter type (FILTER_...): shelves stay on their side of 2000 Hz.
FrequencyLimits BandFrequencyLimits(int type);
// A frequency moved to the side of the split a shelf of this type keeps to; any other type keeps
// the frequency as it is.
int KeepShelfSide(int type, int hz);
