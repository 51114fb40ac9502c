// The check a preset file passes before it is loaded or sent (its exact size, the values the
// editor cannot produce, channel by channel), and the limits of the JSON reader: nesting depth,
// lists one short, names of their field's length.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/model/DataDefine.h"
#include "core/preset_json/PresetCheck.h"
#include "core/preset_json/PresetJson.h"
#include "core/presets/PresetFile.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::vector<std::uint8_t> Example(const char* name) { return Slurp(fs::path(KTV_SOURCE_DIR) / "examples" / name); }

class PresetCheckTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("preset-check-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return (dir / name).string();
    }
    fs::path dir;
};

// Sizes by hand: each kind's whole size passes, one byte less or more does not; the effect
// library also passes as the ten records an editor loads, and nothing in between.
TEST_F(PresetCheckTest, OnlyAWholeFileOfItsKindPasses) {
    const struct {
        PresetKind kind;
        const char* name;
        std::size_t size;
        PresetResult expected;
    } cases[] = {
        {PresetKind::Program, "p.DataFile", 1071, PresetResult::TooShort},
        {PresetKind::Program, "p.DataFile", 1072, PresetResult::Ok},
        {PresetKind::Program, "p.DataFile", 1073, PresetResult::WrongLength},
        {PresetKind::Program, "p.DataFile", 2071, PresetResult::WrongLength},
        {PresetKind::Program, "p.DataFile", 0, PresetResult::TooShort},
        {PresetKind::AllPrograms, "a.ALLDataFile", 10719, PresetResult::TooShort},
        {PresetKind::AllPrograms, "a.ALLDataFile", 10720, PresetResult::Ok},
        {PresetKind::AllPrograms, "a.ALLDataFile", 10721, PresetResult::WrongLength},
        {PresetKind::Effect, "e.EffFile", 111, PresetResult::TooShort},
        {PresetKind::Effect, "e.EffFile", 112, PresetResult::Ok},
        {PresetKind::Effect, "e.EffFile", 113, PresetResult::WrongLength},
        {PresetKind::AllEffects, "l.ALLEffFile", 1119, PresetResult::TooShort},
        {PresetKind::AllEffects, "l.ALLEffFile", 1120, PresetResult::Ok},
        {PresetKind::AllEffects, "l.ALLEffFile", 1121, PresetResult::WrongLength},
        {PresetKind::AllEffects, "l.ALLEffFile", 2239, PresetResult::WrongLength},
        {PresetKind::AllEffects, "l.ALLEffFile", 2240, PresetResult::Ok},
        {PresetKind::AllEffects, "l.ALLEffFile", 2241, PresetResult::WrongLength},
        {PresetKind::Program, "p.datafile", 1072, PresetResult::WrongName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.size));
        const std::string path = Write(c.name, std::vector<std::uint8_t>(c.size, 0));
        const PresetCheck check = CheckPresetFile(path, c.kind);
        EXPECT_EQ(check.result, c.expected);
        if (c.expected != PresetResult::WrongName) {
            EXPECT_EQ(check.size, c.size);
        }
        EXPECT_EQ(check.bytes.size(), c.expected == PresetResult::Ok ? c.size : 0u);
        fs::remove(path);
    }
    EXPECT_EQ(CheckPresetFile((dir / "gone.DataFile").string(), PresetKind::Program).result, PresetResult::CannotOpen);
#ifndef _WIN32
    // A FIFO is refused by its type, never opened (an open would wait for a writer).
    ASSERT_EQ(::mkfifo((dir / "pipe.DataFile").c_str(), 0600), 0);
    EXPECT_EQ(CheckPresetFile((dir / "pipe.DataFile").string(), PresetKind::Program).result, PresetResult::CannotOpen);
#endif
}

// A shelf is offered by the outputs' type boxes only; anywhere else it is a value the editor
// cannot produce, and so is any band of a pass type. Values are named as the export names their
// raw codes, without "_code".
TEST_F(PresetCheckTest, ForeignValuesKnowWhichChannelsOfferWhichBandTypes) {
    std::vector<std::uint8_t> bytes = Example("demo.DataFile");
    ASSERT_EQ(bytes.size(), 1072u);
    EXPECT_EQ(PresetForeignValues(PresetKind::Program, bytes), std::vector<std::string>{})
        << "the example holds only what the editor produces";
    ProgramRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    auto band = [](std::uint8_t* block, int i) { return block + i * GROUP_SIZE; };
    band(r.music, 0)[BandOff::TYPE] = 1; // low shelf
    band(r.music, 0)[BandOff::SLOPE] = 1;
    band(r.mic, 8)[BandOff::TYPE] = 2; // high shelf
    band(r.effect, 3)[BandOff::TYPE] = 1;
    band(r.out[0], 0)[BandOff::TYPE] = 1; // shelves on outputs are the editor's own
    band(r.out[0], 0)[BandOff::SLOPE] = 1;
    band(r.out[5], 8)[BandOff::TYPE] = 2;
    band(r.out[2], 4)[BandOff::TYPE] = 3; // a high-pass in a band: no type box offers it
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    EXPECT_EQ(PresetForeignValues(PresetKind::Program, {p, sizeof r}),
              (std::vector<std::string>{"/effect/bands/3/type (code 1)", "/mic/bands/8/type (code 2)",
                                        "/music/bands/0/type (code 1)", "/outputs/2/bands/4/type (code 3)"}));
}

