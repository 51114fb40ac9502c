/*
 * Implements the venue service over real lines: the constructor groups rooms by line key into one
 * CRoomLine each and connects the line's signals to the room handlers. Each room keeps two
 * records: known, the live program as last read or acknowledged, and target, which is known with
 * every pending change applied again. Set compares target with the changed copy, sends the
 * differing groups through the line and queues a Pending until JobDone. RoomRead replaces known
 * and applies the pending changes again, RoomLost marks the room offline, and JobDone adds
 * acknowledged values to known, emits the differences and answers the client.
 */
#include "venued/VenueDaemon.h"

#include <algorithm>
#include <cstring>

#include "core/model/FieldTable.h"
#include "core/venue/VenueFile.h"
#include "venued/FramePort.h"

namespace {

// The record's raw bytes, the form CRoomLine::Write takes for the base and the next program.
QByteArray BytesOf(const ProgramRecord& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// Strips the first and last characters, the quotes of the JSON string: a name read as "\"Hall\""
// gives Hall. An unreadable name, or a JSON text shorter than two characters, gives an empty name.
std::string NameOf(const ProgramRecord& record) {
    std::string json, why;
    if (!ReadProgramValue(record, "name", &json, &why) || json.size() < 2) return {};
    return json.substr(1, json.size() - 2);
}

// The volumes a room's ceilings hold down, as the processor's own front panel would.
struct Ceiling {
    const char* path;
    std::size_t offset; // in a ProgramRecord
    bool wide;          // a 16-bit field
    // Pointer to the member of SystemItems that holds this volume's ceiling as a raw code.
    std::uint8_t SystemItems::*max;
};
// Each entry pairs a value path with its raw field in the record and its ceiling; every comparison
// uses raw codes, not decibels or percent.
const Ceiling CEILINGS[] = {
    {"mic/volume_db", offsetof(ProgramRecord, mic) + MicOff::VOLUME, true, &SystemItems::maxMicVolume},
    {"music/volume_db", offsetof(ProgramRecord, music) + MicOff::VOLUME, true, &SystemItems::maxMusicVolume},
    {"effect/effect_volume_pct", offsetof(ProgramRecord, effect) + EffectOff::EFFECT_VOLUME, false,
     &SystemItems::maxEffectVolume},
};

// Reads the field's raw code: two bytes through Rd16 for a wide field, otherwise the single byte.
int CodeAt(const ProgramRecord& record, const Ceiling& c) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&record) + c.offset;
    return c.wide ? Rd16(p) : *p;
}

// A narrow field keeps only the low byte of `code`.
void PutCode(ProgramRecord& record, const Ceiling& c, int code) {
    auto* p = reinterpret_cast<std::uint8_t*>(&record) + c.offset;
    if (c.wide) Wr16(p, code);
    else *p = static_cast<std::uint8_t>(code);
}

} // namespace

CVenueDaemon::CVenueDaemon(Venue venue, LineTiming timing, QObject* parent)
    : CVenueService(parent), m_venue(std::move(venue)), m_log(VenueLogPath(m_venue.path), m_venue.name) {
    m_rooms.resize(m_venue.rooms.size());
    std::map<std::string, std::vector<LineRoomSpec>> buses;
    std::map<std::string, std::string> busPort;
    for (std::size_t i = 0; i < m_venue.rooms.size(); ++i) {
        m_rooms[i].config = m_venue.rooms[i];
        // Rooms whose ports give the same line key share one bus and one CRoomLine; that line
        // opens the port text of the first room seen with the key, because emplace keeps the first
        // entry.
        const std::string key = LineKeyOf(m_venue.rooms[i].port);
        buses[key].push_back({static_cast<int>(i), m_venue.rooms[i].id});
        busPort.emplace(key, m_venue.rooms[i].port);
    }
    for (auto& [key, rooms] : buses) {
        auto line = std::make_unique<CRoomLine>(busPort[key], rooms, timing);
        // A non-owning pointer; m_lines owns the line and keeps it alive for the service's
        // lifetime.
        for (const LineRoomSpec& r : rooms) m_rooms[static_cast<std::size_t>(r.room)].line = line.get();
        // The line emits from its own thread, so these handlers run queued on this object's
        // thread.
        connect(line.get(), &CRoomLine::RoomRead, this, &CVenueDaemon::OnRoomRead);
        connect(line.get(), &CRoomLine::RoomLost, this, &CVenueDaemon::OnRoomLost);
        connect(line.get(), &CRoomLine::JobDone, this, &CVenueDaemon::OnJobDone);
        m_lines.push_back(std::move(line));
    }
    m_log.Write("service", "start", "ok", {}, {}, std::to_string(m_rooms.size()) + " rooms");
}

