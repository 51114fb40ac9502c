#include "core/venue/VenueEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/model/Language.h"
#include "core/model/NameField.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/FileReplace.h"
#include "core/presets/PresetFile.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"
#include "core/report/ReportDiff.h"
#include "core/venue/VenueBackup.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* STATE_FORMAT = "ktv-venue-state";
constexpr std::size_t STATE_MAX_BYTES = 16u << 20;
constexpr int NAME_WIDTH = 16;
constexpr int NAME_CHARS = 15; // a name travels without its closing byte

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &now);
#else
    gmtime_r(&now, &tm);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

RoomOutcome OutcomeOf(LineOutcome o) {
    switch (o) {
    case LineOutcome::Ok: return RoomOutcome::Done;
    case LineOutcome::Absent: return RoomOutcome::Absent;
    case LineOutcome::Cancelled: return RoomOutcome::Cancelled;
    case LineOutcome::Failed: break;
    }
    return RoomOutcome::Failed;
}

unsigned PartsOf(ReferenceKind kind) {
    switch (kind) {
    case ReferenceKind::AllPrograms: return ROOM_PROGRAMS;
    case ReferenceKind::AllEffects: return ROOM_EFFECTS;
    case ReferenceKind::Program:
    case ReferenceKind::Room: return ROOM_LIVE;
    case ReferenceKind::None: break;
    }
    return 0;
}

void AddDiff(std::vector<VenueDifference>* out, const std::string& record, const ProgramDiff& diff) {
    for (const ReportDifference& d : diff.values) out->push_back({record, d.channel, d.parameter, d.valueA, d.valueB});
}

// The values in which the room differs from the reference, counting only what a push sends: the
// live program without its name, its volumes held to the room's ceilings; the stored programs
// without their effect names and (but for program 10) their effects; the effects 11..20.
std::vector<VenueDifference> Compare(unsigned part, const std::vector<std::uint8_t>& ref, const RoomImage& room) {
    std::vector<VenueDifference> out;
    if (part == ROOM_LIVE) {
        if (ref.size() < PROGRAM_RECORD_SIZE || room.live.size() < PROGRAM_RECORD_SIZE) return out;
        ProgramRecord a, b;
        std::memcpy(&a, ref.data(), sizeof a);
        std::memcpy(&b, room.live.data(), sizeof b);
        std::memcpy(a.name, b.name, sizeof a.name);
        ClampProgramVolumes(a, room.system);
        AddDiff(&out, Tr("当前程序", "live"), DiffPrograms(a, b));
    } else if (part == ROOM_PROGRAMS) {
        if (ref.size() < ALL_PROGRAMS_FILE_SIZE || room.programs.size() < ALL_PROGRAMS_FILE_SIZE) return out;
        for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
            ProgramRecord a, b;
            std::memcpy(&a, ref.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, sizeof a);
            std::memcpy(&b, room.programs.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, sizeof b);
            a.name[NAME_CHARS] = b.name[NAME_CHARS];
            std::memcpy(a.effectName, b.effectName, sizeof a.effectName);
            if (p + 1 < STORED_PROGRAM_COUNT) std::memcpy(a.effect, b.effect, sizeof a.effect);
            AddDiff(&out, Tr("程序 ", "program ") + std::to_string(p + 1), DiffPrograms(a, b));
        }
    } else if (part == ROOM_EFFECTS) {
        if (ref.size() < ALL_EFFECTS_LOAD_SIZE || room.effects.size() < ALL_EFFECTS_LOAD_SIZE) return out;
        for (int e = 0; e < LOADED_EFFECT_COUNT; ++e) {
            EffectRecord a, b;
            std::memcpy(&a, ref.data() + std::size_t(e) * EFFECT_RECORD_SIZE, sizeof a);
            std::memcpy(&b, room.effects.data() + std::size_t(e) * EFFECT_RECORD_SIZE, sizeof b);
            a.name[NAME_CHARS] = b.name[NAME_CHARS];
            AddDiff(&out, Tr("效果 ", "effect ") + std::to_string(e + FIRST_EFFECT_NUMBER), DiffEffects(a, b));
        }
    }
    return out;
}

