#include <gtest/gtest.h>

// Permissions, owners, links and size limits are tested where the system has them (Windows:
// tests/platform).
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

#include "core/model/DataDefine.h"
#include "core/model/Language.h"
#include "core/presets/PresetFile.h"
#include "core/presets/PresetMessages.h"
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

void Spit(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

#ifndef _WIN32
// Runs `body` in a child process, as the unprivileged user `uid` when this process is root (then
// the permission bits bind it as they bind any user); true when it returned true.
bool InChildAs(uid_t uid, const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr uid_t NOBODY = 65534;
#endif

std::vector<std::uint8_t> ImageSnapshot(const ParameterImage& image) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&image);
    return {p, p + sizeof image};
}

class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.Init();
        g_bChinese = 1;
        std::random_device rd;
        dir = fs::temp_directory_path() / ("ktv-presets-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Fills the image bytes of a kind with a pattern that differs per position, with volumes
    // under their maxima so that loading a program file keeps every byte.
    void FillPattern(PresetKind kind, int seed) {
        auto bytes = PresetImageBytes(image, kind);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFF);
        if (kind == PresetKind::Program) {
            Wr16(image.Live().mic + MicOff::VOLUME, 60);
            Wr16(image.Live().music + MicOff::VOLUME, 70);
        }
        if (kind == PresetKind::Program || kind == PresetKind::Effect)
            image.Live().effect[EffectOff::EFFECT_VOLUME] = 40;
    }

    ParameterImage image{};
    fs::path dir;
};

TEST_F(PresetFileTest, EachKindRoundTripsThroughItsFile) {
    for (PresetKind kind : ALL_PRESET_KINDS) {
        SCOPED_TRACE(PresetKindName(kind));
        image.Init();
        FillPattern(kind, 3);
        const auto saved =
            std::vector<std::uint8_t>(PresetImageBytes(image, kind).begin(), PresetImageBytes(image, kind).end());
        const std::string path = FixPresetExtension((dir / "rock").string(), kind);
        ASSERT_EQ(SavePresetFromImage(image, path, kind), PresetResult::Ok);
        EXPECT_EQ(fs::path(path).filename().string(), std::string("rock") + PresetExtension(kind));
        EXPECT_EQ(Slurp(path), saved);

        image.Init();
        const auto before = ImageSnapshot(image);
        ASSERT_EQ(LoadPresetIntoImage(image, path, kind), PresetResult::Ok);
        auto now = PresetImageBytes(image, kind);
        const std::size_t loaded = PresetLoadSize(kind);
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + loaded, saved.begin()));
        // Nothing outside the loaded range moved (effects 21..30 stay as they were).
        const auto offset = static_cast<std::size_t>(now.data() - reinterpret_cast<std::uint8_t*>(&image));
        const auto after = ImageSnapshot(image);
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + offset, before.begin()));
        EXPECT_TRUE(std::equal(after.begin() + offset + loaded, after.end(), before.begin() + offset + loaded));
    }
}

TEST_F(PresetFileTest, FilesHoldTheDocumentedRecords) {
    FillPattern(PresetKind::Program, 1);
    const std::string effect = (dir / "e.EffFile").string();
    ASSERT_EQ(SavePresetFromImage(image, effect, PresetKind::Effect), PresetResult::Ok);
    const auto bytes = Slurp(effect);
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), image.Live().effectName, 16));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 16, image.Live().effect, EFFECT_BLOCK_SIZE));

    image.programs[9].name[0] = 'Z';
    image.library[19].name[0] = 'Q';
    const std::string all = (dir / "a.ALLDataFile").string();
    const std::string allFx = (dir / "a.ALLEffFile").string();
    ASSERT_EQ(SavePresetFromImage(image, all, PresetKind::AllPrograms), PresetResult::Ok);
    ASSERT_EQ(SavePresetFromImage(image, allFx, PresetKind::AllEffects), PresetResult::Ok);
    const auto allBytes = Slurp(all);
    const auto fxBytes = Slurp(allFx);
    ASSERT_EQ(allBytes.size(), 10720u);
    ASSERT_EQ(fxBytes.size(), 2240u);
    EXPECT_EQ(allBytes[9 * 1072], 'Z');
    EXPECT_EQ(fxBytes[19 * 112], 'Q');
}

