// The file primitives that keep a backup folder safe: what is refused without being opened,
// what a failed write leaves, and the folder swap.
#include <gtest/gtest.h>

// The cases use the POSIX forms of what they plant (FIFOs, links, /dev/zero, a file size limit).
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/presets/SafeFile.h"

namespace fs = std::filesystem;

namespace {

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("safefile-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const char* name) const { return (dir / name).string(); }
    void Put(const char* name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }

    fs::path dir;
};

// A link is refused only where links are not followed; a FIFO (no writer: a plain open would
// wait for ever), a device and a folder are refused by their type in both modes.
TEST_F(SafeFileTest, ReadRefusesByTypeWithoutBlocking) {
    Put("file", "0123456789");
    fs::create_symlink(P("file"), P("link"));
    fs::create_symlink("/dev/zero", P("zero"));
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0600), 0);
    fs::create_directory(P("folder"));
    const struct {
        const char* name;
        Follow follow;
        FileRead expected;
    } cases[] = {
        {"file", Follow::NoLinks, FileRead::Ok},         {"link", Follow::Links, FileRead::Ok},
        {"link", Follow::NoLinks, FileRead::Link},       {"zero", Follow::Links, FileRead::NotRegular},
        {"zero", Follow::NoLinks, FileRead::Link},       {"fifo", Follow::Links, FileRead::NotRegular},
        {"folder", Follow::Links, FileRead::NotRegular}, {"missing", Follow::Links, FileRead::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.follow == Follow::Links ? " following" : " not following"));
        std::vector<std::uint8_t> bytes;
        std::uintmax_t size = 0;
        std::string reason;
        EXPECT_EQ(ReadFileHead(P(c.name), 4, c.follow, &bytes, &size, &reason), c.expected);
        if (c.expected == FileRead::Ok) {
            EXPECT_EQ(size, 10u); // the size on the disk, beyond the bytes read
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
        } else {
            EXPECT_EQ(reason.rfind(P(c.name) + ": ", 0), 0u) << reason;
        }
    }
}

// A write beyond the file size limit (a full disk) fails, says why and leaves no file; a name
// that exists, also as a link, is never written through.
TEST_F(SafeFileTest, FailedWritesLeaveNothing) {
    ReportFileSizeLimitAsError();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<std::uint8_t> big(10000, 0x5A);
    std::string reason;
    const bool written = WriteNewFileSynced(P("big"), big, &reason);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, P("big") + ": File too large");
    EXPECT_FALSE(fs::exists(P("big")));

    Put("target", "mine");
    fs::create_symlink(P("target"), P("link"));
    for (const char* name : {"target", "link"}) {
        EXPECT_FALSE(WriteNewFileSynced(P(name), big, &reason)) << name;
        EXPECT_EQ(fs::file_size(P("target")), 4u);
    }
    EXPECT_TRUE(WriteNewFileSynced(P("new"), big, &reason)) << reason;
    EXPECT_EQ(fs::file_size(P("new")), big.size());
}

// The new folder takes the old one's place whole; the old one is handed back for removal. A link
// in the target's place is refused and left alone.
TEST_F(SafeFileTest, FolderSwap) {
    fs::create_directory(P("old"));
    Put("old/a", "old");
    fs::create_directory(P("new"));
    Put("new/a", "new");
    std::string old, reason;
    ASSERT_TRUE(SwapInFolder(P("new"), P("old"), &old, &reason)) << reason;
    std::ifstream in(P("old/a"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    ASSERT_FALSE(old.empty());
    EXPECT_TRUE(fs::exists(fs::path(old) / "a"));

    fs::create_directory(P("elsewhere"));
    fs::create_directory_symlink(P("elsewhere"), P("linked"));
    fs::create_directory(P("fresh"));
    EXPECT_FALSE(SwapInFolder(P("fresh"), P("linked"), &old, &reason));
    EXPECT_EQ(reason, P("linked") + ": a symbolic link, which is not followed here");
    EXPECT_TRUE(fs::is_symlink(P("linked")));
    EXPECT_TRUE(fs::exists(P("fresh")));

    // No target yet: a plain rename.
    ASSERT_TRUE(SwapInFolder(P("fresh"), P("first"), &old, &reason)) << reason;
    EXPECT_TRUE(old.empty());
    EXPECT_TRUE(fs::is_directory(P("first")));
}

} // namespace

#endif
