// A program's values by path: the names a control client uses, read and written as the JSON form
// writes them, checked as the JSON import checks them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/preset_json/PresetJson.h"
#include "core/preset_json/ProgramValues.h"
#include "support/FileBytes.h"

namespace {

using Json = nlohmann::ordered_json;

ProgramRecord DemoProgram() {
    ProgramRecord r;
    const auto bytes = Slurp(std::filesystem::path(KTV_SOURCE_DIR) / "examples/demo.DataFile");
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

std::string Read(const ProgramRecord& r, const std::string& path) {
    std::string json, error;
    EXPECT_TRUE(ReadProgramValue(r, path, &json, &error)) << path << ": " << error;
    return json;
}

bool Same(const ProgramRecord& a, const ProgramRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The paths are the JSON form's: each one reads exactly what the export writes there, and setting
// a value to what it reads changes no byte.
TEST(ProgramValuesTest, EveryPathReadsAndWritesBackWhatTheJsonFormHolds) {
    const ProgramRecord demo = DemoProgram();
    const Json doc =
        Json::parse(PresetToJson(PresetKind::Program, {reinterpret_cast<const std::uint8_t*>(&demo), sizeof demo}));
    const std::vector<std::string>& paths = ProgramValuePaths();
    ASSERT_GT(paths.size(), 500u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string json = Read(demo, path);
        EXPECT_EQ(json, doc.at(Json::json_pointer("/" + path)).dump());
        ProgramRecord copy = demo;
        std::string error;
        EXPECT_TRUE(ChangeProgramValue(copy, path, ValueChange::Set, json, &error)) << error;
        EXPECT_TRUE(Same(copy, demo));
    }
}

TEST(ProgramValuesTest, ChangesAreCheckedAndTheRecordIsLeftAloneWhenRefused) {
    struct Case {
        const char* path;
        ValueChange change;
        const char* value;
        const char* reads; // after the change; nullptr: refused
        const char* error = "";
    };
    const Case cases[] = {
        {"mic/volume_db", ValueChange::Set, "-10", "-10"},
        {"mic/volume_db", ValueChange::Step, "-3", "-8"},
        {"mic/volume_db", ValueChange::Step, "+100", "10"}, // stops at the top of the range
        {"mic/volume_db", ValueChange::Set, "12", nullptr, "expected a number from"},
        {"mic/volume_db", ValueChange::Set, "-5.5", nullptr, "expected"},
        {"mic/volume_db", ValueChange::Toggle, "", nullptr, "only a switch can be toggled"},
        {"outputs/3/on", ValueChange::Toggle, "", "false"},
        {"outputs/3/on", ValueChange::Set, "yes", nullptr, "expected true or false"},
        {"outputs/5/bands/2/gain_db", ValueChange::Set, "3.5", "3.5"},
        {"outputs/5/bands/2/type", ValueChange::Set, "high_shelf", "\"high_shelf\""},
        {"mic/bands/0/type", ValueChange::Set, "low_shelf", nullptr, "expected \"peaking\""},
        {"mic/bands/0/type", ValueChange::Step, "1", nullptr, "only a number can be stepped"},
        {"mic/high_pass/freq_hz", ValueChange::Set, "\"off\"", nullptr, "expected"},
        {"effect/echo_level_pct", ValueChange::Step, "5", "60"},
        {"name", ValueChange::Set, "Room 8", "\"Room 8\""},
        {"name", ValueChange::Set, "a name far too long", nullptr, "at most 15"},
        {"name", ValueChange::Step, "1", nullptr, "a name can only be set"},
        {"outputs/6/gain_db", ValueChange::Set, "0", nullptr, "no value is called"},
        {"mic/bands/x/gain_db", ValueChange::Set, "0", nullptr, "no value is called"},
        {"mic/volume_db/x", ValueChange::Set, "0", nullptr, "no value is called"},
        {"mic/bands", ValueChange::Set, "0", nullptr, "no value is called"},
        {"music/feedback_level", ValueChange::Set, "\"off\"", nullptr, "no value is called"}, // the mic's only
        {"", ValueChange::Set, "0", nullptr, "no value is called"},
    };
    const ProgramRecord demo = DemoProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.value);
        ProgramRecord r = demo;
        std::string error;
        const bool ok = ChangeProgramValue(r, c.path, c.change, c.value, &error);
        EXPECT_EQ(ok, c.reads != nullptr) << error;
        if (c.reads) {
            EXPECT_EQ(Read(r, c.path), c.reads);
            EXPECT_EQ(ChangedProgramValues(demo, r).size(), Read(demo, c.path) == c.reads ? 0u : 1u);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_TRUE(Same(r, demo));
        }
    }
}

} // namespace
