/*
 * Checks how the effect model turns edits into group writes on the effect block. Each setter marks
 * a group pending, and NextPendingFrame returns one frame per pending group. A frame carries the
 * group's bytes, with any bytes the model does not own copied from the live image. Once the queue
 * is drained it returns nothing. Loading from a block sets values without marking anything, and
 * the cell texts show how the stored codes read.
 */
#include "core/channels/Effect_Data.h"
#include "core/channels/ModelFixture.h"

namespace {

using EffectDataTest = ModelTest;

TEST_F(EffectDataTest, VolumeFrameCarriesTheWholeReverbGroup) {
    CEffect_Data effect;
    effect.BindTo(image, link);
    // These two bytes land at payload positions 5 and 6 of the reverb frame, between the 0x54
    // value and the pre-delay.
    image.Live().effect[0x55] = 0x11; // spare bytes travel unchanged
    image.Live().effect[0x56] = 0x22;
    link.linked = 1;
    effect.SetEffectVolume(66);
    SendDataPtr frame = effect.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_EFFECT, 0, 10);
    // time 18, level 50, low ratio 0, volume, the 0x54 value 50, spare, pre-delay 0.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{18, 50, 0, 66, 50, 0x11, 0x22, 0}));
    // Only the reverb group was marked, so the queue is empty after its single frame.
    EXPECT_FALSE(effect.NextPendingFrame());
}

TEST_F(EffectDataTest, EchoGroupLayout) {
    CEffect_Data effect;
    effect.BindTo(image, link);
    // 0x4C, 0x4D and 0x4F sit inside the echo group but belong to no setter; they appear at
    // payload positions 4, 5 and 7.
    image.Live().effect[0x4C] = 0xA1;
    image.Live().effect[0x4D] = 0xA2;
    image.Live().effect[0x4F] = 0xA3;
    link.linked = 1;
    effect.SetEchoSpace(70);
    effect.SetEchoDelay(150);
    effect.SetEchoLevel(40);
    effect.SetEchoRepeat(30);
    effect.SetEchoLoRatio(25);
    SendDataPtr frame = effect.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_EFFECT, 0, 9);
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{70, 150, 40, 30, 0xA1, 0xA2, 25, 0xA3}));
    // All five echo edits share group 9 and leave in one frame; echo space 70 reads as R_30% and
    // delay code 150 reads as 300ms.
    EXPECT_EQ(EffectCell(effect, EffectOff::ECHO_SPACE), "R_30%");
    EXPECT_EQ(EffectCell(effect, EffectOff::ECHO_DELAY), "300ms");
}

TEST_F(EffectDataTest, LoadKeepsForeignCodesAndMarksNothing) {
    CEffect_Data effect;
    effect.BindTo(image, link);
    std::uint8_t* block = image.Live().effect;
    // 250 is outside the echo space range: the model keeps the code, but the cell has no text for
    // it.
    block[EffectOff::ECHO_SPACE] = 250;
    block[EffectOff::EFFECT54] = 7;
    block[EffectOff::REVERB_TIME] = 33;
    std::memcpy(block + EffectOff::NAME, "Hall   ", 8);
    Wr16(block + EffectOff::HIGH_PASS, 300);
    Wr16(block + EffectOff::LOW_PASS, 9000);
    block[EffectOff::LOW_PASS + 3] = 1;
    link.linked = 1;
    effect.LoadFromBlock(block);
    EXPECT_EQ(effect.GetEchoSpace(), 250);
    EXPECT_EQ(EffectCell(effect, EffectOff::ECHO_SPACE), "");
    EXPECT_EQ(effect.GetValue54(), 7);
    // Reverb time code 33 reads as 3.3s.
    EXPECT_EQ(EffectCell(effect, EffectOff::REVERB_TIME), "3.3s");
    // The padding spaces of the loaded name are dropped.
    EXPECT_EQ(effect.GetName(), "Hall");
    EXPECT_EQ(effect.HighPass().GetFrequency(), 300);
    EXPECT_EQ(effect.LowPass().GetFrequency(), 9000);
    EXPECT_EQ(effect.LowPass().GetSlope(), 1);
    EXPECT_FALSE(effect.NextPendingFrame());
}

TEST_F(EffectDataTest, CrossoverAndBandsUseTheirOwnGroups) {
    CEffect_Data effect;
    effect.BindTo(image, link);
    link.linked = 1;
    effect.Band(2).SetGainIndex(350);
    effect.HighPass().SetFrequency(200, true);
    SendDataPtr first = effect.NextPendingFrame();
    ExpectGroupWrite(first, BLOCK_EFFECT, 0, 8);
    // The high pass 200 is little-endian in bytes 0-1, followed by its two untouched mode bytes,
    // then the default low pass 0x4E20 (20000) in bytes 4-5. Crossover group 8 leaves before band
    // group 2 whatever order the edits came in.
    EXPECT_EQ(Payload(first), (std::vector<std::uint8_t>{200, 0, 0, 0, 0x20, 0x4E, 0, 0}));
    SendDataPtr second = effect.NextPendingFrame();
    ExpectGroupWrite(second, BLOCK_EFFECT, 0, 2);
    // Band 2 starts at offset 16, at 8 bytes per band; gain index 350 is stored as 650, the index
    // plus 300.
    EXPECT_EQ(Rd16(image.Live().effect + 16 + 2), 650);
    EXPECT_FALSE(effect.NextPendingFrame());
}

} // namespace