std::vector<std::uint8_t>& PartBytes(RoomImage& image, unsigned part) {
    return part == ROOM_PROGRAMS ? image.programs : part == ROOM_EFFECTS ? image.effects : image.live;
}

bool Retryable(const std::string& result) { return result == "failed" || result == "absent" || result == "cancelled"; }

} // namespace

const char* VenueOperationName(VenueOperation op) {
    switch (op) {
    case VenueOperation::Status: return "status";
    case VenueOperation::Drift: return "drift";
    case VenueOperation::Backup: return "backup";
    case VenueOperation::Push: return "push";
    case VenueOperation::Undo: return "undo";
    }
    return "?";
}

const char* RoomOutcomeName(RoomOutcome outcome) {
    switch (outcome) {
    case RoomOutcome::Done: return "done";
    case RoomOutcome::Differs: return "differs";
    case RoomOutcome::Absent: return "absent";
    case RoomOutcome::Failed: return "failed";
    case RoomOutcome::Cancelled: return "cancelled";
    }
    return "?";
}

struct CVenueEngine::Impl {
    const Venue& venue;
    VenueLineFactory makeLine;
    mutable std::mutex mutex; // memory, the state file, the log
    std::map<std::string, RoomMemory> memory;

    // The reference rooms' live programs, read before the operation.
    std::map<std::string, std::pair<LineResult, std::vector<std::uint8_t>>> roomRefs;

    Impl(const Venue& v, VenueLineFactory f) : venue(v), makeLine(std::move(f)) {}

    bool LoadState(std::string* error);
    bool SaveState(std::string* reason); // mutex held
    bool AppendLog(const std::string& line, std::string* reason);

    // Serves `rooms` line by line, at most `parallel` lines at once; `serve` runs on a worker for
    // each room with its line open (or the line's Open result when it did not open).
    void RunLines(const std::vector<const VenueRoom*>& rooms, int parallel, const std::atomic<bool>& cancel,
                  const std::function<void(std::size_t index, CVenueLine* line, const LineResult& open)>& serve);

    RoomResult Serve(const VenueRoom& room, VenueOperation op, CVenueLine* line, const LineResult& open,
                     const std::atomic<bool>& cancel, CVenueObserver* observer);
    void Finish(const VenueRoom& room, RoomResult& result, CVenueObserver* observer);
    // The reference's bytes of the room's kind; false with a reason.
    bool ReferenceBytes(const VenueRoom& room, std::vector<std::uint8_t>* bytes, std::string* reason);
    // For a push: the reference holds only values the editor can produce.
    static bool Producible(const VenueRoom& room, const std::vector<std::uint8_t>& bytes, std::string* reason);
};

