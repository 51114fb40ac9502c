#include "core/preset_json/PresetJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/model/DataDefine.h"
#include "core/model/NameField.h"
#include "core/model/ValueScale.h"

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
    Number, // the value its field's scale shows ("off" where the scale shows OFF)
    Bool,   // 0 false, 1 true
    Words,  // words[code]
};

struct Unit {
    Form form;
    int lo, hi;                        // the codes the editor produces; others keep their raw code beside
    const ValueScale* scale = nullptr; // Number
    std::vector<const char*> words = {};
};

// A number on the scale the editor's fields use: same range, same values.
Unit Numbers(const ValueScale& scale) {
    return {Form::Number, scale.min + scale.codeBase, scale.max + scale.codeBase, &scale};
}
Unit Words(std::vector<const char*> words) {
    return {Form::Words, 0, static_cast<int>(words.size()) - 1, nullptr, words};
}

const Unit HZ = Numbers(Scale::BandFrequency);
const Unit GAIN_DB = Numbers(Scale::BandGain);
const Unit OCTAVES = Numbers(Scale::BandWidth);
const Unit INPUT_DELAY_MS = Numbers(Scale::InputDelay);
const Unit OUTPUT_DELAY_MS = Numbers(Scale::OutputDelay);
const Unit VOLUME_DB = Numbers(Scale::MasterVolume);
const Unit FEEDBACK = Numbers(Scale::FeedbackLevel);
const Unit NOISE_GATE = Numbers(Scale::NoiseGate);
const Unit THRESHOLD = Numbers(Scale::LimitThreshold);
const Unit CARRIED = Numbers(Scale::CarriedByte);
const Unit ECHO_SPACE = Numbers(Scale::EchoSpace);
const Unit ECHO_DELAY = Numbers(Scale::EchoDelay);
const Unit ECHO_LEVEL = Numbers(Scale::EchoLevel);
const Unit ECHO_REPEAT = Numbers(Scale::EchoRepeat);
const Unit ECHO_LO_RATIO = Numbers(Scale::EchoLoRatio);
const Unit REVERB_TIME = Numbers(Scale::ReverbTime);
const Unit REVERB_LEVEL = Numbers(Scale::ReverbLevel);
const Unit REVERB_LO_RATIO = Numbers(Scale::ReverbLoRatio);
const Unit REVERB_PRE_DELAY = Numbers(Scale::ReverbPreDelay);
const Unit EFFECT_VOLUME = Numbers(Scale::MasterEffect);
const Unit OUT_GAIN_DB = Numbers(Scale::OutputLevel);
const Unit MIX = Numbers(Scale::Mix);
const Unit REDUCE_DB = Numbers(Scale::MicReduce);
const Unit REDUCE_THRESHOLD = Numbers(Scale::ReduceThreshold);
const Unit ATTACK_MS = Numbers(Scale::LimitAttack);
const Unit SWITCH{Form::Bool, 0, 1};
const Unit RELEASE = Words({"attack_x2", "attack_x4", "attack_x6", "attack_x8", "attack_x16", "attack_x32"});
// A band's type by the channel: only the outputs' type boxes offer the shelves; the other
// channels' bands are peaking bands. Every type code keeps its word, offered or not.
Unit BandTypes(int offered) {
    Unit u = Words({"peaking", "low_shelf", "high_shelf", "high_pass", "low_pass"});
    u.hi = offered - 1;
    return u;
}
const Unit PEAKING_TYPE = BandTypes(1);
const Unit OUTPUT_BAND_TYPE = BandTypes(3);
const Unit SHELF_SLOPE = Words({"6dB/Oct", "12dB/Oct"});
const Unit FULL_SLOPE = Words({"12dB/Oct", "18dB/Oct", "24dB/Oct", "48dB/Oct"});
const Unit SHORT_SLOPE = Words({"12dB/Oct", "24dB/Oct"});
const Unit NO_SLOPE = Words({"none"});
const Unit FAMILY = Words({"linkwitz_riley", "bessel", "butterworth"});

