// The venue file: a venue's name and its rooms, each a processor on a line (a local port, a serial
// device server, or the built-in simulator) with an optional reference it should hold. Read
// strictly: a file is either valid as a whole or refused with one message naming the JSON path and
// what is wrong there, before anything is sent to any processor.
//
//   {
//     "format": "ktv-venue", "version": 1,
//     "name": "Grand KTV",
//     "backup_dir": "backups",                      optional, relative to the file; default "backups"
//     "rooms": [
//       {"name": "Room 1", "area": "2F", "port": "tcp://10.0.0.5:4001", "id": 3,
//        "reference": {"file": "refs/hall.DataFile"}, "notes": "..."},
//       {"name": "Room 2", "port": "/dev/ttyUSB0", "id": 4, "reference": {"room": "Room 1"}}
//     ]
//   }
#pragma once

#include <string>
#include <vector>

constexpr const char* VENUE_FORMAT = "ktv-venue";
constexpr int VENUE_VERSION = 1;
constexpr std::size_t VENUE_MAX_BYTES = 4u << 20;
constexpr std::size_t VENUE_MAX_ROOMS = 1000;
constexpr const char* VENUE_DEFAULT_BACKUP_DIR = "backups";

// What a room's reference is: a preset file of one of three kinds, or another room.
enum class ReferenceKind {
    None,
    Program,     // .DataFile: compared with the room's live program (its effect included)
    AllPrograms, // .ALLDataFile: the stored programs 1..10
    AllEffects,  // .ALLEffFile: the effects 11..20 (what an editor sends)
    Room,        // another room of the venue: its live program, read when needed
};

struct VenueReference {
    ReferenceKind kind = ReferenceKind::None;
    std::string file; // as written in the venue file (relative to it), for a file reference
    std::string path; // the file's path as opened (the venue's folder joined with `file`)
    std::string room; // the room's name, for a room reference
};

struct VenueRoom {
    std::string name; // unique in the venue; UTF-8, no control characters
    std::string area; // may be empty
    std::string port; // a port name, a device path, tcp://HOST:PORT, rfc2217://HOST:PORT or sim
    int id = 1;       // 1..250
    // The venue service's frame port for the room on the loopback interface (0: a free one).
    int framePort = 0;
    VenueReference reference;
    std::string notes;
};

struct Venue {
    std::string name;
    std::string path;      // the venue file as given
    std::string folder;    // its folder ("." for a bare name)
    std::string backupDir; // the backup folder's path (folder joined with "backup_dir")
    std::vector<VenueRoom> rooms;

    const VenueRoom* Find(const std::string& roomName) const;
};

// Parses the text of a venue file that lives in `folder` (references are resolved there, and one
// that leaves the folder, by "..", an absolute path or a symbolic link, is refused). A referenced
// file must exist, be a regular file and have its kind's exact size. False with `error` set
// ("/rooms/2/id: expected a device ID 1..250, found 0") on any fault; *venue is then unchanged.
bool ParseVenue(const std::string& text, const std::string& folder, Venue* venue, std::string* error);
// Reads `path` (a regular file of at most VENUE_MAX_BYTES, no link) and parses it; the error
// starts with the path.
bool LoadVenue(const std::string& path, Venue* venue, std::string* error);

// The venue as a venue file's text (two-space indented, rooms in order), as `venue init` writes it.
std::string VenueText(const Venue& venue);

// The line a port name serves: rooms with the same key share one bus and are served one after
// another. A network address is keyed by its host and port (whatever the scheme); a local port by
// its name.
std::string LineKeyOf(const std::string& port);

// The files beside a venue file "<dir>/<stem>.json": "<dir>/<stem>.state.json" (the rooms' last
// results and pre-push backups) and "<dir>/<stem>.log.jsonl" (the event log).
std::string VenueStatePath(const std::string& venuePath);
std::string VenueLogPath(const std::string& venuePath);

// Text quoted back from a venue file: control characters and bytes that are not UTF-8 as \xNN.
std::string ShownVenueText(const std::string& text);