namespace {

// The state file names backup folders relative to the venue's folder, so that it reads the same
// whatever folder ktvctl or the editor was started in, and on every system; in memory they are
// paths to open.
std::string InVenueFolder(const std::string& folder, const std::string& stored) {
    if (stored.empty()) return stored;
    const std::filesystem::path p = PathFromUtf8(stored);
    return p.is_absolute() ? stored : Utf8FromPath((PathFromUtf8(folder) / p).lexically_normal());
}
std::string FromVenueFolder(const std::string& folder, const std::string& path) {
    if (path.empty()) return path;
    const std::filesystem::path rel =
        PathFromUtf8(path).lexically_normal().lexically_relative(PathFromUtf8(folder).lexically_normal());
    if (rel.empty()) return path;
    // With forward slashes on every system, so that a venue's folder moves between them.
    const std::u8string text = rel.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

bool CVenueEngine::Impl::LoadState(std::string* error) {
    const std::string path = VenueStatePath(venue.path);
    memory.clear();
    if (PathKindOf(path) == PathKind::Missing) return true;
    std::vector<std::uint8_t> bytes;
    std::uintmax_t size = 0;
    std::string reason;
    if (ReadFileHead(path, STATE_MAX_BYTES, Follow::NoLinks, &bytes, &size, &reason) != FileRead::Ok) {
        *error = reason.empty() ? path + Tr(": 无法读取", ": cannot be read") : reason;
        return false;
    }
    try {
        const Json doc = Json::parse(bytes.begin(), bytes.end());
        if (!doc.is_object() || doc.value("format", "") != STATE_FORMAT || !doc.contains("rooms") ||
            !doc.at("rooms").is_object())
            throw std::runtime_error("format");
        for (const auto& [name, r] : doc.at("rooms").items()) {
            RoomMemory m;
            if (r.contains("last"))
                for (const auto& [op, last] : r.at("last").items()) {
                    m.lastResult[op] = last.value("result", "");
                    m.lastReason[op] = last.value("reason", "");
                }
            m.lastSeen = r.value("last_seen", "");
            m.lastBackup = InVenueFolder(venue.folder, r.value("last_backup", ""));
            m.lastBackupTime = r.value("last_backup_time", "");
            m.prePushBackup = InVenueFolder(venue.folder, r.value("pre_push_backup", ""));
            m.differs = r.value("differs", false);
            memory[name] = std::move(m);
        }
    } catch (const std::exception&) {
        *error = path + Tr(": 不是场所状态文件；为免丢失其中的记录，未作改动（请检查或移走它）",
                           ": not a venue state file; left as it is so that nothing in it is lost (check it or move "
                           "it away)");
        return false;
    }
    return true;
}

bool CVenueEngine::Impl::SaveState(std::string* reason) {
    Json rooms = Json::object();
    for (const auto& [name, m] : memory) {
        Json r = Json::object();
        Json last = Json::object();
        for (const auto& [op, result] : m.lastResult) {
            const auto why = m.lastReason.find(op);
            last[op] = {{"result", result}, {"reason", why == m.lastReason.end() ? "" : why->second}};
        }
        r["last"] = std::move(last);
        if (!m.lastSeen.empty()) r["last_seen"] = m.lastSeen;
        if (!m.lastBackup.empty()) r["last_backup"] = FromVenueFolder(venue.folder, m.lastBackup);
        if (!m.lastBackupTime.empty()) r["last_backup_time"] = m.lastBackupTime;
        if (!m.prePushBackup.empty()) r["pre_push_backup"] = FromVenueFolder(venue.folder, m.prePushBackup);
        r["differs"] = m.differs;
        rooms[name] = std::move(r);
    }
    const Json doc = {{"format", STATE_FORMAT}, {"version", 1}, {"rooms", std::move(rooms)}};
    const std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return WriteFileAtomically(VenueStatePath(venue.path),
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                               reason) == PresetResult::Ok;
}

bool CVenueEngine::Impl::AppendLog(const std::string& line, std::string* reason) {
    const std::string path = VenueLogPath(venue.path);
    if (PathKindOf(path) == PathKind::Link ||
        (PathKindOf(path) != PathKind::Missing && PathKindOf(path) != PathKind::Regular)) {
        *reason = path + Tr(": 不是普通文件；未写入日志", ": not a regular file; the log was not written");
        return false;
    }
    std::FILE* f = OpenUtf8File(path, "ab");
    if (!f) {
        *reason = path + Tr(": 无法打开日志", ": the log cannot be opened");
        return false;
    }
    // The whole line in one write: in append mode a line never mixes with another process's.
    const std::string text = line + "\n";
    std::setvbuf(f, nullptr, _IOFBF, text.size() + 1);
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && SyncStream(f);
    if (std::fclose(f) != 0 || !ok) {
        *reason = path + Tr(": 写入日志失败（磁盘已满？）", ": writing the log failed (a full disk?)");
        return false;
    }
    return true;
}

void CVenueEngine::Impl::RunLines(const std::vector<const VenueRoom*>& rooms, int parallel,
                                  const std::atomic<bool>& cancel,
                                  const std::function<void(std::size_t, CVenueLine*, const LineResult&)>& serve) {
    struct Group {
        std::string port;
        std::vector<std::size_t> rooms;
        std::unique_ptr<CVenueLine> line;
    };
    std::vector<Group> groups;
    std::map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const std::string key = LineKeyOf(rooms[i]->port);
        auto [it, added] = byKey.emplace(key, groups.size());
        if (added) groups.push_back({rooms[i]->port, {}, nullptr});
        groups[it->second].rooms.push_back(i);
    }
    for (Group& g : groups) g.line = makeLine(g.port);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t g = next++; g < groups.size(); g = next++) {
            Group& group = groups[g];
            LineResult open;
            if (cancel) open = {LineOutcome::Cancelled, Tr("已取消，未开始", "cancelled before it started")};
            else if (!group.line) open = {LineOutcome::Failed, Tr("无法为此端口建立线路", "no line for this port")};
            else open = group.line->Open(cancel);
            for (std::size_t index : group.rooms) serve(index, open.Ok() ? group.line.get() : nullptr, open);
            if (group.line) group.line->Close();
        }
    };
    const std::size_t count = std::min<std::size_t>(groups.size(), static_cast<std::size_t>(std::max(1, parallel)));
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(worker);
    if (count > 0) worker();
    for (std::thread& t : threads) t.join();
    // Lines go with their threads' work done; a Qt line ends its own thread here.
    groups.clear();
}