constexpr const char* UNKNOWN_WORD = "unknown";
constexpr const char* OFF_WORD = "off";

bool Piecewise(const ValueScale& s) { return s.format == ENumFormat::DelayMs || s.format == ENumFormat::Attack; }

// The first position of a piecewise scale's whole milliseconds.
int CoarsePosition(const ValueScale& s) { return s.format == ENumFormat::DelayMs ? 100 : 7; }

// 10 to the scale's decimals: a value times this is a whole number.
long long DecimalUnit(const ValueScale& s) {
    long long unit = 1;
    for (int d = ScaleDecimals(s); d > 0; --d) unit *= 10;
    return unit;
}

// The position whose value reads "off", if the scale has one.
std::optional<int> OffPosition(const ValueScale& s) {
    for (int p : {s.min, 0, s.max})
        if (ScaleIsOff(s, p)) return p;
    return std::nullopt;
}

bool WholeNumbers(const ValueScale& s) { return !Piecewise(s) && ScaleDecimals(s) == 0; }
const char* NumberType(const ValueScale& s) { return WholeNumbers(s) ? "integer" : "number"; }

// A scale's value as JSON: those of whole-number scales as integers, the rest as doubles.
Json ValueJson(const ValueScale& s, int p) {
    const double v = ScaleValue(s, p);
    if (WholeNumbers(s)) return std::llround(v);
    return v;
}

std::string Number(double v) {
    Json j = v;
    if (v == std::floor(v) && std::fabs(v) < 1e9) j = static_cast<long long>(v);
    return j.dump();
}

Json Encode(const Unit& u, int code) {
    switch (u.form) {
    case Form::Number: {
        const int p = code - u.scale->codeBase;
        if (ScaleIsOff(*u.scale, p)) return OFF_WORD;
        return ValueJson(*u.scale, p);
    }
    case Form::Bool: return code != 0;
    case Form::Words: break;
    }
    return code >= 0 && code < static_cast<int>(u.words.size()) ? u.words[static_cast<std::size_t>(code)]
                                                                : UNKNOWN_WORD;
}

// What a value of the unit must look like, for messages.
std::string Expected(const Unit& u) {
    switch (u.form) {
    case Form::Number: {
        const ValueScale& s = *u.scale;
        const std::optional<int> off = OffPosition(s);
        if (Piecewise(s)) {
            const int coarse = CoarsePosition(s);
            const auto ms = [&s](int p) { return Number(ScaleValue(s, p)); };
            return "a number of ms: " + ms(s.min) + " to " + ms(coarse - 1) + " in steps of " + Number(s.step) +
                   ", or " + ms(coarse) + " to " + ms(s.max) + " in steps of 1";
        }
        std::string text = off ? "\"off\" or a number" : "a number";
        text += " from " + ValueJson(s, off == s.min ? s.min + 1 : s.min).dump() + " to " +
                ValueJson(s, off == s.max ? s.max - 1 : s.max).dump();
        if (s.step != 1.0) text += " in steps of " + Number(s.step);
        return text;
    }
    case Form::Bool: return "true or false";
    case Form::Words: break;
    }
    if (u.lo == u.hi) return std::string("\"") + u.words[std::size_t(u.lo)] + "\"";
    std::string text = "one of";
    for (int i = u.lo; i <= u.hi; ++i)
        text += std::string(i > u.lo ? ", " : " ") + "\"" + u.words[std::size_t(i)] + "\"";
    return text;
}

// A number equal to an integer multiple of 1/scale, as that integer.
bool Steps(const Json& v, long long scale, long long* n) {
    if (!v.is_number()) return false;
    const double x = v.get<double>() * static_cast<double>(scale);
    const double r = std::round(x);
    if (std::fabs(x - r) > 1e-6 || std::fabs(r) > 1e9) return false;
    *n = static_cast<long long>(r);
    return true;
}