CVenueDaemon::~CVenueDaemon() {
    // Frame ports must go first because each one holds a reference to its room's line, which
    // m_lines.clear() destroys next.
    m_framePorts.clear();
    m_lines.clear(); // each finishes its frame in flight
    m_log.Write("service", "stop", "ok");
}

// Stops at the first room whose port cannot be had. Ports already listening stay, so FramePortOf
// answers only for the rooms before that one.
bool CVenueDaemon::ListenFramePorts(std::string* error) {
    for (std::size_t i = 0; i < m_rooms.size(); ++i) {
        auto port = std::make_unique<CFramePort>(*m_rooms[i].line, static_cast<int>(i), m_rooms[i].config.name, m_log);
        if (!port->Listen(static_cast<quint16>(m_rooms[i].config.framePort), error)) return false;
        m_framePorts.push_back(std::move(port));
    }
    return true;
}

std::string CVenueDaemon::FramePortOf(const std::string& room) const {
    const int i = IndexOf(room);
    if (i < 0 || static_cast<std::size_t>(i) >= m_framePorts.size()) return {};
    return "tcp://127.0.0.1:" + std::to_string(m_framePorts[static_cast<std::size_t>(i)]->Port());
}

// Linear search by name; the first match wins, and -1 means there is no such room.
int CVenueDaemon::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < m_rooms.size(); ++i)
        if (m_rooms[i].config.name == name) return static_cast<int>(i);
    return -1;
}

RoomView CVenueDaemon::ViewOf(const RoomState& room) const {
    RoomView v;
    v.name = room.config.name;
    v.area = room.config.area;
    v.port = room.config.port;
    v.id = room.config.id;
    v.online = room.online;
    v.program = room.online ? NameOf(room.known) : std::string();
    v.recalled = room.recalled;
    v.framePort = FramePortOf(room.config.name);
    // A reason is shown only while the room is offline.
    v.reason = room.online ? Said{} : room.reason;
    return v;
}

std::vector<RoomView> CVenueDaemon::Rooms() const {
    std::vector<RoomView> all;
    for (const RoomState& r : m_rooms) all.push_back(ViewOf(r));
    return all;
}

bool CVenueDaemon::Room(const std::string& name, RoomView* view) const {
    const int i = IndexOf(name);
    if (i < 0) return false;
    *view = ViewOf(m_rooms[static_cast<std::size_t>(i)]);
    return true;
}

// Answers from the cached known record; nothing is sent on the line.
bool CVenueDaemon::Get(const std::string& room, const std::string& path, std::string* json, Said* error) const {
    const int i = IndexOf(room);
    if (i < 0) {
        *error = {"没有这个房间：" + room, "no such room: " + room};
        return false;
    }
    if (!IsProgramValuePath(path)) {
        *error = {"没有这个值：" + path, "no such value: " + path};
        return false;
    }
    const RoomState& r = m_rooms[static_cast<std::size_t>(i)];
    if (!r.online) {
        *error = {"房间离线，值未知（" + r.reason.zh + "）",
                  "the room is offline; its values are unknown (" + r.reason.en + ")"};
        return false;
    }
    std::string why;
    return ReadProgramValue(r.known, path, json, &why);
}

std::vector<std::pair<std::string, std::string>> CVenueDaemon::Values(const std::string& room) const {
    std::vector<std::pair<std::string, std::string>> all;
    const int i = IndexOf(room);
    // Empty for an unknown or offline room. A path that fails to read is skipped, so the list can
    // be shorter than ProgramValuePaths.
    if (i < 0 || !m_rooms[static_cast<std::size_t>(i)].online) return all;
    const ProgramRecord& record = m_rooms[static_cast<std::size_t>(i)].known;
    for (const std::string& path : ProgramValuePaths()) {
        std::string json, why;
        if (ReadProgramValue(record, path, &json, &why)) all.emplace_back(path, json);
    }
    return all;
}

// Without system items no ceiling is known and nothing is refused. A field is refused only when it
// exceeds both its ceiling and what target already holds, so a room above its ceiling may stay
// there or come down. Example: ceiling 200 with target 220 lets next 210 through; with target 180,
// next 210 is refused. The reason shows the ceiling as JSON text, read from a copy whose field is
// set to the ceiling.
bool CVenueDaemon::AboveCeiling(const RoomState& room, const ProgramRecord& next, Said* why) const {
    if (!room.haveSystem) return false;
    for (const Ceiling& c : CEILINGS) {
        const int max = room.system.*c.max;
        if (CodeAt(next, c) <= max || CodeAt(next, c) <= CodeAt(room.target, c)) continue;
        ProgramRecord at = next;
        PutCode(at, c, max);
        std::string json, unused;
        ReadProgramValue(at, c.path, &json, &unused);
        *why = {std::string("高于此房间的上限 ") + json, std::string("above this room's ceiling of ") + json};
        return true;
    }
    return false;
}