bool CVenueEngine::Impl::ReferenceBytes(const VenueRoom& room, std::vector<std::uint8_t>* bytes, std::string* reason) {
    const VenueReference& ref = room.reference;
    if (ref.kind == ReferenceKind::None) {
        *reason = Tr("此房间没有参考", "the room has no reference");
        return false;
    }
    if (ref.kind == ReferenceKind::Room) {
        const auto it = roomRefs.find(ref.room);
        if (it == roomRefs.end() || !it->second.first.Ok()) {
            *reason = Tr("参考房间 ", "the reference room ") + ref.room + Tr(" 未能读取：", " could not be read: ") +
                      (it == roomRefs.end() ? std::string() : it->second.first.reason);
            return false;
        }
        *bytes = it->second.second;
        return true;
    }
    // The file is read again now: it may have changed since the venue file was loaded.
    const PresetKind kind = ref.kind == ReferenceKind::Program       ? PresetKind::Program
                            : ref.kind == ReferenceKind::AllPrograms ? PresetKind::AllPrograms
                                                                     : PresetKind::AllEffects;
    std::uintmax_t size = 0;
    if (ReadFileHead(ref.path, PresetFileSize(kind) + 1, Follow::Links, bytes, &size, reason) != FileRead::Ok) {
        if (reason->empty()) *reason = ref.path + Tr(": 无法读取", ": cannot be read");
        return false;
    }
    if (!PresetSizeIsWhole(kind, size)) {
        *reason = ref.path + Tr(": 大小不对（", ": the wrong size (") + std::to_string(size) + Tr(" 字节）", " bytes)");
        return false;
    }
    return true;
}

bool CVenueEngine::Impl::Producible(const VenueRoom& room, const std::vector<std::uint8_t>& bytes,
                                    std::string* reason) {
    const PresetKind kind = room.reference.kind == ReferenceKind::AllPrograms  ? PresetKind::AllPrograms
                            : room.reference.kind == ReferenceKind::AllEffects ? PresetKind::AllEffects
                                                                               : PresetKind::Program;
    const std::vector<std::string> foreign = PresetForeignValues(kind, bytes);
    if (foreign.empty()) return true;
    const std::string what = room.reference.kind == ReferenceKind::Room ? room.reference.room : room.reference.file;
    *reason = ShownVenueText(what) + Tr(" 含编辑器无法产生的值（", " holds values the editor cannot produce (") +
              foreign.front() +
              (foreign.size() > 1 ? Tr("，另有 ", " and ") + std::to_string(foreign.size() - 1) + Tr(" 个", " more")
                                  : std::string()) +
              Tr("）；未发送任何内容", "); nothing was sent");
    return false;
}

void CVenueEngine::Impl::Finish(const VenueRoom& room, RoomResult& result, CVenueObserver* observer) {
    result.time = UtcNow();
    const std::string op = VenueOperationName(result.operation);
    std::lock_guard<std::mutex> hold(mutex);
    RoomMemory& m = memory[room.name];
    m.lastResult[op] = RoomOutcomeName(result.outcome);
    m.lastReason[op] = result.reason;
    if (!result.deviceInfo.empty() || !result.liveName.empty()) m.lastSeen = result.time;
    if (result.outcome == RoomOutcome::Absent) result.lastSeen = m.lastSeen;
    else if (!result.deviceInfo.empty()) result.lastSeen = result.time;
    result.differsFromReference = m.differs;
    std::string reason;
    if (!SaveState(&reason)) {
        // Kept in memory for the rest of the run; the room's result says what was not recorded.
        result.outcome = RoomOutcome::Failed;
        result.reason += (result.reason.empty() ? "" : "; ") + reason;
    }
    const Json line = {{"time", result.time},
                       {"venue", venue.name},
                       {"room", room.name},
                       {"operation", op},
                       {"result", RoomOutcomeName(result.outcome)},
                       {"reason", result.reason}};
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!AppendLog(text, &reason)) {
        result.outcome = RoomOutcome::Failed;
        result.reason += (result.reason.empty() ? "" : "; ") + reason;
    }
    if (observer) {
        observer->LogLine(text);
        observer->RoomFinished(result);
    }
}

