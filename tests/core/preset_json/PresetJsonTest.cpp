// The JSON form of the preset files: lossless both ways, readable values, and one clear message
// for every kind of bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/ValueScale.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/PresetFile.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::vector<std::uint8_t> Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

void ExpectRoundTrip(PresetKind kind, const std::vector<std::uint8_t>& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    const std::string json = PresetToJson(kind, bytes);
    const PresetJsonResult back = PresetFromJson(json);
    ASSERT_TRUE(back.ok) << back.Text();
    EXPECT_EQ(back.kind, kind);
    EXPECT_TRUE(back.bytes == bytes);
    // The text is stable too: exporting the imported bytes gives the same document.
    EXPECT_EQ(PresetToJson(kind, back.bytes), json);
}

ProgramRecord DemoProgram() {
    ProgramRecord r;
    const auto bytes = Slurp(fs::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

Json ToJson(const ProgramRecord& r) {
    return Json::parse(PresetToJson(PresetKind::Program, {reinterpret_cast<const std::uint8_t*>(&r), sizeof r}));
}

PresetJsonResult FromJson(const Json& j) { return PresetFromJson(j.dump()); }

} // namespace

TEST(PresetJsonTest, EveryFileSurvivesExportAndImportByteForByte) {
    for (PresetKind kind : ALL_PRESET_KINDS) {
        const std::size_t size = PresetFileSize(kind);
        for (unsigned seed = 1; seed <= 20; ++seed)
            ExpectRoundTrip(kind, Random(size, seed), "random " + std::to_string(seed));
        ExpectRoundTrip(kind, std::vector<std::uint8_t>(size, 0), "zeros");
        ExpectRoundTrip(kind, std::vector<std::uint8_t>(size, 0xFF), "0xFF");
    }
    // An effect library of the ten records an editor loads stays ten records long.
    ExpectRoundTrip(PresetKind::AllEffects, Random(ALL_EFFECTS_LOAD_SIZE, 7), "ten effects");
    // The start-up image (blank names, zero blocks) as a processor's backup would hold it.
    auto startUp = std::make_unique<ParameterImage>();
    startUp->Init();
    for (PresetKind kind : ALL_PRESET_KINDS) {
        const auto image = PresetImageBytes(*startUp, kind);
        ExpectRoundTrip(kind, {image.begin(), image.end()}, std::string("start-up ") + PresetKindName(kind));
    }
    const fs::path source(KTV_SOURCE_DIR);
    const struct {
        const char* path;
        PresetKind kind;
    } files[] = {{"examples/demo.DataFile", PresetKind::Program},
                 {"examples/demo.ALLDataFile", PresetKind::AllPrograms},
                 {"examples/demo.EffFile", PresetKind::Effect},
                 {"examples/demo.ALLEffFile", PresetKind::AllEffects},
                 {"fuzz/seeds/fuzz_presets/program", PresetKind::Program},
                 {"fuzz/seeds/fuzz_presets/all_programs", PresetKind::AllPrograms},
                 {"fuzz/seeds/fuzz_presets/effect", PresetKind::Effect}};
    for (const auto& f : files) ExpectRoundTrip(f.kind, Slurp(source / f.path), f.path);
}

TEST(PresetJsonTest, ValuesReadInUnitsWithRawCodesWhereUnitsCannotCarryThem) {
    ProgramRecord r = DemoProgram();
    std::uint8_t* band = r.mic + MicOff::BAND + 3 * GROUP_SIZE;
    Wr16(band + BandOff::FREQ, 250);
    Wr16(band + BandOff::GAIN, 565);
    Wr16(band + BandOff::BW, 45);
    band[BandOff::SLOPE] = 1;
    band[BandOff::TYPE] = 1;
    Wr16(r.mic + MicOff::DELAY, 105);
    r.mic[MicOff::NOISE_GATE] = 0;
    r.music[MicOff::NOISE_GATE] = 60;
    r.out[5][OutOff::LIMIT_RELEASE] = 7; // beyond the six release words
    r.out[5][OutOff::BAND + 7] = 9;      // band 0's type code 9
    r.out[2][OutOff::SWITCH] = 2;        // a switch byte that is neither 0 nor 1
    r.out[1][OutOff::MIC_REDUCE] = 80;   // off
    r.out[1][OutOff::LIMIT_ATTACK] = 8;  // 2 ms
    r.mic[0x5A] = 0x7F;                  // a spare byte in use
    r.name[3] = 0xC8;                    // a byte outside ASCII in the program name
    const Json j = ToJson(r);

    const Json& b = j["mic"]["bands"][3];
    EXPECT_EQ(b["freq_hz"], 250);
    EXPECT_EQ(b["gain_db"], -3.5);
    EXPECT_EQ(b["bandwidth_oct"], 0.5);
    EXPECT_EQ(b["slope"], "12dB/Oct");
    // A shelf is offered by the outputs' type boxes only: on the microphone it keeps its code.
    EXPECT_EQ(b["type"], "low_shelf");
    EXPECT_EQ(b["type_code"], 1);
    EXPECT_EQ(b.size(), 6u) << b.dump();
    EXPECT_FALSE(j["outputs"][0]["bands"][0].contains("type_code"));
    EXPECT_EQ(j["mic"]["delay_ms"], 15.0);
    EXPECT_EQ(j["mic"]["noise_gate_dbu"], "off");
    EXPECT_EQ(j["music"]["noise_gate_dbu"], -60);
    EXPECT_EQ(j["mic"]["spare_59"], "007f0000000000");
    EXPECT_EQ(j["outputs"][5]["limit_release"], "unknown");
    EXPECT_EQ(j["outputs"][5]["limit_release_code"], 7);
    EXPECT_EQ(j["outputs"][5]["bands"][0]["type"], "unknown");
    EXPECT_EQ(j["outputs"][5]["bands"][0]["type_code"], 9);
    EXPECT_EQ(j["outputs"][2]["on"], true);
    EXPECT_EQ(j["outputs"][2]["switch_code"], 2);
    EXPECT_EQ(j["outputs"][1]["mic_reduce_db"], "off");
    EXPECT_EQ(j["outputs"][1]["limit_attack_ms"], 2.0);
    EXPECT_EQ(j["name"], "KTV?Hall");
    EXPECT_TRUE(j.contains("name_bytes"));
    EXPECT_FALSE(j.contains("effect_name_bytes"));
    EXPECT_FALSE(j["music"].contains("feedback_level")); // the music block has no feedback suppression

    // Edited values go back as the codes the editor would store.
    Json edited = j;
    edited["mic"]["bands"][3]["gain_db"] = -6;
    edited["mic"]["delay_ms"] = 9.9;
    edited["outputs"][0]["name"] = "Front";
    edited["outputs"][5]["limit_release"] = "attack_x32";
    edited["outputs"][5].erase("limit_release_code");
    const PresetJsonResult back = FromJson(edited);
    ASSERT_TRUE(back.ok) << back.Text();
    ProgramRecord e;
    std::memcpy(&e, back.bytes.data(), sizeof e);
    EXPECT_EQ(Rd16(e.mic + MicOff::BAND + 3 * GROUP_SIZE + BandOff::GAIN), 540);
    EXPECT_EQ(Rd16(e.mic + MicOff::DELAY), 99);
    EXPECT_EQ(std::memcmp(e.out[0] + OutOff::NAME, "Front\0\0\0", 8), 0);
    EXPECT_EQ(e.out[5][OutOff::LIMIT_RELEASE], 5);
    EXPECT_EQ(std::memcmp(e.name, r.name, 16), 0);
}

TEST(PresetJsonTest, BadInputNamesWhereAndWhatWasExpected) {
    const Json base = ToJson(DemoProgram());
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        std::string path;
        std::string expected; // part of the message
    };
    const Case cases[] = {
        {"missing field", [](Json& j) { j["mic"]["bands"][3].erase("gain_db"); }, "/mic/bands/3/gain_db", "missing"},
        {"out of range", [](Json& j) { j["mic"]["bands"][3]["gain_db"] = 20; }, "/mic/bands/3/gain_db",
         "expected a number from -30.0 to 15.0 in steps of 0.1, not 20"},
        {"between steps", [](Json& j) { j["mic"]["bands"][3]["gain_db"] = -3.25; }, "/mic/bands/3/gain_db",
         "steps of 0.1"},
        {"wrong type", [](Json& j) { j["outputs"][2]["on"] = "yes"; }, "/outputs/2/on", "true or false, not the text"},
        {"unknown word", [](Json& j) { j["effect"]["low_pass"]["family"] = "chebyshev"; }, "/effect/low_pass/family",
         "\"linkwitz_riley\", \"bessel\", \"butterworth\""},
        {"slope of the type", [](Json& j) { j["mic"]["bands"][0]["slope"] = "12dB/Oct"; }, "/mic/bands/0/slope",
         "\"none\""},
        {"delay off the grid", [](Json& j) { j["mic"]["delay_ms"] = 12.5; }, "/mic/delay_ms", "10 to 30"},
        {"output delay beyond its range", [](Json& j) { j["outputs"][3]["delay_ms"] = 61; }, "/outputs/3/delay_ms",
         "10 to 60"},
        {"name too long", [](Json& j) { j["mic"]["name"] = "Microphone"; }, "/mic/name", "at most 7 printable ASCII"},
        {"raw code disagrees",
         [](Json& j) {
             j["outputs"][0]["gain_db"] = 1;
             j["outputs"][0]["gain_code"] = 70;
         },
         "/outputs/0/gain_db", "remove gain_code"},
        {"misspelt field", [](Json& j) { j["music"]["volume_dB"] = 0; }, "/music/volume_dB", "unknown field"},
        {"too few outputs", [](Json& j) { j["outputs"].erase(5); }, "/outputs", "expected 6 entries, not 5"},
        {"bad spare", [](Json& j) { j["mic"]["spare_59"] = "12"; }, "/mic/spare_59", "14 hexadecimal digits"},
        {"unknown version", [](Json& j) { j["version"] = 2; }, "/version", "expected 1"},
        {"unknown kind", [](Json& j) { j["kind"] = "scene"; }, "/kind", "\"all_effects\""},
        {"other format", [](Json& j) { j["format"] = "something"; }, "/format", "ktv-preset"},
        {"not an object", [](Json& j) { j = Json::array(); }, "", "expected an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json j = base;
        c.change(j);
        const PresetJsonResult r = FromJson(j);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.path, c.path);
        EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
    }
    const PresetJsonResult syntax = PresetFromJson("{\n  \"format\": \"ktv-preset\",\n  \"version\": 1,,\n}");
    EXPECT_FALSE(syntax.ok);
    EXPECT_NE(syntax.message.find("not valid JSON"), std::string::npos) << syntax.message;
    EXPECT_NE(syntax.message.find("line 3"), std::string::npos) << syntax.message;
    EXPECT_EQ(syntax.message.find("json.exception"), std::string::npos) << syntax.message;
}

