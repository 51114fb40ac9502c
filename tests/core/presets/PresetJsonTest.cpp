// The JSON form of the preset files: lossless both ways, readable values, and one clear message
// for every kind of bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "model/DataDefine.h"
#include "presets/PresetFile.h"
#include "presets/PresetJson.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::vector<std::uint8_t> Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    InitImage();
    for (PresetKind kind : ALL_PRESET_KINDS) {
        const auto image = PresetImageBytes(kind);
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
    EXPECT_EQ(b["type"], "low_shelf");
    EXPECT_EQ(b.size(), 5u) << b.dump();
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
        {"delay off the grid", [](Json& j) { j["outputs"][3]["delay_ms"] = 12.5; }, "/outputs/3/delay_ms", "10 to 30"},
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
