/*
 * Reads, checks and writes venue files. ParseVenue parses the JSON with a callback that notes the
 * first key repeated within one object. ParseJson then walks the document, and every check throws
 * a Fault carrying a JSON pointer; ParseVenue catches it and turns it into one message, so a venue
 * is either taken whole or not at all. LoadVenue reads the file with a size bound and passes
 * ParseVenue the file's folder, against which reference files are resolved. VenueText writes a
 * venue back, LineKeyOf groups ports that share one bus, and ShownVenueText escapes any text that
 * messages quote.
 */
#include "core/venue/VenueFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/presets/PresetFile.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

// Text counts these limits in characters, taken as the bytes that are not UTF-8 continuation
// bytes, rather than in bytes.
constexpr std::size_t TEXT_MAX = 200;   // names, areas, ports
constexpr std::size_t NOTES_MAX = 4000; // free notes

// Thrown with the JSON pointer of the offending value and what is wrong there.
struct Fault {
    // path is a JSON pointer such as "/rooms/2/id". It is empty for the document root, which
    // ParseVenue prints as "/".
    std::string path, what;
};

// No check in this file returns a failure value. Every one throws, and only ParseVenue catches the
// Fault.
[[noreturn]] void Refuse(const std::string& path, const std::string& what) { throw Fault{path, what}; }

// The length of the UTF-8 sequence at text[i], 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length is read from the lead byte's high bits. For example, 0xE4 is 1110 0100, so (c >>
    // 4) == 14 and the sequence is 3 bytes long. A stray continuation byte (10xxxxxx) or 0xF8 and
    // above gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text also gives 0. The caller then escapes only the
    // lead byte and moves on.
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Flags C0 controls and DEL. Newline and tab are allowed only when allowLines is set, which is the
// case for notes.
bool HasControl(const std::string& text, bool allowLines) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 || c == 0x7f) && !(allowLines && (c == '\n' || c == '\t'))) return true;
    }
    return false;
}

std::string TypeOf(const Json& j) {
    // The string is passed through ShownVenueText, so a found value that holds control bytes
    // appears as \xNN in the message.
    if (j.is_string()) return Tr("字符串 ", "the string ") + ShownVenueText(j.get<std::string>());
    if (j.is_number()) return Tr("数 ", "the number ") + j.dump();
    if (j.is_boolean()) return j.dump();
    if (j.is_null()) return "null";
    if (j.is_array()) return Tr("数组", "an array");
    return Tr("对象", "an object");
}

std::string Expected(const std::string& what, const Json& found) {
    // Produces text such as "expected a string, found the number 3".
    return Tr("应为", "expected ") + what + Tr("，实为 ", ", found ") + TypeOf(found);
}

// Only the fields the format knows; the parse callback has refused duplicates already.
void OnlyKeys(const Json& object, const std::string& path, std::initializer_list<const char*> keys) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        // The unknown key is escaped before it goes into the path, because it comes straight from
        // the file.
        if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
            Refuse(path + "/" + ShownVenueText(key), Tr("未知字段", "unknown field"));
    }
}

// An absent optional field gives an empty string. A required field must be present and non-empty.
// The checks run in a fixed order: type, emptiness, length, then control characters.
std::string Text(const Json& object, const std::string& path, const char* key, bool required, std::size_t max,
                 bool allowLines = false) {
    const std::string at = path + "/" + key;
    if (!object.contains(key)) {
        if (required) Refuse(at, Tr("缺少此字段", "missing"));
        return {};
    }
    const Json& v = object.at(key);
    if (!v.is_string()) Refuse(at, Expected(Tr("字符串", "a string"), v));
    const std::string text = v.get<std::string>();
    if (required && text.empty()) Refuse(at, Tr("不能为空", "must not be empty"));
    // Characters, not bytes, as the schema counts them.
    const auto chars = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    if (static_cast<std::size_t>(chars) > max)
        Refuse(at, Tr("过长（最多 ", "too long (at most ") + std::to_string(max) + Tr(" 个字符）", " characters)"));
    if (HasControl(text, allowLines))
        Refuse(at, Tr("含控制字符：", "holds control characters: ") + ShownVenueText(text));
    return text;
}

