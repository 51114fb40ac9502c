/*
 * Reads and writes the manifest of a venue backup: its format, version, creation time, port, and
 * one entry per processor with its files and their SHA-256 digests. ReadManifest bounds the file's
 * size, refuses NUL bytes, and parses with CDuplicateKeys. It then walks the document through
 * CReader, which pairs each value with its JSON pointer and throws a Fault naming what was
 * expected there. ReadEntry and ReadFile check each entry, and Manifest::Put keeps the entries
 * ordered by ID. ManifestText writes the same shape back.
 */
#include "core/venue/VenueManifest.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "core/model/DataDefine.h"
#include "core/presets/SafeFile.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* FORMAT = "ktv-venue-backup";
constexpr int VERSION = 1;
// These limits are counted in bytes, unlike the character counts in the venue file.
constexpr std::size_t TEXT_MAX = 256; // times, ports, reasons and information lines are short
// These are the only values accepted for an entry's "last_run".
constexpr const char* LAST_RUNS[] = {"backed up", "absent", "failed", "not reached"};

// Thrown with the JSON pointer of the offending value and what was expected there.
struct Fault {
    // expected is the text that follows "expected " in the final message.
    std::string path, expected;
};

std::string TypeOf(const Json& j) {
    if (j.is_string()) return "a string";
    if (j.is_number_integer()) return "the number " + j.dump();
    // The reader keeps a whole number too large for 64 bits as a floating point value.
    if (j.is_number() && std::isfinite(j.get<double>()) && std::trunc(j.get<double>()) == j.get<double>() &&
        std::fabs(j.get<double>()) >= 9.2e18)
        return "a number out of range";
    if (j.is_number()) return "a number with a fraction";
    if (j.is_boolean()) return j.dump();
    if (j.is_null()) return "null";
    if (j.is_array()) return "an array";
    return "an object";
}

// Holds a reference to a value inside the parsed document, so that document must outlive the
// reader. At and Item return child readers whose paths are extended by one step.
class CReader {
public:
    CReader(const Json& j, std::string path) : m_j(j), m_path(std::move(path)) {}

    // The object's keys must all be among `known`.
    void Keys(std::initializer_list<const char*> known) const {
        // Keys is where a value that is not an object gets refused. Maybe and At only search for
        // keys.
        if (!m_j.is_object()) throw Fault{m_path, "an object, not " + TypeOf(m_j)};
        for (const auto& item : m_j.items()) {
            const std::string& key = item.key();
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
                std::string list;
                for (const char* k : known) list += std::string(list.empty() ? "" : ", ") + k;
                // The message lists every known field so the reader can spot a misspelt one.
                throw Fault{m_path + "/" + key, "no field of this name (the fields are " + list + ")"};
            }
        }
    }
    // Returns null when the key is absent. This lets optional fields be tested before At, which
    // throws.
    const Json* Maybe(const char* key) const {
        const auto it = m_j.find(key);
        return it == m_j.end() ? nullptr : &*it;
    }
    CReader At(const char* key) const {
        const Json* v = Maybe(key);
        if (!v) throw Fault{m_path + "/" + key, "a value here (the field is missing)"};
        return {*v, m_path + "/" + key};
    }
    std::string Text(std::size_t maxLength = TEXT_MAX) const {
        if (!m_j.is_string() || m_j.get_ref<const std::string&>().size() > maxLength)
            throw Fault{m_path, "a string of at most " + std::to_string(maxLength) + " bytes, not " + TypeOf(m_j)};
        return m_j.get<std::string>();
    }
    long long Whole(long long low, long long high) const {
        // A value above the long long range is stored unsigned. Read through get<long long>, it
        // could come out negative and pass the bounds, so it is compared as unsigned as well.
        if (!m_j.is_number_integer() || m_j.get<long long>() < low || m_j.get<long long>() > high ||
            (m_j.is_number_unsigned() && m_j.get<unsigned long long>() > static_cast<unsigned long long>(high)))
            throw Fault{m_path, "a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                                    ", not " + TypeOf(m_j)};
        return m_j.get<long long>();
    }
    std::size_t Array(std::size_t maxCount) const {
        if (!m_j.is_array() || m_j.size() > maxCount)
            throw Fault{m_path, "an array of at most " + std::to_string(maxCount) + " entries, not " + TypeOf(m_j)};
        return m_j.size();
    }
    // Item does no bounds check. Every caller indexes below the count that Array returned.
    CReader Item(std::size_t i) const { return {m_j[i], m_path + "/" + std::to_string(i)}; }
    const std::string& Path() const { return m_path; }

private:
    const Json& m_j;
    std::string m_path;
};

