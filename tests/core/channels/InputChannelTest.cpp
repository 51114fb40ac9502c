/*
 * Exercises the microphone and music input models, which share one block layout (the MicOff
 * offsets) but write into separate blocks. Setters mark one of the groups pending.
 * NextPendingFrame builds that group's frame, fills the bytes the channel doesn't own from the
 * image, and clears the mark. LoadFromBlock reads values back without marking anything, and the
 * Store methods write the image directly. Names pass through an 8-byte field that holds at most 7
 * characters plus a terminator.
 */
#include "core/channels/MIC_InData.h"
#include "core/channels/ModelFixture.h"
#include "core/channels/Music_InData.h"
#include "core/model/NameField.h"
#include "core/model/Scales.h"

namespace {

using InputChannelTest = ModelTest;

TEST_F(InputChannelTest, MicSettingsGroupLayout) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    link.linked = 1;
    mic.SetFeedback(3);
    mic.SetPolarity(1);
    mic.SetSwitch(0);
    mic.SetDelay(0x0105);
    mic.SetVolume(0x5A);
    ASSERT_TRUE(mic.IsSettingsPending());
    SendDataPtr frame = mic.NextPendingFrame();
    // Delay 0x0105 and volume 0x5A are 16-bit little-endian, so they appear as 05 01 and 5A 00.
    ExpectGroupWrite(frame, BLOCK_MIC, 0, 9);
    // feedback, polarity, the carried 0x4A (model default 1), switch, delay, volume.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{3, 1, 1, 0, 0x05, 0x01, 0x5A, 0x00}));
    // Building the frame clears the settings mark, so a second call finds nothing.
    EXPECT_FALSE(mic.IsSettingsPending());
    EXPECT_FALSE(mic.NextPendingFrame());
}

TEST_F(InputChannelTest, VolumeZeroMutes) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    mic.SetVolume(0);
    // Volume 0 is both the mute state and the value GetVolume reports.
    EXPECT_TRUE(mic.IsMuted());
    EXPECT_EQ(mic.GetVolume(), 0);
    mic.StoreSettings(false);
    // StoreSettings writes straight to the image with no link, so the 0 is already visible here.
    EXPECT_EQ(Rd16(image.Live().mic + MicOff::VOLUME), 0);
    mic.SetVolume(35);
    EXPECT_FALSE(mic.IsMuted());
    EXPECT_EQ(mic.GetVolume(), 35);
    mic.StoreSettings(false);
    // Volume code 35 reads as -45dB.
    EXPECT_EQ(Cell(FieldBlock::Mic, MicOff::VOLUME, image.Live().mic), "-45dB");

    // A loaded volume of 0 mutes the music channel until a nonzero volume is set.
    CMusic_InData music;
    music.BindTo(image, link);
    Wr16(image.Live().music + MicOff::VOLUME, 0);
    music.LoadFromBlock(image.Live().music);
    EXPECT_TRUE(music.IsMuted());
    EXPECT_EQ(music.GetVolume(), 0);
    music.SetVolume(12);
    EXPECT_EQ(music.GetVolume(), 12);
}

TEST_F(InputChannelTest, NoiseGateFrameKeepsTheRestOfItsGroup) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    // The seven bytes after the gate byte get distinct marks 0x31 to 0x37, so each one can be
    // traced into the frame.
    for (int i = 1; i < 8; ++i) image.Live().mic[MicOff::NOISE_GATE + i] = static_cast<std::uint8_t>(0x30 + i);
    link.linked = 1;
    mic.SetNoiseGate(60);
    SendDataPtr frame = mic.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_MIC, 0, 11);
    // Only the gate byte comes from the model; group 11 carries the next seven image bytes as they
    // are.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{60, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
}

TEST_F(InputChannelTest, LimiterGroupByteOrder) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    image.Live().mic[MicOff::LIMIT2] = 7;
    image.Live().mic[MicOff::LIMIT3] = 9;
    // LIMIT2 and LIMIT3 enter through the load, not through setters, and the limiter frame still
    // carries them.
    mic.LoadFromBlock(image.Live().mic);
    link.linked = 1;
    mic.SetLimitThreshold(0x01F4);
    SendDataPtr frame = mic.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_MIC, 0, 12);
    // The threshold 0x01F4 is little-endian, then come LIMIT2 and LIMIT3, then zeros.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{0xF4, 0x01, 7, 9, 0, 0, 0, 0}));
}