void CVenueDaemon::Set(const ServiceClient& client, const std::string& room, const std::string& path,
                       ValueChange change, const std::string& value, Reply reply) {
    const std::string request = "set " + path + " " + (change == ValueChange::Toggle ? "toggle" : value);
    // A refusal is logged and answered before Set returns; AskChange relies on that timing to
    // choose its status.
    auto refuse = [&](const Said& why) {
        m_log.Write(client.who, request, "refused", room, path, {}, why.en);
        reply(false, why);
    };
    if (!client.canWrite) return refuse({"此令牌只能读取", "this token may only read"});
    const int i = IndexOf(room);
    if (i < 0) return refuse({"没有这个房间：" + room, "no such room: " + room});
    if (!IsProgramValuePath(path)) return refuse({"没有这个值：" + path, "no such value: " + path});
    RoomState& r = m_rooms[static_cast<std::size_t>(i)];
    if (!r.online) return refuse({"房间离线，值未知", "the room is offline; its values are unknown"});
    // Starts from target, not known, so a change made while others are in flight builds on them.
    ProgramRecord next = r.target;
    std::string why;
    if (!ChangeProgramValue(next, path, change, value, &why)) return refuse({"值不合适：" + why, why});
    Said ceiling;
    if (AboveCeiling(r, next, &ceiling)) {
        // A Step is clamped to the larger of the ceiling and target's code instead of being
        // refused. Example: ceiling 200 with target 190 and a step to 210 gives 200; with target
        // 220, a step to 230 gives 220, which is unchanged.
        if (change != ValueChange::Step) return refuse(ceiling);
        // A step stops at the ceiling, as it stops at the end of the field's range.
        for (const Ceiling& c : CEILINGS)
            if (path == c.path) PutCode(next, c, std::max(CodeAt(r.target, c), static_cast<int>(r.system.*c.max)));
    }
    // The requested value after any clamping, used for the unchanged answer.
    std::string json;
    ReadProgramValue(next, path, &json, &why);
    // Every path where next differs from target. Each one is stored with its new JSON text so
    // Retarget and OnJobDone can set it again.
    const std::vector<std::string> changed = ChangedProgramValues(r.target, next);
    // Nothing differs, so there is no job and no frame; the answer is ok with the current value.
    if (changed.empty()) {
        m_log.Write(client.who, request, "ok", room, path, json, "unchanged");
        reply(true, {json, json});
        return;
    }
    Pending p;
    p.job = m_nextJob++;
    p.path = path;
    p.client = client;
    p.request = request;
    p.reply = std::move(reply);
    for (const std::string& c : changed) {
        std::string v;
        ReadProgramValue(next, c, &v, &why);
        p.values.emplace_back(c, v);
    }
    // The base is the old target, so the line sends only the groups this change alters on top of
    // what is already in flight.
    const QByteArray base = BytesOf(r.target);
    r.target = next;
    // Lets OnJobDone find the room from the job number alone.
    m_jobs[p.job] = i;
    const quint64 job = p.job;
    r.pending.push_back(std::move(p));
    // The Pending is stored before the write, so the queued JobDone always finds it.
    r.line->Write(job, i, base, BytesOf(next));
}

void CVenueDaemon::Recall(const ServiceClient& client, const std::string& room, int program, Reply reply) {
    const std::string request = "recall " + std::to_string(program);
    auto refuse = [&](const Said& why) {
        m_log.Write(client.who, request, "refused", room, {}, {}, why.en);
        reply(false, why);
    };
    if (!client.canWrite) return refuse({"此令牌只能读取", "this token may only read"});
    const int i = IndexOf(room);
    if (i < 0) return refuse({"没有这个房间：" + room, "no such room: " + room});
    if (program < 1 || program > STORED_PROGRAM_COUNT) return refuse({"程序号应为 1..10", "a program number is 1..10"});
    RoomState& r = m_rooms[static_cast<std::size_t>(i)];
    if (!r.online) return refuse({"房间离线", "the room is offline"});
    Pending p;
    p.job = m_nextJob++;
    p.client = client;
    p.request = request;
    p.reply = std::move(reply);
    // A recall carries no values, so Retarget skips it; the line's RoomRead before JobDone brings
    // the recalled program into known.
    p.recall = true;
    p.program = program;
    m_jobs[p.job] = i;
    const quint64 job = p.job;
    r.pending.push_back(std::move(p));
    r.line->Recall(job, i, program);
}

