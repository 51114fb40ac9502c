#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/wire/FrameFormat.h"
#include "core/wire/SystemItem.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames written out by hand: the marks, the header, the payload, the XOR from the command byte
// on, the end mark.
TEST(FrameFormatTest, FramesByteForByte) {
    const std::uint8_t probe[] = {0x25};
    EXPECT_EQ(MakeFrame(CMD_READ, 0x25, 0, 9, 0x15, 0, probe, 1),
              (Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0xA2, 0x25, 0x00, 0x09, 0x15, 0x00, 0x00, 0x01, 0x25, 0xBF, 0xAA}));
    EXPECT_EQ(MakeFrame(CMD_ACK_Q, 3, 0, 1, 2, 0, nullptr, 0),
              (Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0x51, 0x03, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x51, 0xAA}));
    // No payload given: n zeros.
    EXPECT_EQ(MakeFrame(CMD_DATA, 1, 0, 2, 0, 0, nullptr, 3),
              (Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0x53, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0, 0, 0, 0x53, 0xAA}));
    // Header values travel as their low byte; the marker has its own place before the reserved zero.
    EXPECT_EQ(MakeFrame(CMD_WRITE, 0x1FF, 0x10A, 9, 0x115, 0x80, Bytes{0x01, 0x02}),
              (Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0xA1, 0xFF, 0x0A, 0x09, 0x15, 0x80, 0x00, 0x02, 0x01, 0x02, 0xC9, 0xAA}));
}

TEST(FrameFormatTest, PayloadLengthIsCutToOneByte) {
    const Bytes big(300, 0x11);
    const Bytes longest = MakeFrame(CMD_DATA, 1, 0, 2, 0, 0, big);
    ASSERT_EQ(longest.size(), 255u + FRAME_OVERHEAD);
    EXPECT_EQ(longest[FrameOff::LENGTH], 0xFF);
    EXPECT_EQ(longest[FrameOff::Checksum(255)], FrameChecksum(longest.data(), static_cast<int>(longest.size())));
    EXPECT_EQ(longest.back(), FRAME_END);

    const Bytes none = MakeFrame(CMD_DATA, 1, 0, 2, 0, 0, big.data(), -5);
    EXPECT_EQ(none.size(), static_cast<std::size_t>(FRAME_OVERHEAD));
    EXPECT_EQ(none[FrameOff::LENGTH], 0);
}

TEST(FrameFormatTest, HeaderLeavesMarksAndPayloadAlone) {
    Bytes frame(20, 0xCC);
    PutHeader(frame.data(), CMD_WRITE, 7, 3, 4, 5, 6, 6);
    EXPECT_EQ(frame, (Bytes{0xCC, 0xCC, 0xCC, 0xCC, 0xA1, 7,    3,    4,    5,    6,
                            0,    6,    0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}));
}

TEST(FrameFormatTest, TemplateAndReceiveBuffer) {
    EXPECT_EQ(g_frameTemplate[0], 0x5B);
    EXPECT_EQ(g_frameTemplate[2], 0x5B);
    EXPECT_EQ(g_frameTemplate[3], 0xEE);
    EXPECT_EQ(g_frameTemplate[163], 0xAA);
    for (int i = FrameOff::COMMAND; i < FRAME_TEMPLATE_SIZE - 1; ++i) EXPECT_EQ(g_frameTemplate[i], 0) << i;
    // The receiver's buffer starts at the start byte.
    EXPECT_EQ(ReceiveIndex(FrameOff::START), 0);
    EXPECT_EQ(ReceiveIndex(FrameOff::LENGTH), 8);
}

TEST(SystemItemTest, NumbersAsTheProcessorHasThem) {
    const struct {
        ESystemItem item;
        int number;
    } items[] = {
        {ESystemItem::ProgramName, 0},     {ESystemItem::EffectName, 1},    {ESystemItem::MusicSource, 2},
        {ESystemItem::Meters, 3},          {ESystemItem::DeviceInfo, 16},   {ESystemItem::Backlight, 20},
        {ESystemItem::DeviceId, 21},       {ESystemItem::MaxMicVolume, 34}, {ESystemItem::MaxEffectVolume, 36},
        {ESystemItem::MaxMusicVolume, 38}, {ESystemItem::SwCeilingHz, 50},  {ESystemItem::SwCeilingOn, 51},
    };
    for (const auto& i : items) {
        EXPECT_EQ(ItemNumber(i.item), i.number);
        EXPECT_EQ(ItemFromWire(i.number), i.item);
    }
    // A channel byte is one byte: a wider value names the item of its low byte, and a number the
    // processor does not define passes through unchanged.
    EXPECT_EQ(ItemFromWire(0x100 + 21), ESystemItem::DeviceId);
    EXPECT_EQ(ItemNumber(ItemFromWire(200)), 200);
}

} // namespace
