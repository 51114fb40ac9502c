#include "core/tuning/TuningSession.h"

#include <algorithm>

int CTuningSession::Slot(TuningChannel channel) {
    return std::clamp(static_cast<int>(channel), 0, TUNING_CHANNEL_COUNT - 1);
}

void CTuningSession::SetMeasurement(TuningChannel channel, const GridResponse& measurement) {
    m_Measurements[Slot(channel)] = measurement;
}

void CTuningSession::SetTarget(TuningChannel channel, const GridResponse& target) { m_Targets[Slot(channel)] = target; }

void CTuningSession::ClearMeasurement(TuningChannel channel) { m_Measurements[Slot(channel)].reset(); }

void CTuningSession::ClearTarget(TuningChannel channel) { m_Targets[Slot(channel)].reset(); }

void CTuningSession::ClearAll() {
    for (auto& m : m_Measurements) m.reset();
    for (auto& t : m_Targets) t.reset();
}

const GridResponse* CTuningSession::Measurement(TuningChannel channel) const {
    const auto& m = m_Measurements[Slot(channel)];
    return m ? &*m : nullptr;
}

const GridResponse& CTuningSession::Target(TuningChannel channel) const {
    const auto& t = m_Targets[Slot(channel)];
    return t ? *t : m_Flat;
}

bool CTuningSession::HasTarget(TuningChannel channel) const { return m_Targets[Slot(channel)].has_value(); }
