// What every place that writes a file does when something other than a regular file stands at
// its target (a folder, a symbolic link, a FIFO), and the permissions of what it creates.
// POSIX only: FIFOs, links and the umask.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "core/presets/PresetFile.h"
#include "core/presets/SafeFile.h"

namespace fs = std::filesystem;

namespace {

class WriteRefusalTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("write-refusal-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        savedMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(savedMask);
        fs::remove_all(dir);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }
    void Put(const std::string& name, const std::string& text) const { std::ofstream(P(name)) << text; }
    std::string Text(const std::string& name) const {
        std::ifstream in(P(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // What stands at `name`, for checking it was left alone.
    std::string Kind(const std::string& name) const {
        const fs::file_status s = fs::symlink_status(P(name));
        return fs::is_symlink(s) ? "link" : fs::is_directory(s) ? "folder" : fs::is_fifo(s) ? "fifo" : "file";
    }

    fs::path dir;
    mode_t savedMask = 022;
};

constexpr const char* kFolder = "a folder, not a file";
constexpr const char* kLink = "a symbolic link, which is not followed here";
constexpr const char* kFifo = "not a regular file (a FIFO, device or socket), not written";

// Each writer against each thing in its way: refused with the reason naming the target, and
// the thing left as it was. A preset save follows a link to the file it names, as a plain
// write would, so there only the link's destination changes.
TEST_F(WriteRefusalTest, EveryWriterRefusesAFolderALinkAndAFifoAtItsTarget) {
    const std::vector<std::uint8_t> bytes(1072, 0x42);
    struct Writer {
        const char* what;
        std::function<bool(const std::string& target, std::string* reason)> write;
    };
    const Writer writers[] = {
        {"preset save",
         [&](const std::string& target, std::string* reason) {
             return WritePresetFile(target, PresetKind::Program, bytes, reason) == PresetResult::Ok;
         }},
        {"new file",
         [&](const std::string& target, std::string* reason) { return WriteNewFileSynced(target, bytes, reason); }},
        {"rename over",
         [&](const std::string& target, std::string* reason) {
             Put("from", "new");
             return RenameOverNoLink(P("from"), target, reason);
         }},
        {"folder swap",
         [&](const std::string& target, std::string* reason) {
             fs::create_directory(P("fresh"));
             std::string old;
             return SwapInFolder(P("fresh"), target, &old, reason);
         }},
    };
    struct Case {
        const char* writer;
        const char* thing;
        std::string reason; // empty: the write goes through
    };
    const Case cases[] = {
        {"preset save", "folder", kFolder},
        {"preset save", "link", ""},
        {"preset save", "fifo", kFifo},
        {"new file", "folder", "File exists"},
        {"new file", "link", "File exists"},
        {"new file", "fifo", "File exists"},
        {"rename over", "folder", kFolder},
        {"rename over", "link", kLink},
        {"rename over", "fifo", "not a regular file (a FIFO, device or socket), not opened"},
        {"folder swap", "folder", ""},
        {"folder swap", "link", kLink},
        {"folder swap", "fifo", "not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " over a " + c.thing);
        fs::remove_all(dir);
        fs::create_directories(dir);
        Put("real", "old");
        const std::string target = P("target.DataFile");
        if (std::string(c.thing) == "folder") fs::create_directory(target);
        if (std::string(c.thing) == "link") fs::create_symlink(P("real"), target);
        if (std::string(c.thing) == "fifo") {
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        }
        const Writer* writer = nullptr;
        for (const Writer& w : writers)
            if (std::string(w.what) == c.writer) writer = &w;
        ASSERT_NE(writer, nullptr);

        std::string reason;
        const bool written = writer->write(target, &reason);
        if (c.reason.empty()) {
            EXPECT_TRUE(written) << reason;
            continue;
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(reason, target + ": " + c.reason);
        EXPECT_EQ(Kind("target.DataFile"), c.thing);
        EXPECT_EQ(Text("real"), "old");
    }
}

// A preset save through a link writes the link's destination and keeps the link.
TEST_F(WriteRefusalTest, APresetSaveThroughALinkWritesItsDestination) {
    Put("real", "old");
    fs::create_symlink(P("real"), P("link.DataFile"));
    ASSERT_EQ(WritePresetFile(P("link.DataFile"), PresetKind::Program, std::vector<std::uint8_t>(1072, 0x42)),
              PresetResult::Ok);
    EXPECT_EQ(Kind("link.DataFile"), "link");
    EXPECT_EQ(Text("real"), std::string(1072, 0x42));
}

// New files get what the user's umask leaves of rw-rw-rw-; folders of the core's own (scratch
// and work folders) are the owner's alone whatever the umask.
TEST_F(WriteRefusalTest, CreatedFilesFollowTheUmaskAndOwnFoldersAreTheOwners) {
    const std::vector<std::uint8_t> bytes(112, 1);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        const fs::perms file = fs::perms(0666 & ~mask);
        const std::string n = std::to_string(mask);
        ASSERT_EQ(WritePresetFile(P("saved" + n + ".EffFile"), PresetKind::Effect, bytes), PresetResult::Ok);
        EXPECT_EQ(fs::status(P("saved" + n + ".EffFile")).permissions(), file);
        ASSERT_TRUE(WriteNewFileSynced(P("new" + n), bytes));
        EXPECT_EQ(fs::status(P("new" + n)).permissions(), file);
        std::string made;
        ASSERT_TRUE(MakeUniqueFolder(dir.string(), "work-", &made));
        EXPECT_EQ(fs::status(made).permissions(), fs::perms(0700));
    }
    ::umask(022);
    CScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    EXPECT_EQ(fs::status(fs::path(scratch.File("x")).parent_path()).permissions(), fs::perms(0700));
}

} // namespace
#endif
