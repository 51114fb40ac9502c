// Shared set-up of the channel model tests: an image and link state of the test's own (fresh
// image, no link, device 1), and a notifier that records the messages instead of printing them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/channels/Effect_Data.h"
#include "core/link/FrameBuilder.h"
#include "core/model/DataDefine.h"
#include "core/model/FieldTable.h"
#include "core/model/Language.h"
#include "core/model/LinkState.h"
#include "support/RecordingNotifier.h"

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        image.Init();
        g_bChinese = 0;
    }
    void TearDown() override { g_bChinese = 1; }

    // The frame's address: block type, channel, group.
    static std::array<int, 3> Address(const SendDataPtr& frame) {
        if (!frame) return {-1, -1, -1};
        return {frame->data[FrameOff::TYPE], frame->data[FrameOff::CHANNEL], frame->data[FrameOff::MARKER]};
    }
    static std::vector<std::uint8_t> Payload(const SendDataPtr& frame) {
        const auto payload = frame->data.begin() + FrameOff::PAYLOAD;
        return {payload, payload + frame->data[FrameOff::LENGTH]};
    }
    // The table's text of a block kind's field in a block, as the report's cell shows it.
    static std::string Cell(FieldBlock kind, int offset, const std::uint8_t* block) {
        const Field& f = *FieldAt(kind, offset);
        return f.text(f, block);
    }
    static std::string EffectCell(const CEffect_Data& effect, int offset) {
        std::uint8_t block[EFFECT_BLOCK_SIZE] = {};
        effect.WriteValues(block);
        return Cell(FieldBlock::Effect, offset, block);
    }
    static std::vector<std::uint8_t> Bytes(const std::uint8_t* p, int n) { return {p, p + n}; }
    static bool IsMeterPoll(const SendDataPtr& frame) {
        if (!frame) return false;
        const auto& f = frame->data;
        return f[FrameOff::COMMAND] == CMD_READ && f[FrameOff::TYPE] == BLOCK_SYSTEM &&
               f[FrameOff::CHANNEL] == ItemNumber(ESystemItem::Meters) && f[FrameOff::PROGRAM] == 0;
    }
    // A complete single-group write of the live block's group: header, payload, checksum, end.
    void ExpectGroupWrite(const SendDataPtr& frame, int type, int channel, int group) {
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->data.size(), 22u);
        EXPECT_EQ(frame->data[FrameOff::COMMAND], CMD_WRITE);
        EXPECT_EQ(frame->data[FrameOff::DEVICE], link.deviceId);
        EXPECT_EQ(frame->data[FrameOff::PROGRAM], 0);
        EXPECT_EQ(Address(frame), (std::array<int, 3>{type, channel, group}));
        EXPECT_EQ(frame->data[FrameOff::LENGTH], GROUP_SIZE);
        const std::uint8_t* block = image.BlockFor(type, channel, 0);
        EXPECT_EQ(Payload(frame), Bytes(block + GROUP_SIZE * group, GROUP_SIZE));
        EXPECT_EQ(frame->data[FrameOff::Checksum(GROUP_SIZE)], FrameChecksum(frame->data.data(), 22));
        EXPECT_EQ(frame->data[FrameOff::End(GROUP_SIZE)], 0xAA);
    }

    ParameterImage image{};
    LinkState link;
    CRecordingNotifier notifier;
};
