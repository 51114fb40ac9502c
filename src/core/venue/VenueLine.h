// How the venue engine reaches processors: one CVenueLine per line (bus), made by a factory the
// caller gives the engine. The engine calls a line from one worker thread at a time and never two
// calls at once; every call blocks until its work ends. An implementation that needs an event
// loop (the Qt one) runs its own on a thread of its own and makes the calls wait for it.
//
// Every call takes the run's cancel flag. An implementation looks at it between frames: once it is
// set, the frame in flight is allowed to finish (its answer taken or timed out), nothing more is
// sent, and the call returns LineOutcome::Cancelled.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"

enum class LineOutcome {
    Ok,
    Absent,    // the port opened but the processor never answered (switched off, wrong ID)
    Failed,    // the port could not be opened, the link broke, frames came damaged, a file failed
    Cancelled, // the cancel flag was seen; the frame in flight finished
};

struct LineResult {
    LineOutcome outcome = LineOutcome::Ok;
    std::string reason; // in the current language; empty for Ok
    bool Ok() const { return outcome == LineOutcome::Ok; }
};

// What of a room's memory a read fetches or a write sends.
enum RoomPart : unsigned {
    ROOM_LIVE = 1,     // the live program with its effect (a .DataFile's bytes)
    ROOM_PROGRAMS = 2, // the stored programs 1..10 (.ALLDataFile)
    ROOM_EFFECTS = 4,  // the effect library 11..30 (.ALLEffFile; a write sends 11..20)
    ROOM_ALL = 7,
};

// A room's memory in the byte layout of the preset files. A part not read is empty.
struct RoomImage {
    std::vector<std::uint8_t> live, programs, effects;
    std::string deviceInfo; // the device information line, printable (two lines joined by " / ")
    std::string health;     // the line's health after the read (LineHealthText, brief)
    SystemItems system{};   // the volume ceilings a live program is held to
    std::array<std::uint8_t, DEVICE_INFO_SIZE> deviceInfoBytes{}; // as the processor holds it
};

class CVenueLine {
public:
    virtual ~CVenueLine() = default;
    // Opens the line's port. A port that cannot be opened is Failed for every room of the line.
    virtual LineResult Open(const std::atomic<bool>& cancel) = 0;
    // Links to processor `id` and reads its device information and live program, then the parts
    // asked for. `progress` (may be empty) gets 0..1000 as the reads go.
    virtual LineResult Read(int id, unsigned parts, RoomImage* image, const std::atomic<bool>& cancel,
                            const std::function<void(int permille)>& progress) = 0;
    // Sends the parts of `image` named by `parts` to processor `id`, each acknowledged: stored
    // programs, then effects, then the live program with its effect.
    virtual LineResult Write(int id, unsigned parts, const RoomImage& image, const std::atomic<bool>& cancel,
                             const std::function<void(int permille)>& progress) = 0;
    // Closes the port (also after a failure); further calls need Open again.
    virtual void Close() = 0;
};

// Makes the line for a port name (as written in the venue file). Called from the engine's calling
// thread before the workers start.
using VenueLineFactory = std::function<std::unique_ptr<CVenueLine>(const std::string& port)>;