// The position of a number on a scale; false when it is none.
bool Position(const ValueScale& s, const Json& v, long long* p) {
    long long n = 0;
    switch (s.format) {
    case ENumFormat::DelayMs: // tenths below 10 ms, whole ms from 10
        if (!Steps(v, 10, &n) || (n >= 100 && n % 10 != 0)) return false;
        *p = n < 100 ? n : n / 10 + 90;
        return true;
    case ENumFormat::Attack: // tenths from 0.3 to 0.9 ms, whole ms from 1
        if (!Steps(v, 10, &n) || (n >= 10 && n % 10 != 0)) return false;
        *p = n < 10 ? n - 3 : n / 10 + 6;
        return true;
    default: break;
    }
    const long long unit = DecimalUnit(s);
    const long long step = std::llround(s.step * static_cast<double>(unit));
    const long long offset = std::llround(s.offset * static_cast<double>(unit));
    if (!Steps(v, unit, &n) || step == 0 || (n + offset) % step != 0) return false;
    *p = (n + offset) / step;
    return true;
}

// The code of a value in the editor's range; false when there is none.
bool Decode(const Unit& u, const Json& v, int* code) {
    long long c = -1;
    switch (u.form) {
    case Form::Number: {
        const std::optional<int> off = OffPosition(*u.scale);
        long long p = 0;
        if (off && v.is_string() && v.get<std::string>() == OFF_WORD) p = *off;
        else if (!Position(*u.scale, v, &p)) return false;
        c = p + u.scale->codeBase;
        break;
    }
    case Form::Bool:
        if (!v.is_boolean()) return false;
        c = v.get<bool>() ? 1 : 0;
        break;
    case Form::Words:
        if (!v.is_string()) return false;
        for (std::size_t i = 0; i < u.words.size(); ++i)
            if (v.get<std::string>() == u.words[i]) c = static_cast<long long>(i);
        break;
    }
    if (c < u.lo || c > u.hi) return false;
    *code = static_cast<int>(c);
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
    int count = 0;                  // bands; name width; spare length
    const Unit* bandType = nullptr; // bands
    Fill fill = Fill::Blanks;
    bool shortSlopes = false;
    const char* about = ""; // what the value is, for the schema
};

Entry Field(const char* key, const char* stem, int offset, Width w, const Unit& u, const char* about = "") {
    Entry e{Item::Field, key, stem, offset, w, &u};
    e.about = about;
    return e;
}
Entry Bands(int count, const Unit& type) {
    Entry e{Item::Bands, "bands", "bands", 0, Width::U8, nullptr, count};
    e.bandType = &type;
    return e;
}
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
        Bands(9, PEAKING_TYPE),
        Field("feedback_level", "feedback", MicOff::FEEDBACK, Width::U8, FEEDBACK, "feedback suppression, 0 off"),
        Field("inverted", "polarity", MicOff::POLARITY, Width::U8, SWITCH, "polarity inverted"),
        Field("flag_4a", "flag_4a", MicOff::FLAG4A, Width::U8, CARRIED, "kept as the processor holds it"),
        Field("on", "switch", MicOff::SWITCH, Width::U8, SWITCH, "channel switched on"),
        Field("delay_ms", "delay", MicOff::DELAY, Width::U16, INPUT_DELAY_MS),
        Field("volume_db", "volume", MicOff::VOLUME, Width::S16, VOLUME_DB, "channel volume in dB"),
        Crossover("high_pass", MicOff::HIGH_PASS, true),
        Crossover("low_pass", MicOff::LOW_PASS, true),
        Field("noise_gate_dbu", "noise_gate", MicOff::NOISE_GATE, Width::U8, NOISE_GATE, "gate threshold in dBu"),
        Spare(0x59, 7),
        Field("limit_threshold", "limit_threshold", MicOff::LIMIT_THRESHOLD, Width::S16, THRESHOLD,
              "limiter threshold"),
        Field("limit_2", "limit_2", MicOff::LIMIT2, Width::U8, CARRIED, "kept"),
        Field("limit_3", "limit_3", MicOff::LIMIT3, Width::U8, CARRIED, "kept"),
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
        Bands(8, PEAKING_TYPE),
        Crossover("high_pass", EffectOff::HIGH_PASS, true),
        Crossover("low_pass", EffectOff::LOW_PASS, true),
        Field("echo_space_pct", "echo_space", EffectOff::ECHO_SPACE, Width::U8, ECHO_SPACE,
              "-100 right, 0 off, 100 left"),
        Field("echo_delay_ms", "echo_delay", EffectOff::ECHO_DELAY, Width::U8, ECHO_DELAY),
        Field("echo_level_pct", "echo_level", EffectOff::ECHO_LEVEL, Width::U8, ECHO_LEVEL),
        Field("echo_repeat_pct", "echo_repeat", EffectOff::ECHO_REPEAT, Width::U8, ECHO_REPEAT),
        Spare(0x4C, 2),
        Field("echo_lo_ratio", "echo_lo_ratio", EffectOff::ECHO_LO_RATIO, Width::U8, ECHO_LO_RATIO),
        Spare(0x4F, 1),
        Field("reverb_time_s", "reverb_time", EffectOff::REVERB_TIME, Width::U8, REVERB_TIME),
        Field("reverb_level_pct", "reverb_level", EffectOff::REVERB_LEVEL, Width::U8, REVERB_LEVEL),
        Field("reverb_lo_ratio", "reverb_lo_ratio", EffectOff::REVERB_LO_RATIO, Width::U8, REVERB_LO_RATIO),
        Field("effect_volume_pct", "effect_volume", EffectOff::EFFECT_VOLUME, Width::U8, EFFECT_VOLUME),
        Field("effect_54", "effect_54", EffectOff::EFFECT54, Width::U8, CARRIED, "kept"),
        Spare(0x55, 2),
        Field("reverb_pre_delay_ms", "reverb_pre_delay", EffectOff::REVERB_PRE_DELAY, Width::U8, REVERB_PRE_DELAY),
        Name("name", EffectOff::NAME, 8, Fill::Blanks),
    };
    return layout;
}

