#include "core/tuning/GridCurve.h"

#include <algorithm>
#include <cmath>

#include "core/channels/ChannelModel.h"

GridRange GridRange::Intersect(const GridRange& other) const {
    return {std::max(first, other.first), std::min(last, other.last)};
}

GridRange GridRangeOf(double loHz, double hiHz) {
    GridRange r{FREQ_GRID_SIZE, -1};
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) {
        if (FreqGrid[i] < loHz || FreqGrid[i] > hiHz) continue;
        r.first = std::min(r.first, i);
        r.last = i;
    }
    return r;
}

namespace {
GridCurve SumOfBands(const CChannelModel& channel, int count) {
    GridCurve sum{};
    for (int k = 0; k < count; ++k) {
        const double* curve = channel.Band(k).GetCurve();
        for (int i = 0; i < FREQ_GRID_SIZE; ++i) sum[i] += curve[i];
    }
    return sum;
}
} // namespace

GridCurve ChannelFilterCurve(const CChannelModel& channel) { return SumOfBands(channel, channel.BandCount()); }

GridCurve ChannelBandCurve(const CChannelModel& channel) { return SumOfBands(channel, channel.PeqCount()); }

GridCurve PredictedResponse(const GridCurve& measurement, const CChannelModel& channel) {
    GridCurve result = ChannelFilterCurve(channel);
    for (int i = 0; i < FREQ_GRID_SIZE; ++i) result[i] += measurement[i];
    return result;
}

double MeanOver(const GridCurve& curve, const GridRange& range) {
    if (range.Empty()) return 0.0;
    double sum = 0.0;
    for (int i = range.first; i <= range.last; ++i) sum += curve[i];
    return sum / range.Count();
}

double LevelFreeRms(const GridCurve& curve, const GridCurve& target, const GridRange& range) {
    if (range.Empty()) return 0.0;
    double sum = 0.0, sumSq = 0.0;
    for (int i = range.first; i <= range.last; ++i) {
        const double d = curve[i] - target[i];
        sum += d;
        sumSq += d * d;
    }
    const double n = range.Count();
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sumSq / n - mean * mean));
}