// Digits must be lowercase, so an uppercase digest is refused.
bool Sha256Text(const std::string& s) {
    return s.size() == 64 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ManifestFile ReadFile(const CReader& r) {
    r.Keys({"name", "kind", "bytes", "sha256"});
    ManifestFile f;
    f.name = r.At("name").Text();
    if (!PlainFileName(f.name)) throw Fault{r.Path() + "/name", "a file name without path parts"};
    f.kind = r.At("kind").Text();
    // Only a kind that matches the file's name has a size. A preset kind paired with some other
    // file's name gives nullopt.
    const std::optional<std::uintmax_t> size = ManifestFileSize(f.kind, f.name);
    if (!size) throw Fault{r.Path() + "/kind", "the kind of " + f.name + " as a backup writes it"};
    // A device information text is at most its size; a preset file exactly its kind's size.
    const long long low = f.kind == INFO_KIND ? 0 : static_cast<long long>(*size);
    f.bytes = static_cast<std::uintmax_t>(r.At("bytes").Whole(low, static_cast<long long>(*size)));
    f.sha256 = r.At("sha256").Text();
    if (!Sha256Text(f.sha256)) throw Fault{r.Path() + "/sha256", "64 lowercase hexadecimal digits"};
    return f;
}

// created is the manifest's own time. It stands in for an entry that has no "backed_up" field.
ManifestEntry ReadEntry(const CReader& r, const std::string& created) {
    r.Keys({"id", "result", "port", "backed_up", "last_run", "reason", "device_info", "files"});
    ManifestEntry e;
    e.id = static_cast<int>(r.At("id").Whole(1, DEVICE_ID_COUNT));
    const std::string result = r.At("result").Text();
    if (result != "ok" && result != "failed") throw Fault{r.Path() + "/result", "\"ok\" or \"failed\""};
    e.backedUp = result == "ok";
    if (r.Maybe("last_run")) {
        e.lastRun = r.At("last_run").Text();
        if (std::none_of(std::begin(LAST_RUNS), std::end(LAST_RUNS), [&](const char* w) { return e.lastRun == w; }))
            throw Fault{r.Path() + "/last_run", "\"backed up\", \"absent\", \"failed\" or \"not reached\""};
    }
    if (r.Maybe("reason")) e.reason = r.At("reason").Text();
    if (r.Maybe("port")) e.port = r.At("port").Text();
    // A failed entry may not carry files, device_info or backed_up. It keeps only its ID, port,
    // last run and reason.
    if (!e.backedUp) {
        if (r.Maybe("files") || r.Maybe("device_info") || r.Maybe("backed_up"))
            throw Fault{r.Path() + "/result", "\"ok\" for an entry with files"};
        return e;
    }
    e.time = r.Maybe("backed_up") ? r.At("backed_up").Text() : created;
    const CReader info = r.At("device_info");
    // At most two information lines are allowed, each at most 64 bytes.
    for (std::size_t i = 0, n = info.Array(2); i < n; ++i) e.deviceInfo.push_back(info.Item(i).Text(64));
    const CReader files = r.At("files");
    for (std::size_t i = 0, n = files.Array(8); i < n; ++i) {
        ManifestFile f = ReadFile(files.Item(i));
        // Duplicate names are caught here because e.File would otherwise find only the first of
        // the two.
        if (e.File(f.name)) throw Fault{files.Item(i).Path() + "/name", "a name not listed before"};
        e.files.push_back(std::move(f));
    }
    // Every name in VENUE_FILES must be present. Other files that ReadFile accepts, such as the
    // device information, may also appear.
    for (const VenueFile& v : VENUE_FILES)
        if (!e.File(v.name)) throw Fault{files.Path(), std::string("an entry for ") + v.name};
    return e;
}

// Refuses a key given twice in one object: which of the two counts would be a guess.
class CDuplicateKeys {
public:
    // The same duplicate-key check as the venue parser's callback, kept in an object that is
    // passed by reference so its result can be read after parsing.
    bool operator()(int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) m_keys.emplace_back();
        else if (event == Json::parse_event_t::object_end && !m_keys.empty()) m_keys.pop_back();
        else if (event == Json::parse_event_t::key && !m_keys.empty() &&
                 !m_keys.back().insert(parsed.get<std::string>()).second && m_duplicate.empty())
            m_duplicate = parsed.get<std::string>();
        return true;
    }
    const std::string& Duplicate() const { return m_duplicate; }

private:
    std::vector<std::set<std::string>> m_keys;
    std::string m_duplicate;
};

} // namespace

