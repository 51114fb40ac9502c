// D/manifest.json of a venue backup: which processors D holds, when each was backed up, and the
// size and checksum of each of its files. Read strictly: a manifest is either valid as a whole
// or refused with one message naming the JSON path and what was expected there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/presets/PresetFile.h"

constexpr const char* MANIFEST_NAME = "manifest.json";
constexpr std::uintmax_t MANIFEST_MAX_BYTES = 1u << 20;
constexpr const char* INFO_NAME = "info.txt";
constexpr const char* INFO_KIND = "device information";
constexpr std::size_t INFO_MAX_BYTES = 64; // two lines of 20 characters

// The files of one processor's backup, in D/<id>/.
struct VenueFile {
    const char* name;
    PresetKind kind;
};
constexpr VenueFile VENUE_FILES[] = {{"programs.ALLDataFile", PresetKind::AllPrograms},
                                     {"effects.ALLEffFile", PresetKind::AllEffects},
                                     {"live.DataFile", PresetKind::Program}};

struct ManifestFile {
    std::string name;
    std::string kind; // PresetKindName(...) or INFO_KIND
    std::uintmax_t bytes = 0;
    std::string sha256; // 64 lowercase hexadecimal digits
};

struct ManifestEntry {
    int id = 0;
    bool backedUp = false; // "result": "ok": D/<id>/ holds its files
    std::string time;      // when those files were made ("backed_up")
    std::string lastRun;   // what the last run did: "backed up", "absent", "failed", "not reached"
    std::string reason;    // why it failed, when it did
    std::string port;      // the port of the run that last backed it up or tried to ("" in older manifests)
    std::vector<std::string> deviceInfo;
    std::vector<ManifestFile> files;

    const ManifestFile* File(const std::string& name) const;
};

struct Manifest {
    std::string created, port;
    std::vector<ManifestEntry> processors; // by ascending ID

    ManifestEntry* Find(int id);
    const ManifestEntry* Find(int id) const;
    // Puts the entry in the place of the one with its ID, or in ID order.
    void Put(ManifestEntry entry);
};

// The exact size a file of a manifest must have, by its kind; nullopt for an unknown kind.
std::optional<std::uintmax_t> ManifestFileSize(const std::string& kind, const std::string& name);

// Reads `path` without following a link, without blocking, up to MANIFEST_MAX_BYTES, and checks
// every field. False with `error` set ("<path>: /processors/1/id: expected ...") on any fault.
bool ReadManifest(const std::string& path, Manifest* manifest, std::string* error);

// The manifest as JSON text, two-space indented.
std::string ManifestText(const Manifest& manifest);

// A file name in a processor's folder: no path parts, nothing hidden.
bool PlainFileName(const std::string& name);
