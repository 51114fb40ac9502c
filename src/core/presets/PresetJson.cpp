#include "presets/PresetJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "model/DataDefine.h"
#include "model/Scales.h"

using Json = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------------------------------------
// Units: how a stored code reads in the JSON

enum class Width { U8, U16, S16 };

int ReadCode(const std::uint8_t* p, Width w) {
    switch (w) {
    case Width::U8: return p[0];
    case Width::U16: return static_cast<std::uint16_t>(Rd16(p));
    case Width::S16: break;
    }
    return Rd16(p);
}

void WriteCode(std::uint8_t* p, Width w, int code) {
    if (w == Width::U8) p[0] = static_cast<std::uint8_t>(code);
    else Wr16(p, code);
}

int WidthLow(Width w) { return w == Width::S16 ? -32768 : 0; }
int WidthHigh(Width w) { return w == Width::U8 ? 255 : w == Width::U16 ? 65535 : 32767; }

enum class Form {
    Linear, // value = (code + add) * mul / div
    Delay,  // 0..99: tenths of a ms; 100 and above: whole ms from 10
    Attack, // 0..6: (code + 3) tenths of a ms; 7 and above: code - 6 ms
    Bool,   // 0 false, 1 true
    Words,  // words[code]
    OffOr,  // offCode reads "off"; any other code reads linearly
};

struct Unit {
    Form form;
    int lo, hi; // the codes the editor produces; others keep their raw code beside
    int add = 0, mul = 1, div = 1;
    std::vector<const char*> words = {};
    int offCode = 0;
};

const Unit HZ{Form::Linear, 20, 20000};
const Unit GAIN_DB{Form::Linear, 300, 750, -600, 1, 10};
const Unit OCTAVES{Form::Linear, 0, 295, 5, 1, 100};
const Unit DELAY_MS{Form::Delay, 0, 120};
const Unit VOLUME_DB{Form::Linear, 0, 255, -80};
const Unit PERCENT{Form::Linear, 0, 255};
const Unit PLAIN_U8{Form::Linear, 0, 255};
const Unit FEEDBACK{Form::Linear, 0, 4};
const Unit SWITCH{Form::Bool, 0, 1};
const Unit NOISE_GATE{Form::OffOr, 0, 100, -120, 1, 1, {}, 0};
const Unit THRESHOLD{Form::Linear, -32768, 32767, -300, 1, 10};
const Unit ECHO_SPACE{Form::Linear, 0, 200, -100};
const Unit ECHO_DELAY{Form::Linear, 0, 255, 0, 2};
const Unit REVERB_TIME{Form::Linear, 0, 255, 0, 1, 10};
const Unit OUT_GAIN_DB{Form::Linear, 0, 255, -60};
const Unit REDUCE_DB{Form::OffOr, 0, 255, -80, 1, 1, {}, 80};
const Unit REDUCE_THRESHOLD{Form::Linear, 0, 255, -80};
const Unit ATTACK_MS{Form::Attack, 0, 106};
const Unit RELEASE{
    Form::Words, 0, 5, 0, 1, 1, {"attack_x2", "attack_x4", "attack_x6", "attack_x8", "attack_x16", "attack_x32"}};
const Unit BAND_TYPE{Form::Words, 0, 4, 0, 1, 1, {"peaking", "low_shelf", "high_shelf", "high_pass", "low_pass"}};
const Unit SHELF_SLOPE{Form::Words, 0, 1, 0, 1, 1, {"6dB/Oct", "12dB/Oct"}};
const Unit FULL_SLOPE{Form::Words, 0, 3, 0, 1, 1, {"12dB/Oct", "18dB/Oct", "24dB/Oct", "48dB/Oct"}};
const Unit SHORT_SLOPE{Form::Words, 0, 1, 0, 1, 1, {"12dB/Oct", "24dB/Oct"}};
const Unit NO_SLOPE{Form::Words, 0, 0, 0, 1, 1, {"none"}};
const Unit FAMILY{Form::Words, 0, 2, 0, 1, 1, {"linkwitz_riley", "bessel", "butterworth"}};

constexpr const char* UNKNOWN_WORD = "unknown";

std::string Number(double v) {
    Json j = v;
    if (v == std::floor(v) && std::fabs(v) < 1e9) j = static_cast<long long>(v);
    return j.dump();
}

Json Encode(const Unit& u, int code) {
    switch (u.form) {
    case Form::Linear:
    case Form::OffOr: {
        if (u.form == Form::OffOr && code == u.offCode) return "off";
        const long long n = static_cast<long long>(code + u.add) * u.mul;
        if (u.div == 1) return n;
        return static_cast<double>(n) / u.div;
    }
    case Form::Delay:
        if (code < 100) return code / 10.0;
        return static_cast<double>(code - 90);
    case Form::Attack:
        if (code < 7) return (code + 3) / 10.0;
        return static_cast<double>(code - 6);
    case Form::Bool: return code != 0;
    case Form::Words: break;
    }
    return code >= 0 && code < static_cast<int>(u.words.size()) ? u.words[static_cast<std::size_t>(code)]
                                                                : UNKNOWN_WORD;
}

