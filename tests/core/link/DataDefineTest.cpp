#include <gtest/gtest.h>

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/EditorState.h"
#include "core/model/LinkState.h"

namespace {
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEditorState(); }
};

TEST_F(ImageTest, StartUpContents) {
    const std::uint8_t* mic = g_LiveProgram.mic;
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(Rd16(mic + 8 * b), 1000);
        EXPECT_EQ(Rd16(mic + 8 * b + 2), 600);
    }
    for (int i = 72; i < MIC_BLOCK_SIZE; ++i) EXPECT_EQ(mic[i], 0) << i;
    for (int i = 0; i < MIC_BLOCK_SIZE; ++i) EXPECT_EQ(g_Programs[2].mic[i], 0);
    EXPECT_EQ(g_Programs[4].name[15], 0);
    EXPECT_EQ(g_Programs[4].name[0], ' ');
    EXPECT_EQ(g_Programs[4].effectName[15], ' ');
    EXPECT_EQ(g_System.swCeilingHz, 500);
    EXPECT_EQ(g_System.maxMicVolume, 90);
    EXPECT_EQ(g_frameTemplate[3], 0xEE);
    EXPECT_EQ(g_frameTemplate[163], 0xAA);
    EXPECT_EQ(SYSTEM_READ_LIST[8], ESystemItem::MaxMusicVolume);
    EXPECT_EQ(g_deviceIdTable[0], 1);
    EXPECT_EQ(g_deviceIdTable[249], 250);
}

TEST_F(ImageTest, Addressing) {
    EXPECT_EQ(ProgramRecordFor(0), &g_LiveProgram);
    EXPECT_EQ(ProgramRecordFor(1), &g_Programs[0]);
    EXPECT_EQ(ProgramRecordFor(11), nullptr);
    EXPECT_EQ(EffectBlockFor(11), g_EffectLibrary[0].effect);
    EXPECT_EQ(EffectBlockFor(30), g_EffectLibrary[19].effect);
    EXPECT_EQ(EffectBlockFor(31), nullptr);
    EXPECT_EQ(EffectNameFor(5), nullptr);
    EXPECT_EQ(g_Image.BlockFor(BLOCK_OUTPUT, 5, 0) - reinterpret_cast<std::uint8_t*>(&g_LiveProgram), 952);
    EXPECT_EQ(g_Image.BlockFor(BLOCK_MUSIC, 2, 0), g_LiveProgram.music);
    EXPECT_EQ(g_Image.BlockFor(BLOCK_MUSIC, 3, 0), nullptr);
    EXPECT_EQ(g_Image.BlockFor(BLOCK_MIC, 1, 0), nullptr);
    EXPECT_EQ(g_Image.BlockFor(BLOCK_OUTPUT, 6, 0), nullptr);
    EXPECT_EQ(&g_Programs[10], &g_LiveProgram);
}
} // namespace