TEST_F(InputChannelTest, MusicSettingsLeaveTheMicOnlyBytes) {
    CMusic_InData music;
    music.BindTo(image, link);
    // The music channel has no feedback or 0x4A value of its own; these marks must reach its frame
    // unchanged.
    image.Live().music[MicOff::FEEDBACK] = 0xAB;
    image.Live().music[MicOff::FLAG4A] = 0xCD;
    link.linked = 1;
    music.SetPolarity(1);
    music.SetVolume(70);
    SendDataPtr frame = music.NextPendingFrame();
    // Music frames use MUSIC_CHANNEL_BASE as their index instead of 0.
    ExpectGroupWrite(frame, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, 9);
    // The bytes are feedback 0xAB from the image, polarity 1, 0xCD at 0x4A, default switch 1,
    // delay 0 and volume 70.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{0xAB, 1, 0xCD, 1, 0, 0, 70, 0}));
}

TEST_F(InputChannelTest, NamesAreWrittenIntoTheirOwnBlockOnly) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    CMusic_InData music;
    music.BindTo(image, link);
    mic.StoreName(false);
    music.StoreName(false);
    // Default names are padded with spaces to 7 characters and end in a zero byte.
    EXPECT_EQ(Bytes(image.Live().mic + MicOff::NAME, 8),
              (std::vector<std::uint8_t>{'M', 'i', 'c', ' ', '1', ' ', ' ', 0}));
    EXPECT_EQ(Bytes(image.Live().music + MicOff::NAME, 8),
              (std::vector<std::uint8_t>{'M', 'u', 's', 'i', 'c', ' ', '1', 0}));

    // The whole record is copied so that every byte outside the music name can be compared after
    // the send.
    const ProgramRecord before = image.Live();
    link.linked = 1;
    music.SetName("Song");
    SendDataPtr frame = music.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, 13);
    const auto* now = reinterpret_cast<const std::uint8_t*>(&image.Live());
    const auto* old = reinterpret_cast<const std::uint8_t*>(&before);
    // This is the offset of the music name inside the record, found from the music block's place
    // in ProgramRecord.
    const int nameAt = offsetof(ProgramRecord, music) + MicOff::NAME;
    for (int i = 0; i < PROGRAM_RECORD_SIZE; ++i)
        if (i < nameAt || i >= nameAt + 8) {
            ASSERT_EQ(now[i], old[i]) << "byte " << i;
        }
    // Sending group 13 wrote the new name, which reads back as Song.
    EXPECT_EQ(GetNameField(image.Live().music + MicOff::NAME, 8), "Song");
}

TEST_F(InputChannelTest, OverlongNameIsRefusedAndTheImageKeepsTheOldOne) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    CMusic_InData music;
    music.BindTo(image, link);
    mic.StoreName(false);
    music.StoreName(false);
    const auto micBefore = Bytes(image.Live().mic + MicOff::NAME, 8);
    const auto musicBefore = Bytes(image.Live().music + MicOff::NAME, 8);

    mic.SetName("Microphone"); // kept as its first 8 characters, one too many for the field
    EXPECT_EQ(mic.GetName(), "Micropho");
    music.SetName("Karaoke1");
    // StoreName refuses each 8-character name, posts one notice per refusal and leaves the earlier
    // bytes in place.
    mic.StoreName(false);
    music.StoreName(false);
    EXPECT_EQ(notifier.messages, (std::vector<std::string>{"char Len error!", "char Len error!"}));
    EXPECT_EQ(Bytes(image.Live().mic + MicOff::NAME, 8), micBefore);
    EXPECT_EQ(Bytes(image.Live().music + MicOff::NAME, 8), musicBefore);

    mic.SetName("Vocal 7");
    mic.StoreName(false);
    EXPECT_EQ(GetNameField(image.Live().mic + MicOff::NAME, 8), "Vocal 7");
}

