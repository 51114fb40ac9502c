#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "core/link/LinkTestUtil.h"
#include "core/model/LinkState.h"

namespace {

// The frame as the protocol defines it, assembled independently of the builders.
Bytes Expected(std::uint8_t cmd, int id, int prog, int type, int ch, int b9, const std::uint8_t* p, int n) {
    Bytes f = {0x5B,
               0x5B,
               0x5B,
               0xEE,
               cmd,
               static_cast<std::uint8_t>(id),
               static_cast<std::uint8_t>(prog),
               static_cast<std::uint8_t>(type),
               static_cast<std::uint8_t>(ch),
               static_cast<std::uint8_t>(b9),
               0,
               static_cast<std::uint8_t>(n)};
    f.reserve(f.size() + static_cast<std::size_t>(n) + 2);
    for (int i = 0; i < n; ++i) f.push_back(p ? p[i] : 0);
    std::uint8_t x = 0;
    for (std::size_t i = 4; i < f.size(); ++i) x ^= f[i];
    f.push_back(x);
    f.push_back(0xAA);
    return f;
}

Bytes Name16(const std::uint8_t* name) {
    Bytes b(name, name + 15);
    b.push_back(0);
    return b;
}

class FrameBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every image byte distinct from its neighbours, so a slice taken from the wrong place shows.
        auto* raw = reinterpret_cast<std::uint8_t*>(&image);
        for (std::size_t i = 0; i < sizeof(image); ++i) raw[i] = static_cast<std::uint8_t>(i * 7 + 3);
        state.deviceId = 7;
    }

    ParameterImage image{};
    LinkState state;
    CFrameBuilder frames{image, state};
};

TEST_F(FrameBuilderTest, LiteralFrames) {
    EXPECT_EQ(frames.SystemRead(ESystemItem::DeviceId, 0, 37)->data,
              (Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0xA2, 0x25, 0x00, 0x09, 0x15, 0x00, 0x00, 0x01, 0x25, 0xBF, 0xAA}));
    EXPECT_EQ(frames.SystemRead(ESystemItem::DeviceId, 0, 37)->probeId, 37);
    EXPECT_EQ(frames.ReadRequest(5, 4, 0, true, true)->data,
              (Bytes{0x5B, 0x5B, 0x5B, 0xEE, 0xA2, 0x07, 0x05, 0x04, 0x00, 0x00, 0x00,
                     0x08, 0,    0,    0,    0,    0,    0,    0,    0,    0xAC, 0xAA}));
}

