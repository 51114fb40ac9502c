#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/Language.h"
#include "core/presets/PresetFile.h"
#include "core/venue/Sha256.h"
#include "core/venue/VenueBackup.h"
#include "core/venue/VenueFile.h"

namespace fs = std::filesystem;

namespace {

class VenueFileTest : public testing::Test {
protected:
    void SetUp() override {
        g_bChinese = 0; // the messages checked are the English ones
        dir = fs::temp_directory_path() /
              ("venue-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "refs");
        Write(dir / "refs/hall.DataFile", PresetFileSize(PresetKind::Program));
        Write(dir / "refs/all.ALLDataFile", PresetFileSize(PresetKind::AllPrograms));
        Write(dir / "refs/fx.ALLEffFile", ALL_EFFECTS_LOAD_SIZE);
        Write(dir / "refs/short.DataFile", 100);
        Write(dir / "refs/one.EffFile", PresetFileSize(PresetKind::Effect));
        Write(dir.parent_path() / "outside.DataFile", PresetFileSize(PresetKind::Program));
        // Not every system lets a test make a symbolic link (Windows without the right).
        std::error_code ec;
        fs::create_symlink(dir.parent_path() / "outside.DataFile", dir / "refs/link.DataFile", ec);
        links = !ec;
    }
    void TearDown() override { fs::remove_all(dir); }
    static void Write(const fs::path& p, std::size_t size) {
        std::ofstream(p, std::ios::binary) << std::string(size, '\0');
    }

    bool Parse(const std::string& rooms, Venue* venue, std::string* error) {
        const std::string text = R"({"format": "ktv-venue", "version": 1, "name": "Hall", "rooms": [)" + rooms + "]}";
        return ParseVenue(text, dir.string(), venue, error);
    }
    fs::path dir;
    bool links = false;
};

TEST_F(VenueFileTest, ReadsRoomsAndResolvesReferencesInsideTheFolder) {
    Venue v;
    std::string error;
    ASSERT_TRUE(Parse(R"({"name": "包厢 1", "area": "2F", "port": "tcp://Host:4001", "id": 3,
                         "reference": {"file": "refs/hall.DataFile"}, "notes": "by the stairs\nleft"},
                        {"name": "Room 2", "port": "tcp://host:4001", "id": 4, "frame_port": 7301,
                         "reference": {"room": "包厢 1"}},
                        {"name": "Room 3", "port": "/dev/ttyUSB0", "id": 3, "reference": {"file": "refs/all.ALLDataFile"}},
                        {"name": "Room 4", "port": "sim", "id": 1, "reference": {"file": "refs/fx.ALLEffFile"}})",
                      &v, &error))
        << error;
    ASSERT_EQ(v.rooms.size(), 4u);
    EXPECT_EQ(v.rooms[0].reference.kind, ReferenceKind::Program);
    EXPECT_EQ(fs::path(v.rooms[0].reference.path), dir / "refs/hall.DataFile");
    EXPECT_EQ(v.rooms[1].reference.kind, ReferenceKind::Room);
    EXPECT_EQ(v.rooms[2].reference.kind, ReferenceKind::AllPrograms);
    EXPECT_EQ(v.rooms[3].reference.kind, ReferenceKind::AllEffects);
    // One server, whatever the scheme and the host's case: one bus.
    EXPECT_EQ(LineKeyOf(v.rooms[0].port), LineKeyOf(v.rooms[1].port));
    EXPECT_NE(LineKeyOf(v.rooms[0].port), LineKeyOf(v.rooms[2].port));
    EXPECT_EQ(fs::path(v.backupDir), dir / "backups");

    // What init writes reads back the same.
    Venue again;
    v.path = (dir / "v.json").string();
    ASSERT_TRUE(ParseVenue(VenueText(v), dir.string(), &again, &error)) << error;
    ASSERT_EQ(again.rooms.size(), 4u);
    EXPECT_EQ(again.rooms[0].name, "包厢 1");
    EXPECT_EQ(again.rooms[0].notes, "by the stairs\nleft");
    EXPECT_EQ(again.rooms[1].reference.room, "包厢 1");
    EXPECT_EQ(again.rooms[1].framePort, 7301);
    EXPECT_EQ(again.rooms[0].framePort, 0);
}

