#include "core/link/RoundTrip.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int MAX_BACK_OFF = 8;
} // namespace

void CRoundTrip::Reset() {
    m_srtt = m_rttvar = 0;
    m_nSamples = 0;
    m_nBackOff = 1;
}

void CRoundTrip::AddSample(double ms) {
    ms = std::max(0.0, ms);
    if (m_nSamples == 0) {
        m_srtt = ms;
        m_rttvar = ms / 2;
    } else {
        // The deviation first, against the old mean.
        m_rttvar = 0.75 * m_rttvar + 0.25 * std::abs(m_srtt - ms);
        m_srtt = 0.875 * m_srtt + 0.125 * ms;
    }
    ++m_nSamples;
    m_nBackOff = 1;
}

void CRoundTrip::BackOff() { m_nBackOff = std::min(m_nBackOff * 2, MAX_BACK_OFF); }

int CRoundTrip::TimeoutMs() const {
    const double line = m_nSamples == 0 ? m_limits.initialMs : m_srtt + std::max(GRANULARITY_MS, 4 * m_rttvar);
    const double ms = std::max(static_cast<double>(m_limits.floorMs), line) * m_nBackOff;
    const double scaled = std::min(ms, static_cast<double>(m_limits.ceilingMs)) * m_limits.scale;
    // Bounded well inside an int, also for an absurd scale (a day).
    return std::clamp(static_cast<int>(std::ceil(std::min(scaled, 86400000.0))), 1, 86400000);
}
