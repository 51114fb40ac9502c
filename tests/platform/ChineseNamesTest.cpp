// Chinese folder and file names through every path the program takes with a name: the core's
// preset files (UTF-8 std::string), Qt (QString) and the command line's own folder helper. On
// Windows a conversion through the ANSI code page would lose these names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/presets/PresetFile.h"
#include "core/presets/PresetFolders.h"
#include "core/presets/SafeFile.h"
#include "core/presets/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

class ChineseNamesTest : public testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root = Utf8FromPath(fs::temp_directory_path()) + "/ktv-名字-" + std::to_string(rd());
        ASSERT_TRUE(fs::create_directories(PathFromUtf8(root)));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(PathFromUtf8(root), ec);
    }
    // The names in the folder as the system reports them.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(PathFromUtf8(folder)))
            names.push_back(Utf8FromPath(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;
};

TEST_F(ChineseNamesTest, PresetFilesKeepTheirNamesOnDisk) {
    CPresetFolders folders;
    const std::string folder = root + "/用户 文件夹";
    ASSERT_TRUE(folders.Prepare(folder));
    EXPECT_EQ(Names(folder), (std::vector<std::string>{EFFECT_FILE_FOLDER, PROGRAM_FILE_FOLDER}));
    EXPECT_EQ(folders.BaseDir(), folder);

    const std::vector<std::uint8_t> bytes(PresetFileSize(PresetKind::Program), 0x5A);
    const std::string file = folders.Folder(PresetKind::Program) + "/包房 一号.DataFile";
    std::string reason;
    ASSERT_EQ(WriteFileAtomically(file, bytes, &reason), PresetResult::Ok) << reason;
    EXPECT_EQ(Names(folders.Folder(PresetKind::Program)), std::vector<std::string>{"包房 一号.DataFile"});

    // The same file through Qt, as the editor's file dialogs hand it over.
    QFile viaQt(QString::fromStdString(file));
    ASSERT_TRUE(viaQt.open(QIODevice::ReadOnly));
    EXPECT_EQ(viaQt.readAll().size(), static_cast<qsizetype>(bytes.size()));
    // Windows replaces no file another handle holds open.
    viaQt.close();

    std::vector<std::uint8_t> read;
    ASSERT_EQ(ReadFileBytes(file, bytes.size(), read), PresetResult::Ok);
    EXPECT_EQ(read, bytes);

    // Saved again: replaced in place, with no file left beside it.
    const std::vector<std::uint8_t> second(bytes.size(), 0x33);
    ASSERT_EQ(WriteFileAtomically(file, second, &reason), PresetResult::Ok) << reason;
    ASSERT_EQ(ReadFileBytes(file, bytes.size(), read), PresetResult::Ok);
    EXPECT_EQ(read, second);
    EXPECT_EQ(Names(folders.Folder(PresetKind::Program)), std::vector<std::string>{"包房 一号.DataFile"});
}

// The temporary file beside the target takes a shortened copy of its name; the cut never falls
// inside a character, which on Windows would make a name the system cannot take.
TEST_F(ChineseNamesTest, LongChineseNamesAreSavedWhole) {
    std::string name;
    for (int i = 0; i < 40; ++i) name += "长"; // 120 bytes
    for (const std::string& stem : {name, "a" + name, "ab" + name}) {
        const std::string file = root + "/" + stem + ".EffFile";
        const std::vector<std::uint8_t> bytes(PresetFileSize(PresetKind::Effect), 0x11);
        std::string reason;
        EXPECT_EQ(WriteFileAtomically(file, bytes, &reason), PresetResult::Ok) << reason;
        EXPECT_TRUE(fs::exists(PathFromUtf8(file)));
    }
    EXPECT_EQ(Names(root).size(), 3u);
}

// A read-only file is refused as a plain write would refuse it (Windows: the read-only
// attribute), and stays as it was.
TEST_F(ChineseNamesTest, ReadOnlyFileIsRefusedAndKept) {
    const std::string file = root + "/只读.DataFile";
    const std::vector<std::uint8_t> old(PresetFileSize(PresetKind::Program), 0x01);
    ASSERT_EQ(WriteFileAtomically(file, old), PresetResult::Ok);
    fs::permissions(PathFromUtf8(file), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (QFile(QString::fromStdString(file)).open(QIODevice::ReadWrite))
        GTEST_SKIP() << "this user may write read-only files (root)";
    std::string reason;
    EXPECT_EQ(WriteFileAtomically(file, std::vector<std::uint8_t>(old.size(), 0x02), &reason),
              PresetResult::WriteFailed);
    EXPECT_NE(reason.find(file), std::string::npos) << reason;
    std::vector<std::uint8_t> read;
    ASSERT_EQ(ReadFileBytes(file, old.size(), read), PresetResult::Ok);
    EXPECT_EQ(read, old);
    EXPECT_EQ(Names(root), std::vector<std::string>{"只读.DataFile"});
    fs::permissions(PathFromUtf8(file), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(ChineseNamesTest, UniqueFoldersUnderAChineseName) {
    const std::string parent = root + "/备份";
    ASSERT_TRUE(fs::create_directory(PathFromUtf8(parent)));
    std::string first, second;
    ASSERT_TRUE(MakeUniqueFolder(parent, "场地-", &first));
    ASSERT_TRUE(MakeUniqueFolder(parent, "场地-", &second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(QDir(QString::fromStdString(first)).exists());
    EXPECT_TRUE(QDir(QString::fromStdString(second)).exists());
}

} // namespace