// Only what a load sends counts: of stored programs the effect of program 10 alone, of an
// effect library the ten user effects.
TEST_F(PresetCheckTest, ForeignValuesCountOnlyWhatALoadSends) {
    std::vector<std::uint8_t> programs = Example("demo.ALLDataFile");
    ASSERT_EQ(programs.size(), 10720u);
    ASSERT_EQ(PresetForeignValues(PresetKind::AllPrograms, programs), std::vector<std::string>{});
    const std::size_t echo = offsetof(ProgramRecord, effect) + EffectOff::ECHO_LEVEL;
    programs[0 * PROGRAM_RECORD_SIZE + echo] = 250; // program 1's effect: never sent
    programs[9 * PROGRAM_RECORD_SIZE + echo] = 251; // program 10's: sent
    programs[4 * PROGRAM_RECORD_SIZE + offsetof(ProgramRecord, mic) + MicOff::FEEDBACK] = 99;
    EXPECT_EQ(
        PresetForeignValues(PresetKind::AllPrograms, programs),
        (std::vector<std::string>{"/programs/4/mic/feedback (code 99)", "/programs/9/effect/echo_level (code 251)"}));

    std::vector<std::uint8_t> effects = Example("demo.ALLEffFile");
    ASSERT_EQ(effects.size(), 2240u);
    const std::size_t level = 16 + EffectOff::ECHO_LEVEL;
    effects[9 * EFFECT_RECORD_SIZE + level] = 252;  // effect 20: loaded
    effects[10 * EFFECT_RECORD_SIZE + level] = 253; // effect 21: never loaded
    EXPECT_EQ(PresetForeignValues(PresetKind::AllEffects, effects),
              std::vector<std::string>{"/effects/9/effect/echo_level (code 252)"});
    const std::vector<std::uint8_t> ten(effects.begin(), effects.begin() + 1120);
    EXPECT_EQ(PresetForeignValues(PresetKind::AllEffects, ten),
              std::vector<std::string>{"/effects/9/effect/echo_level (code 252)"});
}

// The check reads the codes field by field; the export marks the same values with their raw code.
// Whatever the bytes, both name the same values in the same order.
void RawCodes(const Json& j, const std::string& at, std::vector<std::string>* found) {
    if (j.is_array())
        for (std::size_t i = 0; i < j.size(); ++i) RawCodes(j[i], at + "/" + std::to_string(i), found);
    if (!j.is_object()) return;
    for (const auto& [key, value] : j.items()) {
        const std::size_t stem = key.size() - 5;
        if (key.size() > 5 && key.compare(stem, 5, "_code") == 0)
            found->push_back(at + "/" + key.substr(0, stem) + " (code " + std::to_string(value.get<int>()) + ")");
        else RawCodes(value, at + "/" + key, found);
    }
}

TEST(PresetForeignTest, TheCheckNamesExactlyTheValuesTheExportKeepsAsRawCodes) {
    for (PresetKind kind : {PresetKind::Program, PresetKind::Effect}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::mt19937 random(seed);
            std::vector<std::uint8_t> bytes(PresetFileSize(kind));
            // Mostly small bytes, so that many values lie inside the editor's ranges.
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % (seed % 2 ? 256 : 8));
            std::vector<std::string> marked;
            RawCodes(Json::parse(PresetToJson(kind, bytes)), "", &marked);
            EXPECT_EQ(PresetForeignValues(kind, bytes), marked) << PresetJsonKindName(kind) << " seed " << seed;
        }
    }
}

// The file check hands over the foreign values of the bytes it read.
TEST_F(PresetCheckTest, TheCheckListsForeignValuesOfAWholeFile) {
    std::vector<std::uint8_t> bytes(1072, 0xFF);
    const PresetCheck check = CheckPresetFile(Write("ff.DataFile", bytes), PresetKind::Program);
    ASSERT_EQ(check.result, PresetResult::Ok);
    EXPECT_EQ(check.bytes, bytes);
    ASSERT_GT(check.foreign.size(), 100u);
    EXPECT_EQ(check.foreign.front(), "/effect/bands/0/freq (code 65535)");
}