RoomResult CVenueEngine::Impl::Serve(const VenueRoom& room, VenueOperation op, CVenueLine* line, const LineResult& open,
                                     const std::atomic<bool>& cancel, CVenueObserver* observer) {
    RoomResult result;
    result.room = room.name;
    result.operation = op;
    if (observer) observer->RoomStarted(room, op);
    auto fail = [&](const LineResult& r, const std::string& prefix = {}) {
        result.outcome = OutcomeOf(r.outcome);
        result.reason = prefix + r.reason;
        return result;
    };
    if (!line) return fail(open);
    if (cancel) return fail({LineOutcome::Cancelled, Tr("已取消，未开始", "cancelled before it started")});
    auto progress = [&](int from, int to) {
        return [=, &room](int permille) {
            if (observer) observer->RoomProgress(room, from + (to - from) * std::clamp(permille, 0, 1000) / 1000);
        };
    };
    auto seen = [&](const RoomImage& image) {
        result.deviceInfo = image.deviceInfo;
        result.health = image.health;
        if (image.live.size() >= PROGRAM_RECORD_SIZE) result.liveName = PrintableName(image.live.data(), NAME_WIDTH);
    };
    RoomImage image;
    std::vector<std::uint8_t> ref;
    std::string reason;
    const unsigned part = PartsOf(room.reference.kind);
    switch (op) {
    case VenueOperation::Status: {
        const LineResult r = line->Read(room.id, ROOM_LIVE, &image, cancel, progress(0, 1000));
        if (!r.Ok()) return fail(r);
        seen(image);
        return result;
    }
    case VenueOperation::Drift: {
        if (!ReferenceBytes(room, &ref, &reason)) return fail({LineOutcome::Failed, reason});
        const LineResult r = line->Read(room.id, ROOM_LIVE | part, &image, cancel, progress(0, 1000));
        if (!r.Ok()) return fail(r);
        seen(image);
        result.differences = Compare(part, ref, image);
        if (!result.differences.empty()) result.outcome = RoomOutcome::Differs;
        return result;
    }
    case VenueOperation::Backup: {
        const LineResult r = line->Read(room.id, ROOM_ALL, &image, cancel, progress(0, 950));
        if (!r.Ok()) return fail(r);
        seen(image);
        const std::string time = UtcNow();
        const LineResult saved = SaveRoomBackup(venue, room, BackupPurpose::Backup, image, time, &result.backup);
        if (!saved.Ok()) return fail(saved, Tr("备份未能写入：", "the backup could not be written: "));
        std::lock_guard<std::mutex> hold(mutex);
        memory[room.name].lastBackup = result.backup;
        memory[room.name].lastBackupTime = time;
        return result;
    }
    case VenueOperation::Push: {
        if (!ReferenceBytes(room, &ref, &reason) || !Producible(room, ref, &reason))
            return fail({LineOutcome::Failed, reason});
        // First what the room holds now, kept where undo finds it; without it nothing is sent.
        const LineResult r = line->Read(room.id, ROOM_ALL, &image, cancel, progress(0, 400));
        if (!r.Ok())
            return fail(r, Tr("推送前的备份未能读取，未发送任何内容：",
                              "the pre-push backup could not be read, nothing was sent: "));
        seen(image);
        std::string folder;
        const std::string time = UtcNow();
        const LineResult saved = SaveRoomBackup(venue, room, BackupPurpose::PrePush, image, time, &folder);
        if (!saved.Ok())
            return fail(saved, Tr("推送前的备份未能写入，未发送任何内容：",
                                  "the pre-push backup could not be written, nothing was sent: "));
        result.backup = folder;
        bool wasDiffering = false;
        {
            std::lock_guard<std::mutex> hold(mutex);
            RoomMemory& m = memory[room.name];
            wasDiffering = m.differs;
            m.prePushBackup = m.lastBackup = folder;
            m.lastBackupTime = time;
            // Marked before the send: a run that dies during it leaves the mark.
            m.differs = true;
            std::string ignored;
            SaveState(&ignored);
        }
        if (cancel) {
            std::lock_guard<std::mutex> hold(mutex);
            memory[room.name].differs = wasDiffering;
            return fail({LineOutcome::Cancelled,
                         Tr("已取消；备份已完成，未发送任何内容", "cancelled after the backup; nothing was sent")});
        }
        RoomImage send;
        PartBytes(send, part) = ref;
        const LineResult w = line->Write(room.id, part, send, cancel, progress(400, 800));
        if (!w.Ok()) {
            if (w.outcome == LineOutcome::Cancelled)
                return fail(w, Tr("发送中途取消；推送前的备份可用于撤销：",
                                  "cancelled during the send; undo restores the pre-push backup: "));
            result.outcome = RoomOutcome::Failed;
            result.reason = Tr("发送失败：", "the send failed: ") + w.reason;
            return result;
        }
        RoomImage back;
        const LineResult v = line->Read(room.id, part, &back, cancel, progress(800, 1000));
        if (!v.Ok()) {
            result.outcome = v.outcome == LineOutcome::Cancelled ? RoomOutcome::Cancelled : RoomOutcome::Failed;
            result.reason = Tr("回读校验失败：", "the read-back failed: ") + v.reason;
            return result;
        }
        result.differences = Compare(part, ref, back);
        if (!result.differences.empty()) {
            result.outcome = RoomOutcome::Failed;
            result.reason = Tr("回读校验：处理器中有 ", "read-back: the processor holds ") +
                            std::to_string(result.differences.size()) +
                            Tr(" 个值与所发送的不同", " values other than were sent");
            return result;
        }
        std::lock_guard<std::mutex> hold(mutex);
        memory[room.name].differs = false;
        return result;
    }
    case VenueOperation::Undo: {
        std::string folder;
        {
            std::lock_guard<std::mutex> hold(mutex);
            folder = memory[room.name].prePushBackup;
        }
        if (folder.empty())
            return fail(
                {LineOutcome::Failed, Tr("没有可撤销的推送（无推送前备份）", "no push to undo (no pre-push backup)")});
        RoomImage saved;
        const LineResult loaded = LoadRoomBackup(folder, room.id, &saved);
        if (!loaded.Ok())
            return fail(loaded, Tr("推送前的备份不可用，未发送任何内容：",
                                   "the pre-push backup cannot be used, nothing was sent: "));
        const LineResult w = line->Write(room.id, ROOM_ALL, saved, cancel, progress(0, 600));
        if (!w.Ok()) return fail(w, Tr("撤销的发送失败：", "the undo's send failed: "));
        RoomImage back;
        const LineResult v = line->Read(room.id, ROOM_ALL, &back, cancel, progress(600, 1000));
        if (!v.Ok()) return fail(v, Tr("回读校验失败：", "the read-back failed: "));
        seen(back);
        for (unsigned p : {ROOM_LIVE, ROOM_PROGRAMS, ROOM_EFFECTS})
            for (VenueDifference& d : Compare(p, PartBytes(saved, p), back)) result.differences.push_back(std::move(d));
        if (!result.differences.empty()) {
            result.outcome = RoomOutcome::Failed;
            result.reason = Tr("回读校验：处理器中有 ", "read-back: the processor holds ") +
                            std::to_string(result.differences.size()) +
                            Tr(" 个值与推送前的备份不同", " values other than the pre-push backup");
        }
        result.backup = folder;
        return result;
    }
    }
    return result;
}

