// The measurements and targets of an editing session, one of each per channel. They live as long
// as the session (nothing is stored in preset files) and can be cleared one by one.
#pragma once

#include <array>
#include <optional>

#include "core/tuning/MeasuredResponse.h"
#include "core/tuning/TuningChannel.h"

class CTuningSession {
public:
    void SetMeasurement(TuningChannel channel, const GridResponse& measurement);
    void SetTarget(TuningChannel channel, const GridResponse& target);
    void ClearMeasurement(TuningChannel channel);
    void ClearTarget(TuningChannel channel);
    void ClearAll();

    // nullptr when the channel has none.
    const GridResponse* Measurement(TuningChannel channel) const;
    // The channel's target, or the flat one when none is set.
    const GridResponse& Target(TuningChannel channel) const;
    bool HasTarget(TuningChannel channel) const;

private:
    static int Slot(TuningChannel channel);

    std::array<std::optional<GridResponse>, TUNING_CHANNEL_COUNT> m_Measurements;
    std::array<std::optional<GridResponse>, TUNING_CHANNEL_COUNT> m_Targets;
    GridResponse m_Flat = FlatTarget();
};
