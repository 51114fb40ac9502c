// The JSON form of the preset files: lossless both ways, readable values, and one clear message
// for every kind of bad input.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