// What a value of the unit must look like, for messages.
std::string Expected(const Unit& u) {
    switch (u.form) {
    case Form::Linear:
    case Form::OffOr: {
        std::string text = u.form == Form::OffOr ? "\"off\" or a number" : "a number";
        text += " from " + Encode(u, u.lo == u.offCode && u.form == Form::OffOr ? u.lo + 1 : u.lo).dump() + " to " +
                Encode(u, u.hi).dump();
        if (u.mul != 1 || u.div != 1) text += " in steps of " + Number(static_cast<double>(u.mul) / u.div);
        return text;
    }
    case Form::Delay: return "a number of ms: 0 to 9.9 in steps of 0.1, or 10 to 30 in steps of 1";
    case Form::Attack: return "a number of ms: 0.3 to 0.9 in steps of 0.1, or 1 to 100 in steps of 1";
    case Form::Bool: return "true or false";
    case Form::Words: break;
    }
    std::string text = "one of";
    for (std::size_t i = 0; i < u.words.size(); ++i) text += std::string(i ? ", " : " ") + "\"" + u.words[i] + "\"";
    return text;
}

// A number equal to an integer multiple of 1/scale, as that integer.
bool Steps(const Json& v, int scale, long long* n) {
    if (!v.is_number()) return false;
    const double x = v.get<double>() * scale;
    const double r = std::round(x);
    if (std::fabs(x - r) > 1e-6 || std::fabs(r) > 1e9) return false;
    *n = static_cast<long long>(r);
    return true;
}

// The code of a value in the editor's range; false when there is none.
bool Decode(const Unit& u, const Json& v, int* code) {
    long long n = 0;
    int c = 0;
    switch (u.form) {
    case Form::Linear:
    case Form::OffOr:
        if (u.form == Form::OffOr && v.is_string() && v.get<std::string>() == "off") {
            *code = u.offCode;
            return true;
        }
        if (!Steps(v, u.div, &n) || n % u.mul != 0) return false;
        c = static_cast<int>(n / u.mul - u.add);
        break;
    case Form::Delay:
        if (!Steps(v, 10, &n)) return false;
        c = n < 100 ? static_cast<int>(n) : n % 10 == 0 ? static_cast<int>(n / 10 + 90) : -1;
        break;
    case Form::Attack:
        if (!Steps(v, 10, &n)) return false;
        c = n < 10 ? static_cast<int>(n - 3) : n % 10 == 0 ? static_cast<int>(n / 10 + 6) : -1;
        break;
    case Form::Bool:
        if (!v.is_boolean()) return false;
        c = v.get<bool>() ? 1 : 0;
        break;
    case Form::Words:
        if (!v.is_string()) return false;
        c = -1;
        for (std::size_t i = 0; i < u.words.size(); ++i)
            if (v.get<std::string>() == u.words[i]) c = static_cast<int>(i);
        break;
    }
    if (c < u.lo || c > u.hi) return false;
    *code = c;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Names and spare bytes

constexpr const char* HEX = "0123456789abcdef";

std::string ToHex(const std::uint8_t* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += HEX[p[i] >> 4];
        s += HEX[p[i] & 15];
    }
    return s;
}

