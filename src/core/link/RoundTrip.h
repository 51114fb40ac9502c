// How long an answer may take on this line, learnt from the session's own frames the way TCP
// learns its retransmission time: a smoothed round trip and its mean deviation, from answers to
// frames written once (a frame written twice cannot say which write was answered).
#pragma once

struct RoundTripLimits {
    // No answer is overdue sooner than this: the processor's own work on a frame, whatever the line.
    int floorMs = 500;
    // Before the first answer has been timed.
    int initialMs = 500;
    // However slow the line looked, an answer is overdue after this.
    int ceilingMs = 30000;
    // Multiplies the result (a user's allowance for a line slower than it looks).
    double scale = 1.0;
};

class CRoundTrip {
public:
    // Granularity of the wait: the send timer's period. A steady line still gets this much slack.
    static constexpr double GRANULARITY_MS = 10.0;

    explicit CRoundTrip(const RoundTripLimits& limits = {}) : m_limits(limits) {}

    void SetLimits(const RoundTripLimits& limits) { m_limits = limits; }
    const RoundTripLimits& Limits() const { return m_limits; }
    // Forgets every sample: a new session, perhaps over another line.
    void Reset();
    // The time from the only write of a frame to its answer.
    void AddSample(double ms);
    // A frame had to be written again: until an answer is timed, the next ones wait twice as
    // long (up to 8 times), so a line slower than the estimate is measured instead of flooded.
    void BackOff();

    int Samples() const { return m_nSamples; }
    double SmoothedMs() const { return m_srtt; }
    double VariationMs() const { return m_rttvar; }
    // How long to wait for an answer before writing the frame again:
    // max(floor, smoothed + 4 x variation) x back-off x scale, within the ceiling.
    int TimeoutMs() const;

private:
    RoundTripLimits m_limits;
    double m_srtt = 0, m_rttvar = 0;
    int m_nSamples = 0;
    int m_nBackOff = 1;
};