// A path relative to the venue's folder that stays inside it.
std::string InsideFolder(const std::string& folder, const std::string& relative, const std::string& at) {
    // This check is purely lexical. Any ".." component is refused, even in "a/../b", which would
    // stay inside the folder. Symbolic links are checked only by CheckReferenceFile.
    const fs::path rel = PathFromUtf8(relative);
    // All three tests are needed because a path such as "C:x" or "\x" on Windows has a root name
    // or a root directory without being absolute.
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory())
        Refuse(at, Tr("须为相对于场所文件所在文件夹的路径：", "must be a path relative to the venue file's folder: ") +
                       ShownVenueText(relative));
    for (const fs::path& part : rel)
        if (part == "..")
            Refuse(at, Tr("不得离开场所文件所在的文件夹：", "must not leave the venue file's folder: ") +
                           ShownVenueText(relative));
    return Utf8FromPath(PathFromUtf8(folder) / rel);
}

// Works out the reference's kind from its file name and refuses a single-effect file. It fills in
// ref.kind and ref.path, then checks what the path really points to on disk.
void CheckReferenceFile(const std::string& folder, VenueReference& ref, const std::string& at) {
    PresetKind kind{};
    if (!PresetKindFromName(ref.file, &kind) || kind == PresetKind::Effect)
        Refuse(at, Tr("参考文件须为 .DataFile、.ALLDataFile 或 .ALLEffFile：",
                      "a reference file must be a .DataFile, .ALLDataFile or .ALLEffFile: ") +
                       ShownVenueText(ref.file));
    ref.kind = kind == PresetKind::Program       ? ReferenceKind::Program
               : kind == PresetKind::AllPrograms ? ReferenceKind::AllPrograms
                                                 : ReferenceKind::AllEffects;
    ref.path = InsideFolder(folder, ref.file, at);
    std::error_code ec;
    // An empty folder stands for the current directory, so a bare venue file name still resolves.
    const fs::path base = fs::canonical(PathFromUtf8(folder.empty() ? "." : folder), ec);
    // canonical resolves every link and fails when the file is missing. Both calls share ec, and
    // it is tested once afterwards.
    const fs::path real = fs::canonical(PathFromUtf8(ref.path), ec);
    if (ec) Refuse(at, Tr("参考文件不存在：", "the reference file does not exist: ") + ShownVenueText(ref.file));
    // A link may lead anywhere: the file it names must still lie in the venue's folder.
    const auto rel = real.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..")
        Refuse(at, Tr("参考文件位于场所文件夹之外（经由符号链接）：",
                      "the reference file lies outside the venue's folder (through a symbolic link): ") +
                       ShownVenueText(ref.file));
    // A directory or a device that passes the path checks is still refused here.
    if (!fs::is_regular_file(real, ec))
        Refuse(at, Tr("参考文件不是普通文件：", "the reference is not a regular file: ") + ShownVenueText(ref.file));
    const std::uintmax_t size = fs::file_size(real, ec);
    // The size must be one that PresetSizeIsWhole accepts for the kind. The message quotes
    // PresetFileSize(kind) as the size expected.
    if (ec || !PresetSizeIsWhole(kind, size))
        Refuse(at, ShownVenueText(ref.file) + Tr(" 的大小不对：", " has the wrong size: ") + std::to_string(size) +
                       Tr(" 字节，应为 ", " bytes, expected ") + std::to_string(PresetFileSize(kind)));
}