const ManifestFile* ManifestEntry::File(const std::string& name) const {
    for (const ManifestFile& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

ManifestEntry* Manifest::Find(int id) {
    for (ManifestEntry& e : processors)
        if (e.id == id) return &e;
    return nullptr;
}

// Reuses the non-const search. That search only reads, so removing const here changes nothing.
const ManifestEntry* Manifest::Find(int id) const { return const_cast<Manifest*>(this)->Find(id); }

// Replaces an entry with the same ID; otherwise the new entry goes before the first entry with a
// larger ID. For example, with IDs 3 and 7, putting 5 gives 3, 5, 7.
void Manifest::Put(ManifestEntry entry) {
    if (ManifestEntry* e = Find(entry.id)) {
        *e = std::move(entry);
        return;
    }
    const auto at =
        std::find_if(processors.begin(), processors.end(), [&](const ManifestEntry& e) { return e.id > entry.id; });
    processors.insert(at, std::move(entry));
}

std::optional<std::uintmax_t> ManifestFileSize(const std::string& kind, const std::string& name) {
    if (kind == INFO_KIND) return name == INFO_NAME ? std::optional<std::uintmax_t>(INFO_MAX_BYTES) : std::nullopt;
    for (const VenueFile& v : VENUE_FILES)
        if (kind == PresetKindName(v.kind) && name == v.name) return PresetFileSize(v.kind);
    return std::nullopt;
}

// For example, "live.DataFile" is accepted, while "a/b", "C:x", ".hidden" and any name with a
// control byte are refused.
bool PlainFileName(const std::string& name) {
    return !name.empty() && name.size() <= 64 && name.find_first_of("/\\:") == std::string::npos && name[0] != '.' &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool ReadManifest(const std::string& path, Manifest* manifest, std::string* error) {
    std::vector<std::uint8_t> bytes;
    std::uintmax_t size = 0;
    // Links are not followed, and ReadFileHead writes its own message into error.
    if (ReadFileHead(path, MANIFEST_MAX_BYTES + 1, Follow::NoLinks, &bytes, &size, error) != FileRead::Ok) return false;
    if (size > MANIFEST_MAX_BYTES) {
        *error = path + ": " + std::to_string(size) + " bytes, more than a manifest may have (1 MiB)";
        return false;
    }
    // The parser would take a NUL byte for the end of the text and pass over whatever follows it.
    if (const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0}); nul != bytes.end()) {
        const auto line = std::count(bytes.begin(), nul, std::uint8_t{'\n'}) + 1;
        const auto lineStart = std::find(std::make_reverse_iterator(nul), bytes.rend(), std::uint8_t{'\n'}).base();
        *error = path + ": not JSON: a NUL byte at line " + std::to_string(line) + ", column " +
                 std::to_string(nul - lineStart + 1);
        return false;
    }
    try {
        CDuplicateKeys duplicates;
        // std::ref makes the parser call this very object, so the duplicate it records can be read
        // afterwards.
        const Json j = Json::parse(bytes.begin(), bytes.end(), std::ref(duplicates));
        if (!duplicates.Duplicate().empty())
            throw Fault{"", "each key once in its object (\"" + duplicates.Duplicate() + "\" is there twice)"};
        const CReader r(j, "");
        r.Keys({"format", "version", "created", "port", "processors"});
        if (r.At("format").Text() != FORMAT) throw Fault{"/format", std::string("\"") + FORMAT + "\""};
        // Only version 1 is accepted; the value itself is not kept.
        r.At("version").Whole(VERSION, VERSION);
        Manifest m;
        m.created = r.At("created").Text();
        m.port = r.At("port").Text();
        const CReader list = r.At("processors");
        for (std::size_t i = 0, n = list.Array(DEVICE_ID_COUNT); i < n; ++i) {
            ManifestEntry e = ReadEntry(list.Item(i), m.created);
            // The duplicate is checked before Put because Put would silently replace the earlier
            // entry.
            if (m.Find(e.id)) throw Fault{list.Item(i).Path() + "/id", "an ID not listed before"};
            m.Put(std::move(e));
        }
        *manifest = std::move(m);
        return true;
    } catch (const Fault& f) {
        *error = path + ": " + (f.path.empty() ? "" : f.path + ": ") + "expected " + f.expected;
    } catch (const Json::exception& e) {
        // The parser's own words name the byte where the text stops being JSON.
        std::string what = e.what();
        // Drops the exception's bracketed tag and keeps the position and reason that follow it.
        if (const std::size_t at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
        *error = path + ": not JSON: " + what;
    }
    return false;
}

// Failed entries are written without backed_up, device_info or files, which is the shape ReadEntry
// requires. backed_up is always written for entries that succeeded.
std::string ManifestText(const Manifest& m) {
    Json j = Json::object();
    j["format"] = FORMAT;
    j["version"] = VERSION;
    j["created"] = m.created;
    j["port"] = m.port;
    j["processors"] = Json::array();
    for (const ManifestEntry& e : m.processors) {
        Json p = Json::object();
        p["id"] = e.id;
        p["result"] = e.backedUp ? "ok" : "failed";
        if (!e.port.empty()) p["port"] = e.port;
        if (!e.lastRun.empty()) p["last_run"] = e.lastRun;
        if (!e.reason.empty()) p["reason"] = e.reason;
        if (e.backedUp) {
            p["backed_up"] = e.time;
            p["device_info"] = e.deviceInfo;
            p["files"] = Json::array();
            for (const ManifestFile& f : e.files)
                p["files"].push_back({{"name", f.name}, {"kind", f.kind}, {"bytes", f.bytes}, {"sha256", f.sha256}});
        }
        j["processors"].push_back(std::move(p));
    }
    return j.dump(2) + "\n";
}