TEST_F(InputChannelTest, UnterminatedForeignNameStaysWritable) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    std::memcpy(image.Live().mic + MicOff::NAME, "ABCDEFGH", 8);
    mic.LoadFromBlock(image.Live().mic);
    // Eight letters with no terminator load as the first seven.
    EXPECT_EQ(mic.GetName(), "ABCDEFG");
    mic.StoreName(false);
    EXPECT_TRUE(notifier.messages.empty());
    // Rather than refusing the loaded name, the store writes it with a terminator at byte 7.
    EXPECT_EQ(image.Live().mic[MicOff::NAME + 7], 0);
}

TEST_F(InputChannelTest, LoadingSetsValuesButMarksNothingPending) {
    CMIC_InData mic;
    mic.BindTo(image, link);
    std::uint8_t* block = image.Live().mic;
    block[MicOff::FEEDBACK] = 2;
    block[MicOff::POLARITY] = 1;
    // 0x5C is a value no setter produces; the load keeps it as read.
    block[MicOff::FLAG4A] = 0x5C;
    block[MicOff::SWITCH] = 0;
    Wr16(block + MicOff::DELAY, 110);
    Wr16(block + MicOff::VOLUME, 77);
    block[MicOff::NOISE_GATE] = 40;
    Wr16(block + MicOff::HIGH_PASS, 150);
    block[MicOff::HIGH_PASS + 2] = 1;
    block[MicOff::HIGH_PASS + 3] = 1;
    Wr16(block + MicOff::LOW_PASS, 8000);
    // Stored gain 630 is read back as index 330, the stored value minus 300.
    Wr16(block + 8 * 4 + 2, 630); // band 4 at +3 dB

    link.linked = 1;
    // Loading while linked still marks nothing; the last check finds no frame.
    mic.LoadFromBlock(block);
    EXPECT_EQ(mic.GetFeedback(), 2);
    EXPECT_EQ(mic.GetPolarity(), 1);
    EXPECT_EQ(mic.GetFlag4A(), 0x5C);
    EXPECT_EQ(mic.GetSwitch(), 0);
    EXPECT_EQ(mic.GetDelay(), 110);
    EXPECT_EQ(mic.GetVolume(), 77);
    EXPECT_EQ(mic.GetNoiseGate(), 40);
    EXPECT_EQ(mic.HighPass().GetFrequency(), 150);
    EXPECT_EQ(mic.HighPass().GetFamily(), 1);
    EXPECT_EQ(mic.HighPass().GetSlope(), 1);
    EXPECT_EQ(mic.LowPass().GetFrequency(), 8000);
    EXPECT_EQ(mic.Band(4).GetGainIndex(), 330);
    EXPECT_FALSE(mic.NextPendingFrame());

    // StoreAll writes the loaded values back, so the cells read image bytes: feedback 2 as FX 2,
    // delay 110 as 20.0ms, gate 40 as -80.0dBu and polarity 1 as Pol-.
    mic.StoreAll();
    EXPECT_EQ(Cell(FieldBlock::Mic, MicOff::FEEDBACK, block), "FX 2");
    EXPECT_EQ(Cell(FieldBlock::Mic, MicOff::DELAY, block), "20.0ms");
    EXPECT_EQ(Cell(FieldBlock::Mic, MicOff::NOISE_GATE, block), "-80.0dBu");
    EXPECT_EQ(SwitchText(mic.GetSwitch()), "OFF");
    EXPECT_EQ(Cell(FieldBlock::Mic, MicOff::POLARITY, block), "Pol-");
}

TEST_F(InputChannelTest, CrossoverGroupCarriesBothFilters) {
    CMusic_InData music;
    music.BindTo(image, link);
    link.linked = 1;
    music.LowPass().SetFrequency(0x1234, true);
    music.HighPass().SetFamily(FAMILY_BESSEL, true);
    SendDataPtr frame = music.NextPendingFrame();
    ExpectGroupWrite(frame, BLOCK_MUSIC, MUSIC_CHANNEL_BASE, 10);
    // Group 10 holds both filters: the high pass 20 with the Bessel family code in byte 2, then
    // the low pass 0x1234 with its default mode bytes 2 and 0.
    EXPECT_EQ(Payload(frame), (std::vector<std::uint8_t>{20, 0, 1, 0, 0x34, 0x12, 2, 0}));
    // One frame clears the marks of both filters.
    EXPECT_FALSE(music.HighPass().IsPending());
    EXPECT_FALSE(music.LowPass().IsPending());
    EXPECT_FALSE(music.NextPendingFrame());
}

} // namespace