std::string SchemeOf(const std::string& port) {
    const std::size_t colon = port.find("://");
    std::string scheme = colon == std::string::npos ? std::string() : port.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

// Checks the root fields, then each room in order while collecting sets for rules that span rooms,
// and finally resolves room references in a second pass.
Venue ParseJson(const Json& doc, const std::string& folder) {
    if (!doc.is_object()) Refuse("", Expected(Tr("对象", "an object"), doc));
    OnlyKeys(doc, "", {"format", "version", "name", "backup_dir", "rooms"});
    // The comparison is of JSON values, so a value of any type other than this exact string is
    // refused.
    if (!doc.contains("format") || doc.at("format") != VENUE_FORMAT)
        Refuse("/format", Tr("应为 \"ktv-venue\"", "expected \"ktv-venue\"") +
                              (doc.contains("format") ? Tr("，实为 ", ", found ") + TypeOf(doc.at("format")) : ""));
    // The integer test comes first because 1.0 would otherwise compare equal to 1 and be accepted.
    if (!doc.contains("version") || !doc.at("version").is_number_integer() || doc.at("version") != VENUE_VERSION)
        Refuse("/version", Tr("应为 1", "expected 1") +
                               (doc.contains("version") ? Tr("，实为 ", ", found ") + TypeOf(doc.at("version")) : ""));
    Venue venue;
    venue.folder = folder.empty() ? "." : folder;
    venue.name = Text(doc, "", "name", true, TEXT_MAX);
    std::string backup = Text(doc, "", "backup_dir", false, TEXT_MAX);
    // An absent or empty backup_dir falls back to VENUE_DEFAULT_BACKUP_DIR. Only the lexical
    // InsideFolder check applies here; the folder does not have to exist.
    if (backup.empty()) backup = VENUE_DEFAULT_BACKUP_DIR;
    venue.backupDir = InsideFolder(venue.folder, backup, "/backup_dir");
    if (!doc.contains("rooms")) Refuse("/rooms", Tr("缺少此字段", "missing"));
    const Json& rooms = doc.at("rooms");
    if (!rooms.is_array()) Refuse("/rooms", Expected(Tr("数组", "an array"), rooms));
    if (rooms.empty() || rooms.size() > VENUE_MAX_ROOMS)
        Refuse("/rooms", Tr("应有 1 到 1000 个房间", "expected 1 to 1000 rooms"));
    // names is used both for the duplicate-name check and by the reference pass. places holds
    // (line key, ID) pairs, schemes maps each line key to the first scheme seen for it, and
    // framePorts spans the whole venue.
    std::set<std::string> names;
    std::set<std::pair<std::string, int>> places;
    std::map<std::string, std::string> schemes;
    std::set<int> framePorts;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        const std::string at = "/rooms/" + std::to_string(i);
        const Json& r = rooms[i];
        if (!r.is_object()) Refuse(at, Expected(Tr("对象", "an object"), r));
        OnlyKeys(r, at, {"name", "area", "port", "id", "frame_port", "reference", "notes"});
        VenueRoom room;
        room.name = Text(r, at, "name", true, TEXT_MAX);
        // Control characters were already refused by Text, so any difference here comes from bytes
        // that do not form UTF-8 sequences.
        if (room.name != ShownVenueText(room.name))
            Refuse(at + "/name", Tr("不是有效的 UTF-8：", "is not valid UTF-8: ") + ShownVenueText(room.name));
        if (!names.insert(room.name).second)
            Refuse(at + "/name", Tr("房间名重复：", "a second room of this name: ") + room.name);
        room.area = Text(r, at, "area", false, TEXT_MAX);
        room.port = Text(r, at, "port", true, TEXT_MAX);
        if (!r.contains("id")) Refuse(at + "/id", Tr("缺少此字段", "missing"));
        const Json& id = r.at("id");
        // The range is checked as long long before get<int>, so a large number cannot wrap into
        // the 1..250 range.
        if (!id.is_number_integer() || id.get<long long>() < 1 || id.get<long long>() > DEVICE_ID_COUNT)
            Refuse(at + "/id", Expected(Tr("设备 ID 1..250", "a device ID 1..250"), id));
        room.id = id.get<int>();
        // One server is reached one way: a second scheme for it would be a second client on its bus.
        const auto [known, added] = schemes.emplace(LineKeyOf(room.port), SchemeOf(room.port));
        if (!added && known->second != SchemeOf(room.port))
            Refuse(at + "/port",
                   Tr("同一服务器的房间须使用同一协议：", "rooms on one server must reach it the same way: ") +
                       ShownVenueText(room.port));
        // Two rooms may share an ID only when they are on different lines.
        if (!places.insert({LineKeyOf(room.port), room.id}).second)
            Refuse(at + "/id", Tr("另一房间已使用同一端口与 ID：", "another room has the same port and ID: ") +
                                   ShownVenueText(room.port) + " " + std::to_string(room.id));
        if (r.contains("frame_port")) {
            const Json& fp = r.at("frame_port");
            // The frame port is optional. When it is absent, framePort stays 0, which VenueText
            // leaves out on writing.
            if (!fp.is_number_integer() || fp.get<long long>() < 1 || fp.get<long long>() > 65535)
                Refuse(at + "/frame_port", Expected(Tr("TCP 端口 1..65535", "a TCP port 1..65535"), fp));
            room.framePort = fp.get<int>();
            if (!framePorts.insert(room.framePort).second)
                Refuse(at + "/frame_port", Tr("另一房间已使用此帧端口", "another room has this frame port"));
        }
        room.notes = Text(r, at, "notes", false, NOTES_MAX, true);
        if (r.contains("reference")) {
            const std::string rat = at + "/reference";
            const Json& ref = r.at("reference");
            // The object must hold exactly one key, and that key must be "file" or "room".
            if (!ref.is_object() || ref.size() != 1 || !(ref.contains("file") || ref.contains("room")))
                Refuse(rat, Tr("应为 {\"file\": \"…\"} 或 {\"room\": \"…\"}",
                               "expected {\"file\": \"...\"} or {\"room\": \"...\"}"));
            if (ref.contains("file")) {
                room.reference.file = Text(ref, rat, "file", true, 1000);
                CheckReferenceFile(venue.folder, room.reference, rat + "/file");
            } else {
                // The named room may appear later in the array, so it is checked only after every
                // name is known.
                room.reference.kind = ReferenceKind::Room;
                room.reference.room = Text(ref, rat, "room", true, TEXT_MAX);
            }
        }
        venue.rooms.push_back(std::move(room));
    }
    // Room references once every name is known.
    for (std::size_t i = 0; i < venue.rooms.size(); ++i) {
        const VenueReference& ref = venue.rooms[i].reference;
        if (ref.kind != ReferenceKind::Room) continue;
        const std::string at = "/rooms/" + std::to_string(i) + "/reference/room";
        if (ref.room == venue.rooms[i].name)
            Refuse(at, Tr("房间不能以自身为参考", "a room cannot be its own reference"));
        if (!names.count(ref.room))
            Refuse(at, Tr("没有此名称的房间：", "no room of this name: ") + ShownVenueText(ref.room));
    }
    return venue;
}

} // namespace

