// A response on the 241 frequencies of the graph, and the sums and figures taken over it:
// a channel's summed filter curve, the predicted result of a measured room, the level-free RMS
// deviation between two curves over a frequency range.
#pragma once

#include <array>

#include "core/model/Scales.h"

class CChannelModel;

using GridCurve = std::array<double, FREQ_GRID_SIZE>;

// Grid indices first..last, both included; empty when first > last.
struct GridRange {
    int first = 0;
    int last = FREQ_GRID_SIZE - 1;
    bool Empty() const { return first > last; }
    int Count() const { return Empty() ? 0 : last - first + 1; }
    bool Contains(int i) const { return i >= first && i <= last; }
    GridRange Intersect(const GridRange& other) const;
};

// The grid points from loHz to hiHz, both included.
GridRange GridRangeOf(double loHz, double hiHz);

// Sum of every filter of the channel (EQ bands, high-pass, low-pass) in dB, without its level.
GridCurve ChannelFilterCurve(const CChannelModel& channel);
// The channel's EQ bands alone (no crossovers).
GridCurve ChannelBandCurve(const CChannelModel& channel);
// measurement + the channel's summed filter curve: what the room will measure with this EQ.
GridCurve PredictedResponse(const GridCurve& measurement, const CChannelModel& channel);

double MeanOver(const GridCurve& curve, const GridRange& range);
// RMS of (curve - target) over the range after removing its mean: the level of a response does
// not matter, its shape does. 0 for an empty range.
double LevelFreeRms(const GridCurve& curve, const GridCurve& target, const GridRange& range);
