// The link's side of the editor's state: which processor the editor talks to and over which port,
// whether it is linked, and what the processors last reported (levels, answering IDs). The
// editor's session owns one; the receiver and the controller are handed the one they work on, so
// tests, the fuzzer and fleet commands can hold several.
#pragma once

#include <string>
#include <vector>

#include "core/model/DataDefine.h"

struct LinkState {
    int meterLevels[METER_COUNT] = {};
    int deviceIdTable[DEVICE_ID_COUNT] = {}; // entry id-1 is id when that processor may be chosen
    int deviceId = 1;                        // current processor
    int linked = 0;                          // a processor is linked: setters mark their groups pending
    std::string portName = "NULL";           // chosen in the connect dialog; "NULL" while none is
    bool transferBusy = false;               // a transfer batch runs; the transfer display blinks

    LinkState() { OfferAllIds(); }
    // Until a search says otherwise every ID is offered.
    void OfferAllIds();
    void ClearMeters();
    // The non-zero entries of the ID table, in table order.
    std::vector<int> FoundIds() const;
    void Reset() { *this = LinkState(); } // the state at start-up
};
