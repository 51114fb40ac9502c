// The file primitives that keep a backup folder safe: what is refused without being opened,
// what a failed write leaves, the replacement of a file and the folder swap. The first cases run
// on every system, with Chinese names; the rest plant what only POSIX has (FIFOs, links,
// /dev/zero, a file size limit).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("safefile-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Names are UTF-8, as everywhere in the program.
    std::string P(const std::string& name) const { return Utf8FromPath(dir / PathFromUtf8(name)); }
    void Put(const std::string& name, const std::string& text) const {
        std::ofstream(PathFromUtf8(P(name)), std::ios::binary) << text;
    }
    std::string Text(const std::string& name) const { return TextAt(PathFromUtf8(P(name))); }
    static std::string TextAt(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

// A file is read up to the limit with its whole size told; a folder and a device are refused by
// their type, a missing name as missing, each reason naming the path.
TEST_F(SafeFileTest, ReadTakesOnlyRegularFiles) {
    Put("预设 一.DataFile", "0123456789");
    fs::create_directory(PathFromUtf8(P("文件夹")));
#ifdef _WIN32
    const std::string device = "\\\\.\\NUL";
#else
    const std::string device = "/dev/null";
#endif
    const struct {
        std::string path;
        FileRead expected;
    } cases[] = {
        {P("预设 一.DataFile"), FileRead::Ok},
        {P("文件夹"), FileRead::NotRegular},
        {device, FileRead::NotRegular},
        {P("没有.DataFile"), FileRead::Missing},
    };
    for (const auto& c : cases) {
        for (const Follow follow : {Follow::Links, Follow::NoLinks}) {
            SCOPED_TRACE(c.path);
            std::vector<std::uint8_t> bytes;
            std::uintmax_t size = 0;
            std::string reason;
            EXPECT_EQ(ReadFileHead(c.path, 4, follow, &bytes, &size, &reason), c.expected);
            if (c.expected == FileRead::Ok) {
                EXPECT_EQ(size, 10u);
                EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123");
            } else {
                EXPECT_EQ(reason.rfind(c.path + ": ", 0), 0u) << reason;
            }
        }
    }
}

// A new file is written whole; a name that exists is never written over.
TEST_F(SafeFileTest, NewFileNeverReplacesOne) {
    const std::vector<std::uint8_t> bytes(3000, 0x5A);
    std::string reason;
    ASSERT_TRUE(WriteNewFileSynced(P("新 文件"), bytes, &reason)) << reason;
    EXPECT_EQ(fs::file_size(PathFromUtf8(P("新 文件"))), bytes.size());
    Put("旧", "mine");
    EXPECT_FALSE(WriteNewFileSynced(P("旧"), bytes, &reason));
    EXPECT_EQ(reason.rfind(P("旧") + ": ", 0), 0u) << reason;
    EXPECT_EQ(Text("旧"), "mine");
}

// A finished file replaces the old one in one step and leaves nothing beside it; a folder in the
// target's place is refused and both stay.
TEST_F(SafeFileTest, RenameReplacesAFileButNoFolder) {
    Put("包房.DataFile", "old");
    Put(".包房.tmp", "new");
    std::string reason;
    ASSERT_TRUE(RenameOverNoLink(P(".包房.tmp"), P("包房.DataFile"), &reason)) << reason;
    EXPECT_EQ(Text("包房.DataFile"), "new");
    EXPECT_FALSE(fs::exists(PathFromUtf8(P(".包房.tmp"))));

    fs::create_directory(PathFromUtf8(P("文件夹")));
    Put("下一个", "next");
    EXPECT_FALSE(RenameOverNoLink(P("下一个"), P("文件夹"), &reason));
    EXPECT_EQ(reason, P("文件夹") + ": a folder, not a file");
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(P("文件夹"))));
    EXPECT_EQ(Text("下一个"), "next");
}

// The new folder takes the old one's place whole and the old one is handed back for removal; with
// no target it is a plain rename. A file in the target's place is refused and kept: handed back,
// the caller would remove it.
TEST_F(SafeFileTest, FolderSwapReplacesOnlyAFolder) {
    fs::create_directories(PathFromUtf8(P("场地/1")));
    Put("场地/1/a", "old");
    fs::create_directories(PathFromUtf8(P("新/1")));
    Put("新/1/a", "new");
    std::string old, reason;
    ASSERT_TRUE(SwapInFolder(P("新/1"), P("场地/1"), &old, &reason)) << reason;
    EXPECT_EQ(Text("场地/1/a"), "new");
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(TextAt(PathFromUtf8(old) / "a"), "old");

    fs::create_directory(PathFromUtf8(P("再")));
    ASSERT_TRUE(SwapInFolder(P("再"), P("场地/2"), &old, &reason)) << reason;
    EXPECT_TRUE(old.empty());
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(P("场地/2"))));

    Put("场地/3", "a file of the user's");
    fs::create_directory(PathFromUtf8(P("又")));
    EXPECT_FALSE(SwapInFolder(P("又"), P("场地/3"), &old, &reason));
    EXPECT_EQ(reason, P("场地/3") + ": not a folder");
    EXPECT_TRUE(old.empty());
    EXPECT_EQ(Text("场地/3"), "a file of the user's");
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(P("又"))));
}

#ifndef _WIN32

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

// A link in the target's place is refused and left alone.
TEST_F(SafeFileTest, FolderSwapRefusesALink) {
    std::string old, reason;
    fs::create_directory(P("elsewhere"));
    fs::create_directory_symlink(P("elsewhere"), P("linked"));
    fs::create_directory(P("fresh"));
    EXPECT_FALSE(SwapInFolder(P("fresh"), P("linked"), &old, &reason));
    EXPECT_EQ(reason, P("linked") + ": a symbolic link, which is not followed here");
    EXPECT_TRUE(fs::is_symlink(P("linked")));
    EXPECT_TRUE(fs::exists(P("fresh")));
}

#endif

} // namespace
