#pragma once

#include "core/presets/PresetFile.h"

// What a connection, transfer or preset file operation came to. The caller decides what follows
// (a dialog whether it closes, ktvctl its exit code); the user has been told already where there
// was something to tell.
enum class Outcome {
    Done,       // it ran
    Cancelled,  // no file was chosen, or the user said no to loading it; nothing happened
    NotLinked,  // it needs a linked processor and there is none: "Please Link!" was shown
    Failed,     // a preset file could not be read or written: the reason was shown
    PortFailed, // the port could not be opened: the reason was shown
    Refused,    // a number outside its range, or no connection to close: nothing happened
};
struct OperationResult {
    Outcome outcome = Outcome::Done;
    PresetResult preset = PresetResult::Ok; // why the file step failed (Failed only)
    bool operator==(const OperationResult&) const = default;
    bool Ok() const { return outcome == Outcome::Done; }
};