TEST_F(PresetFileTest, ExtensionRules) {
    struct Case {
        const char* path;
        PresetKind kind;
        bool loadAccepts;
        const char* savedAs;
    };
    const Case cases[] = {
        {"/p/rock", PresetKind::Program, false, "/p/rock.DataFile"},
        {"/p/rock.DataFile", PresetKind::Program, true, "/p/rock.DataFile"},
        {"/p/rock.datafile", PresetKind::Program, false, "/p/rock.datafile.DataFile"},
        {"/p/rock.ALLDataFile", PresetKind::Program, false, "/p/rock.ALLDataFile.DataFile"},
        {"/p.DataFile/rock", PresetKind::Program, false, "/p.DataFile/rock.DataFile"},
        {"C:\\p.DataFile\\rock", PresetKind::Program, false, "C:\\p.DataFile\\rock.DataFile"},
        {"/p.ALLDataFile/rock", PresetKind::AllPrograms, true, "/p.ALLDataFile/rock.ALLDataFile"},
        {"/p/rock.ALLDataFile.old", PresetKind::AllPrograms, true, "/p/rock.ALLDataFile.old"},
        {"/p.EffFile/hall", PresetKind::Effect, true, "/p.EffFile/hall.EffFile"},
        {"/p/hall.ALLEffFile", PresetKind::Effect, false, "/p/hall.ALLEffFile.EffFile"},
        {"/p/x.ALLEffFile.bak", PresetKind::AllEffects, true, "/p/x.ALLEffFile.bak"},
        {"/p/x.alleffile", PresetKind::AllEffects, false, "/p/x.alleffile.ALLEffFile"},
        {"/p.ALLEffFile/x", PresetKind::AllEffects, false, "/p.ALLEffFile/x.ALLEffFile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(HasPresetExtension(c.path, c.kind), c.loadAccepts);
        EXPECT_EQ(FixPresetExtension(c.path, c.kind), c.savedAs);
        // Whatever a save produces, the load of the same kind accepts.
        EXPECT_TRUE(HasPresetExtension(FixPresetExtension(c.path, c.kind), c.kind));
    }

    PresetKind kind{};
    EXPECT_FALSE(PresetKindFromName("/p.DataFile/notes.txt", &kind));
    const std::pair<const char*, PresetKind> named[] = {
        {"a.DataFile", PresetKind::Program},        {"a.ALLDataFile", PresetKind::AllPrograms},
        {"a.EffFile", PresetKind::Effect},          {"a.ALLEffFile.bak", PresetKind::AllEffects},
        {"a.DataFile.EffFile", PresetKind::Effect},
    };
    for (const auto& [name, expected] : named) {
        ASSERT_TRUE(PresetKindFromName(name, &kind)) << name;
        EXPECT_EQ(kind, expected) << name;
    }
}

TEST_F(PresetFileTest, ShortFileIsRefusedWholeAndMemoryIsUnchanged) {
    for (PresetKind kind : ALL_PRESET_KINDS) {
        SCOPED_TRACE(PresetKindName(kind));
        const fs::path path = dir / (std::string("short") + PresetExtension(kind));
        Spit(path, std::vector<std::uint8_t>(PresetLoadSize(kind) - 1, 0xAB));
        const auto before = ImageSnapshot(image);
        EXPECT_EQ(LoadPresetIntoImage(image, path.string(), kind), PresetResult::TooShort);
        EXPECT_TRUE(ImageSnapshot(image) == before);
        for (int zh : {1, 0}) {
            g_bChinese = zh;
            EXPECT_EQ(PresetErrorText(PresetResult::TooShort, kind, path.string()),
                      "An attempt was made to access " + path.string() + " past its end.");
        }
        g_bChinese = 1;
    }
}

TEST_F(PresetFileTest, RefusedReadsLeaveMemoryUnchanged) {
    const auto good = std::vector<std::uint8_t>(1072, 0x11);
    Spit(dir / "good.DataFile", good);
    Spit(dir / "good.bin", good);
    fs::create_directories(dir / "folder.DataFile");
    const auto before = ImageSnapshot(image);
    EXPECT_EQ(LoadPresetIntoImage(image, (dir / "missing.DataFile").string(), PresetKind::Program),
              PresetResult::CannotOpen);
    EXPECT_EQ(LoadPresetIntoImage(image, (dir / "folder.DataFile").string(), PresetKind::Program),
              PresetResult::CannotOpen);
    EXPECT_EQ(LoadPresetIntoImage(image, (dir / "good.bin").string(), PresetKind::Program), PresetResult::WrongName);
    EXPECT_TRUE(ImageSnapshot(image) == before);
}

TEST_F(PresetFileTest, AllEffectsLoadTakesTheFirstTenRecords) {
    for (std::size_t size : {std::size_t(1120), std::size_t(2240), std::size_t(1500)}) {
        SCOPED_TRACE(size);
        image.Init();
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(1 + i / 112);
        const fs::path path = dir / "fx.ALLEffFile";
        Spit(path, bytes);
        std::uintmax_t fileSize = 0;
        std::vector<std::uint8_t> dest(1120);
        EXPECT_EQ(ReadPresetFile(path.string(), PresetKind::AllEffects, dest, &fileSize), PresetResult::Ok);
        EXPECT_EQ(fileSize, size);
        ASSERT_EQ(LoadPresetIntoImage(image, path.string(), PresetKind::AllEffects), PresetResult::Ok);
        EXPECT_EQ(image.library[0].name[0], 1);     // effect 11
        EXPECT_EQ(image.library[9].effect[95], 10); // last byte of effect 20
        EXPECT_EQ(image.library[10].name[0], 0);    // effect 21 keeps its start-up contents
        EXPECT_EQ(image.library[10].effect[0], 0);
    }
}

TEST_F(PresetFileTest, ProgramFileLoadCapsTheThreeVolumes) {
    image.system.maxMicVolume = 90;
    image.system.maxMusicVolume = 85;
    image.system.maxEffectVolume = 70;
    struct Case {
        int mic, music, effect;
        int micAfter, musicAfter, effectAfter;
    };
    const Case cases[] = {
        {100, 100, 200, 90, 85, 70}, // each capped by its own maximum
        {88, 88, 70, 88, 85, 70},    // the music maximum does not touch the mic volume
        {-5, 0, 0, -5, 0, 0},        // small and negative words stay
        {0x7FFF, -32768, 255, 90, -32768, 70},
    };
    for (const Case& c : cases) {
        ProgramRecord record{};
        Wr16(record.mic + MicOff::VOLUME, c.mic);
        Wr16(record.music + MicOff::VOLUME, c.music);
        record.effect[EffectOff::EFFECT_VOLUME] = static_cast<std::uint8_t>(c.effect);
        const fs::path path = dir / "v.DataFile";
        Spit(path, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&record),
                                             reinterpret_cast<std::uint8_t*>(&record) + sizeof record));
        ASSERT_EQ(LoadPresetIntoImage(image, path.string(), PresetKind::Program), PresetResult::Ok);
        EXPECT_EQ(Rd16(image.Live().mic + MicOff::VOLUME), c.micAfter);
        EXPECT_EQ(Rd16(image.Live().music + MicOff::VOLUME), c.musicAfter);
        EXPECT_EQ(image.Live().effect[EffectOff::EFFECT_VOLUME], c.effectAfter);
    }
}