TEST_F(FrameBuilderTest, EveryBuilderByteForByte) {
    using enum ESystemItem;
    ProgramRecord& live = image.Live();
    const SystemItems& s = image.system;
    const Bytes src2 = {s.musicSource, s.sourceReserved[0], s.sourceReserved[1], s.sourceReserved[2]};
    const Bytes hz = {static_cast<std::uint8_t>(s.swCeilingHz & 0xFF),
                      static_cast<std::uint8_t>((s.swCeilingHz >> 8) & 0xFF)};
    const Bytes name0 = Name16(live.name), name3 = Name16(image.programs[2].name);
    const Bytes eff0 = Name16(live.effectName), eff11 = Name16(image.library[0].name);
    struct Case {
        const char* what;
        std::function<SendDataPtr()> build;
        Bytes expected;
    };
    const Case cases[] = {
        {"group mic 9", [this] { return frames.GroupWrite(1, 0, 9); }, Expected(0xA1, 7, 0, 1, 0, 9, live.mic + 72, 8)},
        {"group music 0", [this] { return frames.GroupWrite(3, 2, 0); }, Expected(0xA1, 7, 0, 3, 2, 0, live.music, 8)},
        {"group effect 11", [this] { return frames.GroupWrite(2, 0, 11); },
         Expected(0xA1, 7, 0, 2, 0, 11, live.effect + 88, 8)},
        {"group out 3/10", [this] { return frames.GroupWrite(4, 3, 10); },
         Expected(0xA1, 7, 0, 4, 3, 10, live.out[3] + 80, 8)},
        {"block live mic", [this] { return frames.BlockWrite(0, 1, 0, true, false); },
         Expected(0xA1, 7, 0, 1, 0, 0, live.mic, 112)},
        {"block live music as 4", [this] { return frames.BlockWrite(4, 3, 2, true, false); },
         Expected(0xA1, 7, 4, 3, 2, 0, live.music, 112)},
        {"block stored out", [this] { return frames.BlockWrite(3, 4, 5, false, true); },
         Expected(0xA1, 7, 3, 4, 5, 0, image.programs[2].out[5], 120)},
        {"block stored effect", [this] { return frames.BlockWrite(10, 2, 0, false, true); },
         Expected(0xA1, 7, 10, 2, 0, 0, image.programs[9].effect, 96)},
        {"block library effect", [this] { return frames.BlockWrite(12, 2, 0, false, false); },
         Expected(0xA1, 7, 12, 2, 0, 0, image.library[1].effect, 96)},
        {"read live", [this] { return frames.ReadRequest(0, 4, 0, true, true); },
         Expected(0xA2, 7, 0, 4, 0, 0x77, nullptr, 8)},
        {"read stored", [this] { return frames.ReadRequest(5, 4, 0, false, true); },
         Expected(0xA2, 7, 5, 4, 0, 0x77, nullptr, 8)},
        {"recall", [this] { return frames.ReadRequest(5, 1, 0, true, true); },
         Expected(0xA2, 7, 5, 1, 0, 0, nullptr, 8)},
        {"read library", [this] { return frames.ReadRequest(20, 2, 0, false, true); },
         Expected(0xA2, 7, 20, 2, 0, 0x77, nullptr, 8)},
        {"poll", [this] { return frames.SystemRead(Meters, 0, 99); }, Expected(0xA2, 7, 0, 9, 3, 0, nullptr, 8)},
        {"name read", [this] { return frames.SystemRead(ProgramName, 4, 99); },
         Expected(0xA2, 7, 4, 9, 0, 0, nullptr, 8)},
        {"item 0 live", [this] { return frames.SystemWrite(ProgramName, 0); },
         Expected(0xA1, 7, 0, 9, 0, 0, name0.data(), 16)},
        {"item 0 p3", [this] { return frames.SystemWrite(ProgramName, 3); },
         Expected(0xA1, 7, 3, 9, 0, 0, name3.data(), 16)},
        {"item 1 live", [this] { return frames.SystemWrite(EffectName, 0); },
         Expected(0xA1, 7, 0, 9, 1, 0, eff0.data(), 16)},
        {"item 1 e11", [this] { return frames.SystemWrite(EffectName, 11); },
         Expected(0xA1, 7, 11, 9, 1, 0, eff11.data(), 16)},
        {"item 2", [this] { return frames.SystemWrite(MusicSource, 0); },
         Expected(0xA1, 7, 0, 9, 2, 0, src2.data(), 4)},
        {"item 16", [this] { return frames.SystemWrite(DeviceInfo, 0); },
         Expected(0xA1, 7, 0, 9, 16, 0, image.deviceInfo, 40)},
        {"item 20", [this] { return frames.SystemWrite(Backlight, 0); },
         Expected(0xA1, 7, 0, 9, 20, 0, &s.backlight, 1)},
        {"item 21", [this] { return frames.SystemWrite(DeviceId, 0); },
         Expected(0xA1, 7, 0, 9, 21, 0, &s.newDeviceId, 1)},
        {"item 50", [this] { return frames.SystemWrite(SwCeilingHz, 0); },
         Expected(0xA1, 7, 0, 9, 50, 0, hz.data(), 2)},
    };
    for (const Case& c : cases) {
        SendDataPtr f = c.build();
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->data, c.expected) << c.what;
        EXPECT_EQ(f->length, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_TRUE(f->pending) << c.what;
    }
    for (int item : {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 48, 49, 51}) {
        SendDataPtr f = frames.SystemWrite(ItemFromWire(item), 0);
        ASSERT_TRUE(f) << item;
        EXPECT_EQ(f->data, Expected(0xA1, 7, 0, 9, item, 0, image.system.ByteItem(ItemFromWire(item)), 1)) << item;
    }
}

TEST_F(FrameBuilderTest, AddressesThatHoldNothingBuildNoFrame) {
    EXPECT_FALSE(frames.GroupWrite(4, 6, 0));                     // there is no output 6
    EXPECT_FALSE(frames.GroupWrite(1, 0, 14));                    // the microphone block has groups 0..13
    EXPECT_FALSE(frames.GroupWrite(3, 3, 0));                     // the music block is channel 2 only
    EXPECT_FALSE(frames.SystemWrite(ESystemItem::EffectName, 5)); // stored programs' effect names have no number
    EXPECT_FALSE(frames.SystemWrite(ESystemItem::Meters, 0));     // the meters are read only
    EXPECT_FALSE(frames.SystemWrite(ItemFromWire(42), 0));
}

TEST_F(FrameBuilderTest, OutputGroupWritesPauseExceptGroups9To12And14) {
    for (int group = 0; group < 15; ++group) {
        const bool pauses = group <= 8 || group == 10 || group == 13;
        EXPECT_EQ(frames.GroupWrite(4, 0, group)->pauseAfter, pauses) << group;
    }
    EXPECT_FALSE(frames.GroupWrite(1, 0, 0)->pauseAfter);
    EXPECT_FALSE(frames.GroupWrite(3, 2, 10)->pauseAfter);
    EXPECT_FALSE(frames.GroupWrite(2, 0, 8)->pauseAfter);
}

} // namespace