TEST_F(VenueFileTest, RefusesBadFilesWithOneMessageNamingThePlace) {
    const std::string ok = R"({"name": "A", "port": "sim", "id": 1})";
    const struct {
        std::string rooms, message;
    } cases[] = {
        {ok + "," + R"({"name": "A", "port": "sim", "id": 2})", "/rooms/1/name: a second room of this name: A"},
        {ok + "," + R"({"name": "B", "port": "sim", "id": 1})", "/rooms/1/id: another room has the same port and ID"},
        {R"({"name": "A", "port": "tcp://h:1", "id": 1}, {"name": "B", "port": "TCP://H:1/", "id": 1})",
         "/rooms/1/id: another room has the same port and ID"},
        {R"({"name": "A", "port": "tcp://h:1", "id": 1}, {"name": "B", "port": "rfc2217://h:1", "id": 2})",
         "/rooms/1/port: rooms on one server must reach it the same way: rfc2217://h:1"},
        {R"({"name": "A\u0007", "port": "sim", "id": 1})", "/rooms/0/name: holds control characters: A\\x07"},
        {R"({"name": "A", "port": "sim\nx", "id": 1})", "/rooms/0/port: holds control characters"},
        {R"({"name": "A", "port": "sim", "id": 0})", "/rooms/0/id: expected a device ID 1..250, found the number 0"},
        {R"({"name": "A", "port": "sim", "id": 251})", "/rooms/0/id: expected a device ID 1..250"},
        {R"({"name": "A", "port": "sim", "id": "3"})", "/rooms/0/id: expected a device ID 1..250, found the string 3"},
        {R"({"name": "A", "port": "sim", "id": 1, "colour": "red"})", "/rooms/0/colour: unknown field"},
        {R"({"name": "A", "port": "sim", "id": 1, "frame_port": 0})",
         "/rooms/0/frame_port: expected a TCP port 1..65535"},
        {R"({"name": "A", "port": "sim", "id": 1, "frame_port": "7301"})", "/rooms/0/frame_port: expected a TCP port"},
        {R"({"name": "A", "port": "sim", "id": 1, "frame_port": 7301}, {"name": "B", "port": "sim", "id": 2, "frame_port": 7301})",
         "/rooms/1/frame_port: another room has this frame port"},
        {R"({"name": "A", "port": "sim", "id": 1, "id": 2})", "/id: appears twice"},
        {R"({"name": "", "port": "sim", "id": 1})", "/rooms/0/name: must not be empty"},
        {R"({"port": "sim", "id": 1})", "/rooms/0/name: missing"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "refs/none.DataFile"}})",
         "/rooms/0/reference/file: the reference file does not exist: refs/none.DataFile"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "../outside.DataFile"}})",
         "/rooms/0/reference/file: must not leave the venue file's folder"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "/etc/passwd.DataFile"}})",
         "/rooms/0/reference/file: must be a path relative to the venue file's folder"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "refs/link.DataFile"}})",
         "lies outside the venue's folder (through a symbolic link)"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "refs/short.DataFile"}})",
         "/rooms/0/reference/file: refs/short.DataFile has the wrong size: 100 bytes, expected 1072"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "refs/one.EffFile"}})",
         "a reference file must be a .DataFile, .ALLDataFile or .ALLEffFile"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"file": "refs"}})",
         "a reference file must be a .DataFile"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"room": "Z"}})",
         "/rooms/0/reference/room: no room of this name: Z"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"room": "A"}})", "a room cannot be its own reference"},
        {R"({"name": "A", "port": "sim", "id": 1, "reference": {"room": "A", "file": "x.DataFile"}})",
         "/rooms/0/reference: expected {\"file\""},
        {"", "/rooms: expected 1 to 1000 rooms"},
    };
    for (const auto& c : cases) {
        if (!links && c.rooms.find("link.DataFile") != std::string::npos) continue;
        Venue v;
        v.name = "untouched";
        std::string error;
        EXPECT_FALSE(Parse(c.rooms, &v, &error)) << c.rooms;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.rooms << "\n  gave: " << error;
        EXPECT_EQ(v.name, "untouched");
    }
    // The document as a whole.
    const struct {
        std::string text, message;
    } docs[] = {
        {R"({"format": "other", "version": 1, "name": "x", "rooms": []})", "/format: expected \"ktv-venue\""},
        {R"({"format": "ktv-venue", "version": 2, "name": "x", "rooms": []})", "/version: expected 1"},
        {R"({"format": "ktv-venue", "version": 1, "name": "x", "rooms": [{"name": "A", "port": "sim", "id": 1}]} x)",
         "not valid JSON"},
        {R"({"format": "ktv-venue", "version": 1, "name": "x", "backup_dir": "../b", "rooms": [{"name": "A", "port": "sim", "id": 1}]})",
         "/backup_dir: must not leave the venue file's folder"},
        {"{\"format\": \"ktv-venue\", \"version\": 1, \"name\": \"x\", \"rooms\": [{\"name\": \"A\xff\", \"port\": "
         "\"sim\", \"id\": 1}]}",
         "not valid JSON"},
    };
    for (const auto& d : docs) {
        Venue v;
        std::string error;
        EXPECT_FALSE(ParseVenue(d.text, dir.string(), &v, &error)) << d.text;
        EXPECT_NE(error.find(d.message), std::string::npos) << d.text << "\n  gave: " << error;
    }
}

TEST_F(VenueFileTest, LoadNamesTheFileAndPlacesStateAndLogBesideIt) {
    Venue v;
    std::string error;
    EXPECT_FALSE(LoadVenue((dir / "none.json").string(), &v, &error));
    EXPECT_NE(error.find("none.json"), std::string::npos) << error;
    EXPECT_FALSE(LoadVenue(dir.string(), &v, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_EQ(fs::path(VenueStatePath((dir / "hall.json").string())), dir / "hall.state.json");
    EXPECT_EQ(fs::path(VenueLogPath((dir / "hall.json").string())), dir / "hall.log.jsonl");
}

TEST(Sha256Test, KnownDigests) {
    const std::string abc = "abc";
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"; // two blocks
    EXPECT_EQ(Sha256Hex({reinterpret_cast<const std::uint8_t*>(two.data()), two.size()}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

} // namespace

// A line's backup folder is named after its port; a name Windows takes for a device cannot be a
// folder there, so it never is one anywhere.
TEST(VenueBackupFolderTest, LineFoldersAreNamesEverySystemCanMake) {
    Venue venue;
    venue.backupDir = "backups";
    const struct {
        const char* port;
        const char* folder;
    } cases[] = {
        {"sim", "sim"},
        {"COM5", "_COM5"},
        {"com1", "_com1"},
        {"LPT9", "_LPT9"},
        {"NUL", "_NUL"},
        {"COM10", "COM10"},
        {"/dev/ttyUSB0", "_dev_ttyUSB0"},
        {"CONSOLE", "CONSOLE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::path(BackupLineFolder(venue, c.port, BackupPurpose::Backup)).filename().string(),
                  c.folder)
            << c.port;
}
