#include "core/venue/VenueBackup.h"

#include <filesystem>
#include <system_error>

#include "core/model/Language.h"
#include "core/model/NameField.h"
#include "core/presets/PresetFile.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"
#include "core/venue/Sha256.h"
#include "core/venue/VenueManifest.h"

namespace fs = std::filesystem;

namespace {

LineResult Fail(const std::string& reason) { return {LineOutcome::Failed, reason}; }

std::vector<std::uint8_t>* PartOf(RoomImage& image, PresetKind kind) {
    return kind == PresetKind::AllPrograms  ? &image.programs
           : kind == PresetKind::AllEffects ? &image.effects
                                            : &image.live;
}

// Reads a file of a backup back from the disk: exactly `exact` bytes, and their checksum.
bool ReadBack(const std::string& path, std::uintmax_t exact, std::vector<std::uint8_t>* bytes, std::string* reason) {
    std::uintmax_t size = 0;
    if (ReadFileHead(path, exact + 1, Follow::NoLinks, bytes, &size, reason) != FileRead::Ok) return false;
    if (size != exact || bytes->size() != exact) {
        *reason = path + Tr(": 磁盘上有 ", ": ") + std::to_string(size) +
                  Tr(" 字节，应为 ", " bytes on the disk, expected ") + std::to_string(exact);
        return false;
    }
    return true;
}

// Whether Windows takes the name as a device (COM5, LPT1, NUL, ... with or without an extension):
// a folder of that name cannot be made there, so no system gets one, and a venue's folder moves
// between systems as it is.
bool IsDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

} // namespace

std::string BackupLineFolder(const Venue& venue, const std::string& port, BackupPurpose purpose) {
    std::string name = LineKeyOf(port);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    if (name.empty() || name[0] == '.' || IsDeviceName(name)) name.insert(name.begin(), '_');
    fs::path dir = PathFromUtf8(venue.backupDir);
    if (purpose == BackupPurpose::PrePush) dir /= "pre-push";
    return Utf8FromPath(dir / PathFromUtf8(name));
}

LineResult SaveRoomBackup(const Venue& venue, const VenueRoom& room, BackupPurpose purpose, const RoomImage& image,
                          const std::string& time, std::string* folder) {
    const std::string lineDir = BackupLineFolder(venue, room.port, purpose);
    std::error_code ec;
    fs::create_directories(PathFromUtf8(lineDir), ec);
    if (ec) return Fail(lineDir + ": " + ec.message());
    // A manifest that cannot be read is never overwritten.
    const std::string manifestPath = Utf8FromPath(PathFromUtf8(lineDir) / MANIFEST_NAME);
    Manifest manifest;
    std::string reason;
    if (PathKindOf(manifestPath) != PathKind::Missing && !ReadManifest(manifestPath, &manifest, &reason))
        return Fail(reason + Tr("；未写入备份", "; no backup was written"));

    std::string work;
    if (!MakeUniqueFolder(lineDir, "." + std::to_string(room.id) + ".partial-", &work, &reason)) return Fail(reason);
    auto cleanup = [&] { fs::remove_all(PathFromUtf8(work), ec); };
    auto file = [&](const char* name) { return Utf8FromPath(PathFromUtf8(work) / name); };
    ManifestEntry entry;
    entry.id = room.id;
    entry.backedUp = true;
    entry.time = time;
    entry.lastRun = "backed up";
    entry.port = room.port;
    entry.deviceInfo = {GetTextField(image.deviceInfoBytes.data(), 20),
                        GetTextField(image.deviceInfoBytes.data() + 20, 20)};
    RoomImage& parts = const_cast<RoomImage&>(image);
    for (const VenueFile& f : VENUE_FILES) {
        const std::vector<std::uint8_t>& bytes = *PartOf(parts, f.kind);
        if (bytes.size() != PresetFileSize(f.kind)) {
            cleanup();
            return Fail(Tr("备份缺少 ", "the backup lacks ") + std::string(f.name));
        }
        std::vector<std::uint8_t> back;
        if (!WriteNewFileSynced(file(f.name), bytes, &reason) ||
            !ReadBack(file(f.name), bytes.size(), &back, &reason)) {
            cleanup();
            return Fail(reason);
        }
        entry.files.push_back({f.name, PresetKindName(f.kind), back.size(), Sha256Hex(back)});
    }
    const std::string info = entry.deviceInfo[0] + "\n" + entry.deviceInfo[1] + "\n";
    std::vector<std::uint8_t> infoBack;
    if (!WriteNewFileSynced(file(INFO_NAME), {reinterpret_cast<const std::uint8_t*>(info.data()), info.size()},
                            &reason) ||
        !ReadBack(file(INFO_NAME), info.size(), &infoBack, &reason) || !SyncFolder(work, &reason)) {
        cleanup();
        return Fail(reason);
    }
    entry.files.push_back({INFO_NAME, INFO_KIND, infoBack.size(), Sha256Hex(infoBack)});
    // The folder the user keeps gets the usual permissions rather than the work folder's.
    fs::permissions(PathFromUtf8(work),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);

    const std::string target = Utf8FromPath(PathFromUtf8(lineDir) / std::to_string(room.id));
    std::string old;
    if (!SwapInFolder(work, target, &old, &reason) || !SyncFolder(lineDir, &reason)) {
        cleanup();
        return Fail(reason);
    }
    if (manifest.created.empty()) manifest.created = time;
    manifest.port = room.port;
    manifest.Put(entry);
    const std::string text = ManifestText(manifest);
    if (WriteFileAtomically(manifestPath, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &reason) !=
        PresetResult::Ok) {
        // The manifest still names the old folder: put it back.
        std::string ignored, back;
        if (!old.empty()) SwapInFolder(old, target, &back, &ignored);
        else fs::remove_all(PathFromUtf8(target), ec);
        if (!back.empty()) fs::remove_all(PathFromUtf8(back), ec);
        return Fail(reason);
    }
    SyncFolder(lineDir);
    if (!old.empty()) fs::remove_all(PathFromUtf8(old), ec);
    *folder = target;
    return {};
}

LineResult LoadRoomBackup(const std::string& folder, int id, RoomImage* image) {
    const fs::path dir = PathFromUtf8(folder);
    const std::string manifestPath = Utf8FromPath(dir.parent_path() / MANIFEST_NAME);
    Manifest manifest;
    std::string reason;
    if (!ReadManifest(manifestPath, &manifest, &reason)) return Fail(reason);
    const ManifestEntry* entry = manifest.Find(id);
    if (!entry || !entry->backedUp)
        return Fail(manifestPath + Tr(": 没有设备 ", ": holds no backup of processor ") + std::to_string(id) +
                    Tr(" 的备份", ""));
    RoomImage loaded;
    for (const VenueFile& f : VENUE_FILES) {
        const ManifestFile* listed = entry->File(f.name);
        const std::string path = Utf8FromPath(dir / f.name);
        std::vector<std::uint8_t>* bytes = PartOf(loaded, f.kind);
        if (!listed || !ReadBack(path, PresetFileSize(f.kind), bytes, &reason)) return Fail(reason);
        if (Sha256Hex(*bytes) != listed->sha256)
            return Fail(path + Tr(": 校验和与清单不符（文件已被改动）",
                                  ": its checksum differs from the manifest's (the file was changed)"));
    }
    *image = std::move(loaded);
    return {};
}