// Text the JSON parser would read loosely: a number beyond a double, a code beyond 64-bit signed,
// a field given twice (the parser keeps the last), anything after the document (a NUL ends the
// parser's input early). Each is refused with the place named.
TEST(PresetJsonTest, NumbersBeyondRangeDuplicatesAndTrailingBytesAreRefused) {
    const Json base = ToJson(DemoProgram());
    // "@" marks where the raw text of a case goes.
    auto at = [&base](const std::function<void(Json&)>& edit) {
        Json j = base;
        edit(j);
        return j.dump(2);
    };
    const std::string bandGain = at([](Json& j) { j["mic"]["bands"][3]["gain_db"] = "@"; });
    const std::string outDelay = at([](Json& j) { j["outputs"][2]["delay_ms"] = "@"; });
    const std::string outGainCode = at([](Json& j) { j["outputs"][0]["gain_code"] = "@"; });
    const std::string whole = base.dump(2);
    auto put = [](std::string text, const std::string& raw) { return text.replace(text.find("\"@\""), 3, raw); };
    // Where the NUL of "a\0b" put at the band's gain stands.
    const std::size_t mark = bandGain.find("\"@\"");
    const std::string nulAt = "a NUL byte at line " +
                              std::to_string(std::count(bandGain.begin(), bandGain.begin() + long(mark), '\n') + 1) +
                              ", column " + std::to_string(mark - bandGain.rfind('\n', mark) + 2);
    struct Case {
        const char* what;
        std::string text;
        std::string path;
        std::string expected; // part of the message
    };
    const Case cases[] = {
        {"number beyond a double", put(bandGain, "1e400"), "/mic/bands/3/gain_db",
         "expected a number, not 1e400 (out of range)"},
        {"negative number beyond a double", put(outDelay, "-2e308"), "/outputs/2/delay_ms", "not -2e308"},
        {"code of 2^64 - 1", put(outGainCode, "18446744073709551615"), "/outputs/0/gain_code",
         "expected a whole number from -32768 to 32767, not 18446744073709551615"},
        {"code of 2^63", put(outGainCode, "9223372036854775808"), "/outputs/0/gain_code", "not 9223372036854775808"},
        {"code of -2^63", put(outGainCode, "-9223372036854775808"), "/outputs/0/gain_code", "not -9223372036854775808"},
        {"field twice", put(bandGain, "-3.0, \"gain_db\": 5.0"), "/mic/bands/3/gain_db", "appears twice"},
        {"field twice, once escaped", put(bandGain, "-3.0, \"gain\\u005fdb\": -3.0"), "/mic/bands/3/gain_db",
         "appears twice"},
        {"field twice at the top", whole.substr(0, whole.rfind('}')) + ", \"kind\": \"program\"}", "/kind",
         "appears twice"},
        {"text after the document", whole + "x", "", "not valid JSON"},
        {"a second document", whole + whole, "", "not valid JSON"},
        {"bytes after a NUL", whole + std::string("\0{\"x\":1}", 8), "", "not valid JSON: a NUL byte at line"},
        {"a NUL inside", put(bandGain, std::string("\"a\0b\"", 5)), "", nulAt},
        {"UTF-16 text", std::string("\xFF\xFE{\0}\0", 6), "", "the text is UTF-16; save it as UTF-8"},
        {"a byte that is not UTF-8, quoted", "{\"format\": \"\xFF\"}", "", "last read: '\"\\xFF'"},
        {"control characters in an unknown key", put(bandGain, "-3.0, \"\\u001b[2J\": 1"), "/mic/bands/3/\\u001B[2J",
         "unknown field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PresetJsonResult r = PresetFromJson(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.path, c.path);
        EXPECT_NE(r.message.find(c.expected), std::string::npos) << r.message;
    }
    // What is well-formed still reads: white space after the document, a value written with an
    // escape, a big number where a code may be big enough.
    EXPECT_TRUE(PresetFromJson(whole + "\n \t\r\n").ok);
    EXPECT_TRUE(PresetFromJson(put(bandGain, "-3.0e0")).ok);
}

namespace {

// Byte offsets of the blocks in a program record.
constexpr std::size_t kMic = offsetof(ProgramRecord, mic);
constexpr std::size_t kMusic = offsetof(ProgramRecord, music);
constexpr std::size_t kEffect = offsetof(ProgramRecord, effect);
std::size_t Out(int c) { return offsetof(ProgramRecord, out) + std::size_t(c) * OUTPUT_BLOCK_SIZE; }

void PutCode(std::uint8_t* record, std::size_t at, bool wide, int code) {
    if (wide) Wr16(record + at, code);
    else record[at] = static_cast<std::uint8_t>(code);
}

int GetCode(const std::uint8_t* record, std::size_t at, bool wide) { return wide ? Rd16(record + at) : record[at]; }

// One field of a program record: its byte and its value in the program's JSON.
struct Slot {
    std::size_t at;
    std::string pointer;
    std::size_t alsoAt = 0; // a byte the value needs beside it (a slope's band type), 0 for none
    int alsoCode = 0;
};

struct Block {
    std::size_t at;
    const char* name;
    int bands;
};
const Block kInputs[] = {{kMic, "/mic", 9}, {kMusic, "/music", 9}};
const Block kEffectBlock[] = {{kEffect, "/effect", 8}};
const Block kOutputs[] = {{Out(0), "/outputs/0", 9}, {Out(1), "/outputs/1", 9}, {Out(2), "/outputs/2", 9},
                          {Out(3), "/outputs/3", 9}, {Out(4), "/outputs/4", 9}, {Out(5), "/outputs/5", 9}};

template <std::size_t N>
std::vector<Slot> In(const Block (&blocks)[N], int offset, const std::string& key) {
    std::vector<Slot> slots;
    for (const Block& b : blocks) slots.push_back({b.at + std::size_t(offset), std::string(b.name) + "/" + key});
    return slots;
}

// Which channels' bands: the outputs' offer the shelves, the others only peaking bands.
enum class Channels { All, Outputs, NotOutputs };

// Every band of the channels: the byte at `offset` in the band record (and, when given, the
// code of the byte at alsoOffset that the value needs).
std::vector<Slot> EveryBand(int offset, const std::string& key, int alsoOffset = -1, int alsoCode = 0,
                            Channels channels = Channels::All) {
    std::vector<Slot> slots;
    for (const auto& [blocks, count] : {std::pair{&kInputs[0], 2}, {&kEffectBlock[0], 1}, {&kOutputs[0], 6}})
        for (int c = 0;
             c < count && (channels == Channels::All || (channels == Channels::Outputs) == (blocks == kOutputs)); ++c)
            for (int i = 0; i < blocks[c].bands; ++i) {
                const std::size_t band = blocks[c].at + std::size_t(i) * GROUP_SIZE;
                Slot s{band + std::size_t(offset),
                       std::string(blocks[c].name) + "/bands/" + std::to_string(i) + "/" + key};
                if (alsoOffset >= 0) s.alsoAt = band + std::size_t(alsoOffset), s.alsoCode = alsoCode;
                slots.push_back(s);
            }
    return slots;
}

// Both crossovers of every channel in the list.
template <std::size_t N>
std::vector<Slot> Crossovers(const Block (&blocks)[N], int highPass, int offset, const std::string& key) {
    std::vector<Slot> slots;
    for (const Block& b : blocks)
        for (const auto& [at, name] : {std::pair{highPass, "/high_pass/"}, {highPass + 4, "/low_pass/"}})
            slots.push_back({b.at + std::size_t(at + offset), std::string(b.name) + name + key});
    return slots;
}

std::vector<Slot> Join(std::vector<Slot> a, const std::vector<Slot>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A choice of a combo (no scale of its own): positions 0..last.
constexpr ValueScale Choices(int last) { return {0, last, 1.0, 0.0, ENumFormat::Integer}; }

struct PanelField {
    const char* what;
    ValueScale scale; // as the panel configures its edit (or the count of a combo's choices)
    bool wide;
    std::vector<Slot> slots;
    bool numeric = true; // a value of the scale (not a combo's word)
};

std::vector<PanelField> PanelFields() {
    const auto crossover = [](int offset, const std::string& key) {
        return Join(Join(Crossovers(kInputs, MicOff::HIGH_PASS, offset, key),
                         Crossovers(kEffectBlock, EffectOff::HIGH_PASS, offset, key)),
                    Crossovers(kOutputs, OutOff::HIGH_PASS, offset, key));
    };
    return {
        {"band frequency", Scale::BandFrequency, true,
         Join(EveryBand(BandOff::FREQ, "freq_hz"), crossover(XoverOff::FREQ, "freq_hz"))},
        {"band gain", Scale::BandGain, true, EveryBand(BandOff::GAIN, "gain_db")},
        {"bandwidth", Scale::BandWidth, true, EveryBand(BandOff::BW, "bandwidth_oct")},
        {"output band type", Choices(2), false, EveryBand(BandOff::TYPE, "type", BandOff::SLOPE, 0, Channels::Outputs),
         false},
        {"input and effect band type", Choices(0), false,
         EveryBand(BandOff::TYPE, "type", BandOff::SLOPE, 0, Channels::NotOutputs), false},
        {"shelf slope", Choices(1), false, EveryBand(BandOff::SLOPE, "slope", BandOff::TYPE, 1, Channels::Outputs),
         false},
        {"crossover family", Choices(2), false, crossover(XoverOff::FAMILY, "family"), false},
        {"input crossover slope", Choices(1), false,
         Join(Crossovers(kInputs, MicOff::HIGH_PASS, XoverOff::SLOPE, "slope"),
              Crossovers(kEffectBlock, EffectOff::HIGH_PASS, XoverOff::SLOPE, "slope")),
         false},
        {"output crossover slope", Choices(3), false, Crossovers(kOutputs, OutOff::HIGH_PASS, XoverOff::SLOPE, "slope"),
         false},
        {"input delay", Scale::InputDelay, true, In(kInputs, MicOff::DELAY, "delay_ms")},
        {"input volume", Scale::MasterVolume, true, In(kInputs, MicOff::VOLUME, "volume_db")},
        {"noise gate", Scale::NoiseGate, false, In(kInputs, MicOff::NOISE_GATE, "noise_gate_dbu")},
        {"input limiter", Scale::LimitThreshold, true, In(kInputs, MicOff::LIMIT_THRESHOLD, "limit_threshold")},
        {"feedback", Scale::FeedbackLevel, false, {{kMic + MicOff::FEEDBACK, "/mic/feedback_level"}}},
        {"input polarity", Choices(1), false, In(kInputs, MicOff::POLARITY, "inverted"), false},
        {"input switch", Choices(1), false, In(kInputs, MicOff::SWITCH, "on"), false},
        {"echo level", Scale::EchoLevel, false, In(kEffectBlock, EffectOff::ECHO_LEVEL, "echo_level_pct")},
        {"echo delay", Scale::EchoDelay, false, In(kEffectBlock, EffectOff::ECHO_DELAY, "echo_delay_ms")},
        {"echo space", Scale::EchoSpace, false, In(kEffectBlock, EffectOff::ECHO_SPACE, "echo_space_pct")},
        {"echo repeat", Scale::EchoRepeat, false, In(kEffectBlock, EffectOff::ECHO_REPEAT, "echo_repeat_pct")},
        {"echo low ratio", Scale::EchoLoRatio, false, In(kEffectBlock, EffectOff::ECHO_LO_RATIO, "echo_lo_ratio")},
        {"reverb level", Scale::ReverbLevel, false, In(kEffectBlock, EffectOff::REVERB_LEVEL, "reverb_level_pct")},
        {"reverb time", Scale::ReverbTime, false, In(kEffectBlock, EffectOff::REVERB_TIME, "reverb_time_s")},
        {"pre-delay", Scale::ReverbPreDelay, false,
         In(kEffectBlock, EffectOff::REVERB_PRE_DELAY, "reverb_pre_delay_ms")},
        {"reverb low ratio", Scale::ReverbLoRatio, false,
         In(kEffectBlock, EffectOff::REVERB_LO_RATIO, "reverb_lo_ratio")},
        {"effect volume", Scale::MasterEffect, false, In(kEffectBlock, EffectOff::EFFECT_VOLUME, "effect_volume_pct")},
        {"output level", Scale::OutputLevel, true, In(kOutputs, OutOff::GAIN, "gain_db")},
        {"output delay", Scale::OutputDelay, true, In(kOutputs, OutOff::DELAY, "delay_ms")},
        {"music reduction", Scale::MicReduce, false, In(kOutputs, OutOff::MIC_REDUCE, "mic_reduce_db")},
        {"reduction threshold", Scale::ReduceThreshold, false,
         In(kOutputs, OutOff::REDUCE_THRESHOLD, "reduce_threshold_db")},
        {"mix", Scale::Mix, false,
         Join(Join(In(kOutputs, OutOff::MIC_MIX, "mic_mix_pct"), In(kOutputs, OutOff::MUSIC_MIX, "music_mix_pct")),
              Join(In(kOutputs, OutOff::EFFECT_MIX_A, "effect_mix_a_pct"),
                   In(kOutputs, OutOff::EFFECT_MIX_B, "effect_mix_b_pct")))},
        {"output limiter", Scale::LimitThreshold, true, In(kOutputs, OutOff::LIMIT_THRESHOLD, "limit_threshold_dbu")},
        {"attack", Scale::LimitAttack, false, In(kOutputs, OutOff::LIMIT_ATTACK, "limit_attack_ms")},
        {"release", Choices(5), false, In(kOutputs, OutOff::LIMIT_RELEASE, "limit_release"), false},
        {"output polarity", Choices(1), false, In(kOutputs, OutOff::POLARITY, "inverted"), false},
        {"output switch", Choices(1), false, In(kOutputs, OutOff::SWITCH, "on"), false},
    };
}

} // namespace

// Whatever a panel lets the user set is the editor's own value: it exports as a plain value in
// the field's unit (no raw code beside it) and comes back as the same byte.
TEST(PresetJsonTest, EveryValueThePanelsProduceExportsWithoutARawCode) {
    std::vector<ProgramRecord> base(STORED_PROGRAM_COUNT, DemoProgram());
    const auto baseBytes = reinterpret_cast<const std::uint8_t*>(base.data());
    ASSERT_EQ(PresetToJson(PresetKind::AllPrograms, {baseBytes, sizeof(ProgramRecord) * base.size()}).find("_code"),
              std::string::npos)
        << "the demo program must export without raw codes";

    for (const PanelField& field : PanelFields()) {
        SCOPED_TRACE(field.what);
        // Every position once, spread over every slot of all ten programs per export.
        const int perExport = static_cast<int>(field.slots.size()) * STORED_PROGRAM_COUNT;
        for (int first = field.scale.min; first <= field.scale.max; first += perExport) {
            std::vector<ProgramRecord> programs = base;
            auto* bytes = reinterpret_cast<std::uint8_t*>(programs.data());
            struct Placed {
                std::string pointer;
                int position;
            };
            std::vector<Placed> placed;
            for (int p = first; p <= field.scale.max && p < first + perExport; ++p) {
                const int n = p - first;
                const int program = n / static_cast<int>(field.slots.size());
                const Slot& slot = field.slots[std::size_t(n) % field.slots.size()];
                std::uint8_t* record = bytes + std::size_t(program) * sizeof(ProgramRecord);
                PutCode(record, slot.at, field.wide, p + field.scale.codeBase);
                if (slot.alsoAt) record[slot.alsoAt] = static_cast<std::uint8_t>(slot.alsoCode);
                placed.push_back({"/programs/" + std::to_string(program) + slot.pointer, p});
            }
            const std::span<const std::uint8_t> file{bytes, sizeof(ProgramRecord) * programs.size()};
            const std::string text = PresetToJson(PresetKind::AllPrograms, file);
            const std::size_t raw = text.find("_code");
            ASSERT_EQ(raw, std::string::npos)
                << "positions from " << first << ": " << text.substr(raw > 80 ? raw - 80 : 0, 100);
            const Json doc = Json::parse(text);
            if (field.numeric) {
                for (const Placed& at : placed) {
                    const Json& value = doc.at(Json::json_pointer(at.pointer));
                    if (ScaleIsOff(field.scale, at.position)) EXPECT_EQ(value, "off") << at.pointer;
                    else EXPECT_EQ(value.get<double>(), ScaleValue(field.scale, at.position)) << at.pointer;
                }
            }
            const PresetJsonResult back = PresetFromJson(text);
            ASSERT_TRUE(back.ok) << back.Text();
            ASSERT_TRUE(std::equal(back.bytes.begin(), back.bytes.end(), file.begin(), file.end()));
        }
    }
}

// One value per unit, worked out by hand from the scales: export gives exactly this text, and
// importing the text gives exactly this code (so an offset shared by both directions shows).
TEST(PresetJsonTest, OneValuePerUnitReadsAsItsScaleSays) {
    const struct {
        const char* pointer;
        std::size_t at;
        bool wide;
        int code;
        const char* text;
    } cases[] = {
        {"/mic/bands/2/freq_hz", kMic + 2 * GROUP_SIZE + BandOff::FREQ, true, 1250, "1250"},
        {"/mic/bands/2/gain_db", kMic + 2 * GROUP_SIZE + BandOff::GAIN, true, 565, "-3.5"},
        {"/mic/bands/2/bandwidth_oct", kMic + 2 * GROUP_SIZE + BandOff::BW, true, 45, "0.5"},
        {"/outputs/3/high_pass/freq_hz", Out(3) + OutOff::HIGH_PASS + XoverOff::FREQ, true, 80, "80"},
        {"/mic/delay_ms", kMic + MicOff::DELAY, true, 105, "15.0"},
        {"/music/delay_ms", kMusic + MicOff::DELAY, true, 37, "3.7"},
        {"/outputs/2/delay_ms", Out(2) + OutOff::DELAY, true, 150, "60.0"},
        {"/mic/volume_db", kMic + MicOff::VOLUME, true, 50, "-30"},
        {"/mic/feedback_level", kMic + MicOff::FEEDBACK, false, 3, "3"},
        {"/music/noise_gate_dbu", kMusic + MicOff::NOISE_GATE, false, 60, "-60"},
        {"/mic/noise_gate_dbu", kMic + MicOff::NOISE_GATE, false, 0, "\"off\""},
        {"/mic/limit_threshold", kMic + MicOff::LIMIT_THRESHOLD, true, 455, "15.5"},
        {"/mic/flag_4a", kMic + MicOff::FLAG4A, false, 200, "200"},
        {"/effect/echo_space_pct", kEffect + EffectOff::ECHO_SPACE, false, 70, "-30"},
        {"/effect/echo_delay_ms", kEffect + EffectOff::ECHO_DELAY, false, 100, "200"},
        {"/effect/echo_repeat_pct", kEffect + EffectOff::ECHO_REPEAT, false, 45, "45"},
        {"/effect/echo_lo_ratio", kEffect + EffectOff::ECHO_LO_RATIO, false, 12, "12"},
        {"/effect/reverb_time_s", kEffect + EffectOff::REVERB_TIME, false, 25, "2.5"},
        {"/effect/reverb_pre_delay_ms", kEffect + EffectOff::REVERB_PRE_DELAY, false, 77, "77"},
        {"/effect/effect_volume_pct", kEffect + EffectOff::EFFECT_VOLUME, false, 90, "90"},
        {"/outputs/0/gain_db", Out(0) + OutOff::GAIN, true, 66, "6"},
        {"/outputs/1/gain_db", Out(1) + OutOff::GAIN, true, 0, "-60"},
        {"/outputs/0/mic_reduce_db", Out(0) + OutOff::MIC_REDUCE, false, 74, "-6"},
        {"/outputs/1/mic_reduce_db", Out(1) + OutOff::MIC_REDUCE, false, 80, "\"off\""},
        {"/outputs/0/reduce_threshold_db", Out(0) + OutOff::REDUCE_THRESHOLD, false, 34, "-46"},
        {"/outputs/4/effect_mix_b_pct", Out(4) + OutOff::EFFECT_MIX_B, false, 35, "35"},
        {"/outputs/0/limit_threshold_dbu", Out(0) + OutOff::LIMIT_THRESHOLD, true, 123, "-17.7"},
        {"/outputs/0/limit_attack_ms", Out(0) + OutOff::LIMIT_ATTACK, false, 4, "0.7"},
        {"/outputs/1/limit_attack_ms", Out(1) + OutOff::LIMIT_ATTACK, false, 106, "100.0"},
        {"/outputs/0/limit_release", Out(0) + OutOff::LIMIT_RELEASE, false, 3, "\"attack_x8\""},
    };
    const ProgramRecord demo = DemoProgram();
    const Json demoJson = ToJson(demo);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        ProgramRecord r = demo;
        PutCode(reinterpret_cast<std::uint8_t*>(&r), c.at, c.wide, c.code);
        const Json exported = ToJson(r);
        EXPECT_EQ(exported.at(Json::json_pointer(c.pointer)).dump(), c.text);

        Json typed = demoJson;
        typed.at(Json::json_pointer(c.pointer)) = Json::parse(c.text);
        const PresetJsonResult back = FromJson(typed);
        ASSERT_TRUE(back.ok) << back.Text();
        EXPECT_EQ(GetCode(back.bytes.data(), c.at, c.wide), c.code);
    }
}

// The schema shipped beside the program is what the layouts and units give, so its ranges are
// those of export and import.
TEST(PresetJsonTest, SchemaFileIsTheGeneratedSchema) {
    const auto file = Slurp(fs::path(KTV_SOURCE_DIR) / "schemas/preset.schema.json");
    const std::string shipped(file.begin(), file.end());
    const std::string generated = PresetJsonSchema();
    if (shipped == generated) return;
    std::size_t line = 1, at = 0;
    while (at < shipped.size() && at < generated.size() && shipped[at] == generated[at])
        if (shipped[at++] == '\n') ++line;
    ADD_FAILURE() << "schemas/preset.schema.json differs from the generated schema from line " << line
                  << "; rewrite it with `cmake --build build --target schema`";
}
