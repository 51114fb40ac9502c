// Automatic EQ: peaking bands for a channel's free bands that bring the predicted result
// (measurement + the channel's filters) close to a target over a frequency range.
//
// The deviation is taken without its mean level (a response's level is set elsewhere), as the
// RMS over the grid points of the range. Bands are placed one at a time on the largest remaining
// deviation, peaks before dips (boosts are limited and gently penalised: a cut costs no headroom),
// and after each placement frequency, gain and bandwidth of all placed bands are refined together
// by a coordinate descent over the processor's own steps: grid frequencies, 0.1 dB, 0.01 octave.
// Each trial is the band's real curve (CFilter), so the proposal predicts exactly what the
// processor will do. A band that does not earn its place is left off, and a result worse than
// the channel as it is is never proposed.
//
// The crossovers count as part of the target's shape: the optimiser does not fight the roll-off
// the engineer set (which matters on the subwoofer, whose range is its crossover band).
#pragma once

#include <vector>

#include "core/tuning/BandSetting.h"
#include "core/tuning/GridCurve.h"
#include "core/tuning/MeasuredResponse.h"
#include "core/tuning/TuningMessage.h"

class CChannelModel;

constexpr double AUTO_EQ_LO_HZ = 40.0;
constexpr double AUTO_EQ_HI_HZ = 16000.0;
constexpr double AUTO_EQ_MAX_BOOST_DB = 6.0;

struct AutoEqOptions {
    double loHz = 0.0; // 0 for both: the channel's default range
    double hiHz = 0.0;
    double maxBoostDb = AUTO_EQ_MAX_BOOST_DB;
    // false: only bands that are off are free, bands in use stay as they are. true: every EQ
    // band is free (a fresh start).
    bool useAllBands = false;
};

// 40 Hz..16 kHz, except on the subwoofer: from its high-pass (at least 20 Hz) to its low-pass.
void DefaultAutoEqRange(const CChannelModel& channel, double* loHz, double* hiHz);

struct AutoEqResult {
    bool ok = false;
    TuningMessage error;
    std::vector<BandSetting> bands; // every EQ band of the channel; apply with ApplyBandSettings
    std::vector<int> changedBands;  // indices of the bands the proposal changes
    double loHz = 0.0, hiHz = 0.0;  // the range used
    GridRange range;                // its grid points within the measurement
    double rmsBefore = 0.0;         // level-free RMS deviation from the target, dB
    double rmsAfter = 0.0;
    GridCurve predicted{}; // measurement + the proposed filters (crossovers included)
};

AutoEqResult ComputeAutoEq(const GridResponse& measurement, const GridResponse& target, const CChannelModel& channel,
                           const AutoEqOptions& options = {});
