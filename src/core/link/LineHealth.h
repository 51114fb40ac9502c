// The line's health in one short text, the same in the editor's status strip and in
// `ktvctl info`: the round trip measured on the session's frames and the frames the receiver
// dropped, split into those the line damaged and those it discarded as answering nothing asked.
#pragma once

#include <string>

#include "core/link/KTVCommand.h"
#include "core/link/RoundTrip.h"

struct LineHealth {
    double roundTripMs = -1; // -1: nothing timed yet
    double variationMs = 0;
    int damaged = 0;        // no end mark, bad checksum, over-long
    int discarded = 0;      // valid frames taken for nothing: wrong address, unknown, unmatched
    int unmatched = 0;      // of those, answers to no request in flight (late, duplicate, stray)
    long long overflow = 0; // bytes the port dropped: they came faster than the link reads
    bool operator==(const LineHealth&) const = default;
};

LineHealth MeasureLineHealth(const CRoundTrip& roundTrip, const ReceiveDiscards& discards);
// In the language the flag picks, e.g. "round trip 12 ms ±3 · damaged 0 · discarded 2 (unmatched 2)";
// brief: without the variation and the unmatched count ("RTT 12 ms · damaged 0 · discarded 2").
// Both end with " · overflow N bytes" once the port has dropped bytes.
std::string LineHealthText(const LineHealth& health, bool brief = false);
