// The folders the preset file dialogs open in.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/presets/PresetFolders.h"

namespace fs = std::filesystem;

namespace {

class PresetFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() /
               ("ktv_folders_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }
    fs::path base;
    CPresetFolders folders;
};

TEST_F(PresetFoldersTest, CreatesBothFoldersAndFormsTheInitialNames) {
    ASSERT_TRUE(folders.Prepare(base.string()));
    EXPECT_TRUE(fs::is_directory(base / "MusicFile"));
    EXPECT_TRUE(fs::is_directory(base / "EffFile"));
    EXPECT_EQ(folders.InitialFileName(PresetKind::Program), (base / "MusicFile" / "*.DataFile").string());
    EXPECT_EQ(folders.InitialFileName(PresetKind::AllPrograms), (base / "MusicFile" / "*.ALLDataFile").string());
    EXPECT_EQ(folders.InitialFileName(PresetKind::Effect), (base / "EffFile" / "*.EffFile").string());
    EXPECT_EQ(folders.InitialFileName(PresetKind::AllEffects), (base / "EffFile" / "*.ALLEffFile").string());

    // Existing folders and their files are kept by a second preparation; the base stays where it
    // was fixed when the working directory changes, and nothing is created in the latter.
    std::ofstream(base / "MusicFile" / "keep.DataFile") << "x";
    EXPECT_TRUE(folders.Prepare(base.string()));
    const fs::path before = fs::current_path();
    fs::current_path(base / "EffFile");
    const std::string folder = folders.Folder(PresetKind::Program);
    fs::current_path(before);
    EXPECT_EQ(folder, (base / "MusicFile").string());
    EXPECT_TRUE(fs::exists(base / "MusicFile" / "keep.DataFile"));
    EXPECT_EQ(folders.BaseDir(), base.string());
    EXPECT_FALSE(fs::exists(base / "EffFile" / "MusicFile"));
}

TEST_F(PresetFoldersTest, EachHolderKeepsItsOwnBase) {
    // Two editors in one process: preparing one base moves nothing of the other.
    CPresetFolders other;
    ASSERT_TRUE(folders.Prepare((base / "a").string()));
    ASSERT_TRUE(other.Prepare((base / "b").string()));
    EXPECT_EQ(folders.Folder(PresetKind::Program), (base / "a" / "MusicFile").string());
    EXPECT_EQ(other.Folder(PresetKind::Effect), (base / "b" / "EffFile").string());
    // One never prepared forms its names under the working directory.
    EXPECT_EQ(CPresetFolders().BaseDir(), fs::current_path().string());
}

TEST_F(PresetFoldersTest, ReportsAFolderThatCannotBeCreated) {
    // Whatever stands where the effect folder belongs, the program folder is still made.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a file", [](const fs::path& p) { std::ofstream(p) << "a file where the folder belongs"; }},
#ifndef _WIN32
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "nowhere", p); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = base / c.what;
        fs::create_directories(root);
        c.make(root / "EffFile");
        EXPECT_FALSE(folders.Prepare(root.string()));
        EXPECT_TRUE(fs::is_directory(root / "MusicFile"));
        EXPECT_FALSE(fs::is_directory(root / "EffFile"));
        EXPECT_FALSE(fs::exists(root / "nowhere"));
        EXPECT_EQ(folders.Folder(PresetKind::Effect), (root / "EffFile").string());
    }
}

#ifndef _WIN32
TEST_F(PresetFoldersTest, CreatedFoldersTakeThePermissionsTheUmaskLeaves) {
    // The base is two levels deep, as a documents folder that has no "KTV Editor" yet.
    struct Case {
        mode_t umask;
        fs::perms expected;
    };
    const Case cases[] = {{022, fs::perms(0755)}, {077, fs::perms(0700)}, {002, fs::perms(0775)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.umask);
        const fs::path documents = base / ("documents" + std::to_string(c.umask));
        const mode_t old = ::umask(c.umask);
        const bool prepared = folders.Prepare((documents / "KTV Editor").string());
        ::umask(old);
        ASSERT_TRUE(prepared);
        for (const fs::path& folder : {documents, documents / "KTV Editor", documents / "KTV Editor" / "MusicFile",
                                       documents / "KTV Editor" / "EffFile"})
            EXPECT_EQ(fs::status(folder).permissions(), c.expected) << folder;
    }
    // A file saved into a folder is as readable as the umask lets a new file be; one saved over
    // keeps the bits its owner gave it.
    const fs::path music = base / ("documents" + std::to_string(022)) / "KTV Editor" / "MusicFile";
    ParameterImage image{};
    for (const Case& c : {Case{022, fs::perms(0644)}, Case{077, fs::perms(0600)}, Case{002, fs::perms(0664)}}) {
        SCOPED_TRACE(c.umask);
        const fs::path file = music / ("new" + std::to_string(c.umask) + ".DataFile");
        const mode_t old = ::umask(c.umask);
        const PresetResult saved = SavePresetFromImage(image, file.string(), PresetKind::Program);
        ::umask(old);
        ASSERT_EQ(saved, PresetResult::Ok);
        EXPECT_EQ(fs::status(file).permissions(), c.expected);
    }
    const fs::path replaced = music / ("new" + std::to_string(022) + ".DataFile");
    fs::permissions(replaced, fs::perms(0640));
    ASSERT_EQ(SavePresetFromImage(image, replaced.string(), PresetKind::Program), PresetResult::Ok);
    EXPECT_EQ(fs::status(replaced).permissions(), fs::perms(0640));

    // A folder that exists keeps the permissions its owner gave it.
    const fs::path kept = base / "kept";
    fs::create_directories(kept / "MusicFile");
    fs::permissions(kept / "MusicFile", fs::perms(0700));
    ASSERT_TRUE(folders.Prepare(kept.string()));
    EXPECT_EQ(fs::status(kept / "MusicFile").permissions(), fs::perms(0700));
}
#endif

} // namespace