TEST_F(PresetFileTest, EffectFileLoadCapsTheEffectVolume) {
    image.system.maxEffectVolume = 70;
    for (const auto& [volume, after] : {std::pair{200, 70}, std::pair{60, 60}}) {
        EffectRecord record{};
        record.effect[EffectOff::EFFECT_VOLUME] = static_cast<std::uint8_t>(volume);
        const fs::path path = dir / "v.EffFile";
        Spit(path, std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&record),
                                             reinterpret_cast<std::uint8_t*>(&record) + sizeof record));
        ASSERT_EQ(LoadPresetIntoImage(image, path.string(), PresetKind::Effect), PresetResult::Ok);
        EXPECT_EQ(image.Live().effect[EffectOff::EFFECT_VOLUME], after);
    }
}

TEST_F(PresetFileTest, LongerFileIsReadUpToItsFormat) {
    std::vector<std::uint8_t> bytes(1072 + 9, 0x22);
    bytes[0] = 'L';
    Spit(dir / "long.DataFile", bytes);
    std::uintmax_t size = 0;
    std::vector<std::uint8_t> dest(1072);
    EXPECT_EQ(ReadPresetFile((dir / "long.DataFile").string(), PresetKind::Program, dest, &size), PresetResult::Ok);
    EXPECT_EQ(size, 1081u);
    EXPECT_EQ(dest[0], 'L');
    EXPECT_EQ(dest[1071], 0x22);
}

