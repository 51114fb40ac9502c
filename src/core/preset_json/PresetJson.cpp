#include "core/preset_json/PresetJson.h"
#include "core/preset_json/ProgramValues.h"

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
#include "core/model/FieldTable.h"
#include "core/model/NameField.h"
#include "core/model/ValueScale.h"

using Json = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------------------------------------
// Units: how a stored code reads in the JSON

int WidthLow(FieldWidth w) { return w == FieldWidth::S16 ? -32768 : 0; }
int WidthHigh(FieldWidth w) { return w == FieldWidth::U8 ? 255 : w == FieldWidth::U16 ? 65535 : 32767; }

enum class Form {
    Number, // the value its field's scale shows ("off" where the scale shows OFF)
    Bool,   // 0 false, 1 true
    Words,  // the word of choice [code]
};

struct Unit {
    Form form;
    int lo, hi;                        // the codes the editor produces; others keep their raw code beside
    const ValueScale* scale = nullptr; // Number
    ChoiceList words = {};             // Words

    const char* Word(int code) const { return words[static_cast<std::size_t>(code)].word; }
};

Unit Words(ChoiceList list) { return {Form::Words, 0, static_cast<int>(list.size()) - 1, nullptr, list}; }

// How a field's code reads in the JSON. A band's slope reads by the band's type.
Unit UnitOf(const Field& f, const std::uint8_t* record) {
    const FieldValue& v = f.value;
    switch (v.form) {
    case FieldForm::Number: return {Form::Number, v.lo, v.hi, v.scale};
    case FieldForm::Choices: return {Form::Words, v.lo, v.hi, nullptr, v.choices};
    case FieldForm::BandSlope: return Words(BandSlopeChoices(record[BandOff::TYPE]));
    default: break;
    }
    return {Form::Bool, v.lo, v.hi};
}

bool IsValue(const Field& f) {
    const FieldForm form = f.value.form;
    return form == FieldForm::Number || form == FieldForm::Switch || form == FieldForm::Choices ||
           form == FieldForm::BandSlope;
}

constexpr const char* UNKNOWN_WORD = "unknown";
constexpr const char* OFF_WORD = "off";

bool Piecewise(const ValueScale& s) { return PiecewiseOf(s.format) != nullptr; }