const std::vector<Entry>& OutputLayout() {
    static const std::vector<Entry> layout = {
        Bands(9, OUTPUT_BAND_TYPE),
        Field("on", "switch", OutOff::SWITCH, Width::U8, SWITCH, "sound on (false: muted)"),
        Field("inverted", "polarity", OutOff::POLARITY, Width::U8, SWITCH, "polarity inverted"),
        Field("gain_db", "gain", OutOff::GAIN, Width::S16, OUT_GAIN_DB, "output level in dB, -60 muted"),
        Field("delay_ms", "delay", OutOff::DELAY, Width::U16, OUTPUT_DELAY_MS),
        Field("mic_reduce_db", "mic_reduce", OutOff::MIC_REDUCE, Width::U8, REDUCE_DB,
              "music reduction while the microphone is used"),
        Field("reduce_threshold_db", "reduce_threshold", OutOff::REDUCE_THRESHOLD, Width::U8, REDUCE_THRESHOLD,
              "threshold of that reduction"),
        Crossover("high_pass", OutOff::HIGH_PASS, false),
        Crossover("low_pass", OutOff::LOW_PASS, false),
        Field("mic_mix_pct", "mic_mix", OutOff::MIC_MIX, Width::U8, MIX),
        Field("music_mix_pct", "music_mix", OutOff::MUSIC_MIX, Width::U8, MIX),
        Field("effect_mix_a_pct", "effect_mix_a", OutOff::EFFECT_MIX_A, Width::U8, MIX),
        Field("effect_mix_b_pct", "effect_mix_b", OutOff::EFFECT_MIX_B, Width::U8, MIX),
        Spare(0x5C, 12),
        Field("limit_threshold_dbu", "limit_threshold", OutOff::LIMIT_THRESHOLD, Width::S16, THRESHOLD,
              "limiter threshold in dBu"),
        Field("limit_attack_ms", "limit_attack", OutOff::LIMIT_ATTACK, Width::U8, ATTACK_MS, "limiter attack time"),
        Field("limit_release", "limit_release", OutOff::LIMIT_RELEASE, Width::U8, RELEASE,
              "limiter release as a multiple of the attack"),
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

Json BandToJson(const std::uint8_t* b, const Unit& types) {
    Json o = Json::object();
    PutField(o, "freq_hz", "freq", HZ, ReadCode(b + BandOff::FREQ, Width::U16));
    PutField(o, "gain_db", "gain", GAIN_DB, ReadCode(b + BandOff::GAIN, Width::S16));
    PutField(o, "bandwidth_oct", "bandwidth", OCTAVES, ReadCode(b + BandOff::BW, Width::U16));
    // The slope's words depend on the type that follows it in the record.
    PutField(o, "slope", "slope", BandSlopeUnit(b[BandOff::TYPE]), b[BandOff::SLOPE]);
    PutField(o, "type", "type", types, b[BandOff::TYPE]);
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
            for (int i = 0; i < e.count; ++i) bands.push_back(BandToJson(p + i * GROUP_SIZE, *e.bandType));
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
// Schema: the document's form, from the layouts and units that export and import use

Json Object(std::initializer_list<std::pair<const char*, Json>> members) {
    Json o = Json::object();
    for (const auto& [key, value] : members) o[key] = value;
    return o;
}

Json WordList(const std::vector<const char*>& words) {
    Json list = Json::array();
    for (const char* w : words)
        if (std::find(list.begin(), list.end(), w) == list.end()) list.push_back(w);
    return list;
}

// The JSON type of a unit's values, whether or not a raw code stands beside them.
Json TypeOf(const Unit& u) {
    switch (u.form) {
    case Form::Number: {
        Json number = Object({{"type", NumberType(*u.scale)}});
        if (!OffPosition(*u.scale)) return number;
        return Object({{"oneOf", Json::array({Object({{"const", OFF_WORD}}), number})}});
    }
    case Form::Bool: return Object({{"type", "boolean"}});
    case Form::Words: break;
    }
    Json words = WordList(u.words);
    words.push_back(UNKNOWN_WORD);
    return Object({{"enum", words}});
}

// The numbers of positions lo..hi of a scale.
Json Span(const ValueScale& s, int lo, int hi) {
    Json span = Object({{"type", NumberType(s)}, {"minimum", ValueJson(s, lo)}});
    span["maximum"] = ValueJson(s, hi);
    if (s.step != 1.0 && ScaleDecimals(s) == 0) span["multipleOf"] = std::llround(s.step);
    return span;
}

// The values the editor's range allows (a value without its raw code must be one); null where
// the type says it all.
Json RangeOf(const Unit& u) {
    if (u.form == Form::Bool) return nullptr;
    if (u.form == Form::Words)
        return Object({{"enum", WordList({u.words.begin() + u.lo, u.words.begin() + u.hi + 1})}});
    const ValueScale& s = *u.scale;
    Json range = Span(s, s.min, s.max);
    if (Piecewise(s)) { // the fine steps, then whole milliseconds
        const int coarse = CoarsePosition(s);
        Json whole = Span(s, coarse, s.max);
        whole["multipleOf"] = 1;
        range = Object({{"anyOf", Json::array({Span(s, s.min, coarse - 1), whole})}});
    }
    if (OffPosition(s)) range = Object({{"anyOf", Json::array({Object({{"const", OFF_WORD}}), range})}});
    return range;
}

std::string Describe(const char* about, const Unit& u) {
    if (u.form != Form::Number) return about;
    return *about ? std::string(about) + ": " + Expected(u) : Expected(u);
}

// The schema's name of a band with these types.
const char* BandDefinition(const Unit& types) { return &types == &OUTPUT_BAND_TYPE ? "output_band" : "peaking_band"; }

// The properties, required keys and range conditions of one object of the document.
struct ObjectSchema {
    Json properties = Json::object();
    Json required = Json::array();
    Json conditions = Json::array();

    void Add(const char* key, Json schema) {
        properties[key] = std::move(schema);
        required.push_back(key);
    }
    void AddField(const char* key, const char* stem, const Unit& u, const char* about) {
        Json schema = Json::object();
        if (const std::string text = Describe(about, u); !text.empty()) schema["description"] = text;
        schema.update(TypeOf(u));
        Add(key, std::move(schema));
        Json range = RangeOf(u);
        if (range.is_null()) return;
        Json noCode = Object({{"required", Json::array({RawKey(stem)})}});
        conditions.push_back(
            Object({{"if", Object({{"not", noCode}})}, {"then", Object({{"properties", Object({{key, range}})}})}}));
    }
    void AddName(const char* key, int width) {
        const std::string up = "up to " + std::to_string(width - 1) + " characters";
        Add(key, Object({{"type", "string"}, {"maxLength", width - 1}, {"description", up}}));
    }
    void AddList(const char* key, const char* def, std::size_t low, std::size_t high, const char* about = "") {
        Json list = Object({{"type", "array"}, {"items", Object({{"$ref", std::string("#/$defs/") + def}})}});
        list["minItems"] = low;
        list["maxItems"] = high;
        if (*about) list["description"] = about;
        Add(key, std::move(list));
    }
    void AddLayout(const std::vector<Entry>& layout) {
        for (const Entry& e : layout) {
            switch (e.item) {
            case Item::Field: AddField(e.key, e.stem, *e.unit, e.about); break;
            case Item::Bands:
                AddList(e.key, BandDefinition(*e.bandType), std::size_t(e.count), std::size_t(e.count));
                break;
            case Item::Crossover: Add(e.key, Object({{"$ref", "#/$defs/crossover"}})); break;
            case Item::Name: AddName(e.key, e.count); break;
            case Item::Spare: break; // under the spare_xx pattern
            }
        }
    }
    void AddFileHeader(PresetKind kind) {
        Add("format", Object({{"const", PRESET_JSON_FORMAT}}));
        Add("version", Object({{"const", PRESET_JSON_VERSION}}));
        Add("kind", Object({{"const", PresetJsonKindName(kind)}}));
    }
    void AddProgram() {
        AddName("name", NAME_FIELD_SIZE);
        AddName("effect_name", NAME_FIELD_SIZE);
        Add("effect", Object({{"$ref", "#/$defs/effect"}}));
        Add("mic", Object({{"$ref", "#/$defs/mic"}}));
        Add("music", Object({{"$ref", "#/$defs/music"}}));
        AddList("outputs", "output", OUTPUT_COUNT, OUTPUT_COUNT, "ML, MR, SL, SR, CE, SW");
    }
    void AddEffectRecord() {
        AddName("name", NAME_FIELD_SIZE);
        Add("effect", Object({{"$ref", "#/$defs/effect"}}));
    }

    Json Done() const {
        const Json hex = Object({{"type", "string"}, {"pattern", "^([0-9a-fA-F]{2})+$"}});
        Json spare = hex, bytes = hex;
        spare["description"] = "spare bytes at this block offset (hexadecimal), present when not all zero";
        bytes["description"] = "every byte of a name field, present when the text alone would not restore them";
        Json o = Object({{"type", "object"}, {"properties", properties}, {"required", required}});
        o["additionalProperties"] = false;
        o["patternProperties"] = Object({{"^[a-z0-9_]+_code$", Object({{"$ref", "#/$defs/code"}})},
                                         {"^spare_[0-9a-f]{2}$", spare},
                                         {"^[a-z_]+_bytes$", bytes}});
        if (!conditions.empty()) o["allOf"] = conditions;
        return o;
    }
};

Json BandSchema(const Unit& types) {
    ObjectSchema band;
    band.AddField("freq_hz", "freq", HZ, "centre or corner frequency");
    band.AddField("gain_db", "gain", GAIN_DB, "");
    band.AddField("bandwidth_oct", "bandwidth", OCTAVES, "");
    std::vector<const char*> slopes = NO_SLOPE.words;
    slopes.insert(slopes.end(), SHELF_SLOPE.words.begin(), SHELF_SLOPE.words.end());
    slopes.insert(slopes.end(), FULL_SLOPE.words.begin(), FULL_SLOPE.words.end());
    const std::string slopeAbout = "by the type: peaking " + Expected(NO_SLOPE) + "; shelves " + Expected(SHELF_SLOPE) +
                                   "; high and low pass " + Expected(FULL_SLOPE);
    band.AddField("slope", "slope", Words(slopes), slopeAbout.c_str());
    band.AddField("type", "type", types, types.hi == 0 ? "the channel's bands are peaking bands" : "");
    return band.Done();
}

Json CrossoverSchema() {
    ObjectSchema crossover;
    crossover.AddField("freq_hz", "freq", HZ,
                       "a high-pass at 20 Hz or a low-pass at 20000 Hz (500 Hz on the subwoofer) is off");
    crossover.AddField("family", "family", FAMILY, "");
    crossover.AddField("slope", "slope", FULL_SLOPE, "12dB/Oct or 24dB/Oct on the inputs and the effect");
    return crossover.Done();
}

Json LayoutSchema(const std::vector<Entry>& layout) {
    ObjectSchema o;
    o.AddLayout(layout);
    return o.Done();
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
// too large for a double (the parser reports it as an exception of another kind), and nesting
// deeper than any preset needs, which would otherwise cost memory for every level. Knows where the
// value being read is, so that a refusal names its JSON pointer (built only then).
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
        std::string key;            // the key being read, in an object
        std::set<std::string> keys; // the keys read so far, in an object
    };

    // The pointer of the next value: each open container's step to the one inside it (the last
    // element of an array, the current key of an object), then the step into the innermost.
    std::string ChildPath() const {
        std::string at;
        for (std::size_t i = 0; i < m_open.size(); ++i) {
            const Frame& f = m_open[i];
            const bool inner = i + 1 < m_open.size();
            if (!f.value->is_array()) at += "/" + Escape(f.key);
            else at += "/" + std::to_string(inner ? f.value->size() - 1 : f.value->size());
        }
        return at;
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
        if (m_open.size() >= PRESET_JSON_MAX_DEPTH)
            return Refuse(ChildPath(), "nested more than " + std::to_string(PRESET_JSON_MAX_DEPTH) +
                                           " levels deep; a preset is only a few levels deep");
        m_open.push_back({Place(std::move(container)), {}, {}});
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

void BandFromJson(const Json& v, const std::string& path, std::uint8_t* b, const Unit& types) {
    Reader in(v, path);
    WriteCode(b + BandOff::FREQ, Width::U16, GetField(in, "freq_hz", "freq", HZ, Width::U16));
    WriteCode(b + BandOff::GAIN, Width::S16, GetField(in, "gain_db", "gain", GAIN_DB, Width::S16));
    WriteCode(b + BandOff::BW, Width::U16, GetField(in, "bandwidth_oct", "bandwidth", OCTAVES, Width::U16));
    b[BandOff::TYPE] = static_cast<std::uint8_t>(GetField(in, "type", "type", types, Width::U8));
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
                BandFromJson(bands[std::size_t(i)], in.Path(e.key) + "/" + std::to_string(i), p + i * GROUP_SIZE,
                             *e.bandType);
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

namespace {
Json PresetDocument(PresetKind kind, std::span<const std::uint8_t> bytes) {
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
    return doc;
}

// Every value the export keeps as a raw code beside its unit form ("gain_db" beside
// "gain_db_code"), named by its pointer, which is built only for those.
void CollectRawCodes(const Json& j, std::vector<std::string>& steps, std::vector<std::string>* found) {
    constexpr std::string_view RAW = "_code";
    const auto pointer = [&steps] {
        std::string at;
        for (const std::string& step : steps) at += "/" + step;
        return at;
    };
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (key.size() > RAW.size() && key.compare(key.size() - RAW.size(), RAW.size(), RAW) == 0 &&
                value.is_number_integer()) {
                found->push_back(pointer() + "/" + key.substr(0, key.size() - RAW.size()) + " (code " +
                                 std::to_string(value.get<long long>()) + ")");
                continue;
            }
            steps.push_back(key);
            CollectRawCodes(value, steps, found);
            steps.pop_back();
        }
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            steps.push_back(std::to_string(i));
            CollectRawCodes(j[i], steps, found);
            steps.pop_back();
        }
    }
}
} // namespace

std::string PresetToJson(PresetKind kind, std::span<const std::uint8_t> bytes) {
    if (!PresetJsonSizeFits(kind, bytes.size()))
        throw std::invalid_argument("PresetToJson: size does not fit the kind");
    return PresetDocument(kind, bytes).dump(2) + "\n";
}

std::vector<std::string> PresetForeignValues(PresetKind kind, std::span<const std::uint8_t> bytes) {
    std::vector<std::string> found;
    // Only what a load sends counts: effects 11..20 of an effect library, and of stored programs
    // not the effects of programs 1..9 (only program 10 carries its effect to the processor).
    if (kind == PresetKind::AllEffects) bytes = bytes.first(std::min(bytes.size(), ALL_EFFECTS_LOAD_SIZE));
    if (!PresetJsonSizeFits(kind, bytes.size())) return found;
    Json doc = PresetDocument(kind, bytes);
    if (kind == PresetKind::AllPrograms)
        for (std::size_t p = 0; p + 1 < doc["programs"].size(); ++p) doc["programs"][p].erase("effect");
    std::vector<std::string> steps;
    CollectRawCodes(doc, steps, &found);
    return found;
}

std::string PresetJsonSchema() {
    Json schema = Json::object();
    schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    schema["title"] = "KTV processor preset (JSON form)";
    schema["description"] = "One of the four preset files as readable text. Every field of the record appears in "
                            "record order; a *_code, *_bytes or spare_xx field keeps the stored bytes wherever the "
                            "value alone would not.";
    Json files = Json::array();
    for (const char* file : {"program_file", "all_programs_file", "effect_file", "all_effects_file"})
        files.push_back(Object({{"$ref", std::string("#/$defs/") + file}}));
    schema["oneOf"] = files;

    Json defs = Json::object();
    defs["code"] = Object({{"type", "integer"},
                           {"description", "the stored code, present when the value is outside the editor's range or "
                                           "cannot carry the code exactly; on import it must agree with the value"}});
    defs[BandDefinition(PEAKING_TYPE)] = BandSchema(PEAKING_TYPE);
    defs[BandDefinition(OUTPUT_BAND_TYPE)] = BandSchema(OUTPUT_BAND_TYPE);
    defs["crossover"] = CrossoverSchema();
    defs["mic"] = LayoutSchema(InputLayout(true));
    defs["music"] = LayoutSchema(InputLayout(false));
    defs["effect"] = LayoutSchema(EffectLayout());
    defs["output"] = LayoutSchema(OutputLayout());
    ObjectSchema program, effectRecord, programFile, allProgramsFile, effectFile, allEffectsFile;
    program.AddProgram();
    effectRecord.AddEffectRecord();
    programFile.AddFileHeader(PresetKind::Program);
    programFile.AddProgram();
    allProgramsFile.AddFileHeader(PresetKind::AllPrograms);
    allProgramsFile.AddList("programs", "program", STORED_PROGRAM_COUNT, STORED_PROGRAM_COUNT);
    effectFile.AddFileHeader(PresetKind::Effect);
    effectFile.AddEffectRecord();
    allEffectsFile.AddFileHeader(PresetKind::AllEffects);
    allEffectsFile.AddList("effects", "effect_record", LOADED_EFFECT_COUNT, EFFECT_LIBRARY_COUNT);
    defs["program"] = program.Done();
    defs["effect_record"] = effectRecord.Done();
    defs["program_file"] = programFile.Done();
    defs["all_programs_file"] = allProgramsFile.Done();
    defs["effect_file"] = effectFile.Done();
    defs["all_effects_file"] = allEffectsFile.Done();
    schema["$defs"] = defs;
    return schema.dump(2) + "\n";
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