// Searches linearly and returns the first match. Once parsing succeeds, names are unique, so there
// is at most one match.
const VenueRoom* Venue::Find(const std::string& roomName) const {
    for (const VenueRoom& r : rooms)
        if (r.name == roomName) return &r;
    return nullptr;
}

bool ParseVenue(const std::string& text, const std::string& folder, Venue* venue, std::string* error) {
    // A field twice in one object is refused: the parser would keep the last one silently.
    std::vector<std::set<std::string>> keys;
    std::vector<std::string> pointer;
    std::string duplicate;
    Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) keys.emplace_back();
        else if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
        else if (event == Json::parse_event_t::key && !keys.empty() &&
                 !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty())
            duplicate = parsed.get<std::string>();
        return true;
    };
    try {
        // A syntax error throws Json::exception. A duplicate key is reported only after the whole
        // text has parsed.
        const Json doc = Json::parse(text, check);
        if (!duplicate.empty())
            Refuse("/" + ShownVenueText(duplicate),
                   Tr("字段重复；每个字段只能出现一次", "appears twice; each field may appear once"));
        // The result is built in a local and moved into place, so on any Fault *venue keeps its
        // old value.
        Venue parsed = ParseJson(doc, folder);
        *venue = std::move(parsed);
        return true;
    } catch (const Fault& f) {
        *error = (f.path.empty() ? std::string("/") : f.path) + ": " + f.what;
    } catch (const Json::exception& e) {
        *error = Tr("不是有效的 JSON：", "not valid JSON: ") + std::string(e.what());
    }
    return false;
}

