// What a ktvctl command came to, and the one place that turns it into the process's exit status.
// A stop signal overrides any of these in main() (128 + the signal).
#pragma once

enum class Exit {
    Ok,        // done; diff: the inputs are equal
    BadFile,   // missing, unreadable, wrong kind or size, or a failed write
    Usage,     // unknown command or option, bad option value
    Link,      // the port cannot be opened, or the processor does not answer or deliver in time
    Mismatch,  // a processor holds other values than a restore sent (--verify)
    Different, // diff: the inputs differ
    Trouble,   // diff: no answer could be given (any other trouble, as diff(1) has it)
    Held,      // backup or restore --all: another run held the venue folder for the whole wait
    NoBackup,  // restore --all: every other processor was restored; one listed was never backed up
    Drift,     // venue drift: every room was read, and one or more differ from their reference
};

constexpr int ExitStatus(Exit e) {
    switch (e) {
    case Exit::Ok: return 0;
    case Exit::BadFile: return 1;
    case Exit::Usage: return 2;
    case Exit::Link: return 3;
    case Exit::Mismatch: return 4;
    case Exit::Different: return 1;
    case Exit::Trouble: return 2;
    case Exit::Held: return 5;
    case Exit::NoBackup: return 6;
    case Exit::Drift: return 7;
    }
    return 1;
}