// Past 64 levels the reader stops at once with the depth and the place named, however deep the
// text goes (memory would otherwise grow with the square of the depth); 64 levels still parse.
TEST(PresetJsonDepthTest, NestingBeyondSixtyFourLevelsIsRefusedWhereItStarts) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const PresetJsonResult r = PresetFromJson(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "nested more than 64 levels deep; a preset is only a few levels deep");
    std::string at;
    for (int i = 0; i < 64; ++i) at += "/0";
    EXPECT_EQ(r.path, at);

    // 64 levels are read (and then refused for what they are); 65 are not.
    const PresetJsonResult sixtyFour = PresetFromJson(std::string(64, '[') + std::string(64, ']'));
    EXPECT_EQ(sixtyFour.message, "expected an object, not an array");
    const PresetJsonResult sixtyFive = PresetFromJson(std::string(65, '[') + std::string(65, ']'));
    EXPECT_EQ(sixtyFive.path, at);
    // Objects count as levels too, and the pointer names their keys.
    std::string objects;
    for (int i = 0; i < 70; ++i) objects += "{\"k\":";
    objects += "1" + std::string(70, '}');
    std::string keys;
    for (int i = 0; i < 64; ++i) keys += "/k";
    EXPECT_EQ(PresetFromJson(objects).path, keys);
}

Json Export(PresetKind kind, const std::vector<std::uint8_t>& bytes) { return Json::parse(PresetToJson(kind, bytes)); }

// Every list of the format one entry short of its minimum, each refused at its own pointer with
// its own count.
TEST(PresetJsonLimitTest, EveryListOneShortOfItsMinimumIsRefused) {
    const Json program = Export(PresetKind::Program, Example("demo.DataFile"));
    const Json programs = Export(PresetKind::AllPrograms, Example("demo.ALLDataFile"));
    const Json effects = Export(PresetKind::AllEffects, Example("demo.ALLEffFile"));
    const struct {
        const Json* doc;
        const char* pointer;
        std::string message;
    } cases[] = {
        {&programs, "/programs", "expected 10 entries, not 9"},
        {&effects, "/effects", "expected 10 to 20 entries, not 9"},
        {&program, "/outputs", "expected 6 entries, not 5"},
        {&program, "/mic/bands", "expected 9 entries, not 8"},
        {&program, "/music/bands", "expected 9 entries, not 8"},
        {&program, "/effect/bands", "expected 8 entries, not 7"},
        {&program, "/outputs/0/bands", "expected 9 entries, not 8"},
        {&program, "/outputs/5/bands", "expected 9 entries, not 8"},
        {&programs, "/programs/3/outputs", "expected 6 entries, not 5"},
        {&effects, "/effects/0/effect/bands", "expected 8 entries, not 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        Json doc = *c.doc;
        // One short of the least the list may hold (the effect library holds 20, of which 10 must be there).
        Json& list = doc.at(Json::json_pointer(c.pointer));
        const std::size_t least = std::string(c.pointer) == "/effects" ? 10 : list.size();
        while (list.size() >= least) list.erase(list.size() - 1);
        const PresetJsonResult r = PresetFromJson(doc.dump());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.path, c.pointer);
        EXPECT_EQ(r.message, c.message);
    }
    // One past the effect library's maximum as well.
    Json more = effects;
    more["effects"].push_back(more["effects"][0]);
    const PresetJsonResult r = PresetFromJson(more.dump());
    EXPECT_EQ(r.message, "expected 10 to 20 entries, not 21");
}

// A name fills its field less the closing NUL: 15 characters for program and effect names, 7 for
// a channel's; one more is refused with the limit named.
TEST(PresetJsonLimitTest, NamesOfTheirFieldsLengthAndOneLonger) {
    const Json program = Export(PresetKind::Program, Example("demo.DataFile"));
    const Json effect = Export(PresetKind::Effect, Example("demo.EffFile"));
    const struct {
        const Json* doc;
        const char* pointer;
        std::size_t most;
        std::size_t at; // the name's first byte in the file
    } cases[] = {
        {&program, "/name", 15, 0},
        {&program, "/effect_name", 15, 16},
        {&program, "/effect/name", 7, 32 + EffectOff::NAME},
        {&program, "/mic/name", 7, 128 + MicOff::NAME},
        {&program, "/music/name", 7, 240 + MicOff::NAME},
        {&program, "/outputs/3/name", 7, 352 + 3 * 120 + OutOff::NAME},
        {&effect, "/name", 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        Json doc = *c.doc;
        const std::string full(c.most, 'N');
        doc.at(Json::json_pointer(c.pointer)) = full;
        const PresetJsonResult fits = PresetFromJson(doc.dump());
        ASSERT_TRUE(fits.ok) << fits.Text();
        EXPECT_EQ(std::string(fits.bytes.begin() + long(c.at), fits.bytes.begin() + long(c.at + c.most)), full);
        EXPECT_EQ(fits.bytes[c.at + c.most], 0);

        doc.at(Json::json_pointer(c.pointer)) = full + "N";
        const PresetJsonResult longer = PresetFromJson(doc.dump());
        EXPECT_FALSE(longer.ok);
        EXPECT_EQ(longer.path, c.pointer);
        EXPECT_EQ(longer.message,
                  "expected at most " + std::to_string(c.most) + " printable ASCII characters, not \"" + full + "N\"");
    }
}

} // namespace
