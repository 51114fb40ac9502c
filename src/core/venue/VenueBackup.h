// A room's backups in the venue's backup folder, under the rules of `ktvctl backup --all`: one
// folder per line (bus) holding manifest.json and one folder per device ID, so that
// `ktvctl restore --all --dir <that folder>` takes them back. The backups taken before a push
// live apart, under "pre-push/", so that a later plain backup never replaces what undo restores.
//
// A backup is written, synced and read back in a new folder, swapped in for the old one only
// then, and named by the manifest at once; any failure leaves the previous backup and manifest as
// they were. Callers serialise writes to one line's folder (one worker per line, one run per venue).
#pragma once

#include <string>

#include "core/venue/VenueFile.h"
#include "core/venue/VenueLine.h"

enum class BackupPurpose { Backup, PrePush };

// "<backup dir>/[pre-push/]<line>" for a room's port: the line key with every character outside
// [A-Za-z0-9._-] as '_'.
std::string BackupLineFolder(const Venue& venue, const std::string& port, BackupPurpose purpose);

// Saves all three parts of `image` (and its device information) as the room's backup. On success
// *folder names "<line folder>/<id>".
LineResult SaveRoomBackup(const Venue& venue, const VenueRoom& room, BackupPurpose purpose, const RoomImage& image,
                          const std::string& time, std::string* folder);

// Reads a room's backup back ("<line folder>/<id>"): every file checked against the line folder's
// manifest (its kind's exact size and checksum).
LineResult LoadRoomBackup(const std::string& folder, int id, RoomImage* image);