// The first position of a piecewise scale's whole milliseconds.
int CoarsePosition(const ValueScale& s) { return PiecewiseOf(s.format)->coarse; }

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
    return code >= 0 && code < static_cast<int>(u.words.size()) ? u.Word(code) : UNKNOWN_WORD;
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
    if (u.lo == u.hi) return std::string("\"") + u.Word(u.lo) + "\"";
    std::string text = "one of";
    for (int i = u.lo; i <= u.hi; ++i) text += std::string(i > u.lo ? ", " : " ") + "\"" + u.Word(i) + "\"";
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
    if (const PiecewiseTime* time = PiecewiseOf(s.format)) { // tenths, then whole ms
        const long long coarseTenths = 10LL * time->coarseMs;
        if (!Steps(v, 10, &n) || (n >= coarseTenths && n % 10 != 0)) return false;
        *p = n < coarseTenths ? n - time->fineFrom : n / 10 - time->coarseMs + time->coarse;
        return true;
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
            if (v.get<std::string>() == u.words[i].word) c = static_cast<long long>(i);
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

using Fill = NameFill;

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

std::string SpareKey(int offset) { return std::string("spare_") + HEX[offset >> 4] + HEX[offset & 15]; }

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

bool AllZero(const std::uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// The fields of a record, added to `o` in record order.
Json RecordToJson(Json o, const std::uint8_t* record, FieldBlock kind) {
    for (const Field& f : FieldsOf(kind)) {
        const std::uint8_t* p = record + f.offset;
        switch (f.value.form) {
        case FieldForm::Number:
        case FieldForm::Switch:
        case FieldForm::Choices:
        case FieldForm::BandSlope: PutField(o, f.key, f.stem, UnitOf(f, record), ReadField(record, f)); break;
        case FieldForm::Bands: {
            Json bands = Json::array();
            for (int i = 0; i < f.value.size; ++i)
                bands.push_back(RecordToJson(Json::object(), p + i * GROUP_SIZE, f.value.sub));
            o[f.key] = std::move(bands);
            break;
        }
        case FieldForm::Crossover: o[f.key] = RecordToJson(Json::object(), p, f.value.sub); break;
        case FieldForm::Name: PutName(o, f.key, p, f.value.size, f.value.fill); break;
        case FieldForm::Spare:
            if (!AllZero(p, f.value.size)) o[SpareKey(f.offset)] = ToHex(p, f.value.size);
            break;
        }
    }
    return o;
}

const std::uint8_t* Bytes(const ProgramRecord& r) { return reinterpret_cast<const std::uint8_t*>(&r); }

Json EffectRecordToJson(Json o, const EffectRecord& r) {
    o = RecordToJson(std::move(o), reinterpret_cast<const std::uint8_t*>(&r), FieldBlock::EffectRecord);
    o["effect"] = RecordToJson(Json::object(), r.effect, FieldBlock::Effect);
    return o;
}

Json ProgramToJson(Json o, const ProgramRecord& r) {
    o = RecordToJson(std::move(o), Bytes(r), FieldBlock::Program);
    o["effect"] = RecordToJson(Json::object(), r.effect, FieldBlock::Effect);
    o["mic"] = RecordToJson(Json::object(), r.mic, FieldBlock::Mic);
    o["music"] = RecordToJson(Json::object(), r.music, FieldBlock::Music);
    Json outputs = Json::array();
    for (const auto& out : r.out) outputs.push_back(RecordToJson(Json::object(), out, FieldBlock::Output));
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

Json WordList(ChoiceList words) {
    Json list = Json::array();
    for (const Choice& c : words)
        if (std::find(list.begin(), list.end(), c.word) == list.end()) list.push_back(c.word);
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
        return Object({{"enum", WordList(u.words.subspan(std::size_t(u.lo), std::size_t(u.hi - u.lo + 1)))}});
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
const char* BandDefinition(FieldBlock kind) { return kind == FieldBlock::OutputBand ? "output_band" : "peaking_band"; }

// Every slope a band may have, whatever its type.
const std::vector<Choice>& AllBandSlopes() {
    static const std::vector<Choice> slopes = [] {
        std::vector<Choice> all;
        for (ChoiceList list :
             {ChoiceList(Choices::NO_SLOPE), ChoiceList(Choices::SHELF_SLOPE), ChoiceList(Choices::FULL_SLOPE)})
            all.insert(all.end(), list.begin(), list.end());
        return all;
    }();
    return slopes;
}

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
    void AddLayout(FieldBlock kind) {
        for (const Field& f : FieldsOf(kind)) {
            switch (f.value.form) {
            case FieldForm::Number:
            case FieldForm::Switch:
            case FieldForm::Choices: AddField(f.key, f.stem, UnitOf(f, nullptr), f.about); break;
            case FieldForm::BandSlope: {
                const std::string about = "by the type: peaking " + Expected(Words(Choices::NO_SLOPE)) + "; shelves " +
                                          Expected(Words(Choices::SHELF_SLOPE)) + "; high and low pass " +
                                          Expected(Words(Choices::FULL_SLOPE));
                AddField(f.key, f.stem, Words(AllBandSlopes()), about.c_str());
                break;
            }
            case FieldForm::Bands:
                AddList(f.key, BandDefinition(f.value.sub), std::size_t(f.value.size), std::size_t(f.value.size));
                break;
            case FieldForm::Crossover: Add(f.key, Object({{"$ref", "#/$defs/crossover"}})); break;
            case FieldForm::Name: AddName(f.key, f.value.size); break;
            case FieldForm::Spare: break; // under the spare_xx pattern
            }
        }
    }
    void AddFileHeader(PresetKind kind) {
        Add("format", Object({{"const", PRESET_JSON_FORMAT}}));
        Add("version", Object({{"const", PRESET_JSON_VERSION}}));
        Add("kind", Object({{"const", PresetJsonKindName(kind)}}));
    }
    void AddProgram() {
        AddLayout(FieldBlock::Program);
        Add("effect", Object({{"$ref", "#/$defs/effect"}}));
        Add("mic", Object({{"$ref", "#/$defs/mic"}}));
        Add("music", Object({{"$ref", "#/$defs/music"}}));
        AddList("outputs", "output", OUTPUT_COUNT, OUTPUT_COUNT, "ML, MR, SL, SR, CE, SW");
    }
    void AddEffectRecord() {
        AddLayout(FieldBlock::EffectRecord);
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

Json LayoutSchema(FieldBlock kind) {
    ObjectSchema o;
    o.AddLayout(kind);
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

int GetField(Reader& in, const char* key, const char* stem, const Unit& u, FieldWidth w) {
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

// The fields of a record from the object `in` reads, in record order; a band's slope after its
// type, by which it reads.
void RecordFromJson(Reader& in, std::uint8_t* record, FieldBlock kind) {
    for (const Field& f : FieldsOf(kind)) {
        std::uint8_t* p = record + f.offset;
        switch (f.value.form) {
        case FieldForm::Number:
        case FieldForm::Switch:
        case FieldForm::Choices: WriteField(record, f, GetField(in, f.key, f.stem, UnitOf(f, record), f.width)); break;
        case FieldForm::BandSlope: break;
        case FieldForm::Bands: {
            const Json& bands = in.Array(f.key, std::size_t(f.value.size), std::size_t(f.value.size));
            for (int i = 0; i < f.value.size; ++i) {
                Reader band(bands[std::size_t(i)], in.Path(f.key) + "/" + std::to_string(i));
                RecordFromJson(band, p + i * GROUP_SIZE, f.value.sub);
                band.Done();
            }
            break;
        }
        case FieldForm::Crossover: {
            Reader crossover(in.Need(f.key), in.Path(f.key));
            RecordFromJson(crossover, p, f.value.sub);
            crossover.Done();
            break;
        }
        case FieldForm::Name: GetName(in, f.key, p, f.value.size, f.value.fill); break;
        case FieldForm::Spare: {
            const std::string key = SpareKey(f.offset);
            if (const Json* hex = in.Maybe(key);
                hex && (!hex->is_string() || !FromHex(hex->get<std::string>(), p, f.value.size)))
                Fail(in.Path(key), "expected " + std::to_string(f.value.size * 2) + " hexadecimal digits");
            break;
        }
        }
    }
    for (const Field& f : FieldsOf(kind))
        if (f.value.form == FieldForm::BandSlope)
            WriteField(record, f, GetField(in, f.key, f.stem, UnitOf(f, record), f.width));
}

void BlockFromJson(const Json& v, const std::string& path, std::uint8_t* block, FieldBlock kind) {
    std::memset(block, 0, std::size_t(FieldBlockSize(kind)));
    Reader in(v, path);
    RecordFromJson(in, block, kind);
    in.Done();
}

void EffectRecordFromJson(Reader& in, EffectRecord& r) {
    RecordFromJson(in, reinterpret_cast<std::uint8_t*>(&r), FieldBlock::EffectRecord);
    BlockFromJson(in.Need("effect"), in.Path("effect"), r.effect, FieldBlock::Effect);
}

void ProgramFromJson(Reader& in, ProgramRecord& r) {
    RecordFromJson(in, reinterpret_cast<std::uint8_t*>(&r), FieldBlock::Program);
    BlockFromJson(in.Need("effect"), in.Path("effect"), r.effect, FieldBlock::Effect);
    BlockFromJson(in.Need("mic"), in.Path("mic"), r.mic, FieldBlock::Mic);
    BlockFromJson(in.Need("music"), in.Path("music"), r.music, FieldBlock::Music);
    const Json& outputs = in.Array("outputs", OUTPUT_COUNT, OUTPUT_COUNT);
    for (int c = 0; c < OUTPUT_COUNT; ++c)
        BlockFromJson(outputs[std::size_t(c)], in.Path("outputs") + "/" + std::to_string(c), r.out[c],
                      FieldBlock::Output);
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
        doc = EffectRecordToJson(std::move(doc), effect);
        break;
    case PresetKind::AllEffects: {
        Json list = Json::array();
        for (std::size_t at = 0; at < bytes.size(); at += EFFECT_RECORD_SIZE) {
            std::memcpy(&effect, bytes.data() + at, sizeof effect);
            list.push_back(EffectRecordToJson(Json::object(), effect));
        }
        doc["effects"] = std::move(list);
        break;
    }
    }
    return doc;
}

// Every value of a record the editor would not produce (the export keeps its raw code beside its
// unit form: "gain_db" beside "gain_code"), named by the pointer of that code less "_code".
void CollectForeign(const std::uint8_t* record, FieldBlock kind, const std::string& at,
                    std::vector<std::string>* found) {
    for (const Field& f : FieldsOf(kind)) {
        if (IsValue(f)) {
            const Unit u = UnitOf(f, record);
            const int code = ReadField(record, f);
            if (code < u.lo || code > u.hi)
                found->push_back(at + "/" + f.stem + " (code " + std::to_string(code) + ")");
        } else if (f.value.form == FieldForm::Bands) {
            for (int i = 0; i < f.value.size; ++i)
                CollectForeign(record + f.offset + i * GROUP_SIZE, f.value.sub,
                               at + "/" + f.key + "/" + std::to_string(i), found);
        } else if (f.value.form == FieldForm::Crossover) {
            CollectForeign(record + f.offset, f.value.sub, at + "/" + f.key, found);
        }
    }
}

void CollectProgramForeign(const std::uint8_t* program, bool withEffect, const std::string& at,
                           std::vector<std::string>* found) {
    if (withEffect)
        CollectForeign(program + offsetof(ProgramRecord, effect), FieldBlock::Effect, at + "/effect", found);
    CollectForeign(program + offsetof(ProgramRecord, mic), FieldBlock::Mic, at + "/mic", found);
    CollectForeign(program + offsetof(ProgramRecord, music), FieldBlock::Music, at + "/music", found);
    for (int k = 0; k < OUTPUT_COUNT; ++k)
        CollectForeign(program + offsetof(ProgramRecord, out) + std::size_t(k) * OUTPUT_BLOCK_SIZE, FieldBlock::Output,
                       at + "/outputs/" + std::to_string(k), found);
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
    switch (kind) {
    case PresetKind::Program: CollectProgramForeign(bytes.data(), true, "", &found); break;
    case PresetKind::AllPrograms:
        for (int p = 0; p < STORED_PROGRAM_COUNT; ++p)
            CollectProgramForeign(bytes.data() + std::size_t(p) * PROGRAM_RECORD_SIZE, p + 1 == STORED_PROGRAM_COUNT,
                                  "/programs/" + std::to_string(p), &found);
        break;
    case PresetKind::Effect:
    case PresetKind::AllEffects: {
        const bool library = kind == PresetKind::AllEffects;
        for (std::size_t at = 0; at < bytes.size(); at += EFFECT_RECORD_SIZE)
            CollectForeign(
                bytes.data() + at + offsetof(EffectRecord, effect), FieldBlock::Effect,
                (library ? "/effects/" + std::to_string(at / EFFECT_RECORD_SIZE) : std::string()) + "/effect", &found);
        break;
    }
    }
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
    for (FieldBlock band : {FieldBlock::PeakingBand, FieldBlock::OutputBand})
        defs[BandDefinition(band)] = LayoutSchema(band);
    // One crossover for all: the short slopes are the first of the full ones.
    defs["crossover"] = LayoutSchema(FieldBlock::FullCrossover);
    defs["mic"] = LayoutSchema(FieldBlock::Mic);
    defs["music"] = LayoutSchema(FieldBlock::Music);
    defs["effect"] = LayoutSchema(FieldBlock::Effect);
    defs["output"] = LayoutSchema(FieldBlock::Output);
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
            EffectRecordFromJson(in, effect);
            bytes.assign(reinterpret_cast<const std::uint8_t*>(&effect),
                         reinterpret_cast<const std::uint8_t*>(&effect) + sizeof effect);
            break;
        case PresetKind::AllEffects: {
            const Json& list = in.Array("effects", LOADED_EFFECT_COUNT, EFFECT_LIBRARY_COUNT);
            for (std::size_t e = 0; e < list.size(); ++e) {
                Reader one(list[e], in.Path("effects") + "/" + std::to_string(e));
                EffectRecordFromJson(one, effect);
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

// ---------------------------------------------------------------------------------------------
// Values by path

namespace {

// A value field, and where the record it lies in starts within a program record.
struct ValueAt {
    const Field* field = nullptr;
    std::size_t record = 0;

    const std::uint8_t* In(const ProgramRecord& r) const { return reinterpret_cast<const std::uint8_t*>(&r) + record; }
    std::uint8_t* In(ProgramRecord& r) const { return reinterpret_cast<std::uint8_t*>(&r) + record; }
};

std::string_view TakeSegment(std::string_view* rest) {
    const std::size_t slash = rest->find('/');
    const std::string_view head = rest->substr(0, slash);
    *rest = slash == std::string_view::npos ? std::string_view() : rest->substr(slash + 1);
    return head;
}

// An index below `count` written as plain digits.
bool TakeIndex(std::string_view* rest, int count, int* index) {
    const std::string_view digits = TakeSegment(rest);
    if (digits.empty() || digits.size() > 3) return false;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n >= count) return false;
    *index = n;
    return true;
}

bool IsPathValue(const Field& f) { return IsValue(f) || f.value.form == FieldForm::Name; }

// The rest of a path within a record of `kind`.
bool ResolveIn(FieldBlock kind, std::size_t record, std::string_view rest, ValueAt* at) {
    const std::string_view key = TakeSegment(&rest);
    const Field* f = key.empty() ? nullptr : FindField(kind, key);
    if (!f) return false;
    switch (f->value.form) {
    case FieldForm::Bands: {
        int i = 0;
        if (!TakeIndex(&rest, f->value.size, &i)) return false;
        const auto offset = static_cast<std::size_t>(f->offset + i * FieldBlockSize(f->value.sub));
        return ResolveIn(f->value.sub, record + offset, rest, at);
    }
    case FieldForm::Crossover: return ResolveIn(f->value.sub, record + static_cast<std::size_t>(f->offset), rest, at);
    case FieldForm::Spare: return false;
    default: break;
    }
    if (!rest.empty()) return false;
    *at = {f, record};
    return true;
}

bool Resolve(std::string_view path, ValueAt* at) {
    std::string_view rest = path;
    const std::string_view head = TakeSegment(&rest);
    if (head == "effect") return ResolveIn(FieldBlock::Effect, offsetof(ProgramRecord, effect), rest, at);
    if (head == "mic") return ResolveIn(FieldBlock::Mic, offsetof(ProgramRecord, mic), rest, at);
    if (head == "music") return ResolveIn(FieldBlock::Music, offsetof(ProgramRecord, music), rest, at);
    if (head == "outputs") {
        int i = 0;
        if (!TakeIndex(&rest, OUTPUT_COUNT, &i)) return false;
        return ResolveIn(FieldBlock::Output, offsetof(ProgramRecord, out) + std::size_t(i) * OUTPUT_BLOCK_SIZE, rest,
                         at);
    }
    return ResolveIn(FieldBlock::Program, 0, path, at);
}

void PathsIn(FieldBlock kind, const std::string& prefix, std::vector<std::string>* paths) {
    for (const Field& f : FieldsOf(kind)) {
        if (f.value.form == FieldForm::Bands) {
            for (int i = 0; i < f.value.size; ++i)
                PathsIn(f.value.sub, prefix + f.key + "/" + std::to_string(i) + "/", paths);
        } else if (f.value.form == FieldForm::Crossover) {
            PathsIn(f.value.sub, prefix + f.key + "/", paths);
        } else if (IsPathValue(f)) {
            paths->push_back(prefix + f.key);
        }
    }
}

std::string ValueText(const ValueAt& at, const ProgramRecord& r) {
    const Field& f = *at.field;
    const std::uint8_t* record = at.In(r);
    if (f.value.form == FieldForm::Name) return Json(NameText(record + f.offset, f.value.size)).dump();
    return Encode(UnitOf(f, record), ReadField(record, f)).dump();
}

std::string NoValue(std::string_view path) { return "no value is called \"" + std::string(path) + "\""; }

// A typed value as JSON: JSON text, or a bare word.
Json TypedValue(std::string_view text) {
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::string(text);
    return v;
}

bool SetName(std::uint8_t* record, const Field& f, const Json& v, std::string* error) {
    const int longest = f.value.size - 1;
    if (!v.is_string() || !Printable(v.get<std::string>()) || static_cast<int>(v.get<std::string>().size()) > longest) {
        *error = "expected a name of at most " + std::to_string(longest) + " printable ASCII characters";
        return false;
    }
    StoreName(record + f.offset, f.value.size, f.value.fill, v.get<std::string>());
    return true;
}

// The code nearest to the field's value plus `step` units, within the editor's range.
bool StepCode(const Unit& u, int code, std::string_view text, int* stepped, std::string* error) {
    if (text.size() > 1 && text[0] == '+') text.remove_prefix(1); // JSON has no plus sign
    const Json v = TypedValue(text);
    if (u.form != Form::Number || !v.is_number()) {
        *error = u.form != Form::Number ? "only a number can be stepped" : "expected a signed number of units";
        return false;
    }
    const ValueScale& s = *u.scale;
    const int from = std::clamp(code, u.lo, u.hi) - s.codeBase;
    const double target = ScaleValue(s, from) + v.get<double>();
    int best = u.lo;
    for (int c = u.lo; c <= u.hi; ++c) {
        const int p = c - s.codeBase;
        if (ScaleIsOff(s, p) && v.get<double>() > 0) continue; // stepping up never lands on "off"
        if (std::fabs(ScaleValue(s, p) - target) < std::fabs(ScaleValue(s, best - s.codeBase) - target)) best = c;
    }
    *stepped = best;
    return true;
}

} // namespace

const std::vector<std::string>& ProgramValuePaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list;
        PathsIn(FieldBlock::Program, "", &list);
        PathsIn(FieldBlock::Effect, "effect/", &list);
        PathsIn(FieldBlock::Mic, "mic/", &list);
        PathsIn(FieldBlock::Music, "music/", &list);
        for (int i = 0; i < OUTPUT_COUNT; ++i) PathsIn(FieldBlock::Output, "outputs/" + std::to_string(i) + "/", &list);
        return list;
    }();
    return paths;
}

bool IsProgramValuePath(std::string_view path) {
    ValueAt at;
    return Resolve(path, &at);
}

bool ReadProgramValue(const ProgramRecord& record, std::string_view path, std::string* json, std::string* error) {
    ValueAt at;
    if (!Resolve(path, &at)) {
        *error = NoValue(path);
        return false;
    }
    *json = ValueText(at, record);
    return true;
}

bool ChangeProgramValue(ProgramRecord& record, std::string_view path, ValueChange change, std::string_view value,
                        std::string* error) {
    ValueAt at;
    if (!Resolve(path, &at)) {
        *error = NoValue(path);
        return false;
    }
    const Field& f = *at.field;
    std::uint8_t* block = at.In(record);
    if (f.value.form == FieldForm::Name) {
        if (change != ValueChange::Set) {
            *error = "a name can only be set";
            return false;
        }
        return SetName(block, f, TypedValue(value), error);
    }
    const Unit u = UnitOf(f, block);
    const int code = ReadField(block, f);
    int next = code;
    switch (change) {
    case ValueChange::Set:
        if (!Decode(u, TypedValue(value), &next)) {
            *error = "expected " + Expected(u);
            return false;
        }
        break;
    case ValueChange::Step:
        if (!StepCode(u, code, value, &next, error)) return false;
        break;
    case ValueChange::Toggle:
        if (u.form != Form::Bool) {
            *error = "only a switch can be toggled";
            return false;
        }
        next = code ? 0 : 1;
        break;
    }
    WriteField(block, f, next);
    return true;
}

std::vector<std::string> ChangedProgramValues(const ProgramRecord& a, const ProgramRecord& b) {
    std::vector<std::string> changed;
    for (const std::string& path : ProgramValuePaths()) {
        ValueAt at;
        Resolve(path, &at);
        const Field& f = *at.field;
        const std::size_t size = f.value.form == FieldForm::Name ? static_cast<std::size_t>(f.value.size)
                                 : f.width == FieldWidth::U8     ? 1u
                                                                 : 2u;
        if (std::memcmp(at.In(a) + f.offset, at.In(b) + f.offset, size) != 0) changed.push_back(path);
    }
    return changed;
}