void CVenueDaemon::LogRequest(const ServiceClient& client, const std::string& request, const std::string& outcome) {
    m_log.Write(client.who, request, outcome);
}

// Rebuilds target from known by setting each pending change's values again in queue order, so a
// later change to the same path wins. A Pending already erased no longer counts.
void CVenueDaemon::Retarget(RoomState& room) {
    room.target = room.known;
    for (const Pending& p : room.pending)
        for (const auto& [path, value] : p.values) {
            std::string why;
            ChangeProgramValue(room.target, path, ValueChange::Set, value, &why);
        }
}

// Each path that differs between `before` and known is logged under `by` and signalled once.
void CVenueDaemon::EmitChanges(RoomState& room, const ProgramRecord& before, const std::string& by) {
    for (const std::string& path : ChangedProgramValues(before, room.known)) {
        std::string json, why;
        ReadProgramValue(room.known, path, &json, &why);
        m_log.Write(by, "change", "change", room.config.name, path, json);
        emit ValueChanged(room.config.name, path, json);
    }
}

void CVenueDaemon::OnRoomRead(int index, const QByteArray& record, const QByteArray& system, const QString& info) {
    RoomState& r = m_rooms[static_cast<std::size_t>(index)];
    // A record of the wrong size is ignored entirely; a system block of the wrong size only keeps
    // the previous system items.
    if (record.size() != static_cast<int>(sizeof(ProgramRecord))) return;
    if (system.size() == static_cast<int>(sizeof(SystemItems))) {
        std::memcpy(&r.system, system.constData(), sizeof(SystemItems));
        r.haveSystem = true;
    }
    r.deviceInfo = info.toStdString();
    const ProgramRecord before = r.known;
    std::memcpy(&r.known, record.constData(), sizeof(ProgramRecord));
    // The fresh read holds none of the frames still in flight, so they are applied to target
    // again.
    Retarget(r);
    // A room coming online signals every value rather than the differences, since clients had
    // treated all of its values as unknown.
    if (!r.online) {
        r.online = true;
        r.reason = {};
        m_log.Write("processor", "read", "online", r.config.name, {}, {}, r.deviceInfo);
        emit RoomOnline(r.config.name, true);
        for (const auto& [path, json] : Values(r.config.name)) emit ValueChanged(r.config.name, path, json);
        return;
    }
    EmitChanges(r, before, "processor");
}

void CVenueDaemon::OnRoomLost(int index, const QString& zh, const QString& en) {
    RoomState& r = m_rooms[static_cast<std::size_t>(index)];
    // The reason is updated even while the room is already offline; the log entry and signal
    // happen only on the change from online.
    r.reason = {zh.toStdString(), en.toStdString()};
    if (!r.online) return;
    r.online = false;
    m_log.Write("processor", "read", "offline", r.config.name, {}, {}, r.reason.en);
    emit RoomOnline(r.config.name, false);
}

void CVenueDaemon::OnJobDone(quint64 job, bool ok, const QString& zh, const QString& en) {
    const auto at = m_jobs.find(job);
    // An unknown job, for example one already answered, is ignored.
    if (at == m_jobs.end()) return;
    RoomState& r = m_rooms[static_cast<std::size_t>(at->second)];
    m_jobs.erase(at);
    const auto it = std::find_if(r.pending.begin(), r.pending.end(), [&](const Pending& p) { return p.job == job; });
    if (it == r.pending.end()) return;
    Pending p = std::move(*it);
    r.pending.erase(it);
    // The Pending is already erased, so Retarget drops its values from target; known stays as
    // read.
    if (!ok) {
        Retarget(r);
        const Said why{zh.toStdString(), en.toStdString()};
        m_log.Write(p.client.who, p.request, "failed", r.config.name, p.path, {}, why.en);
        p.reply(false, why);
        return;
    }
    // Known is not touched here; the line read the live program before JobDone.
    if (p.recall) {
        r.recalled = p.program;
        m_log.Write(p.client.who, p.request, "ok", r.config.name);
        emit RoomChanged(r.config.name);
        const std::string n = std::to_string(p.program);
        p.reply(true, {n, n});
        return;
    }
    const ProgramRecord before = r.known;
    // Acknowledged values go into known, then target is rebuilt. The changes are signalled under
    // the client's name, and the answer is the requested path read from known.
    for (const auto& [path, value] : p.values) {
        std::string why;
        ChangeProgramValue(r.known, path, ValueChange::Set, value, &why);
    }
    Retarget(r);
    m_log.Write(p.client.who, p.request, "ok", r.config.name, p.path);
    EmitChanges(r, before, p.client.who);
    std::string json, why;
    ReadProgramValue(r.known, p.path, &json, &why);
    p.reply(true, {json, json});
}
