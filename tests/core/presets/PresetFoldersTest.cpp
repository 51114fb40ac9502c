// The folders the preset file dialogs open in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
};

TEST_F(PresetFoldersTest, CreatesBothFoldersAndFormsTheInitialNames) {
    ASSERT_TRUE(PrepareFileFolders(base.string()));
    EXPECT_TRUE(fs::is_directory(base / "MusicFile"));
    EXPECT_TRUE(fs::is_directory(base / "EffFile"));
    EXPECT_EQ(PresetInitialFileName(PresetKind::Program), (base / "MusicFile" / "*.DataFile").string());
    EXPECT_EQ(PresetInitialFileName(PresetKind::AllPrograms), (base / "MusicFile" / "*.ALLDataFile").string());
    EXPECT_EQ(PresetInitialFileName(PresetKind::Effect), (base / "EffFile" / "*.EffFile").string());
    EXPECT_EQ(PresetInitialFileName(PresetKind::AllEffects), (base / "EffFile" / "*.ALLEffFile").string());

    // Existing folders and their files are kept; a later plain call keeps the fixed base even
    // when the working directory changes.
    std::ofstream(base / "MusicFile" / "keep.DataFile") << "x";
    const fs::path before = fs::current_path();
    fs::current_path(base / "EffFile");
    EXPECT_TRUE(PrepareFileFolders());
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(base / "MusicFile" / "keep.DataFile"));
    EXPECT_EQ(PresetBaseDir(), base.string());
    EXPECT_FALSE(fs::exists(base / "EffFile" / "MusicFile"));
}

TEST_F(PresetFoldersTest, ReportsAFolderThatCannotBeCreated) {
    std::ofstream(base / "EffFile") << "a file where the folder belongs";
    EXPECT_FALSE(PrepareFileFolders(base.string()));
    EXPECT_TRUE(fs::is_directory(base / "MusicFile"));
    EXPECT_EQ(PresetFolder(PresetKind::Effect), (base / "EffFile").string());
}

} // namespace
