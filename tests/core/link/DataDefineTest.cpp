#include <gtest/gtest.h>

#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/LinkState.h"

namespace {
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { image.Init(); }

    ParameterImage image{};
    LinkState state;
};

TEST_F(ImageTest, StartUpContents) {
    const std::uint8_t* mic = image.Live().mic;
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(Rd16(mic + 8 * b), 1000);
        EXPECT_EQ(Rd16(mic + 8 * b + 2), 600);
    }
    for (int i = 72; i < MIC_BLOCK_SIZE; ++i) EXPECT_EQ(mic[i], 0) << i;
    for (int i = 0; i < MIC_BLOCK_SIZE; ++i) EXPECT_EQ(image.programs[2].mic[i], 0);
    EXPECT_EQ(image.programs[4].name[15], 0);
    EXPECT_EQ(image.programs[4].name[0], ' ');
    EXPECT_EQ(image.programs[4].effectName[15], ' ');
    EXPECT_EQ(image.system.swCeilingHz, 500);
    EXPECT_EQ(image.system.maxMicVolume, 90);
    EXPECT_EQ(g_frameTemplate[3], 0xEE);
    EXPECT_EQ(g_frameTemplate[163], 0xAA);
    EXPECT_EQ(SYSTEM_READ_LIST[8], ESystemItem::MaxMusicVolume);
    EXPECT_EQ(state.deviceIdTable[0], 1);
    EXPECT_EQ(state.deviceIdTable[249], 250);
}

TEST_F(ImageTest, Addressing) {
    EXPECT_EQ(image.ProgramRecordFor(0), &image.Live());
    EXPECT_EQ(image.ProgramRecordFor(1), &image.programs[0]);
    EXPECT_EQ(image.ProgramRecordFor(11), nullptr);
    EXPECT_EQ(image.EffectBlockFor(11), image.library[0].effect);
    EXPECT_EQ(image.EffectBlockFor(30), image.library[19].effect);
    EXPECT_EQ(image.EffectBlockFor(31), nullptr);
    EXPECT_EQ(image.EffectNameFor(5), nullptr);
    EXPECT_EQ(image.BlockFor(BLOCK_OUTPUT, 5, 0) - reinterpret_cast<std::uint8_t*>(&image.Live()), 952);
    EXPECT_EQ(image.BlockFor(BLOCK_MUSIC, 2, 0), image.Live().music);
    EXPECT_EQ(image.BlockFor(BLOCK_MUSIC, 3, 0), nullptr);
    EXPECT_EQ(image.BlockFor(BLOCK_MIC, 1, 0), nullptr);
    EXPECT_EQ(image.BlockFor(BLOCK_OUTPUT, 6, 0), nullptr);
    EXPECT_EQ(&image.programs[10], &image.Live());
}
} // namespace