CVenueEngine::CVenueEngine(const Venue& venue, VenueLineFactory makeLine)
    : m_impl(std::make_unique<Impl>(venue, std::move(makeLine))) {
    std::string ignored;
    m_impl->LoadState(&ignored);
}

CVenueEngine::~CVenueEngine() = default;

std::map<std::string, RoomMemory> CVenueEngine::Memory() const {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    return m_impl->memory;
}

bool CVenueEngine::Select(const VenueRunOptions& options, std::vector<const VenueRoom*>* rooms,
                          std::string* error) const {
    const Venue& venue = m_impl->venue;
    std::vector<const VenueRoom*> picked;
    for (const std::string& name : options.rooms)
        if (!venue.Find(name)) {
            *error = Tr("场所中没有名为 ", "the venue has no room named ") + ShownVenueText(name) + Tr(" 的房间", "");
            return false;
        }
    bool areaFound = options.area.empty();
    for (const VenueRoom& room : venue.rooms) {
        if (!options.area.empty() && room.area != options.area) continue;
        areaFound = true;
        if (!options.rooms.empty() &&
            std::find(options.rooms.begin(), options.rooms.end(), room.name) == options.rooms.end())
            continue;
        picked.push_back(&room);
    }
    if (!areaFound) {
        *error = Tr("场所中没有区域 ", "the venue has no area ") + ShownVenueText(options.area);
        return false;
    }
    if (picked.empty()) {
        *error = Tr("所选区域中没有所列的房间", "none of the rooms named is in the area");
        return false;
    }
    if (options.retryFailed) {
        std::lock_guard<std::mutex> hold(m_impl->mutex);
        const std::string op = VenueOperationName(options.operation);
        std::erase_if(picked, [&](const VenueRoom* r) {
            const auto m = m_impl->memory.find(r->name);
            if (m == m_impl->memory.end()) return true;
            const auto last = m->second.lastResult.find(op);
            return last == m->second.lastResult.end() || !Retryable(last->second);
        });
    }
    *rooms = std::move(picked);
    return true;
}

