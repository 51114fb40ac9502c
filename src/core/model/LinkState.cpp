/*
 * Fills and reads the link state's processor ID table and clears its meter levels.
 */
#include "core/model/LinkState.h"

#include <algorithm>

void LinkState::OfferAllIds() {
    // Entry i holds i + 1, so every ID from 1 to DEVICE_ID_COUNT is offered.
    for (int i = 0; i < DEVICE_ID_COUNT; ++i) deviceIdTable[i] = i + 1;
}

void LinkState::ClearMeters() { std::fill(std::begin(meterLevels), std::end(meterLevels), 0); }

std::vector<int> LinkState::FoundIds() const {
    std::vector<int> ids;
    for (int id : deviceIdTable)
        if (id != 0) ids.push_back(id);
    return ids;
}