#ifndef _WIN32
TEST_F(PresetFileTest, FailingSaveLeavesTheOldFileIntact) {
    const fs::path target = dir / "keep.DataFile";
    const std::vector<std::uint8_t> old(1072, 0x5A);
    Spit(target, old);
    FillPattern(PresetKind::Program, 9);

    // A file size limit below the record makes the write itself fail part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    const PresetResult result = SavePresetFromImage(image, target.string(), PresetKind::Program, &reason);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(result, PresetResult::WriteFailed);
    EXPECT_EQ(Slurp(target), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "temporary left behind";
    // The message names the file and the system's reason (here the size limit; a full disk alike).
    g_bChinese = 0;
    EXPECT_EQ(PresetErrorText(result, PresetKind::Program, target.string(), reason),
              "Save MusicFile Error!\n" + target.string() + ": File too large");

    // The same save without the limit replaces the file and leaves nothing else.
    ASSERT_EQ(SavePresetFromImage(image, target.string(), PresetKind::Program), PresetResult::Ok);
    const auto live = PresetImageBytes(image, PresetKind::Program);
    EXPECT_EQ(Slurp(target), std::vector<std::uint8_t>(live.begin(), live.end()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

#endif

TEST_F(PresetFileTest, SaveIntoMissingFolderOrOverAFolderFails) {
    EXPECT_EQ(SavePresetFromImage(image, (dir / "no" / "x.DataFile").string(), PresetKind::Program),
              PresetResult::CannotCreate);
    fs::create_directories(dir / "taken.DataFile" / "inside");
    EXPECT_EQ(SavePresetFromImage(image, (dir / "taken.DataFile").string(), PresetKind::Program),
              PresetResult::WriteFailed);
    EXPECT_TRUE(fs::is_directory(dir / "taken.DataFile" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    const std::vector<std::uint8_t> wrong(100);
    EXPECT_EQ(WritePresetFile((dir / "w.DataFile").string(), PresetKind::Program, wrong), PresetResult::WrongSize);
    EXPECT_FALSE(fs::exists(dir / "w.DataFile"));
}

#ifndef _WIN32
// A save replaces the file whole, but may do no more than writing into it could.
TEST_F(PresetFileTest, SaveDoesNoMoreThanAPlainWriteCould) {
    FillPattern(PresetKind::Program, 5);
    const auto live = PresetImageBytes(image, PresetKind::Program);
    const std::vector<std::uint8_t> saved(live.begin(), live.end()), old(1072, 0x5A);
    const std::string denied = ": " + std::generic_category().message(EACCES);

    // Files the saving user may not write: their own read-only one, and another user's without
    // write permission for others, in a folder anyone may write. Both stay as they were.
    fs::permissions(dir, fs::perms::all);
    struct Case {
        const char* name;
        uid_t owner;
        fs::perms mode;
    };
    const uid_t saver = geteuid() == 0 ? NOBODY : geteuid();
    const Case unwritable[] = {{"readonly.DataFile", saver, fs::perms(0444)},
                               {"theirs.DataFile", geteuid() == 0 ? 0 : saver, fs::perms(0644)}};
    for (const Case& c : unwritable) {
        SCOPED_TRACE(c.name);
        if (geteuid() != 0 && c.owner == saver && c.mode == fs::perms(0644)) continue; // needs a second user
        const fs::path target = dir / c.name;
        Spit(target, old);
        ASSERT_EQ(chown(target.c_str(), c.owner, static_cast<gid_t>(-1)) == 0 || geteuid() != 0, true);
        fs::permissions(target, c.mode);
        EXPECT_TRUE(InChildAs(saver, [&] {
            std::string reason;
            return SavePresetFromImage(image, target.string(), PresetKind::Program, &reason) ==
                       PresetResult::WriteFailed &&
                   reason == target.string() + denied;
        }));
        EXPECT_EQ(Slurp(target), old);
        EXPECT_EQ(fs::status(target).permissions(), c.mode);
        fs::remove(target);
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "temporary left behind";

    // A symbolic link stays a link; the file it points to gets the contents and keeps its bits.
    Spit(dir / "real.DataFile", old);
    fs::permissions(dir / "real.DataFile", fs::perms(0640));
    fs::create_symlink("real.DataFile", dir / "link.DataFile");
    ASSERT_EQ(SavePresetFromImage(image, (dir / "link.DataFile").string(), PresetKind::Program), PresetResult::Ok);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link.DataFile")));
    EXPECT_EQ(Slurp(dir / "real.DataFile"), saved);
    EXPECT_EQ(fs::status(dir / "real.DataFile").permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

    // Saving another user's file as root hands the new file to that user again.
    if (geteuid() == 0) {
        const fs::path theirs = dir / "owned.DataFile";
        Spit(theirs, old);
        ASSERT_EQ(chown(theirs.c_str(), NOBODY, NOBODY), 0);
        ASSERT_EQ(SavePresetFromImage(image, theirs.string(), PresetKind::Program), PresetResult::Ok);
        struct stat st {};
        ASSERT_EQ(stat(theirs.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, NOBODY);
        EXPECT_EQ(st.st_gid, NOBODY);
        EXPECT_EQ(Slurp(theirs), saved);
    }
}
#endif

TEST_F(PresetFileTest, MessagesFollowKindAndLanguage) {
    struct Case {
        PresetKind kind;
        const char* readEn;
        const char* readZh;
        const char* saveEn;
        const char* saveZh;
    };
    const Case cases[] = {
        {PresetKind::Program, "Read MusicFile  Error", "读音乐文件错误!", "Save MusicFile Error!", "保存音乐文件错误!"},
        {PresetKind::AllPrograms, "Read all MusicFile Error!", "读所有音乐文件错误!", "Save all MusicFile Error!",
         "保存所有音乐文件错误!"},
        {PresetKind::Effect, "read EffFile  Error!", "读取效果文件错误!", "Save EffFile  Error!", "保存效果文件错误!"},
        {PresetKind::AllEffects, "Read All MusicFile  Error!", "读取所有效果文件错误!", "Save all EffFile Error!",
         "保存所有效果文件错误!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PresetKindName(c.kind));
        g_bChinese = 0;
        EXPECT_EQ(PresetErrorText(PresetResult::WrongName, c.kind, "f"), c.readEn);
        EXPECT_EQ(PresetErrorText(PresetResult::CannotOpen, c.kind, "f"), c.readEn);
        EXPECT_EQ(PresetErrorText(PresetResult::CannotCreate, c.kind, "f"), c.saveEn);
        g_bChinese = 1;
        EXPECT_EQ(PresetErrorText(PresetResult::WrongName, c.kind, "f"), c.readZh);
        EXPECT_EQ(PresetErrorText(PresetResult::WriteFailed, c.kind, "f"), c.saveZh);
        EXPECT_EQ(PresetErrorText(PresetResult::Ok, c.kind, "f"), "");
    }
}

} // namespace