bool LoadVenue(const std::string& path, Venue* venue, std::string* error) {
    std::vector<std::uint8_t> bytes;
    std::uintmax_t size = 0;
    std::string reason;
    // The check below refuses a file larger than VENUE_MAX_BYTES. A read failure is mapped to a
    // message that starts with the path, unless the reader supplied its own reason.
    const FileRead read = ReadFileHead(path, VENUE_MAX_BYTES + 1, Follow::Links, &bytes, &size, &reason);
    if (read != FileRead::Ok) {
        *error = read == FileRead::NotRegular ? path + Tr(": 不是普通文件", ": not a regular file")
                 : read == FileRead::Missing  ? path + Tr(": 文件不存在", ": no such file")
                                             : (reason.empty() ? path + Tr(": 无法读取", ": cannot be read") : reason);
        return false;
    }
    if (size > VENUE_MAX_BYTES) {
        *error = path + Tr(": 文件过大（最多 4 MiB）", ": too large (at most 4 MiB)");
        return false;
    }
    // A bare file name has an empty parent path, and ParseJson turns that into ".".
    const std::string folder = Utf8FromPath(PathFromUtf8(path).parent_path());
    Venue parsed;
    if (!ParseVenue(std::string(bytes.begin(), bytes.end()), folder, &parsed, error)) {
        *error = path + ": " + *error;
        return false;
    }
    // path is set only here, because ParseVenue has no file path to record.
    parsed.path = path;
    *venue = std::move(parsed);
    return true;
}

// backup_dir is not written, so a written venue reloads with the default folder. A file reference
// is written as it was given, not as the joined path. Empty and zero fields are left out, and the
// ordered JSON keeps keys in the order they are inserted.
std::string VenueText(const Venue& venue) {
    Json doc;
    doc["format"] = VENUE_FORMAT;
    doc["version"] = VENUE_VERSION;
    doc["name"] = venue.name;
    Json rooms = Json::array();
    for (const VenueRoom& r : venue.rooms) {
        Json j;
        j["name"] = r.name;
        if (!r.area.empty()) j["area"] = r.area;
        j["port"] = r.port;
        j["id"] = r.id;
        if (r.reference.kind == ReferenceKind::Room) j["reference"] = {{"room", r.reference.room}};
        else if (r.reference.kind != ReferenceKind::None) j["reference"] = {{"file", r.reference.file}};
        if (r.framePort != 0) j["frame_port"] = r.framePort;
        if (!r.notes.empty()) j["notes"] = r.notes;
        rooms.push_back(std::move(j));
    }
    doc["rooms"] = std::move(rooms);
    // The replace handler substitutes U+FFFD for bytes that are not valid UTF-8 instead of
    // throwing.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string LineKeyOf(const std::string& port) {
    for (const char* scheme : {"tcp://", "rfc2217://"}) {
        const std::size_t n = std::char_traits<char>::length(scheme);
        if (port.size() < n) continue;
        std::string head = port.substr(0, n);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        if (head != scheme) continue;
        std::string rest = port.substr(n);
        while (!rest.empty() && rest.back() == '/') rest.pop_back();
        std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
        return "net:" + rest;
    }
    return port;
}

namespace {
// Strips a trailing ".json" only when something comes before it. For example, "/v/club.json" with
// ".state.json" gives "/v/club.state.json", while "club.venue" gives "club.venue.state.json".
std::string Beside(const std::string& venuePath, const char* suffix) {
    fs::path p = PathFromUtf8(venuePath);
    std::string stem = Utf8FromPath(p.filename());
    if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".json") == 0) stem.resize(stem.size() - 5);
    return Utf8FromPath(p.parent_path() / PathFromUtf8(stem + suffix));
}
} // namespace

std::string VenueStatePath(const std::string& venuePath) { return Beside(venuePath, ".state.json"); }
std::string VenueLogPath(const std::string& venuePath) { return Beside(venuePath, ".log.jsonl"); }

// Valid UTF-8 sequences are copied through unchanged. Every other byte and every control byte
// becomes a lowercase \xNN escape: a tab becomes "\x09" and a lone 0xFF becomes "\xff".
std::string ShownVenueText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = Utf8Length(text, i);
        // When a sequence is invalid, only its first byte is escaped. Scanning resumes at the next
        // byte, which may itself begin a valid sequence.
        if (n == 0 || c < 0x20 || c == 0x7f) {
            static const char* const HEX = "0123456789abcdef";
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 15];
            ++i;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}