bool CVenueEngine::Run(const VenueRunOptions& options, CVenueObserver* observer, const std::atomic<bool>& cancel,
                       std::vector<RoomResult>* results, std::string* error) {
    if (options.parallel < 1 || options.parallel > 64) {
        *error = Tr("--parallel 须为 1 到 64", "--parallel must be 1 to 64");
        return false;
    }
    // The state as another run may have left it.
    {
        std::lock_guard<std::mutex> hold(m_impl->mutex);
        if (!m_impl->LoadState(error)) return false;
    }
    std::vector<const VenueRoom*> rooms;
    if (!Select(options, &rooms, error)) return false;
    results->assign(rooms.size(), RoomResult{});

    // Rooms that serve as references are read first, each once.
    m_impl->roomRefs.clear();
    if (options.operation == VenueOperation::Drift || options.operation == VenueOperation::Push) {
        std::vector<const VenueRoom*> refs;
        for (const VenueRoom* r : rooms)
            if (r->reference.kind == ReferenceKind::Room) {
                const VenueRoom* ref = m_impl->venue.Find(r->reference.room);
                if (ref && std::find(refs.begin(), refs.end(), ref) == refs.end()) refs.push_back(ref);
            }
        std::vector<std::pair<LineResult, std::vector<std::uint8_t>>> read(refs.size());
        m_impl->RunLines(refs, options.parallel, cancel, [&](std::size_t i, CVenueLine* line, const LineResult& open) {
            if (!line) {
                read[i].first = open;
                return;
            }
            RoomImage image;
            read[i].first = line->Read(refs[i]->id, ROOM_LIVE, &image, cancel, {});
            read[i].second = std::move(image.live);
        });
        for (std::size_t i = 0; i < refs.size(); ++i) m_impl->roomRefs[refs[i]->name] = std::move(read[i]);
        if (observer)
            for (std::size_t i = 0; i < refs.size(); ++i)
                if (!read[i].first.Ok())
                    observer->LogLine(Tr("参考房间 ", "reference room ") + refs[i]->name +
                                      Tr(" 未能读取：", " could not be read: ") +
                                      m_impl->roomRefs[refs[i]->name].first.reason);
    }
    m_impl->RunLines(rooms, options.parallel, cancel, [&](std::size_t i, CVenueLine* line, const LineResult& open) {
        RoomResult result = m_impl->Serve(*rooms[i], options.operation, line, open, cancel, observer);
        m_impl->Finish(*rooms[i], result, observer);
        (*results)[i] = std::move(result);
    });
    return true;
}