bool FromHex(const std::string& s, std::uint8_t* p, int n) {
    if (s.size() != std::size_t(n) * 2) return false;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    for (int i = 0; i < n; ++i) {
        const int hi = nibble(s[std::size_t(2 * i)]), lo = nibble(s[std::size_t(2 * i + 1)]);
        if (hi < 0 || lo < 0) return false;
        p[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// How the editor fills a name field: with blanks and a closing NUL, or with NULs.
enum class Fill { Blanks, Nuls };

bool Printable(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

void StoreName(std::uint8_t* field, int width, Fill fill, const std::string& text) {
    std::memset(field, fill == Fill::Blanks ? ' ' : 0, std::size_t(width));
    std::memcpy(field, text.data(), text.size());
    field[width - 1] = 0;
}

// The text of a name field as the editor reads it, with any byte outside printable ASCII as '?'.
std::string NameText(const std::uint8_t* field, int width) {
    std::string text = GetNameField(field, width);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    return text;
}

// ---------------------------------------------------------------------------------------------
// Record layouts

enum class Item { Field, Bands, Crossover, Name, Spare };

struct Entry {
    Item item;
    const char* key; // the unit value's key; its raw code goes under the stem + "_code"
    const char* stem;
    int offset;
    Width width = Width::U8;
    const Unit* unit = nullptr;
    int count = 0; // bands; name width; spare length
    Fill fill = Fill::Blanks;
    bool shortSlopes = false;
};

Entry Field(const char* key, const char* stem, int offset, Width w, const Unit& u) {
    return {Item::Field, key, stem, offset, w, &u};
}
Entry Bands(int count) { return {Item::Bands, "bands", "bands", 0, Width::U8, nullptr, count}; }
Entry Crossover(const char* key, int offset, bool shortSlopes) {
    Entry e{Item::Crossover, key, key, offset};
    e.shortSlopes = shortSlopes;
    return e;
}
Entry Name(const char* key, int offset, int width, Fill fill) {
    Entry e{Item::Name, key, key, offset};
    e.count = width;
    e.fill = fill;
    return e;
}
Entry Spare(int offset, int length) { return {Item::Spare, nullptr, nullptr, offset, Width::U8, nullptr, length}; }

std::string SpareKey(int offset) { return std::string("spare_") + HEX[offset >> 4] + HEX[offset & 15]; }

const std::vector<Entry>& InputLayout(bool mic) {
    static const std::vector<Entry> micLayout = {
        Bands(9),
        Field("feedback_level", "feedback", MicOff::FEEDBACK, Width::U8, FEEDBACK),
        Field("inverted", "polarity", MicOff::POLARITY, Width::U8, SWITCH),
        Field("flag_4a", "flag_4a", MicOff::FLAG4A, Width::U8, PLAIN_U8),
        Field("on", "switch", MicOff::SWITCH, Width::U8, SWITCH),
        Field("delay_ms", "delay", MicOff::DELAY, Width::U16, DELAY_MS),
        Field("volume_db", "volume", MicOff::VOLUME, Width::S16, VOLUME_DB),
        Crossover("high_pass", MicOff::HIGH_PASS, true),
        Crossover("low_pass", MicOff::LOW_PASS, true),
        Field("noise_gate_dbu", "noise_gate", MicOff::NOISE_GATE, Width::U8, NOISE_GATE),
        Spare(0x59, 7),
        Field("limit_threshold", "limit_threshold", MicOff::LIMIT_THRESHOLD, Width::S16, THRESHOLD),
        Field("limit_2", "limit_2", MicOff::LIMIT2, Width::U8, PLAIN_U8),
        Field("limit_3", "limit_3", MicOff::LIMIT3, Width::U8, PLAIN_U8),
        Spare(0x64, 4),
        Name("name", MicOff::NAME, 8, Fill::Blanks),
    };
    static const std::vector<Entry> musicLayout = [] {
        std::vector<Entry> v = micLayout;
        v[1] = Spare(MicOff::FEEDBACK, 1); // no feedback suppression on music
        v[3] = Spare(MicOff::FLAG4A, 1);
        return v;
    }();
    return mic ? micLayout : musicLayout;
}

const std::vector<Entry>& EffectLayout() {
    static const std::vector<Entry> layout = {
        Bands(8),
        Crossover("high_pass", EffectOff::HIGH_PASS, true),
        Crossover("low_pass", EffectOff::LOW_PASS, true),
        Field("echo_space_pct", "echo_space", EffectOff::ECHO_SPACE, Width::U8, ECHO_SPACE),
        Field("echo_delay_ms", "echo_delay", EffectOff::ECHO_DELAY, Width::U8, ECHO_DELAY),
        Field("echo_level_pct", "echo_level", EffectOff::ECHO_LEVEL, Width::U8, PERCENT),
        Field("echo_repeat_pct", "echo_repeat", EffectOff::ECHO_REPEAT, Width::U8, PERCENT),
        Spare(0x4C, 2),
        Field("echo_lo_ratio", "echo_lo_ratio", EffectOff::ECHO_LO_RATIO, Width::U8, PLAIN_U8),
        Spare(0x4F, 1),
        Field("reverb_time_s", "reverb_time", EffectOff::REVERB_TIME, Width::U8, REVERB_TIME),
        Field("reverb_level_pct", "reverb_level", EffectOff::REVERB_LEVEL, Width::U8, PERCENT),
        Field("reverb_lo_ratio", "reverb_lo_ratio", EffectOff::REVERB_LO_RATIO, Width::U8, PLAIN_U8),
        Field("effect_volume_pct", "effect_volume", EffectOff::EFFECT_VOLUME, Width::U8, PERCENT),
        Field("effect_54", "effect_54", EffectOff::EFFECT54, Width::U8, PLAIN_U8),
        Spare(0x55, 2),
        Field("reverb_pre_delay_ms", "reverb_pre_delay", EffectOff::REVERB_PRE_DELAY, Width::U8, PLAIN_U8),
        Name("name", EffectOff::NAME, 8, Fill::Blanks),
    };
    return layout;
}

const std::vector<Entry>& OutputLayout() {
    static const std::vector<Entry> layout = {
        Bands(9),
        Field("on", "switch", OutOff::SWITCH, Width::U8, SWITCH),
        Field("inverted", "polarity", OutOff::POLARITY, Width::U8, SWITCH),
        Field("gain_db", "gain", OutOff::GAIN, Width::S16, OUT_GAIN_DB),
        Field("delay_ms", "delay", OutOff::DELAY, Width::U16, DELAY_MS),
        Field("mic_reduce_db", "mic_reduce", OutOff::MIC_REDUCE, Width::U8, REDUCE_DB),
        Field("reduce_threshold_db", "reduce_threshold", OutOff::REDUCE_THRESHOLD, Width::U8, REDUCE_THRESHOLD),
        Crossover("high_pass", OutOff::HIGH_PASS, false),
        Crossover("low_pass", OutOff::LOW_PASS, false),
        Field("mic_mix_pct", "mic_mix", OutOff::MIC_MIX, Width::U8, PERCENT),
        Field("music_mix_pct", "music_mix", OutOff::MUSIC_MIX, Width::U8, PERCENT),
        Field("effect_mix_a_pct", "effect_mix_a", OutOff::EFFECT_MIX_A, Width::U8, PERCENT),
        Field("effect_mix_b_pct", "effect_mix_b", OutOff::EFFECT_MIX_B, Width::U8, PERCENT),
        Spare(0x5C, 12),
        Field("limit_threshold_dbu", "limit_threshold", OutOff::LIMIT_THRESHOLD, Width::S16, THRESHOLD),
        Field("limit_attack_ms", "limit_attack", OutOff::LIMIT_ATTACK, Width::U8, ATTACK_MS),
        Field("limit_release", "limit_release", OutOff::LIMIT_RELEASE, Width::U8, RELEASE),
        Spare(0x6C, 4),
        Name("name", OutOff::NAME, 8, Fill::Nuls),
    };
    return layout;
}

const Unit& BandSlopeUnit(int type) {
    if (type == 1 || type == 2) return SHELF_SLOPE;
    if (type == 3 || type == 4) return FULL_SLOPE;
    return NO_SLOPE;
}

std::string RawKey(const char* stem) { return std::string(stem) + "_code"; }
std::string BytesKey(const char* stem) { return std::string(stem) + "_bytes"; }

// ---------------------------------------------------------------------------------------------
// Export

void PutField(Json& o, const char* key, const char* stem, const Unit& u, int code) {
    o[key] = Encode(u, code);
    if (code < u.lo || code > u.hi) o[RawKey(stem)] = code;
}

void PutName(Json& o, const char* key, const std::uint8_t* field, int width, Fill fill) {
    const std::string text = NameText(field, width);
    o[key] = text;
    std::uint8_t canonical[16];
    StoreName(canonical, width, fill, text);
    if (!Printable(text) || std::memcmp(canonical, field, std::size_t(width)) != 0)
        o[BytesKey(key)] = ToHex(field, width);
}

Json BandToJson(const std::uint8_t* b) {
    Json o = Json::object();
    PutField(o, "freq_hz", "freq", HZ, ReadCode(b + BandOff::FREQ, Width::U16));
    PutField(o, "gain_db", "gain", GAIN_DB, ReadCode(b + BandOff::GAIN, Width::S16));
    PutField(o, "bandwidth_oct", "bandwidth", OCTAVES, ReadCode(b + BandOff::BW, Width::U16));
    // The slope's words depend on the type that follows it in the record.
    PutField(o, "slope", "slope", BandSlopeUnit(b[BandOff::TYPE]), b[BandOff::SLOPE]);
    PutField(o, "type", "type", BAND_TYPE, b[BandOff::TYPE]);
    return o;
}

Json CrossoverToJson(const std::uint8_t* x, bool shortSlopes) {
    Json o = Json::object();
    PutField(o, "freq_hz", "freq", HZ, ReadCode(x + XoverOff::FREQ, Width::U16));
    PutField(o, "family", "family", FAMILY, x[XoverOff::FAMILY]);
    PutField(o, "slope", "slope", shortSlopes ? SHORT_SLOPE : FULL_SLOPE, x[XoverOff::SLOPE]);
    return o;
}

bool AllZero(const std::uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

Json BlockToJson(const std::uint8_t* block, const std::vector<Entry>& layout) {
    Json o = Json::object();
    for (const Entry& e : layout) {
        const std::uint8_t* p = block + e.offset;
        switch (e.item) {
        case Item::Field: PutField(o, e.key, e.stem, *e.unit, ReadCode(p, e.width)); break;
        case Item::Bands: {
            Json bands = Json::array();
            for (int i = 0; i < e.count; ++i) bands.push_back(BandToJson(p + i * GROUP_SIZE));
            o[e.key] = std::move(bands);
            break;
        }
        case Item::Crossover: o[e.key] = CrossoverToJson(p, e.shortSlopes); break;
        case Item::Name: PutName(o, e.key, p, e.count, e.fill); break;
        case Item::Spare:
            if (!AllZero(p, e.count)) o[SpareKey(e.offset)] = ToHex(p, e.count);
            break;
        }
    }
    return o;
}

Json EffectRecordToJson(Json o, const std::uint8_t* name, const std::uint8_t* block, const char* nameKey) {
    PutName(o, nameKey, name, 16, Fill::Blanks);
    o["effect"] = BlockToJson(block, EffectLayout());
    return o;
}

Json ProgramToJson(Json o, const ProgramRecord& r) {
    PutName(o, "name", r.name, 16, Fill::Blanks);
    o = EffectRecordToJson(std::move(o), r.effectName, r.effect, "effect_name");
    o["mic"] = BlockToJson(r.mic, InputLayout(true));
    o["music"] = BlockToJson(r.music, InputLayout(false));
    Json outputs = Json::array();
    for (const auto& out : r.out) outputs.push_back(BlockToJson(out, OutputLayout()));
    o["outputs"] = std::move(outputs);
    return o;
}

// ---------------------------------------------------------------------------------------------
// Import

struct Problem {
    std::string path, message;
};

[[noreturn]] void Fail(const std::string& path, const std::string& message) { throw Problem{path, message}; }

std::string TypeName(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return v.dump();
    if (v.is_string()) return "the text " + v.dump();
    return v.is_array() ? "an array" : "an object";
}

// A key as a JSON pointer step; control characters (which a key may hold escaped) are shown as
// \u00XX so that a message cannot carry them to a terminal.
std::string Escape(const std::string& key) {
    std::string s;
    for (char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[7];
            std::snprintf(hex, sizeof hex, "\\u%04X", u);
            s += hex;
        } else {
            s += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
        }
    }
    return s;
}

// "[json.exception.parse_error.101] parse error at line 2, column 3: ..." without the tag, and
// with any byte outside printable ASCII of the text it quotes as \xNN.
std::string WithoutTag(std::string what) {
    if (const std::size_t close = what.find("] "); what.rfind("[json.", 0) == 0 && close != std::string::npos)
        what.erase(0, close + 2);
    std::string shown;
    for (char c : what) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            shown += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        }
    }
    return shown;
}

// Builds the document as Json::parse does, but refuses what that lets through or aborts on: a
// field that appears twice in one object (the parser would keep the last silently) and a number
// too large for a double (the parser reports it as an exception of another kind). Knows the JSON
// pointer of the value being read, so that a refusal names it.
class StrictBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit StrictBuilder(Json& root) : m_root(root) {}

    bool null() { return Add(nullptr); }
    bool boolean(bool v) { return Add(v); }
    bool number_integer(number_integer_t v) { return Add(v); }
    bool number_unsigned(number_unsigned_t v) { return Add(v); }
    bool number_float(number_float_t v, const string_t&) { return Add(v); }
    bool string(string_t& v) { return Add(std::move(v)); }
    bool binary(binary_t& v) { return Add(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return Open(Json::object()); }
    bool start_array(std::size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(string_t& k) {
        Frame& f = m_open.back();
        f.key = k;
        if (!f.keys.insert(k).second) return Refuse(ChildPath(), "appears twice; each field may appear once");
        return true;
    }
    bool parse_error(std::size_t, const std::string& token, const Json::exception& e) {
        if (e.id == 406) return Refuse(ChildPath(), "expected a number, not " + token + " (out of range)");
        message = "not valid JSON: " + WithoutTag(e.what());
        return false;
    }

    std::string path, message; // of the refusal; path empty for the document as a whole

private:
    struct Frame {
        Json* value;
        std::string path;
        std::string key;            // the key being read, in an object
        std::set<std::string> keys; // the keys read so far, in an object
    };

    std::string ChildPath() const {
        if (m_open.empty()) return "";
        const Frame& f = m_open.back();
        return f.path + "/" + (f.value->is_array() ? std::to_string(f.value->size()) : Escape(f.key));
    }
    // The new value's place: the root, the end of the open array, or the open object's key.
    Json* Place(Json&& v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json& parent = *m_open.back().value;
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        Json& slot = parent[m_open.back().key];
        slot = std::move(v);
        return &slot;
    }
    bool Add(Json&& v) {
        Place(std::move(v));
        return true;
    }
    bool Open(Json&& container) {
        std::string at = ChildPath();
        m_open.push_back({Place(std::move(container)), std::move(at), {}, {}});
        return true;
    }
    bool Close() {
        m_open.pop_back();
        return true;
    }
    bool Refuse(std::string at, std::string text) {
        path = std::move(at);
        message = std::move(text);
        return false;
    }

    Json& m_root;
    std::vector<Frame> m_open;
};

// An object being read: remembers the keys taken so that leftovers can be named.
class Reader {
public:
    Reader(const Json& v, std::string path) : m_v(v), m_path(std::move(path)) {
        if (!v.is_object()) Fail(m_path, "expected an object, not " + TypeName(v));
    }
    std::string Path(const std::string& key) const { return m_path + "/" + Escape(key); }
    const Json& Need(const std::string& key) {
        m_taken.insert(key);
        const auto it = m_v.find(key);
        if (it == m_v.end()) Fail(Path(key), "missing");
        return *it;
    }
    const Json* Maybe(const std::string& key) {
        m_taken.insert(key);
        const auto it = m_v.find(key);
        return it == m_v.end() ? nullptr : &*it;
    }
    const Json& Array(const std::string& key, std::size_t low, std::size_t high) {
        const Json& a = Need(key);
        const std::string n = low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
        if (!a.is_array()) Fail(Path(key), "expected an array of " + n + " objects, not " + TypeName(a));
        if (a.size() < low || a.size() > high)
            Fail(Path(key), "expected " + n + " entries, not " + std::to_string(a.size()));
        return a;
    }
    // No field the format does not have: a misspelt key would otherwise be dropped silently.
    void Done() const {
        for (auto it = m_v.begin(); it != m_v.end(); ++it)
            if (!m_taken.count(it.key())) Fail(Path(it.key()), "unknown field");
    }
    const std::string& BasePath() const { return m_path; }

private:
    const Json& m_v;
    std::string m_path;
    std::set<std::string> m_taken;
};

int GetField(Reader& in, const char* key, const char* stem, const Unit& u, Width w) {
    const Json& v = in.Need(key);
    if (const Json* raw = in.Maybe(RawKey(stem))) {
        // An unsigned number above the signed range would wrap if read as a signed one.
        const bool whole = raw->is_number_integer() &&
                           (!raw->is_number_unsigned() || raw->get<std::uint64_t>() <= std::uint64_t(WidthHigh(w)));
        if (!whole || raw->get<long long>() < WidthLow(w) || raw->get<long long>() > WidthHigh(w))
            Fail(in.Path(RawKey(stem)), "expected a whole number from " + std::to_string(WidthLow(w)) + " to " +
                                            std::to_string(WidthHigh(w)) + ", not " + TypeName(*raw));
        const int code = static_cast<int>(raw->get<long long>());
        const Json expect = Encode(u, code);
        if (v != expect)
            Fail(in.Path(key), "expected " + expect.dump() + " as " + RawKey(stem) + " " + std::to_string(code) +
                                   " reads; to set a new value remove " + RawKey(stem));
        return code;
    }
    int code = 0;
    if (!Decode(u, v, &code)) Fail(in.Path(key), "expected " + Expected(u) + ", not " + TypeName(v));
    return code;
}

void GetName(Reader& in, const char* key, std::uint8_t* field, int width, Fill fill) {
    const Json& v = in.Need(key);
    if (!v.is_string()) Fail(in.Path(key), "expected a text, not " + TypeName(v));
    const std::string text = v.get<std::string>();
    if (const Json* raw = in.Maybe(BytesKey(key))) {
        if (!raw->is_string() || !FromHex(raw->get<std::string>(), field, width))
            Fail(in.Path(BytesKey(key)), "expected " + std::to_string(width * 2) + " hexadecimal digits");
        if (NameText(field, width) != text)
            Fail(in.Path(key), "expected \"" + NameText(field, width) + "\" as " + BytesKey(key) +
                                   " reads; to set a new name remove " + BytesKey(key));
        return;
    }
    if (!Printable(text) || text.size() > std::size_t(width - 1))
        Fail(in.Path(key),
             "expected at most " + std::to_string(width - 1) + " printable ASCII characters, not " + v.dump());
    StoreName(field, width, fill, text);
}

void BandFromJson(const Json& v, const std::string& path, std::uint8_t* b) {
    Reader in(v, path);
    WriteCode(b + BandOff::FREQ, Width::U16, GetField(in, "freq_hz", "freq", HZ, Width::U16));
    WriteCode(b + BandOff::GAIN, Width::S16, GetField(in, "gain_db", "gain", GAIN_DB, Width::S16));
    WriteCode(b + BandOff::BW, Width::U16, GetField(in, "bandwidth_oct", "bandwidth", OCTAVES, Width::U16));
    b[BandOff::TYPE] = static_cast<std::uint8_t>(GetField(in, "type", "type", BAND_TYPE, Width::U8));
    b[BandOff::SLOPE] =
        static_cast<std::uint8_t>(GetField(in, "slope", "slope", BandSlopeUnit(b[BandOff::TYPE]), Width::U8));
    in.Done();
}

void CrossoverFromJson(const Json& v, const std::string& path, std::uint8_t* x, bool shortSlopes) {
    Reader in(v, path);
    WriteCode(x + XoverOff::FREQ, Width::U16, GetField(in, "freq_hz", "freq", HZ, Width::U16));
    x[XoverOff::FAMILY] = static_cast<std::uint8_t>(GetField(in, "family", "family", FAMILY, Width::U8));
    x[XoverOff::SLOPE] =
        static_cast<std::uint8_t>(GetField(in, "slope", "slope", shortSlopes ? SHORT_SLOPE : FULL_SLOPE, Width::U8));
    in.Done();
}

void BlockFromJson(const Json& v, const std::string& path, std::uint8_t* block, int size,
                   const std::vector<Entry>& layout) {
    std::memset(block, 0, std::size_t(size));
    Reader in(v, path);
    for (const Entry& e : layout) {
        std::uint8_t* p = block + e.offset;
        switch (e.item) {
        case Item::Field: WriteCode(p, e.width, GetField(in, e.key, e.stem, *e.unit, e.width)); break;
        case Item::Bands: {
            const Json& bands = in.Array(e.key, std::size_t(e.count), std::size_t(e.count));
            for (int i = 0; i < e.count; ++i)
                BandFromJson(bands[std::size_t(i)], in.Path(e.key) + "/" + std::to_string(i), p + i * GROUP_SIZE);
            break;
        }
        case Item::Crossover: CrossoverFromJson(in.Need(e.key), in.Path(e.key), p, e.shortSlopes); break;
        case Item::Name: GetName(in, e.key, p, e.count, e.fill); break;
        case Item::Spare: {
            const std::string key = SpareKey(e.offset);
            if (const Json* hex = in.Maybe(key);
                hex && (!hex->is_string() || !FromHex(hex->get<std::string>(), p, e.count)))
                Fail(in.Path(key), "expected " + std::to_string(e.count * 2) + " hexadecimal digits");
            break;
        }
        }
    }
    in.Done();
}

void EffectRecordFromJson(Reader& in, std::uint8_t* name, std::uint8_t* block, const char* nameKey) {
    GetName(in, nameKey, name, 16, Fill::Blanks);
    BlockFromJson(in.Need("effect"), in.Path("effect"), block, EFFECT_BLOCK_SIZE, EffectLayout());
}

void ProgramFromJson(Reader& in, ProgramRecord& r) {
    GetName(in, "name", r.name, 16, Fill::Blanks);
    EffectRecordFromJson(in, r.effectName, r.effect, "effect_name");
    BlockFromJson(in.Need("mic"), in.Path("mic"), r.mic, MIC_BLOCK_SIZE, InputLayout(true));
    BlockFromJson(in.Need("music"), in.Path("music"), r.music, MUSIC_BLOCK_SIZE, InputLayout(false));
    const Json& outputs = in.Array("outputs", OUTPUT_COUNT, OUTPUT_COUNT);
    for (int c = 0; c < OUTPUT_COUNT; ++c)
        BlockFromJson(outputs[std::size_t(c)], in.Path("outputs") + "/" + std::to_string(c), r.out[c],
                      OUTPUT_BLOCK_SIZE, OutputLayout());
}

const char* const KIND_NAMES[PRESET_KIND_COUNT] = {"program", "all_programs", "effect", "all_effects"};

} // namespace

const char* PresetJsonKindName(PresetKind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

bool PresetJsonSizeFits(PresetKind kind, std::size_t size) {
    if (kind != PresetKind::AllEffects) return size == PresetFileSize(kind);
    return size % EFFECT_RECORD_SIZE == 0 && size >= ALL_EFFECTS_LOAD_SIZE && size <= ALL_EFFECTS_FILE_SIZE;
}

std::string PresetToJson(PresetKind kind, std::span<const std::uint8_t> bytes) {
    if (!PresetJsonSizeFits(kind, bytes.size()))
        throw std::invalid_argument("PresetToJson: size does not fit the kind");
    Json doc = Json::object();
    doc["format"] = PRESET_JSON_FORMAT;
    doc["version"] = PRESET_JSON_VERSION;
    doc["kind"] = PresetJsonKindName(kind);
    ProgramRecord program;
    EffectRecord effect;
    switch (kind) {
    case PresetKind::Program:
        std::memcpy(&program, bytes.data(), sizeof program);
        doc = ProgramToJson(std::move(doc), program);
        break;
    case PresetKind::AllPrograms: {
        Json list = Json::array();
        for (int p = 0; p < STORED_PROGRAM_COUNT; ++p) {
            std::memcpy(&program, bytes.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, sizeof program);
            list.push_back(ProgramToJson(Json::object(), program));
        }
        doc["programs"] = std::move(list);
        break;
    }
    case PresetKind::Effect:
        std::memcpy(&effect, bytes.data(), sizeof effect);
        doc = EffectRecordToJson(std::move(doc), effect.name, effect.effect, "name");
        break;
    case PresetKind::AllEffects: {
        Json list = Json::array();
        for (std::size_t at = 0; at < bytes.size(); at += EFFECT_RECORD_SIZE) {
            std::memcpy(&effect, bytes.data() + at, sizeof effect);
            list.push_back(EffectRecordToJson(Json::object(), effect.name, effect.effect, "name"));
        }
        doc["effects"] = std::move(list);
        break;
    }
    }
    return doc.dump(2) + "\n";
}

std::string PresetJsonResult::Text() const { return path.empty() ? message : path + ": " + message; }

PresetJsonResult PresetFromJson(const std::string& text) {
    PresetJsonResult result;
    if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0) {
        result.message = "not valid JSON: the text is UTF-16; save it as UTF-8";
        return result;
    }
    // The parser takes a NUL byte for the end of the text and would ignore what follows it; a JSON
    // text holds none anyway (a string carries it as \u0000).
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        const std::size_t lineStart = text.rfind('\n', nul) == std::string::npos ? 0 : text.rfind('\n', nul) + 1;
        const auto line = std::count(text.begin(), text.begin() + std::ptrdiff_t(nul), '\n') + 1;
        result.message = "not valid JSON: a NUL byte at line " + std::to_string(line) + ", column " +
                         std::to_string(nul - lineStart + 1);
        return result;
    }
    Json doc;
    StrictBuilder builder(doc);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text, &builder);
    } catch (const nlohmann::json::exception& e) {
        builder.message = "not valid JSON: " + WithoutTag(e.what());
    }
    if (!parsed) {
        result.path = builder.path;
        result.message = builder.message.empty() ? "not valid JSON" : builder.message;
        return result;
    }
    try {
        Reader in(doc, "");
        const Json& format = in.Need("format");
        if (format != PRESET_JSON_FORMAT)
            Fail(in.Path("format"), std::string("expected \"") + PRESET_JSON_FORMAT + "\", not " + TypeName(format));
        const Json& version = in.Need("version");
        if (version != PRESET_JSON_VERSION)
            Fail(in.Path("version"), "expected " + std::to_string(PRESET_JSON_VERSION) +
                                         " (the version this program reads), not " + TypeName(version));
        const Json& kindName = in.Need("kind");
        int kindIndex = -1;
        for (int k = 0; k < PRESET_KIND_COUNT; ++k)
            if (kindName == KIND_NAMES[k]) kindIndex = k;
        if (kindIndex < 0)
            Fail(in.Path("kind"), "expected one of \"program\", \"all_programs\", \"effect\", \"all_effects\", not " +
                                      TypeName(kindName));
        const PresetKind kind = ALL_PRESET_KINDS[kindIndex];
        std::vector<std::uint8_t> bytes;
        ProgramRecord program;
        EffectRecord effect;
        switch (kind) {
        case PresetKind::Program:
            ProgramFromJson(in, program);
            bytes.assign(reinterpret_cast<const std::uint8_t*>(&program),
                         reinterpret_cast<const std::uint8_t*>(&program) + sizeof program);
            break;
        case PresetKind::AllPrograms: {
            const Json& list = in.Array("programs", STORED_PROGRAM_COUNT, STORED_PROGRAM_COUNT);
            for (std::size_t p = 0; p < list.size(); ++p) {
                Reader one(list[p], in.Path("programs") + "/" + std::to_string(p));
                ProgramFromJson(one, program);
                one.Done();
                const auto* b = reinterpret_cast<const std::uint8_t*>(&program);
                bytes.insert(bytes.end(), b, b + sizeof program);
            }
            break;
        }
        case PresetKind::Effect:
            EffectRecordFromJson(in, effect.name, effect.effect, "name");
            bytes.assign(reinterpret_cast<const std::uint8_t*>(&effect),
                         reinterpret_cast<const std::uint8_t*>(&effect) + sizeof effect);
            break;
        case PresetKind::AllEffects: {
            const Json& list = in.Array("effects", LOADED_EFFECT_COUNT, EFFECT_LIBRARY_COUNT);
            for (std::size_t e = 0; e < list.size(); ++e) {
                Reader one(list[e], in.Path("effects") + "/" + std::to_string(e));
                EffectRecordFromJson(one, effect.name, effect.effect, "name");
                one.Done();
                const auto* b = reinterpret_cast<const std::uint8_t*>(&effect);
                bytes.insert(bytes.end(), b, b + sizeof effect);
            }
            break;
        }
        }
        in.Done();
        result.ok = true;
        result.kind = kind;
        result.bytes = std::move(bytes);
    } catch (const Problem& p) {
        result.path = p.path;
        result.message = p.message;
    }
    return result;
}
